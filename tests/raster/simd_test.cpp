// The instruction-set switch: names, the cap from SYKSY_SIMD, and the refusal
// of an unknown level.
#include <gtest/gtest.h>

#include <cstdlib>

#include "emulator.h"
#include "simd.h"

namespace {

// Checks how instruction-set levels are named, parsed, capped and selected. Level changes made in
// this process are undone at the end of the test, while the cases that set SYKSY_SIMD run in a
// child process, so the variable and the cap it sets never reach the other tests.
TEST(Simd, NamesRoundTrip) {
  for (SimdLevel level : {SimdLevel::plain, SimdLevel::sse2, SimdLevel::avx2}) {
    SimdLevel parsed{};
    ASSERT_TRUE(simd_parse(simd_name(level), parsed)) << simd_name(level);
    EXPECT_EQ(parsed, level);
  }
  SimdLevel parsed{};
  // Both targets' names of the 128-bit level parse on either.
  for (const char* name : {"sse2", "simd128"}) {
    ASSERT_TRUE(simd_parse(name, parsed)) << name;
    EXPECT_EQ(parsed, SimdLevel::sse2);
  }
  // A match must be whole and in lower case: a prefix, a trailing space or a longer name is
  // refused.
  for (const char* bad : {"", "PLAIN", "avx", "sse2 ", "avx512", "none", "simd"}) EXPECT_FALSE(simd_parse(bad, parsed)) << bad;
}

TEST(Simd, SetLevelIsCappedByTheMachineAndTheEnvironment) {
  const SimdLevel before = simd_level();
  EXPECT_LE(simd_cap(), simd_machine_level());
  EXPECT_EQ(simd_set_level(SimdLevel::plain), SimdLevel::plain);
  EXPECT_FALSE(simd_sse2());
  EXPECT_FALSE(simd_avx2());
  // A request above the cap is lowered to it, and the return value is the level really set.
  EXPECT_EQ(simd_set_level(SimdLevel::avx2), simd_cap());
  simd_set_level(before);
}

TEST(Simd, TheEnvironmentCapsTheLevel) {
  // The variable must be set before simd_init. The child reports its result through the exit
  // status.
  EXPECT_EXIT(
      {
        setenv("SYKSY_SIMD", "plain", 1);
        simd_init("prog");
        const bool capped = simd_cap() == SimdLevel::plain && simd_set_level(SimdLevel::avx2) == SimdLevel::plain;
        std::exit(capped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Simd, TheMachineLevelMatchesTheBuild) {
  const SimdLevel machine = simd_machine_level();
  if (!SYKSY_SIMD_SSE2) {
    EXPECT_EQ(machine, SimdLevel::plain);
  } else {
    EXPECT_GE(machine, SimdLevel::sse2);
  }
  if (!SYKSY_SIMD_AVX2) {
    EXPECT_LE(machine, SimdLevel::sse2);
  }
}

using SimdDeathTest = ::testing::Test;

TEST_F(SimdDeathTest, AnUnknownLevelEndsWithStatusTwoAndOneLine) {
  // Under an emulator the test cannot start itself again: the child is a fork.
  GTEST_FLAG_SET(death_test_style, under_emulator() ? "fast" : "threadsafe");
  // The pattern is anchored at both ends, so any further output fails the test.
  EXPECT_EXIT(
      {
        setenv("SYKSY_SIMD", "fast", 1);
        simd_init("prog");
      },
      ::testing::ExitedWithCode(2), "^prog: SYKSY_SIMD 'fast': expected plain, sse2, avx2 or simd128\n$");
}

}  // namespace
