// The real display: SDL 1.2, 640x480x32.
#include "display.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <sys/time.h>

#include <array>
#include <cstdlib>

#include "clock.h"
#include "embedded.h"
#include "fx.h"
#include "iff.h"
#include "timeline.h"

// In this SDL's library (keyed by key code, as in 1.2), not in its headers.
extern "C" Uint8* SDL_GetKeyState(int* numkeys);

// A browser shows a frame only when the page gives control back: every quit
// test (once per frame pass, and in the loops that only wait) awaits the next
// display refresh. The sound is topped up there too. The picture drawn after
// it is on the screen from the next refresh for one interval: the music
// position is taken for the end of that (syksyShowAt, read by
// music/audio_sdl.cpp), so a cut lands on the frame on the screen when its
// beat is heard.
EM_ASYNC_JS(void, web_next_frame, (), {
  var done = performance.now();
  if (Module['syksyPump']) Module['syksyPump']();
  var t = await new Promise(requestAnimationFrame);
  // The display's refresh period: the shortest recent interval (a slow pass
  // skips refreshes, it does not make them longer).
  var f = Module['syksyRefresh'] || (Module['syksyRefresh'] = {last: 0, periods: []});
  if (f.last) {
    f.periods.push(Math.min(Math.max(t - f.last, 4), 50));
    if (f.periods.length > 30) f.periods.shift();
  }
  f.last = t;
  var period = f.periods.length ? Math.min.apply(null, f.periods) : 1000 / 60;
  Module['syksyShowAt'] = t + 2 * period;
  if (Module['onFrame']) Module['onFrame'](t, done, performance.now());
});

// The canvas takes RGBA straight from the program's memory: one copy by the
// browser, no conversion in JavaScript. The page scales it to the screen's
// own pixels (Module.syksyPresent) where it can.
EM_JS(void, web_present, (const uint8_t* rgba, int width, int height), {
  if (Module['syksyPresent']) {
    Module['syksyPresent'](HEAPU8, rgba, width, height);
    return;
  }
  var image = Module['syksyImage'];
  if (!image || image.data.buffer !== HEAPU8.buffer) {  // memory grew: a new view
    image = Module['syksyImage'] =
        new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
  }
  Module['canvas'].getContext('2d').putImageData(image, 0, 0);
});

// The page's stop button.
EM_JS(int, web_stop_requested, (), { return Module['syksyStop'] ? 1 : 0; });

// Milliseconds the page has stood paused (hidden, frozen or paused by the
// viewer): web/audio.js.
extern "C" double web_audio_paused_ms();

// Tells the page, and the console, which scene starts at which position.
EM_JS(void, web_scene, (int scene, int position), {
  console.info('syksy scene ' + scene + ' position ' + position);
  if (Module['onScene']) Module['onScene'](scene, position);
});

// The console takes whole lines: show what stderr holds without its line
// feed ("Bugi.") at once, as a terminal would.
EM_JS(void, web_flush_stderr, (), {
  var tty = FS.getStream(2).tty;
  if (tty && tty.output.length) {
    err(UTF8ArrayToString(tty.output, 0));
    tty.output = [];
  }
});
#endif

namespace {
SDL_Surface* gfx_screen = nullptr;
#ifdef __EMSCRIPTEN__
// The page's picture, R, G, B, A bytes: odd rows stay opaque black.
std::array<uint32_t, 4 * FB_WIDTH * FB_HEIGHT> web_picture{};
#endif
int gfx_doubled = 0;
int gfx_width = 0, gfx_height = 0;

#ifdef __EMSCRIPTEN__
// The demo clock stands still while the page is paused, as the music does:
// the wall clock less the time spent paused.
DemoTime web_time() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  const int64_t us = int64_t{tv.tv_sec} * 1000000 + tv.tv_usec - static_cast<int64_t>(web_audio_paused_ms() * 1000);
  return {us / 1000000, static_cast<int32_t>(us % 1000000)};
}
#endif
}  // namespace

int gfx_open(int windowed) {
  gfx_doubled = 0;
  if (SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
  gfx_width = FB_WIDTH;
  gfx_height = FB_HEIGHT;
  Uint32 flags = SDL_HWSURFACE | SDL_DOUBLEBUF;
  if (!windowed) flags |= SDL_FULLSCREEN;
  gfx_screen = SDL_SetVideoMode(2 * gfx_width, 2 * gfx_height, 32, flags);
  if (!gfx_screen) return 1;
  gfx_doubled = 1;
  SDL_ShowCursor(SDL_DISABLE);
#ifdef __EMSCRIPTEN__
  web_picture.fill(0xFF000000);
  demo_scene_hook = web_scene;
  demo_time_source = web_time;
#endif
  return 0;
}

int gfx_present(const FrameBuffer& fb) {
#ifdef __EMSCRIPTEN__
  // Little-endian words of R, G, B, A bytes.
  gfx_copy_doubled(fb, reinterpret_cast<uint8_t*>(web_picture.data()), 2 * FB_WIDTH * 4, 0, 8, 16, 0xFF000000);
  web_present(reinterpret_cast<const uint8_t*>(web_picture.data()), 2 * FB_WIDTH, 2 * FB_HEIGHT);
  return 0;
#endif
  SDL_LockSurface(gfx_screen);  // a failed lock is ignored: the copy goes ahead
  const SDL_PixelFormat* f = gfx_screen->format;
  if (f->BytesPerPixel == 4) {
    gfx_copy_doubled(fb, static_cast<uint8_t*>(gfx_screen->pixels), gfx_screen->pitch, f->Rshift,
                     f->Gshift, f->Bshift);
  } else {
    // Not the 32-bit surface we asked for: map each pixel, keep the look.
    auto* base = static_cast<uint8_t*>(gfx_screen->pixels);
    const int bpp = f->BytesPerPixel;
    for (int y = 0; y < FB_HEIGHT; ++y) {
      uint8_t* row = base + 2 * y * gfx_screen->pitch;
      for (int x = 0; x < FB_WIDTH; ++x) {
        const uint32_t p = fb[y * FB_WIDTH + x];
        const Uint32 q = SDL_MapRGB(gfx_screen->format, p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
        for (int k = 0; k < 2; ++k) {
          uint8_t* d = row + (2 * x + k) * bpp;
          if (bpp == 2) {
            *reinterpret_cast<Uint16*>(d) = static_cast<Uint16>(q);
          } else if (bpp == 1) {
            *d = static_cast<uint8_t>(q);
          } else {  // 3 bytes, little-endian
            d[0] = q & 0xFF;
            d[1] = q >> 8 & 0xFF;
            d[2] = q >> 16 & 0xFF;
          }
        }
      }
    }
  }
  SDL_UnlockSurface(gfx_screen);
  SDL_Flip(gfx_screen);
  return 0;
}

int gfx_quit_requested(int) {
#ifdef __EMSCRIPTEN__
  web_flush_stderr();
  web_next_frame();
  // This SDL cannot peek, and its queue would only grow: events are taken
  // out, which also brings the key and button state up to date.
  bool quit = false;
  SDL_Event event;
  while (SDL_PollEvent(&event))
    if (event.type == SDL_QUIT) quit = true;
  if (quit || web_stop_requested()) return 1;
#else
  SDL_PumpEvents();
  SDL_PumpEvents();
  // Peek only: nothing is taken out of the queue.
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUITMASK) != 0) return 1;
#endif
  const Uint8* keys = SDL_GetKeyState(nullptr);
  if (keys[SDLK_ESCAPE]) return 1;
  return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(1)) ? 1 : 0;
}

#ifdef __EMSCRIPTEN__
namespace {
// The page stays on the closing picture after the program, with its links to
// play again: a viewer who quit earlier sees it too.
void web_show_closing() {
  if (demo_scene == 9) return;  // already on the screen
  Picture ilbm{}, chunky{};
  ilbm.length = static_cast<int32_t>(closing_iff_size);
  if (iff_decode(&ilbm, closing_iff, IFF_ALLOCATE | IFF_LENGTH_GIVEN) == IFF_OK &&
      iff_convert(&ilbm, &chunky, IFF_TO_CHUNKY | IFF_ALLOCATE) == IFF_OK &&
      chunky.width == FB_WIDTH && chunky.height == FB_HEIGHT) {
    fx_palette_blit(chunky.pixels, chunky.palette, frame_buffer.data(), FB_PIXELS);
    gfx_present(frame_buffer);
  }
  std::free(ilbm.pixels);
  std::free(chunky.pixels);
}
}  // namespace
#endif

void gfx_close() {
#ifdef __EMSCRIPTEN__
  web_show_closing();
#endif
  SDL_Quit();
}
