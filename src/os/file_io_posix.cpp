#include "os/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

LURVO_BEGIN_NAMESPACE
namespace detail::os {
namespace {

int descriptor(NativeFile file) noexcept {
    return static_cast<int>(file);
}

// open(2) retried when a signal interrupts it.
int open_retried(const char* path, int flags, mode_t mode = 0) noexcept {
    int fd = -1;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// 0666 less the user's umask: an ordinary file that may be read and written.
constexpr mode_t new_file_mode = 0666;

// fsync retried when a signal interrupts it. On macOS fsync hands the data to the drive without
// emptying the drive's own cache (fcntl's F_FULLFSYNC would, far more slowly); the same call
// serves there as everywhere.
bool sync_descriptor(int fd) noexcept {
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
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
    // Not O_TRUNC: the file is emptied only once the lock is held, so that a writer that cannot
    // have the lock leaves the other writer's document alone.
    const int fd = open_retried(path, O_WRONLY | O_CREAT, new_file_mode);
    if (fd < 0) {
        return invalid_file;
    }
    struct stat status {};
    const bool opened = ::fstat(fd, &status) == 0 && lock_for_writing(fd) &&
                        (!S_ISREG(status.st_mode) || ::ftruncate(fd, 0) == 0);
    if (!opened) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return invalid_file;
    }
    return fd;
}

NativeFile open_existing_for_writing(const char* path) noexcept {
    const int fd = open_retried(path, O_WRONLY);
    return fd < 0 ? invalid_file : fd;
}

NativeFile create_new_for_writing(const char* path) noexcept {
    const int fd = open_retried(path, O_WRONLY | O_CREAT | O_EXCL, new_file_mode);
    return fd < 0 ? invalid_file : fd;
}

bool lock_for_writing(NativeFile file) noexcept {
    struct stat status {};
    if (::fstat(descriptor(file), &status) != 0) {
        return false;
    }
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !S_ISBLK(status.st_mode)) {
        return true;  // a character device or a socket: no document to keep whole
    }
#if defined(F_OFD_SETLK)
    // Linux: a lock of the open file description, which two opens in one process do not share
    // (a record lock of fcntl's F_SETLK would be the process's, shared by its threads). Of the
    // whole file: advisory, it keeps no one from the data.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(descriptor(file), F_OFD_SETLK, &lock) == 0) {
        return true;
    }
    const bool held_by_another = errno == EAGAIN || errno == EACCES;
#else
    // flock is held by the open file too, on every BSD and on macOS.
    if (::flock(descriptor(file), LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    const bool held_by_another = errno == EWOULDBLOCK;
#endif
    if (held_by_another) {
        errno = EWOULDBLOCK;
        return false;
    }
    return true;  // no locks here (ENOLCK, EINVAL, EOPNOTSUPP): no reason to refuse the output
}

bool is_regular_file(NativeFile file) noexcept {
    struct stat status {};
    return ::fstat(descriptor(file), &status) == 0 && S_ISREG(status.st_mode);
}

bool replace_file(const char* from, const char* to, NativeFile held) noexcept {
    // Renamed while the replaced file's lock is still held: no writer gets in between.
    const bool replaced = ::rename(from, to) == 0;
    const int error = errno;
    if (held != invalid_file) {
        ::close(descriptor(held));
    }
    errno = error;
    return replaced;
}

bool sync_file(NativeFile file) noexcept {
    return sync_descriptor(descriptor(file));
}

bool sync_directory_of(const char* path) noexcept {
    int fd = -1;
    try {
        const std::string_view name(path);
        const std::size_t slash = name.rfind('/');
        std::string directory(".");
        if (slash == 0) {
            directory = "/";
        } else if (slash != std::string_view::npos) {
            directory.assign(name.substr(0, slash));
        }
        fd = open_retried(directory.c_str(), O_RDONLY | O_DIRECTORY);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    if (fd < 0) {
        return false;
    }
    const bool synced = sync_descriptor(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

bool remove_file(const char* path) noexcept {
    return ::unlink(path) == 0;
}

bool resolve_link(const char* path, std::string& resolved) noexcept {
    struct stat status {};
    if (::lstat(path, &status) != 0 || !S_ISLNK(status.st_mode)) {
        return true;
    }
    char* target = ::realpath(path, nullptr);
    if (target == nullptr) {
        return false;
    }
    bool kept = true;
    try {
        resolved = target;
    } catch (...) {
        errno = ENOMEM;
        kept = false;
    }
    std::free(target);
    return kept;
}

unsigned long process_id() noexcept {
    return static_cast<unsigned long>(::getpid());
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

}  // namespace detail::os
LURVO_END_NAMESPACE
