// Helpers shared by the tests: shoreline bytes built by hand, a scoped temporary directory,
// whole-file reads and writes, and running the built converter as a child process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace lurvo::test {

using Bytes = std::vector<unsigned char>;

// Builds a shoreline file: each `polygon` call appends a header, each `point` a record.
class ShorelineBuilder {
  public:
    ShorelineBuilder& polygon(std::int32_t id, std::int32_t point_count,
                              std::int16_t wrap_flag = 0);
    ShorelineBuilder& point(std::int32_t longitude, std::int32_t latitude);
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

void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_file(const std::filesystem::path& path, const std::string& text);
std::string read_file(const std::filesystem::path& path);

struct RunResult {
    int exit_status = -1;        // -1 when the child did not exit normally
    int terminating_signal = 0;  // the signal that ended the child, 0 when it exited
    std::string standard_error;
    std::string standard_output;
    long max_resident_kib = 0;  // the child's peak resident memory
};

// Faults for the child to meet, each off by default.
struct RunFaults {
    // NAME=VALUE entries added to the child's environment.
    std::vector<std::string> environment;
    // The largest file the child may write, in bytes (0: no limit), as `ulimit -f` sets it: a
    // write beyond it raises SIGXFSZ, which ends the process unless it ignores the signal.
    std::uint64_t file_size_limit = 0;
    // The child's address space, in bytes (0: no limit), as `ulimit -v` sets it; an allocation
    // beyond it fails.
    std::uint64_t address_space_limit = 0;
    // Standard descriptors (0, 1, 2) that the child starts with closed, as `2>&-` leaves them.
    std::vector<int> closed_descriptors;
    // The child sees an empty /dev, as in a bare chroot or sandbox: it runs in a mount
    // namespace of its own with a fresh tmpfs there. Exit status 125 when the system refuses
    // (a mount namespace needs privileges); the caller skips the case then.
    bool without_device_files = false;
};

inline constexpr int no_mount_namespace_status = 125;

// Runs the built lurvo with `arguments` in `directory` as a shell starts a program: every
// signal at its default disposition, none blocked, and no descriptor open but standard input
// (from /dev/null), output and error (each captured), less those that `faults` closes.
RunResult run_lurvo(const std::filesystem::path& directory,
                    const std::vector<std::string>& arguments, const RunFaults& faults = {});

// AddressSanitizer reserves terabytes of address space, so an address-space limit cannot be
// set on a child built with it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool built_with_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool built_with_address_sanitizer = true;
#else
inline constexpr bool built_with_address_sanitizer = false;
#endif
#else
inline constexpr bool built_with_address_sanitizer = false;
#endif

// The document head and end as they appear on disk.
inline const std::string document_head =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<shorelinedata>\r\n";
inline const std::string document_end = "</shorelinedata>";

}  // namespace lurvo::test
