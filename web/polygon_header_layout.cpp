// Where the page finds the fields of lurvo_polygon_header (lurvo/lurvo_c.h) in the module's
// memory: its size and its fields' offsets as this compiler laid them out, read by
// web/lurvo_wasm.js once the module is loaded, so that the page spells no size or offset of
// its own. Compiled into the page's modules alone.
#include <cstddef>
#include <cstdint>

#include "lurvo/lurvo_c.h"

extern "C" {

// Seven values, in bytes: the struct's size, then the offsets of polygon_id, point_count,
// attributes, wrap_flag, attribute_short and east_limit. Static storage.
const std::uint32_t* lurvo_web_polygon_header_layout(void) {
    static constexpr std::uint32_t layout[] = {
        sizeof(lurvo_polygon_header),
        offsetof(lurvo_polygon_header, polygon_id),
        offsetof(lurvo_polygon_header, point_count),
        offsetof(lurvo_polygon_header, attributes),
        offsetof(lurvo_polygon_header, wrap_flag),
        offsetof(lurvo_polygon_header, attribute_short),
        offsetof(lurvo_polygon_header, east_limit),
    };
    return layout;
}
}
