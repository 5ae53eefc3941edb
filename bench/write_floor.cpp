// The floor of the end-to-end benchmark: writing a document's bytes at all. It creates or
// truncates output.xml in the current directory and writes BYTES bytes from memory into it, in
// loads of LOAD bytes (1 MiB by default), through the same platform functions as lurvo's writer
// (one create with truncation, whole loads, one close): what is left of a run once its
// computation is taken away.
//
//   write_floor BYTES [LOAD]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "os/file_io.h"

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
    const lurvo::detail::os::NativeFile file = lurvo::detail::os::create_for_writing("output.xml");
    if (file == lurvo::detail::os::invalid_file) {
        std::perror("write_floor: output.xml");
        return 1;
    }
    for (std::size_t written = 0; written < total;) {
        const std::size_t size = total - written < load ? total - written : load;
        if (!lurvo::detail::os::write_all(file, buffer.get(), size)) {
            std::perror("write_floor: write");
            return 1;
        }
        written += size;
    }
    return lurvo::detail::os::close_file(file) ? 0 : 1;
}
