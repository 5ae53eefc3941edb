// Writes a deterministic synthetic shoreline file: wobbly islands scattered over the globe
// until the requested number of vertices is reached, or, with --places or --polygon-points,
// polygons of vertices drawn from one kind of place on the globe. The same arguments always give
// the same bytes.
//
//   make_shoreline [--places KIND] [--polygon-points N] OUTPUT VERTICES [SEED]   (SEED 1 if left
//   out)
//
// Example: make_shoreline coast.b 10000000 writes about 80 MB; data/synthetic_islands.b is
// make_shoreline data/synthetic_islands.b 20000. make_shoreline --polygon-points 1 dots.b 1000000
// writes a million polygons of one vertex each (44 MB), the shape whose cost is the polygon's
// rather than the vertex's.
//
// The places, for timing a conversion by where its vertices lie or by the size of its polygons
// (bench/run_benchmarks.py): polygons of N vertices (a million when --polygon-points is left out;
// the last holds what is left when N does not divide VERTICES), the first with its wrap flag
// clear, the others with it set, so that longitudes beyond 180 degrees wrap in every polygon but
// the first. KIND (random when left out) is
//   random         longitude and latitude uniform on the globe, each to a millionth of a degree;
//   antimeridian   longitude -180 or 180 degrees, latitude uniform;
//   poles          latitude -90 or 90 degrees, longitude uniform;
//   quarters       both multiples of 90 degrees: longitude -180 to 270, latitude -90 to 90.
//
// Each island is drawn as one of two kinds (see append_island):
// - about one in twenty is centred between 175 and 185 degrees east, has its wrap flag set, and
//   keeps its longitudes as drawn, continuous across the antimeridian: its vertices east of the
//   antimeridian are stored beyond 180 degrees (up to about 197), and the converter turns them
//   back by a full turn (in every polygon but the first, whose limit is 270 degrees);
// - every other one is centred anywhere in [-180, 180) and has its wrap flag clear. A vertex
//   drawn east of 180 degrees is stored 360 degrees less, just east of -180, so the ring of an
//   island that reaches past 180 jumps across the map; a vertex drawn west of -180 is stored as
//   drawn, below -180. The converter takes both as they are, and either way the point lands on
//   the sphere where it was drawn.
// A draw decides how many islands are of the first kind: the 55 of data/synthetic_islands.b
// happen to hold none, so no polygon there has the wrap flag, although two of them (ids 38 and
// 52) reach across the antimeridian in the second kind's way.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace {

// splitmix64: small, fast, and the same sequence on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31U);
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11U) * 0x1p-53; }

    double between(double low, double high) { return low + (high - low) * unit(); }

  private:
    std::uint64_t state_;
};

void put_be32(std::vector<unsigned char>& out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    out.push_back(static_cast<unsigned char>(u >> 24U));
    out.push_back(static_cast<unsigned char>(u >> 16U));
    out.push_back(static_cast<unsigned char>(u >> 8U));
    out.push_back(static_cast<unsigned char>(u));
}

void put_be16(std::vector<unsigned char>& out, std::int16_t value) {
    const auto u = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<unsigned char>(u >> 8U));
    out.push_back(static_cast<unsigned char>(u));
}

std::int32_t to_micro_degrees(double degrees) {
    return static_cast<std::int32_t>(std::lround(degrees * 1e6));
}

// One island: a closed ring of `count` vertices around (center_lon, center_lat).
void append_island(std::vector<unsigned char>& out, Random& random, std::int32_t id,
                   std::int32_t count) {
    const bool crosses_antimeridian = random.unit() < 0.05;
    const double center_lon =
        crosses_antimeridian ? random.between(175.0, 185.0) : random.between(-180.0, 180.0);
    const double center_lat = random.between(-75.0, 75.0);
    const double radius = random.between(0.05, 8.0);
    const double wobble = random.between(0.05, 0.4);
    const double phase = random.between(0.0, 6.283185307179586);

    put_be32(out, id);
    put_be32(out, count);
    // Bounding-box-like attributes: not read by the converter, but plausible.
    put_be32(out, to_micro_degrees(center_lon - radius));
    put_be32(out, to_micro_degrees(center_lon + radius));
    put_be32(out, to_micro_degrees(center_lat - radius));
    put_be32(out, to_micro_degrees(center_lat + radius));
    put_be32(out, 1);
    put_be32(out, id);
    put_be16(out, static_cast<std::int16_t>(crosses_antimeridian ? 1 : 0));
    put_be16(out, 0);

    for (std::int32_t i = 0; i < count; ++i) {
        const double angle = 6.283185307179586 * static_cast<double>(i) / count;
        const double r =
            radius * (1.0 + wobble * std::sin(5.0 * angle + phase) + 0.05 * random.unit());
        double lon = center_lon + r * std::cos(angle);
        const double lat =
            std::fmax(-90.0, std::fmin(90.0, center_lat + 0.6 * r * std::sin(angle)));
        // Without the wrap flag a vertex east of 180 degrees is stored a full turn lower (one
        // west of -180 is not folded); with the flag it stays beyond 180.
        if (!crosses_antimeridian && lon > 180.0) {
            lon -= 360.0;
        }
        put_be32(out, to_micro_degrees(lon));
        put_be32(out, to_micro_degrees(lat));
    }
}

enum class Places { random, antimeridian, poles, quarters };

bool parse_places(const char* text, Places& places) {
    const std::string name = text;
    if (name == "random") {
        places = Places::random;
    } else if (name == "antimeridian") {
        places = Places::antimeridian;
    } else if (name == "poles") {
        places = Places::poles;
    } else if (name == "quarters") {
        places = Places::quarters;
    } else {
        return false;
    }
    return true;
}

// An integer uniform in [low, high].
std::int32_t uniform(Random& random, std::int32_t low, std::int32_t high) {
    const auto span = static_cast<std::uint64_t>(std::int64_t{high} - low) + 1;
    return static_cast<std::int32_t>(low + static_cast<std::int64_t>(random.next() % span));
}

// One polygon of `count` vertices of the kind `places`; its attributes are all zero.
void append_places(std::vector<unsigned char>& out, Random& random, Places places, std::int32_t id,
                   std::int32_t count, std::int16_t wrap_flag) {
    constexpr std::int32_t quarter = 90000000;
    put_be32(out, id);
    put_be32(out, count);
    for (int i = 0; i < 6; ++i) {
        put_be32(out, 0);
    }
    put_be16(out, wrap_flag);
    put_be16(out, 0);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t lon = uniform(random, -2 * quarter, 2 * quarter);
        std::int32_t lat = uniform(random, -quarter, quarter);
        if (places == Places::antimeridian) {
            lon = uniform(random, 0, 1) == 0 ? -2 * quarter : 2 * quarter;
        } else if (places == Places::poles) {
            lat = uniform(random, 0, 1) == 0 ? -quarter : quarter;
        } else if (places == Places::quarters) {
            lon = uniform(random, -2, 3) * quarter;
            lat = uniform(random, -1, 1) * quarter;
        }
        put_be32(out, lon);
        put_be32(out, lat);
    }
}

// The whole of `text` as a decimal number; false for anything else, an empty text or a value
// out of range.
template <typename Number>
bool parse_number(const char* text, Number& value) {
    const char* const end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    return text != end && error == std::errc() && last == end;
}

}  // namespace

int main(int argc, char** argv) {
    // The options, anywhere among the operands.
    bool by_places = false;
    Places places = Places::random;
    std::int32_t polygon_points = 1000000;
    std::vector<char*> operands{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--places") == 0) {
            if (!has_value || !parse_places(argv[i + 1], places)) {
                std::fputs("make_shoreline: KIND must be random, antimeridian, poles or quarters\n",
                           stderr);
                return 2;
            }
            by_places = true;
            ++i;
        } else if (std::strcmp(argv[i], "--polygon-points") == 0) {
            if (!has_value || !parse_number(argv[i + 1], polygon_points) || polygon_points < 1) {
                std::fputs("make_shoreline: --polygon-points takes a count of one or more\n",
                           stderr);
                return 2;
            }
            by_places = true;
            ++i;
        } else {
            operands.push_back(argv[i]);
        }
    }
    argc = static_cast<int>(operands.size());
    argv = operands.data();
    if (argc < 3 || argc > 4) {
        std::fputs(
            "usage: make_shoreline [--places KIND] [--polygon-points N] OUTPUT VERTICES "
            "[SEED]\n",
            stderr);
        return 2;
    }
    long long vertices = 0;
    std::uint64_t seed = 1;
    if (!parse_number(argv[2], vertices) || vertices < 0) {
        std::fputs("make_shoreline: VERTICES must be a count of zero or more\n", stderr);
        return 2;
    }
    if (argc == 4 && !parse_number(argv[3], seed)) {
        std::fputs("make_shoreline: SEED must be a number\n", stderr);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    Random random(seed);
    std::vector<unsigned char> block;
    long long remaining = vertices;
    std::int32_t id = 0;
    while (remaining > 0) {
        block.clear();
        if (by_places) {
            const long long most = polygon_points;
            const auto count = static_cast<std::int32_t>(most < remaining ? most : remaining);
            append_places(block, random, places, id, count,
                          static_cast<std::int16_t>(id == 0 ? 0 : 1));
            ++id;
            remaining -= count;
        } else {
            // Mostly small islands, now and then a long coastline.
            const long long wanted = random.unit() < 0.02
                                         ? 20000 + static_cast<long long>(random.next() % 80000)
                                         : 3 + static_cast<long long>(random.next() % 400);
            const auto count = static_cast<std::int32_t>(wanted < remaining ? wanted : remaining);
            append_island(block, random, id++, count);
            remaining -= count;
        }
        if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) {
            std::perror(argv[1]);
            std::fclose(file);
            return 1;
        }
    }
    if (std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
