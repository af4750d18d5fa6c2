#pragma once
// The output device behind audio_output.h: its rate and its operations. Each
// backend (SDL, offline) opens its device and hands its record to sound_setup.
#include "audio_output.h"

struct AudioDevice {
  int rate = AUDIO_RATE;             // output frames per second
  void (*init)(int rate) = nullptr;  // mix_init for both backends
  void (*start)() = nullptr;         // null: nothing to do
  void (*stop)() = nullptr;
  void (*close)() = nullptr;
  // Keep the device's callback out while the main thread sets up player and
  // mixer state, and make that state visible to it afterwards. Null: the
  // callback runs on the caller's thread, nothing to do.
  void (*lock)() = nullptr;
  void (*unlock)() = nullptr;
  // When a run from the top first reports the tick starting at song frame
  // `frame`, in microseconds after music_play. Null: the frame's own time.
  int64_t (*frame_us)(int64_t frame) = nullptr;
  // The position of the music being heard now, where the device knows how
  // far behind the player its output runs. Null: the player's own position.
  int (*position)() = nullptr;
};

extern AudioDevice audio_device;  // the device in use; music_stop stops and closes it
// order * 100 + row as the player has computed it, whatever the device hears.
int player_position();

// The set-up both backends share once their device is open: installs the
// device's operations and the mixer's table, initialises the mixer at the
// device rate, master volume 64, starts the device, and begins the output
// stream afresh (no tick carried over).
void sound_setup(const AudioDevice& device);
