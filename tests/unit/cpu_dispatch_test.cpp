// The tables of vector-kernel builds, and a line in the log of every test run that says which
// builds this machine tests and which it cannot.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "block_path/block_path.h"
#include "cpu/cpu_dispatch.h"
#include "document_writer/point_lines.h"
#include "lurvo/unit_vector.h"

namespace lurvo::detail {
namespace {

// "vector variants tested: avx2, baseline; not executable on this machine: avx512"
class PrintVectorVariants : public testing::Environment {
  public:
    void SetUp() override {
        std::string tested;
        std::string not_executable;
        for (const cpu::InstructionSet set : cpu::built_instruction_sets) {
            std::string& list = cpu::can_run(set) ? tested : not_executable;
            list += (list.empty() ? "" : ", ") + std::string(cpu::instruction_set_name(set));
        }
        std::printf("vector variants tested: %s%s%s\n", tested.c_str(),
                    not_executable.empty() ? "" : "; not executable on this machine: ",
                    not_executable.c_str());
    }
};

[[maybe_unused]] testing::Environment* const print_vector_variants =
    testing::AddGlobalTestEnvironment(new PrintVectorVariants);

template <class Kernels>
void expect_one_build_per_instruction_set(std::span<const cpu::VectorVariant<Kernels>> variants) {
    ASSERT_EQ(variants.size(), std::size(cpu::built_instruction_sets));
    for (std::size_t i = 0; i < variants.size(); ++i) {
        EXPECT_EQ(variants[i].instruction_set, cpu::built_instruction_sets[i]) << i;
    }
}

// Each module lists a build for every instruction set of the build, widest first, so that the
// tests find each and the widest that runs is the one chosen.
TEST(VectorVariants, EveryTableHasOneBuildPerInstructionSetWidestFirst) {
    expect_one_build_per_instruction_set(block_path_variants());
    EXPECT_TRUE(cpu::can_run(cpu::InstructionSet::baseline));
}

}  // namespace
}  // namespace lurvo::detail
