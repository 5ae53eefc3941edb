// The writer's one friend: what the library's own rooms and its tests use of the writer beyond
// its public interface (point lines from codes, the block path's output, and the text still in
// the buffer), and the writer's own loops over point lines, which work in its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "block_path/point_codes.h"
#include "lurvo/document_writer.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

struct WriterAccess {
    // begin_document into `file`, a file open for writing that the writer takes over (it closes
    // it in end_document or abandon, or at once when it cannot begin).
    static void begin_document_in(ShorelineXmlWriter& writer, std::intptr_t file) noexcept;

    // end_document but for the close: the file is handed back open, for the caller to sync
    // and close (convert_file_atomically). invalid_file when the writer had no file (a sink)
    // or has failed, its file then closed. Without `end_tag`, the root end tag is left out.
    static std::intptr_t end_document_keeping_file(ShorelineXmlWriter& writer,
                                                   bool end_tag = true) noexcept;

    // A part of a document (document_part.h): begin_document into `sink` with the head or,
    // for a part after the first, without it; end_document with the root end tag or, for a
    // part before the last, without it. What lies between is written as in any document.
    static void begin_document_part(ShorelineXmlWriter& writer, ByteSink sink, bool head) noexcept;
    static void end_document_part(ShorelineXmlWriter& writer, bool end_tag) noexcept;

    // Writes the point lines 0 to count - 1 (at most point_block_size) of `block`: from their
    // codes, and those of its fall-back points by format_coordinate.
    static void write_point_codes(ShorelineXmlWriter& writer, const PointCodeBlock& block,
                                  std::size_t count) noexcept;

    // How far write_polygons came: the polygons it began and the point lines it wrote, counted
    // as a conversion of one polygon at a time counts them when it asks failed() after each
    // polygon's points and after its end line: a polygon's point lines all, or none when a write
    // among them or in its start line was refused.
    struct PolygonsWritten {
        std::size_t polygons = 0;
        std::size_t points = 0;
    };

    // Whole polygons from one block of codes, in order, each as begin_polygon,
    // write_point_codes and end_polygon write it: polygon i, below polygon_ends.size(), is its
    // start line, point lines polygon_ends[i - 1] (0 for the first) to polygon_ends[i] - 1 of
    // `block` (at most point_block_size), its fall-back points among them, and its end line.
    // Stops at a refused write.
    static PolygonsWritten write_polygons(ShorelineXmlWriter& writer, const PointCodeBlock& block,
                                          std::span<const std::uint16_t> polygon_ends) noexcept;

    // One point line by format_coordinate, also where it straddles two buffer loads.
    static void write_fallback_line(ShorelineXmlWriter& writer, const UnitVector& v) noexcept;

    // Lines `from` to `to` - 1 of `block`, none of them fall-back points.
    static void write_code_lines(ShorelineXmlWriter& writer, const PointCodeBlock& block,
                                 std::size_t from, std::size_t to) noexcept;

    // The text written since the last buffer load was handed over, not yet in the file or the
    // sink: with what they hold, the whole document so far.
    static std::string_view buffered_text(const ShorelineXmlWriter& writer) noexcept {
        return writer.buffer_ != nullptr ? std::string_view(writer.buffer_, writer.used_)
                                         : std::string_view();
    }
};

}  // namespace detail
LURVO_END_NAMESPACE
