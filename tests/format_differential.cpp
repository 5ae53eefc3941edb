// The number format on many values, where a wrong digit would hide. The exact path ("exact") is
// held against the independent reference (format_reference.h) at every scale a double has and
// near the halves of the sixth decimal. The fast path is held against the exact one on uniformly
// random bit patterns within [-1, 1], uniform values in [-1, 1], values a few units in the last
// place from every half at the sixth decimal, powers of two and their neighbours, tiny values of
// both signs, and the components of real unit vectors: as the formatter runs it on one value
// ("scalar"), and as the block path's codes pass makes codes and their certainty (is_certain)
// for blocks of components, in every build of that pass (cpu/cpu_dispatch.h) that this
// machine executes. Wherever a fast path answers (a code that is certain), its text must be the
// exact path's; a refusal is counted (the writer then takes format_coordinate), and a fast path
// must refuse some values near the halves and almost none of the random ones, tiny values and
// random bit patterns (mostly tiny) among them, whose text is their sign and zeros. Every
// mismatch is printed with the double's bits.
//
//   format_differential [VALUES [SEED [random-only]]] [--path NAME]
//
// VALUES defaults to 10000000, SEED to 1. The structured sets have a fixed size; the random
// ones share what VALUES leaves, so a long run (the CTest label "long") grows only those, and
// its parts after the first skip the structured sets ("random-only"). --path checks one path
// alone (exact, scalar, avx512, avx2 or baseline): the exit status is 77 when that build of the
// kernel is not in this program or cannot run on this machine.
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "block_path/block_path.h"
#include "coordinate_format/coordinate_format_paths.h"
#include "coordinate_format/fast_coordinate_text.h"
#include "cpu/cpu_dispatch.h"
#include "document_writer/point_lines.h"
#include "format_reference.h"
#include "lurvo/coordinate_format.h"
#include "lurvo/unit_vector.h"
#include "test_support.h"

namespace {

using lurvo::detail::cpu::InstructionSet;

struct Tally {
    std::uint64_t compared = 0;  // the fast path answered
    std::uint64_t refused = 0;
    std::uint64_t mismatched = 0;

    std::uint64_t values() const { return compared + refused; }
};

// A way of running the fast path: the scalar one (no kernel) or a build of the block path.
struct FastPath {
    const char* name;
    const lurvo::detail::BlockPathKernels* kernels;  // nullptr: the scalar fast path
};

void print_tally(const char* set, const char* path, const Tally& tally) {
    std::printf("%-34s %-8s %12" PRIu64 " values %12" PRIu64 " compared %10" PRIu64
                " refused %4" PRIu64 " mismatched\n",
                set, path, tally.values(), tally.compared, tally.refused, tally.mismatched);
}

class Differential {
  public:
    Differential(const char* name, const std::vector<FastPath>& paths)
        : name_(name), paths_(paths), tallies_(paths.size()) {
        for (std::size_t p = 0; p < paths.size(); ++p) {
            blocks_.push_back(std::make_unique<lurvo::detail::VertexBlock>());
        }
    }
    Differential(const Differential&) = delete;
    Differential& operator=(const Differential&) = delete;

    // Values are checked in blocks of the kernel's size, so that the kernel's vector loop runs
    // as the writer runs it, across its whole width and its remainder.
    void check(double value) {
        pending_[pending_count_++] = value;
        if (pending_count_ == lurvo::detail::point_block_size) {
            check_pending();
        }
    }

    void check_both_signs(double value) {
        check(value);
        check(-value);
    }

    // `centre` and its `steps` nearest doubles on each side, both signs.
    void check_neighbourhood(double centre, int steps) {
        for (const double value : lurvo::test::neighbours(centre, steps)) {
            check_both_signs(value);
        }
    }

    // Prints a line per path; returns the tallies, one per path.
    std::vector<Tally> report() {
        check_pending();
        for (std::size_t p = 0; p < paths_.size(); ++p) {
            print_tally(name_, paths_[p].name, tallies_[p]);
        }
        return tallies_;
    }

  private:
    void check_pending() {
        for (std::size_t p = 0; p < paths_.size(); ++p) {
            // The pending values as all three components of a block's vertices: x = v * 1,
            // y = v * 1 and z = v exactly, so that every component's code is checked and a
            // vertex's certainty is its one value's.
            if (paths_[p].kernels != nullptr) {
                lurvo::detail::VertexBlock& block = *blocks_[p];
                for (std::size_t i = 0; i < pending_count_; ++i) {
                    block.cos_lambda[i] = pending_[i];
                    block.sin_lambda[i] = pending_[i];
                    block.sin_phi[i] = pending_[i];
                    block.cos_phi[i] = 1.0;
                }
                paths_[p].kernels->codes(pending_count_, block);
            }
        }
        for (std::size_t i = 0; i < pending_count_; ++i) {
            check_value(i);
        }
        pending_count_ = 0;
    }

    // The texts that each path answers for pending value i against the exact path's, which is
    // formed once, and only when some path answers.
    void check_value(std::size_t i) {
        const double value = pending_[i];
        std::string exact;
        for (std::size_t p = 0; p < paths_.size(); ++p) {
            std::string fast[3];
            if (!fast_texts(p, i, fast)) {
                ++tallies_[p].refused;
                continue;
            }
            ++tallies_[p].compared;
            if (exact.empty()) {
                exact = lurvo::test::exact_coordinate_text(value);
            }
            for (const std::string& answer : fast) {
                if (!answer.empty() && answer != exact) {
                    ++tallies_[p].mismatched;
                    std::printf("MISMATCH %s %s (%.17g): fast %s, exact %s\n", paths_[p].name,
                                lurvo::test::hex_bits(value).c_str(), value, answer.c_str(),
                                exact.c_str());
                }
            }
        }
    }

    // The text(s) of path p for pending value i: one from the scalar path, three (the columns)
    // from a kernel, each without the closing quote that the kernel writes. False: refused.
    bool fast_texts(std::size_t p, std::size_t i, std::string (&fast)[3]) const {
        const double value = pending_[i];
        if (paths_[p].kernels == nullptr) {
            char text[lurvo::max_coordinate_length];
            const char* const end = lurvo::detail::try_format_coordinate_fast(value, text);
            if (end != nullptr) {
                fast[0].assign(static_cast<const char*>(text), end);
            }
            return end != nullptr;
        }
        const lurvo::detail::VertexBlock& block = *blocks_[p];
        if (!(block.certainty[i] > 0.0)) {
            return false;
        }
        const std::uint64_t codes[3] = {block.codes.x_code[i], block.codes.y_code[i],
                                        block.codes.z_code[i]};
        const lurvo::detail::LineComponent components[3] = {lurvo::detail::LineComponent::x,
                                                            lurvo::detail::LineComponent::y,
                                                            lurvo::detail::LineComponent::z};
        const std::string_view* const after = lurvo::detail::component_ends;
        for (std::size_t c = 0; c < 3; ++c) {
            char text[lurvo::detail::point_line_overhang];
            const char* const end =
                lurvo::detail::put_component_text(codes[c], components[c], text);
            fast[c].assign(static_cast<const char*>(text), end);
            // The quote and what follows are the kernel's too: a wrong one is a mismatch like a
            // wrong digit.
            if (fast[c].ends_with(after[c])) {
                fast[c].resize(fast[c].size() - after[c].size());
            }
        }
        return true;
    }

    const char* name_;
    const std::vector<FastPath>& paths_;
    std::vector<Tally> tallies_;
    std::vector<std::unique_ptr<lurvo::detail::VertexBlock>> blocks_;  // each kernel path's block
    double pending_[lurvo::detail::point_block_size] = {};
    std::size_t pending_count_ = 0;
};

void add(std::vector<Tally>& totals, const std::vector<Tally>& parts) {
    for (std::size_t p = 0; p < totals.size(); ++p) {
        totals[p].compared += parts[p].compared;
        totals[p].refused += parts[p].refused;
        totals[p].mismatched += parts[p].mismatched;
    }
}

// n / 100000 + 0.000005 and (n + 0.5) / 100000 for every n in [0, 100000), and their
// neighbours up to four units in the last place away, both signs.
std::vector<Tally> check_near_halves(const std::vector<FastPath>& paths) {
    Differential differential("near halves of the 6th decimal", paths);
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
std::vector<Tally> check_powers_of_two(const std::vector<FastPath>& paths) {
    Differential differential("powers of two", paths);
    for (int exponent = -1074; exponent <= 0; ++exponent) {
        differential.check_neighbourhood(std::ldexp(1.0, exponent), 3);
    }
    return differential.report();
}

// Magnitudes spread over every binary exponent below 2^-16 (where every value rounds to a
// zero with or without a sign, or to 0.00001), both signs.
std::vector<Tally> check_tiny_values(const std::vector<FastPath>& paths, std::mt19937_64& random,
                                     std::uint64_t count) {
    Differential differential("tiny values", paths);
    std::uniform_int_distribution<int> exponent(-1074, -16);
    std::uniform_real_distribution<double> mantissa(0.5, 1.0);
    for (std::uint64_t i = 0; i < count / 2; ++i) {
        differential.check_both_signs(std::ldexp(mantissa(random), exponent(random)));
    }
    return differential.report();
}

// The three components of to_unit_vector for random vertices: any stored longitude and
// latitude, or one on the globe, either wrap flag, either east limit.
std::vector<Tally> check_unit_vectors(const std::vector<FastPath>& paths, std::mt19937_64& random,
                                      std::uint64_t count) {
    Differential differential("to_unit_vector components", paths);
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
std::vector<Tally> check_random_bit_patterns(const std::vector<FastPath>& paths,
                                             // cppcheck-suppress constParameter ; drawing a
                                             // number advances the engine: it cannot be const
                                             std::mt19937_64& random, std::uint64_t count) {
    Differential differential("random bits within [-1, 1]", paths);
    for (std::uint64_t i = 0; i < count;) {
        const double value = std::bit_cast<double>(random());
        if (std::fabs(value) <= 1.0) {
            differential.check(value);
            ++i;
        }
    }
    return differential.report();
}

std::vector<Tally> check_uniform_values(const std::vector<FastPath>& paths, std::mt19937_64& random,
                                        std::uint64_t count) {
    Differential differential("uniform in [-1, 1]", paths);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (std::uint64_t i = 0; i < count; ++i) {
        differential.check(uniform(random));
    }
    return differential.report();
}

// The exact path against the reference, which shares nothing with it: `count` values at every
// scale from the smallest subnormal to 2^80, and with the structured sets every seventh half of
// the sixth decimal in [0, 1] with three neighbours on each side, both signs. Returns the tally
// (nothing is refused here).
Tally check_exact_path(std::mt19937_64& random, std::uint64_t count, bool structured) {
    Tally total;
    const auto check = [&total](Tally& tally, double value) {
        const std::string exact = lurvo::test::exact_coordinate_text(value);
        const std::string reference = lurvo::test::reference_coordinate_text(value);
        ++tally.compared;
        ++total.compared;
        if (exact != reference) {
            ++tally.mismatched;
            ++total.mismatched;
            std::printf("MISMATCH exact %s (%.17g): exact %s, reference %s\n",
                        lurvo::test::hex_bits(value).c_str(), value, exact.c_str(),
                        reference.c_str());
        }
    };
    Tally scales;
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-1074, 80);
    for (std::uint64_t i = 0; i < count; ++i) {
        const double m = mantissa(random);
        check(scales, std::ldexp(m, exponent(random)));
    }
    print_tally("every scale, against the reference", "exact", scales);
    if (structured) {
        Tally halves;
        for (int n = 0; n < 100000; n += 7) {
            for (const double value : lurvo::test::neighbours((n + 0.5) / 100000.0, 3)) {
                check(halves, value);
                check(halves, -value);
            }
        }
        print_tally("near halves, against the reference", "exact", halves);
    }
    print_tally("total", "exact", total);
    return total;
}

// The paths to check: the scalar one and every build of the kernel that this machine runs, or
// only the one named. Prints which builds are tested and which cannot be; false when the one
// named is not built here or cannot run.
bool choose_paths(const char* only, std::vector<FastPath>& paths) {
    const auto wanted = [&](const char* name) {
        return only == nullptr || std::string_view(only) == name;
    };
    if (wanted("scalar")) {
        paths.push_back({"scalar", nullptr});
    }
    std::string tested;
    std::string not_executable;
    std::string not_built;
    for (const InstructionSet set : lurvo::detail::cpu::all_instruction_sets) {
        const char* const name = lurvo::detail::cpu::instruction_set_name(set);
        if (!wanted(name)) {
            continue;
        }
        const auto* variant =
            lurvo::detail::cpu::find_variant(lurvo::detail::block_path_variants(), set);
        std::string& list = variant == nullptr                 ? not_built
                            : lurvo::detail::cpu::can_run(set) ? tested
                                                               : not_executable;
        list += (list.empty() ? "" : ", ") + std::string(name);
        if (&list == &tested) {
            paths.push_back({name, &variant->kernels});
        }
    }
    if (only != nullptr && std::string_view(only) == "exact") {
        return false;  // the exact path alone: no fast path, no kernel
    }
    std::printf("kernel variants tested: %s", tested.empty() ? "none" : tested.c_str());
    if (!not_executable.empty()) {
        std::printf("; not executable on this machine: %s", not_executable.c_str());
    }
    if (!not_built.empty()) {
        std::printf("; not built for this platform: %s", not_built.c_str());
    }
    std::printf("\n");
    return !paths.empty();
}

}  // namespace

int main(int argc, char** argv) {
    const char* only = nullptr;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--path" && i + 1 < argc) {
            only = argv[++i];
        } else {
            positional.push_back(argv[i]);
        }
    }
    const std::uint64_t wanted =
        !positional.empty() ? std::strtoull(positional[0], nullptr, 10) : 10000000;
    const std::uint64_t seed =
        positional.size() > 1 ? std::strtoull(positional[1], nullptr, 10) : 1;
    const bool structured = positional.size() <= 2 || std::string(positional[2]) != "random-only";

    const bool exact_wanted = only == nullptr || std::string_view(only) == "exact";
    std::vector<FastPath> paths;
    if (!choose_paths(only, paths) && !exact_wanted) {
        return 77;  // nothing to check here: a skip, not a failure
    }
    std::mt19937_64 random(seed);
    bool passed = true;
    if (exact_wanted) {
        // The reference expands every value to 1074 decimals (a few microseconds): a small
        // share of VALUES.
        passed = check_exact_path(random, 20000 + wanted / 2000, structured).mismatched == 0;
    }
    if (paths.empty()) {
        std::printf("(seed %" PRIu64 ")\n", seed);
        return passed ? 0 : 1;
    }
    std::vector<Tally> totals(paths.size());
    std::vector<Tally> halves(paths.size());
    if (structured) {
        halves = check_near_halves(paths);
        add(totals, halves);
        add(totals, check_powers_of_two(paths));
    }
    const auto checked = [&] { return totals.front().values(); };
    const std::uint64_t left = wanted > checked() ? wanted - checked() : 0;
    // Tiny magnitudes cost the exact path an expansion of hundreds of digits each (about 1 us):
    // they get a small share, which still covers every binary exponent many times over.
    std::vector<Tally> random_sets(paths.size());
    const auto add_random = [&](const std::vector<Tally>& set) {
        add(random_sets, set);
        add(totals, set);
    };
    // Tiny values and random bit patterns (mostly tiny magnitudes) too: a value near zero is
    // written by its sign, which every path knows, so none may refuse them.
    add_random(check_tiny_values(paths, random, left / 50));
    add_random(check_random_bit_patterns(paths, random, left / 50));
    add_random(check_unit_vectors(paths, random, left / 2));
    add_random(check_uniform_values(paths, random, wanted - std::min(wanted, checked())));
    passed = passed && checked() >= wanted;
    for (std::size_t p = 0; p < paths.size(); ++p) {
        print_tally("total", paths[p].name, totals[p]);
        passed = passed && totals[p].mismatched == 0;
        // A fast path that refused everything would never mismatch: it must answer almost every
        // random value, and refuse some of the values nearest the halves.
        if (random_sets[p].refused > random_sets[p].values() / 10000) {
            std::printf("%s refuses %" PRIu64 " of %" PRIu64 " random values\n", paths[p].name,
                        random_sets[p].refused, random_sets[p].values());
            passed = false;
        }
        if (structured && halves[p].refused == 0) {
            std::printf("%s refuses no value near a half\n", paths[p].name);
            passed = false;
        }
    }
    std::printf("(seed %" PRIu64 ")\n", seed);
    return passed ? 0 : 1;
}
