#pragma once
// The offline backend, linked in place of SDL (display_offline.cpp and
// audio_offline.cpp): a virtual clock that advances one fixed step per frame
// pass (each quit test), frames handed to a hook instead of a surface, and the
// music produced by calling audio_fill in device-sized buffers as the virtual
// time passes. Deterministic: the same calls give the same bytes.
#include <cstdint>

#include "audio_offline.h"

struct OfflineHooks {
  void (*frame)(const uint32_t* fb, void* user) = nullptr;           // each gfx_present
  void (*audio)(const uint8_t* samples, int len, void* user) = nullptr;  // each device buffer
  int (*quit)(void* user) = nullptr;  // each quit test, after the clock step; 1 = quit
  void* user = nullptr;
};

struct OfflineConfig {
  int fps = 60;                        // frame passes per virtual second
  int64_t epoch_seconds = 1700000000;  // virtual wall clock at start (even: English captions)
  int fail_sound = 0;                  // sound_init reports failure
  int fail_display = 0;                // gfx_open reports failure
};

// Resets the virtual world (clock, counters, demo clock base) and sets the hooks.
void offline_start(const OfflineConfig& config, const OfflineHooks& hooks);
int64_t offline_now_us();             // virtual microseconds since start
int64_t offline_passes();             // quit tests so far
int64_t offline_presented();          // gfx_present calls so far
// Where pass n (1, 2, ...) ends on the virtual clock.
int64_t offline_pass_us(int64_t n);
// Moves the clock on to the end of pass n, as though passes had run until
// then (the music skipped to a later scene: the clock goes on from where a
// run from the top would be). Frames presented are not counted.
void offline_jump_to_pass(int64_t n);
