/*
 * Returns the version values this source was compiled with, whichever header callers include.
 */
#include "lurvo/version.h"

namespace lurvo {
inline namespace v2 {

Version library_version() noexcept {
    return {LURVO_VERSION_MAJOR, LURVO_VERSION_MINOR, LURVO_VERSION_PATCH, LURVO_VERSION_STRING};
}

}  // namespace v2
}  // namespace lurvo
