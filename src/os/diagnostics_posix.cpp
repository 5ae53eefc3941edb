#include <sys/uio.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstddef>

#include "os/diagnostics.h"

LURVO_BEGIN_NAMESPACE
namespace detail::os {

void write_error_line(std::initializer_list<std::string_view> pieces) noexcept {
    // One writev for the whole line, so that it is not interleaved with another process's
    // output on a shared stream; the loop only continues after a short write.
    constexpr std::size_t most_pieces = 8;
    assert(pieces.size() <= most_pieces);
    iovec parts[most_pieces] = {};
    int count = 0;
    for (const std::string_view piece : pieces) {
        if (count == static_cast<int>(most_pieces)) {
            break;
        }
        // writev does not write through the pointer; POSIX declares it non-const all the same.
        parts[count++] = iovec{const_cast<char*>(piece.data()), piece.size()};
    }
    iovec* next = parts;
    while (count > 0) {
        const ssize_t written = ::writev(STDERR_FILENO, next, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= next->iov_len) {
            left -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
}

}  // namespace detail::os
LURVO_END_NAMESPACE
