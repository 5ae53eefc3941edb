/*
 * Answers with constants and changes no process state.
 */
#include "platform/process.h"

namespace lurvo::platform {

bool prepare_process() noexcept {
    return true;
}

bool names_standard_input_placeholder(const char* /*path*/) noexcept {
    // The path is never read, even when null.
    return false;
}

}  // namespace lurvo::platform
