// lurvo's sine and cosine (src/geometry/sin_cos.h) held against MPFR on the angles that
// to_unit_vector forms: all of them, or a random sample, in threads. A developer's check and
// CI's sampled run; MPFR is its reference, never a part of the library.
//
//   exhaustive_sin_cos --all [--threads N]          every angle of the set (minutes on 15 cores)
//   exhaustive_sin_cos --sample N [--seed S]        N random angles of the set, and the exact path
//                                                   alone on every eighth of them
//   ... --hardest K                                 print the K angles nearest a rounding midpoint
//
// The set: a(v) = (v * 0.000001) * r for every 32-bit v (r the double nearest pi/180), and
// w(v) = ((v * 0.000001) - 360) * r for v > 180000000 (the later east limit; the first one,
// 270000000, gives a subset), counted once where w(v) is a double that no a(v') is (a(v) is
// increasing in v, so w(v) can only equal a(v - 360000000) or a neighbour). a(-v) = -a(v), so
// MPFR computes the lattice for v >= 0 and each build is checked on a(v) and a(-v).
//
// For each angle: MPFR's sine and cosine at 128 bits, rounded to double (and at 256 bits where
// the 128-bit value lies within 2^-70 ulp of a midpoint, where its rounding could differ from
// the exact value's), and the distance of the exact value to the nearest rounding midpoint in
// ulps. Checked bit for bit: sin_cos (the scalar function), and for every build of the vector
// kernel that this processor runs, its fast path with the exact path on the angles it refused;
// how many it refused is counted. Exit status 0 when nothing differs.
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cpu/cpu_dispatch.h"
#include "geometry/angles.h"
#include "geometry/sin_cos.h"

namespace {

using lurvo::detail::SinCos;

double lattice_angle(std::int64_t v) {
    return (static_cast<double>(v) * lurvo::detail::micro_degree) *
           lurvo::detail::radians_per_degree;
}

double wrapped_angle(std::int64_t v) {
    return (static_cast<double>(v) * lurvo::detail::micro_degree - lurvo::detail::full_turn) *
           lurvo::detail::radians_per_degree;
}

// True when the wrapped angle of v is a double of its own, not also a lattice angle.
bool wrapped_is_new(std::int64_t v) {
    const double w = wrapped_angle(v);
    const std::int64_t near = v - 360000000;
    return w != lattice_angle(near) && w != lattice_angle(near - 1) && w != lattice_angle(near + 1);
}

std::uint64_t bits_of(double d) {
    std::uint64_t b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

struct Hard {
    double distance;  // to the nearest midpoint, in ulps
    double angle;
    bool cosine;
    double value;  // the correctly rounded result
};

// MPFR's work space for one thread.
struct Reference {
    mpfr_t x, s, c, t, s_wide, c_wide;
    Reference() {
        mpfr_init2(x, 53);
        mpfr_inits2(128, s, c, t, static_cast<mpfr_ptr>(nullptr));
        mpfr_inits2(256, s_wide, c_wide, static_cast<mpfr_ptr>(nullptr));
    }
    ~Reference() { mpfr_clears(x, s, c, t, s_wide, c_wide, static_cast<mpfr_ptr>(nullptr)); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // |frac(y 2^(52 - e)) - 1/2| for y's exponent e: the distance to the nearest midpoint of
    // the doubles around y, in their ulps.
    double midpoint_distance(mpfr_t y) {
        mpfr_abs(t, y, MPFR_RNDN);
        const long exponent = mpfr_get_exp(t);  // t in [2^(exponent-1), 2^exponent)
        mpfr_mul_2si(t, t, 53 - exponent, MPFR_RNDN);
        mpfr_frac(t, t, MPFR_RNDN);
        mpfr_sub_d(t, t, 0.5, MPFR_RNDN);
        return std::fabs(mpfr_get_d(t, MPFR_RNDN));
    }

    // The correctly rounded sine and cosine of a, and each one's distance to a midpoint.
    SinCos evaluate(double a, double& sine_distance, double& cosine_distance, bool& widened) {
        mpfr_set_d(x, a, MPFR_RNDN);
        mpfr_sin_cos(s, c, x, MPFR_RNDN);
        sine_distance = midpoint_distance(s);
        cosine_distance = midpoint_distance(c);
        widened = false;
        if (sine_distance < 0x1p-70 || cosine_distance < 0x1p-70) {
            // 128 bits may round differently from the exact value here: decide at 256.
            widened = true;
            mpfr_sin_cos(s_wide, c_wide, x, MPFR_RNDN);
            return {mpfr_get_d(s_wide, MPFR_RNDN), mpfr_get_d(c_wide, MPFR_RNDN)};
        }
        return {mpfr_get_d(s, MPFR_RNDN), mpfr_get_d(c, MPFR_RNDN)};
    }
};

struct Builds {
    std::vector<const lurvo::detail::cpu::VectorVariant<lurvo::detail::SinCosKernels>*> variants;
};

struct Tally {
    std::uint64_t angles = 0;           // angles checked (each sign of a lattice angle counts)
    std::uint64_t distinct = 0;         // distinct doubles of the set among them
    std::uint64_t mismatches = 0;       // results of any build that differ from MPFR's
    std::uint64_t widened = 0;          // angles MPFR had to decide at 256 bits
    std::uint64_t exact_uncertain = 0;  // exact-path results it could not certify
    std::uint64_t exact_checked = 0;
    std::vector<std::uint64_t> refused;  // per build
    std::uint64_t histogram[80] = {};    // floor(-log2(distance)), both functions
    std::vector<Hard> hardest;

    void merge(const Tally& o) {
        angles += o.angles;
        distinct += o.distinct;
        mismatches += o.mismatches;
        widened += o.widened;
        exact_uncertain += o.exact_uncertain;
        exact_checked += o.exact_checked;
        for (std::size_t i = 0; i < refused.size(); ++i) {
            refused[i] += o.refused[i];
        }
        for (int i = 0; i < 80; ++i) {
            histogram[i] += o.histogram[i];
        }
        hardest.insert(hardest.end(), o.hardest.begin(), o.hardest.end());
    }
};

std::mutex print_mutex;

void report_mismatch(const char* build, double a, SinCos got, SinCos want) {
    const std::lock_guard<std::mutex> lock(print_mutex);
    std::printf("MISMATCH %s angle %a: sin %a cos %a, MPFR %a %a\n", build, a, got.sine, got.cosine,
                want.sine, want.cosine);
}

bool same(SinCos a, SinCos b) {
    return bits_of(a.sine) == bits_of(b.sine) && bits_of(a.cosine) == bits_of(b.cosine);
}

class Checker {
  public:
    Checker(const Builds& builds, std::size_t keep, bool check_exact)
        : builds_(builds), keep_(keep), check_exact_(check_exact) {
        tally_.refused.assign(builds.variants.size(), 0);
    }

    // Checks the angles in `angles`; `symmetric` adds each one's negative.
    void check(const std::vector<double>& angles, bool symmetric) {
        const std::size_t n = angles.size();
        want_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            double ds = 0;
            double dc = 0;
            bool widened = false;
            want_[i] = reference_.evaluate(angles[i], ds, dc, widened);
            tally_.widened += widened ? 1 : 0;
            note(ds, angles[i], false, want_[i].sine);
            note(dc, angles[i], true, want_[i].cosine);
        }
        tally_.distinct += n;
        check_signed(angles, 1.0);
        if (symmetric) {
            std::vector<double> negated(n);
            for (std::size_t i = 0; i < n; ++i) {
                negated[i] = -angles[i];
            }
            for (std::size_t i = 0; i < n; ++i) {
                want_[i].sine = -want_[i].sine;
            }
            check_signed(negated, -1.0);
        }
    }

    Tally& tally() { return tally_; }

  private:
    void note(double distance, double angle, bool cosine, double value) {
        const int bucket = distance > 0 ? std::min(79, static_cast<int>(-std::log2(distance))) : 79;
        ++tally_.histogram[bucket];
        if (keep_ == 0) {
            return;
        }
        auto& h = tally_.hardest;
        const auto farther = [](const Hard& a, const Hard& b) { return a.distance < b.distance; };
        if (h.size() < keep_) {
            h.push_back({distance, angle, cosine, value});
            std::push_heap(h.begin(), h.end(), farther);
        } else if (distance < h.front().distance) {
            std::pop_heap(h.begin(), h.end(), farther);
            h.back() = {distance, angle, cosine, value};
            std::push_heap(h.begin(), h.end(), farther);
        }
    }

    void check_signed(const std::vector<double>& angles, double /*sign*/) {
        const std::size_t n = angles.size();
        tally_.angles += n;
        for (std::size_t i = 0; i < n; ++i) {
            const SinCos got = lurvo::detail::sin_cos(angles[i]);
            if (!same(got, want_[i])) {
                ++tally_.mismatches;
                report_mismatch("sin_cos", angles[i], got, want_[i]);
            }
            if (check_exact_ && i % 8 == 0) {
                const lurvo::detail::ExactSinCos exact = lurvo::detail::exact_sin_cos(angles[i]);
                ++tally_.exact_checked;
                tally_.exact_uncertain += exact.certain ? 0 : 1;
                if (!same(exact.value, want_[i])) {
                    ++tally_.mismatches;
                    report_mismatch("exact path", angles[i], exact.value, want_[i]);
                }
            }
        }
        sines_.resize(n);
        cosines_.resize(n);
        refused_.resize(lurvo::detail::sin_cos_block_size);
        for (std::size_t b = 0; b < builds_.variants.size(); ++b) {
            const auto* variant = builds_.variants[b];
            const char* name = lurvo::detail::cpu::instruction_set_name(variant->instruction_set);
            for (std::size_t first = 0; first < n; first += lurvo::detail::sin_cos_block_size) {
                const std::size_t count = std::min(lurvo::detail::sin_cos_block_size, n - first);
                variant->kernels.fast(&angles[first], count, &sines_[first], &cosines_[first],
                                      refused_.data());
                for (std::size_t i = 0; i < count; ++i) {
                    SinCos got{sines_[first + i], cosines_[first + i]};
                    if (refused_[i] != 0) {
                        ++tally_.refused[b];
                        const lurvo::detail::ExactSinCos exact =
                            lurvo::detail::exact_sin_cos(angles[first + i]);
                        tally_.exact_uncertain += exact.certain ? 0 : 1;
                        got = exact.value;
                    }
                    if (!same(got, want_[first + i])) {
                        ++tally_.mismatches;
                        report_mismatch(name, angles[first + i], got, want_[first + i]);
                    }
                }
            }
        }
    }

    const Builds& builds_;
    std::size_t keep_;
    bool check_exact_;
    Reference reference_;
    Tally tally_;
    std::vector<SinCos> want_;
    std::vector<double> sines_, cosines_;
    std::vector<std::uint64_t> refused_;
};

int usage() {
    std::fprintf(stderr,
                 "usage: exhaustive_sin_cos (--all | --sample N [--seed S]) [--threads N] "
                 "[--hardest K]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool all = false;
    std::uint64_t sample = 0;
    std::uint64_t seed = 1;
    unsigned threads = std::max(1U, std::thread::hardware_concurrency());
    std::size_t keep = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--all") {
            all = true;
        } else if (arg == "--sample" && has_value) {
            sample = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--seed" && has_value) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--threads" && has_value) {
            threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--hardest" && has_value) {
            keep = std::strtoull(argv[++i], nullptr, 10);
        } else {
            return usage();
        }
    }
    if (all == (sample != 0) || threads == 0) {
        return usage();
    }

    Builds builds;
    std::printf("builds:");
    std::printf(" sin_cos (scalar)%s", all ? "" : ", exact path (every eighth angle)");
    for (const auto& variant : lurvo::detail::sin_cos_variants()) {
        const char* name = lurvo::detail::cpu::instruction_set_name(variant.instruction_set);
        if (lurvo::detail::cpu::can_run(variant.instruction_set)) {
            builds.variants.push_back(&variant);
            std::printf(", %s (%s)", name,
                        lurvo::detail::cpu::fuses_multiply_adds(variant.instruction_set) ? "fused"
                                                                                         : "plain");
        } else {
            std::printf(", %s not run by this processor", name);
        }
    }
    std::printf("\n");
    std::fflush(stdout);

    // Work in chunks of v: the lattice v >= 0, then the wrapped v > 180000000; in a sample,
    // chunks of random v.
    constexpr std::int64_t chunk = 1 << 16;
    constexpr std::int64_t lattice_end = std::int64_t{1} << 31;  // v = 0 .. 2^31 - 1 (and -v)
    constexpr std::int64_t wrap_first = 180000001;
    const std::int64_t lattice_chunks = lattice_end / chunk;
    const std::int64_t wrapped_chunks = (lattice_end - wrap_first + chunk - 1) / chunk;
    const std::int64_t sample_chunk = 4096;
    const std::int64_t total_chunks =
        all ? lattice_chunks + wrapped_chunks
            : static_cast<std::int64_t>((sample + sample_chunk - 1) / sample_chunk);
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> done{0};
    std::vector<Tally> tallies(threads);
    const auto start = std::chrono::steady_clock::now();

    const auto work = [&](unsigned index) {
        Checker checker(builds, keep, !all);
        std::vector<double> angles;
        std::vector<double> symmetric_angles;
        for (;;) {
            const std::int64_t c = next.fetch_add(1);
            if (c >= total_chunks) {
                break;
            }
            angles.clear();
            if (all && c < lattice_chunks) {
                // v = 0 has no negative of its own: its negative -0 is not an angle of the set
                // (the product gives +0), so v = 0 is checked alone.
                for (std::int64_t v = c * chunk; v < (c + 1) * chunk; ++v) {
                    if (v != 0) {
                        angles.push_back(lattice_angle(v));
                    }
                }
                checker.check(angles, true);
                if (c == 0) {
                    // v = -2^31 has no positive counterpart among 32-bit integers.
                    checker.check({lattice_angle(0), lattice_angle(INT32_MIN)}, false);
                }
            } else if (all) {
                const std::int64_t first = wrap_first + (c - lattice_chunks) * chunk;
                const std::int64_t end = std::min(first + chunk, lattice_end);
                for (std::int64_t v = first; v < end; ++v) {
                    if (wrapped_is_new(v)) {
                        angles.push_back(wrapped_angle(v));
                    }
                }
                checker.check(angles, false);
            } else {
                std::mt19937_64 random(seed * 1000003U + static_cast<std::uint64_t>(c));
                const std::uint64_t begin = static_cast<std::uint64_t>(c) * sample_chunk;
                const std::uint64_t count = std::min<std::uint64_t>(sample_chunk, sample - begin);
                for (std::uint64_t i = 0; i < count; ++i) {
                    const auto v = static_cast<std::int32_t>(random());
                    // One in eight a wrapped longitude, whenever v is beyond the later limit.
                    if (i % 8 == 0 && v > 180000000 && wrapped_is_new(v)) {
                        angles.push_back(wrapped_angle(v));
                    } else {
                        angles.push_back(lattice_angle(v));
                    }
                }
                checker.check(angles, false);
            }
            const std::int64_t finished = done.fetch_add(1) + 1;
            if (all && finished % 4096 == 0) {
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const std::lock_guard<std::mutex> lock(print_mutex);
                std::printf("%" PRId64 " of %" PRId64 " chunks, %.0f s\n", finished, total_chunks,
                            seconds);
                std::fflush(stdout);
            }
        }
        tallies[index] = std::move(checker.tally());
    };
    // Each thread frees MPFR's caches of its own when it ends (constants such as pi).
    const auto worker = [&](unsigned index) {
        work(index);
        mpfr_free_cache();
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back(worker, t);
    }
    for (std::thread& t : pool) {
        t.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    Tally total;
    total.refused.assign(builds.variants.size(), 0);
    for (const Tally& t : tallies) {
        total.merge(t);
    }
    std::printf("%s: %" PRIu64 " angles%s (MPFR evaluated %" PRIu64 "%s; %" PRIu64
                " of them decided at 256 bits), %u threads, %.1f s\n",
                all ? "the whole set" : "sample", total.angles,
                all ? ", each a distinct double" : "", total.distinct,
                all ? ", the lattice's negatives by symmetry" : "", total.widened, threads,
                seconds);
    for (std::size_t b = 0; b < builds.variants.size(); ++b) {
        std::printf("  %s refused %" PRIu64 " (%.3g of the angles) to the exact path\n",
                    lurvo::detail::cpu::instruction_set_name(builds.variants[b]->instruction_set),
                    total.refused[b],
                    static_cast<double>(total.refused[b]) / static_cast<double>(total.angles));
    }
    if (!all) {
        std::printf("  exact path alone on %" PRIu64 " angles\n", total.exact_checked);
    }
    std::printf("  exact-path results not certain: %" PRIu64 "\n", total.exact_uncertain);
    std::printf("  nearest a midpoint, results by floor(-log2(distance in ulps)):\n");
    for (int i = 0; i < 80; ++i) {
        if (total.histogram[i] != 0) {
            std::printf("    2^-%d: %" PRIu64 "\n", i, total.histogram[i]);
        }
    }
    if (keep != 0) {
        std::sort(total.hardest.begin(), total.hardest.end(),
                  [](const Hard& a, const Hard& b) { return a.distance < b.distance; });
        total.hardest.resize(std::min(keep, total.hardest.size()));
        std::printf("  the %zu results nearest a midpoint:\n", total.hardest.size());
        for (const Hard& h : total.hardest) {
            std::printf("    {%a, %s, 0x%016" PRIx64 "},  // 2^%.2f ulp\n", h.angle,
                        h.cosine ? "true" : "false", bits_of(h.value), std::log2(h.distance));
        }
    }
    std::printf("%" PRIu64 " mismatches\n", total.mismatches);
    return total.mismatches == 0 && total.exact_uncertain == 0 ? 0 : 1;
}
