// Loads any bytes as a module and plays a few seconds of it: a refusal is
// fine, a read or write outside the image or the sample data is not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio_device.h"
#include "audio_output.h"
#include "mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly `size` bytes on the heap, so the sanitizer sees any overrun.
  std::vector<uint8_t> image(data, data + size);
  sound_setup({.rate = AUDIO_RATE, .init = mix_init});
  if (!music_start(image.data(), image.size())) return 0;
  std::vector<uint8_t> out(AUDIO_BUFFER_FRAMES);
  for (int i = 0; i < 64; ++i) audio_fill(nullptr, out.data(), AUDIO_BUFFER_FRAMES);
  return 0;
}
