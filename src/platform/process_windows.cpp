#include "platform/process.h"

namespace lurvo::platform {

bool prepare_process() noexcept {
    return true;
}

}  // namespace lurvo::platform
