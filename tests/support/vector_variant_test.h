// Tests run once for each build of the vector kernels (cpu/cpu_dispatch.h). Each build
// that this machine executes is called explicitly; each that it cannot is skipped by name
// ("EveryVariant/Suite.Test/avx512"), so that a log shows what ran. Instantiate a suite with
//   INSTANTIATE_TEST_SUITE_P(EveryVariant, Suite, test::every_vector_variant,
//                            test::vector_variant_name);
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>

#include "cpu/cpu_dispatch.h"

namespace lurvo::detail::cpu {

// So that GoogleTest names the parameter of a failing test.
inline void PrintTo(InstructionSet set, std::ostream* out) {
    *out << instruction_set_name(set);
}

}  // namespace lurvo::detail::cpu

namespace lurvo::test {

namespace cpu = detail::cpu;

class VectorVariantTest : public testing::TestWithParam<cpu::InstructionSet> {
  protected:
    void SetUp() override {
        if (!cpu::can_run(GetParam())) {
            GTEST_SKIP() << cpu::instruction_set_name(GetParam())
                         << " is not executable on this machine";
        }
    }

    // The kernels of `variants` built for this test's instruction set. Every table holds a
    // build for each instruction set of the build (checked by tests/unit/cpu_dispatch_test.cpp).
    template <class Kernels>
    const Kernels& kernels_of(std::span<const cpu::VectorVariant<Kernels>> variants) const {
        return cpu::find_variant(variants, GetParam())->kernels;
    }
};

inline const auto every_vector_variant = testing::ValuesIn(cpu::built_instruction_sets);

inline std::string vector_variant_name(const testing::TestParamInfo<cpu::InstructionSet>& info) {
    return cpu::instruction_set_name(info.param);
}

}  // namespace lurvo::test
