/*
 * Both answers are constants: nothing is occupied here, so no placeholder exists.
 */
#include "os/process.h"

namespace lurvo::os {

bool prepare_process() noexcept {
    return true;
}

bool names_standard_input_placeholder(const char* /*path*/) noexcept {
    return false;
}

}  // namespace lurvo::os
