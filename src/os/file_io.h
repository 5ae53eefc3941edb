// The operating system's files, behind plain functions and a handle.
//
// Everything that differs between POSIX systems and Windows lives in file_io_posix.cpp and
// file_io_windows.cpp: how a file is opened (binary, sharing nothing out), how a short read or a
// refused write is told from the end of the data, and how two names are known to be one file.
// Nothing here prints, throws or ends the process; every failure is a return value.
//
// A path is bytes as the argument list gave them: on Windows, WTF-8 of the UTF-16 name
// (wide_names.h), opened with the wide functions.
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <cstddef>
#include <cstdint>
#include <string>

LURVO_BEGIN_NAMESPACE
namespace detail::os {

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

// Opens `path` for writing only, in binary mode, denying other processes nothing, creating an
// ordinary read-write file when there is none; then takes the writers' lock on it (see
// lock_for_writing), and only with the lock empties a regular file. So a file whose lock
// another writer holds is neither truncated nor changed: `invalid_file`, with last_error() the
// errno EWOULDBLOCK (EAGAIN). Returns `invalid_file` on any failure; a file that this call
// created is then left empty.
NativeFile create_for_writing(const char* path) noexcept;

// Opens an existing `path` for writing only, without creating, truncating or locking it.
// `invalid_file` when there is none (last_error() ENOENT) or it cannot be opened.
NativeFile open_existing_for_writing(const char* path) noexcept;

// Creates `path`, which must not exist yet (exclusive creation), as create_for_writing creates
// a file. `invalid_file` with last_error() EEXIST when something has that name.
NativeFile create_new_for_writing(const char* path) noexcept;

// The lock that keeps two writers out of one output: advisory, so it denies no one access to
// the data (on Windows a lock of the range's last byte, which no data reaches), held by the
// open file (not by the process, so that two threads of one process exclude each other too)
// until it is closed. Only files and pipes are locked: a regular file or a named pipe holds,
// or carries, one document, and two writers would interleave in it. A character device (the
// null device, a terminal) holds no document, and scripts and benchmarks write many at once
// into /dev/null, so those are not locked. True when the file is now locked by this handle or
// is of a kind that takes no lock, also when the system or its file system has no locks (that
// is no reason to fail a conversion); false only when another writer holds the lock, with
// last_error() then EWOULDBLOCK.
bool lock_for_writing(NativeFile file) noexcept;

// True when `file` is a regular file, the kind that convert_file_atomically replaces.
bool is_regular_file(NativeFile file) noexcept;

// Renames `from` over `to` in one step, replacing whatever file `to` names, and closes `held`
// (a handle of the replaced file, holding its lock until the replacement, or invalid_file).
// False on failure, with `from` left as it was. On Windows the move is asked to write through
// (MOVEFILE_WRITE_THROUGH), the one way Windows offers to have a move reach the disk before
// the call returns; on POSIX systems sync_directory_of does that afterwards.
bool replace_file(const char* from, const char* to, NativeFile held) noexcept;

// Has the system write what was written to `file`, and what is needed to read it back (its
// size, its blocks), to the storage device before it returns, past the system's caches:
// fsync on POSIX systems, FlushFileBuffers on Windows. False when the system reports an error,
// an I/O error of a write that it had delayed among them: the data may then be lost.
bool sync_file(NativeFile file) noexcept;

// Has the system write the entries of the directory that holds `path` (a rename into it) to
// the storage device: on POSIX systems an fsync of the directory, opened read-only. False when
// the directory cannot be opened (one without read permission) or the system refuses to sync
// it (some file systems refuse any directory). Windows has no call to sync a directory (its
// FlushFileBuffers takes files and, with administrator's rights, whole volumes; see
// replace_file), so there this answers true at once.
bool sync_directory_of(const char* path) noexcept;

// Removes the file `path`; false when it cannot be removed.
bool remove_file(const char* path) noexcept;

// For a path that is a symbolic link, the path of the file it leads to, in `resolved` (which
// is left unchanged otherwise); false when that cannot be found (a dangling link). Windows
// resolves no link here and answers true.
bool resolve_link(const char* path, std::string& resolved) noexcept;

// A number that differs between processes running at the same time: the process id.
unsigned long process_id() noexcept;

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

}  // namespace detail::os
LURVO_END_NAMESPACE
