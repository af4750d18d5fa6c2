/*
 * Takes the program from its command line to its exit status. The arguments are settled first, so
 * help, version and refusals return before any device is opened. Then the instruction-set level is
 * set, sound and display are opened in that order, and the timeline runs from the chosen scene.
 * With neither device available, the sound message is therefore the one printed.
 */
#include "startup.h"

#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <string>

#include <strings.h>
#endif

#include "audio_output.h"
#include "display.h"
#include "simd.h"
#include "syksy_version.h"
#include "timeline.h"

namespace {

// Written so that help2man makes the manual page from it.
constexpr const char* kHelp =
    "Usage: %s [--scene N]\n"
    "  or:  %s --help | --version\n"
    "Play syksy, a real-time audiovisual demo: pictures, footage, captions and 3D\n"
    "scenes in step with a tracker song it plays itself.\n"
    "\n"
    "Named with a lower-case w at the end (syksyw) it opens a 640x480 window; under\n"
    "any other name (syksy) it runs full screen.\n"
    "\n"
    "Keys and mouse:\n"
    "  Hold Escape or the left mouse button, or close the window, to quit.\n"
    "\n"
    "Exit status:\n"
    "  0   the demo ended or was quit: it prints \"Segmentation vault (whore bumped)\"\n"
    "  1   no sound device (\"Sound device failure. Exiting.\") or no display\n"
    "  2   a refused argument or SYKSY_SIMD value\n"
    "\n"
    "Options:\n"
    "  --scene N   start at the beginning of scene N (1 to 9), with the music at\n"
    "              that scene's first order; everything looks and sounds as it does\n"
    "              at that moment of a whole run\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Environment:\n"
    "  SDL_VIDEODRIVER   SDL's video driver (dummy: no display needed)\n"
    "  SDL_AUDIODRIVER   SDL's audio driver (dummy: no sound card needed)\n"
    "  SYKSY_SIMD        cap the instruction-set level: plain, sse2, avx2 or simd128\n";

// The program's name for its messages: the last part of argv[0].
const char* program_name(int argc, char** argv) {
  if (argc < 1 || !argv[0] || !argv[0][0]) return "syksy";
  const char* slash = std::strrchr(argv[0], '/');
#ifdef _WIN32
  // Either separator, and without the program suffix: the same messages as elsewhere.
  const char* back = std::strrchr(argv[0], '\\');
  // The later separator wins: C:/demo\syksyw.exe gives syksyw.
  if (back && (!slash || back > slash)) slash = back;
  // Static, so the returned pointer outlives the call; the next call overwrites the text, so a
  // caller must be done with the earlier name by then.
  static std::string name;
  name = slash && slash[1] ? slash + 1 : argv[0];
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0) name.resize(name.size() - 4);
  return name.c_str();
#else
  // A path ending in a slash has no last part and is returned whole.
  return slash && slash[1] ? slash + 1 : argv[0];
#endif
}

// Lies outside the exit statuses 0 to 2, so demo_run can tell it from a finished run.
constexpr int kRun = -1;  // parse_arguments: go on and play

// The arguments: --help and --version answer at once (status 0); --scene N
// chooses where to start; anything else is refused in one line (status 2).
int parse_arguments(int argc, char** argv, int& first_scene) {
  const char* name = program_name(argc, argv);
  // A pass of its own, ahead of the others: help is given even after an unknown argument or in
  // place of a scene number.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      // The text has two %s, one name for each; a literal percent sign added to it must be
      // doubled.
      std::printf(kHelp, name, name);
      // Output may still be buffered, so the flush brings out a write error, such as a full disk,
      // while it can still turn the status into 1.
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("syksy %s\n", SYKSY_VERSION);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scene") != 0) {
      std::fprintf(stderr, "%s: unknown argument '%s' (see --help)\n", name, argv[i]);
      return 2;
    }
    // Steps past the value so that the loop doesn't take it for an argument; a missing one becomes
    // null.
    const char* n = i + 1 < argc ? argv[++i] : nullptr;
    // Exactly one digit passes: an empty value fails the first comparison, and "10" fails on its
    // second character.
    if (!n || n[0] < '1' || n[0] > '9' || n[1] != 0) {
      std::fprintf(stderr, "%s: --scene '%s': expected a scene from 1 to 9\n", name, n ? n : "");
      return 2;
    }
    // When the option is repeated, the last one counts.
    first_scene = n[0] - '0';
  }
  return kRun;
}

}  // namespace

int demo_run(int argc, char** argv) {
  int first_scene = 1;
  if (const int status = parse_arguments(argc, argv, first_scene); status != kRun) return status;
  simd_init(program_name(argc, argv));
  if (!sound_init()) {
    std::printf("Sound device failure. Exiting.\n");
    std::fflush(stdout);
    return 1;
  }
  // The full path will do here, since only its ending is tested; without arguments the empty name
  // means full screen.
  const char* name = argc > 0 ? argv[0] : "";
  if (gfx_open(gfx_wants_window(name)) != 0) {
    // Latin-1: a-ring 0xE5, a-umlaut 0xE4. The sound device stays open.
    std::printf("P\xE5j\xE4rkele. Gfx failure.\n");
    std::fflush(stdout);
    return 1;
  }
  demo_timeline(first_scene);
  gfx_close();
  music_stop();
  std::printf("Segmentation vault (whore bumped)\n");
  std::fflush(stdout);
  return 0;
}
