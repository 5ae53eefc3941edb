// The polygon loop of a conversion: every polygon a cursor delivers, in file order, through
// the block path into a writer. Apart from convert_file so that the fuzz target and the tests
// can run it on a cursor and a writer of their own and look at both afterwards.
#pragma once

#include "block_path/block_path.h"
#include "lurvo/document_writer.h"
#include "lurvo/outcome.h"
#include "lurvo/polygon_cursor.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// Converts every polygon that `cursor` delivers, in file order, into `writer`, whose document
// has begun, each under the cursor's east limit; stops at the first record that does not
// arrive whole or the first failed write. Answers how it ended: the cursor's end, or
// Outcome::write_failed with the writer's error number, the counts then those of the polygons
// begun and the points written before the failed block. Neither the cursor nor the writer is
// closed here: the caller decides what each end means. The vertices go through `kernels`, by
// default the build that the processor runs best.
ReadingEnd convert_polygons(PolygonCursor& cursor, ShorelineXmlWriter& writer,
                            const BlockPathKernels& kernels = block_path_kernels()) noexcept;

}  // namespace detail
LURVO_END_NAMESPACE
