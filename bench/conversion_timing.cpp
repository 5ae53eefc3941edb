// The whole conversion of a file in this process, for each build of the vector kernels that the
// processor runs, beside the floor: the program takes the widest build, so the others are timed
// here. A round converts the file with each build (the polygon cursor, the polygon loop and the
// writer, into output.xml in the current directory) and writes the document's byte count from
// memory in 1 MiB loads onto output.xml as write_floor does, in an order that rotates from round
// to round. For each build it prints the median seconds of a conversion (lowest, highest), the
// median of its rounds' ratios to the floor, and the nanoseconds a polygon and a vertex:
//   floor 0.02941 s (0.02901-0.03012)
//   avx512 0.05213 s (0.05190-0.05301) 1.77x (1.75-1.80) 52.1 ns a polygon, 52.1 ns a vertex
// A build that the processor cannot run is named with "not executable".
//
//   conversion_timing SHORELINE_FILE [ROUNDS]      (ROUNDS 11 when left out)
//   conversion_timing SHORELINE_FILE --once BUILD  (avx512, avx2 or baseline)
//
// With --once, that build's conversion alone, once, untimed: what a count of instructions
// (callgrind) measures, build by build. Status 1 when a conversion or a write fails.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "block_path/block_path.h"
#include "conversion/polygon_loop.h"
#include "cpu/cpu_dispatch.h"
#include "floor_writes.h"
#include "lurvo/document_writer.h"
#include "lurvo/polygon_cursor.h"

namespace {

using namespace lurvo;
using namespace lurvo::detail;

struct Converted {
    bool ok = false;
    std::uint64_t polygons = 0;
    std::uint64_t points = 0;
};

// `input` converted into output.xml through `kernels`, as convert_file converts it.
Converted convert(const char* input, const BlockPathKernels& kernels) {
    PolygonCursor cursor;
    ShorelineXmlWriter writer;
    if (!cursor.open(input)) {
        return {};
    }
    writer.begin_document("output.xml");
    const ReadingEnd end = convert_polygons(cursor, writer, kernels);
    cursor.close();
    writer.end_document();
    return {end.outcome == Outcome::converted && !writer.failed(), end.polygon_count,
            end.point_count};
}

// write_floor's work: `total` bytes of document-like text onto output.xml in 1 MiB loads.
bool write_floor(std::uintmax_t total) {
    return bench_floor::write_floor("output.xml", total, std::size_t{1} << 20);
}

template <class Work>
double seconds_of(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
        std::fputs("conversion_timing: a conversion or a write failed\n", stderr);
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print_spread(const std::vector<double>& values, const char* format) {
    std::printf(format, median(values), *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
}

struct Build {
    cpu::InstructionSet set;
    const BlockPathKernels* kernels;
    std::vector<double> seconds;
    std::vector<double> ratios;  // to the floor of the same round
};

}  // namespace

int main(int argc, char** argv) {
    const bool once = argc == 4 && std::strcmp(argv[2], "--once") == 0;
    const long rounds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 11;
    if (argc < 2 || argc > 4 || (argc == 4 && !once) || rounds < 1) {
        std::fputs("usage: conversion_timing SHORELINE_FILE [ROUNDS | --once BUILD]\n", stderr);
        return 2;
    }
    const char* const input = argv[1];
    std::vector<Build> builds;
    for (const cpu::InstructionSet set : cpu::built_instruction_sets) {
        if (once && std::strcmp(argv[3], cpu::instruction_set_name(set)) != 0) {
            continue;
        }
        if (!cpu::can_run(set)) {
            std::printf("%s not executable\n", cpu::instruction_set_name(set));
            continue;
        }
        builds.push_back({set, &cpu::find_variant(block_path_variants(), set)->kernels, {}, {}});
    }
    if (once) {
        return !builds.empty() && convert(input, *builds.front().kernels).ok ? 0 : 1;
    }
    // A warm-up conversion leaves output.xml behind, as every timed one replaces an existing
    // file, and gives the document's size and the count of polygons.
    const Converted first = convert(input, *builds.front().kernels);
    std::error_code error;
    const std::uintmax_t document_size = std::filesystem::file_size("output.xml", error);
    if (!first.ok || error) {
        std::fputs("conversion_timing: the first conversion failed\n", stderr);
        return 1;
    }
    std::vector<double> floor;
    for (long round = 0; round < rounds; ++round) {
        const std::size_t turns = builds.size() + 1;
        double floor_seconds = 0.0;
        std::vector<double> round_seconds(builds.size());
        for (std::size_t turn = 0; turn < turns; ++turn) {
            const std::size_t which = (turn + static_cast<std::size_t>(round)) % turns;
            if (which == builds.size()) {
                floor_seconds = seconds_of([&] { return write_floor(document_size); });
            } else {
                round_seconds[which] =
                    seconds_of([&] { return convert(input, *builds[which].kernels).ok; });
            }
        }
        floor.push_back(floor_seconds);
        for (std::size_t b = 0; b < builds.size(); ++b) {
            builds[b].seconds.push_back(round_seconds[b]);
            builds[b].ratios.push_back(round_seconds[b] / floor_seconds);
        }
    }
    std::printf("%llu bytes, %llu polygons, %llu vertices, %ld rounds\n",
                static_cast<unsigned long long>(document_size),
                static_cast<unsigned long long>(first.polygons),
                static_cast<unsigned long long>(first.points), rounds);
    print_spread(floor, "floor %.5f s (%.5f-%.5f)\n");
    for (const Build& build : builds) {
        std::printf("%s ", cpu::instruction_set_name(build.set));
        print_spread(build.seconds, "%.5f s (%.5f-%.5f) ");
        print_spread(build.ratios, "%.2fx (%.2f-%.2f) ");
        const double nanoseconds = median(build.seconds) * 1e9;
        std::printf("%.1f ns a polygon, %.1f ns a vertex\n",
                    nanoseconds / static_cast<double>(first.polygons),
                    nanoseconds / static_cast<double>(first.points));
    }
    return 0;
}
