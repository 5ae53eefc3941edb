// to_unit_vectors' cost a vertex (lurvo/unit_vector.h: four correctly rounded sines and
// cosines and three products) for each build of the vertex loops that this processor runs, on
// random 32-bit vertices held in memory or on a shoreline file's vertices, timed with the
// standard clock; and, beside them, to_unit_vector one vertex at a time and the same formula
// with the C library's sin and cos (what to_unit_vectors computed before lurvo had its own, and
// not correctly rounded), as the reference.
//
//   unit_vectors_timing [VERTICES [ROUNDS]]      defaults 10000000 and 9
//   unit_vectors_timing --file SHORELINE [ROUNDS]
//
// A file's vertices are converted polygon by polygon, each with its wrap flag and the east limit
// a conversion gives it. Each round runs every entry once, in turn, so that a noisy machine slows
// all alike (paired, alternating rounds); it prints each one's median, lowest and highest
// nanoseconds a vertex:
//   avx512 3.91 3.85 4.20
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu_dispatch.h"
#include "geometry/angles.h"
#include "geometry/unit_vector.h"
#include "loaded_shoreline.h"
#include "lurvo/unit_vector.h"

namespace {

using namespace lurvo;
using namespace lurvo::detail;

// The vertices to convert, in polygons of one wrap flag and east limit each.
struct Vertices {
    std::vector<ShorePoint> points;
    std::vector<bench::LoadedPolygon> polygons;
};

Vertices random_vertices(std::size_t count) {
    std::mt19937_64 random(5);
    Vertices v;
    v.points.resize(count);
    for (ShorePoint& p : v.points) {
        p = {static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random())};
    }
    v.polygons.push_back({0, later_east_limit, 0, count});
    return v;
}

Vertices file_vertices(const char* path) {
    const bench::LoadedShoreline shoreline = bench::load_shoreline(path);
    Vertices v;
    for (std::size_t i = 0; i < shoreline.vertices; ++i) {
        v.points.push_back(decode_shore_point(&shoreline.point_bytes[i * shore_point_size]));
    }
    v.polygons = shoreline.polygons;
    return v;
}

// The formula of to_unit_vector with the C library's sine and cosine.
void library_unit_vectors(const ShorePoint* points, std::size_t count, std::int16_t wrap_flag,
                          std::int32_t east_limit, UnitVector* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const VertexAngles a =
            angles_of(points[i], wrap_flag != 0, static_cast<double>(east_limit));
        const double k = std::cos(a.phi);
        out[i] = {std::cos(a.lambda) * k, std::sin(a.lambda) * k, std::sin(a.phi)};
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool from_file = argc >= 3 && std::string_view(argv[1]) == "--file";
    const int first_option = from_file ? 3 : 2;
    const Vertices vertices =
        from_file ? file_vertices(argv[2])
                  : random_vertices(argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000);
    const auto rounds =
        argc > first_option ? static_cast<int>(std::strtol(argv[first_option], nullptr, 10)) : 9;
    const std::size_t count = vertices.points.size();
    if (count == 0 || rounds < 1) {
        std::fputs("usage: unit_vectors_timing [VERTICES [ROUNDS]] | --file SHORELINE [ROUNDS]\n",
                   stderr);
        return 2;
    }
    std::vector<UnitVector> out(count);
    // Runs `convert` on each polygon's vertices.
    const auto each_polygon = [&](const auto& convert) {
        for (const bench::LoadedPolygon& polygon : vertices.polygons) {
            convert(vertices.points.data() + polygon.first, polygon.count, polygon.wrap_flag,
                    polygon.east_limit, out.data() + polygon.first);
        }
    };

    struct Entry {
        std::string name;
        std::function<void()> run;
        std::vector<double> nanoseconds;
    };
    std::vector<Entry> entries;
    for (const auto& variant : vertex_loop_variants()) {
        const char* name = cpu::instruction_set_name(variant.instruction_set);
        if (!cpu::can_run(variant.instruction_set)) {
            std::printf("%s not executable\n", name);
            continue;
        }
        const VertexLoopKernels* kernels = &variant.kernels;
        entries.push_back(
            {name,
             [&, kernels] {
                 each_polygon([kernels](const ShorePoint* points, std::size_t n,
                                        std::int16_t wrap_flag, std::int32_t east_limit,
                                        UnitVector* to) {
                     unit_vectors_with(*kernels, {points, n}, wrap_flag, east_limit, to);
                 });
             },
             {}});
    }
    entries.push_back({"scalar",
                       [&] {
                           each_polygon([](const ShorePoint* points, std::size_t n,
                                           std::int16_t wrap_flag, std::int32_t east_limit,
                                           UnitVector* to) {
                               for (std::size_t i = 0; i < n; ++i) {
                                   to[i] = to_unit_vector(points[i], wrap_flag, east_limit);
                               }
                           });
                       },
                       {}});
    entries.push_back({"libm", [&] { each_polygon(library_unit_vectors); }, {}});

    double check = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Entry& e : entries) {
            const auto start = std::chrono::steady_clock::now();
            e.run();
            const auto end = std::chrono::steady_clock::now();
            e.nanoseconds.push_back(std::chrono::duration<double, std::nano>(end - start).count() /
                                    static_cast<double>(count));
            check += out[count / 2].x;
        }
    }
    for (Entry& e : entries) {
        std::sort(e.nanoseconds.begin(), e.nanoseconds.end());
        std::printf("%s %.2f %.2f %.2f\n", e.name.c_str(), e.nanoseconds[e.nanoseconds.size() / 2],
                    e.nanoseconds.front(), e.nanoseconds.back());
    }
    return check == 12345.0 ? 1 : 0;
}
