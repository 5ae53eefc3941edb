// Helpers shared by the tests: shoreline bytes built by hand, a scoped temporary directory,
// whole-file reads and writes, the program's fixed texts, the text of a number, and the doubles
// around a value. Portable: the unit tests run on every platform, Windows too. Running the
// built converter as a child process is run_lurvo.h (POSIX).
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lurvo::test {

using Bytes = std::vector<unsigned char>;

// Builds a shoreline file: each `polygon` call appends a header, each `point` a record.
class ShorelineBuilder {
  public:
    ShorelineBuilder& polygon(std::int32_t id, std::int32_t point_count,
                              std::int16_t wrap_flag = 0);
    ShorelineBuilder& point(std::int32_t longitude, std::int32_t latitude);
    // `count` records of the same point, as a large input that costs no thought.
    ShorelineBuilder& repeated_point(std::int32_t count, std::int32_t longitude = 0,
                                     std::int32_t latitude = 0);
    ShorelineBuilder& raw(std::initializer_list<unsigned char> bytes);
    const Bytes& bytes() const { return bytes_; }

  private:
    Bytes bytes_;
};

// A fresh directory under the system's temporary directory, removed with all it holds when
// the object goes out of scope.
class ScopedTempDir {
  public:
    ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    ~ScopedTempDir();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Makes `directory` the current directory until the object goes out of scope.
class ScopedCurrentDirectory {
  public:
    explicit ScopedCurrentDirectory(const std::filesystem::path& directory);
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;
    ~ScopedCurrentDirectory();

  private:
    std::filesystem::path previous_;
};

// A document sink that keeps everything in memory: ByteSink(sink) hands it each buffer load.
struct StringSink {
    std::string document;
    bool operator()(std::string_view bytes) {
        document += bytes;
        return true;
    }
};

void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_file(const std::filesystem::path& path, const std::string& text);
std::string read_file(const std::filesystem::path& path);
// The names in `dir`, sorted: what a test holds a directory's contents to.
std::vector<std::string> directory_entries(const std::filesystem::path& dir);

// `path` as the program takes a path: its bytes, in UTF-8 on Windows (which is WTF-8 for every
// name a test makes).
std::string path_text(const std::filesystem::path& path);

// The document head and end as they appear on disk.
inline const std::string document_head =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<shorelinedata>\r\n";
inline const std::string document_end = "</shorelinedata>";

// The program's messages, each a whole line.
inline const std::string usage_message = "usage:  lurvo lurvo_[f|h|i|l|c].b > ascii.dat\n";
inline const std::string write_failure_message = "lurvo:  Could not write file output.xml.\n";
std::string missing_file_message(const std::string& path);
std::string header_read_error_message(const std::string& path);
std::string point_read_error_message(const std::string& path, std::int32_t polygon_id,
                                     std::int32_t point_index);
// The line the program writes for a library's sentence: "lurvo:  " + sentence + "\n"; empty for
// an empty sentence (a success).
std::string program_line(std::string_view sentence);

// `value` in the document's number format, by format_coordinate, and by its exact path alone.
std::string coordinate_text(double value);
std::string exact_coordinate_text(double value);

// `centre` and its `steps` nearest doubles on either side, in the order centre, the nearest
// below, the nearest above, the second below, and so on.
std::vector<double> neighbours(double centre, int steps);

}  // namespace lurvo::test
