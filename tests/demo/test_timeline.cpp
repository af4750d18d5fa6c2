// The whole demo, played offline through the capture engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio_output.h"
#include "capture.h"
#include "clock.h"
#include "timeline.h"

namespace {

constexpr int kLimits[] = {99, 399, 799, 1199, 1599, 1799, 2199, 2499};  // scenes 1..8
const std::set<int> kCaptionOrders = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 19, 20, 21, 23, 24};

struct DemoRun {
  CaptureResult res;
  std::string out, err;
  int english = -1;
  int32_t base = 0;
  int64_t skipped = 0;  // song frames before the first one played
};

// Positions whose frames the whole run and the runs started at a later
// scene write: the start of every scene and a few inside each.
const std::vector<int> kAt = {100,  101,  250,  400,  404,  500,  607,  800,
                              930,  1100, 1200, 1201, 1450, 1600, 1603, 1700,
                              1800, 1950, 2100, 2200, 2300, 2450, 2500};

std::string temp_folder(const std::string& name) {
  std::string dir = testing::TempDir() + "syksy-timeline-" + name + "-XXXXXX";
  return mkdtemp(dir.data()) ? dir : std::string();
}

struct Play {
  int lang = 1;
  int fps = 30;
  int quit_in_scene = -1;
  int keep_order = -1;
  int scene = 1;
  std::string out_dir{};  // with the frames at kAt
};

DemoRun play(const Play& p) {
  DemoRun r;
  CaptureOptions opt;
  opt.fps = p.fps;
  opt.lang = p.lang;
  opt.quit_in_scene = p.quit_in_scene;
  opt.keep_order = p.keep_order;
  opt.scene = p.scene;
  opt.out_dir = p.out_dir;
  if (!p.out_dir.empty()) opt.at = kAt;
  opt.seconds = 240;  // the song is about 150 s: a stuck demo fails instead of hanging
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  capture_run(opt, r.res);
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  r.english = english;
  r.base = demo_ticks_base;
  r.skipped = music_skipped_frames();
  return r;
}

DemoRun play(int lang, int fps, int quit_in_scene = -1, int keep_order = -1) {
  return play({.lang = lang, .fps = fps, .quit_in_scene = quit_in_scene, .keep_order = keep_order});
}

// Removed at exit with everything in it.
struct TempFolder {
  std::string path;
  ~TempFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

const std::string& whole_folder() {
  static const TempFolder dir{temp_folder("whole")};
  return dir.path;
}

const DemoRun& full_english() {
  static const DemoRun r = play({.keep_order = 4, .out_dir = whole_folder()});
  return r;
}

TEST(Timeline, EndsWhenTheLastOrderStartsWithTheClosingLine) {
  const DemoRun& r = full_english();
  EXPECT_EQ(r.res.status, 0);
  EXPECT_EQ(r.out, "Segmentation vault (whore bumped)\n");
  ASSERT_FALSE(r.res.frames.empty());
  EXPECT_EQ(r.res.frames.back().scene, 9);
  EXPECT_EQ(r.res.frames.back().position / 100, 25);
}

TEST(Timeline, ScenesAreEnteredInOrderExactlyAtTheirPositions) {
  const DemoRun& r = full_english();
  // Scene 0 is entered before the music plays (-37), then scenes 1..9.
  ASSERT_EQ(r.res.scene_entries.size(), 10u);
  EXPECT_EQ(r.res.scene_entries[0], -37);
  EXPECT_EQ(r.res.scene_entries[1], 0);
  for (int s = 2; s <= 9; ++s) EXPECT_EQ(r.res.scene_entries[s], kLimits[s - 2] + 1) << "scene " << s;
  // Every frame belongs to the scene its position says.
  for (const CaptureFrame& f : r.res.frames) {
    if (f.scene == 9) continue;
    ASSERT_GE(f.scene, 1);
    EXPECT_LE(f.position, kLimits[f.scene - 1]) << "frame " << f.number;
    if (f.scene > 1) {
      EXPECT_GT(f.position, kLimits[f.scene - 2]) << "frame " << f.number;
    }
  }
  // The closing picture is presented exactly once.
  EXPECT_EQ(std::count_if(r.res.frames.begin(), r.res.frames.end(),
                          [](const CaptureFrame& f) { return f.scene == 9; }),
            1);
}

TEST(Timeline, CaptionsFollowTheOrdersAndNeverTheFirstOrderOfAScene) {
  const DemoRun& r = full_english();
  std::set<int> seen;
  for (const CaptureFrame& f : r.res.frames) {
    const int order = f.position / 100;
    for (int c : f.captions) {
      EXPECT_EQ(c, order) << "frame " << f.number;
      seen.insert(c);
    }
    if (kCaptionOrders.count(order) && f.scene != 9) {
      EXPECT_EQ(f.captions.size(), 1u) << f.number;
    }
  }
  EXPECT_EQ(seen, kCaptionOrders);
}

TEST(Timeline, ForcedLanguageHoldsForTheRun) {
  EXPECT_EQ(full_english().english, 1);
  const DemoRun fi = play(0, 30, 3);  // Finnish, quit once the captions have started
  EXPECT_EQ(fi.english, 0);
  EXPECT_EQ(fi.res.status, 0);
}

TEST(Timeline, ClockStartsWhenThePositionReaches100) {
  const DemoRun& r = full_english();
  const auto first2 = std::find_if(r.res.frames.begin(), r.res.frames.end(),
                                   [](const CaptureFrame& f) { return f.scene == 2; });
  ASSERT_NE(first2, r.res.frames.end());
  EXPECT_EQ(first2->position, 100);
  EXPECT_EQ(r.base, static_cast<int32_t>(1700000000 + first2->virtual_ms / 1000));
}

// fx_clip_frame draws every 2x2 block as one full pixel and three halves.
bool blocks_plain(const std::vector<uint32_t>& px, bool inverted) {
  for (int y = 0; y < 240; y += 2)
    for (int x = 0; x < 320; x += 2) {
      uint32_t full = px[y * 320 + x], half = px[y * 320 + x + 1];
      if (inverted) {
        full ^= 0xFFFFFF;
        half ^= 0xFFFFFF;
      }
      if (half != ((full >> 1) & 0x7F7F7F)) return false;
    }
  return true;
}

TEST(Timeline, SceneThreeInvertsEveryFourthRow) {
  const DemoRun& r = full_english();
  int inverted = 0, plain = 0;
  ASSERT_FALSE(r.res.kept.empty());
  for (size_t i = 0; i < r.res.kept.size(); ++i) {
    const CaptureFrame& f = r.res.frames[r.res.kept[i]];  // order 4: scene 3 without captions
    const bool want_inverted = (f.position % 100) % 4 == 0;
    EXPECT_TRUE(blocks_plain(r.res.pixels[i], want_inverted)) << "position " << f.position;
    (want_inverted ? inverted : plain)++;
  }
  EXPECT_GT(inverted, 10);
  EXPECT_GT(plain, 30);
}

// Scene 5 masks the footage to blue and scene 8 turns it grey: anything else
// on screen is the 3D frame drawn over them.
// Runs that keep the frames of order 12 (scene 5, no captions) or 22 (scene 8).
const DemoRun& run_keeping(int order) {
  static std::map<int, DemoRun> runs;
  auto it = runs.find(order);
  if (it == runs.end()) it = runs.emplace(order, play(1, 30, order == 12 ? 6 : 9, order)).first;
  return it->second;
}

TEST(Timeline, TheTreeAndTheInsectAreDrawnOverTheirFootage) {
  for (int order : {12, 22}) {
    const DemoRun& r = run_keeping(order);
    ASSERT_FALSE(r.res.kept.empty()) << order;
    for (const std::vector<uint32_t>& px : r.res.pixels) {
      int others = 0;
      for (uint32_t p : px) {
        const uint32_t red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
        others += order == 12 ? (red | green) != 0 : !(red == green && green == blue);
      }
      EXPECT_GT(others, 500) << "order " << order;
    }
  }
}

// The 3D frames as they were before the scene files' position keys became
// parent-relative and the lights got keyframer nodes.
TEST(Timeline, TheTreeAndTheInsectLookAsBefore) {
  for (const auto& [order, want] : {std::pair{12, 7859615047211283542ull}, std::pair{22, 9160556365117644317ull}}) {
    const DemoRun& r = run_keeping(order);
    uint64_t h = 1469598103934665603ull;
    for (const std::vector<uint32_t>& px : r.res.pixels)
      for (uint32_t p : px) h = (h ^ p) * 1099511628211ull;
    EXPECT_EQ(h, want) << "order " << order << ", " << r.res.pixels.size() << " frames";
  }
}

TEST(Timeline, BugiIsWrittenOnce) {
  const DemoRun& r = full_english();
  size_t count = 0;
  for (size_t p = r.err.find("Bugi."); p != std::string::npos; p = r.err.find("Bugi.", p + 1)) ++count;
  EXPECT_EQ(count, 1u);
}

TEST(Timeline, SoundLastsTheSongAndIsNotSilent) {
  const DemoRun& r = full_english();
  const double seconds = r.res.audio.size() / 44100.0;
  // The device runs ahead of the clock by less than one buffer.
  EXPECT_GE(seconds, r.res.end_ms / 1000.0);
  EXPECT_LT(seconds, r.res.end_ms / 1000.0 + 2048.0 / 44100 + 0.001);
  EXPECT_GT(seconds, 120.0);
  // Loudness in 10-second windows: none silent.
  const size_t window = 441000;
  for (size_t start = 0; start + window <= r.res.audio.size(); start += window) {
    double sum = 0;
    for (size_t i = start; i < start + window; ++i) {
      const double v = r.res.audio[i] - 128.0;
      sum += v * v;
    }
    EXPECT_GT(std::sqrt(sum / window), 2.0) << "window at " << start / 44100 << " s";
  }
}

TEST(Timeline, QuitInTheWaitingAndClosingScenesEndsCleanly) {
  for (int scene : {0, 9}) {
    const DemoRun r = play(1, 60, scene);
    EXPECT_EQ(r.res.status, 0) << scene;
    EXPECT_EQ(r.out, "Segmentation vault (whore bumped)\n") << scene;
    ASSERT_FALSE(r.res.scene_entries.empty());
    EXPECT_EQ(r.res.scene_entries.size(), static_cast<size_t>(scene + 1));
  }
}

// The whole English run at 30 frames a second, as the program drew and played
// it before its drawing and mixing were made faster: every change since must
// leave each frame and each sample as it was.
TEST(Timeline, FramesAndSoundAreThoseOfTheReferenceRun) {
  const DemoRun& r = full_english();
  uint64_t sound = 1469598103934665603ull;
  for (const uint8_t b : r.res.audio) sound = (sound ^ b) * 1099511628211ull;
  EXPECT_EQ(r.res.frames.size(), 4116u);
  EXPECT_EQ(r.res.audio.size(), 6295552u);
  EXPECT_EQ(r.res.frames_hash, 0x3698d782459bd6afull);
  EXPECT_EQ(sound, 0x3c15061366aa2b31ull);
}

TEST(Timeline, SameBytesEveryRun) {
  const DemoRun a = play(1, 60, 4);
  const DemoRun b = play(1, 60, 4);
  EXPECT_EQ(a.res.audio, b.res.audio);
  EXPECT_EQ(a.res.frames.size(), b.res.frames.size());
  EXPECT_EQ(a.res.frames_hash, b.res.frames_hash);
}

std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return f ? std::string(std::istreambuf_iterator<char>(f), {}) : std::string("(missing)");
}

// Started at scene N, the run shows what the whole run shows from the
// moment the song reaches that scene: the same frames at the same times
// with the same numbers, positions and captions, the same sound from there
// on, and the same pictures (compared as the PNG files the tool writes).
TEST(Timeline, EveryLaterSceneStartsAsTheWholeRunHasIt) {
  const DemoRun& whole = full_english();
  ASSERT_FALSE(whole_folder().empty());
  for (int scene = 2; scene <= 9; ++scene) {
    const TempFolder folder{temp_folder("scene" + std::to_string(scene))};
    const std::string& dir = folder.path;
    ASSERT_FALSE(dir.empty());
    // Each run ends at the first pass of the next scene.
    const DemoRun r =
        play({.quit_in_scene = scene < 9 ? scene + 1 : -1, .scene = scene, .out_dir = dir});
    EXPECT_EQ(r.res.status, 0) << scene;
    EXPECT_EQ(r.out, "Segmentation vault (whore bumped)\n") << scene;
    EXPECT_EQ(r.err, scene == 7 || scene == 8 ? "Bugi." : "") << scene;  // on entering scene 8
    ASSERT_FALSE(r.res.frames.empty()) << scene;
    ASSERT_EQ(r.res.scene_entries.front(), demo_scene_order(scene) * 100) << scene;
    EXPECT_EQ(r.res.frames.front().scene, scene);
    EXPECT_EQ(r.base, whole.base) << scene;
    for (const CaptureFrame& f : r.res.frames) {
      ASSERT_LT(f.number, static_cast<int64_t>(whole.res.frames.size())) << scene;
      const CaptureFrame& w = whole.res.frames[f.number];
      EXPECT_EQ(f.virtual_ms, w.virtual_ms) << scene << " frame " << f.number;
      EXPECT_EQ(f.position, w.position) << scene << " frame " << f.number;
      EXPECT_EQ(f.scene, w.scene) << scene << " frame " << f.number;
      EXPECT_EQ(f.captions, w.captions) << scene << " frame " << f.number;
    }
    // The sound from the first tick of the scene's first order on.
    EXPECT_EQ(r.skipped % TICK_FRAMES, 0) << scene;
    ASSERT_LE(r.skipped + static_cast<int64_t>(r.res.audio.size()),
              static_cast<int64_t>(whole.res.audio.size()));
    EXPECT_TRUE(
        std::equal(r.res.audio.begin(), r.res.audio.end(), whole.res.audio.begin() + r.skipped))
        << scene;
    int compared = 0;
    for (const int pos : kAt) {
      if (pos < demo_scene_order(scene) * 100 || pos > r.res.frames.back().position) continue;
      char name[16];
      std::snprintf(name, sizeof name, "/at%04d.png", pos);
      EXPECT_EQ(file_bytes(dir + name), file_bytes(whole_folder() + name))
          << scene << " at " << pos;
      ++compared;
    }
    EXPECT_GE(compared, scene < 9 ? 2 : 1) << scene;
  }
}

}  // namespace
