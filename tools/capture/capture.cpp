// The capture engine: the demo's own start-up on the offline backend, with
// hooks that number, hash and write every presented frame. capture_run is
// the run's jobs in order: open the outputs, start the video, restore the
// module image, run the demo, end the video with the sound, write the sound
// and the timeline, mux the video. Processes (ffmpeg) are started only through video_pipe.h.
#include "capture.h"

#include <png.h>
#include <sys/stat.h>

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
#include "tool_io.h"
#include "tool_png.h"
#include "video_pipe.h"

namespace {

struct Session {
  const CaptureOptions* opt = nullptr;
  CaptureResult* res = nullptr;
  FILE* tsv = nullptr;
  std::vector<bool> at_done;
  std::vector<int> pass_captions;  // captions drawn since the last present
  int64_t presented = 0;
  int last_progress = -1;
  VideoPipe video;        // raw frames to ffmpeg
  bool write_failed = false;
  ToolOutput tsv_out;
  ToolOutput mp4, raw_video;  // the video with sound, and ffmpeg's first pass without
  std::vector<uint32_t> scaled;  // the frame as the display shows it (--scale 2)
  std::vector<uint32_t> shown;   // the video's current picture, repeated until the next present
  int64_t video_frames = 0;      // frames sent to ffmpeg
};
Session* cur = nullptr;

std::string frame_path(const std::string& dir, const char* prefix, int64_t n) {
  char name[64];
  std::snprintf(name, sizeof name, "/%s%06lld.png", prefix, static_cast<long long>(n));
  return dir + name;
}

// ---- Output at the display's size, and the video's constant frame rate ----

int out_width(const CaptureOptions& o) { return FB_WIDTH * o.scale; }
int out_height(const CaptureOptions& o) { return FB_HEIGHT * o.scale; }

// The frame at the output size: itself, or with --scale 2 every pixel
// doubled across and every second row black, as the display shows it.
const uint32_t* output_pixels(Session& s, const uint32_t* fb) {
  if (s.opt->scale == 1) return fb;
  const int w = out_width(*s.opt);
  for (int y = 0; y < FB_HEIGHT; ++y) {
    uint32_t* row = s.scaled.data() + static_cast<size_t>(2 * y) * w;
    for (int x = 0; x < FB_WIDTH; ++x) row[2 * x] = row[2 * x + 1] = fb[y * FB_WIDTH + x];
  }
  return s.scaled.data();  // odd rows stay black from the start
}

// Sends the picture on screen for every video frame that starts before
// t_us: a constant frame rate, holding each presented frame until the next.
void video_until(Session& s, int64_t t_us) {
  const int64_t fps = s.opt->fps;
  while (s.video.in && !s.write_failed && s.video_frames * 1000000 < t_us * fps) {
    if (std::fwrite(s.shown.data(), 4, s.shown.size(), s.video.in) != s.shown.size())
      s.write_failed = true;
    ++s.video_frames;
  }
}

// Records the first failed file; the run then stops.
void failed(Session& s, const std::string& what) {
  if (s.res->error.empty()) s.res->error = what;
  s.write_failed = true;
}

bool write_png_at(Session& s, const std::string& path, const uint32_t* pixels) {
  std::string why;
  if (capture_write_png(path, pixels, out_width(*s.opt), out_height(*s.opt), &why)) return true;
  failed(s, why);
  return false;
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
  // Started at a later scene: the frames are numbered as in a run from the
  // top, which presents one at the end of every pass but its first.
  // The video starts with the sound, at the first of its frames from there.
  if (s.presented == 0 && music_skipped_frames() > 0) {
    s.presented = offline_passes() - 1;
    s.video_frames = (music_skipped_frames() * s.opt->fps + AUDIO_RATE - 1) / AUDIO_RATE;
  }
  const int pos = music_position();
  CaptureFrame f{s.presented, offline_now_us() / 1000, pos, demo_scene, s.pass_captions};
  s.pass_captions.clear();
  const std::string& dir = s.opt->out_dir;
  const uint32_t* shown = output_pixels(s, fb);
  if (!dir.empty() && !s.write_failed) {
    if (s.tsv) {
      std::fprintf(s.tsv, "%lld\t%lld\t%d\t%d\t", static_cast<long long>(f.number),
                   static_cast<long long>(f.virtual_ms), f.position, f.scene);
      for (size_t i = 0; i < f.captions.size(); ++i)
        std::fprintf(s.tsv, i ? ",%d" : "%d", f.captions[i]);
      std::fputc('\n', s.tsv);
    }
    if (s.opt->every > 0 && f.number % s.opt->every == 0)
      write_png_at(s, frame_path(dir, "frame", f.number), shown);
    for (size_t i = 0; i < s.opt->at.size(); ++i) {
      // The first frame presented at or past the position (positions compared unsigned).
      if (!s.at_done[i] && static_cast<uint32_t>(pos) >= static_cast<uint32_t>(s.opt->at[i]) &&
          pos >= 0) {
        s.at_done[i] = true;
        char name[64];
        std::snprintf(name, sizeof name, "/at%04d.png", s.opt->at[i]);
        write_png_at(s, dir + name, shown);
      }
    }
  }
  if (s.video.in) {
    video_until(s, offline_now_us());
    std::memcpy(s.shown.data(), shown, s.shown.size() * 4);
  }
  if (s.opt->keep_order >= 0 && pos / 100 == s.opt->keep_order) {
    s.res->pixels.emplace_back(fb, fb + FB_PIXELS);
    s.res->kept.push_back(f.number);
  }
  if (s.opt->frame_hash) s.res->frames_hash = hash_frame(s.res->frames_hash, fb);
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
  if (s.write_failed) return 1;  // a file could not be written: stop as a quit
  // Compared in double: any number of seconds, never an overflowing cast.
  if (s.opt->seconds > 0 && static_cast<double>(offline_now_us()) >= s.opt->seconds * 1e6) return 1;
  if (s.opt->quit_in_scene >= 0 && demo_scene == s.opt->quit_in_scene) return 1;
  return 0;
}

// The folder and any missing parents, like mkdir -p.
bool make_dir(const std::string& dir) {
  for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
    tool_mkdir(dir.substr(0, slash).c_str());
  if (tool_mkdir(dir.c_str()) == 0 || errno == EEXIST) {
    struct stat st{};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return false;
}

// An output file is opened, and renamed into place when complete, or says why not.
bool open_output(ToolOutput& out, const std::string& path, std::string* why) {
  if (tool_output_open(out, path)) return true;
  if (why) *why = tool_output_failure(out);
  return false;
}
bool close_output(ToolOutput& out, bool complete, std::string* why) {
  if (tool_output_commit(out, complete)) return true;
  if (why) *why = tool_output_failure(out);
  return false;
}

// ---- capture_run's jobs, in the order it does them ----

bool wants_video(const CaptureOptions& o) { return !o.mp4.empty() && !o.out_dir.empty(); }

void begin_session(Session& s, const CaptureOptions& options, CaptureResult& result) {
  s.opt = &options;
  s.res = &result;
  result = {};
  result.frames_hash = 1469598103934665603ull;  // FNV-1a's offset basis
  // Started at a later scene, no frame is shown at positions before it.
  s.at_done.assign(options.at.size(), false);
  for (size_t i = 0; i < options.at.size(); ++i)
    s.at_done[i] = options.scene > 1 && options.at[i] < demo_scene_order(options.scene) * 100;
  const size_t out_pixels = static_cast<size_t>(out_width(options)) * out_height(options);
  if (options.scale != 1) s.scaled.assign(out_pixels, 0);
  if (wants_video(options)) s.shown.assign(out_pixels, 0);  // black until the first frame is presented
}

void abandon_outputs(Session& s) {
  for (ToolOutput* o : {&s.tsv_out, &s.mp4, &s.raw_video}) tool_output_abandon(*o);
}

// The folder, the timeline and the video's two names before anything runs,
// all or none: otherwise false with the first failure in the result.
bool open_outputs(Session& s) {
  const std::string& dir = s.opt->out_dir;
  if (dir.empty()) return true;
  const bool video = wants_video(*s.opt);
  std::string& error = s.res->error;
  if (!make_dir(dir)) {
    error = "cannot create " + dir + ": " + (errno == EEXIST ? "not a folder" : std::strerror(errno));
  } else if (video && !video_program_found("ffmpeg")) {
    error = "cannot write " + s.opt->mp4 + ": ffmpeg is not installed (apt-get install ffmpeg)";
  } else if (!tool_output_open(s.tsv_out, dir + "/timeline.tsv") ||
             (video && !tool_output_reserve(s.mp4, s.opt->mp4)) ||
             (video && !tool_output_reserve(s.raw_video, dir + "/video-only.mp4"))) {
    for (ToolOutput* o : {&s.tsv_out, &s.mp4, &s.raw_video})
      if (o->error && error.empty()) error = tool_output_failure(*o);
  }
  if (!error.empty()) return false;
  s.tsv = s.tsv_out.file;
  std::fprintf(s.tsv, "frame\tms\tposition\tscene\tcaptions\n");
  return true;
}

// ffmpeg's first pass: the frames as they come, into the reserved name.
void start_video(Session& s) {
  if (!wants_video(*s.opt)) return;
  char rate[16], size[32];
  std::snprintf(rate, sizeof rate, "%d", s.opt->fps);
  std::snprintf(size, sizeof size, "%dx%d", out_width(*s.opt), out_height(*s.opt));
  // Constant frame rate in and out: the frames are already spaced in time.
  const char* argv[] = {"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr0",
                        "-s", size, "-framerate", rate, "-i", "-", "-c:v", "libx264",
                        "-pix_fmt", "yuv420p", "-fps_mode", "cfr", "-f", "mp4",
                        s.raw_video.temp.c_str(), nullptr};
  if (!video_pipe_start(s.video, argv)) failed(s, "cannot write " + s.opt->mp4 + ": ffmpeg did not start");
}

// The loader converts the module image in place: a second run in the same
// process starts from the image as linked.
void restore_module() {
  static const std::vector<uint8_t> pristine(module_mod, module_mod + module_mod_size);
  std::memcpy(module_mod, pristine.data(), pristine.size());
}

// The demo's own start-up, given the command line that starts it at the scene.
int run_demo(const CaptureOptions& options) {
  OfflineConfig cfg;
  cfg.fps = options.fps;
  if (options.lang >= 0) cfg.epoch_seconds = 1700000000 + (options.lang ? 0 : 1);
  offline_start(cfg, {on_frame, on_audio, on_quit, nullptr});
  demo_caption_hook = on_caption;
  demo_scene_hook = on_scene;
  char name[] = "syksyw", option[] = "--scene",
       scene[] = {static_cast<char>('0' + options.scene), 0};
  char* argv[] = {name, option, scene, nullptr};
  const int status = demo_run(options.scene > 1 && options.scene <= 9 ? 3 : 1, argv);
  demo_caption_hook = nullptr;
  demo_scene_hook = nullptr;
  if (options.progress) std::fprintf(stderr, "\n");
  return status;
}

// The last picture stays on screen while the music plays out: the video
// ends with the sound, to within one frame.
void end_video_frames(Session& s) {
  const int64_t sound_end = music_skipped_frames() + static_cast<int64_t>(s.res->audio.size());
  video_until(s, (sound_end * 1000000 + AUDIO_RATE - 1) / AUDIO_RATE);
  // Every other failure has said what it was.
  if (s.write_failed && s.res->error.empty()) s.res->error = "ffmpeg stopped taking frames for " + s.opt->mp4;
}

// The timeline last: it is there only when everything else is.
void write_sound_and_timeline(Session& s) {
  s.tsv = nullptr;
  const std::string& dir = s.opt->out_dir;
  if (s.write_failed || dir.empty()) return;
  std::string why;
  if (!capture_write_wav(dir + "/audio.wav", s.res->audio, AUDIO_RATE, &why))
    failed(s, why);
  else if (!tool_output_commit(s.tsv_out))
    failed(s, tool_output_failure(s.tsv_out));
}

// ffmpeg's second pass: the video copied, the sound added, into place.
void mux_video(Session& s) {
  if (!s.video.in) return;
  const bool encoded = video_pipe_finish(s.video);
  const std::string wav = s.opt->out_dir + "/audio.wav";
  const char* argv[] = {"ffmpeg", "-loglevel", "error", "-y", "-i", s.raw_video.temp.c_str(),
                        "-i", wav.c_str(), "-c:v", "copy", "-c:a", "aac", "-f", "mp4",
                        s.mp4.temp.c_str(), nullptr};
  if (!s.write_failed && !(encoded && video_run(argv) && tool_output_commit(s.mp4)))
    failed(s, "ffmpeg failed to write " + s.opt->mp4);
}

}  // namespace

bool capture_write_png(const std::string& path, const uint32_t* pixels, int width, int height,
                       std::string* why) {
  ToolOutput out;
  if (!open_output(out, path, why)) return false;
  FILE* f = out.file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  volatile bool ok = false;  // set between setjmp and a possible longjmp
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
  return close_output(out, ok, why);
}

bool capture_write_wav(const std::string& path, const std::vector<uint8_t>& samples, int rate,
                       std::string* why) {
  ToolOutput out;
  if (!open_output(out, path, why)) return false;
  FILE* f = out.file;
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
  std::fwrite(samples.data(), 1, samples.size(), f);
  return close_output(out, true, why);
}

int capture_run(const CaptureOptions& options, CaptureResult& result) {
  Session s;
  begin_session(s, options, result);
  cur = &s;
  if (open_outputs(s)) {
    start_video(s);
    restore_module();
    result.status = run_demo(options);
    result.end_ms = offline_now_us() / 1000;
    end_video_frames(s);
    write_sound_and_timeline(s);
    mux_video(s);
  } else {
    result.status = 1;
  }
  abandon_outputs(s);
  cur = nullptr;
  return result.status;
}
