// The standard error stream, where the run's one-line messages go.
//
// A message is assembled from pieces (fixed text, the path as given, numbers already spelled)
// so that no part of it passes through a format string and nothing needs to be allocated.
// On Windows the path is WTF-8 (wide_names.h); a console gets the line in UTF-16, anything else
// in UTF-8.
#pragma once

#include "lurvo/export.h"  // LURVO_BEGIN_NAMESPACE

#include <initializer_list>
#include <string_view>

LURVO_BEGIN_NAMESPACE
namespace detail::os {

// Writes `pieces`, in order, to the standard error stream as one line; the last piece ends with
// "\n". Example: write_error_line({"lurvo:  ", sentence, "\n"}). Nothing is
// buffered, so the line is out before the caller ends the process. A failure to write is
// ignored: there is nowhere left to report it.
void write_error_line(std::initializer_list<std::string_view> pieces) noexcept;

}  // namespace detail::os
LURVO_END_NAMESPACE
