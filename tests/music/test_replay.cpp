// The replay routine, driven tick by tick against a recording mixer: what
// the voices are told on each tick, and how the song position moves.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mix_recorder.h"
#include "mod_builder.h"
#include "module.h"
#include "replay.h"

namespace {

// One pattern cell as the tests write it: the last four arguments of ModBuilder::cell, in the same
// order. Sample 0 and period 0 stand for a row that names no sample and no note.
struct Cell {
  int sample, period, effect, param;
};

// A test fills `b`, calls load() and then steps pt_tick(), so pattern and order edits made after
// load() do not reach the player. The samples have different volumes (64, 32, 48), so the expected
// text shows which one set the voice.
class Replay : public ::testing::Test {
 protected:
  ModBuilder b;
  // pt_takemod converts these bytes in place, so they live as long as the fixture instead of
  // ending with load().
  std::vector<uint8_t> image;

  void SetUp() override {
    b.samples[1] = {.length_words = 2000, .volume = 64, .loop_start_words = 0, .loop_length_words = 2000, .fill = 50};
    b.samples[2] = {.length_words = 2000, .volume = 32, .fill = 50};
    b.samples[3] = {.length_words = 2000, .finetune = 1, .volume = 48, .fill = 50};
  }
  // Puts the real mixer table back, so a test that installed the recorder does not leave it behind
  // for the next one.
  void TearDown() override { mix_ops = MIX_TABLE; }

  // Builds and loads the module, then resets the player to just before its first row. The ASSERT
  // leaves only this helper: after a refused module the calling test still runs on, without the
  // reset.
  void load() {
    image = b.build();
    recorder_install();
    ASSERT_EQ(pt_takemod(image.data(), image.size()), 1);
    pt_reset();
    // Dropped last, so that calls_of() counts only what the ticks themselves send.
    mix_calls.clear();
  }
  // The calls one tick makes on voice `voice`, as text: "V64 S1 P428 O0".
  static std::string tick_text(int voice = 0) {
    // Only calls appended after this index belong to the tick, so earlier ticks need not be
    // cleared away first.
    const size_t first = mix_calls.size();
    pt_tick();
    std::string s;
    for (size_t i = first; i < mix_calls.size(); ++i) {
      if (mix_calls[i].voice != voice) continue;
      if (!s.empty()) s += ' ';
      s += mix_calls[i].op + std::to_string(mix_calls[i].value);
    }
    return s;
  }
  // Order and row in one number: order 3, row 12 is 312. Both may be negative: order -1, row 63
  // gives -37, and order 0, row -1 gives -1.
  static int position() { return pt_player.order.load() * 100 + pt_player.row.load(); }
  // (order, row) of each row the player starts, for `ticks` ticks. Taken
  // before the tick: a jump on the row changes the position at once.
  static std::vector<std::pair<int, int>> rows_played(int ticks) {
    std::vector<std::pair<int, int>> rows;
    for (int t = 0; t < ticks; ++t) {
      // Asked before pt_tick(), while the player still holds the old position; ticks inside a row
      // add nothing to the list.
      if (pt_next_tick_starts_row()) {
        int order = pt_player.order.load(), row = pt_player.row.load() + 1;
        // Mirrors the player's own step to the next row. Row 63 becomes 64 and moves on to the
        // next order at break_row, while row -1, left by a pattern loop to row 0, becomes 0 and
        // stays in the order.
        if (static_cast<unsigned>(row) > 63) {
          row = pt_player.break_row;
          if (++order >= pt_mod.song_length) order = pt_mod.restart;
        }
        rows.emplace_back(order, row);
      }
      pt_tick();
    }
    return rows;
  }
};

// One effect under test. `rows` needs at least one cell, because the warm-up length is computed
// from its size minus one in unsigned arithmetic.
struct EffectCase {
  const char* name;
  std::vector<Cell> rows;            // channel 0, rows 0.. ; the last row is observed
  std::vector<std::string> ticks;    // calls on ticks 0-5 of the last row
};

// Tick 0 of a row carries the note and one-off actions; continuous effects act on ticks 1 to 5.
// Slide up 0x10 from 428 is silent about the slide on tick 0, then gives 412, 396, 380, 364 and
// 348. State also carries between rows: with effect 5, the portamento goes on at the speed 0x10
// set by the row before, from 808 to 792, while the volume falls by 2 a tick.
TEST_F(Replay, EffectsTickByTick) {
  // Limits are part of the expectations: slides stop at periods 27 and 3628 and at volumes 0 and
  // 64. Cut and delay parameters past the row act on its last tick, so 0xC9 and 0xDF both show up
  // on tick 5.
  const EffectCase cases[] = {
      {"arpeggio 037", {{1, 856, 0x0, 0x37}}, {"V64 S1 P856 O0 P856", "P720", "P570", "P856", "P720", "P570"}},
      {"arpeggio past the table's end", {{1, 28, 0x0, 0xF1}}, {"V64 S1 P28 O0 P28", "P28", "P28", "P28", "P28", "P28"}},
      {"slide up", {{1, 428, 0x1, 0x10}}, {"V64 S1 P428 O0", "P412", "P396", "P380", "P364", "P348"}},
      {"slide up stops at 27", {{1, 40, 0x1, 0x08}}, {"V64 S1 P40 O0", "P32", "P27", "P27", "P27", "P27"}},
      {"slide down stops at 3628", {{1, 3424, 0x2, 0x80}}, {"V64 S1 P3424 O0", "P3552", "P3628", "P3628", "P3628", "P3628"}},
      {"tone portamento", {{1, 856, 0, 0}, {0, 428, 0x3, 0x40}}, {"", "P792", "P728", "P664", "P600", "P536"}},
      {"tone portamento arrives", {{1, 856, 0, 0}, {0, 808, 0x3, 0x20}}, {"", "P824", "P808", "P808", "P808", "P808"}},
      {"glissando", {{1, 856, 0xE, 0x31}, {0, 428, 0x3, 0x40}}, {"", "P808", "P762", "P678", "P604", "P538"}},
      {"porta note keeps the arpeggio base", {{1, 856, 0, 0}, {0, 428, 0x3, 0x40}, {0, 0, 0x0, 0x0C}},
       {"P856", "P856", "P428", "P856", "P856", "P428"}},
      {"vibrato", {{1, 428, 0x4, 0x48}}, {"V64 S1 P428 O0", "P428", "P434", "P439", "P442", "P444"}},
      {"vibrato never below period 1", {{1, 28, 0xE, 0x42}, {0, 0, 0x4, 0xCF}}, {"", "P28", "P28", "P58", "P28", "P1"}},
      {"tremolo", {{2, 428, 0x7, 0x48}}, {"V32 S2 P428 O0", "V32", "V44", "V54", "V61", "V64"}},
      {"volume slide down", {{1, 428, 0xA, 0x04}}, {"V64 S1 P428 O0", "V60", "V56", "V52", "V48", "V44"}},
      {"volume slide up stops at 64", {{2, 428, 0xA, 0xF0}}, {"V32 S2 P428 O0", "V47", "V62", "V64", "V64", "V64"}},
      {"volume slide: up wins", {{2, 428, 0xA, 0x11}}, {"V32 S2 P428 O0", "V33", "V34", "V35", "V36", "V37"}},
      {"volume slide stops at 0", {{2, 428, 0xA, 0x0F}}, {"V32 S2 P428 O0", "V17", "V2", "V0", "V0", "V0"}},
      {"tone portamento and volume slide", {{1, 856, 0, 0}, {0, 808, 0x3, 0x10}, {0, 428, 0x5, 0x02}},
       {"", "P792 V62", "P776 V60", "P760 V58", "P744 V56", "P728 V54"}},
      {"vibrato and volume slide", {{1, 428, 0x4, 0x48}, {0, 0, 0x6, 0x02}},
       {"", "P442 V62", "P439 V60", "P434 V58", "P428 V56", "P422 V54"}},
      {"sample offset with a note", {{1, 428, 0x9, 0x02}}, {"V64 S1 P428 O512", "", "", "", "", ""}},
      {"sample offset without a note", {{1, 428, 0, 0}, {0, 0, 0x9, 0x0F}}, {"O3840", "", "", "", "", ""}},
      {"set volume", {{1, 428, 0xC, 0x20}}, {"S1 P428 O0 V32", "", "", "", "", ""}},
      {"retrigger every 3", {{1, 428, 0xE, 0x93}}, {"V64 S1 P428 O0", "", "", "V64 P428 O0", "", ""}},
      {"retrigger every 2", {{2, 428, 0xE, 0x92}}, {"V32 S2 P428 O0", "", "V32 P428 O0", "", "V32 P428 O0", ""}},
      {"retrigger without a note", {{1, 428, 0, 0}, {0, 0, 0xE, 0x92}}, {"", "", "", "", "", ""}},
      {"note cut at 2", {{1, 428, 0xE, 0xC2}}, {"V64 S1 P428 O0", "", "V0", "", "", ""}},
      {"note cut 0 does nothing", {{1, 428, 0xE, 0xC0}}, {"V64 S1 P428 O0", "", "", "", "", ""}},
      {"note cut past the row", {{1, 428, 0xE, 0xC9}}, {"V64 S1 P428 O0", "", "", "", "", "V0"}},
      {"note delay 2", {{1, 428, 0xE, 0xD2}}, {"V64 S1", "", "V64 P428 O0", "", "", ""}},
      {"note delay 0 never starts", {{1, 428, 0xE, 0xD0}}, {"V64 S1", "", "", "", "", ""}},
      {"note delay past the row", {{1, 428, 0xE, 0xDF}}, {"V64 S1", "", "", "", "", "V64 P428 O0"}},
      {"fine slide up, one unit", {{1, 428, 0xE, 0x15}}, {"V64 S1 P428 O0 P427", "", "", "", "", ""}},
      {"fine slide up stops at 27", {{1, 40, 0x1, 0x10}, {0, 0, 0xE, 0x11}}, {"", "", "", "", "", ""}},
      {"fine slide down, one unit", {{1, 428, 0xE, 0x2F}}, {"V64 S1 P428 O0 P429", "", "", "", "", ""}},
      {"fine slide down stops at 3628", {{1, 3424, 0x2, 0x80}, {0, 0, 0xE, 0x21}}, {"", "", "", "", "", ""}},
      // Tone portamento from a channel that never played: period 0, 5, .. 25.
      {"fine slide down below the table's range", {{1, 428, 0x3, 0x05}, {0, 0, 0xE, 0x21}}, {"P26", "", "", "", "", ""}},
      {"fine slide up below the table's range", {{1, 428, 0x3, 0x05}, {0, 0, 0xE, 0x11}}, {"", "", "", "", "", ""}},
      {"fine slide down, channel never played", {{0, 0, 0xE, 0x21}}, {"P1", "", "", "", "", ""}},
      {"fine volume up at 64", {{1, 428, 0xE, 0xA1}}, {"V64 S1 P428 O0", "", "", "", "", ""}},
      {"fine volume up", {{2, 428, 0xE, 0xA5}}, {"V32 S2 P428 O0 V33", "", "", "", "", ""}},
      {"fine volume down", {{2, 428, 0xE, 0xB9}}, {"V32 S2 P428 O0 V31", "", "", "", "", ""}},
      {"fine volume down at 0", {{2, 428, 0xC, 0x00}, {0, 0, 0xE, 0xB1}}, {"", "", "", "", "", ""}},
      {"sample without a note", {{1, 428, 0, 0}, {2, 0, 0, 0}}, {"V32 S2", "", "", "", "", ""}},
      {"note alone after a cut stays silent", {{1, 428, 0xC, 0x00}, {0, 856, 0, 0}}, {"P856 O0", "", "", "", "", ""}},
      {"sample number above 31 is ignored", {{40, 428, 0, 0}}, {"P428 O0", "", "", "", "", ""}},
      {"finetune of the sample", {{3, 428, 0, 0}}, {"V48 S3 P425 O0", "", "", "", "", ""}},
      {"set finetune", {{1, 428, 0xE, 0x58}, {0, 0, 0x0, 0x37}}, {"P453", "P381", "P302", "P453", "P381", "P302"}},
      {"set speed 32 or more changes nothing", {{1, 428, 0xF, 0xAF}}, {"V64 S1 P428 O0", "", "", "", "", ""}},
  };
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One blank pattern of 64 rows, 4 channels of 4 bytes each, so that no cell of the previous
    // case survives in the builder.
    b.patterns.assign(1, std::vector<uint8_t>(64 * 16, 0));
    for (size_t r = 0; r < c.rows.size(); ++r)
      b.cell(0, static_cast<int>(r), 0, c.rows[r].sample, c.rows[r].period, c.rows[r].effect, c.rows[r].param);
    load();
    // Plays the rows before the observed one at the default 6 ticks each, which sets up the
    // period, volume and effect memory. A case with a single row skips this.
    for (size_t t = 0; t < 6 * (c.rows.size() - 1); ++t) pt_tick();
    for (int t = 0; t < 6; ++t) {
      EXPECT_EQ(tick_text(), c.ticks[t]) << "tick " << t;
      // A wrong position would make the remaining ticks belong to another row, so this stops the
      // test, while a wrong text only gets reported.
      ASSERT_EQ(position(), static_cast<int>(c.rows.size()) - 1);
    }
  }
}

// Reset parks the player on the last tick of row 63 of order -1 (-100 + 63 = -37), so the first
// tick already rolls over into order 0, row 0.
TEST_F(Replay, FirstTickStartsOrderZeroRowZero) {
  load();
  EXPECT_EQ(position(), -37);
  pt_tick();
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(pt_player.tick, 0);
  for (int t = 1; t <= 5; ++t) {
    pt_tick();
    EXPECT_EQ(pt_player.tick, t);
    EXPECT_EQ(position(), 0);
  }
  pt_tick();
  EXPECT_EQ(position(), 1);
}

// Orders 0, 1 and 2 take 192 rows, so entry 192 is the first after the end of the song. It must be
// order 1, the restart, and not order 0. The extra tick starts the row at entry 256.
TEST_F(Replay, SongWrapsToRestart) {
  b.song_length = 3;
  b.restart = 1;
  b.orders[1] = 1;
  b.orders[2] = 2;
  b.add_pattern();
  b.add_pattern();
  load();
  const auto rows = rows_played(6 * 64 * 4 + 1);
  ASSERT_EQ(rows.size(), 64u * 4 + 1);
  EXPECT_EQ(rows[64 * 3], std::make_pair(1, 0));
  EXPECT_EQ(rows[64 * 4], std::make_pair(2, 0));
}

// The jump picks the order and the break picks the row. The jump leaves order 2, row 63 at once,
// and the next row start steps to order 3 at row 12; the break must not advance the order a second
// time.
TEST_F(Replay, PositionJumpAndBreakInOneRow) {
  b.song_length = 5;
  for (int o = 0; o < 5; ++o) b.orders[o] = static_cast<uint8_t>(o), b.add_pattern();
  b.cell(0, 5, 0, 0, 0, 0xB, 3);
  b.cell(0, 5, 2, 0, 0, 0xD, 0x12);
  load();
  // Five full rows and the first tick of row 5, where both effects are read.
  for (int t = 0; t < 6 * 5 + 1; ++t) pt_tick();
  EXPECT_EQ(position(), 263);  // (3 - 1) * 100 + 63 until the next row start
  for (int t = 0; t < 5; ++t) pt_tick();
  EXPECT_EQ(position(), 263);
  pt_tick();
  EXPECT_EQ(position(), 312);
}

// Parameter 0x7F stores order 126 for the rest of the row (12600 + 63). The next row start steps
// to 127, finds it past a song of 2 orders and takes restart order 1.
TEST_F(Replay, JumpBeyondTheSongGoesToRestart) {
  b.song_length = 2;
  b.restart = 1;
  b.orders[1] = 1;
  b.add_pattern();
  b.cell(0, 0, 0, 0, 0, 0xB, 0x7F);
  load();
  pt_tick();
  EXPECT_EQ(position(), 12663);
  for (int t = 0; t < 6; ++t) pt_tick();
  EXPECT_EQ(position(), 100);
}

// A pattern loop on the jump's row takes over its row start, so the order
// stays where the jump put it: parameter - 1, which may lie off the table.
TEST_F(Replay, JumpTakenOverByAPatternLoop) {
  struct Case {
    int param, order;
  };
  // Parameter 0x80 gives order 127, the last entry of the table, and is kept even though the song
  // has 3 orders. Parameters 0x00, 0x81 and 0xFF give -1, 128 and 254, which lie off the table,
  // and end up at restart order 1.
  for (const Case c : {Case{0x02, 1}, {0x00, 1}, {0x81, 1}, {0xFF, 1}, {0x80, 127}}) {
    b.song_length = 3;
    b.restart = 1;
    // Only orders 1 and 2 play pattern 1, whose first row has a note on channel 2. That note, or
    // its absence, shows which pattern the player really read.
    for (int o = 0; o < 128; ++o) b.orders[o] = static_cast<uint8_t>(o == 1 || o == 2 ? 1 : 0);
    b.patterns.assign(2, std::vector<uint8_t>(64 * 16, 0));
    b.cell(0, 4, 0, 0, 0, 0xB, c.param);
    b.cell(0, 4, 1, 0, 0, 0xE, 0x61);  // loop to row 0
    b.cell(1, 0, 2, 1, 428, 0, 0);
    b.samples[1] = {.length_words = 2000, .volume = 64, .fill = 50};
    load();
    for (int t = 0; t < 6 * 5; ++t) pt_tick();
    // The loop has set the row to -1 and the order is still the raw parameter - 1: 0x00 gives -101
    // and 0x81 gives 12799. The order is corrected only when the next row starts.
    EXPECT_EQ(position(), (c.param - 1) * 100 - 1) << std::hex << c.param;
    EXPECT_EQ(tick_text(2), c.order == 1 ? "V64 S1 P428 O0" : "") << std::hex << c.param;
    EXPECT_EQ(position(), c.order * 100) << std::hex << c.param;
  }
}

// The parameter is read as two decimal digits, high * 10 + low, and capped at row 63: 0x12 is row
// 12 and 0x64 would be 64, so 63. The low digit may exceed 9, which makes 0x0F row 15.
TEST_F(Replay, PatternBreakTable) {
  struct Case {
    int param, row;
  };
  for (const Case c : {Case{0x00, 0}, {0x12, 12}, {0x63, 63}, {0x64, 63}, {0x99, 63}, {0x0F, 15}}) {
    b.song_length = 2;
    b.orders[1] = 1;
    b.patterns.assign(2, std::vector<uint8_t>(64 * 16, 0));
    b.cell(0, 0, 1, 0, 0, 0xD, c.param);
    load();
    for (int t = 0; t < 7; ++t) pt_tick();
    EXPECT_EQ(position(), 100 + c.row) << std::hex << c.param;
  }
}

// 0x60 on row 16 marks the loop start and 0x62 on row 31 asks for two more passes, so rows 16 to
// 31 play three times: 16 + 48 + 32 = 96 rows.
TEST_F(Replay, PatternLoopPlaysRowsThreeTimes) {
  b.cell(0, 16, 1, 0, 0, 0xE, 0x60);
  b.cell(0, 31, 1, 0, 0, 0xE, 0x62);
  load();
  const auto rows = rows_played(6 * (64 + 32));
  std::vector<int> want;
  for (int r = 0; r < 16; ++r) want.push_back(r);
  for (int pass = 0; pass < 3; ++pass)
    for (int r = 16; r < 32; ++r) want.push_back(r);
  for (int r = 32; r < 64; ++r) want.push_back(r);
  std::vector<int> got;
  for (const auto& [order, row] : rows) got.push_back(row);
  EXPECT_EQ(got, want);
  // Channel 1 holds the loop, and its count must be back at 0 once the last pass is done.
  EXPECT_EQ(pt_chan.loop_count[1], 0);
}

// The loop stores its target row minus one, because the next row start adds one. With target 0 the
// row reads -1 for the rest of row 1, which code that reads the position has to allow for.
TEST_F(Replay, LoopFromRowZeroReadsMinusOneBetweenRows) {
  b.cell(0, 0, 0, 0, 0, 0xE, 0x60);
  b.cell(0, 1, 0, 0, 0, 0xE, 0x61);
  load();
  for (int t = 0; t < 7; ++t) pt_tick();
  EXPECT_EQ(position(), -1);
  for (int t = 0; t < 6; ++t) pt_tick();
  EXPECT_EQ(position(), 0);
}

// Delay 2 plays the row's 6 ticks three times, 18 in all, with the position unchanged. Tick-0
// actions run once, so channel 2 gets a single volume call, while the slide on channel 0 runs in
// each pass and takes 15 off the volume of 32.
TEST_F(Replay, PatternDelayLengthensTheRow) {
  b.cell(0, 0, 0, 2, 428, 0xA, 0x01);  // volume slide on every later tick
  b.cell(0, 0, 1, 0, 0, 0xE, 0xE2);
  b.cell(0, 0, 2, 0, 0, 0xC, 0x20);    // a tick-0 action
  load();
  for (int t = 0; t < 18; ++t) {
    pt_tick();
    ASSERT_EQ(position(), 0) << t;
  }
  EXPECT_EQ(calls_of('V', 2), std::vector<int64_t>{32});
  EXPECT_EQ(calls_of('V', 0).size(), 1u + 3 * 5);  // the row start, then 3 x 5 later ticks
  EXPECT_EQ(calls_of('V', 0).back(), 32 - 15);
  pt_tick();
  EXPECT_EQ(position(), 1);
}

// Set volume passes 0x50 through as 80. The limit comes with the next slide: its one step on tick
// 1 of row 1 makes 79, which is cut to 64.
TEST_F(Replay, SetVolumeAboveSixtyFourThenVolumeSlide) {
  b.cell(0, 0, 0, 1, 428, 0xC, 0x50);
  b.cell(0, 1, 0, 0, 0, 0xA, 0x01);
  load();
  pt_tick();
  EXPECT_EQ(pt_chan.volume[0], 80);
  EXPECT_EQ(calls_of('V'), std::vector<int64_t>{80});
  for (int t = 0; t < 7; ++t) pt_tick();
  EXPECT_EQ(pt_chan.volume[0], 64);
  EXPECT_EQ(calls_of('V').back(), 64);
}

// With speed 0 the tick counter stays at 0, so the row's note is sent again on each tick and the
// song does not move on.
TEST_F(Replay, SpeedZeroHoldsTheRow) {
  b.cell(0, 0, 0, 1, 428, 0xF, 0x00);
  load();
  for (int t = 0; t < 20; ++t) {
    EXPECT_EQ(tick_text(), "V64 S1 P428 O0");
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(pt_player.tick, 0);
  }
  EXPECT_FALSE(pt_next_tick_starts_row());
}

// Speed 3 counts from the row that sets it: 12 ticks make 4 rows, where a change delayed by one
// row would give only 3. The 0x20 on row 1 is not a speed and leaves 3 in force.
TEST_F(Replay, SetSpeed) {
  b.cell(0, 0, 3, 0, 0, 0xF, 0x03);
  b.cell(0, 1, 3, 0, 0, 0xF, 0x20);
  load();
  const auto rows = rows_played(3 * 4);
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(pt_player.speed, 3);
}

// Tick 5 of speed 6 is the end of a row, which makes the next tick start one. The loop then checks
// the four waveform tables, 64 entries each.
TEST_F(Replay, ResetState) {
  load();
  EXPECT_EQ(pt_player.order.load(), -1);
  EXPECT_EQ(pt_player.row.load(), 63);
  EXPECT_EQ(pt_player.speed, 6);
  EXPECT_EQ(pt_player.tick, 5);
  EXPECT_EQ(pt_player.vib_wave, pt_waveforms[0].data());
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(pt_waveforms[1][i], 255 - 8 * i);
    EXPECT_GE(pt_waveforms[3][i], -256);
    EXPECT_LE(pt_waveforms[3][i], 254);
    // The first half of table 0 is the second half negated.
    EXPECT_EQ(pt_waveforms[0][i], i < 32 ? -pt_waveforms[0][i + 32] : pt_waveforms[0][i]);
    // Table 2 in quarters of 16 entries: 0, 255, 0, -256.
    EXPECT_EQ(pt_waveforms[2][i], i < 16 || (i >= 32 && i < 48) ? 0 : i < 32 ? 255 : -256);
  }
  EXPECT_EQ(pt_waveforms[0][16], 255);
  EXPECT_EQ(pt_waveforms[0][1], 24);
}

// load() cannot be used here, since it asserts that the module is accepted. With no row cells and
// speed 0, a hundred ticks must neither reach the mixer nor move the position.
TEST_F(Replay, RefusedModuleLeavesThePlayerIdle) {
  // What music_start leaves after a refusal: no channels, speed 0.
  std::vector<uint8_t> bad(2000, 0);
  recorder_install();
  pt_player.speed = 0;
  pt_player.row_cells = nullptr;
  ASSERT_EQ(pt_takemod(bad.data(), bad.size()), 0);
  pt_player.order = 0;
  pt_player.row = 0;
  for (int t = 0; t < 100; ++t) pt_tick();
  EXPECT_TRUE(mix_calls.empty());
  EXPECT_EQ(position(), 0);
}

}  // namespace
