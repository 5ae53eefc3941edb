// PROVISIONAL: a C interface over the C++ library for the WebAssembly module, until the
// library's own C interface (include/lurvo/lurvo_c.h) exists. It exports the names and shapes
// that interface is planned to have, so that only this file and web/CMakeLists.txt change when
// it lands: then this file is deleted and web/lurvo_wasm.js calls the same functions.
//
// Only the web build compiles it. Every function is a thin translation: codes and opaque
// handles out, C++ values in; nothing here converts, reads or formats by itself.
//
//   lurvo_error* error = lurvo_error_create();
//   if (lurvo_convert_to_callback("coast.b", write, context, "output.xml", error) != 0) {
//       puts(lurvo_error_message(error));  // "Error reading file coast.b for polygon 7, point 3."
//   }
//   lurvo_error_free(error);
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "conversion/sentences.h"
#include "lurvo/lurvo.h"

extern "C" {

// The outcome of the last call that was given this error, and its sentence.
struct lurvo_error {
    int outcome = 0;  // 0: converted; otherwise lurvo::Outcome's order (see outcome_code)
    std::int32_t polygon_id = 0;
    std::int32_t point_index = 0;
    std::string message;  // without the program's "lurvo:  " and the line feed
};

// A reader of a shoreline file, its position, and the file's size for the trailing bytes.
struct lurvo_reader {
    lurvo::ShorelineReader reader;
    std::string path;
    std::int32_t east_limit = lurvo::first_east_limit;
    std::uint64_t consumed = 0;
    std::uint64_t size = 0;
    std::int32_t polygon_id = 0;
    std::int32_t points_left = 0;
    std::int32_t point_index = 0;
    bool ended = false;
};

// A polygon's header as a reader delivers it, with the east limit its points are converted
// under (first_east_limit for the first polygon of the file, later_east_limit after).
struct lurvo_polygon_header {
    std::int32_t polygon_id;
    std::int32_t point_count;
    std::int32_t attributes[6];
    std::int16_t wrap_flag;
    std::int16_t attribute_short;
    std::int32_t east_limit;
};

typedef int (*lurvo_write_callback)(void* context, const char* bytes, std::size_t size);

}  // extern "C"

namespace {

int outcome_code(lurvo::Outcome outcome) noexcept {
    switch (outcome) {
        case lurvo::Outcome::converted:
            return 0;
        case lurvo::Outcome::not_enough_memory:
            return 1;
        case lurvo::Outcome::input_not_found:
            return 2;
        case lurvo::Outcome::input_is_output:
            return 3;
        case lurvo::Outcome::point_cut_short:
            return 4;
        case lurvo::Outcome::header_read_error:
            return 5;
        case lurvo::Outcome::write_failed:
            return 6;
    }
    return 6;
}

// The catalogue's sentence of `outcome` with `details` (conversion/sentences.h), for the
// reader's failures, which no ConversionResult carries.
std::string sentence_of(lurvo::Outcome outcome, const lurvo::detail::SentenceDetails& details) {
    std::string sentence;
    lurvo::detail::compose_sentence(outcome, details,
                                    [&sentence](std::string_view piece) { sentence += piece; });
    return sentence;
}

void set_error(lurvo_error* error, int outcome, std::string_view sentence,
               std::int32_t polygon_id = 0, std::int32_t point_index = 0) noexcept {
    if (error == nullptr) {
        return;
    }
    error->outcome = outcome;
    error->polygon_id = polygon_id;
    error->point_index = point_index;
    try {
        error->message.assign(sentence);
    } catch (const std::bad_alloc&) {
        error->message.clear();
    }
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE lurvo_error* lurvo_error_create(void) {
    return new (std::nothrow) lurvo_error;
}

EMSCRIPTEN_KEEPALIVE void lurvo_error_free(lurvo_error* error) {
    delete error;
}

EMSCRIPTEN_KEEPALIVE int lurvo_error_outcome(const lurvo_error* error) {
    return error->outcome;
}

EMSCRIPTEN_KEEPALIVE const char* lurvo_error_message(const lurvo_error* error) {
    return error->message.c_str();
}

EMSCRIPTEN_KEEPALIVE std::int32_t lurvo_error_polygon_id(const lurvo_error* error) {
    return error->polygon_id;
}

EMSCRIPTEN_KEEPALIVE std::int32_t lurvo_error_point_index(const lurvo_error* error) {
    return error->point_index;
}

EMSCRIPTEN_KEEPALIVE const char* lurvo_version_string(void) {
    return lurvo::library_version().text;
}

// The whole conversion of `input_path`, the document handed to `write` in loads of the
// writer's buffer size (1 MiB) and the rest at the end. Answers the outcome code, 0 when the
// document is complete; `output_name` names the output in the message of a refused write.
EMSCRIPTEN_KEEPALIVE int lurvo_convert_to_callback(const char* input_path,
                                                   lurvo_write_callback write, void* context,
                                                   const char* output_name, lurvo_error* error) {
    auto hand_over = [write, context](std::string_view bytes) {
        return write(context, bytes.data(), bytes.size()) != 0;
    };
    const lurvo::ConversionResult result =
        lurvo::convert_to_sink(input_path, lurvo::ByteSink(hand_over), output_name);
    const int code = outcome_code(result.outcome());
    set_error(error, code, result.sentence(), result.polygon_id(), result.point_index());
    return code;
}

// xyz[3 i], xyz[3 i + 1], xyz[3 i + 2] = the unit vector of point i, as a conversion computes
// it under `wrap_flag` and `east_limit`.
EMSCRIPTEN_KEEPALIVE void lurvo_to_unit_vectors(const std::int32_t* longitudes,
                                                const std::int32_t* latitudes, std::size_t count,
                                                std::int16_t wrap_flag, std::int32_t east_limit,
                                                double* xyz) {
    constexpr std::size_t batch = 256;
    lurvo::ShorePoint points[batch];
    lurvo::UnitVector vectors[batch];
    for (std::size_t start = 0; start < count; start += batch) {
        const std::size_t n = count - start < batch ? count - start : batch;
        for (std::size_t i = 0; i < n; ++i) {
            points[i] = {longitudes[start + i], latitudes[start + i]};
        }
        lurvo::to_unit_vectors(std::span<const lurvo::ShorePoint>(points, n), wrap_flag, east_limit,
                               std::span<lurvo::UnitVector>(vectors, n));
        for (std::size_t i = 0; i < n; ++i) {
            xyz[3 * (start + i)] = vectors[i].x;
            xyz[3 * (start + i) + 1] = vectors[i].y;
            xyz[3 * (start + i) + 2] = vectors[i].z;
        }
    }
}

// A reader of the file at `path`, or null with `error` set (the program's sentence for a file
// that cannot be opened).
EMSCRIPTEN_KEEPALIVE lurvo_reader* lurvo_reader_open(const char* path, lurvo_error* error) {
    auto* reader = new (std::nothrow) lurvo_reader;
    if (reader == nullptr || !reader->reader.allocate_buffer()) {
        delete reader;
        set_error(error, outcome_code(lurvo::Outcome::not_enough_memory),
                  lurvo::detail::sentence_of_lack_of_memory);
        return nullptr;
    }
    if (!reader->reader.open(path)) {
        delete reader;
        set_error(error, outcome_code(lurvo::Outcome::input_not_found),
                  sentence_of(lurvo::Outcome::input_not_found, {path, {}}));
        return nullptr;
    }
    try {
        reader->path = path;
    } catch (const std::bad_alloc&) {
        delete reader;
        set_error(error, outcome_code(lurvo::Outcome::not_enough_memory),
                  lurvo::detail::sentence_of_lack_of_memory);
        return nullptr;
    }
    struct stat status {};
    if (stat(path, &status) == 0 && status.st_size > 0) {
        reader->size = static_cast<std::uint64_t>(status.st_size);
    }
    set_error(error, 0, "");
    return reader;
}

// The next polygon's header: 1 when one was read whole, 0 at the end of the data (or after a
// read error, which `error` reports). The points of the polygon before, if not all read, are
// skipped first.
EMSCRIPTEN_KEEPALIVE int lurvo_reader_next_polygon(lurvo_reader* reader,
                                                   lurvo_polygon_header* header,
                                                   lurvo_error* error) {
    if (reader->ended) {
        return 0;
    }
    lurvo::ShorePoint skipped;
    while (reader->points_left > 0) {
        if (!reader->reader.read_point(skipped)) {
            reader->ended = true;
            return 0;
        }
        --reader->points_left;
        reader->consumed += lurvo::shore_point_size;
    }
    if (reader->consumed > 0) {
        reader->east_limit = lurvo::later_east_limit;
    }
    lurvo::PolygonHeader decoded;
    if (!reader->reader.read_header(decoded)) {
        reader->ended = true;
        if (reader->reader.read_failed()) {
            set_error(error, outcome_code(lurvo::Outcome::header_read_error),
                      sentence_of(lurvo::Outcome::header_read_error, {reader->path, {}}));
        }
        return 0;
    }
    reader->consumed += lurvo::polygon_header_size;
    header->polygon_id = decoded.polygon_id;
    header->point_count = decoded.point_count;
    for (std::size_t i = 0; i < decoded.attributes.size(); ++i) {
        header->attributes[i] = decoded.attributes[i];
    }
    header->wrap_flag = decoded.wrap_flag;
    header->attribute_short = decoded.attribute_short;
    header->east_limit = reader->east_limit;
    reader->polygon_id = decoded.polygon_id;
    reader->points_left = decoded.point_count > 0 ? decoded.point_count : 0;
    reader->point_index = 0;
    return 1;
}

// Up to `count` of the current polygon's points into the caller's arrays; answers how many
// arrived. Fewer than asked and fewer than the polygon has left: its list is cut short, which
// `error` reports with the polygon and the point, and the reading has ended.
EMSCRIPTEN_KEEPALIVE std::size_t lurvo_reader_read_points(lurvo_reader* reader,
                                                          std::int32_t* longitudes,
                                                          std::int32_t* latitudes,
                                                          std::size_t count, lurvo_error* error) {
    const auto left = static_cast<std::size_t>(reader->points_left);
    const std::size_t wanted = count < left ? count : left;
    std::size_t arrived = 0;
    lurvo::ShorePoint point;
    while (arrived < wanted && !reader->ended) {
        if (!reader->reader.read_point(point)) {
            reader->ended = true;
            set_error(error, outcome_code(lurvo::Outcome::point_cut_short),
                      sentence_of(lurvo::Outcome::point_cut_short,
                                  {reader->path, {}, reader->polygon_id, reader->point_index}),
                      reader->polygon_id, reader->point_index);
            break;
        }
        longitudes[arrived] = point.longitude;
        latitudes[arrived] = point.latitude;
        ++arrived;
        ++reader->point_index;
    }
    reader->points_left -= static_cast<std::int32_t>(arrived);
    reader->consumed += arrived * lurvo::shore_point_size;
    return arrived;
}

// After the last polygon: the bytes of the file beyond it, fewer than a header's 36, which a
// conversion ignores.
EMSCRIPTEN_KEEPALIVE std::size_t lurvo_reader_trailing_bytes(const lurvo_reader* reader) {
    return static_cast<std::size_t>(
        reader->size > reader->consumed ? reader->size - reader->consumed : 0);
}

EMSCRIPTEN_KEEPALIVE void lurvo_reader_close(lurvo_reader* reader) {
    delete reader;
}

}  // extern "C"
