#include <cstdio>

#include "platform/diagnostics.h"

namespace lurvo::platform {

void write_error_line(std::initializer_list<std::string_view> pieces) noexcept {
    // The C runtime's standard error is in text mode: each line feed reaches it as carriage
    // return and line feed. It is unbuffered, so the line is out when this returns.
    for (const std::string_view piece : pieces) {
        std::fwrite(piece.data(), 1, piece.size(), stderr);
    }
}

}  // namespace lurvo::platform
