// The replay's own generator gives the numbers glibc's rand() gives, so the
// random waveform sounds the same on every platform as it does on Linux.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "pt_random.h"

namespace {

// glibc's first rand() results after srand(1), and its 1000th.
TEST(PtRandom, SeedOneGivesGlibcsSequence) {
  pt_random_seed(1);
  constexpr std::array<int32_t, 5> first = {1804289383, 846930886, 1681692777, 1714636915, 1957747793};
  for (const int32_t want : first) EXPECT_EQ(pt_random(), want);
  for (int i = 5; i < 999; ++i) pt_random();
  EXPECT_EQ(pt_random(), 1143565421);
}

#ifdef __GLIBC__
// Against the C library itself, long enough to wrap the state many times,
// for seeds including 0 (taken as 1) and ones past 2^31.
TEST(PtRandom, MatchesGlibcRandForEverySeed) {
  for (const uint32_t seed : {0u, 1u, 2u, 12345u, 2147483647u, 2147483648u, 4294967295u}) {
    std::srand(seed);
    pt_random_seed(seed);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(pt_random(), std::rand()) << "seed " << seed << " draw " << i;
  }
}
#endif

}  // namespace
