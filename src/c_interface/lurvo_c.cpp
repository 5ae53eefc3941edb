// The C interface (lurvo/lurvo_c.h) over the C++ library: every function translates, C values in,
// codes and handles out, and calls the C++ interface for the work; nothing here converts, reads,
// computes or formats by itself. The reader is the C++ polygon cursor. The sentences are the C++
// results' own (a reader's too: a ConversionResult of how its cursor's reading ended), or the
// message catalogue's for a NULL argument, which only this interface refuses.
#include "lurvo/lurvo_c.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "conversion/sentences.h"
#include "lurvo/conversion.h"
#include "lurvo/coordinate_format.h"
#include "lurvo/document_part.h"
#include "lurvo/outcome.h"
#include "lurvo/polygon_cursor.h"
#include "lurvo/unit_vector.h"
#include "lurvo/version.h"

static_assert(LURVO_MAX_COORDINATE_LENGTH == lurvo::max_coordinate_length);
static_assert(LURVO_MAX_UNIT_COORDINATE_LENGTH == lurvo::max_unit_coordinate_length);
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

// Everything a call reports but its sentence: the outcome's code, an Outcome's or the C
// interface's own (LURVO_INVALID_ARGUMENT), and the rest of how the reading or conversion
// ended.
struct Report {
    int outcome = LURVO_CONVERTED;
    lurvo::ReadingEnd end;
};

Report report_of(const lurvo::ReadingEnd& end) noexcept {
    return {static_cast<int>(end.outcome), end};
}

}  // namespace

// What the last call given the handle did. The message is the handle's own string, so that it
// outlives the caller's paths and needs no thread-local storage; empty after a failure only
// when there was no memory for it (read then as "Not enough memory.", as the C++ result reads).
struct lurvo_error {
    Report what;
    std::string message;
};

// A reader: the C++ cursor, which knows where the reading stands and how it ended, and the path
// its sentences name.
struct lurvo_reader {
    lurvo::PolygonCursor cursor;
    std::string path;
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

int report_result(lurvo_error* error, const lurvo::ConversionResult& result) noexcept {
    return report(error, report_of(result.end()), result.sentence());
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
        lurvo::detail::compose_null_argument_sentence(
            function, parameter, [&sentence](std::string_view piece) { sentence.append(piece); });
        return report(error, what, sentence);
    } catch (const std::bad_alloc&) {
        return report(error, what, "");
    }
}

// Where a reading of the file at `path` stands: its counts so far, or how it ended, with the
// sentence of its outcome (none while it goes on, which needs no memory).
int report_reading(lurvo_error* error, const lurvo::ReadingEnd& end,
                   std::string_view path) noexcept {
    if (end.outcome == lurvo::Outcome::converted || error == nullptr) {
        return report(error, report_of(end), "");
    }
    return report_result(error, lurvo::ConversionResult(end, path));
}

int report_reading(lurvo_error* error, const lurvo_reader& reader) noexcept {
    return report_reading(error, reader.cursor.end(), reader.path);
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
    return error == nullptr ? 0 : error->what.end.system_error;
}

std::int32_t lurvo_error_polygon_id(const lurvo_error* error) {
    return error == nullptr ? 0 : error->what.end.polygon_id;
}

std::int32_t lurvo_error_point_index(const lurvo_error* error) {
    return error == nullptr ? 0 : error->what.end.point_index;
}

std::uint64_t lurvo_error_polygon_count(const lurvo_error* error) {
    return error == nullptr ? 0 : error->what.end.polygon_count;
}

std::uint64_t lurvo_error_point_count(const lurvo_error* error) {
    return error == nullptr ? 0 : error->what.end.point_count;
}

std::uint32_t lurvo_error_trailing_bytes(const lurvo_error* error) {
    return error == nullptr ? 0 : error->what.end.trailing_bytes;
}

int lurvo_convert_file(const char* input_path, const char* output_path, lurvo_error* error) {
    if (input_path == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_file", "input_path");
    }
    if (output_path == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_file", "output_path");
    }
    return report_result(error, lurvo::convert_file(input_path, output_path));
}

int lurvo_convert_file_atomically(const char* input_path, const char* output_path,
                                  lurvo_error* error) {
    if (input_path == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_file_atomically", "input_path");
    }
    if (output_path == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_file_atomically", "output_path");
    }
    return report_result(error, lurvo::convert_file_atomically(input_path, output_path));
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
    return report_result(error,
                         lurvo::convert_to_sink(input_path, lurvo::ByteSink(hand_over),
                                                output_name == nullptr ? "the sink" : output_name));
}

int lurvo_convert_part_to_callback(const char* input_path, int begins_document, int ends_document,
                                   lurvo_write_callback write, void* context,
                                   const char* output_name, lurvo_error* error) {
    if (input_path == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_part_to_callback", "input_path");
    }
    if (write == nullptr) {
        return report_invalid_argument(error, "lurvo_convert_part_to_callback", "write");
    }
    auto hand_over = [write, context](std::string_view bytes) {
        return write(context, bytes.data(), bytes.size()) != 0;
    };
    const lurvo::DocumentPart part{begins_document != 0, ends_document != 0};
    return report_result(
        error, lurvo::convert_part_to_sink(input_path, part, lurvo::ByteSink(hand_over),
                                           output_name == nullptr ? "the sink" : output_name));
}

int lurvo_find_polygon_boundaries(const char* path, const std::uint64_t* offsets,
                                  std::uint64_t* boundaries, std::size_t count,
                                  lurvo_error* error) {
    if (path == nullptr) {
        return report_invalid_argument(error, "lurvo_find_polygon_boundaries", "path");
    }
    if (count > 0 && (offsets == nullptr || boundaries == nullptr)) {
        return report_invalid_argument(error, "lurvo_find_polygon_boundaries",
                                       offsets == nullptr ? "offsets" : "boundaries");
    }
    return report_reading(error,
                          lurvo::find_polygon_boundaries(path, std::span(offsets, count),
                                                         std::span(boundaries, count)),
                          path);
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
    if (!copied) {
        delete reader;
        Report what;
        what.outcome = LURVO_NOT_ENOUGH_MEMORY;
        report(error, what, lack_of_memory_sentence);
        return nullptr;
    }
    if (!reader->cursor.open(path)) {
        report_reading(error, *reader);
        delete reader;
        return nullptr;
    }
    report_reading(error, *reader);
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
    if (!reader->cursor.next_polygon()) {
        report_reading(error, *reader);
        return 0;
    }
    const lurvo::PolygonHeader& decoded = reader->cursor.header();
    header->polygon_id = decoded.polygon_id;
    header->point_count = decoded.point_count;
    std::copy(decoded.attributes.begin(), decoded.attributes.end(), header->attributes);
    header->wrap_flag = decoded.wrap_flag;
    header->attribute_short = decoded.attribute_short;
    header->east_limit = reader->cursor.east_limit();
    report_reading(error, *reader);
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
    const std::size_t arrived =
        reader->cursor.read_points(std::span(longitudes, count), std::span(latitudes, count));
    report_reading(error, *reader);
    return arrived;
}

std::uint32_t lurvo_reader_trailing_bytes(const lurvo_reader* reader) {
    return reader == nullptr ? 0 : reader->cursor.end().trailing_bytes;
}

void lurvo_reader_close(lurvo_reader* reader) {
    delete reader;  // the C++ reader closes its file
}

int lurvo_to_unit_vectors(const std::int32_t* longitudes, const std::int32_t* latitudes,
                          std::size_t count, std::int16_t wrap_flag, std::int32_t east_limit,
                          double* xyz) {
    if (count > SIZE_MAX / 3 ||
        (count > 0 && (longitudes == nullptr || latitudes == nullptr || xyz == nullptr))) {
        return LURVO_INVALID_ARGUMENT;
    }
    lurvo::to_unit_vectors(std::span(longitudes, count), std::span(latitudes, count), wrap_flag,
                           east_limit, std::span(xyz, 3 * count));
    return LURVO_CONVERTED;
}

std::size_t lurvo_format_coordinate(double value, char* text, std::size_t capacity) {
    if (text != nullptr && capacity > lurvo::max_coordinate_length) {
        char* end = lurvo::format_coordinate(value, text);  // room for any text and its NUL
        *end = '\0';
        return static_cast<std::size_t>(end - text);
    }
    std::array<char, lurvo::max_coordinate_length> whole{};
    const auto length =
        static_cast<std::size_t>(lurvo::format_coordinate(value, whole.data()) - whole.data());
    if (text != nullptr && capacity > 0) {
        const std::size_t kept = std::min(length, capacity - 1);
        std::copy_n(whole.data(), kept, text);
        text[kept] = '\0';
    }
    return length;
}

const char* lurvo_version_string(void) {
    return lurvo::library_version().text;
}

int lurvo_version_number(void) {
    const lurvo::Version version = lurvo::library_version();
    return 10000 * version.major + 100 * version.minor + version.patch;
}

}  // extern "C"
