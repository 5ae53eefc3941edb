// Short polygons on their way through one block of the block path: consecutive whole polygons
// that convert under the same wrap flag and east limit, their point records gathered back to
// back, converted in one call and written with each polygon's start and end line between its
// point lines. A polygon of one vertex so costs its share of a block, not a block of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "block_path/block_path.h"
#include "block_path/point_codes.h"
#include "document_writer/writer_access.h"
#include "lurvo/document_writer.h"
#include "lurvo/shoreline_records.h"

LURVO_BEGIN_NAMESPACE
namespace detail {

// Up to point_block_size polygons and as many point records in all.
class PolygonBatch {
  public:
    bool empty() const noexcept { return polygons_ == 0; }

    // The point records that another polygon may bring; no polygon fits when full().
    std::size_t room() const noexcept { return point_block_size - points_; }
    bool full() const noexcept { return polygons_ == point_block_size; }

    // True when a polygon that converts under `wrap_flag` and `east_limit` may join.
    bool takes(std::int16_t wrap_flag, std::int32_t east_limit) const noexcept {
        return empty() || (wrap_flag == wrap_flag_ && east_limit == east_limit_);
    }

    // Adds a polygon with its records (at most room() of them) to a batch that takes() it and is
    // not full(); its records are copied, so the reader may read on.
    void add(PointRecords records, std::int16_t wrap_flag, std::int32_t east_limit) noexcept {
        unsigned char* const to = bytes_ + points_ * shore_point_size;
        if (records.count == 1) {
            std::memcpy(to, records.bytes, shore_point_size);  // the commonest: no call
        } else {
            std::memcpy(to, records.bytes, records.count * shore_point_size);
        }
        points_ += records.count;
        ends_[polygons_++] = static_cast<std::uint16_t>(points_);
        wrap_flag_ = wrap_flag;
        east_limit_ = east_limit;
    }

    std::size_t polygons() const noexcept { return polygons_; }
    std::size_t points() const noexcept { return points_; }

    // Converts the batch through `kernels` in `block` and writes its polygons, in order, into
    // `writer`, whose document has begun and which has no polygon open; stops at a refused write.
    // Answers how far the writing came (WriterAccess::write_polygons). The batch stays as it was.
    WriterAccess::PolygonsWritten write(ShorelineXmlWriter& writer, const BlockPathKernels& kernels,
                                        VertexBlock& block) const noexcept {
        kernels.to_point_codes({bytes_, points_, false}, wrap_flag_, east_limit_, block);
        return WriterAccess::write_polygons(writer, block.codes,
                                            std::span<const std::uint16_t>(ends_, polygons_));
    }

    void clear() noexcept {
        polygons_ = 0;
        points_ = 0;
    }

  private:
    // Left uninitialized on purpose: only the first points_ records and polygons_ ends are ever
    // read, each after it was written, and a batch is made once a conversion, not once a polygon.
    // cppcheck-suppress uninitMemberVarPrivate
    unsigned char bytes_[point_block_size * shore_point_size];
    // Polygon i's records are i's first record to ends_[i] - 1, the first's starting at 0, each
    // later one's at the end of the one before; at most point_block_size, so 16 bits hold it.
    // cppcheck-suppress uninitMemberVarPrivate
    std::uint16_t ends_[point_block_size];
    std::size_t polygons_ = 0;
    std::size_t points_ = 0;
    std::int16_t wrap_flag_ = 0;
    std::int32_t east_limit_ = 0;
};

}  // namespace detail
LURVO_END_NAMESPACE
