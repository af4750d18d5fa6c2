// The compiled-in song: its header, its shape against the demo's timeline,
// and what it sounds like through the whole player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_device.h"
#include "emulator.h"
#include "audio_output.h"
#include "embedded.h"
#include "mixer.h"
#include "module.h"
#include "replay.h"

namespace {

// The loader converts in place: every test works on its own copy.
std::vector<uint8_t> song_copy() { return {module_mod, module_mod + module_mod_size}; }

// Starts the song through the real mixer for each test. sound_setup comes before music_start, and
// a refused song stops the test with the loader's own message.
class Song : public ::testing::Test {
 protected:
  std::vector<uint8_t> image = song_copy();
  void SetUp() override {
    sound_setup({.rate = AUDIO_RATE, .init = mix_init});
    ASSERT_EQ(music_start(image.data(), image.size()), 1) << pt_mod.pt_error;
  }
  // The four bytes of one loaded cell. Rows lie one after another with their channels side by
  // side: with 4 channels, row 2, channel 1 is at (2 * 4 + 1) * 4 = 36. The tests read byte 0 as
  // sample, 2 as effect and 3 as parameter. It reads pt_mod, so the song must be loaded.
  static const uint8_t* cell(int order, int row, int channel) {
    return pt_mod.patterns[pt_mod.orders[order]] + (row * pt_mod.channels + channel) * 4;
  }
};

TEST_F(Song, Header) {
  EXPECT_STREQ(pt_mod.signature, "M.K.");
  EXPECT_EQ(pt_mod.channels, 4);
  EXPECT_EQ(pt_mod.song_length, 27);
  // The raw image holds 127 as its restart byte, while the loaded module must report 0.
  EXPECT_EQ(module_mod[951], 127);
  EXPECT_EQ(pt_mod.restart, 0);
  // The sample data ends exactly at the end of the image.
  EXPECT_EQ(pt_mod.read_pos, static_cast<int>(module_mod_size));
  // Samples are numbered from 1 and unused slots have length 0, so this counts the slots in use.
  int with_data = 0;
  for (int s = 1; s <= 31; ++s) with_data += pt_mod.sample_length[s] > 0;
  EXPECT_GE(with_data, 12);
}

// The same effect 0xF carries both settings: 0x06 is the speed and 0xAF, 175, the tempo. They may
// sit on any of the four channels, so the flags are gathered across the row.
TEST_F(Song, FirstRowSetsSpeedSixAndTempo175) {
  bool speed = false, tempo = false;
  for (int c = 0; c < 4; ++c) {
    const uint8_t* x = cell(0, 0, c);
    speed |= x[2] == 0xF && x[3] == 0x06;
    tempo |= x[2] == 0xF && x[3] == 0xAF;
  }
  EXPECT_TRUE(speed);
  EXPECT_TRUE(tempo);
}

// A sample that began away from zero would make the output jump when its note starts. Empty slots
// are skipped because they have no first byte to read.
TEST_F(Song, EverySampleStartsWithSilence) {
  for (int s = 1; s <= 31; ++s) {
    if (mix_samples[s].length == 0) continue;
    EXPECT_EQ(mix_samples[s].data[0], 0) << s;
  }
}

// Names come from the untouched image, 30 bytes per sample from byte 20, so sample 2 is at 50.
// Numbers 0 and above 31 have no name there and count as no kick.
TEST_F(Song, KickOnEveryFourthRowOfTheDrive) {
  auto is_kick = [&](int sample) {
    if (sample == 0 || sample > 31) return false;
    const char* name = reinterpret_cast<const char*>(module_mod + 20 + (sample - 1) * 30);
    return std::strncmp(name, "kick", 4) == 0;
  };
  for (int order = 4; order <= 7; ++order)
    for (int row = 0; row < 64; row += 4)
      if (!(order == 7 && row >= 48)) {  // the fill into the groove
        EXPECT_TRUE(is_kick(cell(order, row, 0)[0])) << "order " << order << " row " << row;
      }
}

// Plays the song to the start of order 26; RMS and clipping per second.
TEST_F(Song, PlaysAboutTwoAndAHalfMinutesWithNoSilentSecond) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(AUDIO_BUFFER_FRAMES);
  std::vector<int> order_start(27, -1);
  while (out.size() < 200u * AUDIO_RATE) {
    audio_fill(nullptr, buf.data(), AUDIO_BUFFER_FRAMES);
    out.insert(out.end(), buf.begin(), buf.end());
    const int order = pt_player.order.load();
    // Keeps the first sighting only; an order outside 0 to 26 must not index the vector.
    if (order >= 0 && order < 27 && order_start[order] < 0) order_start[order] = static_cast<int>(out.size());
    if (order == 26) break;
  }
  for (int o = 0; o < 27; ++o) EXPECT_GE(order_start[o], 0) << "order " << o << " never played";
  for (int o = 1; o < 27; ++o) EXPECT_GT(order_start[o], order_start[o - 1]) << o;
  // One byte per frame, so bytes divided by the rate are seconds.
  const double seconds = static_cast<double>(out.size()) / AUDIO_RATE;
  EXPECT_GT(seconds, 135.0);
  EXPECT_LT(seconds, 165.0);

  long clipped = 0;
  // Whole seconds only: a short tail would be divided by a full second's length and look too
  // quiet.
  for (size_t s = 0; s + AUDIO_RATE <= out.size(); s += AUDIO_RATE) {
    double sum = 0;
    for (size_t i = s; i < s + AUDIO_RATE; ++i) {
      const int v = out[i] - 128;
      sum += v * v;
      clipped += out[i] == 0 || out[i] == 255;
    }
    EXPECT_GT(std::sqrt(sum / AUDIO_RATE), 4.0) << "second " << s / AUDIO_RATE << " is nearly silent";
  }
  // At most about one sample in 10,000 may sit at either end of the 8-bit range: at 44100 Hz, 150
  // seconds are 6,615,000 samples, which allows fewer than 661.
  EXPECT_LT(clipped, static_cast<long>(out.size() / 10000)) << "clipping beyond the odd peak";
}

// The first order seen after 26 must be 0. The flag keeps the orders before the last one from
// counting as a wrap.
TEST_F(Song, LastBarWrapsToTheTop) {
  std::vector<uint8_t> buf(AUDIO_BUFFER_FRAMES);
  bool reached_last = false;
  for (int i = 0; i < 200 * AUDIO_RATE / AUDIO_BUFFER_FRAMES; ++i) {
    audio_fill(nullptr, buf.data(), AUDIO_BUFFER_FRAMES);
    const int order = pt_player.order.load();
    if (order == 26) reached_last = true;
    if (reached_last && order != 26) {
      EXPECT_EQ(order, 0);
      return;
    }
  }
  FAIL() << "the song did not wrap";
}

#ifndef _WIN32  // a Windows build has no generator: its content is the host build's
// Runs the built generator again into its own directory and compares the result with the
// compiled-in song byte for byte.
TEST(SongGenerator, SameBytesEveryTime) {
  const std::string build = SYKSY_BUILD_DIR;
  const std::string dir = build + "/tests/music/song_again";
  const std::string cmd = "mkdir -p " + dir + " && " + emulated(build + "/syksy-gen") + " song " + dir;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  FILE* f = std::fopen((dir + "/song.mod").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // One byte more than expected, so that a file that is too long reads as a different size instead
  // of passing as a match.
  std::vector<uint8_t> again(module_mod_size + 1);
  const size_t n = std::fread(again.data(), 1, again.size(), f);
  std::fclose(f);
  ASSERT_EQ(n, module_mod_size);
  EXPECT_EQ(std::memcmp(again.data(), module_mod, n), 0);
}
#endif

}  // namespace
