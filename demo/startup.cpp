#include "startup.h"

#include <cstdio>

#include "audio_output.h"
#include "display.h"
#include "simd.h"
#include "timeline.h"

int demo_run(int argc, char** argv) {
  simd_init(argc > 0 && argv[0][0] ? argv[0] : "syksy");
  if (!sound_init()) {
    std::printf("Sound device failure. Exiting.\n");
    std::fflush(stdout);
    return 1;
  }
  const char* name = argc > 0 ? argv[0] : "";
  if (gfx_open(gfx_wants_window(name)) != 0) {
    // Latin-1: a-ring 0xE5, a-umlaut 0xE4. The sound device stays open.
    std::printf("P\xE5j\xE4rkele. Gfx failure.\n");
    std::fflush(stdout);
    return 1;
  }
  demo_timeline();
  gfx_close();
  music_stop();
  std::printf("Segmentation vault (whore bumped)\n");
  std::fflush(stdout);
  return 0;
}
