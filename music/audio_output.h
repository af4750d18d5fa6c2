#pragma once
// Audio output and music control: the five calls the demo makes, and the
// SDL audio callback. Two backends provide sound_init / music_play /
// music_stop: audio_sdl.cpp (the real device) and audio_offline.cpp
// (in-process pumping for tests and the capture tool).
#include <cstddef>
#include <cstdint>

inline constexpr int AUDIO_RATE = 44100;   // output frames per second
inline constexpr int TICK_FRAMES = 630;    // frames per player tick (1/70 s)
inline constexpr int AUDIO_BUFFER_FRAMES = 2048;

// Opens the device, paused. 1 ready, 0 when the device did not open.
int sound_init();
// Loads the writable module image of `size` bytes in place. 1 loaded, 0 refused.
int music_start(uint8_t* image, std::size_t size);
// Unpauses the device. The argument (ticks per second) is not used.
void music_play(int ticks_per_second);
// order * 100 + row of the player; -37 after music_start until the first tick.
int music_position();
// Closes the device; harmless after SDL has been shut down.
void music_stop();
// The audio callback: len bytes of unsigned 8-bit mono at 44100 Hz.
void audio_fill(void* userdata, uint8_t* buffer, int len);
