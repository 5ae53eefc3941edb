// Writes the unit vectors of a shoreline file's vertices as raw doubles, to compare two builds'
// arithmetic bit for bit (the document shows only five decimals of it).
//
//   dump_unit_vectors INPUT OUTPUT
//   dump_unit_vectors --chosen-builds
//
// The second form prints the builds of the vector kernels (cpu/cpu_dispatch.h) that a
// conversion run on this processor takes, "block path: avx512", and those of the vertex loops
// of the correctly rounded sine and cosine (geometry/unit_vector.h), "sin and cos: avx512", so
// that the Wine tests can tell which build made a document.
//
// OUTPUT holds x, y and z of every vertex in file order, each the 8 bytes of the IEEE double in
// little-endian order, so that dumps made on different platforms compare with cmp. The vertices
// are the document's: the same reader, to_unit_vector and east limits as the conversion run.
// Each polygon's vectors are those of to_unit_vectors (the vector builds of the sine and
// cosine), which must have to_unit_vector's bits: status 3 when they do not. A point list cut
// short ends the dump there, with status 1.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "block_path/block_path.h"
#include "cpu/cpu_dispatch.h"
#include "geometry/unit_vector.h"
#include "lurvo/shoreline_reader.h"
#include "lurvo/unit_vector.h"

namespace {

void put_le64(std::vector<unsigned char>& out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (unsigned shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<unsigned char>(bits >> shift));
    }
}

bool flush(std::vector<unsigned char>& block, std::FILE* file) {
    const bool written = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    block.clear();
    return written;
}

// The instruction set of the variant whose kernels the run took: the very object chosen.
template <class Kernels>
const char* chosen_build(std::span<const lurvo::detail::cpu::VectorVariant<Kernels>> variants,
                         const Kernels& chosen) {
    for (const auto& variant : variants) {
        if (&variant.kernels == &chosen) {
            return lurvo::detail::cpu::instruction_set_name(variant.instruction_set);
        }
    }
    return "none of the table";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--chosen-builds") {
        std::printf("block path: %s\n", chosen_build(lurvo::detail::block_path_variants(),
                                                     lurvo::detail::block_path_kernels()));
        std::printf("sin and cos: %s\n", chosen_build(lurvo::detail::vertex_loop_variants(),
                                                      lurvo::detail::vertex_loop_kernels()));
        return 0;
    }
    if (argc != 3) {
        std::fputs("usage: dump_unit_vectors INPUT OUTPUT | --chosen-builds\n", stderr);
        return 2;
    }
    lurvo::ShorelineReader reader;
    if (!reader.open(argv[1])) {
        std::fprintf(stderr, "dump_unit_vectors: cannot open %s\n", argv[1]);
        return 1;
    }
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    constexpr std::size_t block_size = std::size_t{1} << 20;
    std::vector<unsigned char> block;
    block.reserve(block_size + 24);
    std::int32_t east_limit = lurvo::first_east_limit;
    lurvo::PolygonHeader header;
    lurvo::ShorePoint point;
    int status = 0;
    std::vector<lurvo::ShorePoint> points;
    std::vector<lurvo::UnitVector> vectors;
    while (status == 0 && reader.read_header(header)) {
        points.clear();
        for (std::int32_t i = 0; i < header.point_count; ++i) {
            if (!reader.read_point(point)) {
                status = 1;
                break;
            }
            points.push_back(point);
        }
        vectors.resize(points.size());
        lurvo::to_unit_vectors(points, header.wrap_flag, east_limit, vectors);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const lurvo::UnitVector& v = vectors[i];
            const lurvo::UnitVector one =
                lurvo::to_unit_vector(points[i], header.wrap_flag, east_limit);
            if (std::bit_cast<std::uint64_t>(v.x) != std::bit_cast<std::uint64_t>(one.x) ||
                std::bit_cast<std::uint64_t>(v.y) != std::bit_cast<std::uint64_t>(one.y) ||
                std::bit_cast<std::uint64_t>(v.z) != std::bit_cast<std::uint64_t>(one.z)) {
                std::fprintf(
                    stderr,
                    "dump_unit_vectors: to_unit_vectors and to_unit_vector differ at %d, %d\n",
                    static_cast<int>(points[i].longitude), static_cast<int>(points[i].latitude));
                status = 3;
            }
            put_le64(block, v.x);
            put_le64(block, v.y);
            put_le64(block, v.z);
            if (block.size() >= block_size && !flush(block, file)) {
                status = 1;
                break;
            }
        }
        east_limit = lurvo::later_east_limit;
    }
    if (!flush(block, file) || std::fclose(file) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return status;
}
