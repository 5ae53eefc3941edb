#include "os/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

LURVO_BEGIN_NAMESPACE
namespace detail::os {
namespace {

bool is_closed(int descriptor) noexcept {
    return ::fcntl(descriptor, F_GETFD) < 0 && errno == EBADF;
}

// The placeholders put on standard input: the identity of each, so that a path naming one
// (/dev/stdin, /proc/self/fd/0) is known as no file of the caller's.
struct Placeholder {
    dev_t device = 0;
    ino_t inode = 0;
    bool placed = false;
};
Placeholder standard_input_placeholder;

int open_null_device() noexcept {
    int opened = -1;
    do {
        opened = ::open("/dev/null", O_RDWR);
    } while (opened < 0 && errno == EINTR);
    return opened;
}

// The read end of a pipe whose write end is closed: it reads as the end of the data, refuses
// every write, and is this process's alone.
int open_empty_pipe() noexcept {
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) {
        return -1;
    }
    ::close(ends[1]);
    return ends[0];
}

// Opens something harmless on `descriptor`, which is closed while every lower one is open, so
// that the lowest free number that open and pipe hand out is `descriptor` itself. Standard
// input gets an empty pipe, which no other name reaches, so that a path naming it is refused
// rather than converted as the caller's data; standard output and error get the null device,
// which takes every write. Each falls back on the other (a bare chroot has no /dev/null).
bool occupy(int descriptor) noexcept {
    const bool input = descriptor == STDIN_FILENO;
    int opened = input ? open_empty_pipe() : open_null_device();
    if (opened < 0) {
        opened = input ? open_null_device() : open_empty_pipe();
    }
    if (opened < 0) {
        return false;
    }
    struct stat status {};
    if (input && ::fstat(opened, &status) == 0 && S_ISFIFO(status.st_mode)) {
        standard_input_placeholder = {status.st_dev, status.st_ino, true};
    }
    // Every lower descriptor is open, so the one just opened is `descriptor`.
    return opened == descriptor;
}

bool occupy_closed_standard_descriptors() noexcept {
    // In ascending order: each one occupied is open when the next is looked at.
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (is_closed(descriptor) && !occupy(descriptor)) {
            return false;
        }
    }
    return true;
}

// Ignored, not handled: an ignored disposition costs nothing per write, and the refused write
// then returns its error to the writer, which reports it as every refused write.
void ignore_signals_of_refused_writes() noexcept {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace

bool prepare_process() noexcept {
    if (!occupy_closed_standard_descriptors()) {
        return false;
    }
    ignore_signals_of_refused_writes();
    return true;
}

bool names_standard_input_placeholder(const char* path) noexcept {
    if (!standard_input_placeholder.placed) {
        return false;
    }
    struct stat status {};
    return ::stat(path, &status) == 0 && status.st_dev == standard_input_placeholder.device &&
           status.st_ino == standard_input_placeholder.inode;
}

}  // namespace detail::os
LURVO_END_NAMESPACE
