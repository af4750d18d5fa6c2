// The audio callback: every tick gets exactly 630 frames whatever the buffer
// sizes, and the music controls around it.
#include <gtest/gtest.h>

#include <vector>

#include "audio_device.h"
#include "audio_output.h"
#include "mixer.h"
#include "mod_builder.h"
#include "module.h"
#include "replay.h"

namespace {

int stops = 0, closes = 0;

class Audio : public ::testing::Test {
 protected:
  std::vector<uint8_t> image;

  void SetUp() override {
    stops = closes = 0;
    sound_setup({.rate = AUDIO_RATE,
                 .init = mix_init,
                 .start = nullptr,
                 .stop = [] { ++stops; },
                 .close = [] { ++closes; }});
  }
  // Speed 1 and a new volume on every row, so each tick has its own level.
  void load_level_song() {
    ModBuilder b;
    b.samples[1] = {.length_words = 100, .loop_start_words = 1, .loop_length_words = 48, .fill = 127, .first = 127};
    b.cell(0, 0, 3, 0, 0, 0xF, 0x01);
    b.cell(0, 0, 0, 1, 428, 0xC, volume_of_row(0));
    for (int r = 1; r < 64; ++r) b.cell(0, r, 0, 0, 0, 0xC, volume_of_row(r));
    image = b.build();
    ASSERT_EQ(music_start(image.data(), image.size()), 1);
  }
  static int volume_of_row(int row) { return (row % 8 + 1) * 8; }
  static uint8_t level_of_tick(int tick) {  // tick 0 is the first one
    const int e = ((volume_of_row(tick) * (64 * 255)) >> 7) / 63;
    return static_cast<uint8_t>(128 + ((127 * e) >> 9));
  }
  // Runs audio_fill with these buffer lengths; checks every frame's tick and
  // the ticks started after each call.
  void check_stream(const std::vector<int>& lengths) {
    int total = 0;
    for (int len : lengths) {
      std::vector<uint8_t> buf(len, 0);
      audio_fill(nullptr, buf.data(), len);
      for (int i = 0; i < len; ++i)
        ASSERT_EQ(buf[i], level_of_tick((total + i) / TICK_FRAMES)) << "frame " << total + i;
      total += len;
      // Each call leaves the tick that holds its last frame + 1 started.
      EXPECT_EQ(music_position(), total / TICK_FRAMES) << "after " << total;
    }
  }
};

TEST_F(Audio, BuffersOf2048) {
  load_level_song();
  std::vector<uint8_t> buf(2048);
  audio_fill(nullptr, buf.data(), 2048);
  EXPECT_EQ(music_position(), 3);  // ticks 1-3 whole, tick 4 started
  EXPECT_EQ(buf[1889], level_of_tick(2));
  EXPECT_EQ(buf[1890], level_of_tick(3));
  audio_fill(nullptr, buf.data(), 2048);
  EXPECT_EQ(buf[471], level_of_tick(3));  // the 472 frames left of tick 4
  EXPECT_EQ(buf[472], level_of_tick(4));
  EXPECT_EQ(buf[1731], level_of_tick(5));
  EXPECT_EQ(buf[1732], level_of_tick(6));  // 316 frames of tick 7
  EXPECT_EQ(music_position(), 6);
  SetUp();
  load_level_song();
  check_stream({2048, 2048, 2048});
}

TEST_F(Audio, BufferEndingOnATickBoundaryStartsTheNextTick) {
  load_level_song();
  check_stream({3 * TICK_FRAMES, TICK_FRAMES, 1, 629, 2 * TICK_FRAMES});
}

TEST_F(Audio, BuffersShorterThanTheTickRemainder) {
  load_level_song();
  check_stream({100, 100, 7, 600, 1000, 3, 3000, 630, 2048});
}

TEST_F(Audio, MusicStartAndPosition) {
  EXPECT_EQ(music_position(), music_position());
  load_level_song();
  EXPECT_EQ(music_position(), -37);
  std::vector<uint8_t> buf(10);
  audio_fill(nullptr, buf.data(), 10);
  EXPECT_EQ(music_position(), 0);
}

TEST_F(Audio, RefusedModuleIsSilentAndHoldsPositionZero) {
  load_level_song();
  std::vector<uint8_t> buf(4096);
  audio_fill(nullptr, buf.data(), 4096);
  std::vector<uint8_t> bad(1084, 0);
  sound_setup(audio_device);
  EXPECT_EQ(music_start(bad.data(), bad.size()), 0);
  EXPECT_EQ(music_position(), 0);
  for (int i = 0; i < 10; ++i) {
    audio_fill(nullptr, buf.data(), 4096);
    for (uint8_t b : buf) ASSERT_EQ(b, 128);
  }
  EXPECT_EQ(music_position(), 0);
}

// A real device's callback thread exists, paused, from the moment the device
// opens: everything the main thread sets up for it happens under the lock.
std::vector<int> lock_log;  // position at each lock (+) and unlock (-10000 - p)
int init_under_lock = 0;

TEST_F(Audio, SetUpAndModuleLoadHappenUnderTheDeviceLock) {
  lock_log.clear();
  sound_setup({.rate = AUDIO_RATE,
               .init = [](int rate) { init_under_lock = lock_log.size() == 1; mix_init(rate); },
               .start = nullptr,
               .stop = nullptr,
               .close = nullptr,
               .lock = [] { lock_log.push_back(music_position()); },
               .unlock = [] { lock_log.push_back(-10000 - music_position()); }});
  EXPECT_EQ(init_under_lock, 1);
  ASSERT_EQ(lock_log.size(), 2u);
  lock_log.clear();
  pt_player.order = 7;
  pt_player.row = 7;
  load_level_song();
  std::vector<uint8_t> bad(1084, 0);
  pt_player.order = 8;
  pt_player.row = 8;
  EXPECT_EQ(music_start(bad.data(), bad.size()), 0);
  // Locked before the first write; unlocked once loaded (-37) or refused (0).
  EXPECT_EQ(lock_log, (std::vector<int>{707, -10000 + 37, 808, -10000}));
}

TEST_F(Audio, SetupAndStop) {
  EXPECT_EQ(mixer.rate, 44100);
  EXPECT_EQ(mixer.master, 64);
  EXPECT_EQ(mix_ops.set_period, MIX_TABLE.set_period);
  music_stop();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(closes, 1);
}

}  // namespace
