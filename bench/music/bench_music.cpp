// Mixing cost per tick: 630 output frames, the block audio_fill mixes
// between two player ticks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio_device.h"
#include "audio_output.h"
#include "mixer.h"

namespace {

// Times mix_block on a chosen number of looping voices that share one synthetic sample.
// BM_MixBlock makes the sample, start_voices sets up the mixer and loads it, and the timed loop
// then mixes one block after another from wherever the voices have got to.
std::vector<int8_t> sample_data(int length) {
  std::vector<int8_t> d(length + 1);
  for (int i = 0; i < length; ++i) d[i] = static_cast<int8_t>((i * 37) & 0xFF);
  return d;
}

// `voices` voices at different pitches, all looping.
void start_voices(int voices, const std::vector<int8_t>& data) {
  sound_setup({.rate = AUDIO_RATE, .init = mix_init});
  mix_set_voices(voices);
  // The vector holds one zero byte past the sample, which is left out of both the length and the
  // loop.
  const auto len = static_cast<uint32_t>(data.size() - 1);
  mix_load_sample(1, data.data(), len, 0, len, 1);
  for (int v = 0; v < voices; ++v) {
    // The setters below take no voice number, so the voice has to be selected first.
    mix_select_voice(v);
    mix_set_sample(1);
    mix_set_volume(64);
    mix_set_period(113 + 37 * v);
    mix_set_position(0);
  }
}

void BM_MixBlock(benchmark::State& state) {
  const auto data = sample_data(20000);
  start_voices(static_cast<int>(state.range(0)), data);
  std::vector<uint8_t> out(TICK_FRAMES);
  for (auto _ : state) {
    mix_block(out.data(), TICK_FRAMES);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * TICK_FRAMES);
  state.SetLabel("per 630 frames");
}
BENCHMARK(BM_MixBlock)->Arg(4)->Arg(8)->Arg(32);

}  // namespace
