#pragma once
// The offline audio device: audio_fill called in-process, a device buffer at
// a time, as far as a virtual clock says a real device would have consumed.
// The clock belongs to the caller (the demo's offline display): it passes
// its frame-pass clock in, so the music folder needs nothing from above.
#include <cstdint>

struct OfflineAudioClock {
  int64_t (*now_us)() = nullptr;               // virtual microseconds since start
  int64_t (*pass_us)(int64_t n) = nullptr;     // where frame pass n (1, 2, ...) ends
  void (*jump_to_pass)(int64_t n) = nullptr;   // move the clock on to the end of pass n
};

// A fresh device on `clock`: each produced buffer goes to sink (may be null);
// fail makes sound_init report failure.
void offline_audio_reset(const OfflineAudioClock& clock, void (*sink)(const uint8_t*, int, void*),
                         void* user, int fail);
// Fills device buffers until the device has consumed `until_us` of virtual
// time since music_play (nothing while paused).
void offline_audio_pump(int64_t until_us);
int64_t offline_audio_frames();  // frames produced so far, counted from the song's start
