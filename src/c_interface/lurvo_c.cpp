// The C interface (lurvo/lurvo_c.h) over the C++ library: every function translates, C values in,
// codes and handles out, and calls the C++ interface for the work; nothing here converts, reads,
// computes or formats by itself. The sentences are the C++ results' own, or composed by the
// message catalogue from the same outcomes where the C++ result is no conversion's (a reader's).
#include "lurvo/lurvo_c.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "conversion/sentences.h"
#include "lurvo/conversion.h"
#include "lurvo/coordinate_format.h"
#include "lurvo/shoreline_reader.h"
#include "lurvo/unit_vector.h"
#include "lurvo/version.h"

static_assert(LURVO_MAX_COORDINATE_LENGTH == lurvo::max_coordinate_length);
static_assert(LURVO_FIRST_EAST_LIMIT == lurvo::first_east_limit);
static_assert(LURVO_LATER_EAST_LIMIT == lurvo::later_east_limit);
static_assert(static_cast<int>(lurvo::Outcome::converted) == LURVO_CONVERTED);
static_assert(static_cast<int>(lurvo::Outcome::not_enough_memory) == LURVO_NOT_ENOUGH_MEMORY);
static_assert(static_cast<int>(lurvo::Outcome::input_not_found) == LURVO_INPUT_NOT_FOUND);
static_assert(static_cast<int>(lurvo::Outcome::input_is_output) == LURVO_INPUT_IS_OUTPUT);
static_assert(static_cast<int>(lurvo::Outcome::point_cut_short) == LURVO_POINT_CUT_SHORT);
static_assert(static_cast<int>(lurvo::Outcome::header_read_error) == LURVO_HEADER_READ_ERROR);
static_assert(static_cast<int>(lurvo::Outcome::write_failed) == LURVO_WRITE_FAILED);

namespace {

// Everything a call reports but its sentence.
struct Report {
    int outcome = LURVO_CONVERTED;
    int system_error = 0;
    std::int32_t polygon_id = 0;
    std::int32_t point_index = 0;
    std::uint64_t polygon_count = 0;
    std::uint64_t point_count = 0;
    std::uint32_t trailing_bytes = 0;
};

}  // namespace

// What the last call given the handle did. The message is the handle's own string, so that it
// outlives the caller's paths and needs no thread-local storage; empty after a failure only
// when there was no memory for it (read then as "Not enough memory.", as the C++ result reads).
struct lurvo_error {
    Report what;
    std::string message;
};

// A reader and where it stands: the polygon whose points are being read, how many of them are
// left, and the east limit of the next header.
struct lurvo_reader {
    lurvo::ShorelineReader reader;
    std::string path;
    std::int32_t east_limit = lurvo::first_east_limit;
    std::int32_t polygon_id = 0;
    std::int32_t points_left = 0;
    std::int32_t point_index = 0;
    std::uint64_t polygon_count = 0;
    std::uint64_t point_count = 0;
    // Once the reading has ended, every later call reports how it ended.
    bool ended = false;
    lurvo::Outcome end = lurvo::Outcome::converted;
    int end_system_error = 0;
};

namespace {

constexpr std::string_view lack_of_memory_sentence = lurvo::detail::sentence_of_lack_of_memory;

// Fills in the handle (none: nothing to do) and answers the outcome. The sentence is copied
// into the handle's string; should that need memory that is not there, the string stays empty
// rather than hold a part of the sentence.
int report(lurvo_error* error, const Report& what, std::string_view sentence) noexcept {
    if (error != nullptr) {
        error->what = what;
        try {
            error->message.assign(sentence);
        } catch (const std::bad_alloc&) {
            error->message.clear();
        }
    }
    return what.outcome;
}

int report_conversion(lurvo_error* error, const lurvo::ConversionResult& result) noexcept {
    Report what;
    what.outcome = static_cast<int>(result.outcome());
    what.system_error = result.system_error();
    what.polygon_id = result.polygon_id();
    what.point_index = result.point_index();
    what.polygon_count = result.polygon_count();
    what.point_count = result.point_count();
    what.trailing_bytes = result.trailing_bytes();
    return report(error, what, result.sentence());
}

// A NULL argument the call cannot do without: "lurvo_convert_file: input_path is NULL."
int report_invalid_argument(lurvo_error* error, std::string_view function,
                            std::string_view parameter) noexcept {
    Report what;
    what.outcome = LURVO_INVALID_ARGUMENT;
    if (error == nullptr) {
        return what.outcome;
    }
    try {
        std::string sentence;
        sentence.append(function).append(": ").append(parameter).append(" is NULL.");
        return report(error, what, sentence);
    } catch (const std::bad_alloc&) {
        return report(error, what, "");
    }
}

// The reader's outcome, with the catalogue's sentence for it, and its counts so far.
int report_reader(lurvo_error* error, const lurvo_reader& reader, lurvo::Outcome outcome,
                  int system_error = 0) noexcept {
    Report what;
    what.outcome = static_cast<int>(outcome);
    what.system_error = system_error;
    what.polygon_count = reader.polygon_count;
    what.point_count = reader.point_count;
    lurvo::detail::SentenceDetails details{reader.path, {}};
    if (outcome == lurvo::Outcome::point_cut_short) {
        what.polygon_id = reader.polygon_id;
        what.point_index = reader.point_index;
        details.polygon_id = reader.polygon_id;
        details.point_index = reader.point_index;
    }
    if (reader.ended) {
        what.trailing_bytes = static_cast<std::uint32_t>(reader.reader.trailing_bytes());
    }
    if (error == nullptr) {
        return what.outcome;
    }
    try {
        std::string sentence;
        lurvo::detail::compose_sentence(
            outcome, details, [&sentence](std::string_view piece) { sentence.append(piece); });
        return report(error, what, sentence);
    } catch (const std::bad_alloc&) {
        return report(error, what, "");
    }
}

// Ends the reading with `outcome` and reports it.
int end_reading(lurvo_error* error, lurvo_reader& reader, lurvo::Outcome outcome,
                int system_error = 0) noexcept {
    reader.ended = true;
    reader.end = outcome;
    reader.end_system_error = system_error;
    return report_reader(error, reader, outcome, system_error);
}

// Ends the reading after a point record did not arrive whole: cut short, or a read error.
int report_cut(lurvo_error* error, lurvo_reader& reader) noexcept {
    return end_reading(error, reader, lurvo::Outcome::point_cut_short,
                       reader.reader.read_failed() ? reader.reader.system_error() : 0);
}

// A call after the reading ended: how it ended, again.
int report_end(lurvo_error* error, const lurvo_reader& reader) noexcept {
    return report_reader(error, reader, reader.end, reader.end_system_error);
}

}  // namespace

extern "C" {

const char* lurvo_outcome_name(int outcome) {
    switch (outcome) {
        case LURVO_CONVERTED:
            return "LURVO_CONVERTED";
        case LURVO_NOT_ENOUGH_MEMORY:
            return "LURVO_NOT_ENOUGH_MEMORY";
        case LURVO_INPUT_NOT_FOUND:
            return "LURVO_INPUT_NOT_FOUND";
        case LURVO_INPUT_IS_OUTPUT:
            return "LURVO_INPUT_IS_OUTPUT";
        case LURVO_POINT_CUT_SHORT:
            return "LURVO_POINT_CUT_SHORT";
        case LURVO_HEADER_READ_ERROR:
            return "LURVO_HEADER_READ_ERROR";
        case LURVO_WRITE_FAILED:
            return "LURVO_WRITE_FAILED";
        case LURVO_INVALID_ARGUMENT:
            return "LURVO_INVALID_ARGUMENT";
        default:
            return nullptr;
    }
}

lurvo_error* lurvo_error_create(void) {
    return new (std::nothrow) lurvo_error;
}

void lurvo_error_free(lurvo_error* error) {
    delete error;
}

int lurvo_error_outcome(const lurvo_error* error) {
    return error == nullptr ? LURVO_NOT_ENOUGH_MEMORY : error->what.outcome;
}

const char* lurvo_error_message(const lurvo_error* error) {
    if (error == nullptr || (error->what.outcome != LURVO_CONVERTED && error->message.empty())) {
        return lack_of_memory_sentence.data();  // a literal: NUL-terminated
    }
    return error->message.c_str();
}

int lurvo_error_system_error(const lurvo_error* error) {
    return error == nullptr ? 0 : error->what.system_error;
}

std::int32_t lurvo_error_polygon_id(const lurvo_error* error) {
    return error == nullptr ? 0 : error->what.polygon_id;
}

std::int32_t lurvo_error_point_index(const lurvo_error* error) {
    return error == nullptr ? 0 : error->what.point_index;
}

std::uint64_t lurvo_error_polygon_count(const lurvo_error* error) {
    return error == nullptr ? 0 : error->what.polygon_count;
}

std::uint64_t lurvo_error_point_count(const lurvo_error* error) {
    return error == nullptr ? 0 : error->what.point_count;
}

std::uint32_t lurvo_error_trailing_bytes(const lurvo_error* error) {
    return error == nullptr ? 0 : error->what.trailing_bytes;
}

int lurvo_convert_file(const char* input_path, const char* output_path, lurvo_error* error) {
    if (input_path == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_file", "input_path");
    }
    if (output_path == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_file", "output_path");
    }
    return report_conversion(error, lurvo::convert_file(input_path, output_path));
}

int lurvo_convert_file_atomically(const char* input_path, const char* output_path,
                                  lurvo_error* error) {
    if (input_path == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_file_atomically", "input_path");
    }
    if (output_path == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_file_atomically", "output_path");
    }
    return report_conversion(error, lurvo::convert_file_atomically(input_path, output_path));
}

int lurvo_convert_to_callback(const char* input_path, lurvo_write_callback write, void* context,
                              const char* output_name, lurvo_error* error) {
    if (input_path == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_to_callback", "input_path");
    }
    if (write == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_to_callback", "write");
    }
    // One indirect call a buffer load (1 MiB): nothing a conversion would notice.
    auto hand_over = [write, context](std::string_view bytes) {
        return write(context, bytes.data(), bytes.size()) != 0;
    };
    return report_conversion(
        error, lurvo::convert_to_sink(input_path, lurvo::ByteSink(hand_over),
                                      output_name == nullptr ? "the sink" : output_name));
}

lurvo_reader* lurvo_reader_open(const char* path, lurvo_error* error) {
    if (path == nullptr) {
        report_invalid_argument(error, "lurvo_reader_open", "path");
        return nullptr;
    }
    auto* reader = new (std::nothrow) lurvo_reader;
    bool copied = false;
    if (reader != nullptr) {
        try {
            reader->path = path;
            copied = true;
        } catch (const std::bad_alloc&) {
        }
    }
    // The buffer first, so that a lack of memory is told apart from a file that cannot be opened.
    if (!copied || !reader->reader.allocate_buffer()) {
        delete reader;
        Report what;
        what.outcome = LURVO_NOT_ENOUGH_MEMORY;
        report(error, what, lack_of_memory_sentence);
        return nullptr;
    }
    if (!reader->reader.open(path)) {
        const int system_error = reader->reader.system_error();
        report_reader(error, *reader, lurvo::Outcome::input_not_found, system_error);
        delete reader;
        return nullptr;
    }
    report_reader(error, *reader, lurvo::Outcome::converted);
    return reader;
}

int lurvo_reader_next_polygon(lurvo_reader* reader, lurvo_polygon_header* header,
                              lurvo_error* error) {
    if (reader == nullptr) {
        report_invalid_argument(error, "lurvo_reader_next_polygon", "reader");
        return 0;
    }
    if (header == nullptr) {
        report_invalid_argument(error, "lurvo_reader_next_polygon", "header");
        return 0;
    }
    if (reader->ended) {
        report_end(error, *reader);
        return 0;
    }
    while (reader->points_left > 0) {
        const lurvo::PointRecords skipped =
            reader->reader.read_point_records(static_cast<std::size_t>(reader->points_left));
        reader->points_left -= static_cast<std::int32_t>(skipped.count);
        reader->point_index += static_cast<std::int32_t>(skipped.count);
        reader->point_count += skipped.count;
        if (skipped.cut_short) {
            report_cut(error, *reader);
            return 0;
        }
    }
    lurvo::PolygonHeader decoded;
    if (!reader->reader.read_header(decoded)) {
        if (reader->reader.read_failed()) {
            end_reading(error, *reader, lurvo::Outcome::header_read_error,
                        reader->reader.system_error());
        } else {
            end_reading(error, *reader, lurvo::Outcome::converted);
        }
        return 0;
    }
    header->polygon_id = decoded.polygon_id;
    header->point_count = decoded.point_count;
    std::copy(decoded.attributes.begin(), decoded.attributes.end(), header->attributes);
    header->wrap_flag = decoded.wrap_flag;
    header->attribute_short = decoded.attribute_short;
    header->east_limit = reader->east_limit;
    // Every polygon after the first converts under the later limit, as in a conversion.
    reader->east_limit = lurvo::later_east_limit;
    reader->polygon_id = decoded.polygon_id;
    reader->points_left = std::max(decoded.point_count, std::int32_t{0});
    reader->point_index = 0;
    ++reader->polygon_count;
    report_reader(error, *reader, lurvo::Outcome::converted);
    return 1;
}

std::size_t lurvo_reader_read_points(lurvo_reader* reader, std::int32_t* longitudes,
                                     std::int32_t* latitudes, std::size_t count,
                                     lurvo_error* error) {
    if (reader == nullptr) {
        report_invalid_argument(error, "lurvo_reader_read_points", "reader");
        return 0;
    }
    if (count > 0 && (longitudes == nullptr || latitudes == nullptr)) {
        report_invalid_argument(error, "lurvo_reader_read_points",
                                longitudes == nullptr ? "longitudes" : "latitudes");
        return 0;
    }
    if (reader->ended) {
        report_end(error, *reader);
        return 0;
    }
    std::size_t wanted = std::min(count, static_cast<std::size_t>(reader->points_left));
    std::size_t arrived = 0;
    // The reader delivers at most max_point_records a call; a larger request takes several.
    while (wanted > 0) {
        const lurvo::PointRecords records = reader->reader.read_point_records(wanted);
        for (std::size_t i = 0; i < records.count; ++i) {
            const lurvo::ShorePoint point = records.point(i);
            longitudes[arrived + i] = point.longitude;
            latitudes[arrived + i] = point.latitude;
        }
        arrived += records.count;
        wanted -= records.count;
        reader->points_left -= static_cast<std::int32_t>(records.count);
        reader->point_index += static_cast<std::int32_t>(records.count);
        reader->point_count += records.count;
        if (records.cut_short) {
            report_cut(error, *reader);
            return arrived;
        }
    }
    report_reader(error, *reader, lurvo::Outcome::converted);
    return arrived;
}

std::uint32_t lurvo_reader_trailing_bytes(const lurvo_reader* reader) {
    if (reader == nullptr || !reader->ended) {
        return 0;
    }
    return static_cast<std::uint32_t>(reader->reader.trailing_bytes());
}

void lurvo_reader_close(lurvo_reader* reader) {
    delete reader;  // the C++ reader closes its file
}

void lurvo_to_unit_vectors(const std::int32_t* longitudes, const std::int32_t* latitudes,
                           std::size_t count, std::int16_t wrap_flag, std::int32_t east_limit,
                           double* xyz) {
    lurvo::to_unit_vectors(std::span(longitudes, count), std::span(latitudes, count), wrap_flag,
                           east_limit, std::span(xyz, 3 * count));
}

std::size_t lurvo_format_coordinate(double value, char* text) {
    char* end = lurvo::format_coordinate(value, text);
    *end = '\0';
    return static_cast<std::size_t>(end - text);
}

const char* lurvo_version_string(void) {
    return lurvo::library_version().text;
}

int lurvo_version_number(void) {
    const lurvo::Version version = lurvo::library_version();
    return 10000 * version.major + 100 * version.minor + version.patch;
}

}  // extern "C"
