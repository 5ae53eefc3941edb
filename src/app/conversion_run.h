// The conversion run: shoreline file in, output.xml out, one pass in file order.
//
// Every vertex becomes a point on the unit sphere. Its longitude may wrap by a full turn when
// its polygon allows it and it lies east of the run's `east_limit`, which is 270 degrees for the
// first polygon of the file and 180 degrees for every later one.
#pragma once

#include <cstdint>

#include "app/unit_vector_block.h"
#include "shoreline/shoreline_records.h"
#include "xml_out/shoreline_xml_writer.h"

namespace lurvo {

inline constexpr double micro_degree = 0.000001;  // degrees per stored unit
inline constexpr double full_turn = 360.0;
inline constexpr double radians_per_degree = 0.017453292519943295;  // nearest double to pi/180
inline constexpr std::int32_t first_east_limit = 270000000;
inline constexpr std::int32_t later_east_limit = 180000000;

// The vertex as a point on the unit sphere, by this arithmetic in IEEE double, each product
// and the difference rounded as it is formed (the build forbids fused multiply-adds):
//   longitude degrees  L = longitude * micro_degree, or L - full_turn when wrap_flag != 0 and
//                      longitude > east_limit (compared as integers: equal does not wrap)
//   lambda = L * radians_per_degree;  phi = (latitude * micro_degree) * radians_per_degree
//   k = cos(phi);  x = cos(lambda) * k;  y = sin(lambda) * k;  z = sin(phi)
// No angle is limited or normalised. Example: (45000000, 45000000) gives about
// (0.5, 0.5, 0.70711); (270000000, 0) with a nonzero wrap_flag gives x about -1.8e-16 under
// the limit 270000000 and about 6.1e-17 under 180000000.
UnitVector to_unit_vector(ShorePoint point, std::int16_t wrap_flag,
                          std::int32_t east_limit) noexcept;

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
