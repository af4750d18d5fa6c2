#pragma once
// Differential tests of the fast paths: a test of this fixture runs once at
// every instruction-set level the machine has, and compares what it gets with
// what the plain level gives (or with the plain formula itself).
#include <gtest/gtest.h>

#include <string>

#include "simd.h"

class AtEverySimdLevel : public testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    before_ = simd_level();
    if (GetParam() > simd_machine_level()) GTEST_SKIP() << simd_name(GetParam()) << ": not on this machine";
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

// Instantiates the fixture's tests at the three levels, named by level.
#define SYKSY_AT_EVERY_SIMD_LEVEL(Fixture)                                                                       \
  INSTANTIATE_TEST_SUITE_P(Simd, Fixture, testing::Values(SimdLevel::plain, SimdLevel::sse2, SimdLevel::avx2), \
                           [](const testing::TestParamInfo<SimdLevel>& p) { return std::string(simd_name(p.param)); })
