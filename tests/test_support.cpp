/*
 * Builds shoreline input and runs the built lurvo as a child process. run_lurvo lays out the
 * arguments and environment, then forks; the child connects its standard streams to files, changes
 * directory and takes its limits before it becomes lurvo. The parent waits for it and reads those
 * files back into the result. The scoped directory that holds them lives until run_lurvo returns.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace lurvo::test {
namespace {

void put_be32(Bytes& out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    // The cast above keeps the two's complement bits, and the highest byte goes first: -90000000
    // is 0xFAA2B580 and gives FA A2 B5 80.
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

// Appends 36 bytes: two words, six zero words, the wrap flag and a zero half-word. Nothing
// compares point_count with the points added later, so a test can write a header that its records
// do not match.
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

ShorelineBuilder& ShorelineBuilder::raw(std::initializer_list<unsigned char> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
}

ScopedTempDir::ScopedTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lurvo-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place and creates the directory under that name in the same
    // step, so the pattern must be writable and holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
    std::error_code ignored;
    // Errors go into the error_code, because an exception must not leave a destructor.
    std::filesystem::remove_all(path_, ignored);
}

// The initializer saves the old directory before the body changes it; the other order would save
// the new one.
ScopedCurrentDirectory::ScopedCurrentDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

// Locals are destroyed in reverse order, so this object belongs after the ScopedTempDir it enters:
// the process then leaves the directory before its removal.
ScopedCurrentDirectory::~ScopedCurrentDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // This also catches a file that could not be opened, since write does nothing on a failed
    // stream.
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
    // For an empty file this sets failbit on content, without harm: str() then returns an empty
    // string.
    content << in.rdbuf();
    return std::move(content).str();
}

namespace {

// The parent's environment with `extra` added (an entry of the same name replaced), built
// before the fork: the child of a threaded process may only call async-signal-safe functions.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // The name keeps its '=', so that only whole names match: an added LANG=C replaces LANG=en
        // but leaves LANGUAGE=en alone.
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& added : extra) {
            replaced = replaced || added.substr(0, added.find('=') + 1) == name;
        }
        if (!replaced) {
            entries.push_back(text);
        }
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// Makes the null-terminated array that execve expects. The pointers lead into `strings`, which
// must outlive them and stay unchanged; a temporary cannot be passed, as the parameter is a
// non-const reference.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, before exec: only system calls.
bool apply_limits(const RunFaults& faults) {
    if (faults.file_size_limit != 0) {
        // A write beyond the limit then fails with EFBIG instead of killing the process.
        const rlimit limit{faults.file_size_limit, faults.file_size_limit};
        // An ignored signal stays ignored across exec, and so does the limit, so both reach lurvo
        // itself.
        if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return false;
        }
    }
    if (faults.address_space_limit != 0) {
        // The soft and the hard limit are equal, so an unprivileged child cannot raise its limit
        // again.
        const rlimit limit{faults.address_space_limit, faults.address_space_limit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

RunResult run_lurvo(const std::filesystem::path& directory,
                    const std::vector<std::string>& arguments, const RunFaults& faults) {
    const ScopedTempDir streams;
    const std::string error_path = (streams / "stderr").string();
    const std::string output_path = (streams / "stdout").string();

    std::vector<std::string> argv_storage{LURVO_EXECUTABLE};
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = pointers_to(argv_storage);
    std::vector<std::string> environment_storage = child_environment(faults.environment);
    const std::vector<char*> environment = pointers_to(environment_storage);

    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // Reading standard input gives end of file at once, so the child cannot wait for a
        // terminal.
        const int input = ::open("/dev/null", O_RDONLY);
        const int error = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int output = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The stream files are opened before chdir, so that a relative temporary path still leads
        // to the same place. The limits come last, when the set-up no longer needs anything. _exit
        // leaves without running exit handlers or flushing the stdio buffers copied from the
        // parent, which would write the parent's pending output twice.
        if (input < 0 || error < 0 || output < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 ||
            ::dup2(error, 2) < 0 || ::chdir(directory.c_str()) != 0 || !apply_limits(faults)) {
            ::_exit(127);
        }
        ::execve(argv[0], argv.data(), environment.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // A signal can interrupt the wait, so it is repeated. wait4 gives the resource usage of this
    // one child, where getrusage would cover all the children waited for.
    while (::wait4(child, &status, 0, &usage) < 0) {
    }
    RunResult result;
    // A child ended by a signal gives -1. A status of 127 can come from a failed set-up or exec as
    // well as from lurvo.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.standard_error = read_file(error_path);
    result.standard_output = read_file(output_path);
    result.max_resident_kib = usage.ru_maxrss;
    return result;
}

}  // namespace lurvo::test
