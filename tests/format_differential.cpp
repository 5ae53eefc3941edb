// The number format's fast path against its exact path on many values, where a wrong digit
// would hide: uniformly random bit patterns within [-1, 1], uniform values in [-1, 1], values a
// few units in the last place from every half at the sixth decimal, powers of two and their
// neighbours, tiny values of both signs, and the components of real unit vectors. Wherever the
// fast path answers, its text must be the exact path's; a refusal is counted (the formatter
// then takes the exact path). Every mismatch is printed with the double's bits.
//
//   format_differential [VALUES [SEED [random-only]]]     default 10000000 values, seed 1
//
// The structured sets have a fixed size; the random ones share what VALUES leaves, so a long
// run (tools/long_format_differential.sh) grows only those, and its jobs after the first skip
// the structured sets ("random-only").
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app/conversion_run.h"
#include "format_reference.h"
#include "xml_out/coordinate_format.h"

namespace {

struct Tally {
    std::uint64_t compared = 0;  // the fast path answered
    std::uint64_t refused = 0;
    std::uint64_t mismatched = 0;

    std::uint64_t values() const { return compared + refused; }
};

class Differential {
  public:
    explicit Differential(const char* name) : name_(name) {}
    Differential(const Differential&) = delete;
    Differential& operator=(const Differential&) = delete;

    void check(double value) {
        char fast[lurvo::max_coordinate_length];
        char exact[lurvo::max_coordinate_length];
        const char* const fast_end = lurvo::try_format_coordinate_fast(value, fast);
        if (fast_end == nullptr) {
            ++tally_.refused;
            return;
        }
        ++tally_.compared;
        const char* const exact_end = lurvo::format_coordinate_exact(value, exact);
        const std::string fast_text(static_cast<const char*>(fast), fast_end);
        const std::string exact_text(static_cast<const char*>(exact), exact_end);
        if (fast_text != exact_text) {
            ++tally_.mismatched;
            std::printf("MISMATCH %s (%.17g): fast %s, exact %s\n",
                        lurvo::test::hex_bits(value).c_str(), value, fast_text.c_str(),
                        exact_text.c_str());
        }
    }

    void check_both_signs(double value) {
        check(value);
        check(-value);
    }

    // `centre` and its `steps` nearest doubles on each side, both signs.
    void check_neighbourhood(double centre, int steps) {
        check_both_signs(centre);
        double below = centre;
        double above = centre;
        for (int step = 0; step < steps; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 2.0);
            check_both_signs(below);
            check_both_signs(above);
        }
    }

    const Tally& report() const {
        std::printf("%-28s %12" PRIu64 " values %12" PRIu64 " compared %10" PRIu64
                    " refused %4" PRIu64 " mismatched\n",
                    name_, tally_.values(), tally_.compared, tally_.refused, tally_.mismatched);
        return tally_;
    }

  private:
    const char* name_;
    Tally tally_;
};

void add(Tally& total, const Tally& part) {
    total.compared += part.compared;
    total.refused += part.refused;
    total.mismatched += part.mismatched;
}

// n / 100000 + 0.000005 and (n + 0.5) / 100000 for every n in [0, 100000), and their
// neighbours up to four units in the last place away, both signs.
Tally check_near_halves() {
    Differential differential("near halves of the 6th decimal");
    for (int n = 0; n < 100000; ++n) {
        const double halves[] = {n / 100000.0 + 0.000005, (n + 0.5) / 100000.0};
        for (const double half : halves) {
            differential.check_neighbourhood(half, 4);
        }
    }
    return differential.report();
}

// Every power of two from the smallest subnormal to 1, three units in the last place on each
// side, both signs.
Tally check_powers_of_two() {
    Differential differential("powers of two");
    for (int exponent = -1074; exponent <= 0; ++exponent) {
        differential.check_neighbourhood(std::ldexp(1.0, exponent), 3);
    }
    return differential.report();
}

// Magnitudes spread over every binary exponent below 2^-16 (where every value rounds to a
// zero with or without a sign, or to 0.00001), both signs.
Tally check_tiny_values(std::mt19937_64& random, std::uint64_t count) {
    Differential differential("tiny values");
    std::uniform_int_distribution<int> exponent(-1074, -16);
    std::uniform_real_distribution<double> mantissa(0.5, 1.0);
    for (std::uint64_t i = 0; i < count / 2; ++i) {
        differential.check_both_signs(std::ldexp(mantissa(random), exponent(random)));
    }
    return differential.report();
}

// The three components of to_unit_vector for random vertices: any stored longitude and
// latitude, or one on the globe, either wrap flag, either east limit.
Tally check_unit_vectors(std::mt19937_64& random, std::uint64_t count) {
    Differential differential("to_unit_vector components");
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<std::int32_t> longitude(-180000000, 360000000);
    std::uniform_int_distribution<std::int32_t> latitude(-90000000, 90000000);
    for (std::uint64_t i = 0; i < count / 3; ++i) {
        const bool on_globe = (i & 1U) == 0;
        const lurvo::ShorePoint point{on_globe ? longitude(random) : any(random),
                                      on_globe ? latitude(random) : any(random)};
        const auto wrap_flag = static_cast<std::int16_t>((i >> 1U) & 1U);
        const std::int32_t east_limit =
            (i & 4U) != 0 ? lurvo::first_east_limit : lurvo::later_east_limit;
        const lurvo::UnitVector v = lurvo::to_unit_vector(point, wrap_flag, east_limit);
        differential.check(v.x);
        differential.check(v.y);
        differential.check(v.z);
    }
    return differential.report();
}

// Uniformly random 64-bit patterns whose double lies within [-1, 1]: every binary exponent
// below 1 equally often, so mostly tiny magnitudes.
// cppcheck-suppress constParameter ; drawing a number advances the engine: it cannot be const
Tally check_random_bit_patterns(std::mt19937_64& random, std::uint64_t count) {
    Differential differential("random bits within [-1, 1]");
    for (std::uint64_t i = 0; i < count;) {
        const double value = std::bit_cast<double>(random());
        if (std::fabs(value) <= 1.0) {
            differential.check(value);
            ++i;
        }
    }
    return differential.report();
}

Tally check_uniform_values(std::mt19937_64& random, std::uint64_t count) {
    Differential differential("uniform in [-1, 1]");
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (std::uint64_t i = 0; i < count; ++i) {
        differential.check(uniform(random));
    }
    return differential.report();
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t wanted = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    std::mt19937_64 random(seed);

    const bool structured = argc <= 3 || std::string(argv[3]) != "random-only";

    Tally total;
    if (structured) {
        add(total, check_near_halves());
        add(total, check_powers_of_two());
    }
    const std::uint64_t left = wanted > total.values() ? wanted - total.values() : 0;
    // Tiny magnitudes cost the exact path an expansion of hundreds of digits each (about 1 us):
    // they get a small share, which still covers every binary exponent many times over.
    add(total, check_tiny_values(random, left / 50));
    add(total, check_random_bit_patterns(random, left / 50));
    add(total, check_unit_vectors(random, left / 2));
    add(total, check_uniform_values(random, wanted - std::min(wanted, total.values())));
    std::printf("%-28s %12" PRIu64 " values %12" PRIu64 " compared %10" PRIu64 " refused %4" PRIu64
                " mismatched (seed %" PRIu64 ")\n",
                "total", total.values(), total.compared, total.refused, total.mismatched, seed);
    return total.mismatched == 0 && total.values() >= wanted ? 0 : 1;
}
