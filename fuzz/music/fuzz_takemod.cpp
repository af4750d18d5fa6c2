// Loads any bytes as a module and plays a few hundred ticks of it, mixing a
// short block after each: a refusal is fine, a read or write outside the
// image or the sample data is not. The blocks are short so that one input
// costs little; the player's effects (sample offsets, slides, jumps, loops)
// still move the voices across their samples.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio_device.h"
#include "audio_output.h"
#include "mixer.h"
#include "replay.h"

namespace {
constexpr int kTicks = 300;
constexpr int kFramesPerTick = 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly `size` bytes on the heap, so the sanitizer sees any overrun.
  std::vector<uint8_t> image(data, data + size);
  sound_setup({.rate = AUDIO_RATE, .init = mix_init});
  if (!music_start(image.data(), image.size())) return 0;
  std::array<uint8_t, kFramesPerTick> out;
  for (int i = 0; i < kTicks; ++i) {
    pt_tick();
    mix_block(out.data(), kFramesPerTick);
  }
  return 0;
}
