#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace lurvo::platform {
namespace {

int descriptor(NativeFile file) noexcept {
    return static_cast<int>(file);
}

}  // namespace

NativeFile open_for_reading(const char* path) noexcept {
    int fd = -1;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return invalid_file;
    }
    // A directory opens read-only on POSIX systems but is not a file to read records from.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return invalid_file;
    }
    return fd;
}

std::ptrdiff_t read_some(NativeFile file, unsigned char* buffer, std::size_t size) noexcept {
    for (;;) {
        const ssize_t count = ::read(descriptor(file), buffer, size);
        if (count >= 0) {
            return count;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

NativeFile create_for_writing(const char* path) noexcept {
    int fd = -1;
    do {
        // 0666 less the user's umask: an ordinary file that may be read and written.
        fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? invalid_file : fd;
}

bool write_all(NativeFile file, const unsigned char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t count = ::write(descriptor(file), data, size);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (count == 0) {
            errno = ENOSPC;  // no progress and no error: as full as a disk gets
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool close_file(NativeFile file) noexcept {
    // Not retried on EINTR: on Linux the descriptor is released even then.
    return ::close(descriptor(file)) == 0;
}

int last_error() noexcept {
    return errno;
}

bool is_same_file(NativeFile file, const char* path) noexcept {
    struct stat open_status {};
    struct stat path_status {};
    if (::fstat(descriptor(file), &open_status) != 0 || ::stat(path, &path_status) != 0) {
        return false;
    }
    return open_status.st_dev == path_status.st_dev && open_status.st_ino == path_status.st_ino;
}

}  // namespace lurvo::platform
