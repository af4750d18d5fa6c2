/*
 * Checks how demo_ticks turns time readings into ticks, 70 to the second. The fixture puts a
 * settable reading in place of the real time source, so its tests set fake_now, call demo_ticks,
 * then move fake_now on. The arithmetic tests pass a base and a reading straight to
 * demo_ticks_from.
 */
#include <gtest/gtest.h>

#include "clock.h"

namespace {

DemoTime fake_now{};
DemoTime fake_source() { return fake_now; }

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = demo_time_source;
    demo_time_source = fake_source;
    // With -1 here the next demo_ticks call takes a new base; otherwise a test would count from
    // the base of the one before.
    demo_ticks_base = -1;
  }
  void TearDown() override {
    demo_time_source = saved_;
    demo_ticks_base = -1;
  }
  DemoTime (*saved_)() = nullptr;
};

TEST_F(Clock, FirstCallIsZeroAndSetsTheBaseSecond) {
  fake_now = {1700000123, 456789};
  EXPECT_EQ(demo_ticks(), 0);
  EXPECT_EQ(demo_ticks_base, 1700000123);
}

TEST_F(Clock, OneAndAHalfSecondsAfterAWholeSecondIs105) {
  fake_now = {1000, 0};
  ASSERT_EQ(demo_ticks(), 0);
  fake_now = {1001, 500000};
  EXPECT_EQ(demo_ticks(), 105);
}

// The first call gives 0, not the 63 ticks of 0.9 s, yet the base is second 2000 itself, so 0.1 s
// later the count is already 70.
TEST_F(Clock, CountsFromTheStartOfTheFirstCallsSecond) {
  fake_now = {2000, 900000};
  ASSERT_EQ(demo_ticks(), 0);
  fake_now = {2001, 0};
  EXPECT_EQ(demo_ticks(), 70);
}

TEST_F(Clock, BaseNeverMovesAfterTheFirstCall) {
  fake_now = {3000, 0};
  demo_ticks();
  fake_now = {3010, 0};
  EXPECT_EQ(demo_ticks(), 700);
  EXPECT_EQ(demo_ticks_base, 3000);
}

TEST(ClockArithmetic, RoundsHalfUpAndTruncatesTowardZero) {
  struct Case {
    int32_t s;   // seconds after the base
    int32_t us;  // microseconds field
    int32_t ticks;
  } cases[] = {
      {0, 0, 0},
      {0, 7142, 0},      // 0.49994 ticks
      {0, 7143, 1},      // 0.50001 ticks
      {1, 0, 70},
      {0, 999999, 70},   // 69.99993 + 0.5
      {-1, 987143, 0},   // y = -0.39999: toward zero
      {-1, 970000, -1},  // y = -1.6
      {60, 0, 4200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(demo_ticks_from(5000, DemoTime{5000 + c.s, c.us}), c.ticks) << c.s << " s " << c.us << " us";
  }
}

TEST(ClockArithmetic, SecondsDifferenceWrapsAt32Bits) {
  // The base keeps only the low 32 bits of the first reading's seconds.
  const int64_t big = (int64_t{1} << 32) + 100;
  // The low 32 bits of big + 2 are 102, and 102 - 100 leaves 2 s, or 140 ticks.
  EXPECT_EQ(demo_ticks_from(100, DemoTime{big + 2, 0}), 140);
}

}  // namespace
