// syksy-capture: plays the whole demo offline and writes its sound, frames
// and a per-frame timeline into a folder. The same bytes on every run.
#include <cstdio>
#include <cstring>
#include <string>

#include "capture.h"
#include "simd.h"
#include "tool_io.h"

namespace {

constexpr const char* kPrefix = "syksy-capture";
// The help text and the message for --seconds spell this limit out by hand as 3600, so a change
// here needs both.
constexpr double kMaxSeconds = 3600;  // the demo itself lasts about 143 s

constexpr const char* kUsage =
    "Usage: syksy-capture --out DIR [OPTION]...\n";
// The ranges quoted here are typed by hand; the checks in main's option loop decide, so change the
// two together.
constexpr const char* kHelp =
    "Plays the whole demo offline and writes DIR/audio.wav, DIR/timeline.tsv (one line per\n"
    "presented frame) and PNG frames. Every file appears only when complete.\n\n"
    "Options:\n"
    "  --every K     PNG of every K-th presented frame (K from 1)\n"
    "  --at POS,...  PNG of the first frame presented at each music position (0 to 9999)\n"
    "  --fps N       frame passes per second of virtual time, 1 to 1000 (default 60)\n"
    "  --scale 1|2   1: 320x240 frames (default); 2: 640x480 as the display shows them\n"
    "  --lang en|fi  caption language (default: the clock's parity)\n"
    "  --scene N     start at the beginning of scene N (1 to 9), the music at its first\n"
    "                order; frames keep the numbers, times and pixels of a whole capture\n"
    "                and the sound is the whole capture's from that order on (--at\n"
    "                positions before the scene are not written)\n"
    "  --seconds S   stop at S seconds of virtual time from the song's start, above 0 and\n"
    "                at most 3600\n"
    "  --mp4 FILE    also a video with the sound, through ffmpeg (apt-get install ffmpeg)\n"
    "  --quiet       no progress bar\n"
    "  -h, --help    this text\n"
    "  --version     the version\n\n"
    "Exit status:\n"
    "  0 done, 1 a failed run or an output that could not be written, 2 a refused\n"
    "  option or argument.\n";

// Gives back the usage status after printing, so a caller can refuse and leave main in one return
// statement.
int refuse(const char* option, const std::string& value, const char* expected) {
  std::fprintf(stderr, "%s: %s '%s': expected %s\n", kPrefix, option, value.c_str(), expected);
  return TOOL_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
  tool_binary_stdio();
  simd_init(kPrefix);
  // Looked for before any parsing, so --help works even beside an option that would be refused;
  // argc - 1 and argv + 1 leave out the program's name.
  if (tool_wants_help(argc - 1, argv + 1)) {
    std::printf("%s%s", kUsage, kHelp);
    return tool_stdout_ok(kPrefix) ? TOOL_OK : TOOL_FAILED;
  }
  if (tool_wants_version(argc - 1, argv + 1)) return tool_print_version(kPrefix);
  CaptureOptions opt;
  opt.progress = true;
  opt.frame_hash = false;  // the tests' check; the files say it all here
  // --quiet takes no value, while tool_split pairs each option it accepts with the argument after
  // it, so the flag is taken out first.
  std::vector<char*> rest;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quiet") == 0) opt.progress = false;
    else rest.push_back(argv[i]);
  }
  ToolArgs args;
  // A new option with a value needs an entry in this list and a branch in the loop below: with no
  // entry it is refused as unknown, with no branch it is accepted and has no effect.
  if (!tool_split(kPrefix, static_cast<int>(rest.size()), rest.data(),
                  {"--out", "--every", "--fps", "--at", "--lang", "--scene", "--seconds", "--mp4",
                   "--scale"},
                  args))
    return TOOL_USAGE;
  if (!args.positional.empty()) {
    std::fprintf(stderr, "%s: unexpected argument '%s'\n", kPrefix, args.positional[0]);
    return TOOL_USAGE;
  }
  // Options are applied in the order given, so the last of a repeated one stands.
  for (const auto& [option, text] : args.options) {
    const char* o = option.c_str();
    long n = 0;
    if (option == "--out") {
      opt.out_dir = text;
      if (opt.out_dir.empty()) return refuse(o, text, "a folder");
    } else if (option == "--every") {
      // The upper bound of 2^30 fits an int, so the cast below loses nothing.
      if (!tool_integer(kPrefix, o, text, 1, 1L << 30, n)) return TOOL_USAGE;
      opt.every = static_cast<int>(n);
    } else if (option == "--fps") {
      if (!tool_integer(kPrefix, o, text, 1, 1000, n)) return TOOL_USAGE;
      opt.fps = static_cast<int>(n);
    } else if (option == "--scale") {
      if (std::strcmp(text, "1") != 0 && std::strcmp(text, "2") != 0) return refuse(o, text, "1 or 2");
      opt.scale = text[0] - '0';
    } else if (option == "--at") {
      const std::string list = text;
      opt.at.clear();
      for (size_t start = 0;;) {
        const size_t comma = list.find(',', start);
        // With no further comma the length is npos and the item runs to the end. For "8,120" the
        // first item is "8", start becomes 2, and the second is "120". An empty item, as in
        // "8,,120", is refused by tool_integer.
        const std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!tool_integer(kPrefix, o, item.c_str(), 0, 9999, n)) return TOOL_USAGE;
        opt.at.push_back(static_cast<int>(n));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (option == "--lang") {
      if (std::strcmp(text, "en") != 0 && std::strcmp(text, "fi") != 0)
        return refuse(o, text, "en or fi");
      opt.lang = std::strcmp(text, "en") == 0 ? 1 : 0;
    } else if (option == "--scene") {
      if (!tool_integer(kPrefix, o, text, 1, 9, n)) return TOOL_USAGE;
      opt.scene = static_cast<int>(n);
    } else if (option == "--seconds") {
      constexpr const char* kExpected = "a number of seconds above 0, at most 3600";
      double seconds = 0;
      if (!tool_number(kPrefix, o, text, 0, kMaxSeconds, seconds, kExpected)) return TOOL_USAGE;
      // tool_number's range includes its ends, so 0 passes there and is turned away here with the
      // same wording.
      if (seconds <= 0) return refuse(o, text, kExpected);
      opt.seconds = seconds;
    } else if (option == "--mp4") {
#ifdef _WIN32
      // No ffmpeg pipe there (video_pipe_windows.cpp): refused before anything runs.
      std::fprintf(stderr, "%s: --mp4 is not available on Windows\n", kPrefix);
      return TOOL_USAGE;
#endif
      opt.mp4 = text;
      if (opt.mp4.empty()) return refuse(o, text, "a file name");
    }
  }
  // Checked after the loop, since --out may stand anywhere among the arguments.
  if (opt.out_dir.empty()) {
    std::fprintf(stderr, "%s: --out DIR is required\n%s", kPrefix, kUsage);
    return TOOL_USAGE;
  }
  CaptureResult res;
  const int status = capture_run(opt, res);
  if (!tool_stdout_ok(kPrefix)) return TOOL_FAILED;
  // A file that could not be written fails the run whatever status the demo returned.
  if (!res.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", kPrefix, res.error.c_str());
    return TOOL_FAILED;
  }
  // Sound is counted as 44100 bytes a second, so 6306300 bytes show as 143.0 s.
  std::fprintf(stderr, "%s: %zu frames, %.1f s of sound in %s, %s\n", kPrefix, res.frames.size(),
               res.audio.size() / 44100.0, opt.out_dir.c_str(), simd_name(simd_level()));
  return status;
}
