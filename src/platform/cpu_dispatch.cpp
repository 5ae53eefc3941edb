#include "platform/cpu_dispatch.h"

namespace lurvo::platform {

const char* instruction_set_name(InstructionSet set) noexcept {
    switch (set) {
        case InstructionSet::avx512:
            return "avx512";
        case InstructionSet::avx2:
            return "avx2";
        case InstructionSet::baseline:
            break;
    }
    return "baseline";
}

bool can_run(InstructionSet set) noexcept {
#if LURVO_X86_VECTOR_VARIANTS
    // The compiler's run-time library reads the processor's feature bits and, for the wider
    // registers, whether the operating system saves them (XGETBV), as its own dispatch would.
    __builtin_cpu_init();
    switch (set) {
        case InstructionSet::avx512:
            return __builtin_cpu_supports("avx512f") != 0;
        case InstructionSet::avx2:
            return __builtin_cpu_supports("avx2") != 0;
        case InstructionSet::baseline:
            break;
    }
#endif
    return set == InstructionSet::baseline;
}

}  // namespace lurvo::platform
