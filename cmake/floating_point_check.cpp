// Compiled at configure time (compiler_flags.cmake): fails exactly when the library's own
// assertion on the arithmetic would.
#include "platform/floating_point.h"

int main() {
    return 0;
}
