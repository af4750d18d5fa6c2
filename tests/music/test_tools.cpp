// syksy-asset mod2wav and modinfo, run as programs on modules built here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_device.h"
#include "emulator.h"
#include "audio_output.h"
#include "mixer.h"
#include "mod_builder.h"

namespace {

// Scratch modules, WAV files and the tool's log all go to this one directory under the build tree.
const std::string kDir = std::string(SYKSY_BUILD_DIR) + "/tests/music";
const std::string kTool = emulated(std::string(SYKSY_BUILD_DIR) + "/syksy-asset");

// A failed open ends only this helper, since ASSERT returns from the function it stands in; the
// test itself goes on.
void write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A missing file reads as empty, so callers check the size before they index into the result.
std::vector<uint8_t> read(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  // An int, because EOF has to stay distinct from the byte 0xFF.
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

// Runs the tool; its exit status, and its standard output and error in `out`.
int run(const std::string& args, std::string& out) {
  const std::string log = kDir + "/tool_output.txt";
  // The log is overwritten by each run, so `out` only ever holds the latest one. Standard error is
  // joined after the redirection to the log, which sends both streams there.
  const int status = std::system((kTool + " " + args + " > " + log + " 2>&1").c_str());
  const std::vector<uint8_t> bytes = read(log);
  out.assign(bytes.begin(), bytes.end());
  // -1 marks a command that did not exit normally and matches none of the statuses the tests
  // expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The "ORDER ROW" lines after "rows".
std::vector<std::string> rows_of(const std::string& out) {
  std::vector<std::string> rows;
  // The newline in front keeps a longer line that ends in "rows" from matching. The marker is six
  // characters long, and the list starts right after it.
  const size_t at = out.find("\nrows\n");
  if (at == std::string::npos) return rows;
  size_t p = at + 6;
  while (p < out.size()) {
    const size_t nl = out.find('\n', p);
    rows.push_back(out.substr(p, nl - p));
    p = nl + 1;
  }
  return rows;
}

// Rows `from` to `to`, both included, in the same comma-ended form the tests build from the
// output: range(1, 60, 62) is "1 60,1 61,1 62,".
std::string range(int order, int from, int to) {
  std::string s;
  for (int r = from; r <= to; ++r) s += std::to_string(order) + " " + std::to_string(r) + ",";
  return s;
}

TEST(Modinfo, RowsInPlayingOrder) {
  // Order 0: a loop over rows 2-3 played twice more, a pattern delay on row 5
  // (printed once), a break to row 60 of the next order. Order 1: a jump
  // back to order 0 ends the song.
  ModBuilder b;
  // Orders 1 and 2 share pattern 1, but the jump in it leaves the song at order 1, so order 2 is
  // not reached.
  b.song_length = 3;
  b.orders[1] = 1;
  b.orders[2] = 1;
  b.add_pattern();
  b.cell(0, 2, 0, 0, 0, 0xE, 0x60);
  b.cell(0, 3, 0, 0, 0, 0xE, 0x62);
  b.cell(0, 5, 1, 0, 0, 0xE, 0xE3);
  b.cell(0, 6, 2, 0, 0, 0xD, 0x60);
  b.cell(1, 62, 3, 0, 0, 0xB, 0x00);
  write(kDir + "/flow.mod", b.build());
  std::string out;
  ASSERT_EQ(run("modinfo " + kDir + "/flow.mod", out), 0) << out;
  EXPECT_NE(out.find("signature M.K.\nchannels 4\nsong length 3\nrestart 127\n"), std::string::npos) << out;
  std::string got;
  for (const std::string& r : rows_of(out)) got += r + ",";
  // The pieces are the first pass to the loop's end, the first repeat, and the second repeat
  // running on to the break on row 6; then order 1 from row 60 to the jump on row 62.
  EXPECT_EQ(got, range(0, 0, 3) + range(0, 2, 3) + range(0, 2, 6) + range(1, 60, 62));

  // With a row count the listing goes on past the jump back: the first 14 rows are as before, and
  // 6 more from the top make 20.
  ASSERT_EQ(run("modinfo " + kDir + "/flow.mod --rows 20", out), 0);
  got.clear();
  for (const std::string& r : rows_of(out)) got += r + ",";
  EXPECT_EQ(got, range(0, 0, 3) + range(0, 2, 3) + range(0, 2, 6) + range(1, 60, 62) + range(0, 0, 3) +
                     range(0, 2, 3));
}

// Exit status 1 stands for a module that cannot be read or loaded, 2 for a call without its
// arguments.
TEST(Modinfo, BadModulesFailWithAMessage) {
  ModBuilder b;
  b.samples[1] = {.length_words = 100};
  std::vector<uint8_t> m = b.build();
  // One byte short is enough: the sample's 100 words need 200 bytes, and the last one is now
  // missing.
  m.resize(m.size() - 1);
  write(kDir + "/short.mod", m);
  std::string out;
  EXPECT_EQ(run("modinfo " + kDir + "/short.mod", out), 1);
  EXPECT_NE(out.find("pt_takemod error: module is truncated!"), std::string::npos) << out;
  EXPECT_EQ(run("mod2wav " + kDir + "/short.mod " + kDir + "/short.wav", out), 1);
  EXPECT_EQ(run("modinfo " + kDir + "/no-such-file.mod", out), 1);
  EXPECT_NE(out.find("cannot read"), std::string::npos) << out;
  EXPECT_EQ(run("modinfo", out), 2);
}

// Renders the same module twice, in the tool and in this process, and compares the samples. The
// vibrato and volume slide make a difference in timing show up as well.
TEST(Mod2wav, WritesExactlyWhatAudioFillProduces) {
  ModBuilder b;
  b.samples[1] = {.length_words = 500, .loop_start_words = 10, .loop_length_words = 200, .fill = 60};
  b.cell(0, 0, 0, 1, 428, 0x4, 0x48);
  b.cell(0, 8, 1, 1, 214, 0xA, 0x02);
  const std::vector<uint8_t> module = b.build();
  write(kDir + "/tone.mod", module);
  std::string out;
  ASSERT_EQ(run("mod2wav " + kDir + "/tone.mod " + kDir + "/tone.wav --seconds 1.5", out), 0) << out;
  const std::vector<uint8_t> wav = read(kDir + "/tone.wav");
  // 1.5 seconds at 44100 frames, one byte each; the header in front takes 44 bytes.
  const size_t frames = 66150;
  ASSERT_EQ(wav.size(), 44 + frames);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(wav[22], 1);                      // mono
  EXPECT_EQ(wav[24] | (wav[25] << 8), 44100);  // rate
  EXPECT_EQ(wav[34], 8);                      // bits

  // A copy, since the loader changes the bytes it is given.
  std::vector<uint8_t> image = module;
  sound_setup({.rate = AUDIO_RATE, .init = mix_init});
  ASSERT_EQ(music_start(image.data(), image.size()), 1);
  std::vector<uint8_t> want;
  std::vector<uint8_t> buf(AUDIO_BUFFER_FRAMES);
  while (want.size() < frames) {
    audio_fill(nullptr, buf.data(), AUDIO_BUFFER_FRAMES);
    want.insert(want.end(), buf.begin(), buf.end());
  }
  // audio_fill delivers whole buffers, so the last one may run past the requested length and is
  // cut off here.
  want.resize(frames);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), wav.begin() + 44));

  // Without --seconds: until the song wraps, 64 rows of 6 ticks.
  ASSERT_EQ(run("mod2wav " + kDir + "/tone.mod " + kDir + "/whole.wav", out), 0) << out;
  // The song has a single order, so it wraps after 64 rows of 6 ticks.
  EXPECT_EQ(read(kDir + "/whole.wav").size(), 44u + 64 * 6 * TICK_FRAMES);
}

}  // namespace
