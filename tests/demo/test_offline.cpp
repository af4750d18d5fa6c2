/*
 * Checks the offline mode, where offline_start takes settings and hooks and the demo's usual calls
 * then run on a virtual clock. Each gfx_quit_requested call is one pass: it moves the clock on and
 * asks the quit hook. Frames reach their hook from gfx_present, sound from the passes once music
 * plays.
 */
#include <gtest/gtest.h>

#include <vector>

#include "audio_output.h"
#include "clock.h"
#include "display.h"
#include "offline.h"

namespace {

struct Record {
  int frames = 0;
  int64_t audio_bytes = 0;
  // The pass count is at least 1 when compared, so -1 never asks to quit.
  int quit_after = -1;
  int passes = 0;
};

void on_frame(const uint32_t*, void* u) { ++static_cast<Record*>(u)->frames; }
void on_audio(const uint8_t*, int len, void* u) { static_cast<Record*>(u)->audio_bytes += len; }
int on_quit(void* u) {
  auto* r = static_cast<Record*>(u);
  return ++r->passes == r->quit_after;
}

TEST(Offline, EachPassMovesTheVirtualClockOneStep) {
  Record rec;
  OfflineConfig cfg;
  cfg.fps = 50;
  offline_start(cfg, {on_frame, on_audio, on_quit, &rec});
  // This call also fixes the base second; without it the call after the loop would be the first
  // and give 0, not 70.
  EXPECT_EQ(demo_ticks(), 0);  // epoch is on a whole second
  for (int i = 0; i < 50; ++i) gfx_quit_requested();
  EXPECT_EQ(offline_now_us(), 1000000);
  EXPECT_EQ(demo_ticks(), 70);
  EXPECT_EQ(offline_passes(), 50);
}

TEST(Offline, FramesGoToTheHookAndQuitComesFromIt) {
  Record rec;
  rec.quit_after = 3;
  offline_start({}, {on_frame, on_audio, on_quit, &rec});
  int passes = 0;
  for (;;) {
    gfx_present(frame_buffer);
    ++passes;
    if (gfx_quit_requested()) break;
  }
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(rec.frames, 3);
  EXPECT_EQ(offline_presented(), 3);
}

TEST(Offline, AudioRunsOnlyAfterPlayAndKeepsAheadOfTheClock) {
  Record rec;
  offline_start({}, {on_frame, on_audio, on_quit, &rec});
  ASSERT_EQ(sound_init(), 1);
  for (int i = 0; i < 10; ++i) gfx_quit_requested();
  EXPECT_EQ(rec.audio_bytes, 0);  // paused
  music_play(70);
  EXPECT_EQ(rec.audio_bytes, 0);  // the device asks at the next pass, not inside play
  gfx_quit_requested();
  EXPECT_EQ(rec.audio_bytes, AUDIO_BUFFER_FRAMES);
  // With the pass above this makes 60. A frame is one byte here, so with buffers of 1024 frames,
  // say, 44100 / 1024 = 43 and 44 buffers, or 45056 bytes, would be due.
  for (int i = 0; i < 59; ++i) gfx_quit_requested();  // one virtual second after play
  // Consumed 44100 frames: produced is the first whole buffer count above that.
  EXPECT_EQ(rec.audio_bytes, (44100 / AUDIO_BUFFER_FRAMES + 1) * AUDIO_BUFFER_FRAMES);
  music_stop();
}

// The two calls report failure in opposite ways: sound_init gives 0, its success being 1, while
// gfx_open gives 1.
TEST(Offline, FailuresCanBeAskedFor) {
  OfflineConfig cfg;
  cfg.fail_sound = 1;
  cfg.fail_display = 1;
  offline_start(cfg, {});
  EXPECT_EQ(sound_init(), 0);
  EXPECT_EQ(gfx_open(1), 1);
}

}  // namespace
