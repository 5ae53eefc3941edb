// A shoreline file's whole polygons in memory, for the benchmarks that time the conversion
// without the file: every polygon's point records back to back, undecoded as the reader delivers
// them, and each polygon's wrap flag, the east limit it converts under and its place among them.
//
//   const lurvo::bench::LoadedShoreline shoreline = lurvo::bench::load_shoreline("coast.b");
//   // shoreline.polygons[0].east_limit == lurvo::first_east_limit
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "lurvo/shoreline_records.h"
#include "lurvo/unit_vector.h"

namespace lurvo::bench {

struct LoadedPolygon {
    std::int16_t wrap_flag;
    std::int32_t east_limit;
    std::size_t first;  // the index of its first point among all the points
    std::size_t count;
};

struct LoadedShoreline {
    std::vector<unsigned char> point_bytes;  // every polygon's point records, back to back
    std::vector<LoadedPolygon> polygons;
    std::size_t vertices = 0;
    bool cut_short = false;  // the file ended inside a polygon's point list, which is left out
};

// The whole polygons of the file at `path`, in file order, as a conversion takes them; a
// polygon whose point list the file cuts short ends the loading.
inline LoadedShoreline load_shoreline(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    LoadedShoreline shoreline;
    std::size_t at = 0;
    std::int32_t east_limit = first_east_limit;
    while (at + polygon_header_size <= bytes.size()) {
        const PolygonHeader header = decode_polygon_header(bytes.data() + at);
        at += polygon_header_size;
        const std::size_t count =
            header.point_count > 0 ? static_cast<std::size_t>(header.point_count) : std::size_t{0};
        if (bytes.size() - at < count * shore_point_size) {
            shoreline.cut_short = true;
            break;
        }
        shoreline.polygons.push_back({header.wrap_flag, east_limit, shoreline.vertices, count});
        const auto records = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        shoreline.point_bytes.insert(
            shoreline.point_bytes.end(), records,
            records + static_cast<std::ptrdiff_t>(count * shore_point_size));
        shoreline.vertices += count;
        at += count * shore_point_size;
        east_limit = later_east_limit;
    }
    return shoreline;
}

}  // namespace lurvo::bench
