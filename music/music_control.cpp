// Music control and the audio callback, shared by both device backends.
#include <algorithm>
#include <atomic>

#include "audio_device.h"
#include "audio_output.h"
#include "mixer.h"
#include "module.h"
#include "replay.h"

AudioDevice audio_device;

namespace {
int tick_remainder = 0;  // frames of the last started tick still to be mixed
}

void sound_setup(const AudioDevice& device) {
  audio_device = device;
  mix_ops = MIX_TABLE;
  tick_remainder = 0;
  if (audio_device.init) audio_device.init(audio_device.rate);
  mix_set_master_volume(64);
  if (audio_device.start) audio_device.start();
}

int music_start(uint8_t* image, std::size_t size) {
  pt_player.order.store(0, std::memory_order_relaxed);
  pt_player.row.store(0, std::memory_order_relaxed);
  if (!pt_takemod(image, size)) {
    // Idle: no channels, and no row start that could read a pattern.
    pt_player.speed = 0;
    pt_player.row_cells = nullptr;
    return 0;
  }
  pt_reset();
  return 1;
}

int music_position() {
  return pt_player.order.load(std::memory_order_relaxed) * 100 + pt_player.row.load(std::memory_order_relaxed);
}

void music_stop() {
  if (audio_device.stop) audio_device.stop();
  if (audio_device.close) audio_device.close();
}

void audio_fill(void*, uint8_t* buffer, int len) {
  // The tick that straddled the last buffer finishes first. A buffer shorter
  // than that takes what fits and leaves the rest for the next one.
  int filled = std::min(tick_remainder, len);
  mix_block(buffer, filled);
  tick_remainder -= filled;
  if (tick_remainder > 0) return;
  while (filled + TICK_FRAMES <= len) {
    pt_tick();
    mix_block(buffer + filled, TICK_FRAMES);
    filled += TICK_FRAMES;
  }
  const int rest = len - filled;
  pt_tick();
  mix_block(buffer + filled, rest);
  tick_remainder = TICK_FRAMES - rest;
}
