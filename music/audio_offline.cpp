// Offline audio device: audio_fill runs in-process, a device buffer at a time,
// as far as the caller's virtual clock says the device would have consumed.
#include "audio_offline.h"

#include <array>

#include "audio_device.h"
#include "audio_output.h"
#include "mixer.h"
#include "pt_random.h"

namespace {
struct {
  OfflineAudioClock clock;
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

void offline_audio_reset(const OfflineAudioClock& clock, void (*sink)(const uint8_t*, int, void*),
                         void* user, int fail) {
  dev.clock = clock;
  dev.sink = sink;
  dev.user = user;
  dev.fail = fail;
  dev.playing = false;
  dev.start_us = dev.now_us = dev.frames = 0;
  // A fresh virtual run starts the replay's generator where a fresh
  // process does, so its random waveform repeats.
  pt_random_seed(1);
}

int64_t offline_audio_frames() { return dev.frames; }

namespace {
void produce(int len) {
  audio_fill(nullptr, dev.buffer.data(), len);
  dev.frames += len;
  if (dev.sink) dev.sink(dev.buffer.data(), len, dev.user);
}

// Frames a device playing from the song's start asks for by virtual time t.
int64_t consumed_at(int64_t t_us) {
  return t_us * AUDIO_RATE / 1000000;
}
}  // namespace

void offline_audio_pump(int64_t until_us) {
  dev.now_us = until_us;
  if (!dev.playing) return;
  // A device asks for the next buffer as soon as it starts playing the last
  // one: keep produced frames ahead of the frames consumed by now.
  while (dev.frames <= consumed_at(until_us - dev.start_us)) produce(AUDIO_BUFFER_FRAMES);
}

namespace {
void offline_close() { dev.playing = false; }

// The first pass after which a run from the top has produced `frame` (and
// so started the tick there): it plays from virtual time 0 (the timeline
// starts the music before its first pass) and pumps whole buffers at the
// end of each pass.
int64_t pass_reaching(int64_t frame) {
  int64_t pass = 1;
  while ((consumed_at(dev.clock.pass_us(pass)) / AUDIO_BUFFER_FRAMES + 1) * AUDIO_BUFFER_FRAMES <
         frame)
    ++pass;
  return pass;
}

int64_t offline_frame_us(int64_t frame) {
  return dev.clock.pass_us(pass_reaching(frame));
}
}  // namespace

int sound_init() {
  if (dev.fail) return 0;
  sound_setup({.rate = AUDIO_RATE,
               .init = mix_init,
               .start = nullptr,
               .stop = nullptr,
               .close = offline_close,
               .lock = nullptr,
               .unlock = nullptr,
               .frame_us = offline_frame_us});
  return 1;
}

void music_play(int) {
  dev.playing = true;
  // Like a real device, the first buffer is asked for after play, not during it.
  dev.start_us = dev.now_us;
  const int64_t skipped = music_skipped_frames();
  if (skipped == 0) return;
  // Skipped into the song: the clock and the buffers go on from where a run
  // from the top has them once it has reached that frame. The device's
  // buffers keep that run's boundaries: the first one ends on the next.
  dev.frames = skipped;
  dev.clock.jump_to_pass(pass_reaching(skipped));
  const int rest =
      static_cast<int>((AUDIO_BUFFER_FRAMES - skipped % AUDIO_BUFFER_FRAMES) % AUDIO_BUFFER_FRAMES);
  if (rest > 0) produce(rest);
  offline_audio_pump(dev.clock.now_us());
}
