#pragma once
// Module loader: a 31-sample MOD image, held whole in memory, loaded in place.
// The pattern cells are rewritten into the decoded form below and the sample
// data stays where it is; the mixer is told where each sample lies.
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int NO_NOTE = 84;       // converted cell: no note
inline constexpr int PT_NOTES = 85;      // entries per finetune row of pt_period_table
inline constexpr int PT_MAX_PERIOD = 3628;  // largest period in the table (slide limit)
inline constexpr int PT_MIN_PERIOD = 27;    // smallest period in the table (slide limit)
inline constexpr int MOD_HEADER_BYTES = 1084;  // title, 31 sample headers, orders, signature

// The loaded module. Its patterns are converted in place, each cell to 4
// bytes: sample 0-255 (0 none), note 0-83 or NO_NOTE, effect 0-15, parameter.
struct Module {
  uint8_t* image = nullptr;   // the writable image being read
  int read_pos = 0;           // read cursor, bytes into image
  std::array<int, 32> sample_length{};      // bytes; entries 1-31
  std::array<uint8_t, 32> sample_finetune{};  // 0-15
  std::array<int, 32> sample_volume{};      // 0-64
  std::array<int, 32> sample_loop_start{};  // bytes
  std::array<int, 32> sample_loop_length{}; // bytes
  uint8_t song_length = 0;    // order entries played
  int restart = 0;            // order that follows the last one, 0-126
  std::array<uint8_t, 128> orders{};
  char signature[5] = {};     // four bytes and a zero
  int channels = 0;           // cells per row
  uint8_t last_pattern = 0;   // highest pattern number in the order table
  std::array<uint8_t*, 128> patterns{};  // first converted cell of each pattern
  const char* pt_error = "";  // message of the last failure
};

extern Module pt_mod;

struct PtSignature {
  char text[5];
  int channels;  // 0 ends the table ("STOP")
};
extern const std::array<PtSignature, 22> pt_signatures;

// Amiga periods, 16 finetune rows of 85 notes: row r starts at entry 85 * r.
// Rows 0-7 are finetunes 0..+7, rows 8-15 finetunes -8..-1; entry n is
// 12 * octave + semitone (0 = C), entry 84 repeats entry 83.
extern const std::array<uint16_t, 16 * PT_NOTES> pt_period_table;
// P(finetune, note): entry `note` (0-84) of row `finetune` (0-15).
inline int pt_period(int finetune, int note) { return pt_period_table[finetune * PT_NOTES + note]; }
// Note index of a stored period: the first note whose row-0 period is not
// above it; NO_NOTE for 0 and for periods below 28.
int pt_period_to_note(int period);

// Loads the module image of `size` bytes in place: converts its patterns and
// registers its samples with the mixer (mix_ops). Returns 1 on success, 0 with
// pt_mod.pt_error set when the image is refused:
//   "pt_takemod error: unknown module type!"   signature not in pt_signatures
//   "pt_takemod error: module is truncated!"   image shorter than its header announces
//   "pt_takemod error: bad pattern number!"    an order entry above 127
//   "pt_takemod error: bad song length!"       song length above 128
// A refused image is left unchanged. A loaded image cannot be loaded again
// (its cells are already converted).
int pt_takemod(uint8_t* image, std::size_t size);
