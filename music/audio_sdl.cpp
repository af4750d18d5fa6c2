// The real audio device: SDL 1.2 audio, unsigned 8-bit mono at 44100 Hz.
#include <SDL.h>

#include "audio_device.h"
#include "audio_output.h"
#include "mixer.h"

namespace {
void sdl_close() { SDL_CloseAudio(); }
void sdl_lock() { SDL_LockAudio(); }
void sdl_unlock() { SDL_UnlockAudio(); }
}  // namespace

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// For the page and its test: how far the callback has got, and the music
// position, readable while the program waits for the next frame.
namespace {
double web_frames = 0;  // frames the callback has produced

void web_audio_fill(void* userdata, uint8_t* buffer, int len) {
  audio_fill(userdata, buffer, len);
  web_frames += len;
}
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE double syksy_audio_frames() { return web_frames; }
extern "C" EMSCRIPTEN_KEEPALIVE int syksy_position() { return music_position(); }
#endif

int sound_init() {
  SDL_AudioSpec want{};
  want.freq = AUDIO_RATE;
  want.format = AUDIO_U8;
  want.channels = 1;
  want.samples = AUDIO_BUFFER_FRAMES;
#ifdef __EMSCRIPTEN__
  want.callback = web_audio_fill;
#else
  want.callback = audio_fill;
#endif
  want.userdata = nullptr;
  // No obtained format: SDL converts, so the callback always sees this format.
  if (SDL_OpenAudio(&want, nullptr) < 0) return 0;
  sound_setup({.rate = AUDIO_RATE, .init = mix_init, .start = nullptr, .stop = nullptr, .close = sdl_close,
               .lock = sdl_lock, .unlock = sdl_unlock});
  return 1;
}

void music_play(int) {
  SDL_PauseAudio(0);
#ifdef __EMSCRIPTEN__
  EM_ASM({ Module['audioContext'] = SDL.audioContext; });
#endif
}
