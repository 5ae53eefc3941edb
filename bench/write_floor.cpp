// The floor of the end-to-end benchmark: writing a document's bytes at all. It creates or
// truncates output.xml in the current directory and writes BYTES bytes from memory into it, in
// loads of LOAD bytes (1 MiB by default), by the system calls that lurvo's writer makes on a
// POSIX system (one open that creates and truncates, a write for each whole load, one close):
// what is left of a run once its computation is taken away. Only the C library and POSIX, so
// that nothing of lurvo's own is in the figure.
//
//   write_floor BYTES [LOAD]
#include <cstdio>
#include <cstdlib>

#include "floor_writes.h"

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
    if (!bench_floor::write_floor("output.xml", total, load)) {
        std::perror("write_floor: output.xml");
        return 1;
    }
    return 0;
}
