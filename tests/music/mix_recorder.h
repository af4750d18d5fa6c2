#pragma once
// A recording stand-in for the mixer: every call the loader and the replay
// routine make through mix_ops, with the voice it was meant for.
#include <cstdint>
#include <string>
#include <vector>

#include "mixer.h"

struct MixCall {
  char op;    // 'L' load, 'N' voices, 'S' sample, 'P' period, 'V' volume, 'O' position
  int voice;  // the selected voice (-1 for load and voices)
  int64_t value;
  bool operator==(const MixCall&) const = default;
};

inline std::vector<MixCall> mix_calls;
inline int mix_recorded_voice = 0;

inline void recorder_install() {
  mix_calls.clear();
  mix_ops = {
      [](int slot, const int8_t*, uint32_t, uint32_t, uint32_t, int) {
        mix_calls.push_back({'L', -1, slot});
        return 1;
      },
      [](int n) { mix_calls.push_back({'N', -1, n}); },
      [](int v) { mix_recorded_voice = v; },
      [](int s) { mix_calls.push_back({'S', mix_recorded_voice, s}); },
      [](int p) { mix_calls.push_back({'P', mix_recorded_voice, p}); },
      [](int v) { mix_calls.push_back({'V', mix_recorded_voice, v}); },
      [](uint32_t x) { mix_calls.push_back({'O', mix_recorded_voice, x}); },
  };
}

// The calls of one kind for one voice, in order.
inline std::vector<int64_t> calls_of(char op, int voice = 0) {
  std::vector<int64_t> out;
  for (const MixCall& c : mix_calls)
    if (c.op == op && c.voice == voice) out.push_back(c.value);
  return out;
}
