#include "cpu/cpu_dispatch.h"

LURVO_BEGIN_NAMESPACE
namespace detail::cpu {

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
    // The wide builds are compiled with FMA as well (cpu_dispatch.h).
    __builtin_cpu_init();
    const bool fma = __builtin_cpu_supports("fma") != 0;
    switch (set) {
        case InstructionSet::avx512:
            return __builtin_cpu_supports("avx512f") != 0 && fma;
        case InstructionSet::avx2:
            return __builtin_cpu_supports("avx2") != 0 && fma;
        case InstructionSet::baseline:
            break;
    }
#endif
    return set == InstructionSet::baseline;
}

}  // namespace detail::cpu
LURVO_END_NAMESPACE
