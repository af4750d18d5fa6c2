/*
 * Plays a song tick by tick: pt_tick counts ticks, picks the next row when the current one runs
 * out, then walks the channels and hands each one's four-byte cell to the handlers. Tick 0 goes
 * through row_start and then effect_tick0, which may override what row_start set; later ticks go
 * to effect_later. The handlers keep lasting state in pt_chan and send the audible result to the
 * mixer, so a passing wobble can be sent without being stored. Jumps, breaks and loops only
 * rewrite order, row and break_row, which pt_tick reads at its next row start. pt_reset has to run
 * before the first pt_tick.
 */
#include "replay.h"

#include <algorithm>

#include "mixer.h"
#include "module.h"
#include "pt_random.h"

PtPlayer pt_player;
PtChannels pt_chan{};

std::array<std::array<int16_t, 64>, 4> pt_waveforms = {{
    // sine: 255 * sin(pi * i / 32), integer part; the second half negated
    {0,    24,   49,   74,   97,   120,  141,  161,  180,  197,  212,  224,  235,  244,  250,  253,
     255,  253,  250,  244,  235,  224,  212,  197,  180,  161,  141,  120,  97,   74,   49,   24,
     0,    -24,  -49,  -74,  -97,  -120, -141, -161, -180, -197, -212, -224, -235, -244, -250, -253,
     -255, -253, -250, -244, -235, -224, -212, -197, -180, -161, -141, -120, -97,  -74,  -49,  -24},
    {},  // ramp, built by pt_reset
    // square
    {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
     255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,
     0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
     -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256},
    {},  // random, built by pt_reset
}};

namespace {
// Values of a cell's third byte. FX_EXTENDED takes its command from the parameter's high digit and
// its argument from the low one: parameter 0x93 is EX_RETRIGGER with y = 3.
enum Effect : int {
  FX_ARPEGGIO = 0x0, FX_SLIDE_UP = 0x1, FX_SLIDE_DOWN = 0x2, FX_TONE_PORTA = 0x3,
  FX_VIBRATO = 0x4, FX_PORTA_VOLSLIDE = 0x5, FX_VIBRATO_VOLSLIDE = 0x6, FX_TREMOLO = 0x7,
  FX_PAN = 0x8, FX_SAMPLE_OFFSET = 0x9, FX_VOLUME_SLIDE = 0xA, FX_POSITION_JUMP = 0xB,
  FX_SET_VOLUME = 0xC, FX_PATTERN_BREAK = 0xD, FX_EXTENDED = 0xE, FX_SET_SPEED = 0xF,
};
enum Extended : int {
  EX_FINE_SLIDE_UP = 0x1, EX_FINE_SLIDE_DOWN = 0x2, EX_GLISSANDO = 0x3, EX_VIBRATO_WAVE = 0x4,
  EX_FINETUNE = 0x5, EX_PATTERN_LOOP = 0x6, EX_TREMOLO_WAVE = 0x7, EX_PAN = 0x8, EX_RETRIGGER = 0x9,
  EX_FINE_VOLUME_UP = 0xA, EX_FINE_VOLUME_DOWN = 0xB, EX_NOTE_CUT = 0xC, EX_NOTE_DELAY = 0xD,
  EX_PATTERN_DELAY = 0xE,
};

// Arpeggio reaches note + 15: the look-up stays on the row.
int period_of(int finetune, int note) { return pt_period(finetune, std::min(note, NO_NOTE)); }

int clamp_volume(int v) { return std::clamp(v, 0, 64); }

// The high digit wins when it is not zero: 0x35 adds 3 and ignores the 5, while 0x05 subtracts 5.
// The clamp also pulls back a volume that effect C left above 64: 100 with 0x02 becomes 98, then
// 64.
void volume_slide(int c, int param) {
  if (param > 15) pt_chan.volume[c] += param >> 4;
  else pt_chan.volume[c] -= param & 0x0F;
  pt_chan.volume[c] = clamp_volume(pt_chan.volume[c]);
  mix_ops.set_volume(pt_chan.volume[c]);
}

// Moves the period towards note_period without overshooting: from 400 to a target of 428 at speed
// 20 it goes to 420, then 428. Nothing is sent to the mixer here, so the caller can choose to
// round the value first.
void porta_slide(int c) {
  int& period = pt_chan.period[c];
  const int target = pt_chan.note_period[c];
  if (period < target) period = std::min(period + pt_chan.porta_speed[c], target);
  else if (period > target) period = std::max(period - pt_chan.porta_speed[c], target);
}

// Searches from the highest note index down and takes the first table period that is not below the
// current one, or note 0's if none is. The stored period stays unrounded, so the slide goes on
// from its exact place.
int rounded_period(int c) {
  for (int n = NO_NOTE; n >= 0; --n)
    if (period_of(pt_chan.finetune[c], n) >= pt_chan.period[c]) return period_of(pt_chan.finetune[c], n);
  return period_of(pt_chan.finetune[c], 0);
}

void vibrate(int c) {
  // The offset is added to a copy, so the channel's own period stays the centre of the swing. A
  // wave value of 255 at depth 4 gives 1020 / 127 = 8.
  const int offset = pt_player.vib_wave[pt_chan.vib_pos[c]] * pt_chan.vib_depth[c] / 127;
  int period = pt_chan.period[c] + offset;
  // Deep vibrato at the top of the range would give the mixer a period below
  // 1, a step running backwards; a channel that never played stays still.
  if (period < 1) period = pt_chan.period[c] > 0 ? 1 : 0;
  mix_ops.set_period(period);
  pt_chan.vib_pos[c] = (pt_chan.vib_pos[c] + pt_chan.vib_speed[c]) & 63;
}

// Does on a later tick what row_start held back for a delayed note. Sample, volume and finetune
// were already taken from the cell on tick 0.
void start_note(int c, int note) {
  pt_chan.note[c] = note;
  pt_chan.period[c] = period_of(pt_chan.finetune[c], note);
  mix_ops.set_volume(pt_chan.volume[c]);
  mix_ops.set_period(pt_chan.period[c]);
  mix_ops.set_position(0);
}

void row_start(int c, const uint8_t* cell) {
  const int s = cell[0], n = cell[1], fx = cell[2], param = cell[3];
  // Sample numbers index 32-entry tables; larger ones are not samples.
  if (s != 0 && s < 32) {
    pt_chan.sample[c] = s;
    pt_chan.volume[c] = pt_mod.sample_volume[s];
    // Effect C sends its own volume from effect_tick0 within the same tick, so the sample's
    // default is not sent first.
    if (fx != FX_SET_VOLUME) mix_ops.set_volume(pt_chan.volume[c]);
    mix_ops.set_sample(s);
  }
  if (n < NO_NOTE) {
    // Read again at each note, even when the cell names no sample, so a finetune set by
    // EX_FINETUNE lasts until the channel's next note.
    pt_chan.finetune[c] = pt_mod.sample_finetune[pt_chan.sample[c]];
    pt_chan.note_period[c] = period_of(pt_chan.finetune[c], n);
    const bool porta = fx == FX_TONE_PORTA || fx == FX_PORTA_VOLSLIDE;
    const bool delayed = fx == FX_EXTENDED && (param >> 4) == EX_NOTE_DELAY;
    // With tone portamento the new note is just a target and the old one keeps sounding; a delayed
    // note waits for start_note. In both cases note, the arpeggio base, is left as it was.
    if (!porta && !delayed) {
      pt_chan.period[c] = pt_chan.note_period[c];
      mix_ops.set_period(pt_chan.period[c]);
      // FX_SAMPLE_OFFSET sets the start position itself in effect_tick0.
      if (fx != FX_SAMPLE_OFFSET) mix_ops.set_position(0);
      pt_chan.note[c] = n;
    }
  }
}

// y = 0 marks the loop's start; any other y is the number of jumps back, so y = 3 plays the
// section four times. The row stored is one too low because pt_tick adds 1 before using it.
void pattern_loop(int c, int y) {
  if (y == 0) {
    pt_chan.loop_row[c] = pt_player.row.load(std::memory_order_relaxed);
  } else if (pt_chan.loop_count[c] == 0) {
    pt_chan.loop_count[c] = y;
    pt_player.row.store(pt_chan.loop_row[c] - 1, std::memory_order_relaxed);
  } else if (--pt_chan.loop_count[c] > 0) {
    pt_player.row.store(pt_chan.loop_row[c] - 1, std::memory_order_relaxed);
  }
}

// E-1 / E-2: one unit whatever y; each stops only at its own end of the
// table's range (a period below it, e.g. from tone portamento, still rises).
void fine_slide(int c, int delta) {
  if (delta < 0 ? pt_chan.period[c] <= PT_MIN_PERIOD : pt_chan.period[c] >= PT_MAX_PERIOD) return;
  pt_chan.period[c] += delta;
  mix_ops.set_period(pt_chan.period[c]);
}

// E-A / E-B: one unit whatever y, within 0-64.
void fine_volume(int c, int delta) {
  const int volume = pt_chan.volume[c] + delta;
  // A volume above 64 left by effect C is not clamped here: a step down takes 100 to 99, a step up
  // leaves it alone.
  if ((delta > 0 && pt_chan.volume[c] > 63) || (delta < 0 && pt_chan.volume[c] <= 0)) return;
  pt_chan.volume[c] = volume;
  mix_ops.set_volume(volume);
}

// E-4 / E-7: the wave is shared by all channels, the position is this one's.
void select_wave(int& pos, const int16_t*& wave, int y) {
  if (y > 3) return;
  pos = 0;
  wave = pt_waveforms[y].data();
}

void set_volume(int c, int param) {
  pt_chan.volume[c] = param;  // not limited to 64
  mix_ops.set_volume(param);
}

// Both values are set one step short, because pt_tick advances them: parameter 5 stores order 4
// and row 63, which wraps into order 5. break_row is untouched, so a pattern break on the same row
// still picks the starting row.
void position_jump(int param) {
  pt_player.order.store(param - 1, std::memory_order_relaxed);
  pt_player.row.store(63, std::memory_order_relaxed);
}

// The parameter's digits are read as decimal: 0x25 means row 25, and 0x99 gives 99, limited to 63.
// Row 63 forces the wrap at the next row start.
void pattern_break(int x, int y) {
  pt_player.row.store(63, std::memory_order_relaxed);
  pt_player.break_row = std::min(10 * x + y, 63);  // a row past the pattern's end is its last
}

// Cycles through base note, + x and + y: parameter 0x47 gives +4 on tick 1, +7 on tick 2 and the
// base on tick 3. The stored period does not change.
void arpeggio(int c, int x, int y) {
  const int k = pt_player.tick % 3;
  mix_ops.set_period(period_of(pt_chan.finetune[c], pt_chan.note[c] + (k == 0 ? 0 : k == 1 ? x : y)));
}

// Runs on every tick but the first, so at speed 6 a parameter of 4 takes 20 off the period per row
// unless the minimum stops it.
void slide_up(int c, int param) {
  pt_chan.period[c] = std::max(pt_chan.period[c] - param, PT_MIN_PERIOD);
  mix_ops.set_period(pt_chan.period[c]);
}

void slide_down(int c, int param) {
  pt_chan.period[c] = std::min(pt_chan.period[c] + param, PT_MAX_PERIOD);
  mix_ops.set_period(pt_chan.period[c]);
}

void tone_portamento(int c, int param) {
  // A zero parameter keeps the channel's earlier speed and continues the slide.
  if (param) pt_chan.porta_speed[c] = param;
  porta_slide(c);
  mix_ops.set_period(pt_chan.glissando[c] ? rounded_period(c) : pt_chan.period[c]);
}

void vibrato(int c, int x, int y) {
  // Each zero digit keeps its earlier setting, so 0x05 changes the depth and not the speed.
  if (y) pt_chan.vib_depth[c] = y;
  if (x) pt_chan.vib_speed[c] = x;
  vibrate(c);
}

void tremolo(int c, int x, int y) {
  if (y) pt_chan.trem_depth[c] = 2 * y;
  if (x) pt_chan.trem_speed[c] = x;
  // Only the mixer gets the changed volume. With y = 4 the stored depth is 8, so a wave value of
  // 255 adds 2040 / 127 = 16.
  const int v = pt_chan.volume[c] + pt_player.trem_wave[pt_chan.trem_pos[c]] * pt_chan.trem_depth[c] / 127;
  pt_chan.trem_pos[c] = (pt_chan.trem_pos[c] + pt_chan.trem_speed[c]) & 63;
  mix_ops.set_volume(clamp_volume(v));
}

void retrigger(int c, int n, int y) {
  // Testing y for zero first keeps the remainder from dividing by zero. At speed 6, y = 2 restarts
  // the note on ticks 2 and 4; row_start already started it on tick 0.
  if (y == 0 || n == NO_NOTE || pt_player.tick % y != 0) return;
  pt_chan.period[c] = period_of(pt_chan.finetune[c], n);
  mix_ops.set_volume(pt_chan.volume[c]);
  mix_ops.set_period(pt_chan.period[c]);
  mix_ops.set_position(0);
}

// Note cut and note delay act on tick y, or on the row's last tick when y is past it.
bool is_tick(int y) { return pt_player.tick == y || (pt_player.tick == pt_player.speed - 1 && y >= pt_player.speed); }

void effect_tick0(int c, const uint8_t* cell) {
  const int fx = cell[2], param = cell[3], x = param >> 4, y = param & 0x0F;
  switch (fx) {
    // The previous row may have ended on an arpeggio step, so the base note's period is sent
    // again.
    case FX_ARPEGGIO: if (param) mix_ops.set_period(period_of(pt_chan.finetune[c], pt_chan.note[c])); break;
    case FX_PAN: break;  // the output is mono
    case FX_SAMPLE_OFFSET: mix_ops.set_position(static_cast<uint32_t>(param) * 256); break;
    case FX_POSITION_JUMP: position_jump(param); break;
    case FX_SET_VOLUME: set_volume(c, param); break;
    case FX_PATTERN_BREAK: pattern_break(x, y); break;
    case FX_SET_SPEED: if (param <= 31) pt_player.speed = param; break;  // a tempo: the tick is fixed
    case FX_EXTENDED:
      switch (x) {
        case EX_FINE_SLIDE_UP: fine_slide(c, -1); break;
        case EX_FINE_SLIDE_DOWN: fine_slide(c, +1); break;
        case EX_GLISSANDO: pt_chan.glissando[c] = y; break;
        case EX_VIBRATO_WAVE: select_wave(pt_chan.vib_pos[c], pt_player.vib_wave, y); break;
        case EX_FINETUNE: pt_chan.finetune[c] = y; break;
        case EX_PATTERN_LOOP: pattern_loop(c, y); break;
        case EX_TREMOLO_WAVE: select_wave(pt_chan.trem_pos[c], pt_player.trem_wave, y); break;
        case EX_PAN: break;  // the output is mono
        case EX_FINE_VOLUME_UP: fine_volume(c, +1); break;
        case EX_FINE_VOLUME_DOWN: fine_volume(c, -1); break;
        case EX_PATTERN_DELAY: pt_chan.delay[c] = y; break;
        default: break;
      }
      break;
    default: break;
  }
}

void effect_later(int c, const uint8_t* cell) {
  const int n = cell[1], fx = cell[2], param = cell[3], x = param >> 4, y = param & 0x0F;
  switch (fx) {
    case FX_ARPEGGIO: if (param) arpeggio(c, x, y); break;
    case FX_SLIDE_UP: slide_up(c, param); break;
    case FX_SLIDE_DOWN: slide_down(c, param); break;
    case FX_TONE_PORTA: tone_portamento(c, param); break;
    case FX_VIBRATO: vibrato(c, x, y); break;
    // The parameter belongs to the volume slide alone; the portamento uses the speed stored
    // earlier.
    case FX_PORTA_VOLSLIDE: porta_slide(c), mix_ops.set_period(pt_chan.period[c]), volume_slide(c, param); break;
    case FX_VIBRATO_VOLSLIDE: vibrate(c), volume_slide(c, param); break;
    case FX_TREMOLO: tremolo(c, x, y); break;
    case FX_VOLUME_SLIDE: volume_slide(c, param); break;
    case FX_EXTENDED:
      switch (x) {
        case EX_RETRIGGER: retrigger(c, n, y); break;
        case EX_NOTE_CUT: if (is_tick(y)) mix_ops.set_volume(0); break;  // the channel volume stays
        // At speed 6, y = 9 lies past the row and starts the note on tick 5.
        case EX_NOTE_DELAY: if (n < NO_NOTE && is_tick(y)) start_note(c, n); break;
        default: break;
      }
      break;
    default: break;
  }
}
}  // namespace

void pt_reset() {
  pt_chan = PtChannels{};
  pt_player.order.store(-1, std::memory_order_relaxed);
  pt_player.row.store(63, std::memory_order_relaxed);
  pt_player.speed = 6;
  pt_player.tick = 5;
  pt_player.break_row = 0;
  // No cell is read through this null pointer: speed 6 with tick 5 makes the next pt_tick start a
  // row, which sets it.
  pt_player.row_cells = nullptr;
  pt_player.vib_wave = pt_waveforms[0].data();
  pt_player.trem_wave = pt_waveforms[0].data();
  // Never seeded here: the random waveform is the same on every run.
  for (int i = 0; i < 64; ++i) {
    pt_waveforms[1][i] = static_cast<int16_t>(255 - 8 * i);
    // The remainder is 0 to 510, so the entries run from -256 to 254.
    pt_waveforms[3][i] = static_cast<int16_t>(pt_random() % 511 - 256);
  }
}

void pt_tick() {
  // At speed 0 the increment is skipped as well, so tick keeps its value.
  if (pt_player.speed != 0 && ++pt_player.tick >= pt_player.speed) {
    pt_player.tick = 0;
    bool delayed = false;
    for (int c = 0; c < PT_CHANNELS; ++c) {
      if (pt_chan.delay[c] > 0) {
        --pt_chan.delay[c];
        delayed = true;
      }
    }
    // Cells are not read on this tick, so no note restarts, but the repeat's later ticks still run
    // effect_later on the same row. All channels count down together, so the longest delay
    // decides: 2 and 3 give three repeats.
    if (delayed) return;
    // Stored in this order (row + 1, then the new row, then the order): a
    // reader on the main thread may see these intermediate pairs.
    const int next_row = pt_player.row.load(std::memory_order_relaxed) + 1;
    pt_player.row.store(next_row, std::memory_order_relaxed);
    if (static_cast<unsigned>(next_row) > 63) {
      int order = pt_player.order.load(std::memory_order_relaxed) + 1;
      pt_player.row.store(pt_player.break_row, std::memory_order_relaxed);
      // Cleared once used, so a pattern reached without a break starts at row 0.
      pt_player.break_row = 0;
      pt_player.order.store(order, std::memory_order_relaxed);
      if (order >= pt_mod.song_length) {
        order = pt_mod.restart;
        pt_player.order.store(order, std::memory_order_relaxed);
      }
    }
    int order = pt_player.order.load(std::memory_order_relaxed);
    // A pattern loop on a jump's row keeps the row from wrapping, leaving the
    // order at the jump's target - 1, which may be off the table.
    if (static_cast<unsigned>(order) >= pt_mod.orders.size()) {
      order = pt_mod.restart;
      pt_player.order.store(order, std::memory_order_relaxed);
    }
    // A cell is 4 bytes, so with 8 channels row 10 starts 320 bytes into the pattern.
    pt_player.row_cells = pt_mod.patterns[pt_mod.orders[order]] +
                          pt_player.row.load(std::memory_order_relaxed) * pt_mod.channels * 4;
  }
  for (int c = 0; c < pt_mod.channels; ++c) {
    const uint8_t* cell = pt_player.row_cells + 4 * c;
    // The other mixer calls carry no channel number, so the voice must be selected before any
    // handler runs.
    mix_ops.select_voice(c);
    if (pt_player.tick == 0) {
      row_start(c, cell);
      effect_tick0(c, cell);
    } else {
      effect_later(c, cell);
    }
  }
}

// Repeats pt_tick's row-start test without changing anything, so the two must be kept in step. A
// delay of 1 still counts, as the next pt_tick uses it up on a repeat.
bool pt_next_tick_starts_row() {
  if (pt_player.speed == 0 || pt_player.tick + 1 < pt_player.speed) return false;
  for (int c = 0; c < PT_CHANNELS; ++c)
    if (pt_chan.delay[c] > 0) return false;
  return true;
}
