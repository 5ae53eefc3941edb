#include "platform/file_io.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace lurvo::platform {
namespace {

HANDLE native_handle(NativeFile file) noexcept {
    return reinterpret_cast<HANDLE>(file);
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

}  // namespace

NativeFile open_for_reading(const char* path) noexcept {
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFile refuses directories, as wanted.
    const HANDLE handle = ::CreateFileA(path, GENERIC_READ, share_everything, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return from_handle(handle);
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
    const HANDLE handle = ::CreateFileA(path, GENERIC_WRITE, share_everything, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return from_handle(handle);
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

bool is_same_file(NativeFile file, const char* path) noexcept {
    // Zero access rights: enough to ask for the file's identity, and it conflicts with no
    // sharing mode of whoever else has the file open.
    const HANDLE other = ::CreateFileA(path, 0, share_everything, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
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

}  // namespace lurvo::platform
