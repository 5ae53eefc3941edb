/*
 * Constant answers: preparation succeeds without changing any state, and no path matches.
 */
#include "os/process.h"

LURVO_BEGIN_NAMESPACE
namespace detail::os {

bool prepare_process() noexcept {
    return true;
}

bool names_standard_input_placeholder(const char* /*path*/) noexcept {
    return false;
}

}  // namespace detail::os
LURVO_END_NAMESPACE
