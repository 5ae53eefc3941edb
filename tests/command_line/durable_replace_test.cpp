// What a crash can leave, seen from outside: the system calls that decide it, as a recording
// disk (support/sync_record_shim.cpp, preloaded) logs them in order. convert_file_atomically
// (run as the program convert_atomically) syncs the whole document before it renames it over
// the output and the output's directory after; a failed sync of the document fails the
// conversion and leaves the output as it was. The lurvo program writes output.xml in place and
// syncs nothing, as it always has.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_lurvo.h"
#include "test_support.h"

namespace lurvo {
namespace {

namespace fs = std::filesystem;

// Points at (0, 0), enough for three buffer loads of document, so three writes.
constexpr std::int32_t point_count = 50000;

std::string expected_document() {
    std::string text = test::document_head + "<polygon>\r\n";
    for (std::int32_t i = 0; i < point_count; ++i) {
        text += "<point x=\"1.00000\" y=\"0.00000\" z=\"0.00000\"/>\r\n";
    }
    return text + "</polygon>\r\n" + test::document_end;
}

struct Watched {
    test::RunResult run;
    // The shim's log: every sync and rename of the process, and its writes to files in the
    // case's directory, each run of writes to one file as one line.
    std::vector<std::string> calls;
};

// Runs `program` with the recording disk, failing the syncs that `fail` names ("file",
// "directory" or nothing).
Watched run_watched(const std::string& program, const fs::path& directory,
                    const std::vector<std::string>& arguments, const std::string& fail = "") {
    const test::ScopedTempDir logs;
    const fs::path log = logs / "calls";
    std::string asan_options;
    if (const char* options = std::getenv("ASAN_OPTIONS")) {
        asan_options = std::string(options) + ":";
    }
    test::RunFaults faults;
    faults.environment = {"LD_PRELOAD=" LURVO_SYNC_RECORD_SHIM, "LURVO_SYNC_LOG=" + log.string(),
                          "LURVO_SYNC_FAIL=" + fail,
                          // g++'s sanitizer runtime wants to be loaded first; the shim is.
                          "ASAN_OPTIONS=" + asan_options + "verify_asan_link_order=0"};
    Watched watched;
    watched.run = test::run_program(program, directory, arguments, faults);
    std::ifstream lines(log);
    const std::string ours = "write " + directory.string() + "/";
    for (std::string line; std::getline(lines, line);) {
        const bool write = line.rfind("write ", 0) == 0;
        if ((write && line.rfind(ours, 0) != 0) ||
            (write && !watched.calls.empty() && watched.calls.back() == line)) {
            continue;  // a message to a captured stream, or the same file's next write
        }
        watched.calls.push_back(line);
    }
    return watched;
}

// The temporary file that a replace of `output` renamed, from the rename in `calls`; empty
// when there was none.
std::string renamed_temporary(const std::vector<std::string>& calls, const std::string& output) {
    for (const std::string& call : calls) {
        const std::string tail = " " + output;
        if (call.rfind("rename ", 0) == 0 && call.size() > tail.size() &&
            call.compare(call.size() - tail.size(), tail.size(), tail) == 0) {
            return call.substr(7, call.size() - 7 - tail.size());
        }
    }
    return "";
}

class DurableReplace : public testing::Test {
  protected:
    void SetUp() override {
#if defined(LURVO_UNDER_EMULATOR)
        GTEST_SKIP() << "convert_atomically is a program of the target, which the build "
                        "machine cannot start here (lurvo runs through the emulator's launcher)";
#endif
        test::write_file(
            input(),
            test::ShorelineBuilder().polygon(1, point_count).repeated_point(point_count).bytes());
    }

    test::ScopedTempDir scoped_dir;
    // Canonical, as the shim reads paths back from descriptors.
    const fs::path dir = fs::canonical(scoped_dir.path());
    fs::path input() const {
        return dir / "coast.b";
    }

    Watched convert_atomically(const fs::path& output, const std::string& fail = "") const {
        return run_watched(LURVO_CONVERT_ATOMICALLY, dir, {input().string(), output.string()},
                           fail);
    }
};

// The document's last write, then its sync, then the rename, then the sync of the directory
// that now holds the output under its name, and no other sync: for a new output, for one that
// is replaced, and for one that a link leads to in another directory, which is synced.
TEST_F(DurableReplace, DocumentIsSyncedBeforeItsRenameAndTheDirectoryAfter) {
    const fs::path other = dir / "other";
    fs::create_directory(other);
    fs::create_symlink(other / "linked.xml", dir / "link.xml");
    test::write_file(other / "linked.xml", std::string("an older document"));
    test::write_file(dir / "old.xml", std::string("an older document"));
    struct Case {
        const char* name;
        fs::path given;     // the output as the caller names it
        fs::path replaced;  // the file renamed over
    };
    const Case cases[] = {
        {"new output", dir / "new.xml", dir / "new.xml"},
        {"existing output", dir / "old.xml", dir / "old.xml"},
        {"output through a link", dir / "link.xml", other / "linked.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Watched watched = convert_atomically(c.given);
        EXPECT_EQ(watched.run.exit_status, 0) << watched.run.standard_error;
        const std::string temporary = renamed_temporary(watched.calls, c.replaced.string());
        EXPECT_EQ(temporary.rfind(c.replaced.string() + ".lurvo-", 0), 0U) << temporary;
        const std::vector<std::string> expected = {
            "write " + temporary,
            "fsync " + temporary,
            "rename " + temporary + " " + c.replaced.string(),
            "fsync-directory " + c.replaced.parent_path().string(),
        };
        EXPECT_EQ(watched.calls, expected);
        EXPECT_TRUE(test::read_file(c.replaced) == expected_document());
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
    EXPECT_EQ(test::directory_entries(dir),
              (std::vector<std::string>{"coast.b", "link.xml", "new.xml", "old.xml", "other"}));
    EXPECT_EQ(test::directory_entries(other), std::vector<std::string>{"linked.xml"});
}

// A sync of the document that fails (a failing disk) fails the conversion with its error
// number, before any rename: the output as it was, the temporary file removed. A sync of the
// directory that fails comes after the rename, when the output already is the whole new
// document: the conversion has succeeded, and says so.
TEST_F(DurableReplace, FailedSyncOfTheDocumentLeavesTheOutputAsItWas) {
    const fs::path output = dir / "out.xml";
    test::write_file(output, std::string("an older document"));

    const Watched file_failed = convert_atomically(output, "file");
    EXPECT_EQ(file_failed.run.exit_status, 1);
    EXPECT_EQ(file_failed.run.standard_error, "Could not write file " + output.string() +
                                                  ". (error " + std::to_string(EIO) + ")\n");
    ASSERT_EQ(file_failed.calls.size(), 2U);
    const std::string temporary = file_failed.calls[0].substr(6);
    EXPECT_EQ(temporary.rfind(output.string() + ".lurvo-", 0), 0U) << temporary;
    EXPECT_EQ(file_failed.calls[1], "fsync " + temporary + " failed");
    EXPECT_TRUE(test::read_file(output) == "an older document");
    EXPECT_EQ(test::directory_entries(dir), (std::vector<std::string>{"coast.b", "out.xml"}));

    const Watched directory_failed = convert_atomically(output, "directory");
    EXPECT_EQ(directory_failed.run.exit_status, 0) << directory_failed.run.standard_error;
    ASSERT_FALSE(directory_failed.calls.empty());
    EXPECT_EQ(directory_failed.calls.back(), "fsync-directory " + dir.string() + " failed");
    EXPECT_TRUE(test::read_file(output) == expected_document());
    EXPECT_EQ(test::directory_entries(dir), (std::vector<std::string>{"coast.b", "out.xml"}));
}

// The program's output.xml is written in place, as always: its writes and nothing else, no
// sync and no rename, so it costs no more than it did.
TEST(DurableReplaceProgram, OutputXmlIsWrittenInPlaceWithoutSyncs) {
    const test::ScopedTempDir scoped_dir;
    const fs::path dir = fs::canonical(scoped_dir.path());
    test::write_file(
        dir / "coast.b",
        test::ShorelineBuilder().polygon(1, point_count).repeated_point(point_count).bytes());
    test::write_file(dir / "output.xml", std::string("an older document"));
    const Watched watched = run_watched(LURVO_EXECUTABLE, dir, {(dir / "coast.b").string()});
    EXPECT_EQ(watched.run.exit_status, 0) << watched.run.standard_error;
    EXPECT_EQ(watched.calls, std::vector<std::string>{"write " + (dir / "output.xml").string()});
    EXPECT_TRUE(test::read_file(dir / "output.xml") == expected_document());
}

}  // namespace
}  // namespace lurvo
