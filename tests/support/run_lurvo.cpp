#include "run_lurvo.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "test_support.h"

namespace lurvo::test {
namespace {

// The parent's environment with `extra` added (an entry of the same name replaced), built
// before the fork: the child of a threaded process may only call async-signal-safe functions.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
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

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// What the child needs to start as a shell's child does, prepared before the fork.
struct ChildStart {
    sigset_t no_signals{};
    int descriptor_limit = 0;  // one past the highest descriptor number that can be open
};

ChildStart prepare_child_start() {
    ChildStart start;
    sigemptyset(&start.no_signals);
    rlimit descriptors{};
    start.descriptor_limit =
        ::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY
            ? static_cast<int>(std::min<rlim_t>(descriptors.rlim_cur, 1 << 20))
            : 1 << 20;
    return start;
}

// The functions below run in the child between fork and exec, where a threaded parent's child
// may only make async-signal-safe calls: system calls and nothing that allocates or locks.
// (setrlimit and close_range are not on POSIX's list, being newer or not signal-related, but
// they are plain system calls in every C library.)

void close_descriptors_above_standard(const ChildStart& start) {
#if defined(__linux__)
    if (::close_range(3, ~0U, 0) == 0) {
        return;
    }
#endif
    for (int descriptor = 3; descriptor < start.descriptor_limit; ++descriptor) {
        ::close(descriptor);
    }
}

// Dispositions that survive exec (ignored signals) and the signal mask, as a shell leaves
// them for its child: the test process may ignore SIGPIPE, and lurvo must meet SIGPIPE and
// SIGXFSZ at their defaults, so that only its own start-up can ignore them.
bool reset_signals(const ChildStart& start) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        // Fails for SIGKILL, SIGSTOP and the C library's own signals, which nobody can change.
        ::sigaction(signal_number, &default_action, nullptr);
    }
    return ::sigaction(SIGPIPE, &default_action, nullptr) == 0 &&
           ::sigaction(SIGXFSZ, &default_action, nullptr) == 0 &&
           ::sigprocmask(SIG_SETMASK, &start.no_signals, nullptr) == 0;
}

// Private first, so that the new mount stays in the child's namespace and never reaches the
// system's /dev.
bool hide_device_files() {
#if defined(__linux__)
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/dev", "tmpfs", 0, nullptr) == 0;
#else
    return false;
#endif
}

// rlim_t has 32 bits on some 32-bit systems (i386, armhf); every limit a test sets is far below
// 4 GiB.
bool apply_limits(const RunFaults& faults) {
    if (faults.file_size_limit != 0) {
        const auto bytes = static_cast<rlim_t>(faults.file_size_limit);
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return false;
        }
    }
    if (faults.address_space_limit != 0) {
        const auto bytes = static_cast<rlim_t>(faults.address_space_limit);
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

RunResult run_lurvo(const std::filesystem::path& directory,
                    const std::vector<std::string>& arguments, const RunFaults& faults) {
    return run_program(LURVO_EXECUTABLE, directory, arguments, faults);
}

RunResult run_program(const std::string& program, const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments, const RunFaults& faults) {
    const ScopedTempDir streams;
    const std::string error_path = (streams / "stderr").string();
    const std::string output_path = (streams / "stdout").string();

    std::vector<std::string> argv_storage{program};
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = pointers_to(argv_storage);
    std::vector<std::string> environment_storage = child_environment(faults.environment);
    const std::vector<char*> environment = pointers_to(environment_storage);

    const ChildStart start = prepare_child_start();

    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        const int error = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int output = faults.standard_output_to_full_device
                               ? ::open("/dev/full", O_WRONLY)
                               : ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (input < 0 || error < 0 || output < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 ||
            ::dup2(error, 2) < 0) {
            ::_exit(127);
        }
        close_descriptors_above_standard(start);
        for (const int descriptor : faults.closed_descriptors) {
            ::close(descriptor);
        }
        // cppcheck-suppress knownConditionTrueFalse ; it reads the code without __linux__
        if (faults.without_device_files && !hide_device_files()) {
            ::_exit(no_mount_namespace_status);
        }
        if (::chdir(directory.c_str()) != 0 || !apply_limits(faults) || !reset_signals(start)) {
            ::_exit(127);
        }
        ::execve(argv[0], argv.data(), environment.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
    }
    RunResult result;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.terminating_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.standard_error = read_file(error_path);
    if (!faults.standard_output_to_full_device) {
        result.standard_output = read_file(output_path);
    }
    result.max_resident_kib = usage.ru_maxrss;
    return result;
}

}  // namespace lurvo::test
