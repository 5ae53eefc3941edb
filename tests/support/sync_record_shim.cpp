// A recording disk, loaded with LD_PRELOAD by the command-line tests into the built lurvo and
// into the all-or-nothing conversion's helper: it appends a line to the file named by
// LURVO_SYNC_LOG for each call that decides what a crash leaves, in the order they were made,
// and passes every call on to the C library.
//   write PATH           a write(2) to the regular file PATH
//   fsync PATH           fsync(2) of the regular file PATH (fdatasync PATH likewise)
//   fsync-directory PATH fsync(2) of the directory PATH, opened for reading only
//   rename FROM TO       rename(2)
// Paths are the descriptors' own (/proc/self/fd) or as given to rename. LURVO_SYNC_FAIL=file
// (or directory) makes every fsync of a regular file (of a directory) fail with EIO instead, as
// a failing disk does; the line then ends in " failed".
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using SyncFunction = int (*)(int);
using RenameFunction = int (*)(const char*, const char*);

WriteFunction next_write() {
    static const auto next = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
    return next;
}

int log_descriptor() {
    static const int fd = [] {
        const char* path = std::getenv("LURVO_SYNC_LOG");
        return path == nullptr ? -1 : ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }();
    return fd;
}

void record(const std::string& line) {
    const int saved = errno;
    if (log_descriptor() >= 0) {
        const std::string text = line + "\n";
        next_write()(log_descriptor(), text.data(), text.size());
    }
    errno = saved;
}

std::string path_of(int descriptor) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = ::readlink(entry, target, sizeof target);
    return length < 0 ? std::string("?") : std::string(target, static_cast<size_t>(length));
}

enum class Kind { regular, directory, other };

Kind kind_of(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return Kind::other;
    }
    return S_ISREG(status.st_mode)   ? Kind::regular
           : S_ISDIR(status.st_mode) ? Kind::directory
                                     : Kind::other;
}

bool fails(Kind kind) {
    const char* fail = std::getenv("LURVO_SYNC_FAIL");
    return fail != nullptr && ((kind == Kind::regular && std::strcmp(fail, "file") == 0) ||
                               (kind == Kind::directory && std::strcmp(fail, "directory") == 0));
}

int recorded_sync(const char* name, int descriptor) {
    const Kind kind = kind_of(descriptor);
    std::string line = name;
    if (kind == Kind::directory) {
        line += (::fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_RDONLY ? "-directory"
                                                                       : "-directory-writable";
    }
    line += ' ';
    line += path_of(descriptor);
    if (fails(kind)) {
        record(line + " failed");
        errno = EIO;
        return -1;
    }
    record(line);
    static const auto next_fsync = reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, "fsync"));
    static const auto next_fdatasync =
        reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, "fdatasync"));
    return (std::strcmp(name, "fsync") == 0 ? next_fsync : next_fdatasync)(descriptor);
}

}  // namespace

// The C library's declarations name the parameters with reserved names, which these cannot use.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)

extern "C" ssize_t write(int descriptor, const void* buffer, size_t size) {
    if (kind_of(descriptor) == Kind::regular && descriptor != log_descriptor()) {
        record("write " + path_of(descriptor));
    }
    return next_write()(descriptor, buffer, size);
}

extern "C" int fsync(int descriptor) {
    return recorded_sync("fsync", descriptor);
}

extern "C" int fdatasync(int descriptor) {
    return recorded_sync("fdatasync", descriptor);
}

extern "C" int rename(const char* from, const char* to) {
    static const auto next_rename = reinterpret_cast<RenameFunction>(::dlsym(RTLD_NEXT, "rename"));
    record(std::string("rename ") + from + " " + to);
    return next_rename(from, to);
}

// NOLINTEND(readability-inconsistent-declaration-parameter-name)
