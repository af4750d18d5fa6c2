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

// An open device may already run its callback thread (paused): whatever the
// main thread writes for the callback goes in under the device's lock.
void device_lock() {
  if (audio_device.lock) audio_device.lock();
}
void device_unlock() {
  if (audio_device.unlock) audio_device.unlock();
}
}  // namespace

void sound_setup(const AudioDevice& device) {
  audio_device = device;
  device_lock();
  mix_ops = MIX_TABLE;
  tick_remainder = 0;
  if (audio_device.init) audio_device.init(audio_device.rate);
  mix_set_master_volume(64);
  device_unlock();
  if (audio_device.start) audio_device.start();
}

int music_start(uint8_t* image, std::size_t size) {
  device_lock();
  pt_player.order.store(0, std::memory_order_relaxed);
  pt_player.row.store(0, std::memory_order_relaxed);
  const int loaded = pt_takemod(image, size);
  if (loaded) {
    pt_reset();
  } else {
    // Idle: no channels, and no row start that could read a pattern.
    pt_player.speed = 0;
    pt_player.row_cells = nullptr;
  }
  device_unlock();
  return loaded ? 1 : 0;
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
