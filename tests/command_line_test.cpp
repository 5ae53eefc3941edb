// The built lurvo, run as a child process in a scoped temporary directory on fixtures made
// here: what it leaves in output.xml, what it says on standard error, and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "test_support.h"

namespace lurvo {
namespace {

using test::Bytes;
using test::document_end;
using test::document_head;
using test::run_lurvo;
using test::ShorelineBuilder;

// Fixtures are built in memory as 36-byte polygon headers and 8-byte points, written to coast.b,
// and converted by a child whose working directory is the fixture's own. The expected documents
// are put together from the same few pieces: a point line inside polygon(), that inside
// document(). The comparison is of exact text, so line ends, signs of zero and decimals all count.
// Coordinates are in millionths of a degree, longitude first: 90000000 is 90 degrees. Tests that
// plant something at output.xml do so before the run, since lurvo itself creates or replaces that
// file.
const std::string usage = "usage:  lurvo lurvo_[f|h|i|l|c].b > ascii.dat\n";
const std::string write_failure = "lurvo:  Could not write file output.xml.\n";

// Point lines of vertices whose text is known.
const std::string east_line = "<point x=\"1.00000\" y=\"0.00000\" z=\"0.00000\"/>\r\n";   // (0, 0)
// The pairs are longitude and latitude in degrees. On the unit sphere x is cos(lat)cos(lon), y is
// cos(lat)sin(lon) and z is sin(lat), so (45, 45) gives 0.5, 0.5 and 0.70711.
const std::string north_line = "<point x=\"0.00000\" y=\"0.00000\" z=\"1.00000\"/>\r\n";  // (0, 90)
const std::string diagonal_line =
    "<point x=\"0.50000\" y=\"0.50000\" z=\"0.70711\"/>\r\n";  // (45, 45)

// The lines must bring their own CR LF, as the constants above do; an empty string gives a polygon
// with no points.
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

    // Replaces coast.b but leaves output.xml from an earlier call in place, so a test that
    // converts repeatedly also relies on lurvo to replace the old document. The input is passed by
    // its full path, which is the spelling that error messages then repeat.
    test::RunResult convert(const Bytes& input) {
        test::write_file(input_path(), input);
        return run_lurvo(dir.path(), {input_path().string()});
    }
    std::string output() const { return test::read_file(output_path()); }
};

TEST_F(CommandLine, WrongArgumentCountsGetTheUsageAndLeaveOutputAlone) {
    test::write_file(output_path(), std::string("old contents"));
    // None of these inputs exists, so the usage rather than a missing file message shows that the
    // arguments are counted before a file is opened.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"a.b", "b.b"},
          std::vector<std::string>{"a.b", "b.b", "c.b"}}) {
        const test::RunResult result = run_lurvo(dir.path(), arguments);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, usage);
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
    // The message must repeat the path as it was given, hence the same folder once by full path
    // and once by bare name.
    for (const std::string& path :
         {std::string("no such file.b"), (dir / "folder").string(), std::string("folder")}) {
        const test::RunResult result = run_lurvo(dir.path(), {path});
        EXPECT_EQ(result.exit_status, 1) << path;
        EXPECT_EQ(result.standard_error, "lurvo:  Could not find file " + path + ".\n");
    }
    EXPECT_EQ(output(), "old contents");
}

TEST_F(CommandLine, InputsWithoutAWholeHeaderGiveAnEmptyDocument) {
    // Lengths 0 to 35 stop just short of a 36-byte header. Such a remainder is dropped without an
    // error, whatever its bytes would have meant.
    for (std::size_t length = 0; length < 36; ++length) {
        const test::RunResult result = convert(Bytes(length, 0x5A));
        EXPECT_EQ(result.exit_status, 0) << length;
        EXPECT_EQ(result.standard_error, "") << length;
        EXPECT_EQ(output(), document("")) << length;
    }
    // The head and end alone come to 78 bytes; this pins the size apart from the shared constants,
    // which would follow a change in test_support.
    EXPECT_EQ(output().size(), 78U);
}

// A count of zero or less means that the next header follows at once. Were -1 or INT32_MIN taken
// as unsigned, the reader would look for points in what follows and report an error.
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
    // The two lines differ only in the sign of x. Text shows it, whereas parsed numbers would not,
    // since -0.0 equals 0.0.
    const std::string wrapped = "<point x=\"0.00000\" y=\"-1.00000\" z=\"0.00000\"/>\r\n";
    const test::RunResult first = convert(ShorelineBuilder()
                                              .polygon(1, 1, 1)
                                              .point(270000000, 0)
                                              .polygon(2, 1, 1)
                                              .point(270000000, 0)
                                              .bytes());
    EXPECT_EQ(first.exit_status, 0);
    EXPECT_EQ(output(), document(polygon(unwrapped) + polygon(wrapped)));
    // The first polygon here has no point and no wrap flag, so it must be the header, not the
    // first point converted, that ends the special treatment.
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
    // The first header and its two points take 52 bytes. The second header ends at 88 and its
    // three points at 112, the whole size.
    const std::size_t second_header = 36 + 2 * 8;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const test::RunResult result =
            convert(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        std::string message;
        // From 36 to 51 the first polygon lacks a point: 43 gives (43 - 36) / 8 = 0 and 44 gives
        // 1, counted from zero. From 52 to 87 only the second header is incomplete, which is no
        // error, so no message is set.
        if (length >= 36 && length < second_header) {
            message = "polygon 7, point " + std::to_string((length - 36) / 8);
        } else if (length >= second_header + 36 && length < whole.size()) {
            message = "polygon -2, point " + std::to_string((length - second_header - 36) / 8);
        }
        if (message.empty()) {
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(result.standard_error, "");
            const std::string first = polygon(east_line + north_line);
            // Successful lengths fall into three groups: below 36 no polygon, 52 to 87 the first
            // alone, and 112 both.
            EXPECT_EQ(output(),
                      document(length < 36 ? ""
                               : length < second_header + 36
                                   ? first
                                   : first + polygon(diagonal_line + east_line + north_line)));
        } else {
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_EQ(result.standard_error, "lurvo:  Error reading file " + input_path().string() +
                                                 " for " + message + ".\n");
            // Nothing was flushed: the whole text was still in the buffer.
            EXPECT_EQ(output(), "");
        }
    }
}

TEST_F(CommandLine, AReadErrorLateInTheRunLeavesTheWholeBufferLoads) {
    ShorelineBuilder builder;
    const std::int32_t count = 60000;  // 46 bytes a line: more than two megabytes of text
    // The header promises one point more than is written, so the missing one has index 60000,
    // counted from zero.
    builder.polygon(9, count + 1);
    for (std::int32_t i = 0; i < count; ++i) {
        builder.point(0, 0);
    }
    const test::RunResult result = convert(builder.bytes());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, "lurvo:  Error reading file " + input_path().string() +
                                         " for polygon 9, point 60000.\n");
    const std::string text = output();
    // Only full loads of 1048576 bytes reach the file before the error. The points make 60000 * 46
    // = 2760000 bytes, so two loads are written and the rest is lost, possibly cutting a line;
    // hence only the start of the text is compared.
    EXPECT_EQ(text.size() % (std::size_t{1} << 20), 0U);
    EXPECT_GE(text.size(), std::size_t{2} << 20);
    const std::string expected_start = document_head + "<polygon>\r\n" + east_line;
    EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
}

TEST_F(CommandLine, ReplacesALongerExistingOutputWhole) {
    // The new document is far shorter than 100000 bytes, so a file overwritten without being
    // truncated would keep a tail of x.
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
    // Opening a FIFO for writing waits until a reader opens it, so the stream is opened inside the
    // thread; on the main thread it would block before lurvo starts. The 20000 records of 44 bytes
    // make 880000 bytes, which the feeder can deliver only while lurvo reads. It uses builder by
    // reference and must be joined before that goes away.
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
    // The symbolic and the hard link share no spelling with output.xml, so comparing path strings
    // would miss them; the files themselves have to be compared. The unchanged contents show that
    // the refusal comes before truncation, and the next pass needs them intact.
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
    // A directory of that name cannot be opened for writing. The input is valid, so the failure
    // can come only from the output.
    std::filesystem::create_directory(output_path());
    const test::RunResult result = convert(ShorelineBuilder().polygon(1, 1).point(0, 0).bytes());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, write_failure);
    EXPECT_TRUE(std::filesystem::is_empty(output_path()));
}

TEST_F(CommandLine, ReportsAFullDevice) {
    // /dev/full opens normally and refuses the writes, so the failure arises after a successful
    // open. Even the empty input fails, because its document still has a head and an end to write.
    std::filesystem::create_symlink("/dev/full", output_path());
    // Small: the refusal comes with the last write. Large: with the first full buffer load,
    // and the run stops there instead of reading on.
    ShorelineBuilder large;
    large.polygon(1, 100000);
    for (int i = 0; i < 100000; ++i) {
        large.point(0, 0);
    }
    for (const Bytes& input :
         {ShorelineBuilder().polygon(1, 1).point(0, 0).bytes(), large.bytes(), Bytes{}}) {
        const test::RunResult result = convert(input);
        EXPECT_EQ(result.exit_status, 1) << input.size();
        EXPECT_EQ(result.standard_error, write_failure) << input.size();
    }
}

TEST_F(CommandLine, ReportsAnInputThatOpensButCannotBeRead) {
    // The file opens, but reading at offset 0 fails. No header has been read yet, so the message
    // names neither polygon nor point.
    const test::RunResult result = run_lurvo(dir.path(), {"/proc/self/mem"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, "lurvo:  Error reading file /proc/self/mem.\n");
}

TEST_F(CommandLine, CreatesAnOrdinaryReadWriteFile) {
    // The mask belongs to the process and is inherited by the child, so it is set before the run
    // and put back afterwards for the tests that follow. A mode of 0666 under mask 022 leaves
    // 0644.
    const mode_t old_mask = ::umask(022);
    convert(Bytes{});
    ::umask(old_mask);
    struct stat status {};
    ASSERT_EQ(::stat(output_path().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0644U);
}

}  // namespace
}  // namespace lurvo
