// to_unit_vectors' cost a vertex (lurvo/unit_vector.h: four correctly rounded sines and
// cosines and three products) for each build of the sine and cosine kernels that this
// processor runs, on random 32-bit vertices held in memory, timed with the standard clock; and,
// beside them, the same formula with the C library's sin and cos (what to_unit_vectors computed
// before lurvo had its own, and not correctly rounded), as the reference.
//
//   unit_vectors_timing [VERTICES [ROUNDS]]      defaults 10000000 and 9
//
// Each round runs every build once, in turn, so that a noisy machine slows all alike (paired,
// alternating rounds); it prints each one's median, lowest and highest nanoseconds a vertex:
//   avx512 3.91 3.85 4.20
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cpu/cpu_dispatch.h"
#include "geometry/angles.h"
#include "geometry/sin_cos.h"
#include "geometry/unit_vectors_with.h"
#include "lurvo/unit_vector.h"

namespace {

using namespace lurvo;
using namespace lurvo::detail;

// The formula of to_unit_vector with the C library's sine and cosine.
void library_unit_vectors(const std::vector<ShorePoint>& points, UnitVector* out) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        const VertexAngles a = angles_of(points[i], false, later_east_limit);
        const double k = std::cos(a.phi);
        out[i] = {std::cos(a.lambda) * k, std::sin(a.lambda) * k, std::sin(a.phi)};
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    const auto rounds = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 9;
    std::mt19937_64 random(5);
    std::vector<ShorePoint> points(count);
    for (ShorePoint& p : points) {
        p = {static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random())};
    }
    std::vector<UnitVector> out(count);

    struct Entry {
        std::string name;
        std::function<void()> run;
        std::vector<double> nanoseconds;
    };
    std::vector<Entry> entries;
    for (const auto& variant : sin_cos_variants()) {
        const char* name = cpu::instruction_set_name(variant.instruction_set);
        if (!cpu::can_run(variant.instruction_set)) {
            std::printf("%s not executable\n", name);
            continue;
        }
        const SinCosKernels* kernels = &variant.kernels;
        entries.push_back(
            {name,
             [&, kernels] { unit_vectors_with(*kernels, points, 0, later_east_limit, out.data()); },
             {}});
    }
    entries.push_back({"scalar",
                       [&] {
                           for (std::size_t i = 0; i < count; ++i) {
                               out[i] = to_unit_vector(points[i], 0, later_east_limit);
                           }
                       },
                       {}});
    entries.push_back({"libm", [&] { library_unit_vectors(points, out.data()); }, {}});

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
