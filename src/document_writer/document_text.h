// The document's fixed texts: its head, a polygon's start and end lines, its end. Every line ends
// with a carriage return and a line feed, on every platform; the end tag has no line end. The
// writer's two files (document_writer.cpp, writer_access.cpp) write them; the point lines' text
// is point_lines.h's.
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <string_view>

LURVO_BEGIN_NAMESPACE
namespace detail {

inline constexpr std::string_view document_head =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<shorelinedata>\r\n";
inline constexpr std::string_view polygon_start = "<polygon>\r\n";
inline constexpr std::string_view polygon_end = "</polygon>\r\n";
inline constexpr std::string_view document_end = "</shorelinedata>";

}  // namespace detail
LURVO_END_NAMESPACE
