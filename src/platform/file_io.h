// The operating system's files, behind four plain functions and a handle.
//
// Everything that differs between POSIX systems and Windows lives in file_io_posix.cpp and
// file_io_windows.cpp: how a file is opened (binary, sharing nothing out), how a short read or a
// refused write is told from the end of the data, and how two names are known to be one file.
// Nothing here prints, throws or ends the process; every failure is a return value.
//
// A path is bytes as the argument list gave them: on Windows, WTF-8 of the UTF-16 name
// (wide_names.h), opened with the wide functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lurvo::platform {

// An open file: a POSIX descriptor or a Windows HANDLE, held as an integer so that this header
// needs no system header. `invalid_file` is never a valid handle on either system.
using NativeFile = std::intptr_t;
inline constexpr NativeFile invalid_file = -1;

// Opens an existing file for reading only, in binary mode, denying other processes nothing.
// Anything that reads as a stream of bytes is accepted (regular files, pipes, character
// devices); a directory is refused. Returns `invalid_file` on any failure.
NativeFile open_for_reading(const char* path) noexcept;

// Reads up to `size` bytes into `buffer`. Returns the count read (0 only at the end of the data)
// or -1 when the system reports an error. A read interrupted by a signal is retried.
std::ptrdiff_t read_some(NativeFile file, unsigned char* buffer, std::size_t size) noexcept;

// Creates `path`, or truncates it to length 0 if it exists, for writing only, in binary mode,
// denying other processes nothing; a new file is an ordinary read-write file. Returns
// `invalid_file` on failure, and then no file was created or changed.
NativeFile create_for_writing(const char* path) noexcept;

// Writes all `size` bytes, continuing after short writes. False when the system refuses any of
// them (a full disk, a device error); what reached the file by then is unspecified.
bool write_all(NativeFile file, const unsigned char* data, std::size_t size) noexcept;

// Releases the file. False when the system reports an error while closing (on some file
// systems the last error of a delayed write shows only here).
bool close_file(NativeFile file) noexcept;

// The error number of the last of these functions that failed in this thread: errno on POSIX
// systems; on Windows the errno nearest the system's error code (ENOENT, EACCES, EISDIR,
// ENOSPC, EIO, ...). Read it right after the failure.
int last_error() noexcept;

// True when `path` names the very file that `file` has open (the same device and file number,
// whatever the name or link it was reached by). False when `path` does not exist.
bool is_same_file(NativeFile file, const char* path) noexcept;

}  // namespace lurvo::platform
