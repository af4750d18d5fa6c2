#include "timeline.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "audio_output.h"
#include "clock.h"
#include "demo_scenes.h"
#include "display.h"
#include "embedded.h"
#include "fx.h"
#include "iff.h"
#include "text.h"

int english = 1;
int demo_scene = -1;
void (*demo_caption_hook)(int order) = nullptr;
void (*demo_scene_hook)(int scene, int position) = nullptr;

namespace {

Picture opening_picture{};
Picture closing_ilbm{};
Picture closing_picture{};

struct Caption {
  int scene;
  int order;
  int row_en;
  const char* en;
  int row_fi;
  const char* fi;
};

// Latin-1: \xE4 is a-umlaut, \xF6 o-umlaut. Every space counts.
constexpr Caption kCaptions[] = {
    {2, 1, 88, "    mead    \n     smead  ", 88, "  kiljua  \n   niljua"},
    {2, 2, 156, "hey\neverybody\ntake a look", 176, "hei kaikki\nkatsokaa"},
    {2, 3, 164, " i found shit\nin the forest", 144,
     "       l\xF6ysin\n     mets\xE4st\xE4\n       paskaa"},
    {3, 5, 88, "excuse me\n do you speak\n  norwegian", 88, "anteeksi\npuhutteko\nnorjaa"},
    {3, 6, 0, "  could you\ntell this man", 0,
     "   voisitteko\n       kertoa\n        t\xE4lle\n     miehelle"},
    {3, 7, 120, "that sausage\n  gives you  \n    strength", 120,
     " ett\xE4\nmakkarasta\n saa\nvoimaa"},
    {4, 9, 0, "the\nhighest law", 0, "korkein\n laki"},
    {4, 10, 64, "the\neternal rule", 64, "  ikuinen\n    s\xE4\xE4nt\xF6"},
    {4, 11, 128, "remember\n  the\n fertilizer", 128, "muista\n biolan"},
    {5, 13, 174, "  your boots\n  are muddy", 164, "  saappaasi\n    ovat   \n   kurassa  "},
    {5, 14, 104, "  clean them", 104, "  puhdista "},
    {5, 15, 104, "  or i will\n    kill    ", 104, "  tai tapan"},
    {6, 17, 1, "sweaty ones\non\nthe benches", 1, "    lauteilla\n      hikiset"},
    {7, 19, 104, "        liege", 104, "        vouti"},
    {7, 20, 104, "     marshall", 104, "     laamanni"},
    {7, 21, 104, "    landowner", 104, "     pehtoori"},
    {8, 23, 1, "even the\n little ones\nare\n important", 1,
     "pienikin\non\nt\xE4rke\xE4"},
    {8, 24, 99, "     even the\n  little ones\n   may devour\n    a hatfull\n      of shit", 119,
     "     pienikin\n          voi\n      haukata\n   hatullisen\n       paskaa"},
};

// The position is always compared as an unsigned number: -37 before the
// first row is above every limit.
uint32_t position() { return static_cast<uint32_t>(music_position()); }

void draw_captions(int scene) {
  for (const Caption& c : kCaptions) {
    if (c.scene != scene) continue;
    if (static_cast<int>(position() / 100) != c.order) continue;
    text_draw(english ? c.row_en : c.row_fi, english ? c.en : c.fi, frame_buffer);
    if (demo_caption_hook) demo_caption_hook(c.order);
  }
}

void enter(int scene) {
  demo_scene = scene;
  if (demo_scene_hook) demo_scene_hook(scene, music_position());
}

// Ends a pass: captions, present, quit test. True when the user quits.
bool finish_pass(int scene) {
  draw_captions(scene);
  gfx_present(frame_buffer);
  return gfx_quit_requested() != 0;
}

int row_now() { return static_cast<int>(position() % 100); }

// The compiled-in pictures are decoded with their true sizes, so nothing is
// read past them.
int decode(Picture& pic, const uint8_t* data, std::size_t size, unsigned flags) {
  pic.length = static_cast<int32_t>(size);
  return iff_decode(&pic, data, flags | IFF_LENGTH_GIVEN);
}

void load_pictures() {
  // The pictures live for the whole run; a second run in the same process
  // (the capture tool's tests) lets go of the first run's pixels.
  for (Picture* p : {&opening_picture, &closing_ilbm, &closing_picture}) {
    std::free(p->pixels);
    p->pixels = nullptr;
  }
  text_init();
  decode(opening_picture, opening_iff, opening_iff_size, IFF_ALLOCATE);
  if (decode(closing_ilbm, closing_iff, closing_iff_size, IFF_ALLOCATE) == IFF_OK)
    iff_convert(&closing_ilbm, &closing_picture, IFF_TO_CHUNKY | IFF_ALLOCATE);
}

// A picture that did not decode shows as black rather than reading nothing.
void show_picture(const Picture& pic) {
  if (pic.pixels && pic.width == FB_WIDTH && pic.height == FB_HEIGHT)
    fx_palette_blit(pic.pixels, pic.palette, frame_buffer.data(), FB_PIXELS);
  else
    fx_clear(frame_buffer);
}

// The scenes in their order, each its entry step and its passes; true when
// the user quits. Every scene but 0 and 9 runs while the position is at most
// its last position.
constexpr uint32_t kLast[] = {0, 99, 399, 799, 1199, 1599, 1799, 2199, 2499};

// Scene 0: wait for the first row; nothing drawn, only the quit test.
bool scene_0() {
  while (position() > 500)
    if (gfx_quit_requested()) return true;
  return false;
}

// Scene 1: the opening picture until order 1.
bool scene_1() {
  while (position() <= kLast[1]) {
    show_picture(opening_picture);
    if (finish_pass(1)) return true;
  }
  return false;
}

// Scene 2: the clock starts; slow footage.
bool scene_2() {
  demo_ticks();
  while (position() <= kLast[2]) {
    const int32_t t = demo_ticks();
    fx_clip_frame((t / 6) % CLIP_FRAMES, video_clip, frame_buffer);
    if (finish_pass(2)) return true;
  }
  return false;
}

// Scene 3: faster footage, inverted on every fourth row.
bool scene_3() {
  while (position() <= kLast[3]) {
    const int32_t t = demo_ticks();
    fx_clip_frame((t / 2) % CLIP_FRAMES, video_clip, frame_buffer);
    if ((row_now() & 3) == 0) fx_invert(frame_buffer);
    if (finish_pass(3)) return true;
  }
  return false;
}

// Scene 4: footage backwards, red and green masks every 30 ticks.
bool scene_4() {
  while (position() <= kLast[4]) {
    const int32_t t = demo_ticks();
    fx_clip_frame(CLIP_FRAMES - 1 - (t / 2) % CLIP_FRAMES, video_clip, frame_buffer);
    const int32_t t2 = demo_ticks();
    fx_mask(frame_buffer, (t2 / 30) % 2 ? 0xFF0000u : 0x00FF00u);
    if (finish_pass(4)) return true;
  }
  return false;
}

// Scene 5: the tree over blue footage.
bool scene_5() {
  const int32_t c = demo_ticks();
  while (position() <= kLast[5]) {
    const int32_t t = demo_ticks();
    fx_clip_frame((t / 3) % CLIP_FRAMES, video_clip, frame_buffer);
    const int32_t t2 = demo_ticks();
    fx_mask(frame_buffer, 0x0000FFu);
    scene1_frame(((t2 - c) / 2 + 210) % 999);
    if (finish_pass(5)) return true;
  }
  return false;
}

// Scene 6: the hard break: black on every fourth row, inverted otherwise.
bool scene_6() {
  demo_ticks();
  while (position() <= kLast[6]) {
    const int32_t t = demo_ticks();
    fx_clip_frame((t / 2) % CLIP_FRAMES, video_clip, frame_buffer);
    if ((row_now() & 3) == 0)
      fx_clear(frame_buffer);
    else
      fx_invert(frame_buffer);
    if (finish_pass(6)) return true;
  }
  return false;
}

// Scene 7: the zooming mosaic.
bool scene_7() {
  const int32_t d = demo_ticks();
  while (position() <= kLast[7]) {
    const int32_t t = demo_ticks();
    fx_mosaic(t - d, CLIP_FRAMES, video_clip, frame_buffer);
    if (finish_pass(7)) return true;
  }
  return false;
}

// Scene 8: the insect over grey footage.
bool scene_8() {
  std::fputs("Bugi.", stderr);
  std::fflush(stdout);
  const int32_t e = demo_ticks();
  while (position() <= kLast[8]) {
    const int32_t t = demo_ticks();
    fx_clip_frame((t / 17) % CLIP_FRAMES, video_clip, frame_buffer);
    const int32_t t2 = demo_ticks();
    fx_grey_from_green(frame_buffer);
    scene2_frame((t2 - e) / 4);
    if (finish_pass(8)) return true;
  }
  return false;
}

// Scene 9: the closing picture, drawn and presented once.
bool scene_9() {
  show_picture(closing_picture);
  gfx_present(frame_buffer);
  while (position() / 100 == 25)
    if (gfx_quit_requested()) return true;
  return false;
}

// Called directly, not through a table: the web build's passes yield to the
// browser, which it allows along direct calls only.
bool run_scene(int scene) {
  switch (scene) {
    case 0:
      return scene_0();
    case 1:
      return scene_1();
    case 2:
      return scene_2();
    case 3:
      return scene_3();
    case 4:
      return scene_4();
    case 5:
      return scene_5();
    case 6:
      return scene_6();
    case 7:
      return scene_7();
    case 8:
      return scene_8();
    default:
      return scene_9();
  }
}

// Starting at a later scene: the music from that scene's first order and the
// clock, as a run from the top has them there. Nothing else the skipped
// scenes leave behind reaches the screen: every scene draws its whole frame
// (the timeline tests compare such runs with a whole one).
// False when the song cannot be skipped to there.
bool skip_to(int scene) {
  if (!music_skip_to(demo_scene_order(scene))) return false;
  music_play(70);
  // The clock: started when the position reached order 1.
  if (scene > 2)
    demo_ticks_start_ago(music_frame_us(music_skipped_frames()) -
                         music_frame_us(music_order_frame(1)));
  return true;
}

}  // namespace

int demo_scene_order(int scene) {
  return scene >= 1 && scene < DEMO_SCENES ? static_cast<int>(kLast[scene - 1] + 1) / 100 : 0;
}

void demo_timeline(int first_scene) {
  english = (demo_calendar_source() % 2 == 0) ? 1 : 0;
  load_pictures();
  scene1_setup(frame_buffer);
  scene2_setup(frame_buffer);
  fx_mosaic_init();
  music_start(module_mod, module_mod_size);
  // Scene 1 is where a run from the top starts anyway, after waiting for
  // the first row (scene 0).
  int scene = 0;
  if (first_scene > 1 && first_scene < DEMO_SCENES) {
    if (!skip_to(first_scene)) return;  // not with a song that reaches every order
    scene = first_scene;
  } else {
    music_play(70);
  }
  for (; scene < DEMO_SCENES; ++scene) {
    enter(scene);
    if (run_scene(scene)) return;
  }
}
