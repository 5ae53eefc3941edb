// The conversion run: shoreline file in, output.xml out, one pass in file order. The reader
// delivers the records (shoreline/shoreline_reader.h), the geometry makes every vertex a point on
// the unit sphere (app/unit_vector.h), the writer spells the document
// (xml_out/shoreline_xml_writer.h), and the run decides what each outcome means: the messages and
// the exit statuses are here.
#pragma once

#include <cstdint>

#include "app/unit_vector.h"
#include "shoreline/shoreline_reader.h"
#include "xml_out/shoreline_xml_writer.h"

namespace lurvo {

// Why the polygon loop stopped. For `point_cut_short`, the polygon whose point list ended early
// and the 0-based index of the first point that did not arrive whole (the count of its points
// already written).
struct PolygonLoopEnd {
    enum class Reason { end_of_data, point_cut_short, header_read_error, write_failed };
    Reason reason = Reason::end_of_data;
    std::int32_t polygon_id = 0;
    std::int32_t point_index = 0;
};

// Converts every polygon that `reader` delivers, in file order, into `writer`, whose document
// has begun; stops at the first record that does not arrive whole or the first failed write.
// The first polygon is converted under `first_east_limit`, every later one under
// `later_east_limit`. Neither the reader nor the writer is closed here, so that the caller
// decides what each end means (and may end the process without flushing the writer). The
// vertices go through `kernels`, by default the build that the processor runs best.
PolygonLoopEnd convert_polygons(ShorelineReader& reader, ShorelineXmlWriter& writer,
                                const UnitVectorKernels& kernels = unit_vector_kernels());

// Converts the shoreline file at `path` to output.xml and returns the exit status: 0 after the
// whole input, 1 when there is not enough memory for the buffers (output.xml untouched), the
// input cannot be opened, is output.xml itself, or output.xml cannot be written. When a read fails
// (a point list cut short, or the system reporting an error) it writes its message and ends the
// process at once with status 1, leaving output.xml as the whole buffer loads written so far.
//
// A path that cannot be opened and is exactly "--help", "-h" or "--version" gets the help or
// the version on standard output instead (help_and_version.h).
int run_conversion(const char* path);

// The entry point's logic: prepares the process (platform/process.h), then exactly one
// argument, else the usage message and status 1.
int run_main(int argc, const char* const* argv);

}  // namespace lurvo
