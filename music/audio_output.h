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

// Starting part-way into the song (between music_start and music_play):
// plays it silently from the top up to the first frame of `order`, so that
// the sound from there on is the same, sample for sample, as a run from the
// top gives: notes still ringing from earlier orders, the speed and every
// effect's memory included. 1 there; 0 when the song does not get there
// within an hour (the player is then left where it stopped).
int music_skip_to(int order);
// Song frames the last skip went past (0 without one), and the frame at
// which it passed the start of `order` (-1 if it did not).
int64_t music_skipped_frames();
int64_t music_order_frame(int order);
// When a run from the top first reports the tick that starts at song frame
// `frame`, in microseconds after music_play, as this device runs.
int64_t music_frame_us(int64_t frame);
