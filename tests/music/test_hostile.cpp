// Hostile modules: random headers, cells and effects, loaded and played with
// the real mixer. The sanitizer build turns any stray read into a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio_device.h"
#include "audio_output.h"
#include "mixer.h"
#include "mod_builder.h"
#include "module.h"

namespace {

struct Lcg {
  uint32_t s;
  uint32_t next() { return s = s * 1664525u + 1013904223u; }
  int below(int n) { return static_cast<int>((next() >> 8) % static_cast<uint32_t>(n)); }
};

void play(std::vector<uint8_t>& bytes, int buffers) {
  // Exactly the module's bytes on the heap, so a read past them is caught.
  std::vector<uint8_t> exact(bytes);
  exact.shrink_to_fit();
  sound_setup({.rate = AUDIO_RATE, .init = mix_init});
  music_start(exact.data(), exact.size());
  std::vector<uint8_t> out(AUDIO_BUFFER_FRAMES);
  for (int i = 0; i < buffers; ++i) audio_fill(nullptr, out.data(), AUDIO_BUFFER_FRAMES);
}

TEST(Hostile, RandomCellsAndSampleHeadersPlayInsideTheirData) {
  Lcg rng{12345};
  for (int m = 0; m < 40; ++m) {
    ModBuilder b;
    b.song_length = 1 + rng.below(128);
    b.restart = rng.below(256);
    const int patterns = 1 + rng.below(4);
    for (int p = 1; p < patterns; ++p) b.add_pattern();
    for (int o = 0; o < 128; ++o) b.orders[o] = static_cast<uint8_t>(rng.below(patterns));
    for (int s = 1; s <= 31; ++s) {
      const int len = rng.below(4) == 0 ? 0 : 1 + rng.below(600);
      b.samples[s] = {.length_words = len, .finetune = rng.below(256), .volume = rng.below(256),
                      .loop_start_words = rng.below(700), .loop_length_words = rng.below(700),
                      .fill = static_cast<int8_t>(rng.below(256)), .first = static_cast<int8_t>(rng.below(256))};
    }
    for (int p = 0; p < patterns; ++p)
      for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 4; ++c) {
          // Mostly notes from the table, sometimes anything.
          const int period = rng.below(3) ? pt_period(0, rng.below(85)) : rng.below(4096);
          const int effect = rng.below(16);
          // Pattern delays and speed 0 would only hold the song: keep them rare.
          int param = rng.below(256);
          if ((effect == 0xF && param == 0) || (effect == 0xE && (param >> 4) == 0xE)) param = 1;
          b.cell(p, r, c, rng.below(3) ? rng.below(32) : rng.below(256), period, effect, param);
        }
    std::vector<uint8_t> bytes = b.build();
    play(bytes, 60);
  }
}

TEST(Hostile, RandomBytesAreRefusedOrPlayed) {
  Lcg rng{777};
  ModBuilder b;
  b.samples[1] = {.length_words = 300, .loop_start_words = 10, .loop_length_words = 100, .fill = 90};
  const std::vector<uint8_t> base = b.build();
  for (int m = 0; m < 200; ++m) {
    std::vector<uint8_t> bytes = base;
    // Flip a few bytes of the header and cut the image at a random length.
    for (int i = 0; i < 1 + rng.below(8); ++i) bytes[rng.below(1084)] = static_cast<uint8_t>(rng.below(256));
    if (rng.below(2)) bytes.resize(rng.below(static_cast<int>(bytes.size()) + 1));
    play(bytes, 4);
  }
}

}  // namespace
