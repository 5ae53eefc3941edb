// Fuzz target: the reader and the polygon loop on arbitrary bytes, checked against a model of
// the file built here from the bytes alone.
//
// For every input the document so far (what reached output.xml, with what the writer still
// buffered) must be the head, then for each whole header a polygon with one point line per
// point record that arrived whole, in file order, each number in the five-decimal format and
// within half a unit of its last decimal of the vertex's coordinate; the run stops on a cut
// point list exactly where the model does, and the document is complete (end tags, nothing
// after them) exactly when the input ends at a record boundary or inside a header.
//
// The input goes through a file in a private directory, on /dev/shm (memory) where there is
// one; the run enters that directory only while it converts, so output.xml lands there too.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/polygon_loop.h"
#include "fuzz_check.h"
#include "lurvo/document_writer.h"
#include "lurvo/outcome.h"
#include "lurvo/polygon_cursor.h"
#include "lurvo/shoreline_records.h"
#include "lurvo/unit_vector.h"

namespace lurvo::fuzz {
namespace {

std::int32_t be32(const std::uint8_t* b) {
    return static_cast<std::int32_t>((std::uint32_t{b[0]} << 24U) | (std::uint32_t{b[1]} << 16U) |
                                     (std::uint32_t{b[2]} << 8U) | std::uint32_t{b[3]});
}

std::int16_t be16(const std::uint8_t* b) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((unsigned{b[0]} << 8U) | b[1]));
}

struct ModelPolygon {
    std::int32_t id = 0;
    std::int16_t wrap_flag = 0;
    std::vector<ShorePoint> points;  // the records that arrived whole
    bool cut = false;                // fewer arrived than the header announced
};

struct Model {
    std::vector<ModelPolygon> polygons;
    bool complete = true;
};

// 36-byte headers and 8-byte points back to back; a count of zero or less announces none.
Model model_input(const std::uint8_t* data, std::size_t size) {
    Model model;
    std::size_t position = 0;
    while (size - position >= 36) {
        ModelPolygon polygon;
        polygon.id = be32(data + position);
        const std::int32_t count = be32(data + position + 4);
        polygon.wrap_flag = be16(data + position + 32);
        position += 36;
        const std::size_t due = count > 0 ? static_cast<std::size_t>(count) : 0;
        const std::size_t delivered = std::min(due, (size - position) / 8);
        for (std::size_t i = 0; i < delivered; ++i, position += 8) {
            polygon.points.push_back({be32(data + position), be32(data + position + 4)});
        }
        polygon.cut = delivered < due;
        model.polygons.push_back(polygon);
        if (polygon.cut) {
            model.complete = false;
            break;
        }
    }
    return model;
}

// Takes the next line, without its carriage return and line feed; false when none is left.
bool take_line(std::string_view& text, std::string_view& line) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
        return false;
    }
    line = text.substr(0, end);
    text.remove_prefix(end + 2);
    return true;
}

std::string_view next_line(std::string_view& text, const char* what) {
    std::string_view line;
    require(take_line(text, line), "a whole line for", what);
    return line;
}

bool take_prefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// -?[0-9]+\.[0-9]{5}
bool has_five_decimal_form(std::string_view number) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = number.substr(0, 1) == "-" ? 1 : 0;
    const std::size_t integer_start = i;
    while (i < number.size() && is_digit(number[i])) {
        ++i;
    }
    if (i == integer_start || i + 6 != number.size() || number[i] != '.') {
        return false;
    }
    return std::all_of(number.begin() + static_cast<std::ptrdiff_t>(i + 1), number.end(), is_digit);
}

void check_number(std::string_view number, double component) {
    require(has_five_decimal_form(number), "five-decimal form", number);
    require((number[0] == '-') == (component < 0.0), "minus sign exactly below zero", number);
    // Rounded to 17 digits, then to five decimals: at most half a unit of the fifth decimal
    // away, plus the first rounding's 5e-17 and the parse's error.
    double parsed = 0.0;
    std::from_chars(number.data(), number.data() + number.size(), parsed);
    require(std::fabs(parsed - component) <= 0.5e-5 + 1e-15, "value of the number", number);
}

void check_point_line(std::string_view line, const UnitVector& v) {
    const std::string_view text = line;
    const double components[] = {v.x, v.y, v.z};
    const std::string_view openers[] = {"<point x=\"", "\" y=\"", "\" z=\""};
    for (std::size_t i = 0; i < 3; ++i) {
        require(take_prefix(line, openers[i]), "point line", text);
        const std::size_t end = line.find('"');
        require(end != std::string_view::npos, "point line", text);
        check_number(line.substr(0, end), components[i]);
        line.remove_prefix(end);
    }
    require(line == "\"/>", "point line end", text);
}

void check_document(std::string_view text, const Model& model) {
    require(next_line(text, "the declaration") == "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>",
            "declaration");
    require(next_line(text, "the root start tag") == "<shorelinedata>", "root start tag");
    std::int32_t east_limit = first_east_limit;
    for (const ModelPolygon& polygon : model.polygons) {
        require(next_line(text, "a polygon start tag") == "<polygon>", "polygon start tag");
        for (const ShorePoint& point : polygon.points) {
            check_point_line(next_line(text, "a point"),
                             to_unit_vector(point, polygon.wrap_flag, east_limit));
        }
        if (polygon.cut) {
            require(text.empty(), "nothing after the last whole point of a cut list");
            return;
        }
        require(next_line(text, "a polygon end tag") == "</polygon>", "polygon end tag");
        east_limit = later_east_limit;
    }
    require(text == "</shorelinedata>", "the root end tag last, with nothing after it");
}

std::string read_whole_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    require(static_cast<bool>(in), "output.xml exists");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct WorkDirectory {
    std::filesystem::path path;
    int descriptor = -1;
};

// Made once and never destroyed, so that the clean-up at exit can still name it.
const WorkDirectory& work_directory() {
    static const WorkDirectory* const directory = [] {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "lurvo-fuzz-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "a private work directory");
        auto* made = new WorkDirectory{pattern, ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY)};
        require(made->descriptor >= 0, "the work directory opens");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(work_directory().path, ignored);
        });
        return made;
    }();
    return *directory;
}

struct Conversion {
    ReadingEnd end;
    std::string document;
};

// What ending a polygon and the document appends: taken off again after a cut point list.
constexpr std::string_view end_tags = "</polygon>\r\n</shorelinedata>";

// Converts `input.b` in the current directory as the run does, but without abandoning the
// document on a cut point list: the polygon and the document are ended there, which hands what
// the writer still buffers to output.xml, and the end tags that adds are taken off, so that the
// document is the whole buffer loads and the buffered rest.
Conversion convert_in_work_directory() {
    PolygonCursor cursor;
    require(cursor.open("input.b"), "the input opens");
    ShorelineXmlWriter writer;
    writer.begin_document("output.xml");
    require(!writer.failed(), "output.xml opens");
    Conversion conversion;
    conversion.end = detail::convert_polygons(cursor, writer);
    cursor.close();
    const bool cut = conversion.end.outcome == Outcome::point_cut_short;
    if (cut) {
        writer.end_polygon();
    }
    writer.end_document();
    require(!writer.failed(), "no write failed");
    conversion.document = read_whole_file("output.xml");
    if (cut) {
        const std::string_view document = conversion.document;
        require(document.ends_with(end_tags), "the end tags after a cut point list");
        conversion.document.resize(document.size() - end_tags.size());
    }
    return conversion;
}

Conversion convert_bytes(const std::uint8_t* data, std::size_t size) {
    const WorkDirectory& work = work_directory();
    {
        std::ofstream input(work.path / "input.b", std::ios::binary | std::ios::trunc);
        input.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        require(static_cast<bool>(input), "the input is written");
    }
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY);
    require(previous >= 0 && ::fchdir(work.descriptor) == 0, "entering the work directory");
    Conversion conversion = convert_in_work_directory();
    require(::fchdir(previous) == 0, "leaving the work directory");
    ::close(previous);
    return conversion;
}

}  // namespace
}  // namespace lurvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lurvo;
    using lurvo::fuzz::require;
    const fuzz::Model model = fuzz::model_input(data, size);
    const fuzz::Conversion conversion = fuzz::convert_bytes(data, size);
    if (model.complete) {
        require(conversion.end.outcome == Outcome::converted,
                "a run over whole records ends normally");
    } else {
        const fuzz::ModelPolygon& last = model.polygons.back();
        require(conversion.end.outcome == Outcome::point_cut_short,
                "a cut point list stops the run");
        require(conversion.end.polygon_id == last.id, "the cut polygon is named");
        require(conversion.end.point_index == static_cast<std::int32_t>(last.points.size()),
                "the first missing point is named");
    }
    fuzz::check_document(conversion.document, model);
    return 0;
}
