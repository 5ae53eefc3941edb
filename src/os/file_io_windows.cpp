#include "os/file_io.h"

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include "os/wide_names.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

LURVO_BEGIN_NAMESPACE
namespace detail::os {
namespace {

HANDLE native_handle(NativeFile file) noexcept {
    // NativeFile holds the HANDLE as an integer so that file_io.h needs no system header.
    return reinterpret_cast<HANDLE>(file);  // NOLINT(performance-no-int-to-ptr)
}

NativeFile from_handle(HANDLE handle) noexcept {
    return handle == INVALID_HANDLE_VALUE ? invalid_file : reinterpret_cast<NativeFile>(handle);
}

// Both the reader's and the writer's files deny other processes nothing.
constexpr DWORD share_everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile take a DWORD count; larger requests are served in pieces.
constexpr std::size_t largest_request = 1U << 30;

DWORD request_size(std::size_t size) noexcept {
    return static_cast<DWORD>(size < largest_request ? size : largest_request);
}

// A path as the wide functions take it: the program's WTF-8 (see wide_names.h) decoded back to
// exactly the UTF-16 units that the argument list held. 64 KiB on the stack, for the moment of
// one call: no allocation that could fail.
struct WidePath {
    std::array<wchar_t, longest_wide_name + 1> units{};
    bool fits = false;

    explicit WidePath(const char* path) noexcept
        : fits(wtf8_to_wide(path, units.data(), units.size())) {}
};

// CreateFileW on the decoded path; a path longer than any Windows name fails as Windows fails it.
HANDLE create_file(const char* path, DWORD access, DWORD disposition) noexcept {
    const WidePath wide(path);
    if (!wide.fits) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(wide.units.data(), access, share_everything, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

NativeFile open_for_reading(const char* path) noexcept {
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFile refuses directories, as wanted.
    return from_handle(create_file(path, GENERIC_READ, OPEN_EXISTING));
}

std::ptrdiff_t read_some(NativeFile file, unsigned char* buffer, std::size_t size) noexcept {
    DWORD count = 0;
    if (::ReadFile(native_handle(file), buffer, request_size(size), &count, nullptr)) {
        return static_cast<std::ptrdiff_t>(count);
    }
    // The writing end of a pipe was closed: that is the end of the data, not an error.
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

NativeFile create_for_writing(const char* path) noexcept {
    // OPEN_ALWAYS, not CREATE_ALWAYS: the file is emptied only once the lock is held, so that a
    // writer that cannot have the lock leaves the other writer's document alone.
    const HANDLE handle = create_file(path, GENERIC_WRITE, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
        return invalid_file;
    }
    const NativeFile file = from_handle(handle);
    // The new handle stands at offset 0, where SetEndOfFile cuts a disk file.
    const bool opened = lock_for_writing(file) &&
                        (::GetFileType(handle) != FILE_TYPE_DISK || ::SetEndOfFile(handle));
    if (!opened) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        ::SetLastError(error);
        return invalid_file;
    }
    return file;
}

NativeFile open_existing_for_writing(const char* path) noexcept {
    return from_handle(create_file(path, GENERIC_WRITE, OPEN_EXISTING));
}

NativeFile create_new_for_writing(const char* path) noexcept {
    return from_handle(create_file(path, GENERIC_WRITE, CREATE_NEW));
}

bool lock_for_writing(NativeFile file) noexcept {
    const HANDLE handle = native_handle(file);
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
        return true;  // a character device (NUL, a console): no document to keep whole
    }
    // Windows' byte-range locks are mandatory: a locked byte cannot be read or written by any
    // other handle. The last byte of the 64-bit offset range is one that no data ever reaches,
    // so the lock keeps other writers of the lock out and denies no one any of the data.
    OVERLAPPED last_byte{};
    last_byte.Offset = 0xFFFFFFFEU;
    last_byte.OffsetHigh = 0xFFFFFFFFU;
    // False only when another writer holds it; a pipe or a file system without locks is no
    // reason to refuse the output.
    return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                        &last_byte) != 0 ||
           ::GetLastError() != ERROR_LOCK_VIOLATION;
}

bool is_regular_file(NativeFile file) noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(native_handle(file)) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandle(native_handle(file), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool replace_file(const char* from, const char* to, NativeFile held) noexcept {
    // Windows may refuse to replace a file that a handle still holds open, even one that shares
    // deletion, so the lock is let go just before the rename.
    if (held != invalid_file) {
        ::CloseHandle(native_handle(held));
    }
    const WidePath wide_from(from);
    const WidePath wide_to(to);
    if (!wide_from.fits || !wide_to.fits) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // Write-through is documented as the move's reaching the disk before the call returns
    // (certainly so for a move between volumes made by copying; this one, within a directory,
    // is a rename that NTFS records in its journal).
    return ::MoveFileExW(wide_from.units.data(), wide_to.units.data(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool sync_file(NativeFile file) noexcept {
    return ::FlushFileBuffers(native_handle(file)) != 0;
}

bool sync_directory_of(const char* /*path*/) noexcept {
    return true;  // nothing Windows offers for a directory; replace_file writes through
}

bool remove_file(const char* path) noexcept {
    const WidePath wide(path);
    return wide.fits && ::DeleteFileW(wide.units.data()) != 0;
}

bool resolve_link(const char* /*path*/, std::string& /*resolved*/) noexcept {
    return true;
}

unsigned long process_id() noexcept {
    return ::GetCurrentProcessId();
}

bool write_all(NativeFile file, const unsigned char* data, std::size_t size) noexcept {
    while (size > 0) {
        DWORD count = 0;
        if (!::WriteFile(native_handle(file), data, request_size(size), &count, nullptr) ||
            count == 0) {
            return false;
        }
        data += count;
        size -= count;
    }
    return true;
}

bool close_file(NativeFile file) noexcept {
    return ::CloseHandle(native_handle(file)) != 0;
}

int last_error() noexcept {
    switch (::GetLastError()) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_LOCK_VIOLATION:
            return EWOULDBLOCK;  // another writer holds the output's lock
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_DIRECTORY:
            return EISDIR;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_NO_DATA:
        case ERROR_BROKEN_PIPE:
            return EPIPE;
        default:
            return EIO;
    }
}

bool is_same_file(NativeFile file, const char* path) noexcept {
    // Zero access rights: enough to ask for the file's identity, and it conflicts with no
    // sharing mode of whoever else has the file open.
    const HANDLE other = create_file(path, 0, OPEN_EXISTING);
    if (other == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION open_info{};
    BY_HANDLE_FILE_INFORMATION path_info{};
    const bool known = ::GetFileInformationByHandle(native_handle(file), &open_info) &&
                       ::GetFileInformationByHandle(other, &path_info);
    ::CloseHandle(other);
    return known && open_info.dwVolumeSerialNumber == path_info.dwVolumeSerialNumber &&
           open_info.nFileIndexHigh == path_info.nFileIndexHigh &&
           open_info.nFileIndexLow == path_info.nFileIndexLow;
}

}  // namespace detail::os
LURVO_END_NAMESPACE
