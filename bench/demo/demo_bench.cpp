// The demo's own drawing on its compiled-in content, one item per frame:
// presenting, each 2D effect, a caption, the two 3D scenes over the ticks the
// timeline shows them, and the start-up work before the first frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_device.h"
#include "audio_output.h"
#include "demo_scenes.h"
#include "display.h"
#include "embedded.h"
#include "fx.h"
#include "iff.h"
#include "mixer.h"
#include "text.h"
#include "zel_mtrl.h"

namespace {

// Items are frames; the label names the function measured.
void per_frame(benchmark::State& state, const char* what) {
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(what) + ", time per frame");
}

// Some footage under the colour operations, so they work on real pixels.
void footage() { fx_clip_frame(300, video_clip, frame_buffer); }

void BM_Present(benchmark::State& state) {
  footage();
  std::vector<uint8_t> surface(640 * 480 * 4);
  for (auto _ : state) {
    gfx_copy_doubled(frame_buffer, surface.data(), 640 * 4, 16, 8, 0);
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
  per_frame(state, "present");
}
BENCHMARK(BM_Present);

void BM_FxClipFrame(benchmark::State& state) {
  int f = 0;
  for (auto _ : state) {
    fx_clip_frame(f, video_clip, frame_buffer);
    f = (f + 1) % CLIP_FRAMES;
    benchmark::ClobberMemory();
  }
  per_frame(state, "fx_clip_frame");
}
BENCHMARK(BM_FxClipFrame);

void BM_FxPaletteBlit(benchmark::State& state) {
  Picture pic{};
  pic.length = static_cast<int32_t>(opening_iff_size);
  if (iff_decode(&pic, opening_iff, IFF_ALLOCATE | IFF_LENGTH_GIVEN) != IFF_OK ||
      pic.width * pic.height != FB_PIXELS) {
    state.SkipWithError("the opening picture does not decode");
    std::exit(1);
  }
  for (auto _ : state) {
    fx_palette_blit(pic.pixels, pic.palette, frame_buffer.data(), FB_PIXELS);
    benchmark::ClobberMemory();
  }
  std::free(pic.pixels);
  per_frame(state, "fx_palette_blit");
}
BENCHMARK(BM_FxPaletteBlit);

void BM_FxMosaic(benchmark::State& state) {
  fx_mosaic_init();
  const int t = static_cast<int>(state.range(0));
  for (auto _ : state) {
    fx_mosaic(t, CLIP_FRAMES, video_clip, frame_buffer);
    benchmark::ClobberMemory();
  }
  per_frame(state, "fx_mosaic");
}
BENCHMARK(BM_FxMosaic)->Arg(0)->Arg(700)->Arg(1449);

void BM_FxInvert(benchmark::State& state) {
  footage();
  for (auto _ : state) {
    fx_invert(frame_buffer);
    benchmark::ClobberMemory();
  }
  per_frame(state, "fx_invert");
}
BENCHMARK(BM_FxInvert);

void BM_FxMask(benchmark::State& state) {
  footage();
  for (auto _ : state) {
    fx_mask(frame_buffer, 0x00FF00u);
    benchmark::ClobberMemory();
  }
  per_frame(state, "fx_mask");
}
BENCHMARK(BM_FxMask);

void BM_FxGreyFromGreen(benchmark::State& state) {
  footage();
  for (auto _ : state) {
    fx_grey_from_green(frame_buffer);
    benchmark::ClobberMemory();
  }
  per_frame(state, "fx_grey_from_green");
}
BENCHMARK(BM_FxGreyFromGreen);

void BM_TextDraw(benchmark::State& state) {
  if (text_init() != IFF_OK) {
    state.SkipWithError("the font does not decode");
    std::exit(1);
  }
  footage();
  // The caption with the most glyphs (scene 8, order 24, English).
  const char* caption = "     even the\n  little ones\n   may devour\n    a hatfull\n      of shit";
  for (auto _ : state) {
    text_draw(99, caption, frame_buffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("text_draw, time per caption");
}
BENCHMARK(BM_TextDraw);

// The 3D frames alone, over every tick the timeline shows each scene (as in
// a capture at 60 frames a second: a frame every 7/6 tick).
void BM_Scene1Frame(benchmark::State& state) {
  scene1_setup(frame_buffer);
  int tick = 0;
  for (auto _ : state) {
    scene1_frame((tick / 2 + 210) % 999);  // scene 5 lasts about 1536 ticks
    tick = (tick + 1) % 1536;
    benchmark::ClobberMemory();
  }
  per_frame(state, "scene1_frame");
}
BENCHMARK(BM_Scene1Frame);

void BM_Scene2Frame(benchmark::State& state) {
  scene2_setup(frame_buffer);
  int tick = 0;
  for (auto _ : state) {
    scene2_frame(tick / 4);  // scene 8 lasts about 1216 ticks
    tick = (tick + 1) % 1216;
    benchmark::ClobberMemory();
  }
  per_frame(state, "scene2_frame");
}
BENCHMARK(BM_Scene2Frame);

// Everything the demo does before its first frame: the font, the opening and
// closing pictures, both 3D scenes, the mosaic colours and the module.
// The set-up's own references keep its textures registered after the scenes
// are freed: let them go, or every start-up would leave three blocks behind
// and search a registry that grows with the iteration count.
void release_scene_textures() {
  for (const char* name : {"ruska.jpg", "env4.lbm", "env2.lbm"}) {
    while (Texture t = zel_find_texture(name, 32)) {
      int left;
      while ((left = zel_del_texture(t)) > 0) {
      }
      if (left != 0) break;
      zel_free_texture(t);
    }
  }
}

void BM_Startup(benchmark::State& state) {
  const std::vector<uint8_t> pristine(module_mod, module_mod + module_mod_size);
  sound_setup({.rate = AUDIO_RATE, .init = mix_init});
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(module_mod, pristine.data(), pristine.size());  // the loader converts it in place
    Picture opening{}, closing{}, chunky{};
    state.ResumeTiming();
    text_init();
    opening.length = static_cast<int32_t>(opening_iff_size);
    iff_decode(&opening, opening_iff, IFF_ALLOCATE | IFF_LENGTH_GIVEN);
    closing.length = static_cast<int32_t>(closing_iff_size);
    if (iff_decode(&closing, closing_iff, IFF_ALLOCATE | IFF_LENGTH_GIVEN) == IFF_OK)
      iff_convert(&closing, &chunky, IFF_TO_CHUNKY | IFF_ALLOCATE);
    scene1_setup(frame_buffer);
    scene2_setup(frame_buffer);
    fx_mosaic_init();
    if (!music_start(module_mod, module_mod_size)) {
      state.SkipWithError("the compiled-in song does not load");
      std::exit(1);
    }
    state.PauseTiming();
    for (Picture* p : {&opening, &closing, &chunky}) std::free(p->pixels);
    scene1_free();
    scene2_free();
    release_scene_textures();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("startup, time per start-up");
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond);

}  // namespace
