// lurvo's sine and cosine (src/geometry/sin_cos.h) held against MPFR on every angle that
// to_unit_vector forms, under any east limit: all of them, or a random sample, in threads. A
// developer's check and CI's sampled run; MPFR is its reference, never a part of the library.
//
//   exhaustive_sin_cos --all [--threads N]          every angle of the set (minutes on 15 cores)
//   exhaustive_sin_cos --sample N [--seed S]        N random angles of the set, and the angles at
//                                                   the multiples of 90 degrees
//   ... --hardest K                                 print the K angles nearest a rounding midpoint
//
// The set: a(v) = (v * 0.000001) * r for every 32-bit v (r the double nearest pi/180), and
// w(v) = ((v * 0.000001) - 360) * r for every v above the lowest 32-bit integer, which wraps
// under every east limit below it (the limits of a conversion, 270000000 and 180000000, give
// subsets), counted once where w(v) is a double that no a(v') is (a(v) is increasing in v, so
// w(v) can only equal a(v - 360000000) or a neighbour, where those are 32-bit). a(-v) = -a(v),
// so MPFR computes the lattice for v >= 0 and each path is checked on a(v) and a(-v).
//
// For each angle: MPFR's sine and cosine at 128 bits, rounded to double (and at 256 bits where
// the 128-bit value lies within 2^-70 ulp of a midpoint, where its rounding could differ from
// the exact value's), and the distance of the exact value to the nearest rounding midpoint in
// ulps. Checked bit for bit: sin_cos (the scalar function); the exact path alone, which must
// also certify each result; and for every build of the vector kernels that this processor runs,
// its table path with the refused angles settled (how many it refused is counted) and its two
// vertex loops, to_unit_vectors from points and from coordinate rows, on the vertices that form
// the angle: (v, 0) and (0, v) for a(v), (v, 0) wrapped for w(v), whose components are the
// sine and cosine themselves (times 1, or a cosine times 1 and a sine). Exit status 0 when
// nothing differs and the exact path certified every result.
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cpu/cpu_dispatch.h"
#include "geometry/angles.h"
#include "geometry/exact_sin_cos.h"
#include "geometry/sin_cos.h"
#include "geometry/sin_cos_testing.h"
#include "geometry/unit_vector.h"

namespace {

using lurvo::detail::SinCos;

constexpr std::int64_t lowest = INT32_MIN;
constexpr std::int64_t highest = INT32_MAX;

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
    for (std::int64_t near = v - 360000001; near <= v - 359999999; ++near) {
        if (near >= lowest && near <= highest && w == lattice_angle(near)) {
            return false;
        }
    }
    return true;
}

std::uint64_t bits_of(double d) {
    return std::bit_cast<std::uint64_t>(d);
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
    // the doubles around y, in their ulps. A zero (the sine of the angle 0) is a double itself,
    // half an ulp from every midpoint; it has no exponent to scale by.
    double midpoint_distance(mpfr_t y) {
        if (mpfr_zero_p(y) != 0) {
            return 0.5;
        }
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

// The builds of the vector kernels that this processor runs, each with its table path and its
// vertex loops.
struct Build {
    const char* name;
    const lurvo::detail::TablePathKernels* table_path;
    const lurvo::detail::VertexLoopKernels* vertex_loops;
};

struct Tally {
    std::uint64_t angles = 0;            // angles checked (each sign of a lattice angle counts)
    std::uint64_t distinct = 0;          // distinct doubles of the set among them
    std::uint64_t mismatches = 0;        // results of any path that differ from MPFR's
    std::uint64_t widened = 0;           // angles MPFR had to decide at 256 bits
    std::uint64_t exact_uncertain = 0;   // exact-path results it could not certify
    std::vector<std::uint64_t> refused;  // per build
    std::uint64_t histogram[80] = {};    // floor(-log2(distance)), both functions
    std::vector<Hard> hardest;

    void merge(const Tally& o) {
        angles += o.angles;
        distinct += o.distinct;
        mismatches += o.mismatches;
        widened += o.widened;
        exact_uncertain += o.exact_uncertain;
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

void report_mismatch(const char* path, const char* build, double a, SinCos got, SinCos want) {
    const std::lock_guard<std::mutex> lock(print_mutex);
    std::printf("MISMATCH %s %s angle %a: sin %a cos %a, MPFR %a %a\n", path, build, a, got.sine,
                got.cosine, want.sine, want.cosine);
}

bool same(SinCos a, SinCos b) {
    return bits_of(a.sine) == bits_of(b.sine) && bits_of(a.cosine) == bits_of(b.cosine);
}

// An angle of the set and the coordinate that forms it: a(v), or w(v) when `wrapped`.
struct Angle {
    double value;
    std::int32_t v;
    bool wrapped;
};

class Checker {
  public:
    Checker(const std::vector<Build>& builds, std::size_t keep) : builds_(builds), keep_(keep) {
        tally_.refused.assign(builds.size(), 0);
    }

    // Checks the angles of `angles`; `symmetric` adds each one's negative, a(-v) = -a(v).
    void check(const std::vector<Angle>& angles, bool symmetric) {
        const std::size_t n = angles.size();
        want_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            double ds = 0;
            double dc = 0;
            bool widened = false;
            want_[i] = reference_.evaluate(angles[i].value, ds, dc, widened);
            tally_.widened += widened ? 1 : 0;
            note(ds, angles[i].value, false, want_[i].sine);
            note(dc, angles[i].value, true, want_[i].cosine);
        }
        tally_.distinct += n;
        check_signed(angles);
        if (symmetric) {
            std::vector<Angle> negated(angles);
            for (std::size_t i = 0; i < n; ++i) {
                negated[i].value = -angles[i].value;
                negated[i].v = -angles[i].v;
                want_[i].sine = -want_[i].sine;
            }
            check_signed(negated);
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

    void expect(const char* path, const char* build, double a, SinCos got, SinCos want) {
        if (!same(got, want)) {
            ++tally_.mismatches;
            report_mismatch(path, build, a, got, want);
        }
    }

    // The scalar function and the exact path alone, each angle by itself.
    void check_scalar(const std::vector<Angle>& angles) {
        for (std::size_t i = 0; i < angles.size(); ++i) {
            const double a = angles[i].value;
            expect("sin_cos", "scalar", a, lurvo::detail::sin_cos(a), want_[i]);
            const lurvo::detail::ExactSinCos exact = lurvo::detail::exact_sin_cos(a);
            tally_.exact_uncertain += exact.certain ? 0 : 1;
            expect("exact path", "alone", a, exact.value, want_[i]);
        }
    }

    // A build's table path, counting its refusals, and the refused angles settled.
    void check_table_path(const Build& build, std::size_t b, const std::vector<Angle>& angles) {
        constexpr std::size_t block = lurvo::detail::table_path_block_size;
        const std::size_t n = angles.size();
        values_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            values_[i] = angles[i].value;
        }
        sines_.resize(n);
        cosines_.resize(n);
        refused_.resize(block);
        for (std::size_t first = 0; first < n; first += block) {
            const std::size_t count = std::min(block, n - first);
            build.table_path->table_path(&values_[first], count, &sines_[first], &cosines_[first],
                                         refused_.data());
            for (std::size_t i = 0; i < count; ++i) {
                tally_.refused[b] += refused_[i] != 0 ? 1U : 0U;
            }
            lurvo::detail::settle_refused(&values_[first], count, refused_.data(), &sines_[first],
                                          &cosines_[first]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            expect("table path", build.name, values_[i], {sines_[i], cosines_[i]}, want_[i]);
        }
    }

    // A build's vertex loops on the vertices that form the angles: (v, 0) and (0, v) for a
    // lattice angle, whose components are cos a * 1, sin a * 1, sin 0 and cos 0 * cos a,
    // sin 0 * cos a, sin a; (v, 0) wrapped under the lowest east limit for a wrapped one.
    void check_vertex_loops(const Build& build, const std::vector<Angle>& angles) {
        const std::size_t n = angles.size();
        const SinCos zero{0.0, 1.0};  // sin and cos of the angle of a zero coordinate, +0
        for (const bool wrapped : {false, true}) {
            points_.clear();
            expected_.clear();
            index_.clear();
            for (std::size_t i = 0; i < n; ++i) {
                if (angles[i].wrapped != wrapped) {
                    continue;
                }
                const std::int32_t v = angles[i].v;
                const SinCos& want = want_[i];
                points_.push_back({v, 0});
                expected_.push_back({want, zero});
                index_.push_back(i);
                if (!wrapped) {
                    points_.push_back({0, v});
                    expected_.push_back({zero, want});
                    index_.push_back(i);
                }
            }
            const std::int16_t wrap_flag = wrapped ? 1 : 0;
            const auto limit = static_cast<std::int32_t>(lowest);
            vectors_.resize(points_.size());
            lurvo::detail::unit_vectors_with(*build.vertex_loops, points_, wrap_flag, limit,
                                             vectors_.data());
            longitudes_.resize(points_.size());
            latitudes_.resize(points_.size());
            for (std::size_t i = 0; i < points_.size(); ++i) {
                longitudes_[i] = points_[i].longitude;
                latitudes_[i] = points_[i].latitude;
            }
            rows_.resize(3 * points_.size());
            lurvo::detail::unit_vector_rows_with(*build.vertex_loops, longitudes_.data(),
                                                 latitudes_.data(), points_.size(), wrap_flag,
                                                 limit, rows_.data());
            for (std::size_t i = 0; i < points_.size(); ++i) {
                const auto& [of_lambda, of_phi] = expected_[i];
                const double k = of_phi.cosine;
                const double want[3] = {of_lambda.cosine * k, of_lambda.sine * k, of_phi.sine};
                const double got[3] = {vectors_[i].x, vectors_[i].y, vectors_[i].z};
                for (std::size_t c = 0; c < 3; ++c) {
                    if (bits_of(got[c]) != bits_of(want[c]) ||
                        bits_of(rows_[3 * i + c]) != bits_of(want[c])) {
                        ++tally_.mismatches;
                        const std::lock_guard<std::mutex> lock(print_mutex);
                        std::printf(
                            "MISMATCH vertex loop %s at %d, %d%s (angle %a): component %zu "
                            "%a and %a, MPFR's %a\n",
                            build.name, points_[i].longitude, points_[i].latitude,
                            wrapped ? " wrapped" : "", angles[index_[i]].value, c, got[c],
                            rows_[3 * i + c], want[c]);
                    }
                }
            }
        }
    }

    void check_signed(const std::vector<Angle>& angles) {
        tally_.angles += angles.size();
        check_scalar(angles);
        for (std::size_t b = 0; b < builds_.size(); ++b) {
            check_table_path(builds_[b], b, angles);
            check_vertex_loops(builds_[b], angles);
        }
    }

    const std::vector<Build>& builds_;
    std::size_t keep_;
    Reference reference_;
    Tally tally_;
    std::vector<SinCos> want_;
    std::vector<double> values_, sines_, cosines_, rows_;
    std::vector<std::uint64_t> refused_;
    std::vector<lurvo::ShorePoint> points_;
    std::vector<std::pair<SinCos, SinCos>> expected_;  // of lambda, of phi
    std::vector<std::size_t> index_;
    std::vector<lurvo::UnitVector> vectors_;
    std::vector<std::int32_t> longitudes_, latitudes_;
};

int usage() {
    std::fprintf(stderr,
                 "usage: exhaustive_sin_cos (--all | --sample N [--seed S]) [--threads N] "
                 "[--hardest K]\n");
    return 2;
}

// The angles of the multiples of 90 degrees, lattice and wrapped, each a double of its own.
std::vector<Angle> quarter_angles() {
    std::vector<Angle> angles;
    for (std::int64_t v = -23 * std::int64_t{90000000}; v <= highest; v += 90000000) {
        angles.push_back({lattice_angle(v), static_cast<std::int32_t>(v), false});
        if (wrapped_is_new(v)) {
            angles.push_back({wrapped_angle(v), static_cast<std::int32_t>(v), true});
        }
    }
    return angles;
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

    namespace cpu = lurvo::detail::cpu;
    std::vector<Build> builds;
    std::printf("paths: sin_cos (scalar), the exact path alone");
    for (const auto& variant : lurvo::detail::vertex_loop_variants()) {
        const char* name = cpu::instruction_set_name(variant.instruction_set);
        if (cpu::can_run(variant.instruction_set)) {
            const auto* table_path = cpu::find_variant<lurvo::detail::TablePathKernels>(
                lurvo::detail::table_path_variants, variant.instruction_set);
            builds.push_back({name, &table_path->kernels, &variant.kernels});
            std::printf(", %s (%s): table path and vertex loops", name,
                        cpu::fuses_multiply_adds(variant.instruction_set) ? "fused" : "plain");
        } else {
            std::printf(", %s not run by this processor", name);
        }
    }
    std::printf("\n");
    std::fflush(stdout);

    // Work in chunks of v: the lattice v >= 0, then the wrapped v above the lowest; in a sample,
    // chunks of random v.
    constexpr std::int64_t chunk = 1 << 16;
    constexpr std::int64_t lattice_end = highest + 1;  // v = 0 .. 2^31 - 1 (and -v)
    constexpr std::int64_t wrap_first = lowest + 1;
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
        Checker checker(builds, keep);
        std::vector<Angle> angles;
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
                        angles.push_back({lattice_angle(v), static_cast<std::int32_t>(v), false});
                    }
                }
                checker.check(angles, true);
                if (c == 0) {
                    // v = -2^31 has no positive counterpart among 32-bit integers.
                    checker.check(
                        {{lattice_angle(0), 0, false},
                         {lattice_angle(lowest), static_cast<std::int32_t>(lowest), false}},
                        false);
                }
            } else if (all) {
                const std::int64_t first = wrap_first + (c - lattice_chunks) * chunk;
                const std::int64_t end = std::min(first + chunk, lattice_end);
                for (std::int64_t v = first; v < end; ++v) {
                    if (wrapped_is_new(v)) {
                        angles.push_back({wrapped_angle(v), static_cast<std::int32_t>(v), true});
                    }
                }
                checker.check(angles, false);
            } else {
                std::mt19937_64 random(seed * 1000003U + static_cast<std::uint64_t>(c));
                const std::uint64_t begin = static_cast<std::uint64_t>(c) * sample_chunk;
                const std::uint64_t count = std::min<std::uint64_t>(sample_chunk, sample - begin);
                for (std::uint64_t i = 0; i < count; ++i) {
                    const auto v = static_cast<std::int32_t>(random());
                    // One in eight a wrapped longitude, whenever that is a double of its own.
                    if (i % 8 == 0 && v > lowest && wrapped_is_new(v)) {
                        angles.push_back({wrapped_angle(v), v, true});
                    } else {
                        angles.push_back({lattice_angle(v), v, false});
                    }
                }
                if (c == 0) {
                    const std::vector<Angle> quarters = quarter_angles();
                    angles.insert(angles.end(), quarters.begin(), quarters.end());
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
    total.refused.assign(builds.size(), 0);
    for (const Tally& t : tallies) {
        total.merge(t);
    }
    std::printf("%s: %" PRIu64 " angles%s (MPFR evaluated %" PRIu64 "%s; %" PRIu64
                " of them decided at 256 bits), %u threads, %.1f s\n",
                all ? "the whole set" : "sample", total.angles,
                all ? ", each a distinct double" : "", total.distinct,
                all ? ", the lattice's negatives by symmetry" : "", total.widened, threads,
                seconds);
    for (std::size_t b = 0; b < builds.size(); ++b) {
        std::printf("  %s's table path refused %" PRIu64 " (%.3g of the angles)\n", builds[b].name,
                    total.refused[b],
                    static_cast<double>(total.refused[b]) / static_cast<double>(total.angles));
    }
    std::printf("  exact path alone on all %" PRIu64 " angles; results not certain: %" PRIu64 "\n",
                total.angles, total.exact_uncertain);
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
