// audio_fill on the compiled-in song: ticks and mixing, per 630 frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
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

// audio_fill as the device calls it (2048-frame buffers) on the compiled-in
// song; the figure that counts is seconds of audio per second of CPU.
void BM_AudioFill(benchmark::State& state) {
  std::vector<uint8_t> image(module_mod, module_mod + module_mod_size);
  sound_setup({.rate = AUDIO_RATE, .init = mix_init});
  if (!music_start(image.data(), image.size())) {
    state.SkipWithError("the compiled-in song does not load");
    std::exit(1);
  }
  std::vector<uint8_t> out(AUDIO_BUFFER_FRAMES);
  for (auto _ : state) {
    audio_fill(nullptr, out.data(), AUDIO_BUFFER_FRAMES);
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds = static_cast<double>(state.iterations()) * AUDIO_BUFFER_FRAMES / AUDIO_RATE;
  state.counters["audio_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * AUDIO_BUFFER_FRAMES);
  state.SetLabel("audio_fill, audio_s = seconds of audio per second");
}
BENCHMARK(BM_AudioFill);

}  // namespace
