// A failing disk for one file, loaded into the built lurvo with LD_PRELOAD by the command-line
// tests: reads of the file named by LURVO_FAULT_FILE deliver its first LURVO_FAULT_AFTER bytes,
// then fail with EIO, as a bad sector would. Every other read goes to the C library untouched.
// The converter itself has no seam for this: the shim stands in for the operating system.
//
// Linked into a test instead (POSIX unit tests), it stands in for the read of the whole test
// program, and the test names the failing file itself (read_fault_shim.h).
#include "read_fault_shim.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

struct Fault {
    bool active = false;
    dev_t device = 0;
    ino_t inode = 0;
    size_t allowed = 0;    // bytes of the file delivered before the failure
    size_t delivered = 0;  // bytes delivered so far
};

Fault& fault() {
    static Fault state = [] {
        Fault made;
        const char* file = std::getenv("LURVO_FAULT_FILE");
        const char* after = std::getenv("LURVO_FAULT_AFTER");
        struct stat status {};
        if (file != nullptr && after != nullptr && ::stat(file, &status) == 0) {
            made.active = true;
            made.device = status.st_dev;
            made.inode = status.st_ino;
            made.allowed = std::strtoul(after, nullptr, 10);
        }
        return made;
    }();
    return state;
}

bool reads_the_faulty_file(int descriptor) {
    struct stat status {};
    return fault().active && ::fstat(descriptor, &status) == 0 && status.st_dev == fault().device &&
           status.st_ino == fault().inode;
}

}  // namespace

extern "C" void lurvo_test_fail_reads(const char* path, size_t after) {
    Fault& state = fault();
    struct stat status {};
    state = Fault();
    if (path != nullptr && ::stat(path, &status) == 0) {
        state.active = true;
        state.device = status.st_dev;
        state.inode = status.st_ino;
        state.allowed = after;
    }
}

extern "C" ssize_t read(int descriptor, void* buffer, size_t size) {
    static const auto next_read = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    if (!reads_the_faulty_file(descriptor)) {
        return next_read(descriptor, buffer, size);
    }
    Fault& state = fault();
    if (state.delivered >= state.allowed) {
        errno = EIO;
        return -1;
    }
    const size_t left = state.allowed - state.delivered;
    const ssize_t count = next_read(descriptor, buffer, size < left ? size : left);
    if (count > 0) {
        state.delivered += static_cast<size_t>(count);
    }
    return count;
}
