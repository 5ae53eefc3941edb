// Running the built lurvo (or another program of the build) as a child process, as a shell
// starts it, with the faults a case needs: the command-line tests' one way of starting a
// program (POSIX: fork and exec).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lurvo::test {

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
    // Standard output on /dev/full, as `>/dev/full` leaves it: every write to it is refused
    // (standard_output is then empty).
    bool standard_output_to_full_device = false;
};

inline constexpr int no_mount_namespace_status = 125;

// Runs the built lurvo with `arguments` in `directory` as a shell starts a program: every
// signal at its default disposition, none blocked, and no descriptor open but standard input
// (from /dev/null), output and error (each captured), less those that `faults` closes.
RunResult run_lurvo(const std::filesystem::path& directory,
                    const std::vector<std::string>& arguments, const RunFaults& faults = {});

// The same for another program of the build, at `program` (a program of the target, which
// under an emulator only lurvo's launcher can start).
RunResult run_program(const std::string& program, const std::filesystem::path& directory,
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

// Under a user-mode emulator (the tests of a cross build), a limit of the address space is not
// set at all: QEMU's setrlimit reports success and leaves RLIMIT_AS alone, since the limit would
// fall on the emulator's own memory.
#if defined(LURVO_UNDER_EMULATOR)
inline constexpr bool address_space_limit_applies = false;
#else
inline constexpr bool address_space_limit_applies = true;
#endif

}  // namespace lurvo::test
