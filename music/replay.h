#pragma once
// Replay routine: plays the loaded module one tick at a time, driving the
// mixer's voices through mix_ops. Voice c plays channel c.
#include <array>
#include <atomic>
#include <cstdint>

inline constexpr int PT_CHANNELS = 32;

// One player. pt_tick (audio thread) is the only writer once playback runs;
// the main thread reads order and row only, hence the atomics (relaxed).
struct PtPlayer {
  std::atomic<int> order{0};  // index into orders; -1 after pt_reset
  std::atomic<int> row{0};    // 0-63; after a jump until the next row start
                              // it may read 63 or loop_row - 1
  int tick = 0;               // tick within the row, 0 .. speed - 1
  int speed = 0;              // ticks per row; 0 holds the song on one row
  int break_row = 0;          // row the next pattern starts at (effect D)
  const uint8_t* row_cells = nullptr;  // first converted cell of the current row
  const int16_t* vib_wave = nullptr;   // shared by all channels
  const int16_t* trem_wave = nullptr;
};
extern PtPlayer pt_player;

// Per-channel state, one array per field; channel c uses entry c.
struct PtChannels {
  std::array<int, PT_CHANNELS> sample;       // last sample number given
  std::array<int, PT_CHANNELS> period;       // current period, slides change it
  std::array<int, PT_CHANNELS> note_period;  // last note read: tone-portamento target
  std::array<int, PT_CHANNELS> note;         // last note started: arpeggio base
  std::array<int, PT_CHANNELS> finetune;     // row of pt_period_table, 0-15
  std::array<int, PT_CHANNELS> volume;       // 0-64, more after effect C
  std::array<int, PT_CHANNELS> porta_speed;
  std::array<int, PT_CHANNELS> glissando;    // 0 off
  std::array<int, PT_CHANNELS> vib_pos, vib_depth, vib_speed;     // position 0-63
  std::array<int, PT_CHANNELS> trem_pos, trem_depth, trem_speed;  // depth stored doubled
  std::array<int, PT_CHANNELS> loop_row, loop_count;  // pattern loop
  std::array<int, PT_CHANNELS> delay;        // remaining pattern-delay repeats
};
extern PtChannels pt_chan;

// Vibrato and tremolo waveforms: 0 sine, 1 ramp, 2 square, 3 random; 64
// entries in -256..255. Ramp and random are built by pt_reset.
extern std::array<std::array<int16_t, 64>, 4> pt_waveforms;

// Starts the loaded module from the top: clears every channel, order -1,
// row 63, speed 6, tick 5, so the next pt_tick plays order 0, row 0.
void pt_reset();
// Advances the player by one tick (1/70 second of output).
void pt_tick();
// Whether the next pt_tick starts a row (reads the next row's cells): false
// while speed is 0 and on the extra ticks of a pattern delay.
bool pt_next_tick_starts_row();
