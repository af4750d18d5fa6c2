// The mixer: effective volumes, sums and clipping, the 32.32 step, loops,
// positions and the live/render hand-over.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../simd_levels.h"
#include "mixer.h"

namespace {

// Drives the mixer through its setters and mix_block, then checks the output bytes, the sums in
// mix_accumulator and the voice state. The setters write to the selected voice in mix_live;
// mix_block carries that over to mix_render, taking position and step only when they are flagged,
// and renders from there. Later tests compare mix_render_voice with a plain frame-by-frame model,
// and the whole output at each SIMD level with that of the plain level. All of it is global state,
// so a test that runs several cases has to reset it between them.
class Mixer : public ::testing::Test {
 protected:
  // Also called by hand inside test loops to reset the mixer between cases. The four voices have
  // no sample yet and add nothing until play() sets them up.
  void SetUp() override {
    mix_init(44100);
    mix_set_master_volume(64);
    mix_set_voices(4);
  }
  // A voice playing `data` with step 1.0 from position `pos`.
  static void play(int voice, const std::vector<int8_t>& data, int vol, uint32_t loop_start = 0,
                   uint32_t loop_end = 0, int looping = 0) {
    // The order matters: the setters act on the selected voice, and mix_set_position ignores a
    // position at or beyond the sample's length, so the sample must be in place first. The data
    // must outlive the mixing.
    mix_load_sample(voice + 1, data.data(), static_cast<uint32_t>(data.size()), loop_start, loop_end, looping);
    mix_select_voice(voice);
    mix_set_sample(voice + 1);
    mix_set_volume(vol);
    mix_set_position(0);
    // Written directly instead of through a period, so that the voice moves exactly one byte per
    // frame. Without the flag below, mix_block would keep its old step.
    mix_live[voice].step = 1;
    mix_live[voice].step_frac = 0;
    mix_live[voice].step_changed = 1;
  }
};

TEST_F(Mixer, EffectiveVolumeAtMasterSixtyFour) {
  const std::vector<int8_t> ones(64, 1);
  struct Case {
    int vol;
    int32_t e;
  };
  // The data is all ones, so the sum is the effective volume itself, ((vol * 64 * 255) >> 7) / 63
  // with fractions dropped. For 64 that is 8160 / 63 = 129, and for 1 it is 127 / 63 = 2. 80 gives
  // 161, so volumes above 64 are not limited.
  for (const Case c : {Case{64, 129}, {32, 64}, {1, 2}, {80, 161}}) {
    SetUp();
    play(0, ones, c.vol, 0, 64, 1);
    uint8_t out[8];
    mix_block(out, 8);
    EXPECT_EQ(mix_accumulator[0], c.e) << "vol " << c.vol;
  }
}

TEST_F(Mixer, SumsAreShiftedAndClipped) {
  struct Case {
    int8_t value;
    int voices;
    int vol;
    uint8_t out;
  };
  // The expected byte is the sum shifted right by 9, limited to -128 to 127, plus 128. At volume
  // 255 the effective volume is 516, so four voices reach 511 after the shift and clip.
  const Case cases[] = {
      {127, 4, 64, 255},   // 4 x 127 x 129 = 65532 >> 9 = 127
      {-128, 4, 64, 0},    // -129 after the shift, limited to -128
      {127, 1, 64, 159},   // 16383 >> 9 = 31
      {-128, 1, 64, 95},   // -16512 >> 9 = -33 (arithmetic shift)
      {127, 4, 0, 128},    // silence
      {127, 4, 255, 255},  // volumes above 64 are mixed unchanged and clip
  };
  for (const Case& c : cases) {
    SetUp();
    const std::vector<int8_t> data(256, c.value);
    for (int v = 0; v < c.voices; ++v) play(v, data, c.vol, 0, 256, 1);
    uint8_t out[16];
    mix_block(out, 16);
    for (uint8_t b : out) ASSERT_EQ(b, c.out) << int(c.value) << " x" << c.voices << " vol " << c.vol;
  }
}

TEST_F(Mixer, NoVoicesGiveSilence) {
  // Filled with 0, so a frame the mixer failed to write would not pass for silence.
  std::vector<uint8_t> out(1000, 0);
  mix_block(out.data(), 1000);
  for (uint8_t b : out) ASSERT_EQ(b, 128);
}

TEST_F(Mixer, StepFromPeriod) {
  struct Case {
    int period;
    int step;
  };
  // The step is 3546836 / (period * 44100): period 80 gives 1.005 and period 1 gives 80.4, while
  // 113 and longer stay below one byte per frame. Period 0 stops the voice instead of dividing.
  for (const Case c : {Case{428, 0}, {214, 0}, {113, 0}, {80, 1}, {1, 80}, {0, 0}}) {
    mix_select_voice(2);
    // Cleared first, so that the 1 expected below must come from mix_set_period.
    mix_live[2].step_changed = 0;
    mix_set_period(c.period);
    EXPECT_EQ(mix_live[2].step, c.step) << c.period;
    EXPECT_EQ(mix_live[2].step_changed, 1);
    EXPECT_EQ(mix_live[2].step_frac & 0xFF, 0u) << "24 significant bits";
  }
  mix_set_period(428);
  const double frac = mix_live[2].step_frac / 4294967296.0;
  EXPECT_NEAR(frac, 0.18791, 0.00001);
  // The fraction is cut to 24 bits and then shifted up by 8, which is why the low byte is zero.
  EXPECT_EQ(mix_live[2].step_frac, static_cast<uint32_t>(std::fmod(3546836.0 / (428.0 * 44100), 1.0) * 16777216.0) << 8);
  mix_set_period(0);
  EXPECT_EQ(mix_live[2].step_frac, 0u);
}

TEST_F(Mixer, AdvanceComesBeforeTheRead) {
  std::vector<int8_t> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[i] = static_cast<int8_t>(i);
  play(0, ramp, 64);
  mix_block(nullptr, 0);  // sync only
  mix_live[0].step = 2;
  // The flag has to be raised again, since the block above used up the one from play().
  mix_live[0].step_changed = 1;
  uint8_t out[3];
  mix_block(out, 3);
  // With a step of 2 the first frame already reads byte 2; byte 0 is never heard.
  EXPECT_EQ(mix_accumulator[0], 2 * 129);
  EXPECT_EQ(mix_accumulator[1], 4 * 129);
  EXPECT_EQ(mix_accumulator[2], 6 * 129);
}

TEST_F(Mixer, LoopRunsFromStartPlusOneToEndInclusive) {
  std::vector<int8_t> data(12);
  for (int i = 0; i < 12; ++i) data[i] = static_cast<int8_t>(10 + i);
  play(0, data, 64, 4, 8, 1);
  uint8_t out[12];
  mix_block(out, 12);
  // The byte at loop_end, 18, is still played. The next position, 9, goes back to 5 and not 4, so
  // byte 4 (value 14) is heard only on the way in.
  const int want[] = {11, 12, 13, 14, 15, 16, 17, 18, 15, 16, 17, 18};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(mix_accumulator[i], want[i] * 129) << i;
}

TEST_F(Mixer, LoopEndingOnTheLastByteReadsTheLoopStartInsteadOfPastTheData) {
  std::vector<int8_t> data = {5, 6, 7, 8};
  play(0, data, 64, 0, 4, 1);
  uint8_t out[8];
  mix_block(out, 8);
  // Offsets 1, 2, 3, then 4 (past the data: the loop's first byte), and again.
  const int want[] = {6, 7, 8, 5, 6, 7, 8, 5};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mix_accumulator[i], want[i] * 129) << i;
}

TEST_F(Mixer, FinishedVoiceStandsOnItsFirstByte) {
  std::vector<int8_t> data = {3, 1, 1, 1};
  play(0, data, 64);
  uint8_t out[6];
  mix_block(out, 6);
  // Position 4 equals the length, so the voice goes back to byte 0 with step 0 and keeps adding
  // that byte to the sum, here 3 * 129 per frame, rather than falling silent.
  const int want[] = {1, 1, 1, 3, 3, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mix_accumulator[i], want[i] * 129) << i;
  EXPECT_EQ(mix_render[0].step, 0);
  EXPECT_EQ(mix_render[0].pos, 0u);
}

TEST_F(Mixer, PositionOperation) {
  std::vector<int8_t> data(100, 1);
  play(0, data, 64, 10, 50, 1);
  mix_block(nullptr, 0);
  mix_set_position(60);  // beyond loop_end: looping off, position taken
  EXPECT_EQ(mix_live[0].looping, 0);
  EXPECT_EQ(mix_live[0].pos, 60u);
  EXPECT_EQ(mix_live[0].pos_set, 1);
  // Cleared by hand so that the ignored call below can be seen to leave it at 0.
  mix_live[0].pos_set = 0;
  mix_set_position(100);  // at the length: ignored
  EXPECT_EQ(mix_live[0].pos, 60u);
  EXPECT_EQ(mix_live[0].pos_set, 0);

  mix_select_voice(3);  // no sample: length 0
  mix_set_position(0);
  EXPECT_EQ(mix_live[3].pos_set, 0);
}

TEST_F(Mixer, RenderKeepsItsPositionAndStepUnlessFlagged) {
  std::vector<int8_t> data(1000);
  for (int i = 0; i < 1000; ++i) data[i] = static_cast<int8_t>(i & 63);
  play(0, data, 64);
  uint8_t out[10];
  mix_block(out, 10);
  EXPECT_EQ(mix_render[0].pos, 10u);
  mix_set_volume(32);  // volume alone: the voice runs on
  mix_live[0].step = 5;  // an unflagged step is not taken
  mix_block(out, 10);
  // 10 more frames at the old step of 1; had the step of 5 been taken, this would be 60.
  EXPECT_EQ(mix_render[0].pos, 20u);
  EXPECT_EQ(mix_render[0].vol, 32);
  mix_set_position(500);
  mix_block(out, 1);
  // 501 and not 500, because the voice advances before it reads.
  EXPECT_EQ(mix_render[0].pos, 501u);
  EXPECT_EQ(mix_live[0].pos_set, 0);
}

TEST_F(Mixer, SampleSwitchKeepsPositionAndStep) {
  std::vector<int8_t> a(100, 1), b(100, 2);
  play(0, a, 64, 0, 100, 1);
  mix_load_sample(9, b.data(), 100, 0, 100, 1);
  uint8_t out[5];
  mix_block(out, 5);
  mix_set_sample(9);
  mix_block(out, 1);
  // The voice moves on from 5 to 6 and reads the new sample there, with no jump to its start.
  EXPECT_EQ(mix_render[0].pos, 6u);
  EXPECT_EQ(mix_accumulator[0], 2 * 129);
}

TEST_F(Mixer, MasterVolumeIsLimited) {
  mix_set_master_volume(300);
  EXPECT_EQ(mixer.master, 252);
  mix_set_master_volume(64);
  EXPECT_EQ(mixer.master, 64);
}

TEST_F(Mixer, InitResetsVoicesAndSlots) {
  std::vector<int8_t> data(10, 1);
  play(1, data, 64);
  mix_init(22050);
  EXPECT_EQ(mixer.rate, 22050);
  // play(1, ...) loaded its data into slot 2, so this is the slot that must be emptied.
  EXPECT_EQ(mix_samples[2].length, 0u);
  EXPECT_EQ(mix_samples[2].data, nullptr);
  EXPECT_EQ(mix_live[1].vol, 0);
  EXPECT_EQ(mix_live[1].step_changed, 1);
  EXPECT_EQ(mix_render[1].pos_set, 1);
}

TEST_F(Mixer, LongBlocksAreMixedWhole) {
  // Longer than the 2048 frames mixed, so the loop is never reached and every frame has the same
  // level.
  std::vector<int8_t> data(4000, 127);
  play(0, data, 64, 0, 4000, 1);
  std::vector<uint8_t> out(2048, 0);
  mix_block(out.data(), 2048);
  for (uint8_t b : out) ASSERT_EQ(b, 159);
}

}  // namespace

namespace {
// The render loop one frame at a time, as the position rules read: the
// optimised loop must give the same sums and the same end state.
void reference_render(MixVoice& v, int32_t* acc, int n, uint32_t e) {
  uint32_t pos = v.pos, frac = v.pos_frac, step = static_cast<uint32_t>(v.step), step_frac = v.step_frac;
  for (int i = 0; i < n; ++i) {
    const uint32_t before = frac;
    frac += step_frac;
    // The comparison is the carry out of the 32-bit fraction: 0x80000000 + 0xC0000000 wraps to
    // 0x40000000, which is smaller, so one more byte is stepped. A negative step works through
    // unsigned wrap-around: 0 - 1 becomes 0xFFFFFFFF, which lies above the loop end.
    pos += step + (frac < before);
    if (v.looping) {
      // The overshoot is dropped whatever its size, but the fraction carries on.
      if (pos > v.loop_end) pos = v.loop_start + 1;
      // loop_end may equal the length or lie beyond it, so a position can pass the check above and
      // still be outside the data.
      acc[i] += (pos < v.length ? v.data[pos] : v.data[v.loop_start]) * static_cast<int32_t>(e);
    } else {
      // Only position and step are cleared. The fraction stays as it was, and the tests compare it
      // too.
      if (pos >= v.length) pos = 0, step = 0, step_frac = 0;
      acc[i] += v.data[pos] * static_cast<int32_t>(e);
    }
  }
  v.pos = pos;
  v.pos_frac = frac;
  v.step = static_cast<int>(step);
  v.step_frac = step_frac;
}
}  // namespace

TEST(MixerRender, RunsGiveTheFrameByFrameSums) {
  // One byte more than the 5000 the cases use: a wrong read at offset 5000 stays inside the vector
  // and shows up as a wrong sum.
  std::vector<int8_t> data(5001);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int8_t>(i * 37 + (i >> 3));
  struct Case {
    uint32_t length, loop_start, loop_end;
    int looping;
    uint32_t pos, pos_frac;
    int step;
    uint32_t step_frac;
  };
  const Case cases[] = {
      {5000, 0, 0, 0, 0, 0, 0, 0x30000000},                  // slow, runs to the end
      {5000, 0, 0, 0, 4990, 0xFFFFFF00, 2, 0x7FFFFF00},      // ends mid-block, stands on byte 0
      {5000, 0, 0, 0, 6000, 123, 1, 0},                      // already past the end
      {5000, 0, 0, 0, 10, 0xFFFFFFFF, 0, 0},                 // no step: one byte all along
      {5000, 100, 400, 1, 390, 0x80000000, 1, 0xC0000000},   // short loop, many wraps
      {5000, 0, 5000, 1, 4980, 0, 1, 0},                     // loop ends on the last byte
      {5000, 7, 7, 1, 3, 0, 0, 0x10000000},                  // empty loop: every frame wraps
      {5000, 200, 4000, 1, 4500, 0, 3, 0x12345600},          // starts beyond the loop end
      {5000, 0, 4999, 1, 0, 0, 80, 0xFFFFFF00},              // the largest steps
      {5000, 10, 20, 1, 0, 0, -1, 0},                        // a step running backwards
      {5000, 4990, 0xFFFFFFFF, 1, 4995, 0, 1, 0},            // loop end past everything
  };
  for (const Case& c : cases) {
    for (const int n : {1, 3, 630}) {
      MixVoice v;
      v.data = data.data();
      v.length = c.length;
      v.loop_start = c.loop_start;
      v.loop_end = c.loop_end;
      v.looping = c.looping;
      v.pos = c.pos;
      v.pos_frac = c.pos_frac;
      v.step = c.step;
      v.step_frac = c.step_frac;
      MixVoice w = v;
      // Both buffers start at 5 and are not cleared between blocks, so a renderer that overwrites
      // instead of adding is caught.
      std::vector<int32_t> got(n, 5), want(n, 5);
      // Each block goes on from the state the last one left, so an error in the stored end state
      // also spoils the next sums.
      for (int block = 0; block < 3; ++block) {
        mix_render_voice(v, got.data(), n, 129);
        reference_render(w, want.data(), n, 129);
        ASSERT_EQ(got, want) << "case at " << c.pos << ", loop " << c.loop_start << "-" << c.loop_end;
        ASSERT_EQ(v.pos, w.pos);
        ASSERT_EQ(v.pos_frac, w.pos_frac);
        ASSERT_EQ(v.step, w.step);
        ASSERT_EQ(v.step_frac, w.step_frac);
      }
    }
  }
}

namespace {

class MixerAtLevel : public AtEverySimdLevel {};
SYKSY_AT_EVERY_SIMD_LEVEL(MixerAtLevel);

// n frames of a fresh mixer playing `voices` voices over loud, clipping
// samples: every sum from far below -128 to far above 127 after the shift.
std::vector<uint8_t> mixed(const std::vector<int8_t>& data, int voices, int n) {
  // Starting afresh makes the result depend on the arguments alone, so runs at two levels can be
  // compared.
  mix_init(44100);
  mix_set_master_volume(64);
  mix_set_voices(voices);
  for (int v = 0; v < voices; ++v) {
    // Voice v starts 7 * v bytes into the data and is shorter by as much, so it still ends where
    // the data ends. Odd voices loop; even ones may run out and stand on their first byte.
    mix_load_sample(v + 1, data.data() + v * 7, static_cast<uint32_t>(data.size()) - 7u * v, 3, 900 + 13u * v, v % 2);
    mix_select_voice(v);
    mix_set_sample(v + 1);
    mix_set_volume(20 + 11 * v);
    mix_set_period(113 + 71 * v);
    mix_set_position(static_cast<uint32_t>(v * 5));
  }
  // The extra byte at the end is returned too, so a level that writes past frame n differs from
  // the plain one.
  std::vector<uint8_t> out(static_cast<size_t>(n) + 1, 0xA5);
  mix_block(out.data(), n);
  return out;
}

}  // namespace

TEST_P(MixerAtLevel, OutputIsThatOfThePlainLevel) {
  std::vector<int8_t> data(1200);
  uint32_t x = 17;
  // The top byte of each 32-bit state gives the same data on every run, spread over the full
  // signed range.
  for (int8_t& d : data) d = static_cast<int8_t>((x = x * 1664525u + 1013904223u) >> 24);
  for (const int voices : {0, 1, 4, 9}) {
    // Lengths on both sides of 16, and 630 with 631, leave different remainders for code that
    // handles several frames at once.
    for (const int n : {1, 15, 16, 17, 100, 630, 631, 2000}) {
      const auto want = plain([&] { return mixed(data, voices, n); });
      EXPECT_EQ(mixed(data, voices, n), want) << voices << " voices, " << n << " frames";
    }
  }
}
