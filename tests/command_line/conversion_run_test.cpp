// The built lurvo, run as a child process in a scoped temporary directory on fixtures made
// here: what it leaves in output.xml, what it says on standard error, and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "os/file_io.h"
#include "run_lurvo.h"
#include "test_support.h"

namespace lurvo {
namespace {

using test::Bytes;
using test::document_end;
using test::document_head;
using test::point_read_error_message;
using test::run_lurvo;
using test::ShorelineBuilder;
using test::usage_message;
using test::write_failure_message;

// Point lines of vertices whose text is known.
const std::string east_line = "<point x=\"1.00000\" y=\"0.00000\" z=\"0.00000\"/>\r\n";   // (0, 0)
const std::string north_line = "<point x=\"0.00000\" y=\"0.00000\" z=\"1.00000\"/>\r\n";  // (0, 90)
const std::string diagonal_line =
    "<point x=\"0.50000\" y=\"0.50000\" z=\"0.70711\"/>\r\n";  // (45, 45)

std::string polygon(const std::string& lines) {
    return "<polygon>\r\n" + lines + "</polygon>\r\n";
}

std::string document(const std::string& polygons) {
    return document_head + polygons + document_end;
}

class CommandLine : public testing::Test {
  protected:
    test::ScopedTempDir dir;

    std::filesystem::path input_path() const { return dir / "coast.b"; }
    std::filesystem::path output_path() const { return dir / "output.xml"; }

    test::RunResult convert(const Bytes& input) {
        test::write_file(input_path(), input);
        return run_lurvo(dir.path(), {input_path().string()});
    }
    std::string output() const { return test::read_file(output_path()); }
};

TEST_F(CommandLine, WrongArgumentCountsGetTheUsageAndLeaveOutputAlone) {
    test::write_file(output_path(), std::string("old contents"));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"a.b", "b.b"},
          std::vector<std::string>{"a.b", "b.b", "c.b"}}) {
        const test::RunResult result = run_lurvo(dir.path(), arguments);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, usage_message);
        EXPECT_EQ(result.standard_output, "");
    }
    EXPECT_EQ(output(), "old contents");
    std::filesystem::remove(output_path());
    EXPECT_EQ(run_lurvo(dir.path(), {}).exit_status, 1);
    EXPECT_FALSE(std::filesystem::exists(output_path()));
}

TEST_F(CommandLine, InputsThatCannotBeOpenedGetTheMissingFileMessage) {
    std::filesystem::create_directory(dir / "folder");
    test::write_file(output_path(), std::string("old contents"));
    for (const std::string& path :
         {std::string("no such file.b"), (dir / "folder").string(), std::string("folder")}) {
        const test::RunResult result = run_lurvo(dir.path(), {path});
        EXPECT_EQ(result.exit_status, 1) << path;
        EXPECT_EQ(result.standard_error, test::missing_file_message(path));
    }
    EXPECT_EQ(output(), "old contents");
}

TEST_F(CommandLine, InputsWithoutAWholeHeaderGiveAnEmptyDocument) {
    for (std::size_t length = 0; length < 36; ++length) {
        const test::RunResult result = convert(Bytes(length, 0x5A));
        EXPECT_EQ(result.exit_status, 0) << length;
        EXPECT_EQ(result.standard_error, "") << length;
        EXPECT_EQ(output(), document("")) << length;
    }
    EXPECT_EQ(output().size(), 78U);
}

TEST_F(CommandLine, ConvertsPolygonsWithZeroNegativeAndPositiveCounts) {
    const Bytes input = ShorelineBuilder()
                            .polygon(1, 0)
                            .polygon(2, -1)
                            .polygon(3, 3)
                            .point(0, 0)
                            .point(0, 90000000)
                            .point(45000000, 45000000)
                            .polygon(4, INT32_MIN)
                            .raw({1, 2, 3})  // a remainder shorter than a header
                            .bytes();
    const test::RunResult result = convert(input);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(output(), document(polygon("") + polygon("") +
                                 polygon(east_line + north_line + diagonal_line) + polygon("")));
}

TEST_F(CommandLine, TheEastLimitFallsAfterTheFirstPolygon) {
    // (270, 0) with the wrap flag: x is a tiny negative residue in the first polygon and a
    // tiny positive one once it wraps to -90 degrees, even after an empty first polygon.
    const std::string unwrapped = "<point x=\"-0.00000\" y=\"-1.00000\" z=\"0.00000\"/>\r\n";
    const std::string wrapped = "<point x=\"0.00000\" y=\"-1.00000\" z=\"0.00000\"/>\r\n";
    const test::RunResult first = convert(ShorelineBuilder()
                                              .polygon(1, 1, 1)
                                              .point(270000000, 0)
                                              .polygon(2, 1, 1)
                                              .point(270000000, 0)
                                              .bytes());
    EXPECT_EQ(first.exit_status, 0);
    EXPECT_EQ(output(), document(polygon(unwrapped) + polygon(wrapped)));
    convert(ShorelineBuilder().polygon(1, 0, 0).polygon(2, 1, 1).point(270000000, 0).bytes());
    EXPECT_EQ(output(), document(polygon("") + polygon(wrapped)));
}

// Polygon 7 with two points, then polygon -2 (top bit set) with three: cut at every length,
// the run either completes the document or names the first point that did not arrive whole.
TEST_F(CommandLine, InputCutAtEveryLength) {
    const Bytes whole = ShorelineBuilder()
                            .polygon(7, 2)
                            .point(0, 0)
                            .point(0, 90000000)
                            .polygon(-2, 3)
                            .point(45000000, 45000000)
                            .point(0, 0)
                            .point(0, 90000000)
                            .bytes();
    const std::size_t second_header = 36 + 2 * 8;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const test::RunResult result =
            convert(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        const auto points_before = [length](std::size_t header_at) {
            return static_cast<std::int32_t>((length - header_at - 36) / 8);
        };
        std::string message;
        if (length >= 36 && length < second_header) {
            message = point_read_error_message(input_path().string(), 7, points_before(0));
        } else if (length >= second_header + 36 && length < whole.size()) {
            message =
                point_read_error_message(input_path().string(), -2, points_before(second_header));
        }
        if (message.empty()) {
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(result.standard_error, "");
            const std::string first = polygon(east_line + north_line);
            EXPECT_EQ(output(),
                      document(length < 36 ? ""
                               : length < second_header + 36
                                   ? first
                                   : first + polygon(diagonal_line + east_line + north_line)));
        } else {
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_EQ(result.standard_error, message);
            // Nothing was flushed: the whole text was still in the buffer.
            EXPECT_EQ(output(), "");
        }
    }
}

TEST_F(CommandLine, AReadErrorLateInTheRunLeavesTheWholeBufferLoads) {
    const std::int32_t count = 60000;  // 46 bytes a line: more than two megabytes of text
    const test::RunResult result =
        convert(ShorelineBuilder().polygon(9, count + 1).repeated_point(count).bytes());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, point_read_error_message(input_path().string(), 9, count));
    const std::string text = output();
    EXPECT_EQ(text.size() % (std::size_t{1} << 20), 0U);
    EXPECT_GE(text.size(), std::size_t{2} << 20);
    const std::string expected_start = document_head + "<polygon>\r\n" + east_line;
    EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
}

TEST_F(CommandLine, ReplacesALongerExistingOutputWhole) {
    test::write_file(output_path(), std::string(100000, 'x'));
    const test::RunResult result = convert(ShorelineBuilder().polygon(1, 1).point(0, 0).bytes());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(output(), document(polygon(east_line)));
}

TEST_F(CommandLine, ReadsFromAPipe) {
    const std::filesystem::path fifo = dir / "coast.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ShorelineBuilder builder;
    for (std::int32_t i = 0; i < 20000; ++i) {  // more than a pipe holds at once
        builder.polygon(i, 1).point(0, 90000000);
    }
    std::thread feeder([&] {
        std::ofstream out(fifo, std::ios::binary);
        out.write(reinterpret_cast<const char*>(builder.bytes().data()),
                  static_cast<std::streamsize>(builder.bytes().size()));
    });
    const test::RunResult result = run_lurvo(dir.path(), {fifo.string()});
    feeder.join();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "");
    std::string polygons;
    for (int i = 0; i < 20000; ++i) {
        polygons += polygon(north_line);
    }
    EXPECT_EQ(output(), document(polygons));
}

TEST_F(CommandLine, RefusesToOverwriteItsOwnInput) {
    const Bytes input = ShorelineBuilder().polygon(1, 1).point(0, 0).bytes();
    test::write_file(output_path(), input);
    std::filesystem::create_symlink(output_path(), dir / "link.b");
    std::filesystem::create_hard_link(output_path(), dir / "hard.b");
    for (const std::string& path :
         {std::string("output.xml"), std::string("./output.xml"), output_path().string(),
          std::string("link.b"), std::string("hard.b")}) {
        const test::RunResult result = run_lurvo(dir.path(), {path});
        EXPECT_EQ(result.exit_status, 1) << path;
        EXPECT_EQ(result.standard_error,
                  "lurvo:  Input file " + path + " is the output file output.xml.\n");
        EXPECT_EQ(output(), std::string(input.begin(), input.end())) << path;
    }
}

TEST_F(CommandLine, ReportsAnOutputThatCannotBeCreated) {
    std::filesystem::create_directory(output_path());
    const test::RunResult result = convert(ShorelineBuilder().polygon(1, 1).point(0, 0).bytes());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, write_failure_message);
    EXPECT_TRUE(std::filesystem::is_empty(output_path()));
}

TEST_F(CommandLine, ReportsAFullDevice) {
    std::filesystem::create_symlink("/dev/full", output_path());
    // Small: the refusal comes with the last write. Large: with the first full buffer load,
    // and the run stops there instead of reading on.
    const Bytes large = ShorelineBuilder().polygon(1, 100000).repeated_point(100000).bytes();
    for (const Bytes& input :
         {ShorelineBuilder().polygon(1, 1).point(0, 0).bytes(), large, Bytes{}}) {
        const test::RunResult result = convert(input);
        EXPECT_EQ(result.exit_status, 1) << input.size();
        EXPECT_EQ(result.standard_error, write_failure_message) << input.size();
    }
}

TEST_F(CommandLine, ReportsAnInputThatOpensButCannotBeRead) {
    const test::RunResult result = run_lurvo(dir.path(), {"/proc/self/mem"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, test::header_read_error_message("/proc/self/mem"));
}

TEST_F(CommandLine, CreatesAnOrdinaryReadWriteFile) {
    const mode_t old_mask = ::umask(022);
    convert(Bytes{});
    ::umask(old_mask);
    struct stat status {};
    ASSERT_EQ(::stat(output_path().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0644U);
}

// A header that announces 2147483647 points followed by a few: the run converts what arrives,
// names the first missing point at once, and holds no memory for the announced count (its
// records alone would be 16 GiB).
TEST_F(CommandLine, APointCountOfInt32MaxBeforeAFewPointsIsACutPointList) {
    ShorelineBuilder whole_points;
    whole_points.polygon(3, INT32_MAX).point(0, 0).point(0, 90000000).point(0, 0).point(0, 0);
    ShorelineBuilder partial_point = whole_points;
    partial_point.raw({1, 2, 3});
    test::RunFaults faults;
    if (!test::built_with_address_sanitizer) {
        faults.address_space_limit = std::uint64_t{1} << 30;
    }
    for (const Bytes& input : {whole_points.bytes(), partial_point.bytes()}) {
        SCOPED_TRACE(input.size());
        test::write_file(input_path(), input);
        const test::RunResult result = run_lurvo(dir.path(), {input_path().string()}, faults);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, point_read_error_message(input_path().string(), 3, 4));
        EXPECT_EQ(output(), "");
        EXPECT_LT(result.max_resident_kib, 256 * 1024);
    }
}

// A file-size limit of eight whole buffer loads (as `ulimit -f` sets it in batch schedulers),
// met with SIGXFSZ at its default disposition, as a shell leaves it: the ninth load is refused
// instead of ending the process, the run says so and stops, and output.xml keeps the eight
// loads, a prefix of the document.
TEST_F(CommandLine, ARefusedWriteAfterManyBufferLoadsIsReported) {
    const std::uint64_t loads_accepted = 8;
    const std::int32_t count = 400000;  // 46 bytes a line: about 18 MB of text
    test::write_file(input_path(),
                     ShorelineBuilder().polygon(1, count).repeated_point(count).bytes());
    test::RunFaults faults;
    faults.file_size_limit = loads_accepted << 20U;
    const test::RunResult result = run_lurvo(dir.path(), {input_path().string()}, faults);
    EXPECT_EQ(result.terminating_signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, write_failure_message);
    const std::string text = output();
    ASSERT_EQ(text.size(), loads_accepted << 20U);
    std::string expected = document_head + "<polygon>\r\n";
    while (expected.size() < text.size()) {
        expected += east_line;
    }
    EXPECT_EQ(text, expected.substr(0, text.size()));
}

// output.xml leads to /dev/full and a large input comes through a pipe: the first buffer load
// is refused, and the run stops there instead of reading the rest of the input.
TEST_F(CommandLine, AFullDeviceStopsTheRunAtTheFirstBufferLoad) {
    std::filesystem::create_symlink("/dev/full", output_path());
    const std::filesystem::path fifo = dir / "coast.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::int32_t count = 1000000;  // 8 MB of records, 46 MB of text
    const Bytes input = ShorelineBuilder().polygon(1, count).repeated_point(count).bytes();
    // The feeder's writes fail with EPIPE once lurvo has ended.
    const auto previous_handler = ::signal(SIGPIPE, SIG_IGN);
    std::size_t fed = 0;
    std::thread feeder([&] {
        const int out = ::open(fifo.c_str(), O_WRONLY);
        while (out >= 0 && fed < input.size()) {
            const ssize_t count_written =
                ::write(out, input.data() + fed, std::min<std::size_t>(65536, input.size() - fed));
            if (count_written <= 0) {
                break;
            }
            fed += static_cast<std::size_t>(count_written);
        }
        if (out >= 0) {
            ::close(out);
        }
    });
    const test::RunResult result = run_lurvo(dir.path(), {fifo.string()});
    feeder.join();
    ::signal(SIGPIPE, previous_handler);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, write_failure_message);
    // One buffer load of text is about 23000 points, 180 kB of input; with the reader's block
    // and the pipe's own buffer, far less than half of the input is ever taken.
    EXPECT_LT(fed, input.size() / 2);
}

// A disk that fails while the input is read, made by a preloaded library that lets the first
// bytes of the file through and then fails every read with EIO. A failure inside a point list
// keeps the point message; one where a header is due gets the read-error message, also right
// at the end of the data; the run ends at once in every case, flushing nothing.
TEST_F(CommandLine, AReadErrorAfterTheFirstBytesEndsTheRun) {
#if defined(__clang__)
    if (test::built_with_address_sanitizer) {
        GTEST_SKIP() << "clang's sanitizer runtime lives in the executable, whose read() "
                        "comes before any preloaded library's";
    }
#endif
    const Bytes two_points =
        ShorelineBuilder().polygon(5, 2).point(0, 0).point(0, 0).polygon(6, 1).point(0, 0).bytes();
    const Bytes no_points = ShorelineBuilder().polygon(5, 0).polygon(6, 1).point(0, 0).bytes();
    const std::string path = input_path().string();
    const std::string header_error = test::header_read_error_message(path);
    struct Case {
        const Bytes& input;
        std::size_t bytes_before_failure;
        std::string message;
    };
    const Case cases[] = {
        {two_points, 0, header_error},
        {two_points, 20, header_error},  // inside the first header
        {two_points, 36, point_read_error_message(path, 5, 0)},
        {two_points, 40, point_read_error_message(path, 5, 0)},
        {two_points, 44, point_read_error_message(path, 5, 1)},
        {two_points, 52, header_error},  // where the second header is due
        {two_points, 88, point_read_error_message(path, 6, 0)},
        {two_points, two_points.size(), header_error},  // where the end of the data would be
        {no_points, 36, header_error},
    };
    std::string asan_options;
    if (const char* options = std::getenv("ASAN_OPTIONS")) {
        asan_options = std::string(options) + ":";
    }
    test::RunFaults faults;
    faults.environment = {"LD_PRELOAD=" LURVO_READ_FAULT_SHIM, "LURVO_FAULT_FILE=" + path,
                          // g++'s sanitizer runtime wants to be loaded first; the shim is.
                          "ASAN_OPTIONS=" + asan_options + "verify_asan_link_order=0", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes_before_failure);
        test::write_file(input_path(), c.input);
        faults.environment.back() = "LURVO_FAULT_AFTER=" + std::to_string(c.bytes_before_failure);
        const test::RunResult result = run_lurvo(dir.path(), {path}, faults);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.message);
        EXPECT_EQ(output(), "");
    }
}

// Started with standard error closed and standard input or output closed too (as cron jobs and
// daemons often start programs), the input and output.xml would take those numbers, and a
// message for "standard error" would be written into the document. Whatever is closed,
// output.xml holds only document text: for these small inputs nothing, as no buffer load was
// handed over before the read error ended the run.
TEST_F(CommandLine, ClosedStandardDescriptorsNeverLetAMessageIntoTheDocument) {
    const Bytes cut = ShorelineBuilder().polygon(7, 5).point(0, 0).point(0, 0).raw({1, 2}).bytes();
    test::write_file(input_path(), cut);
    for (const std::vector<int>& closed :
         {std::vector<int>{0, 2}, std::vector<int>{1, 2}, std::vector<int>{0, 1, 2}}) {
        for (const std::string& input : {input_path().string(), std::string("/proc/self/mem")}) {
            SCOPED_TRACE(testing::PrintToString(closed) + " " + input);
            test::write_file(output_path(), std::string("old contents"));
            test::RunFaults faults;
            faults.closed_descriptors = closed;
            const test::RunResult result = run_lurvo(dir.path(), {input}, faults);
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_EQ(output(), "");
        }
    }
}

// Without a null device to put on the closed descriptors (a bare chroot or sandbox), each gets
// the read end of a pipe whose write end is closed: the run goes on as usual, and its messages
// still stay out of the document.
TEST_F(CommandLine, ClosedStandardDescriptorsWithoutANullDeviceAreOccupiedAllTheSame) {
    const Bytes whole = ShorelineBuilder().polygon(7, 1).point(0, 0).bytes();
    const Bytes cut(whole.begin(), whole.end() - 1);
    for (const std::vector<int>& closed : {std::vector<int>{0, 2}, std::vector<int>{0, 1, 2}}) {
        for (const Bytes& input : {whole, cut}) {
            SCOPED_TRACE(testing::PrintToString(closed) + " " + std::to_string(input.size()));
            test::write_file(input_path(), input);
            test::RunFaults faults;
            faults.closed_descriptors = closed;
            faults.without_device_files = true;
            const test::RunResult result = run_lurvo(dir.path(), {input_path().string()}, faults);
            if (result.exit_status == test::no_mount_namespace_status) {
                GTEST_SKIP() << "no mount namespace for the test here";
            }
            EXPECT_EQ(result.exit_status, input == whole ? 0 : 1);
            EXPECT_EQ(output(), input == whole ? document(polygon(east_line)) : "");
        }
    }
}

// output.xml is a named pipe whose reader takes a few bytes and leaves: the next write meets
// SIGPIPE at its default disposition, and must be refused and reported as every refused write
// is, not end the process (status 141 in a shell).
TEST_F(CommandLine, AnOutputPipeWhoseReaderLeavesIsARefusedWrite) {
    ASSERT_EQ(::mkfifo(output_path().c_str(), 0600), 0);
    // Opened before lurvo starts, without waiting for a writer, so that lurvo's open does not
    // wait either; lurvo does not inherit it (nothing but the standard descriptors is passed).
    const int reader = ::open(output_path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string taken;
    std::thread leaves_early([&] {
        pollfd ready{reader, POLLIN, 0};
        if (::poll(&ready, 1, 60000) == 1) {
            char bytes[16];
            const ssize_t count = ::read(reader, bytes, sizeof bytes);
            taken.assign(bytes, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        }
        ::close(reader);
    });
    // 4.6 MB of text: the writes go on after the reader leaves.
    test::write_file(input_path(),
                     ShorelineBuilder().polygon(1, 100000).repeated_point(100000).bytes());
    const test::RunResult result = run_lurvo(dir.path(), {input_path().string()});
    leaves_early.join();
    EXPECT_EQ(result.terminating_signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, write_failure_message);
    EXPECT_EQ(taken, document_head.substr(0, taken.size()));
    EXPECT_FALSE(taken.empty());
}

// Under an address-space limit (`ulimit -v`) too small for the reader's or the writer's
// buffer, the run says so and leaves an existing output.xml as it was, byte for byte.
//
// Where the limits lie depends on the build and the C library, so they are measured: the
// smallest limit under which a run completes is found by bisection, and each buffer is a
// separate mapping of a little over 1 MiB, the writer's allocated last. So half a megabyte
// below that limit the writer's allocation fails, and one and a half below it the reader's
// (with the writer's mapping still to come, 1.5 MiB less leaves less than the reader's own).
TEST_F(CommandLine, ALackOfMemoryForEitherBufferLeavesTheOldOutputWhole) {
    if (test::built_with_address_sanitizer) {
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
    }
    if (!test::address_space_limit_applies) {
        GTEST_SKIP() << "the emulator leaves an address-space limit unset";
    }
    test::write_file(input_path(), ShorelineBuilder().polygon(1, 1).point(0, 0).bytes());
    const auto run_under = [&](std::uint64_t limit) {
        test::RunFaults faults;
        faults.address_space_limit = limit;
        return run_lurvo(dir.path(), {input_path().string()}, faults);
    };
    constexpr std::uint64_t page = 4096;
    std::uint64_t fails = std::uint64_t{1} << 20;
    std::uint64_t completes = std::uint64_t{256} << 20;
    ASSERT_NE(run_under(fails).exit_status, 0);
    ASSERT_EQ(run_under(completes).exit_status, 0);
    while (completes - fails > page) {
        const std::uint64_t middle = fails + (completes - fails) / 2;
        if (run_under(middle).exit_status == 0) {
            completes = middle;
        } else {
            fails = middle;
        }
    }
    const std::string old_output(3000000, 'o');
    for (const std::uint64_t below : {std::uint64_t{512} << 10, std::uint64_t{1536} << 10}) {
        SCOPED_TRACE(testing::Message()
                     << "limit " << (completes - below) / 1024 << " KiB, " << below / 1024
                     << " KiB below the smallest that completes");
        test::write_file(output_path(), old_output);
        const test::RunResult result = run_under(completes - below);
        EXPECT_EQ(result.terminating_signal, 0);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, "lurvo:  Not enough memory.\n");
        EXPECT_TRUE(output() == old_output);
    }
}

// Another writer holds output.xml's lock (a run in the same directory, a library conversion):
// lurvo fails at once with the write-failure message and status 1 and leaves the file as it
// is, a regular file and a named pipe alike; once the lock is let go, the run converts.
TEST_F(CommandLine, AnOutputThatAnotherWriterHoldsIsLeftAloneAndReported) {
    const Bytes input = ShorelineBuilder().polygon(1, 1).point(0, 0).bytes();
    test::write_file(input_path(), input);
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a named pipe" : "a regular file");
        std::filesystem::remove(output_path());
        int reader = -1;
        if (pipe) {
            ASSERT_EQ(::mkfifo(output_path().c_str(), 0600), 0);
            reader = ::open(output_path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
        } else {
            test::write_file(output_path(), std::string("another writer's document"));
        }
        const detail::os::NativeFile other =
            detail::os::open_existing_for_writing(output_path().c_str());
        ASSERT_NE(other, detail::os::invalid_file);
        EXPECT_TRUE(detail::os::lock_for_writing(other));
        const test::RunResult refused = run_lurvo(dir.path(), {input_path().string()});
        EXPECT_EQ(refused.exit_status, 1);
        EXPECT_EQ(refused.standard_error, write_failure_message);
        detail::os::close_file(other);
        if (pipe) {
            char byte = 0;
            EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing came through the pipe
            ::close(reader);
        } else {
            EXPECT_EQ(output(), "another writer's document");
            const test::RunResult converted = run_lurvo(dir.path(), {input_path().string()});
            EXPECT_EQ(converted.exit_status, 0);
            EXPECT_EQ(output(), document(polygon(east_line)));
        }
    }
}

// Two runs in one directory at once, as `lurvo a.b & lurvo b.b` starts them: the first is at
// its input, a pipe that has not delivered yet, with output.xml begun; the second fails at
// once and the first's document comes out whole.
TEST_F(CommandLine, TwoRunsInOneDirectoryNeverInterleave) {
    const std::filesystem::path fifo = dir / "slow.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::write_file(output_path(), std::string("old contents"));
    test::RunResult first;
    std::thread first_run([&] { first = run_lurvo(dir.path(), {fifo.string()}); });
    const int feeder = ::open(fifo.c_str(), O_WRONLY);  // returns once the first run opened it
    // The first run has the lock once it has emptied output.xml.
    for (int wait = 0; wait < 6000 && std::filesystem::file_size(output_path()) != 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(std::filesystem::file_size(output_path()), 0U);
    const test::RunResult second =
        convert(ShorelineBuilder().polygon(2, 1).point(0, 90000000).bytes());
    const Bytes first_input = ShorelineBuilder().polygon(1, 2).point(0, 0).point(0, 0).bytes();
    EXPECT_GE(feeder, 0);
    if (feeder >= 0) {
        EXPECT_EQ(::write(feeder, first_input.data(), first_input.size()),
                  static_cast<ssize_t>(first_input.size()));
        ::close(feeder);
    }
    first_run.join();
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_EQ(second.standard_error, write_failure_message);
    EXPECT_EQ(first.exit_status, 0);
    EXPECT_EQ(first.standard_error, "");
    EXPECT_EQ(output(), document(polygon(east_line + east_line)));
}

// The null device takes no lock: a run into it while another writer has it locked (as far as
// a lock of it goes) converts as ever, as many runs into /dev/null at once do.
TEST_F(CommandLine, RunsIntoTheNullDeviceDoNotExcludeEachOther) {
    std::filesystem::create_symlink("/dev/null", output_path());
    const int other = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
#if defined(F_OFD_SETLK)
    struct flock lock {};
    lock.l_type = F_WRLCK;
    const bool held = other >= 0 && ::fcntl(other, F_OFD_SETLK, &lock) == 0;
#else
    const bool held = other >= 0;
#endif
    const test::RunResult result = convert(ShorelineBuilder().polygon(1, 1).point(0, 0).bytes());
    if (other >= 0) {
        ::close(other);
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "");
}

}  // namespace
}  // namespace lurvo
