// The real audio device: SDL 1.2 audio, unsigned 8-bit mono at 44100 Hz. On
// the web, the page's own Web Audio output (web/audio.js) in its place.
#include "audio_device.h"
#include "audio_output.h"
#include "mixer.h"

#ifndef __EMSCRIPTEN__
#include <SDL.h>

namespace {
void sdl_close() { SDL_CloseAudio(); }
void sdl_lock() { SDL_LockAudio(); }
void sdl_unlock() { SDL_UnlockAudio(); }
}  // namespace

int sound_init() {
  SDL_AudioSpec want{};
  want.freq = AUDIO_RATE;
  want.format = AUDIO_U8;
  want.channels = 1;
  want.samples = AUDIO_BUFFER_FRAMES;
  want.callback = audio_fill;
  want.userdata = nullptr;
  // No obtained format: SDL converts, so the callback always sees this format.
  if (SDL_OpenAudio(&want, nullptr) < 0) return 0;
  sound_setup({.rate = AUDIO_RATE, .init = mix_init, .start = nullptr, .stop = nullptr, .close = sdl_close,
               .lock = sdl_lock, .unlock = sdl_unlock});
  return 1;
}

void music_play(int) { SDL_PauseAudio(0); }

#else
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>

// The page queues a quarter of a second of sound ahead of what is heard, and
// the browser adds its own output latency: the player's position runs that
// far ahead of the ears. The pictures follow what is heard instead, so each
// tick's position is kept with the output frame it starts at, and the page
// says which output frame is reaching the listener.
extern "C" {
int web_audio_open(int rate, int frames);
void web_audio_play();
void web_audio_close();
double web_audio_heard();  // output frame heard when this pass is shown; < 0: none yet
void web_audio_order(int order, double frame);  // for the page's test: where each order starts
void web_audio_song_end(double frame);  // the output frame from which the sound is silence
}

namespace {
std::array<uint8_t, AUDIO_BUFFER_FRAMES> web_buffer{};
int64_t web_frames = 0;      // frames produced so far
int64_t web_next_tick = 0;   // output frame of the next tick's start
int web_before_first = 0;    // the position until the first tick is heard
// The song ends where the player goes back to an earlier order: what it plays
// from there on, were the page to keep it going (hidden, say), is silence.
bool web_song_over = false;

struct TickStart {
  int64_t frame;
  int position;
};
// Enough ticks for the queued sound and the output latency, several times over.
std::array<TickStart, 256> web_ticks{};
uint32_t web_tick_count = 0;

int web_heard_position() {
  const double heard = web_audio_heard();
  if (web_tick_count == 0 || heard < 0) return web_tick_count ? web_before_first : player_position();
  // Newest first: the heard tick is a few ticks behind the last one made.
  const uint32_t kept = std::min<uint32_t>(web_tick_count, web_ticks.size());
  for (uint32_t i = 0; i < kept; ++i) {
    const TickStart& t = web_ticks[(web_tick_count - 1 - i) % web_ticks.size()];
    if (static_cast<double>(t.frame) <= heard) return t.position;
  }
  return web_tick_count <= web_ticks.size() ? web_before_first : web_ticks[web_tick_count % web_ticks.size()].position;
}

void web_close() { web_audio_close(); }
}  // namespace

// The next buffer for the page. audio_fill runs piecewise, each piece ending
// where a tick starts, so that tick's position is known with its first frame;
// the samples are those of one call for the whole buffer.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* syksy_audio_pull() {
  if (web_frames == 0) web_before_first = player_position();
  int at = 0;
  const int len = static_cast<int>(web_buffer.size());
  int silent_from = web_song_over ? 0 : len;
  while (at < len) {
    const int64_t to_tick = web_next_tick - web_frames;
    if (to_tick > len - at) {
      audio_fill(nullptr, web_buffer.data() + at, len - at);
      web_frames += len - at;
      break;
    }
    audio_fill(nullptr, web_buffer.data() + at, static_cast<int>(to_tick));  // starts the tick
    at += static_cast<int>(to_tick);
    web_frames += to_tick;
    const int position = player_position();
    const int before = web_tick_count ? web_ticks[(web_tick_count - 1) % web_ticks.size()].position : -1;
    if (!web_song_over && web_tick_count && position / 100 < before / 100) {
      web_song_over = true;
      silent_from = at;
      web_audio_song_end(static_cast<double>(web_next_tick));
    }
    if (web_tick_count == 0 || position / 100 != before / 100)
      web_audio_order(position / 100, static_cast<double>(web_next_tick));
    web_ticks[web_tick_count++ % web_ticks.size()] = {web_next_tick, position};
    web_next_tick += TICK_FRAMES;
  }
  std::fill(web_buffer.begin() + silent_from, web_buffer.end(), uint8_t{128});
  return web_buffer.data();
}

// For the page and its test: how far the sound has got, and the position
// the demo follows, readable while the program waits for the next frame.
extern "C" EMSCRIPTEN_KEEPALIVE double syksy_audio_frames() { return static_cast<double>(web_frames); }
extern "C" EMSCRIPTEN_KEEPALIVE int syksy_position() { return music_position(); }

int sound_init() {
  if (!web_audio_open(AUDIO_RATE, AUDIO_BUFFER_FRAMES)) return 0;
  web_frames = web_next_tick = 0;
  web_tick_count = 0;
  web_song_over = false;
  sound_setup({.rate = AUDIO_RATE, .init = mix_init, .start = nullptr, .stop = nullptr, .close = web_close,
               .lock = nullptr, .unlock = nullptr, .position = web_heard_position});
  return 1;
}

void music_play(int) { web_audio_play(); }
#endif
