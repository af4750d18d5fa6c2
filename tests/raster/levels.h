#pragma once
// Tests of the fast paths run at every instruction-set level the machine
// has, each compared with the plain twin or the reference.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "simd.h"

namespace fixture {

inline constexpr SimdLevel kEveryLevel[] = {SimdLevel::plain, SimdLevel::sse2, SimdLevel::avx2};

// The level for a scope; the one before comes back at its end.
class LevelScope {
 public:
  explicit LevelScope(SimdLevel level) : before_(simd_level()) { simd_set_level(level); }
  ~LevelScope() { simd_set_level(before_); }
  LevelScope(const LevelScope&) = delete;
  LevelScope& operator=(const LevelScope&) = delete;

 private:
  SimdLevel before_;
};

// True when the machine runs `level`; tests skip the others.
inline bool machine_has(SimdLevel level) { return level <= simd_machine_level(); }

// A test run at the level it is given, skipped where the machine lacks it.
class AtLevel : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (!machine_has(GetParam())) GTEST_SKIP() << "no " << simd_name(GetParam()) << " on this machine";
    scope_.emplace(GetParam());
  }
  void TearDown() override { scope_.reset(); }

 private:
  std::optional<LevelScope> scope_;
};

inline std::string level_name(const ::testing::TestParamInfo<SimdLevel>& info) { return simd_name(info.param); }

}  // namespace fixture

// Instantiates the AtLevel suite `suite` for every level.
#define INSTANTIATE_AT_EVERY_LEVEL(suite) \
  INSTANTIATE_TEST_SUITE_P(Level, suite, ::testing::ValuesIn(fixture::kEveryLevel), fixture::level_name)
