// In-memory costs per vertex of the converter's stages, on the vertices of a shoreline file, the
// writer's output going to /dev/null: the plain path one vertex at a time (decoding,
// to_unit_vector, write_point), and the block path's stages in every build of its kernels that
// this processor runs, each named after its instruction set ("avx2/block_path").
//
//   in_memory_benchmark SHORELINE_FILE [--fallback-fraction-only [--no-random]]
//                       [Google Benchmark flags]
//
// Before the benchmarks (or instead of them) it prints how many vertices of the file were the
// block path's fall-back points, per build; with --fallback-fraction-only also of 10^7 random
// vertices (unless --no-random), and nothing else.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "block_path/block_path.h"
#include "cpu/cpu_dispatch.h"
#include "document_writer/writer_access.h"
#include "loaded_shoreline.h"
#include "lurvo/document_writer.h"
#include "lurvo/unit_vector.h"

namespace {

using namespace lurvo;
using namespace lurvo::detail;

using Polygon = bench::LoadedPolygon;

// The file's polygons, and their points decoded and as unit vectors, for the stages that start
// from those.
struct Shoreline : bench::LoadedShoreline {
    std::vector<ShorePoint> points;
    std::vector<UnitVector> vectors;
};

Shoreline shoreline;

bool load(const char* path) {
    shoreline = Shoreline{};
    static_cast<bench::LoadedShoreline&>(shoreline) = bench::load_shoreline(path);
    for (const Polygon& polygon : shoreline.polygons) {
        for (std::size_t i = polygon.first; i < polygon.first + polygon.count; ++i) {
            shoreline.points.push_back(
                decode_shore_point(&shoreline.point_bytes[i * shore_point_size]));
            shoreline.vectors.push_back(
                to_unit_vector(shoreline.points.back(), polygon.wrap_flag, polygon.east_limit));
        }
    }
    return !shoreline.cut_short && !shoreline.points.empty();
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

// The stages of the block path with the kernels of one build, polygon by polygon in blocks as
// the converter runs them:
//   trigonometry   the records decoded, the angles, their sines and cosines
//   codes          the components, their codes and certainties
//   unit_vectors   both, and the fall-back (to_unit_vectors)
//   lines          the point lines alone, written again and again from one block's codes
//   block_path     all of it, the point lines written (the converter's whole computation)
//   formatting     from given vectors: their codes and the point lines (write_points)
enum class Stage { trigonometry, codes, unit_vectors, lines, block_path, formatting };

template <typename PerBlock>
void for_each_block(PerBlock&& per_block) {
    for (const Polygon& polygon : shoreline.polygons) {
        for (std::size_t i = 0; i < polygon.count; i += point_block_size) {
            const std::size_t n = std::min(point_block_size, polygon.count - i);
            const std::size_t first = polygon.first + i;
            per_block(polygon, first,
                      PointRecords{&shoreline.point_bytes[first * shore_point_size], n});
        }
    }
}

void block_stage(benchmark::State& state, cpu::InstructionSet set, Stage stage) {
    const BlockPathKernels& kernels = cpu::find_variant(block_path_variants(), set)->kernels;
    const auto block = std::make_unique<VertexBlock>();
    // The codes of the first whole block, for the lines stage (the file's first vertices if no
    // polygon has a whole block: the lines stage then writes fewer lines than vertices).
    const auto first_block = std::make_unique<VertexBlock>();
    const auto whole = std::find_if(shoreline.polygons.begin(), shoreline.polygons.end(),
                                    [](const Polygon& p) { return p.count >= point_block_size; });
    const Polygon& source = whole != shoreline.polygons.end() ? *whole : shoreline.polygons[0];
    const std::size_t first_count = std::min(point_block_size, source.count);
    kernels.to_point_codes({&shoreline.point_bytes[source.first * shore_point_size], first_count},
                           source.wrap_flag, source.east_limit, *first_block);
    for (auto _ : state) {
        ShorelineXmlWriter writer;  // output.xml leads to /dev/null
        writer.begin_document("output.xml");
        writer.begin_polygon();  // point lines go into a polygon; one holds them all here
        for_each_block([&](const Polygon& polygon, std::size_t first, PointRecords records) {
            switch (stage) {
                case Stage::trigonometry:
                    kernels.trigonometry(records, polygon.wrap_flag != 0, polygon.east_limit,
                                         *block);
                    benchmark::DoNotOptimize(*block);
                    break;
                case Stage::codes:
                    benchmark::DoNotOptimize(kernels.codes(records.count, *block));
                    break;
                case Stage::unit_vectors:
                    kernels.to_point_codes(records, polygon.wrap_flag, polygon.east_limit, *block);
                    benchmark::DoNotOptimize(*block);
                    break;
                case Stage::lines:
                    detail::WriterAccess::write_point_codes(writer, first_block->codes,
                                                            std::min(records.count, first_count));
                    break;
                case Stage::block_path:
                    kernels.to_point_codes(records, polygon.wrap_flag, polygon.east_limit, *block);
                    detail::WriterAccess::write_point_codes(writer, block->codes, records.count);
                    break;
                case Stage::formatting:
                    // write_points with this build's codes pass: given vectors to lines.
                    vectors_to_point_codes(&shoreline.vectors[first], records.count, *block,
                                           kernels);
                    detail::WriterAccess::write_point_codes(writer, block->codes, records.count);
                    break;
            }
        });
        writer.end_polygon();
        writer.end_document();
    }
    count_per_vertex(state);
}

template <bool in_blocks>
void formatting(benchmark::State& state) {
    for (auto _ : state) {
        ShorelineXmlWriter writer;  // output.xml leads to /dev/null
        writer.begin_document("output.xml");
        for (const Polygon& polygon : shoreline.polygons) {
            const UnitVector* vectors = &shoreline.vectors[polygon.first];
            writer.begin_polygon();
            if constexpr (in_blocks) {
                writer.write_points({vectors, polygon.count});
            } else {
                for (std::size_t i = 0; i < polygon.count; ++i) {
                    writer.write_point(vectors[i]);
                }
            }
            writer.end_polygon();
        }
        writer.end_document();
    }
    count_per_vertex(state);
}

void register_benchmarks() {
    benchmark::RegisterBenchmark("decoding", decoding)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("trigonometry_one_by_one", trigonometry_one_by_one)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("formatting_one_by_one", formatting<false>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("formatting_in_blocks", formatting<true>)
        ->Unit(benchmark::kMillisecond);
    const std::pair<const char*, Stage> stages[] = {
        {"trigonometry", Stage::trigonometry}, {"codes", Stage::codes},
        {"unit_vectors", Stage::unit_vectors}, {"lines", Stage::lines},
        {"block_path", Stage::block_path},     {"formatting", Stage::formatting}};
    for (const cpu::InstructionSet set : cpu::built_instruction_sets) {
        const char* name = cpu::instruction_set_name(set);
        if (!cpu::can_run(set)) {
            std::printf("%s build: not executable on this machine, not run\n", name);
            continue;
        }
        for (const auto& [stage_name, stage] : stages) {
            const std::string label = std::string(name) + "/" + stage_name;
            benchmark::RegisterBenchmark(label.c_str(), block_stage, set, stage)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

std::size_t fallback_points(const BlockPathKernels& kernels) {
    std::size_t count = 0;
    const auto out = std::make_unique<VertexBlock>();
    for_each_block([&](const Polygon& polygon, std::size_t, PointRecords records) {
        count += kernels.to_point_codes(records, polygon.wrap_flag, polygon.east_limit, *out);
    });
    return count;
}

// How many vertices are fall-back points, per build (builds of one arithmetic agree; the fused
// and the plain ones may differ by a vertex now and then).
void print_fallback_fraction(const char* what) {
    for (const auto& variant : block_path_variants()) {
        if (!cpu::can_run(variant.instruction_set)) {
            continue;
        }
        const std::size_t count = fallback_points(variant.kernels);
        std::printf("fall-back points, %s, %s: %zu of %zu vertices (%.3g)\n", what,
                    cpu::instruction_set_name(variant.instruction_set), count,
                    shoreline.points.size(),
                    static_cast<double>(count) / static_cast<double>(shoreline.points.size()));
    }
}

// Vertices drawn uniformly from every stored value: longitudes and latitudes anywhere in 32
// bits, and on the globe, under either wrap flag and east limit.
void load_random(std::size_t count) {
    shoreline = Shoreline{};
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<std::int32_t> longitude(-180000000, 360000000);
    std::uniform_int_distribution<std::int32_t> latitude(-90000000, 90000000);
    constexpr std::size_t polygon_size = 1000;
    for (std::size_t first = 0; first < count; first += polygon_size) {
        const std::size_t polygon = first / polygon_size;
        shoreline.polygons.push_back({static_cast<std::int16_t>(polygon % 2),
                                      polygon % 4 < 2 ? first_east_limit : later_east_limit, first,
                                      polygon_size});
        for (std::size_t i = 0; i < polygon_size; ++i) {
            const bool on_globe = i % 2 == 0;
            const ShorePoint point{on_globe ? longitude(random) : any(random),
                                   on_globe ? latitude(random) : any(random)};
            shoreline.points.push_back(point);
            for (const std::int32_t value : {point.longitude, point.latitude}) {
                const auto bits = static_cast<std::uint32_t>(value);
                for (const unsigned shift : {24U, 16U, 8U, 0U}) {
                    shoreline.point_bytes.push_back(static_cast<unsigned char>(bits >> shift));
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const bool fraction_only = argc >= 3 && argc <= 4 &&
                               std::string_view(argv[2]) == "--fallback-fraction-only" &&
                               (argc == 3 || std::string_view(argv[3]) == "--no-random");
    if (argc != 2 && !fraction_only) {
        std::fputs(
            "usage: in_memory_benchmark SHORELINE_FILE [--fallback-fraction-only [--no-random]] "
            "[benchmark flags]\n",
            stderr);
        return 2;
    }
    if (fraction_only && argc == 3) {
        load_random(10000000);
        print_fallback_fraction("10^7 random vertices");
    }
    if (!load(argv[1])) {
        std::fprintf(stderr, "in_memory_benchmark: %s holds no whole polygon with points\n",
                     argv[1]);
        return 1;
    }
    print_fallback_fraction(argv[1]);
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
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(scratch);
    return 0;
}
