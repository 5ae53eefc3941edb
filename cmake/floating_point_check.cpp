// Compiled at configure time (compiler_flags.cmake): fails exactly when the library's own
// assertion on the arithmetic would.
#include "compiler/floating_point.h"

int main() {
    return 0;
}
