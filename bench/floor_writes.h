// The floor's writes: a document's byte count written from memory into a file, in loads, by
// the system calls that lurvo's writer makes on a POSIX system (one open that creates and
// truncates, a write for each whole load, one close), with the C library and POSIX alone, so
// that nothing of lurvo's own is in the figure. write_floor.cpp runs it as a program;
// conversion_timing.cpp beside each build's conversion in its own process.
//
//   const bool ok = bench_floor::write_floor("output.xml", 47855419, std::size_t{1} << 20);
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace bench_floor {

// write(2) until all `size` bytes are written, retried when a signal interrupts it.
inline bool write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(fd, data, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count == 0) {
            errno = ENOSPC;  // no progress and no error: as full as a disk gets
        }
        if (count <= 0) {
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// `total` bytes of text like the document's (so that nothing about the bytes differs either)
// written into `path`, created or truncated, in loads of `load` bytes (at least 1). False, with
// errno, when the open, a write or the close failed.
inline bool write_floor(const char* path, std::uintmax_t total, std::size_t load) {
    constexpr std::string_view line = "<point x=\"0.50000\" y=\"-0.50000\" z=\"0.70711\"/>\r\n";
    const auto buffer = std::make_unique<unsigned char[]>(load);
    for (std::size_t i = 0; i < load; ++i) {
        buffer[i] = static_cast<unsigned char>(line[i % line.size()]);
    }
    const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) {
        return false;
    }
    for (std::uintmax_t written = 0; written < total;) {
        const std::size_t size =
            total - written < load ? static_cast<std::size_t>(total - written) : load;
        if (!write_all(file, buffer.get(), size)) {
            const int error = errno;
            ::close(file);
            errno = error;
            return false;
        }
        written += size;
    }
    return ::close(file) == 0;
}

}  // namespace bench_floor
