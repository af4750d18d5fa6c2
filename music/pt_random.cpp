#include "pt_random.h"

#include <array>

namespace {
constexpr int kWords = 34;  // the 31 of the seed's table and the 3 copied after it
constexpr int kFar = 31, kNear = 3;

struct State {
  std::array<uint32_t, kWords> r;  // a ring: r[i % kWords] is word i
  int i;                           // the next word's number, kept in [kWords, 2 kWords)
};

constexpr uint32_t step(State& s) {
  const uint32_t w = s.r[(s.i - kFar) % kWords] + s.r[(s.i - kNear) % kWords];
  s.r[s.i % kWords] = w;
  s.i = s.i + 1 == 2 * kWords ? kWords : s.i + 1;
  return w;
}

constexpr State seeded(uint32_t seed) {
  State s{};
  // glibc turns seed 0 into 1 (the multiplier would keep zeros zero).
  int32_t w = seed == 0 ? 1 : static_cast<int32_t>(seed);
  s.r[0] = static_cast<uint32_t>(w);
  for (int i = 1; i < kFar; ++i) {
    // 16807 * w mod 2^31 - 1 without overflow (Schrage), in glibc's signed steps.
    const int32_t hi = w / 127773, lo = w % 127773;
    w = 16807 * lo - 2836 * hi;
    if (w < 0) w += 2147483647;
    s.r[i] = static_cast<uint32_t>(w);
  }
  for (int i = kFar; i < kWords; ++i) s.r[i] = s.r[i - kFar];
  s.i = kWords;
  for (int k = 0; k < 310; ++k) step(s);
  return s;
}

constexpr State kSeedOne = seeded(1);
State state = kSeedOne;
}  // namespace

void pt_random_seed(uint32_t seed) { state = seeded(seed); }

int32_t pt_random() { return static_cast<int32_t>(step(state) >> 1); }
