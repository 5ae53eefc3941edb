// The floor of the end-to-end benchmark: writing a document's bytes at all. It creates or
// truncates output.xml in the current directory and writes BYTES bytes from memory into it, in
// loads of LOAD bytes (1 MiB by default), by the system calls that lurvo's writer makes on a
// POSIX system (one open that creates and truncates, a write for each whole load, one close):
// what is left of a run once its computation is taken away. Only the C library and POSIX, so
// that nothing of lurvo's own is in the figure.
//
//   write_floor BYTES [LOAD]
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

// write(2) until all `size` bytes are written, retried when a signal interrupts it.
bool write_all(int fd, const unsigned char* data, std::size_t size) {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: write_floor BYTES [LOAD]\n", stderr);
        return 2;
    }
    const std::size_t total = std::strtoull(argv[1], nullptr, 10);
    const std::size_t load = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : std::size_t{1} << 20;
    if (load == 0) {
        std::fputs("write_floor: LOAD must be positive\n", stderr);
        return 2;
    }
    // Text like the document's, so that nothing about the bytes differs either.
    constexpr std::string_view line = "<point x=\"0.50000\" y=\"-0.50000\" z=\"0.70711\"/>\r\n";
    const auto buffer = std::make_unique<unsigned char[]>(load);
    for (std::size_t i = 0; i < load; ++i) {
        buffer[i] = static_cast<unsigned char>(line[i % line.size()]);
    }
    const int file = ::open("output.xml", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) {
        std::perror("write_floor: output.xml");
        return 1;
    }
    for (std::size_t written = 0; written < total;) {
        const std::size_t size = total - written < load ? total - written : load;
        if (!write_all(file, buffer.get(), size)) {
            std::perror("write_floor: write");
            return 1;
        }
        written += size;
    }
    return ::close(file) == 0 ? 0 : 1;
}
