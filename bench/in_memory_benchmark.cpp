// In-memory costs per vertex of the converter's stages, on the vertices of a shoreline file:
// decoding, trigonometry (to_unit_vector one by one, and the block path), and formatting
// (write_point one by one, and write_points), the writer's output going to /dev/null.
//
//   in_memory_benchmark SHORELINE_FILE [--exact-fraction-only] [Google Benchmark flags]
//
// Before the benchmarks (or instead of them) it prints how many vertices of the file took the
// block path's exact fall-back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "app/unit_vector.h"
#include "xml_out/shoreline_xml_writer.h"

namespace {

using namespace lurvo;

struct Polygon {
    std::int16_t wrap_flag;
    std::int32_t east_limit;
    std::size_t first;  // index of its first point
    std::size_t count;
};

struct Shoreline {
    std::vector<unsigned char> point_bytes;  // the point records, back to back
    std::vector<ShorePoint> points;
    std::vector<Polygon> polygons;
    std::vector<UnitVector> vectors;
    std::vector<double> x;  // the same vectors in three columns
    std::vector<double> y;
    std::vector<double> z;
};

Shoreline shoreline;

bool load(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    std::int32_t east_limit = first_east_limit;
    while (bytes.size() - at >= polygon_header_size) {
        const PolygonHeader header = decode_polygon_header(bytes.data() + at);
        at += polygon_header_size;
        const std::size_t count =
            header.point_count > 0 ? static_cast<std::size_t>(header.point_count) : std::size_t{0};
        if (bytes.size() - at < count * shore_point_size) {
            return false;
        }
        shoreline.polygons.push_back(
            {header.wrap_flag, east_limit, shoreline.points.size(), count});
        const auto records = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        shoreline.point_bytes.insert(
            shoreline.point_bytes.end(), records,
            records + static_cast<std::ptrdiff_t>(count * shore_point_size));
        for (std::size_t i = 0; i < count; ++i, at += shore_point_size) {
            shoreline.points.push_back(decode_shore_point(bytes.data() + at));
            const UnitVector v =
                to_unit_vector(shoreline.points.back(), header.wrap_flag, east_limit);
            shoreline.vectors.push_back(v);
            shoreline.x.push_back(v.x);
            shoreline.y.push_back(v.y);
            shoreline.z.push_back(v.z);
        }
        east_limit = later_east_limit;
    }
    return !shoreline.points.empty();
}

void count_per_vertex(benchmark::State& state) {
    state.counters["s/vertex"] = benchmark::Counter(
        static_cast<double>(shoreline.points.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void decoding(benchmark::State& state) {
    for (auto _ : state) {
        std::int64_t sum = 0;
        const unsigned char* p = shoreline.point_bytes.data();
        for (std::size_t i = 0; i < shoreline.points.size(); ++i, p += shore_point_size) {
            const ShorePoint point = decode_shore_point(p);
            sum += point.longitude ^ point.latitude;
        }
        benchmark::DoNotOptimize(sum);
    }
    count_per_vertex(state);
}

void trigonometry_one_by_one(benchmark::State& state) {
    for (auto _ : state) {
        for (const Polygon& polygon : shoreline.polygons) {
            for (std::size_t i = polygon.first; i < polygon.first + polygon.count; ++i) {
                UnitVector v =
                    to_unit_vector(shoreline.points[i], polygon.wrap_flag, polygon.east_limit);
                benchmark::DoNotOptimize(v);
            }
        }
    }
    count_per_vertex(state);
}

void trigonometry_in_blocks(benchmark::State& state) {
    UnitVectorBlock out;
    for (auto _ : state) {
        for (const Polygon& polygon : shoreline.polygons) {
            for (std::size_t i = 0; i < polygon.count; i += unit_vector_block_size) {
                const std::size_t n = std::min(unit_vector_block_size, polygon.count - i);
                to_unit_vectors(&shoreline.points[polygon.first + i], n, polygon.wrap_flag,
                                polygon.east_limit, out);
                benchmark::DoNotOptimize(out);
            }
        }
    }
    count_per_vertex(state);
}

template <bool in_blocks>
void formatting(benchmark::State& state) {
    for (auto _ : state) {
        ShorelineXmlWriter writer;  // output.xml leads to /dev/null
        writer.begin_document();
        for (const Polygon& polygon : shoreline.polygons) {
            const UnitVector* vectors = &shoreline.vectors[polygon.first];
            if constexpr (in_blocks) {
                writer.write_points(&shoreline.x[polygon.first], &shoreline.y[polygon.first],
                                    &shoreline.z[polygon.first], polygon.count);
            } else {
                for (std::size_t i = 0; i < polygon.count; ++i) {
                    writer.write_point(vectors[i]);
                }
            }
        }
        writer.end_document();
    }
    count_per_vertex(state);
}

BENCHMARK(decoding)->Unit(benchmark::kMillisecond);
BENCHMARK(trigonometry_one_by_one)->Unit(benchmark::kMillisecond);
BENCHMARK(trigonometry_in_blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(formatting<false>)->Name("formatting_one_by_one")->Unit(benchmark::kMillisecond);
BENCHMARK(formatting<true>)->Name("formatting_in_blocks")->Unit(benchmark::kMillisecond);

void print_exact_fraction() {
    std::size_t exact = 0;
    UnitVectorBlock out;
    for (const Polygon& polygon : shoreline.polygons) {
        for (std::size_t i = 0; i < polygon.count; i += unit_vector_block_size) {
            const std::size_t n = std::min(unit_vector_block_size, polygon.count - i);
            exact += to_unit_vectors(&shoreline.points[polygon.first + i], n, polygon.wrap_flag,
                                     polygon.east_limit, out);
        }
    }
    std::printf("exact fall-back: %zu of %zu vertices (%.6f%%)\n", exact, shoreline.points.size(),
                100.0 * static_cast<double>(exact) / static_cast<double>(shoreline.points.size()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const bool fraction_only = argc == 3 && std::string_view(argv[2]) == "--exact-fraction-only";
    if (argc != 2 && !fraction_only) {
        std::fputs(
            "usage: in_memory_benchmark SHORELINE_FILE [--exact-fraction-only] "
            "[benchmark flags]\n",
            stderr);
        return 2;
    }
    if (!load(argv[1])) {
        std::fprintf(stderr, "in_memory_benchmark: %s holds no whole polygon with points\n",
                     argv[1]);
        return 1;
    }
    print_exact_fraction();
    if (fraction_only) {
        return 0;
    }

    // The writer's output goes to /dev/null, from a scratch directory.
    char scratch[] = "/tmp/lurvo-bench-XXXXXX";
    if (::mkdtemp(scratch) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
    std::filesystem::create_symlink("/dev/null", "output.xml");
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(scratch);
    return 0;
}
