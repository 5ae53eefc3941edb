// The polygon loop of a conversion: every polygon a reader delivers, in file order, through
// the block path into a writer. Apart from convert_file so that the fuzz target and the tests
// can run it on a reader and a writer of their own and look at both afterwards.
#pragma once

#include <cstdint>

#include "block_path/block_path.h"
#include "lurvo/document_writer.h"
#include "lurvo/shoreline_reader.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// Why the polygon loop stopped, and what it converted until then: the polygons begun and the
// points written. For `point_cut_short`, the polygon whose point list ended early and the
// 0-based index of the first point that did not arrive whole (the count of its points already
// written).
struct PolygonLoopEnd {
    enum class Reason { end_of_data, point_cut_short, header_read_error, write_failed };
    Reason reason = Reason::end_of_data;
    std::int32_t polygon_id = 0;
    std::int32_t point_index = 0;
    std::uint64_t polygon_count = 0;
    std::uint64_t point_count = 0;
};

// Converts every polygon that `reader` delivers, in file order, into `writer`, whose document
// has begun; stops at the first record that does not arrive whole or the first failed write.
// The first polygon is converted under first_east_limit, every later one under
// later_east_limit. Neither the reader nor the writer is closed here: the caller decides what
// each end means. The vertices go through `kernels`, by default the build that the processor
// runs best.
PolygonLoopEnd convert_polygons(ShorelineReader& reader, ShorelineXmlWriter& writer,
                                const BlockPathKernels& kernels = block_path_kernels()) noexcept;

}  // namespace detail
LURVO_END_NAMESPACE
