#include "lurvo/document_part.h"

#include <cstddef>
#include <cstdint>

#include "conversion/polygon_loop.h"
#include "document_writer/writer_access.h"
#include "lurvo/polygon_cursor.h"
#include "lurvo/shoreline_records.h"

LURVO_BEGIN_NAMESPACE

ConversionResult convert_part_to_sink(const char* input_path, DocumentPart part, ByteSink sink,
                                      const char* output_name) noexcept {
    using detail::WriterAccess;
    const char* const output = output_name != nullptr ? output_name : "the sink";
    const auto result = [&](const ReadingEnd& end) {
        return ConversionResult(end, input_path, output);
    };
    // The cursor's open allocates its buffer first, and the writer's comes before the sink is
    // handed anything: a lack of memory ends the part before any of its bytes go out.
    PolygonCursor cursor;
    if (!cursor.open(input_path,
                     part.begins_document ? FileStart::first_polygon : FileStart::later_polygon)) {
        return result(cursor.end());
    }
    ShorelineXmlWriter writer;
    if (!writer.allocate_buffer()) {
        ReadingEnd lack;
        lack.outcome = Outcome::not_enough_memory;
        return result(lack);
    }
    WriterAccess::begin_document_part(writer, sink, part.begins_document);
    ReadingEnd end = detail::convert_polygons(cursor, writer);
    if (end.outcome != Outcome::converted) {
        // As in a whole conversion, what the writer still buffers stays there.
        writer.abandon();
        return result(end);
    }
    cursor.close();
    WriterAccess::end_document_part(writer, part.ends_document);
    if (writer.failed()) {
        end.outcome = Outcome::write_failed;
        end.system_error = writer.system_error();
    }
    return result(end);
}

ReadingEnd find_polygon_boundaries(const char* path, std::span<const std::uint64_t> offsets,
                                   std::span<std::uint64_t> boundaries) noexcept {
    const std::size_t count =
        offsets.size() < boundaries.size() ? offsets.size() : boundaries.size();
    std::size_t answered = 0;
    std::uint64_t passed = 0;  // the highest offset answered: a lower one answers as it
    // Answers the offsets below `limit`, in order, with `boundary`.
    const auto answer_below = [&](std::uint64_t limit, std::uint64_t boundary) {
        while (answered < count &&
               (offsets[answered] > passed ? offsets[answered] : passed) < limit) {
            passed = offsets[answered] > passed ? offsets[answered] : passed;
            boundaries[answered++] = boundary;
        }
    };
    const auto answer_rest = [&](std::uint64_t boundary) {
        while (answered < count) {
            boundaries[answered++] = boundary;
        }
    };
    PolygonCursor cursor;
    if (!cursor.open(path)) {
        answer_rest(0);
        return cursor.end();
    }
    // The polygon that the cursor delivered last starts at `start`, a boundary, and ends at
    // `end`, the next one, once all its points are there: the next header's read tells.
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    while (answered < count && cursor.next_polygon()) {
        start = end;
        end = start + polygon_header_size + std::uint64_t{shore_point_size} * cursor.points_left();
        answer_below(end, start);
    }
    // The reading ended after the last polygon's points (the data ending where a header was
    // due, or a read failing there) unless they were cut short.
    answer_rest(cursor.end().outcome == Outcome::point_cut_short ? start : end);
    return cursor.end();
}

LURVO_END_NAMESPACE
