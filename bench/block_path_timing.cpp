// The whole block path's cost a vertex for each build of the vector kernels that this processor
// runs, timed with the standard clock alone, so that it builds for Windows as well as for Linux
// (Google Benchmark has no MinGW-w64 package): bench/run_benchmarks.py runs both programs on the
// same file, the Windows one under Wine, and prints their figures side by side.
//
//   block_path_timing SHORELINE_FILE [ROUNDS]
//
// The file is read into memory once. Each of the ROUNDS rounds (default 21) converts the
// vertices with each build in turn, as in_memory_benchmark's "block_path" stage does: the
// records decoded, the unit vectors and their codes, the point lines written through the writer
// to output.xml in the current directory, which the caller makes a link to /dev/null; a round
// of a build is one document, the file's vertices in it as often as it takes to time at least
// two million. For each build it prints the median, the lowest and the highest nanoseconds a
// vertex of the rounds:
//   avx512 5.41 5.38 5.52
// A build that the processor cannot run is named with "not executable". Status 1 when the file
// holds no point or the writer fails.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "block_path/block_path.h"
#include "cpu/cpu_dispatch.h"
#include "document_writer/writer_access.h"
#include "loaded_shoreline.h"
#include "lurvo/document_writer.h"
#include "lurvo/shoreline_records.h"
#include "lurvo/unit_vector.h"

namespace {

using namespace lurvo;
using namespace lurvo::detail;

using bench::LoadedPolygon;
using bench::LoadedShoreline;

// Every vertex through the block path with the kernels of one build, into `writer`.
void convert(const LoadedShoreline& shoreline, const BlockPathKernels& kernels,
             ShorelineXmlWriter& writer, VertexBlock& block) {
    for (const LoadedPolygon& polygon : shoreline.polygons) {
        writer.begin_polygon();
        for (std::size_t i = 0; i < polygon.count; i += point_block_size) {
            const std::size_t n = std::min(point_block_size, polygon.count - i);
            const PointRecords records{
                &shoreline.point_bytes[(polygon.first + i) * shore_point_size], n};
            kernels.to_point_codes(records, polygon.wrap_flag, polygon.east_limit, block);
            detail::WriterAccess::write_point_codes(writer, block.codes, n);
        }
        writer.end_polygon();
    }
}

// One document of the vertices converted `passes` times after one pass untimed: nanoseconds a
// vertex of the timed passes, or a negative value when the writer failed. Opening and closing
// output.xml and the first stores into the writer's fresh buffer stay out of the time (each a
// large part of a small file's, and under Wine the more so).
double time_passes(const LoadedShoreline& shoreline, const BlockPathKernels& kernels,
                   VertexBlock& block, long passes) {
    ShorelineXmlWriter writer;
    writer.begin_document("output.xml");
    convert(shoreline, kernels, writer, block);
    const auto start = std::chrono::steady_clock::now();
    for (long pass = 0; pass < passes; ++pass) {
        convert(shoreline, kernels, writer, block);
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    writer.end_document();
    const double vertices = static_cast<double>(shoreline.vertices) * static_cast<double>(passes);
    return writer.failed() ? -1.0 : spent.count() / vertices;
}

}  // namespace

int main(int argc, char** argv) {
    const long rounds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 21;
    if ((argc != 2 && argc != 3) || rounds < 1) {
        std::fputs("usage: block_path_timing SHORELINE_FILE [ROUNDS]\n", stderr);
        return 2;
    }
    const LoadedShoreline shoreline = bench::load_shoreline(argv[1]);
    if (shoreline.vertices == 0) {
        std::fprintf(stderr, "block_path_timing: %s holds no whole polygon with points\n", argv[1]);
        return 1;
    }
    struct Build {
        cpu::InstructionSet set;
        const BlockPathKernels* kernels;
        std::vector<double> nanoseconds;  // a vertex, one for each round
    };
    std::vector<Build> builds;
    for (const cpu::InstructionSet set : cpu::built_instruction_sets) {
        if (!cpu::can_run(set)) {
            std::printf("%s not executable\n", cpu::instruction_set_name(set));
            continue;
        }
        builds.push_back({set, &cpu::find_variant(block_path_variants(), set)->kernels, {}});
    }
    // At least timed_vertices a round, so that a round of a small file is not a matter of the
    // clock's resolution.
    constexpr std::size_t timed_vertices = 2000000;
    const auto passes = static_cast<long>((timed_vertices - 1) / shoreline.vertices + 1);
    auto block = std::make_unique<VertexBlock>();
    for (long round = 0; round < rounds; ++round) {
        for (Build& build : builds) {
            const double spent = time_passes(shoreline, *build.kernels, *block, passes);
            if (spent < 0.0) {
                std::fputs("block_path_timing: output.xml could not be written\n", stderr);
                return 1;
            }
            build.nanoseconds.push_back(spent);
        }
    }
    for (Build& build : builds) {
        std::vector<double>& times = build.nanoseconds;
        std::sort(times.begin(), times.end());
        std::printf("%s %.2f %.2f %.2f\n", cpu::instruction_set_name(build.set),
                    times[times.size() / 2], times.front(), times.back());
    }
    return 0;
}
