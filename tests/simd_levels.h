#pragma once
// Differential tests of the fast paths: a test of this fixture runs once at
// every instruction-set level the machine has, and compares what it gets with
// what the plain level gives (or with the plain formula or the reference).
#include <gtest/gtest.h>

#include <string>

#include "simd.h"

inline constexpr SimdLevel kEverySimdLevel[] = {SimdLevel::plain, SimdLevel::sse2, SimdLevel::avx2};

// True when this run may take `level` (the machine has it and SYKSY_SIMD
// allows it); tests skip the others.
inline bool simd_may_run(SimdLevel level) { return level <= simd_cap(); }

// The level for a scope; the one before comes back at its end.
class SimdLevelScope {
 public:
  explicit SimdLevelScope(SimdLevel level) : before_(simd_level()) { simd_set_level(level); }
  ~SimdLevelScope() { simd_set_level(before_); }
  SimdLevelScope(const SimdLevelScope&) = delete;
  SimdLevelScope& operator=(const SimdLevelScope&) = delete;

 private:
  SimdLevel before_;
};

class AtEverySimdLevel : public testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    before_ = simd_level();
    if (!simd_may_run(GetParam())) GTEST_SKIP() << simd_name(GetParam()) << " not run here (machine or SYKSY_SIMD)";
    simd_set_level(GetParam());
  }
  void TearDown() override { simd_set_level(before_); }

  // f() at the plain level; the test's own level again afterwards.
  template <class F>
  auto plain(F f) {
    simd_set_level(SimdLevel::plain);
    auto result = f();
    simd_set_level(GetParam());
    return result;
  }

 private:
  SimdLevel before_ = SimdLevel::plain;
};

inline std::string simd_level_name(const testing::TestParamInfo<SimdLevel>& p) { return simd_name(p.param); }

// Instantiates the fixture's tests at the three levels, named by level.
#define SYKSY_AT_EVERY_SIMD_LEVEL(Fixture) \
  INSTANTIATE_TEST_SUITE_P(Simd, Fixture, testing::ValuesIn(kEverySimdLevel), simd_level_name)
