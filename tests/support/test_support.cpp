/*
 * Makes the input of the tests and the texts they expect: big-endian shoreline bytes, scratch
 * directories, whole files, messages and formatted numbers. Each builder call appends to one byte
 * vector and returns the builder, so chained calls stand in file order and the finished vector can
 * go straight to write_file. The scoped directories act in their constructors and undo it in their
 * destructors, so their order of declaration matters.
 */
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>

#include "coordinate_format/coordinate_format_paths.h"
#include "lurvo/coordinate_format.h"

namespace lurvo::test {
namespace {

void put_be32(Bytes& out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    // The highest byte goes first, by shifts of 24, 16, 8 and 0: 90000000 is 0x055D4A80 and gives
    // 05 5D 4A 80. The loop ends at 0, before the unsigned counter could wrap.
    for (unsigned shift = 32; shift > 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(u >> (shift - 8)));
    }
}

void put_be16(Bytes& out, std::int16_t value) {
    const auto u = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<unsigned char>(u >> 8U));
    out.push_back(static_cast<unsigned char>(u));
}

}  // namespace

// A header takes 36 bytes: the id, the point count, six zero words, the wrap flag and a zero
// half-word. The count is written as given and not held against the points that follow, so a
// header can promise more points than the file has.
ShorelineBuilder& ShorelineBuilder::polygon(std::int32_t id, std::int32_t point_count,
                                            std::int16_t wrap_flag) {
    put_be32(bytes_, id);
    put_be32(bytes_, point_count);
    for (int i = 0; i < 6; ++i) {
        put_be32(bytes_, 0);
    }
    put_be16(bytes_, wrap_flag);
    put_be16(bytes_, 0);
    return *this;
}

ShorelineBuilder& ShorelineBuilder::point(std::int32_t longitude, std::int32_t latitude) {
    put_be32(bytes_, longitude);
    put_be32(bytes_, latitude);
    return *this;
}

ShorelineBuilder& ShorelineBuilder::repeated_point(std::int32_t count, std::int32_t longitude,
                                                   std::int32_t latitude) {
    // A zero or negative count appends nothing.
    for (std::int32_t i = 0; i < count; ++i) {
        point(longitude, latitude);
    }
    return *this;
}

ShorelineBuilder& ShorelineBuilder::raw(std::initializer_list<unsigned char> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
}

ScopedTempDir::ScopedTempDir() {
    // A random name, made by this process alone: create_directory fails on one that exists.
    std::random_device entropy;
    // The generator takes a 64-bit seed, so two draws are joined, one in each half.
    std::mt19937_64 names((std::uint64_t{entropy()} << 32U) | entropy());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("lurvo-test-" + std::to_string(names()));
        // False means that the directory exists already, and another name is tried; other
        // failures, such as a missing base, throw at once.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no fresh temporary directory under " + base.string());
}

// The error_code overload reports a failure instead of throwing it: an exception leaving a
// destructor would end the whole test program.
ScopedTempDir::~ScopedTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The old directory is saved before the change. If the change throws, the destructor does not run,
// and there is nothing to restore. The current directory belongs to the process, so other threads
// see the change too.
ScopedCurrentDirectory::ScopedCurrentDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

// Declared after a ScopedTempDir, this object is destroyed first, so the process has left the
// directory before it is removed.
ScopedCurrentDirectory::~ScopedCurrentDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, in which write does nothing, so this
    // check reports it too.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Whole stream buffers at a time: the block-path test reads documents of 48 MB.
    std::ostringstream content;
    // An empty file inserts no characters, which sets failbit on content; str() still returns the
    // empty text.
    content << in.rdbuf();
    return std::move(content).str();
}

std::vector<std::string> directory_entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    // u8string holds char8_t, which std::string does not accept as a whole, so the bytes are
    // copied through iterators.
    return {text.begin(), text.end()};
}

std::string missing_file_message(const std::string& path) {
    return "lurvo:  Could not find file " + path + ".\n";
}

std::string header_read_error_message(const std::string& path) {
    return "lurvo:  Error reading file " + path + ".\n";
}

std::string point_read_error_message(const std::string& path, std::int32_t polygon_id,
                                     std::int32_t point_index) {
    return "lurvo:  Error reading file " + path + " for polygon " + std::to_string(polygon_id) +
           ", point " + std::to_string(point_index) + ".\n";
}

std::string program_line(std::string_view sentence) {
    return sentence.empty() ? std::string() : "lurvo:  " + std::string(sentence) + "\n";
}

std::string coordinate_text(double value) {
    char text[max_coordinate_length];
    // The formatter's return value sets where the string ends, so no terminating zero is needed in
    // the buffer.
    return {text, format_coordinate(value, text)};
}

std::string exact_coordinate_text(double value) {
    char text[max_coordinate_length];
    return {text, detail::format_coordinate_exact(value, text)};
}

// Each side steps on from its own last value, which gives 2 * steps + 1 values. neighbours(1.0, 1)
// is 1, 1 - 2^-53, 1 + 2^-52, since the spacing halves below a power of two. A side that reaches
// infinity stays there and repeats it.
std::vector<double> neighbours(double centre, int steps) {
    std::vector<double> values{centre};
    double below = centre;
    double above = centre;
    for (int step = 0; step < steps; ++step) {
        below = std::nextafter(below, -std::numeric_limits<double>::infinity());
        above = std::nextafter(above, std::numeric_limits<double>::infinity());
        values.push_back(below);
        values.push_back(above);
    }
    return values;
}

}  // namespace lurvo::test
