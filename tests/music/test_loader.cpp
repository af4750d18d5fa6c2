// The module loader: header fields, signatures, in-place conversion, sample
// registration, and refusal of truncated and hostile images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mix_recorder.h"
#include "mixer.h"
#include "mod_builder.h"
#include "module.h"

namespace {

// Feeds images built in memory to pt_takemod and checks what it leaves behind: the fields and
// error text of pt_mod, the image bytes it rewrites, and the sample slots and voice count it hands
// to the mixer. The loader works inside the caller's buffer, so pattern and sample pointers are
// compared with offsets from m.data() and hold only while that vector lives. Mixer state is
// global, so SetUp starts each test from MIX_TABLE and a fresh mix_init, and TearDown puts the
// table back after a test that swaps it. The last test checks the period table that note
// conversion relies on.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    mix_ops = MIX_TABLE;
    mix_init(44100);
  }
  void TearDown() override { mix_ops = MIX_TABLE; }
};

TEST_F(Loader, SignatureTable) {
  struct Case {
    const char* sig;
    int channels;
  };
  // A channel count of 0 marks a signature that must be refused.
  const Case cases[] = {{"2CHN", 2},  {"4CHN", 4},  {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4},
                        {"FLT8", 8},  {"OCTA", 8},  {"6CHN", 6}, {"8CHN", 8}, {"10CH", 10},
                        {"16CH", 16}, {"32CH", 32}, {"STOP", 0}, {"M.K ", 0}, {"\0\0\0\0", 0}};
  for (const Case& c : cases) {
    ModBuilder b;
    b.signature = c.sig;
    b.channels = c.channels ? c.channels : 4;
    // The builder's constructor has already added a pattern sized for 4 channels. It is dropped
    // and added again so that its size follows the new count: 32 channels need 64 * 32 * 4 = 8192
    // bytes.
    b.patterns.clear();
    b.add_pattern();
    std::vector<uint8_t> m = b.build();
    EXPECT_EQ(pt_takemod(m.data(), m.size()), c.channels ? 1 : 0) << c.sig;
    EXPECT_EQ(pt_mod.channels, c.channels) << c.sig;
    if (!c.channels) EXPECT_STREQ(pt_mod.pt_error, "pt_takemod error: unknown module type!");
    else EXPECT_EQ(mixer.voices, c.channels);
  }
}

// Cutting 16 headers of 30 bytes moves everything behind them 480 bytes forward. The image is
// still 1628 bytes long, more than a full header, so it is the bytes now at offset 1080, zeros
// from the pattern, that get it refused.
TEST_F(Loader, FifteenSampleModuleIsRefused) {
  ModBuilder b;
  std::vector<uint8_t> m = b.build();
  // A 15-sample module has its patterns where the signature would be.
  m.erase(m.begin() + 20 + 15 * 30, m.begin() + 20 + 31 * 30);
  // Copied after the cut, so the comparison shows that a refusal converts nothing in the buffer.
  const std::vector<uint8_t> before = m;
  EXPECT_EQ(pt_takemod(m.data(), m.size()), 0);
  EXPECT_EQ(m, before);
}

TEST_F(Loader, VolumeAndFinetuneClamps) {
  struct Case {
    int volume_byte, volume;
    int finetune_byte, finetune;
  };
  // Volumes above 64 become 64. Finetune keeps its low four bits without a sign, so 0x1A gives 10
  // and 0x08 stays 8, not -8.
  const Case cases[] = {{0, 0, 0x00, 0}, {64, 64, 0x07, 7}, {65, 64, 0x08, 8}, {255, 64, 0xFF, 15}, {33, 33, 0x1A, 10}};
  for (const Case& c : cases) {
    ModBuilder b;
    b.samples[5] = {.length_words = 4, .finetune = c.finetune_byte, .volume = c.volume_byte};
    std::vector<uint8_t> m = b.build();
    ASSERT_EQ(pt_takemod(m.data(), m.size()), 1);
    EXPECT_EQ(pt_mod.sample_volume[5], c.volume) << c.volume_byte;
    EXPECT_EQ(pt_mod.sample_finetune[5], c.finetune) << c.finetune_byte;
  }
}

TEST_F(Loader, PeriodToNote) {
  struct Case {
    int period, note;
  };
  // A period gets the lowest note whose own period is not above it: 856 is note 24 exactly, while
  // 855 is just too small for it and falls to 25. Anything above 3424 is note 0, and anything
  // below 28, zero included, is NO_NOTE.
  const Case cases[] = {{856, 24}, {855, 25}, {0, NO_NOTE}, {27, NO_NOTE}, {28, 83}, {29, 83},
                        {3424, 0}, {4095, 0}, {3423, 1},   {453, 35},     {428, 36}, {113, 59}};
  for (const Case& c : cases) EXPECT_EQ(pt_period_to_note(c.period), c.note) << c.period;
}

TEST_F(Loader, CellsAreConvertedInPlace) {
  ModBuilder b;
  b.cell(0, 0, 0, 1, 856, 0xC, 0x20);
  b.cell(0, 0, 1, 3, 0, 0x0, 0x00);
  // The last cell of the pattern is stored as 13 57 FE D3, with the sample number split over two
  // bytes and period 855 as 0x357. Conversion turns it into 1F 19 0E D3: sample, note 25, effect,
  // parameter.
  b.cell(0, 63, 3, 0x1F, 855, 0xE, 0xD3);
  // Sample 0xF0 has no header, yet the loader keeps the number as it is, so whoever plays the cell
  // must expect it.
  b.cell(0, 10, 2, 0xF0, 4095, 0xF, 0xAF);
  std::vector<uint8_t> m = b.build();
  ASSERT_EQ(pt_takemod(m.data(), m.size()), 1);
  // Reads a converted cell from the image itself, past the 1084 header bytes.
  auto cell = [&](int row, int ch) { return std::vector<int>(&m[1084 + (row * 4 + ch) * 4], &m[1084 + (row * 4 + ch) * 4 + 4]); };
  EXPECT_EQ(cell(0, 0), (std::vector<int>{1, 24, 0xC, 0x20}));
  EXPECT_EQ(cell(0, 1), (std::vector<int>{3, NO_NOTE, 0, 0}));
  EXPECT_EQ(cell(63, 3), (std::vector<int>{0x1F, 25, 0xE, 0xD3}));
  EXPECT_EQ(cell(10, 2), (std::vector<int>{0xF0, 0, 0xF, 0xAF}));
  EXPECT_EQ(cell(5, 0), (std::vector<int>{0, NO_NOTE, 0, 0}));
  EXPECT_EQ(pt_mod.patterns[0], m.data() + 1084);
}

TEST_F(Loader, HeaderFields) {
  ModBuilder b;
  b.song_length = 3;
  b.orders[0] = 0;
  b.orders[1] = 1;
  b.orders[2] = 0;
  b.add_pattern();
  // Restart positions above 126 become 0. 126 is kept although the song has only 3 positions, so
  // the field may point past the song's end.
  for (int restart : {0, 126, 127, 255}) {
    b.restart = restart;
    std::vector<uint8_t> m = b.build();
    ASSERT_EQ(pt_takemod(m.data(), m.size()), 1);
    EXPECT_EQ(pt_mod.restart, restart > 126 ? 0 : restart);
    EXPECT_EQ(pt_mod.song_length, 3);
    EXPECT_EQ(pt_mod.last_pattern, 1);
    EXPECT_STREQ(pt_mod.signature, "M.K.");
  }
}

TEST_F(Loader, PatternNamedOnlyBeyondSongLengthIsConvertedAndCounted) {
  ModBuilder b;
  b.song_length = 1;
  b.add_pattern();
  b.add_pattern();
  // All 128 order entries count, not just the one that is played. If entry 100 were skipped, the
  // sample data would be taken from 2048 bytes too early, in the middle of the patterns.
  b.orders[100] = 2;
  b.cell(2, 0, 0, 1, 428, 0, 0);
  b.samples[1] = {.length_words = 8};
  std::vector<uint8_t> m = b.build();
  ASSERT_EQ(pt_takemod(m.data(), m.size()), 1);
  EXPECT_EQ(pt_mod.last_pattern, 2);
  EXPECT_EQ(pt_mod.patterns[2], m.data() + 1084 + 2 * 1024);
  EXPECT_EQ(pt_mod.patterns[2][1], 36);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(mix_samples[1].data), m.data() + 1084 + 3 * 1024);
}

TEST_F(Loader, SamplesAreRegisteredInOrderThenTheVoices) {
  ModBuilder b;
  b.samples[2] = {.length_words = 10};
  b.samples[7] = {.length_words = 3};
  b.samples[31] = {.length_words = 1};
  std::vector<uint8_t> m = b.build();
  // Installed after SetUp, so that the recorder sees the loader's calls.
  recorder_install();
  ASSERT_EQ(pt_takemod(m.data(), m.size()), 1);
  // Slots without data make no call, and the voice count is set only after the last sample.
  const std::vector<MixCall> want = {{'L', -1, 2}, {'L', -1, 7}, {'L', -1, 31}, {'N', -1, 4}};
  EXPECT_EQ(mix_calls, want);
}

TEST_F(Loader, SampleDataEndsAtTheEndOfTheImage) {
  ModBuilder b;
  b.samples[1] = {.length_words = 10, .loop_start_words = 2, .loop_length_words = 4};
  b.samples[3] = {.length_words = 7};
  std::vector<uint8_t> m = b.build();
  ASSERT_EQ(pt_takemod(m.data(), m.size()), 1);
  // Header lengths are in words and the slots hold bytes: 10 words give 20, and the loop runs from
  // 2 * 2 = 4 to (2 + 4) * 2 = 12. The data of sample 3 ends exactly where the image does.
  EXPECT_EQ(pt_mod.read_pos, static_cast<int>(m.size()));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(mix_samples[3].data) + 14, m.data() + m.size());
  EXPECT_EQ(mix_samples[1].length, 20u);
  EXPECT_EQ(mix_samples[1].loop_start, 4u);
  EXPECT_EQ(mix_samples[1].loop_end, 12u);
}

TEST_F(Loader, LoopingByLoopLength) {
  struct Case {
    int loop_words;
    int looping;
  };
  // A loop length of 0 or 1 word means no loop; 2 words is the shortest that loops.
  for (const Case c : {Case{0, 0}, {1, 0}, {2, 1}, {50, 1}}) {
    ModBuilder b;
    b.samples[4] = {.length_words = 100, .loop_start_words = 10, .loop_length_words = c.loop_words};
    std::vector<uint8_t> m = b.build();
    ASSERT_EQ(pt_takemod(m.data(), m.size()), 1);
    EXPECT_EQ(mix_samples[4].looping, c.looping) << c.loop_words;
    // Loop start and end are passed whether or not the sample loops.
    EXPECT_EQ(mix_samples[4].loop_start, 20u);
    EXPECT_EQ(mix_samples[4].loop_end, 20u + 2u * c.loop_words);
  }
}

TEST_F(Loader, LoopBeyondTheDataIsKeptInside) {
  struct Case {
    int start_words, loop_words;
    uint32_t start, end;
    int looping;
  };
  // The sample has 200 bytes. Start and end are limited to that first, and looping is decided on
  // what remains: 90 + 20 words gives 180 to 220, cut to 200, and still loops, while 99 + 2 words
  // keeps only 2 bytes and does not.
  const Case cases[] = {{90, 20, 180, 200, 1}, {150, 20, 200, 200, 0}, {99, 2, 198, 200, 0}, {0, 500, 0, 200, 1}};
  for (const Case& c : cases) {
    ModBuilder b;
    b.samples[1] = {.length_words = 100, .loop_start_words = c.start_words, .loop_length_words = c.loop_words};
    std::vector<uint8_t> m = b.build();
    ASSERT_EQ(pt_takemod(m.data(), m.size()), 1);
    EXPECT_EQ(mix_samples[1].loop_start, c.start) << c.start_words;
    EXPECT_EQ(mix_samples[1].loop_end, c.end) << c.start_words;
    EXPECT_EQ(mix_samples[1].looping, c.looping) << c.start_words;
  }
}

TEST_F(Loader, TruncatedAndHostileImagesAreRefusedUnchanged) {
  ModBuilder good;
  good.samples[1] = {.length_words = 100};
  good.cell(0, 0, 0, 1, 428, 0, 0);
  const std::vector<uint8_t> image = good.build();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"one byte short", {image.begin(), image.end() - 1}, "pt_takemod error: module is truncated!"});
  cases.push_back({"no patterns", {image.begin(), image.begin() + 1084}, "pt_takemod error: module is truncated!"});
  cases.push_back({"header only in part", {image.begin(), image.begin() + 1083}, "pt_takemod error: module is truncated!"});
  cases.push_back({"empty", {}, "pt_takemod error: module is truncated!"});
  std::vector<uint8_t> far = image;
  far[952 + 127] = 128;
  cases.push_back({"pattern 128 in the orders", far, "pt_takemod error: bad pattern number!"});
  std::vector<uint8_t> huge = image;
  // Entry 3 lies beyond the song length of 1 but still counts, so the image would need 128
  // patterns of 1024 bytes.
  huge[952 + 3] = 127;
  cases.push_back({"pattern 127 named, not present", huge, "pt_takemod error: module is truncated!"});
  std::vector<uint8_t> len = image;
  len[950] = 129;
  cases.push_back({"song length 129", len, "pt_takemod error: bad song length!"});
  std::vector<uint8_t> big_sample = image;
  // The high byte of sample 5's length makes it 0xFF00 words, or 130560 bytes.
  big_sample[20 + 30 * 4 + 22] = 0xFF;
  cases.push_back({"sample 5 of 128 KB", big_sample, "pt_takemod error: module is truncated!"});
  for (Case& c : cases) {
    const std::vector<uint8_t> before = c.bytes;
    // Exactly the image's bytes: the sanitizer sees any read past them.
    auto* exact = new uint8_t[c.bytes.size() + 0];
    std::copy(c.bytes.begin(), c.bytes.end(), exact);
    EXPECT_EQ(pt_takemod(exact, c.bytes.size()), 0) << c.what;
    EXPECT_STREQ(pt_mod.pt_error, c.error) << c.what;
    EXPECT_EQ(pt_mod.channels, 0) << c.what;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), exact)) << c.what;
    delete[] exact;
  }
  // A good image must still load after all the refusals. It is a fresh copy because loading
  // rewrites the bytes.
  std::vector<uint8_t> ok = image;
  EXPECT_EQ(pt_takemod(ok.data(), ok.size()), 1);
}

TEST_F(Loader, PeriodTableShape) {
  for (int r = 0; r < 16; ++r) {
    // Each finetune row has 85 entries, and the last repeats the one before it.
    EXPECT_EQ(pt_period(r, 84), pt_period(r, 83)) << r;
    for (int n = 1; n < 85; ++n) ASSERT_LE(pt_period(r, n), pt_period(r, n - 1)) << r << " " << n;
    // Periods halve exactly per octave only across notes 0 to 35, so the check stops there.
    for (int n = 0; n < 24; ++n) EXPECT_EQ(pt_period(r, n), 2 * pt_period(r, n + 12)) << r << " " << n;
  }
  // Rows 8 to 15 are the negative finetunes -8 to -1, so their periods are longer than those of
  // row 0.
  const int first[16] = {3424, 3400, 3376, 3352, 3328, 3304, 3280, 3256, 3628, 3600, 3576, 3548, 3524, 3500, 3472, 3448};
  for (int r = 0; r < 16; ++r) EXPECT_EQ(pt_period(r, 0), first[r]) << r;
  EXPECT_EQ(pt_period(0, 24), 856);
  EXPECT_EQ(pt_period(8, 24), 907);
  EXPECT_EQ(pt_period(3, 83), 27);
  EXPECT_EQ(pt_period(15, 59), 114);
  int lo = 9999, hi = 0;
  for (uint16_t p : pt_period_table) lo = std::min<int>(lo, p), hi = std::max<int>(hi, p);
  EXPECT_EQ(lo, PT_MIN_PERIOD);
  EXPECT_EQ(hi, PT_MAX_PERIOD);
}

}  // namespace
