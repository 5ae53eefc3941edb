// The C interface (lurvo/lurvo_c.h) against the C++ one it calls, in paired rounds whose order
// alternates (C first in even rounds, C++ first in odd ones), each pair on the same input:
//
//   to a file     lurvo_convert_file            against lurvo::convert_file, into one path
//   in memory     lurvo_convert_to_callback     against lurvo::convert_to_sink, each copying the
//                                               document into the same reserved buffer
//   vectors       lurvo_to_unit_vectors         against lurvo::to_unit_vectors, on the input's
//                                               vertices in memory, under the later east limit
//   reading       lurvo_reader_read_points      against ShorelineReader::read_point_records and
//                                               decoding, 4096 points a call into two arrays
//
//   c_interface_timing INPUT SCRATCH_DIR ROUNDS
//
// Prints for each pair the median time of either side with its lowest and highest, and the
// median of the rounds' ratios C / C++ with their lowest and highest. A client of the public
// interfaces alone. Exit status 1 when a conversion fails or the two sides' results differ.
#include <lurvo/lurvo.h>
#include <lurvo/lurvo_c.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The std::function call itself is inside the measured time, on both sides alike, so it adds the
// same small cost to each. steady_clock never runs backwards, so the difference cannot be
// negative.
double seconds_of(const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes its values by copy, so that sorting leaves the caller's vector in round order, which print
// relies on to match the two sides. An even count averages the two middle values: 4, 1, 3, 2 gives
// 2.5. The vector must not be empty; main makes sure of that by running at least one round.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One comparison: the same work through either interface, and the seconds each run took. Entry i
// of both time vectors belongs to round i, whichever side ran first in it.
struct Pair {
    const char* name;
    std::function<void()> c_side;
    std::function<void()> cxx_side;
    std::vector<double> c_times;
    std::vector<double> cxx_times;
};

// The ratio is taken round by round and the median after that, so a slow spell of the machine that
// covers both runs of a round largely cancels out. C times 2 and 4 against C++ times 1 and 4 give
// ratios 2 and 1, median 1.5, where the ratio of the medians would be 1.2. `scale` turns seconds
// into `unit`; the ratios need none.
void print(const Pair& pair, double scale, const char* unit) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < pair.c_times.size(); ++i) {
        ratios.push_back(pair.c_times[i] / pair.cxx_times[i]);
    }
    const auto spread = [scale](const std::vector<double>& values) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return std::to_string(median(values) * scale) + " (" + std::to_string(*low * scale) + "-" +
               std::to_string(*high * scale) + ")";
    };
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    // The strings that spread returns are temporaries; they live until the whole printf call is
    // done, so their c_str() pointers hold.
    std::printf("  %-10s C %s %s   C++ %s %s   C / C++ %.4f (%.4f-%.4f)\n", pair.name,
                spread(pair.c_times).c_str(), unit, spread(pair.cxx_times).c_str(), unit,
                median(ratios), *low, *high);
}

// A document copied into memory reserved beforehand, so that neither side allocates.
struct Buffer {
    std::vector<char> bytes;
    std::size_t used = 0;
    bool take(const char* data, std::size_t size) {
        // `used` never exceeds the buffer's size, so this subtraction cannot wrap, while used +
        // size could. With 10 bytes, 8 of them used, a piece of 3 is refused and `used` stays 8.
        if (bytes.size() - used < size) {
            return false;
        }
        std::memcpy(bytes.data() + used, data, size);
        used += size;
        return true;
    }
};

// The C interface passes state through an untyped pointer: `context` is the Buffer given to
// lurvo_convert_to_callback. 1 reports the piece as taken, 0 as refused, like the bool of the C++
// sink.
int take_bytes(void* context, const char* bytes, std::size_t size) {
    return static_cast<Buffer*>(context)->take(bytes, size) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: c_interface_timing INPUT SCRATCH_DIR ROUNDS\n", stderr);
        return 2;
    }
    const char* input = argv[1];
    const std::string output = std::string(argv[2]) + "/output.xml";
    // strtol gives 0 for text that is not a number, so such an argument, like 0 or a negative one,
    // runs a single round.
    const int rounds = std::max(1, static_cast<int>(std::strtol(argv[3], nullptr, 10)));
    // Set by any run of the work below and never cleared, so one failure in any round is still
    // seen after the last.
    bool failed = false;

    // The document's size, for the buffer; and the input's vertices, for the vectors.
    std::size_t document_size = 0;
    auto count = [&document_size](std::string_view bytes) {
        document_size += bytes.size();
        return true;
    };
    if (!lurvo::convert_to_sink(input, lurvo::ByteSink(count)).ok()) {
        std::fprintf(stderr, "%s does not convert\n", input);
        return 1;
    }
    std::vector<lurvo::ShorePoint> points;
    {
        lurvo::ShorelineReader reader;
        lurvo::PolygonHeader header;
        if (!reader.open(input)) {
            return 1;
        }
        lurvo::ShorePoint point;
        while (reader.read_header(header)) {
            // The count is tested before the read, so no point is read past the polygon's end, and
            // a count of zero or less reads none.
            for (std::int32_t i = 0; i < header.point_count && reader.read_point(point); ++i) {
                points.push_back(point);
            }
        }
    }
    std::vector<std::int32_t> longitudes;
    std::vector<std::int32_t> latitudes;
    for (const lurvo::ShorePoint& point : points) {
        longitudes.push_back(point.longitude);
        latitudes.push_back(point.latitude);
    }
    // Vertex i takes the places 3i, 3i + 1 and 3i + 2 here. Both outputs get their full size now,
    // outside the timed work.
    std::vector<double> c_xyz(3 * points.size());
    std::vector<lurvo::UnitVector> cxx_vectors(points.size());

    // Exactly the size counted above: a side that delivers even one byte more is refused by take,
    // and one that delivers less is caught by the check of `used` at the end.
    Buffer c_buffer{std::vector<char>(document_size), 0};
    Buffer cxx_buffer{std::vector<char>(document_size), 0};
    std::vector<std::int32_t> read_longitudes(4096);
    std::vector<std::int32_t> read_latitudes(4096);
    std::uint64_t c_read = 0;
    std::uint64_t cxx_read = 0;

    // The work captures the locals above by reference, so they must outlive this vector. The
    // printing at the end picks the pairs by position, so their order here matters.
    std::vector<Pair> pairs;
    pairs.push_back({"to a file",
                     [&] { failed |= lurvo_convert_file(input, output.c_str(), nullptr) != 0; },
                     [&] { failed |= !lurvo::convert_file(input, output.c_str()).ok(); },
                     {},
                     {}});
    pairs.push_back({"in memory",
                     [&] {
                         // Each run writes from the start again; the final comparison therefore
                         // sees the last round's document.
                         c_buffer.used = 0;
                         failed |= lurvo_convert_to_callback(input, take_bytes, &c_buffer, nullptr,
                                                             nullptr) != 0;
                     },
                     [&] {
                         cxx_buffer.used = 0;
                         auto take = [&cxx_buffer](std::string_view bytes) {
                             return cxx_buffer.take(bytes.data(), bytes.size());
                         };
                         failed |= !lurvo::convert_to_sink(input, lurvo::ByteSink(take)).ok();
                     },
                     {},
                     {}});
    pairs.push_back(
        {"vectors",
         [&] {
             lurvo_to_unit_vectors(longitudes.data(), latitudes.data(), points.size(), 1,
                                   LURVO_LATER_EAST_LIMIT, c_xyz.data());
         },
         [&] { lurvo::to_unit_vectors(points, 1, lurvo::later_east_limit, cxx_vectors); },
         {},
         {}});
    pairs.push_back({"reading",
                     [&] {
                         c_read = 0;
                         lurvo_reader* reader = lurvo_reader_open(input, nullptr);
                         lurvo_polygon_header header;
                         while (lurvo_reader_next_polygon(reader, &header, nullptr) == 1) {
                             std::size_t arrived;
                             // Asks until nothing arrives, so the end of a polygon shows only in a
                             // call that returns 0. The C++ side counts against the header
                             // instead: 5000 points are asked for as 4096 and then 904.
                             while ((arrived = lurvo_reader_read_points(
                                         reader, read_longitudes.data(), read_latitudes.data(),
                                         read_longitudes.size(), nullptr)) > 0) {
                                 c_read += arrived;
                             }
                         }
                         lurvo_reader_close(reader);
                     },
                     [&] {
                         cxx_read = 0;
                         lurvo::ShorelineReader reader;
                         lurvo::PolygonHeader header;
                         failed |= !reader.open(input);
                         while (reader.read_header(header)) {
                             for (std::int32_t done = 0; done < header.point_count;) {
                                 const lurvo::PointRecords records =
                                     reader.read_point_records(std::min<std::size_t>(
                                         read_longitudes.size(),
                                         static_cast<std::size_t>(header.point_count - done)));
                                 for (std::size_t i = 0; i < records.count; ++i) {
                                     // Decoded here because the records come undecoded, while the
                                     // C call fills the arrays with finished values.
                                     const lurvo::ShorePoint point = records.point(i);
                                     read_longitudes[i] = point.longitude;
                                     read_latitudes[i] = point.latitude;
                                 }
                                 cxx_read += records.count;
                                 done += static_cast<std::int32_t>(records.count);
                                 // Without this, `done` might never reach the header's count.
                                 if (records.cut_short) {
                                     break;
                                 }
                             }
                         }
                     },
                     {},
                     {}});

    for (int round = 0; round < rounds; ++round) {
        for (Pair& pair : pairs) {
            // Whatever the first run of a pair leaves warm, such as caches, helps the second, so
            // the sides take turns.
            if (round % 2 == 0) {
                pair.c_times.push_back(seconds_of(pair.c_side));
                pair.cxx_times.push_back(seconds_of(pair.cxx_side));
            } else {
                pair.cxx_times.push_back(seconds_of(pair.cxx_side));
                pair.c_times.push_back(seconds_of(pair.c_side));
            }
        }
    }

    // Both sides must have done the same work.
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    bool same_vectors = true;
    for (std::size_t i = 0; i < points.size(); ++i) {
        same_vectors = same_vectors && bits(c_xyz[3 * i]) == bits(cxx_vectors[i].x) &&
                       bits(c_xyz[3 * i + 1]) == bits(cxx_vectors[i].y) &&
                       bits(c_xyz[3 * i + 2]) == bits(cxx_vectors[i].z);
    }
    // The sizes are tested before memcmp, so it compares only bytes that both sides wrote in their
    // last run.
    if (failed || c_buffer.used != document_size || cxx_buffer.used != document_size ||
        std::memcmp(c_buffer.bytes.data(), cxx_buffer.bytes.data(), document_size) != 0 ||
        !same_vectors || c_read != points.size() || cxx_read != points.size()) {
        std::fputs("the C and the C++ sides did not give the same results\n", stderr);
        return 1;
    }
    std::printf(
        "C interface against C++, %zu vertices, %zu bytes of document, %d paired rounds, "
        "medians (lowest-highest):\n",
        points.size(), document_size, rounds);
    print(pairs[0], 1e3, "ms");
    print(pairs[1], 1e3, "ms");
    // From seconds a run to nanoseconds a vertex: with 1,000,000 vertices the scale is 1000, and
    // 0.002 s prints as 2. The lower bound of 1 avoids a division by zero for an input without
    // points.
    print(pairs[2], 1e9 / static_cast<double>(std::max<std::size_t>(1, points.size())),
          "ns/vertex");
    print(pairs[3], 1e9 / static_cast<double>(std::max<std::size_t>(1, points.size())),
          "ns/vertex");
    return 0;
}
