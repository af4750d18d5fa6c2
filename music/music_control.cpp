// Music control and the audio callback, shared by both device backends.
#include <algorithm>
#include <array>
#include <atomic>

#include "audio_device.h"
#include "audio_output.h"
#include "mixer.h"
#include "module.h"
#include "replay.h"

AudioDevice audio_device;

namespace {
int tick_remainder = 0;  // frames of the last started tick still to be mixed

int64_t skipped_frames = 0;
// Where the last skip passed each order's start (-1: not passed).
std::array<int64_t, 128> order_frames = [] {
  std::array<int64_t, 128> a;
  a.fill(-1);
  return a;
}();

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
  skipped_frames = 0;
  order_frames.fill(-1);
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

int music_skip_to(int order) {
  if (order <= 0) return 1;
  order_frames[0] = 0;
  constexpr int64_t kLimit = int64_t{AUDIO_RATE} * 3600;
  std::array<uint8_t, TICK_FRAMES> discard;
  device_lock();
  // A tick's worth at a time: each call ends by starting the next tick, so
  // after it the player stands at the tick that begins at skipped_frames.
  // The output goes through the same calls as when playing, so the voices
  // are wherever a run from the top has them.
  bool there = false;
  while (pt_player.speed != 0 && skipped_frames < kLimit) {
    audio_fill(nullptr, discard.data(), TICK_FRAMES);
    skipped_frames += TICK_FRAMES;
    const int now = pt_player.order.load(std::memory_order_relaxed);
    if (pt_player.tick != 0 || pt_player.row.load(std::memory_order_relaxed) != 0 || now < 0 ||
        now >= static_cast<int>(order_frames.size()) || order_frames[now] >= 0)
      continue;
    order_frames[now] = skipped_frames;
    if (now == order) {
      there = true;
      break;
    }
  }
  device_unlock();
  return there ? 1 : 0;
}

int64_t music_skipped_frames() {
  return skipped_frames;
}

int64_t music_order_frame(int order) {
  if (order < 0 || order >= static_cast<int>(order_frames.size())) return -1;
  return order_frames[order];
}

int64_t music_frame_us(int64_t frame) {
  if (audio_device.frame_us) return audio_device.frame_us(frame);
  return frame * 1000000 / audio_device.rate;
}

int player_position() {
  return pt_player.order.load(std::memory_order_relaxed) * 100 + pt_player.row.load(std::memory_order_relaxed);
}

int music_position() { return audio_device.position ? audio_device.position() : player_position(); }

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
