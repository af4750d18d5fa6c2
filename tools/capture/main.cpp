// syksy-capture: plays the whole demo offline and writes its sound, frames
// and a per-frame timeline into a folder. The same bytes on every run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: syksy-capture --out DIR [--every K] [--at POS,...] [--fps N]\n"
               "                     [--lang en|fi] [--seconds S] [--mp4 FILE] [--quiet]\n");
  return 2;
}

bool parse_int(const char* s, int lo, int hi, int& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno || end == s || *end || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CaptureOptions opt;
  opt.progress = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--quiet") {
      opt.progress = false;
    } else if (!has_value) {
      return usage();
    } else if (a == "--out") {
      opt.out_dir = argv[++i];
    } else if (a == "--every") {
      if (!parse_int(argv[++i], 1, 1 << 30, opt.every)) return usage();
    } else if (a == "--fps") {
      if (!parse_int(argv[++i], 1, 1000, opt.fps)) return usage();
    } else if (a == "--at") {
      std::string list = argv[++i];
      size_t start = 0;
      while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int pos;
        if (!parse_int(item.c_str(), 0, 9999, pos)) return usage();
        opt.at.push_back(pos);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (a == "--lang") {
      const std::string l = argv[++i];
      if (l == "en") opt.lang = 1;
      else if (l == "fi") opt.lang = 0;
      else return usage();
    } else if (a == "--seconds") {
      char* end = nullptr;
      opt.seconds = std::strtod(argv[++i], &end);
      if (*end || !(opt.seconds > 0)) return usage();
    } else if (a == "--mp4") {
      opt.mp4 = argv[++i];
    } else {
      return usage();
    }
  }
  if (opt.out_dir.empty()) return usage();
  CaptureResult res;
  const int status = capture_run(opt, res);
  if (!res.error.empty()) {
    std::fprintf(stderr, "syksy-capture: %s\n", res.error.c_str());
    return 1;
  }
  std::fprintf(stderr, "syksy-capture: %zu frames, %.1f s of sound in %s\n", res.frames.size(),
               res.audio.size() / 44100.0, opt.out_dir.c_str());
  return status;
}
