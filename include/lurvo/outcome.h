// How a reading of a shoreline file or a whole conversion ended: the Outcome, and ReadingEnd,
// the one record of it with what was read until then. The polygon cursor (polygon_cursor.h)
// keeps one, a conversion's result (conversion.h) carries one with its sentence, and the C
// interface and the Python module report from them.
//
//   const lurvo::ReadingEnd& end = cursor.end();
//   if (end.outcome == lurvo::Outcome::point_cut_short) {
//       // polygon end.polygon_id lacks its point end.point_index and those after it
//   }
#pragma once

#include "lurvo/export.h"  // first: it stops a compiler that is not in C++20 mode

#include <cstdint>

LURVO_BEGIN_NAMESPACE

// How a reading or a conversion ended, and what a conversion's output then holds. The values
// are those of the C interface's codes (lurvo_c.h), 0 to 6, and never change within the major
// version.
enum class Outcome {
    converted,          // the data read to its end; a conversion's document complete
    not_enough_memory,  // no memory for the buffers: the output untouched
    input_not_found,    // the input could not be opened, or is a directory: output untouched
    input_is_output,    // the input is the output file, by whatever name: output untouched
    point_cut_short,    // a point list ended early or its read failed: the whole buffer loads
                        // so far (`polygon_id`, `point_index` say where)
    header_read_error,  // the system reported a read error where a header was due: likewise
    write_failed,       // the output could not be created or locked (untouched), written,
                        // synced or closed
};

// How a reading ended, and what it read until then; while it goes on, the counts so far with
// Outcome::converted. Each field is one fact, filled in by the reading alone.
struct ReadingEnd {
    Outcome outcome = Outcome::converted;
    // The error number (errno, or the nearest one on Windows) of the failed open, read or
    // write; 0 when none failed, also when a point list merely ended early.
    int system_error = 0;
    // For Outcome::point_cut_short: the polygon whose point list ended early and the 0-based
    // index of its first point that did not arrive whole (the count of its points read); 0
    // otherwise.
    std::int32_t polygon_id = 0;
    std::int32_t point_index = 0;
    // Once the reading has ended, the bytes after the last whole record, which were dropped:
    // 1 to 35 when the data ends inside a header (the format has no trailer, so that is the end
    // of the data; yet a file cut there looks the same), 0 to 7 of a point record cut short;
    // 0 before.
    std::uint32_t trailing_bytes = 0;
    // The headers read whole and the point records read whole (a conversion's: the polygons
    // begun in the document and the points written).
    std::uint64_t polygon_count = 0;
    std::uint64_t point_count = 0;
};

LURVO_END_NAMESPACE
