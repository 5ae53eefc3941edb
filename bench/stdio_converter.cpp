// The speed reference of the benchmark: the same conversion written the plain way, with one
// fread per record and fprintf("%.5f") per number. fprintf rounds each number once, halves to
// even, so its text may differ from lurvo's in a last digit; only its time is of interest.
//
//   stdio_converter INPUT   (writes output.xml in the current directory)
#include <cstdio>

#include "lurvo/shoreline_records.h"
#include "lurvo/unit_vector.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: stdio_converter INPUT\n", stderr);
        return 2;
    }
    std::FILE* input = std::fopen(argv[1], "rb");
    std::FILE* output = std::fopen("output.xml", "wb");
    if (input == nullptr || output == nullptr) {
        std::perror("stdio_converter");
        return 1;
    }
    std::fputs("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<shorelinedata>\r\n", output);
    std::int32_t east_limit = lurvo::first_east_limit;
    unsigned char header_bytes[lurvo::polygon_header_size];
    while (std::fread(header_bytes, 1, sizeof header_bytes, input) == sizeof header_bytes) {
        const lurvo::PolygonHeader header = lurvo::decode_polygon_header(header_bytes);
        std::fputs("<polygon>\r\n", output);
        for (std::int32_t i = 0; i < header.point_count; ++i) {
            unsigned char point_bytes[lurvo::shore_point_size];
            if (std::fread(point_bytes, 1, sizeof point_bytes, input) != sizeof point_bytes) {
                std::fprintf(stderr, "stdio_converter: input cut at polygon %d, point %d\n",
                             static_cast<int>(header.polygon_id), static_cast<int>(i));
                return 1;
            }
            const lurvo::UnitVector v = lurvo::to_unit_vector(
                lurvo::decode_shore_point(point_bytes), header.wrap_flag, east_limit);
            std::fprintf(output, "<point x=\"%.5f\" y=\"%.5f\" z=\"%.5f\"/>\r\n", v.x, v.y, v.z);
        }
        std::fputs("</polygon>\r\n", output);
        east_limit = lurvo::later_east_limit;
    }
    std::fputs("</shorelinedata>", output);
    std::fclose(input);
    return std::fclose(output) == 0 ? 0 : 1;
}
