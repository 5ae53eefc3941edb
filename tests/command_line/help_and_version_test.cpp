// `lurvo --help`, `lurvo -h` and `lurvo --version`, run as a user runs them: the answer on
// standard output, nothing else touched; and a file that bears one of these names is still
// converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lurvo/version.h"
#include "run_lurvo.h"
#include "test_support.h"

namespace lurvo {
namespace {

using test::run_lurvo;

// A lone argument is tested from each side of one decision: an option name with no such file in
// the directory is answered, the same name with a file behind it is converted, a near miss is
// taken as a path, and a pair of options gets the usage. The fixture's directory is the child's
// working directory, so bare names resolve there and output.xml lands there. Googletest builds a
// new fixture for each test, so files carry over only between runs inside one test.
const std::vector<std::string> option_names = {"--help", "-h", "--version"};

class HelpAndVersion : public testing::Test {
  protected:
    test::ScopedTempDir dir;

    std::filesystem::path output_path() const { return dir / "output.xml"; }
};

TEST_F(HelpAndVersion, HelpGoesToStandardOutputAndTouchesNothing) {
    const test::RunResult help = run_lurvo(dir.path(), {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.standard_error, "");
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test
    // and text ahead of the usage line fails it.
    EXPECT_EQ(help.standard_output.rfind("Usage: lurvo FILE\n", 0), 0U) << help.standard_output;
    // What a newcomer needs from it: where the document goes, what the status means, where
    // the manual is.
    for (const char* needed : {"output.xml", "Exit status: 0", "man lurvo"}) {
        EXPECT_NE(help.standard_output.find(needed), std::string::npos) << needed;
    }
    // getline removes the line feed before the check, so a tab, a carriage return or a byte
    // outside ASCII fails the range from space to tilde.
    std::istringstream lines(help.standard_output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80U) << line;
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) {
            return c >= ' ' && c <= '~';
        })) << line;
    }
    // The loop above cannot see this: getline yields the same last line with or without a final
    // line feed.
    EXPECT_EQ(help.standard_output.back(), '\n');

    const test::RunResult short_help = run_lurvo(dir.path(), {"-h"});
    EXPECT_EQ(short_help.exit_status, 0);
    EXPECT_EQ(short_help.standard_error, "");
    EXPECT_EQ(short_help.standard_output, help.standard_output);
    EXPECT_FALSE(std::filesystem::exists(output_path()));
}

TEST_F(HelpAndVersion, VersionIsTheProjectVersionAlone) {
    // Contents planted beforehand reveal a truncation as well as a rewrite, which a check for
    // absence would not.
    test::write_file(output_path(), std::string("old contents"));
    const test::RunResult version = run_lurvo(dir.path(), {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.standard_error, "");
    EXPECT_EQ(version.standard_output, "lurvo " LURVO_VERSION_STRING "\n");
    EXPECT_EQ(test::read_file(output_path()), "old contents");
}

TEST_F(HelpAndVersion, AFileOfThatNameIsConverted) {
    const test::Bytes input = test::ShorelineBuilder().polygon(1, 1).point(0, 0).bytes();
    const std::string expected = test::document_head + "<polygon>\r\n" +
                                 "<point x=\"1.00000\" y=\"0.00000\" z=\"0.00000\"/>\r\n" +
                                 "</polygon>\r\n" + test::document_end;
    for (const std::string& name : option_names) {
        SCOPED_TRACE(name);
        test::write_file(dir / name, input);
        const test::RunResult result = run_lurvo(dir.path(), {name});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, "");
        EXPECT_EQ(result.standard_output, "");
        EXPECT_EQ(test::read_file(output_path()), expected);
        // Both files go before the next name: a leftover output.xml would equal the expected
        // document even if the next run wrote nothing.
        std::filesystem::remove(dir / name);
        std::filesystem::remove(output_path());
    }
}

// No file has these names, so the missing file message proves that the argument was taken as a
// path. Case, one dash for two, a trailing space and an attached value each suffice to stop a
// match.
TEST_F(HelpAndVersion, OnlyTheExactNamesAreOptions) {
    for (const std::string& path :
         {std::string("--HELP"), std::string("-help"), std::string("--h"), std::string("--help "),
          std::string("--version=1"), std::string("-v"), std::string("-V")}) {
        const test::RunResult result = run_lurvo(dir.path(), {path});
        EXPECT_EQ(result.exit_status, 1) << path;
        EXPECT_EQ(result.standard_error, test::missing_file_message(path));
        EXPECT_EQ(result.standard_output, "") << path;
    }
    // With more than one argument the usage stands, whatever they are.
    const test::RunResult two = run_lurvo(dir.path(), {"--help", "--version"});
    EXPECT_EQ(two.exit_status, 1);
    EXPECT_EQ(two.standard_error, test::usage_message);
    EXPECT_EQ(two.standard_output, "");
    EXPECT_FALSE(std::filesystem::exists(output_path()));
}

// As a shell gives it with `lurvo --help >/dev/full`.
TEST_F(HelpAndVersion, AnAnswerThatCannotBeWrittenEndsWithStatus1) {
    test::RunFaults faults;
    faults.standard_output_to_full_device = true;
    for (const std::string& option : option_names) {
        const test::RunResult result = run_lurvo(dir.path(), {option}, faults);
        EXPECT_EQ(result.exit_status, 1) << option;
        // Status and signal are checked apart, so that a child killed by the failed write does not
        // pass for one that reported it.
        EXPECT_EQ(result.terminating_signal, 0) << option;
    }
    EXPECT_FALSE(std::filesystem::exists(output_path()));
}

}  // namespace
}  // namespace lurvo
