// The version that the manual page, the README and docs/ name, and the changelog's latest
// entry, against the program's own; and the version's forms in the header (the string, the
// number for #if) against the library's.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lurvo/version.h"
#include "test_support.h"

namespace lurvo::detail {
namespace {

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

// Wherever the manual page, the README and the pages of docs/ name a version (the page's
// header, the example of --version, the package files' names), it is the program's; the manual
// page and the README name it somewhere; the changelog alone names earlier versions.
TEST(HelpAndVersionDocuments, NameTheProgramVersion) {
    const std::filesystem::path root(LURVO_SOURCE_DIR);
    std::vector<std::filesystem::path> documents = {root / "docs/lurvo.1", root / "README.md"};
    const std::size_t must_name = documents.size();
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(root / "docs")) {
        if (entry.path().extension() == ".md") {
            documents.push_back(entry.path());
        }
    }
    for (std::size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(documents[i].string());
        const std::vector<std::string> versions = named_versions(test::read_file(documents[i]));
        if (i < must_name) {
            EXPECT_FALSE(versions.empty());
        }
        for (const std::string& version : versions) {
            EXPECT_EQ(version, LURVO_VERSION_STRING);
        }
    }
}

// The changelog's latest entry, its first "## " heading, is the program's version.
TEST(HelpAndVersionDocuments, TheChangelogBeginsWithTheProgramVersion) {
    const std::string text =
        test::read_file(std::filesystem::path(LURVO_SOURCE_DIR) / "CHANGELOG.md");
    const std::size_t heading = text.find("\n## ");
    ASSERT_NE(heading, std::string::npos);
    const std::string latest = text.substr(heading + 4, text.find('\n', heading + 4) - heading - 4);
    EXPECT_EQ(latest.substr(0, latest.find(' ')), LURVO_VERSION_STRING) << latest;
}

// The preprocessor can compare the number: a version check in #if compiles.
#if !(LURVO_VERSION_NUMBER >= 20000 && LURVO_VERSION_NUMBER < 1000000)
#error "LURVO_VERSION_NUMBER is not a version of major version 2 or later"
#endif

// LURVO_VERSION_NUMBER is the string's version, major * 10000 + minor * 100 + patch, and the
// library's at run time.
TEST(LibraryVersion, TheNumberIsTheStringsAndTheLibrarysVersion) {
    const std::string_view text = LURVO_VERSION_STRING;
    int parts[3] = {0, 0, 0};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int& part : parts) {
        if (&part != parts) {
            ASSERT_TRUE(at != end && *at == '.') << text;
            ++at;
        }
        const std::from_chars_result read = std::from_chars(at, end, part);
        ASSERT_EQ(read.ec, std::errc()) << text;
        at = read.ptr;
    }
    ASSERT_EQ(at, end) << text;
    EXPECT_LT(parts[1], 100);
    EXPECT_LT(parts[2], 100);
    EXPECT_EQ(LURVO_VERSION_NUMBER, parts[0] * 10000 + parts[1] * 100 + parts[2]);
    const Version version = library_version();
    EXPECT_EQ(LURVO_VERSION_NUMBER, version.major * 10000 + version.minor * 100 + version.patch);
    EXPECT_STREQ(version.text, LURVO_VERSION_STRING);
}

}  // namespace
}  // namespace lurvo::detail
