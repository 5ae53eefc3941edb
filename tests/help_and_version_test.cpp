// `lurvo --help`, `lurvo -h` and `lurvo --version`, run as a user runs them: the answer on
// standard output, nothing else touched; and a file that bears one of these names is still
// converted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/lurvo_version.h"
#include "test_support.h"

namespace lurvo {
namespace {

using test::run_lurvo;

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
    EXPECT_EQ(help.standard_output.rfind("Usage: lurvo FILE\n", 0), 0U) << help.standard_output;
    // What a newcomer needs from it: where the document goes, what the status means, where
    // the manual is.
    for (const char* needed : {"output.xml", "Exit status: 0", "man lurvo"}) {
        EXPECT_NE(help.standard_output.find(needed), std::string::npos) << needed;
    }
    std::istringstream lines(help.standard_output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80U) << line;
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) {
            return c >= ' ' && c <= '~';
        })) << line;
    }
    EXPECT_EQ(help.standard_output.back(), '\n');

    const test::RunResult short_help = run_lurvo(dir.path(), {"-h"});
    EXPECT_EQ(short_help.exit_status, 0);
    EXPECT_EQ(short_help.standard_error, "");
    EXPECT_EQ(short_help.standard_output, help.standard_output);
    EXPECT_FALSE(std::filesystem::exists(output_path()));
}

TEST_F(HelpAndVersion, VersionIsTheProjectVersionAlone) {
    test::write_file(output_path(), std::string("old contents"));
    const test::RunResult version = run_lurvo(dir.path(), {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.standard_error, "");
    EXPECT_EQ(version.standard_output, "lurvo " + std::string(program_version) + "\n");
    EXPECT_EQ(test::read_file(output_path()), "old contents");
}

// The versions that `text` names as "lurvo" with a space, underscore or hyphen and then digits
// and dots, as in "lurvo 1.0.0" and "lurvo_1.0.0_amd64.deb": each the longest run of digits and
// dots there, with at least one dot.
std::vector<std::string> named_versions(const std::string& text) {
    std::vector<std::string> versions;
    const auto is_version_char = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    for (std::size_t at = text.find("lurvo"); at != std::string::npos;
         at = text.find("lurvo", at + 1)) {
        const std::size_t start = at + 6;
        if (start >= text.size() ||
            std::string_view(" _-").find(text[start - 1]) == std::string_view::npos) {
            continue;
        }
        std::size_t end = start;
        while (end < text.size() && is_version_char(text[end])) {
            ++end;
        }
        std::string version = text.substr(start, end - start);
        while (!version.empty() && version.back() == '.') {
            version.pop_back();  // a full stop after the version
        }
        if (!version.empty() && version.front() != '.' && version.find('.') != std::string::npos) {
            versions.push_back(version);
        }
    }
    return versions;
}

// Wherever the manual page and the README name a version (the page's header, the example of
// --version, the package files' names), it is the program's.
TEST(HelpAndVersionDocuments, NameTheProgramVersion) {
    for (const char* name : {"docs/lurvo.1", "README.md"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> versions =
            named_versions(test::read_file(std::filesystem::path(LURVO_SOURCE_DIR) / name));
        EXPECT_FALSE(versions.empty());
        for (const std::string& version : versions) {
            EXPECT_EQ(version, program_version);
        }
    }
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
        std::filesystem::remove(dir / name);
        std::filesystem::remove(output_path());
    }
}

TEST_F(HelpAndVersion, OnlyTheExactNamesAreOptions) {
    for (const std::string& path :
         {std::string("--HELP"), std::string("-help"), std::string("--h"), std::string("--help "),
          std::string("--version=1"), std::string("-v"), std::string("-V")}) {
        const test::RunResult result = run_lurvo(dir.path(), {path});
        EXPECT_EQ(result.exit_status, 1) << path;
        EXPECT_EQ(result.standard_error, "lurvo:  Could not find file " + path + ".\n");
        EXPECT_EQ(result.standard_output, "") << path;
    }
    // With more than one argument the usage stands, whatever they are.
    const test::RunResult two = run_lurvo(dir.path(), {"--help", "--version"});
    EXPECT_EQ(two.exit_status, 1);
    EXPECT_EQ(two.standard_error, "usage:  lurvo lurvo_[f|h|i|l|c].b > ascii.dat\n");
    EXPECT_EQ(two.standard_output, "");
    EXPECT_FALSE(std::filesystem::exists(output_path()));
}

// The exit status of lurvo run with `option` and its standard output on a full device, as a
// shell gives it with `lurvo --help >/dev/full`; -1 when it did not exit normally.
int status_with_output_to_full_device(const std::string& option) {
    std::string program = LURVO_EXECUTABLE;
    std::string argument = option;
    char* const argv[] = {program.data(), argument.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        const int full = ::open("/dev/full", O_WRONLY);
        const int input = ::open("/dev/null", O_RDONLY);
        if (full < 0 || input < 0 || ::dup2(full, 1) < 0 || ::dup2(input, 0) < 0) {
            ::_exit(127);
        }
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HelpAndVersion, AnAnswerThatCannotBeWrittenEndsWithStatus1) {
    const test::ScopedCurrentDirectory in_dir(dir.path());
    for (const std::string& option : option_names) {
        EXPECT_EQ(status_with_output_to_full_device(option), 1) << option;
    }
    EXPECT_FALSE(std::filesystem::exists(output_path()));
}

}  // namespace
}  // namespace lurvo
