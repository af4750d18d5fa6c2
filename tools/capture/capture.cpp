#include "capture.h"

#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audio_output.h"
#include "display.h"
#include "embedded.h"
#include "offline.h"
#include "startup.h"
#include "timeline.h"

extern char** environ;

namespace {

struct Session {
  const CaptureOptions* opt = nullptr;
  CaptureResult* res = nullptr;
  FILE* tsv = nullptr;
  std::vector<bool> at_done;
  std::vector<int> pass_captions;  // captions drawn since the last present
  int64_t presented = 0;
  int last_progress = -1;
  FILE* video = nullptr;  // raw frames to ffmpeg
  pid_t video_pid = -1;
  bool write_failed = false;
};
Session* cur = nullptr;

std::string frame_path(const std::string& dir, const char* prefix, int64_t n) {
  char name[64];
  std::snprintf(name, sizeof name, "/%s%06lld.png", prefix, static_cast<long long>(n));
  return dir + name;
}

void on_caption(int order) { cur->pass_captions.push_back(order); }

void on_scene(int scene, int position) {
  (void)scene;
  cur->res->scene_entries.push_back(position);
}

// FNV-1a in four lanes over pairs of pixels, each lane folded into the
// running hash at the end of the frame: one serial chain of multiplies per
// pixel would cost a tenth of the whole capture.
uint64_t hash_frame(uint64_t h, const uint32_t* fb) {
  constexpr uint64_t kPrime = 1099511628211ull;
  uint64_t lane[4] = {h, h, h, h};
  for (int i = 0; i < FB_PIXELS; i += 8)
    for (int l = 0; l < 4; ++l) {
      uint64_t pair;  // pixel i + 2l in the low half
      std::memcpy(&pair, fb + i + 2 * l, sizeof pair);
      if constexpr (std::endian::native == std::endian::big) pair = std::rotl(pair, 32);
      lane[l] = (lane[l] ^ pair) * kPrime;
    }
  for (const uint64_t x : lane) h = (h ^ x) * kPrime;
  return h;
}

void on_frame(const uint32_t* fb, void*) {
  Session& s = *cur;
  const int pos = music_position();
  CaptureFrame f{s.presented, offline_now_us() / 1000, pos, demo_scene, s.pass_captions};
  s.pass_captions.clear();
  const std::string& dir = s.opt->out_dir;
  if (!dir.empty()) {
    if (s.tsv) {
      std::fprintf(s.tsv, "%lld\t%lld\t%d\t%d\t", static_cast<long long>(f.number),
                   static_cast<long long>(f.virtual_ms), f.position, f.scene);
      for (size_t i = 0; i < f.captions.size(); ++i)
        std::fprintf(s.tsv, i ? ",%d" : "%d", f.captions[i]);
      std::fputc('\n', s.tsv);
    }
    if (s.opt->every > 0 && f.number % s.opt->every == 0 &&
        !capture_write_png(frame_path(dir, "frame", f.number), fb, FB_WIDTH, FB_HEIGHT))
      s.write_failed = true;
    for (size_t i = 0; i < s.opt->at.size(); ++i) {
      // The first frame presented at or past the position (positions compared unsigned).
      if (!s.at_done[i] && static_cast<uint32_t>(pos) >= static_cast<uint32_t>(s.opt->at[i]) &&
          pos >= 0) {
        s.at_done[i] = true;
        char name[64];
        std::snprintf(name, sizeof name, "/at%04d.png", s.opt->at[i]);
        if (!capture_write_png(dir + name, fb, FB_WIDTH, FB_HEIGHT)) s.write_failed = true;
      }
    }
  }
  if (s.video) {
    if (std::fwrite(fb, 4, FB_PIXELS, s.video) != FB_PIXELS) s.write_failed = true;
  }
  if (s.opt->keep_order >= 0 && pos / 100 == s.opt->keep_order) {
    s.res->pixels.emplace_back(fb, fb + FB_PIXELS);
    s.res->kept.push_back(f.number);
  }
  s.res->frames_hash = hash_frame(s.res->frames_hash, fb);
  s.res->frames.push_back(std::move(f));
  ++s.presented;
}

void on_audio(const uint8_t* samples, int len, void*) {
  cur->res->audio.insert(cur->res->audio.end(), samples, samples + len);
}

int on_quit(void*) {
  Session& s = *cur;
  if (s.opt->progress) {
    const int p = music_position();
    const int order = p < 0 ? 0 : p / 100;
    const int pct = order >= 26 ? 100 : order * 100 / 26;
    if (pct != s.last_progress) {
      s.last_progress = pct;
      char bar[41];
      for (int i = 0; i < 40; ++i) bar[i] = i < pct * 40 / 100 ? '#' : '.';
      bar[40] = 0;
      std::fprintf(stderr, "\r[%s] %3d%%  order %2d", bar, pct, order);
      std::fflush(stderr);
    }
  }
  if (s.opt->seconds > 0 && offline_now_us() >= static_cast<int64_t>(s.opt->seconds * 1e6)) return 1;
  if (s.opt->quit_in_scene >= 0 && demo_scene == s.opt->quit_in_scene) return 1;
  return 0;
}

bool make_dir(const std::string& dir) {
  if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) {
    struct stat st{};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return false;
}

// ffmpeg is started without a shell: the file name is an argument, never a command.
bool start_video(Session& s, const std::string& raw_path) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  char rate[16];
  std::snprintf(rate, sizeof rate, "%d", s.opt->fps);
  const char* argv[] = {"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr0",
                        "-s", "320x240", "-r", rate, "-i", "-", "-vf", "scale=640:480:flags=neighbor",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", raw_path.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  const int rc = posix_spawnp(&s.video_pid, "ffmpeg", &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    s.video_pid = -1;
    return false;
  }
  s.video = fdopen(fds[1], "wb");
  return s.video != nullptr;
}

bool run_and_wait(const char* const* argv) {
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

}  // namespace

bool capture_write_png(const std::string& path, const uint32_t* pixels, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t p = pixels[y * width + x];
        row[3 * x] = p >> 16 & 0xFF;
        row[3 * x + 1] = p >> 8 & 0xFF;
        row[3 * x + 2] = p & 0xFF;
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 && ok;
}

bool capture_write_wav(const std::string& path, const std::vector<uint8_t>& samples, int rate) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t data = static_cast<uint32_t>(samples.size());
  auto u32 = [&](uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate));  // bytes per second: one byte a frame
  u16(1);
  u16(8);
  std::fwrite("data", 1, 4, f);
  u32(data);
  const bool ok = std::fwrite(samples.data(), 1, samples.size(), f) == samples.size();
  return std::fclose(f) == 0 && ok;
}

int capture_run(const CaptureOptions& options, CaptureResult& result) {
  Session s;
  s.opt = &options;
  s.res = &result;
  s.at_done.assign(options.at.size(), false);
  cur = &s;
  result = {};
  result.frames_hash = 1469598103934665603ull;

  const std::string& dir = options.out_dir;
  if (!dir.empty()) {
    if (!make_dir(dir)) {
      result.error = "cannot create " + dir;
      cur = nullptr;
      return result.status = 1;
    }
    s.tsv = std::fopen((dir + "/timeline.tsv").c_str(), "w");
    if (!s.tsv) {
      result.error = "cannot write " + dir + "/timeline.tsv";
      cur = nullptr;
      return result.status = 1;
    }
    std::fprintf(s.tsv, "frame\tms\tposition\tscene\tcaptions\n");
  }
  const std::string video_tmp = dir + "/video.mp4.tmp.mp4";
  if (!options.mp4.empty() && !dir.empty() && !start_video(s, video_tmp))
    std::fprintf(stderr, "syksy-capture: ffmpeg not available, no video written\n");

  // The loader converts the module image in place: a second run in the same
  // process starts from the image as linked.
  static const std::vector<uint8_t> pristine(module_mod, module_mod + module_mod_size);
  std::memcpy(module_mod, pristine.data(), pristine.size());

  OfflineConfig cfg;
  cfg.fps = options.fps;
  if (options.lang >= 0) cfg.epoch_seconds = 1700000000 + (options.lang ? 0 : 1);
  offline_start(cfg, {on_frame, on_audio, on_quit, nullptr});
  demo_caption_hook = on_caption;
  demo_scene_hook = on_scene;

  char name[] = "syksyw";
  char* argv[] = {name, nullptr};
  result.status = demo_run(1, argv);
  result.end_ms = offline_now_us() / 1000;

  demo_caption_hook = nullptr;
  demo_scene_hook = nullptr;
  if (options.progress) std::fprintf(stderr, "\n");
  if (s.tsv && std::fclose(s.tsv) != 0) s.write_failed = true;
  if (!dir.empty() && !capture_write_wav(dir + "/audio.wav", result.audio, AUDIO_RATE))
    s.write_failed = true;
  if (s.video) {
    std::fclose(s.video);
    int st = 0;
    waitpid(s.video_pid, &st, 0);
    const std::string wav = dir + "/audio.wav";
    const char* mux[] = {"ffmpeg", "-loglevel", "error", "-y", "-i", video_tmp.c_str(),
                         "-i", wav.c_str(), "-c:v", "copy", "-c:a", "aac", "-shortest",
                         options.mp4.c_str(), nullptr};
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0 || !run_and_wait(mux)) {
      result.error = "ffmpeg failed to write " + options.mp4;
    }
    std::remove(video_tmp.c_str());
  }
  if (s.write_failed && result.error.empty()) result.error = "cannot write into " + dir;
  cur = nullptr;
  return result.status;
}
