// Offline audio device: audio_fill runs in-process, a device buffer at a time,
// as far as the virtual clock says the device would have consumed.
#include <array>
#include <cstdlib>

#include "audio_device.h"
#include "audio_output.h"
#include "mixer.h"
#include "offline.h"

namespace {
struct {
  void (*sink)(const uint8_t*, int, void*) = nullptr;
  void* user = nullptr;
  int fail = 0;
  bool playing = false;
  int64_t start_us = 0;   // virtual time of music_play
  int64_t now_us = 0;     // last pump
  int64_t frames = 0;     // produced since music_play
  std::array<uint8_t, AUDIO_BUFFER_FRAMES> buffer{};
} dev;
}  // namespace

void offline_audio_reset(void (*sink)(const uint8_t*, int, void*), void* user, int fail) {
  dev.sink = sink;
  dev.user = user;
  dev.fail = fail;
  dev.playing = false;
  dev.start_us = dev.now_us = dev.frames = 0;
  // A fresh virtual run starts the C library's generator where a fresh
  // process does, so the replay routine's random waveform repeats.
  std::srand(1);
}

int64_t offline_audio_frames() { return dev.frames; }

void offline_audio_pump(int64_t until_us) {
  dev.now_us = until_us;
  if (!dev.playing) return;
  // A device asks for the next buffer as soon as it starts playing the last
  // one: keep produced frames ahead of the frames consumed by now.
  const int64_t consumed = (until_us - dev.start_us) * AUDIO_RATE / 1000000;
  while (dev.frames <= consumed) {
    audio_fill(nullptr, dev.buffer.data(), AUDIO_BUFFER_FRAMES);
    dev.frames += AUDIO_BUFFER_FRAMES;
    if (dev.sink) dev.sink(dev.buffer.data(), AUDIO_BUFFER_FRAMES, dev.user);
  }
}

namespace {
void offline_close() { dev.playing = false; }
}  // namespace

int sound_init() {
  if (dev.fail) return 0;
  sound_setup({.rate = AUDIO_RATE, .init = mix_init, .start = nullptr, .stop = nullptr, .close = offline_close,
               .lock = nullptr, .unlock = nullptr});
  return 1;
}

void music_play(int) {
  dev.playing = true;
  // Like a real device, the first buffer is asked for after play, not during it.
  dev.start_us = dev.now_us;
}
