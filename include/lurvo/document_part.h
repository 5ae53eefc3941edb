// A shoreline file's document made in parts, side by side: the file cut at polygon boundaries
// (find_polygon_boundaries), each stretch converted apart (in threads, processes, a page's
// workers) by convert_part_to_sink into bytes of its own, and those put end to end in file
// order. The whole is the document that convert_to_sink gives for the whole file, byte for
// byte, and it fails, where it fails, as that conversion fails.
//
//   // coast.b cut in two near its middle, each half written to a file of its own (its bytes
//   // from the boundary on) as part1.b and part2.b:
//   const std::uint64_t middle = file_size / 2;
//   std::uint64_t boundary = 0;
//   lurvo::find_polygon_boundaries("coast.b", std::span(&middle, 1), std::span(&boundary, 1));
//   // ... part1.b holds coast.b's bytes [0, boundary), part2.b its bytes [boundary, end) ...
//   std::string first, second;
//   auto append_first = [&first](std::string_view bytes) { first += bytes; return true; };
//   auto append_second = [&second](std::string_view bytes) { second += bytes; return true; };
//   const lurvo::ConversionResult a = lurvo::convert_part_to_sink(
//       "part1.b", {.begins_document = true, .ends_document = false},
//       lurvo::ByteSink(append_first));
//   const lurvo::ConversionResult b = lurvo::convert_part_to_sink(
//       "part2.b", {.begins_document = false, .ends_document = true},
//       lurvo::ByteSink(append_second));
//   // Both ok(): first + second is coast.b's document, a.point_count() + b.point_count() its
//   // points, b.trailing_bytes() its trailing bytes. Where a part fails, the whole fails there
//   // as its conversion fails: the first part that failed, in file order, has the whole's
//   // outcome, polygon id and point index, and its sentence names the part's file; the same
//   // naming the whole file:
//   //   lurvo::ConversionResult(b.end(), "coast.b").sentence()
//   //   // "Error reading file coast.b for polygon 7, point 3."
#pragma once

#include "lurvo/export.h"  // first: it stops a compiler that is not in C++20 mode

#include <cstdint>
#include <span>

#include "lurvo/conversion.h"
#include "lurvo/document_writer.h"
#include "lurvo/outcome.h"

LURVO_BEGIN_NAMESPACE

// Where a part lies in its document, which decides what of the document's fixed text it writes
// and how its file's polygons and its file's end count.
struct DocumentPart {
    // The part's file starts at the shoreline file's first byte: the part writes the document's
    // head, and its first polygon converts under first_east_limit. Otherwise its file starts at
    // a later polygon's header, and every polygon converts under later_east_limit.
    bool begins_document = true;
    // The part's file reaches the shoreline file's end: the part writes the root end tag, and
    // the bytes after its last whole polygon are the whole file's trailing bytes. Otherwise its
    // file ends at a polygon boundary (the next part begins there), and the data ending inside
    // a header would mean it did not: a part whose trailing_bytes() is not 0 was cut elsewhere,
    // and the parts are not the file's document.
    bool ends_document = true;
};

// Converts the file at `input_path`, a stretch of a shoreline file between polygon boundaries,
// into `sink` as `part` of the shoreline file's document: the bytes that the whole file's
// document holds for these polygons (with its head when the part begins it, its root end tag
// when the part ends it), in buffer loads of ShorelineXmlWriter::buffer_size bytes and the rest
// at the end, as convert_to_sink hands them over. {true, true} is convert_to_sink itself.
//
// The result is the part's: its counts are those of its own polygons and points, and a failure
// is reported as the whole file's conversion reports it, with the same sentence (naming
// `input_path`), polygon id and point index: a point list cut short, a read error, no memory,
// a file not found, a refused write (`output_name` names the output in its sentence). A point
// list is cut short only where the shoreline file's data ends, or where a read failed; and the
// whole conversion stops at its first failure, so the parts' failure is that of the first part,
// in file order, that did not succeed.
LURVO_API ConversionResult convert_part_to_sink(const char* input_path, DocumentPart part,
                                                ByteSink sink,
                                                const char* output_name = "the sink") noexcept;

// Finds where a shoreline file may be cut into parts: reads the file at `path` polygon by
// polygon, its headers, skipping over their points (a reading, no conversion), and answers in
// boundaries[i], for each i below min(offsets.size(), boundaries.size()), the greatest polygon
// boundary at or below offsets[i]. The polygon boundaries are the file's byte offsets 0 and the
// end of every whole polygon (its header and all the point records it announces), so that the
// offsets at or beyond the end of the last whole polygon answer that end; the bytes between two
// boundaries are whole polygons. The offsets are taken in ascending order: one below its
// predecessor answers as that one. The reading stops once every offset has its answer. The
// cuts of a split are the distinct boundaries above 0 that it answers: the first part holds
// the file's first polygon (and no part is empty, but the last may be).
//
//   const std::uint64_t quarters[] = {size / 4, size / 2, 3 * size / 4};
//   std::uint64_t cuts[3];
//   lurvo::find_polygon_boundaries("coast.b", quarters, cuts);
//   // parts [0, cuts[0]), [cuts[0], cuts[1]), [cuts[1], cuts[2]), [cuts[2], end), of which
//   // those whose cut is 0 or repeats the one before are none
//
// Answers how the reading ended, or where it stood when it stopped (Outcome::converted with the
// counts so far): a file that cannot be opened or no memory (every boundary 0), a read error
// where a header was due, a point list cut short (both with the boundaries found before it).
// The end of the data is not judged here; the last part's conversion judges it.
LURVO_API ReadingEnd find_polygon_boundaries(const char* path,
                                             std::span<const std::uint64_t> offsets,
                                             std::span<std::uint64_t> boundaries) noexcept;

LURVO_END_NAMESPACE
