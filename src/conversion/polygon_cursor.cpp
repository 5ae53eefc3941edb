#include "lurvo/polygon_cursor.h"

LURVO_BEGIN_NAMESPACE

bool PolygonCursor::open(const char* path) noexcept {
    return open(path, FileStart::first_polygon);
}

bool PolygonCursor::open(const char* path, FileStart start) noexcept {
    header_ = PolygonHeader();
    east_limit_ = first_east_limit;
    ended_ = false;
    starts_file_ = start == FileStart::first_polygon;
    points_left_ = 0;
    end_ = ReadingEnd();
    // The buffer first, so that a lack of memory is told apart from a file that cannot be
    // opened, before anything is opened.
    if (!reader_.allocate_buffer()) {
        end_with(Outcome::not_enough_memory, 0);
        return false;
    }
    if (!reader_.open(path)) {
        end_with(Outcome::input_not_found, reader_.system_error());
        return false;
    }
    return true;
}

std::size_t PolygonCursor::read_points(std::span<std::int32_t> longitudes,
                                       std::span<std::int32_t> latitudes) noexcept {
    const std::size_t wanted =
        longitudes.size() < latitudes.size() ? longitudes.size() : latitudes.size();
    std::size_t arrived = 0;
    // At most max_point_records a block: a larger request takes several.
    while (arrived < wanted && points_left_ != 0) {
        const PointRecords records = read_point_records(wanted - arrived);
        for (std::size_t i = 0; i < records.count; ++i) {
            const ShorePoint point = records.point(i);
            longitudes[arrived + i] = point.longitude;
            latitudes[arrived + i] = point.latitude;
        }
        arrived += records.count;
        if (records.cut_short) {
            break;
        }
    }
    return arrived;
}

bool PolygonCursor::skip_to_next_polygon() noexcept {
    while (points_left_ != 0) {
        if (read_point_records(points_left_).cut_short) {
            return false;
        }
    }
    if (ended_) {
        return false;
    }
    return next_polygon();
}

void PolygonCursor::end_at_header() noexcept {
    if (reader_.read_failed()) {
        end_with(Outcome::header_read_error, reader_.system_error());
    } else {
        end_with(Outcome::converted, 0);
    }
}

void PolygonCursor::end_at_point() noexcept {
    // points_left_ already counts the records that arrived: the first missing one is at
    // point_count - points_left_, which fits int32 as both do.
    end_.polygon_id = header_.polygon_id;
    end_.point_index = header_.point_count - static_cast<std::int32_t>(points_left_);
    end_with(Outcome::point_cut_short, reader_.read_failed() ? reader_.system_error() : 0);
}

void PolygonCursor::end_with(Outcome outcome, int system_error) noexcept {
    ended_ = true;
    points_left_ = 0;
    end_.outcome = outcome;
    end_.system_error = system_error;
    end_.trailing_bytes = static_cast<std::uint32_t>(reader_.trailing_bytes());
}

LURVO_END_NAMESPACE
