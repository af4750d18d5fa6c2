// Offline display: no device. Frames go to a hook; every quit test is the end
// of a frame pass and moves the virtual clock one step.
#include <cstring>

#include "clock.h"
#include "display.h"
#include "offline.h"

namespace {
struct {
  OfflineConfig config;
  OfflineHooks hooks;
  int64_t passes = 0;
  int64_t presented = 0;
  int64_t now_us = 0;
} off;

DemoTime virtual_time() {
  const int64_t t = off.now_us;
  return {off.config.epoch_seconds + t / 1000000, static_cast<int32_t>(t % 1000000)};
}
int64_t virtual_calendar() { return off.config.epoch_seconds + off.now_us / 1000000; }
}  // namespace

void offline_start(const OfflineConfig& config, const OfflineHooks& hooks) {
  off.config = config;
  if (off.config.fps < 1) off.config.fps = 1;
  off.hooks = hooks;
  off.passes = off.presented = off.now_us = 0;
  demo_time_source = virtual_time;
  demo_calendar_source = virtual_calendar;
  demo_ticks_base = -1;
  offline_audio_reset({.now_us = offline_now_us, .pass_us = offline_pass_us, .jump_to_pass = offline_jump_to_pass},
                      hooks.audio, hooks.user, config.fail_sound);
}

int64_t offline_now_us() { return off.now_us; }
int64_t offline_passes() { return off.passes; }
int64_t offline_presented() { return off.presented; }

int64_t offline_pass_us(int64_t n) {
  // Whole microseconds, without drift: pass n ends at n * 1e6 / fps.
  return n * 1000000 / off.config.fps;
}

void offline_jump_to_pass(int64_t n) {
  off.passes = n;
  off.now_us = offline_pass_us(n);
}

int gfx_open(int) { return off.config.fail_display ? 1 : 0; }

int gfx_present(const FrameBuffer& fb) {
  ++off.presented;
  if (off.hooks.frame) off.hooks.frame(fb.data(), off.hooks.user);
  return 0;
}

int gfx_quit_requested(int) {
  ++off.passes;
  off.now_us = offline_pass_us(off.passes);
  offline_audio_pump(off.now_us);
  return off.hooks.quit ? off.hooks.quit(off.hooks.user) : 0;
}

void gfx_close() {}
