// audio_fill on the compiled-in song: ticks and mixing, per 630 frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio_device.h"
#include "audio_output.h"
#include "embedded.h"
#include "mixer.h"

namespace {

void BM_AudioFillSong(benchmark::State& state) {
  std::vector<uint8_t> image(module_mod, module_mod + module_mod_size);
  sound_setup({.rate = AUDIO_RATE, .init = mix_init});
  if (!music_start(image.data(), image.size())) {
    state.SkipWithError("the compiled-in song does not load");
    return;
  }
  std::vector<uint8_t> out(TICK_FRAMES);
  for (auto _ : state) {
    audio_fill(nullptr, out.data(), TICK_FRAMES);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * TICK_FRAMES);
  state.SetLabel("per 630 frames (one tick)");
}
BENCHMARK(BM_AudioFillSong);

}  // namespace
