#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace lurvo::platform {
namespace {

bool is_closed(int descriptor) noexcept {
    return ::fcntl(descriptor, F_GETFD) < 0 && errno == EBADF;
}

// Opens something harmless on `descriptor`, which is closed while every lower one is open, so
// that the lowest free number that open and pipe hand out is `descriptor` itself.
bool occupy(int descriptor) noexcept {
    int opened = -1;
    do {
        opened = ::open("/dev/null", O_RDWR);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        // No null device (a bare chroot, a sandbox): the read end of a pipe whose write end is
        // closed reads as the end of the data, and refuses every write.
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) {
            return false;
        }
        ::close(ends[1]);
        opened = ends[0];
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

}  // namespace lurvo::platform
