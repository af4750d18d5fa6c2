/*
 * Parses a MOD image through one shared cursor, checks it, rewrites its pattern cells in place and
 * hands each non-empty sample to the mixer as a pointer into the same image. The cursor passes
 * header, patterns and sample data in file order, so each stage relies on the one before having
 * advanced it exactly. Periods become note numbers through tables built at compile time from the
 * finetune rows below. The image must stay in memory during playback, because pattern and sample
 * pointers keep pointing into it.
 */
#include "module.h"

#include <algorithm>
#include <cstring>

#include "mixer.h"

// Filled as parsing goes: after a refusal it can hold header fields of the refused image beside
// pattern pointers of an earlier one. channels is 0 in that state.
Module pt_mod;

// Searched from the front, so the STOP entry has to stay last: its 0 channels end the search and
// double as the result for an unknown signature.
const std::array<PtSignature, 22> pt_signatures = {{
    {"2CHN", 2},  {"4CHN", 4},  {"M.K.", 4},  {"M!K!", 4},  {"FLT4", 4},  {"FLT8", 8},
    {"OCTA", 8},  {"6CHN", 6},  {"8CHN", 8},  {"10CH", 10}, {"12CH", 12}, {"14CH", 14},
    {"16CH", 16}, {"18CH", 18}, {"20CH", 20}, {"22CH", 22}, {"24CH", 24}, {"26CH", 26},
    {"28CH", 28}, {"30CH", 30}, {"32CH", 32}, {"STOP", 0},
}};

namespace {
// Entries 24-84 (octaves 2 to 6, then entry 84) of each finetune row.
constexpr uint16_t kUpperOctaves[16][61] = {
    // finetune +0
    {
        856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320, 302,
        285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113, 107, 101,
        95, 90, 85, 80, 75, 71, 67, 63, 60, 56, 53, 50, 47, 45, 42, 40, 37, 35, 33, 31, 30, 28, 28,
    },
    // finetune +1
    {
        850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318, 300,
        284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113, 106, 100,
        94, 89, 84, 79, 75, 70, 66, 63, 59, 56, 53, 50, 47, 44, 42, 39, 37, 35, 33, 31, 29, 28, 28,
    },
    // finetune +2
    {
        844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316, 298,
        282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112, 106, 100,
        94, 88, 83, 79, 74, 70, 66, 62, 59, 55, 53, 50, 47, 44, 41, 39, 37, 35, 33, 31, 29, 28, 28,
    },
    // finetune +3
    {
        838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314, 296,
        280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111, 105, 99,
        93, 88, 83, 78, 74, 70, 66, 62, 59, 55, 52, 49, 46, 44, 41, 39, 37, 34, 32, 31, 29, 27, 27,
    },
    // finetune +4
    {
        832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312, 294,
        278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110, 104, 98,
        92, 87, 82, 78, 73, 69, 65, 62, 58, 55, 52, 49, 46, 43, 41, 39, 36, 34, 32, 31, 29, 27, 27,
    },
    // finetune +5
    {
        826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309, 292,
        276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109, 103, 97,
        92, 87, 82, 77, 73, 69, 65, 61, 58, 54, 51, 48, 46, 43, 41, 38, 36, 34, 32, 30, 29, 27, 27,
    },
    // finetune +6
    {
        820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307, 290,
        274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109, 102, 96,
        91, 86, 81, 77, 72, 68, 64, 61, 57, 54, 51, 48, 45, 43, 40, 38, 36, 34, 32, 30, 28, 27, 27,
    },
    // finetune +7
    {
        814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305, 288,
        272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108, 102, 96,
        90, 85, 80, 76, 72, 68, 64, 60, 57, 54, 51, 48, 45, 42, 40, 38, 36, 34, 32, 30, 28, 27, 27,
    },
    // finetune -8
    {
        907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
        302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113, 106,
        100, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56, 53, 50, 47, 44, 42, 40, 37, 35, 33, 31, 30, 30,
    },
    // finetune -7
    {
        900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
        300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119, 112, 106,
        100, 94, 89, 84, 79, 75, 71, 67, 63, 59, 56, 53, 50, 47, 44, 42, 39, 37, 35, 33, 31, 30, 30,
    },
    // finetune -6
    {
        894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
        298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 111, 105,
        99, 93, 88, 83, 78, 74, 70, 66, 62, 59, 56, 52, 49, 46, 44, 41, 39, 37, 35, 33, 31, 29, 29,
    },
    // finetune -5
    {
        887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
        296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111, 104,
        98, 93, 88, 83, 78, 74, 69, 66, 62, 58, 56, 52, 49, 46, 44, 41, 39, 37, 34, 33, 31, 29, 29,
    },
    // finetune -4
    {
        881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330, 312,
        294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117, 110, 104,
        98, 92, 87, 82, 77, 73, 69, 65, 61, 58, 55, 52, 49, 46, 43, 41, 38, 36, 34, 32, 30, 29, 29,
    },
    // finetune -3
    {
        875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
        292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109, 103,
        97, 92, 87, 82, 77, 73, 69, 65, 61, 58, 55, 51, 48, 46, 43, 41, 38, 36, 34, 32, 30, 29, 29,
    },
    // finetune -2
    {
        868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
        290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 108, 102,
        96, 92, 86, 82, 77, 72, 68, 64, 61, 57, 54, 51, 48, 46, 43, 40, 38, 36, 34, 32, 30, 28, 28,
    },
    // finetune -1
    {
        862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
        288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108, 102,
        96, 91, 85, 81, 76, 72, 68, 64, 60, 57, 54, 51, 48, 45, 42, 40, 38, 36, 34, 32, 30, 28, 28,
    },
};

// Octaves 0 and 1 continue each row upwards: every entry is twice the one an
// octave higher (row 0 is exactly that, and so are the rows' first entries).
constexpr std::array<uint16_t, 16 * PT_NOTES> build_period_table() {
  std::array<uint16_t, 16 * PT_NOTES> t{};
  for (int r = 0; r < 16; ++r) {
    // The stored rows start at note 24, so the index n - 24 runs from 0 to 60.
    for (int n = 24; n < PT_NOTES; ++n) t[r * PT_NOTES + n] = kUpperOctaves[r][n - 24];
    // Runs downwards because notes 0-11 double notes 12-23, which this loop has just written. In
    // row 0, entry 24 is 856, so entry 12 becomes 1712 and entry 0 becomes 3424.
    for (int n = 23; n >= 0; --n) t[r * PT_NOTES + n] = static_cast<uint16_t>(2 * t[r * PT_NOTES + n + 12]);
  }
  return t;
}
}  // namespace

// The static_asserts and the note table below need a constexpr array; the header declares the
// exported one as plain const.
constexpr std::array<uint16_t, 16 * PT_NOTES> pt_period_table_init = build_period_table();
const std::array<uint16_t, 16 * PT_NOTES> pt_period_table = pt_period_table_init;
static_assert(pt_period_table_init[0] == 3424 && pt_period_table_init[8 * PT_NOTES] == 3628);
static_assert(pt_period_table_init[9 * PT_NOTES] == 3600 && pt_period_table_init[15 * PT_NOTES] == 3448);
// Entry 11 checks both doublings: 453 at entry 35, 906 at entry 23, 1812 here.
static_assert(pt_period_table_init[84] == 28 && pt_period_table_init[11] == 1812);

namespace {
// The first note of row 0 whose period is at most p, for every 12-bit period
// a cell can hold: one look-up per cell instead of a search.
constexpr int note_search(unsigned p) {
  // Row 0 never rises with n, so the first hit is the lowest matching note. A period between two
  // entries takes the higher note: 850 is below 856 (note 24) but not below 808, giving note 25.
  // Anything from 3424 up gives note 0.
  for (int n = 0; n < NO_NOTE; ++n)
    if (p >= pt_period_table_init[n]) return n;
  return NO_NOTE;
}
constexpr std::array<uint8_t, 4096> kNoteOfPeriod = [] {
  std::array<uint8_t, 4096> t{};
  for (unsigned p = 0; p < t.size(); ++p) t[p] = static_cast<uint8_t>(note_search(p));
  return t;
}();
}  // namespace

int pt_period_to_note(int period) {
  // A negative period turns into a huge unsigned value, misses the table and is searched instead,
  // which gives note 0.
  const auto p = static_cast<unsigned>(period);
  return p < kNoteOfPeriod.size() ? kNoteOfPeriod[p] : note_search(p);
}

namespace {
// Does no bounds check; the size tests in pt_takemod have to come before the reads.
int read_byte() { return pt_mod.image[pt_mod.read_pos++]; }
int read_word() {
  // The high byte is read in a statement of its own: both reads move the cursor, and the operands
  // of | have no fixed order. Bytes 0x01 0x20 give 288.
  const int hi = read_byte();
  return (hi << 8) | read_byte();
}
void skip(int n) { pt_mod.read_pos += n; }

// A refused image leaves no channels for the player to read.
int fail(const char* message) {
  // Only the pointer is kept, so the message must outlive the call; the callers pass literals.
  pt_mod.pt_error = message;
  pt_mod.channels = 0;
  return 0;
}

// Needs pt_mod.channels set, as a pattern is 64 rows of that many cells. The bytes are read before
// any is written, because sample and period share cell[0], and sample and effect share cell[2].
// Bytes 11 AC 2C (hex) hold sample 0x12, period 0x1AC = 428 and effect C; they become 12 24 0C,
// with note 36 in the middle. The fourth byte stays as it is.
void pt_convert_pattern(uint8_t* cell) {
  for (int i = 0; i < pt_mod.channels * 64; ++i, cell += 4) {
    const int b0 = cell[0], b1 = cell[1], b2 = cell[2];
    const int sample = (b0 & 0xF0) + (b2 >> 4);
    const int period = ((b0 & 0x0F) << 8) | b1;
    cell[0] = static_cast<uint8_t>(sample);
    cell[1] = static_cast<uint8_t>(pt_period_to_note(period));
    cell[2] = static_cast<uint8_t>(b2 & 0x0F);
  }
}
}  // namespace

// music_start holds the device's lock around this call, since it changes the voice count that
// mix_block reads in the callback.
int pt_takemod(uint8_t* image, std::size_t size) {
  pt_mod.image = image;
  pt_mod.read_pos = 0;
  // The header is 20 title bytes, 31 sample headers of 30 bytes, 2 single bytes, 128 orders and 4
  // signature bytes: 1084 in all.
  if (size < static_cast<std::size_t>(MOD_HEADER_BYTES)) return fail("pt_takemod error: module is truncated!");
  skip(20);
  for (int s = 1; s <= 31; ++s) {
    skip(22);
    // Lengths and loop points are stored in 2-byte words, so a sample can reach 131070 bytes.
    pt_mod.sample_length[s] = read_word() * 2;
    // Masking keeps the finetune a valid row number, 0-15, for pt_period_table.
    pt_mod.sample_finetune[s] = static_cast<uint8_t>(read_byte() & 0x0F);
    pt_mod.sample_volume[s] = std::min(read_byte(), 64);
    pt_mod.sample_loop_start[s] = read_word() * 2;
    pt_mod.sample_loop_length[s] = read_word() * 2;
  }
  pt_mod.song_length = static_cast<uint8_t>(read_byte());
  pt_mod.restart = read_byte();
  if (pt_mod.restart > 126) pt_mod.restart = 0;
  for (uint8_t& o : pt_mod.orders) o = static_cast<uint8_t>(read_byte());
  for (int i = 0; i < 4; ++i) pt_mod.signature[i] = static_cast<char>(read_byte());
  pt_mod.signature[4] = 0;

  pt_mod.channels = 0;
  for (const PtSignature& sig : pt_signatures) {
    if (sig.channels == 0 || std::memcmp(sig.text, pt_mod.signature, 4) == 0) {
      pt_mod.channels = sig.channels;
      break;
    }
  }
  if (pt_mod.channels == 0) return fail("pt_takemod error: unknown module type!");

  // All 128 entries count, even those past song_length, because the highest number decides where
  // the sample data begins.
  pt_mod.last_pattern = *std::max_element(pt_mod.orders.begin(), pt_mod.orders.end());
  // The player indexes the 128 orders and 128 patterns with these.
  if (pt_mod.last_pattern > 127) return fail("pt_takemod error: bad pattern number!");
  if (pt_mod.song_length > 128) return fail("pt_takemod error: bad song length!");
  // A pattern takes 64 rows * 4 bytes = 256 bytes per channel. With 4 channels and last pattern 9
  // the sum starts at 1084 + 10 * 4 * 256 = 11324, before the samples. Extra bytes at the end are
  // accepted.
  std::size_t needed = MOD_HEADER_BYTES + (pt_mod.last_pattern + 1u) * pt_mod.channels * 256u;
  for (int s = 1; s <= 31; ++s) needed += static_cast<std::size_t>(pt_mod.sample_length[s]);
  if (needed > size) return fail("pt_takemod error: module is truncated!");

  // The image is first written here, after the last possible refusal. Conversion works through its
  // own pointer, so the cursor is moved separately: with 4 channels, pattern 1 starts at 1084 +
  // 1024 = 2108.
  for (int p = 0; p <= pt_mod.last_pattern; ++p) {
    pt_mod.patterns[p] = image + pt_mod.read_pos;
    pt_convert_pattern(pt_mod.patterns[p]);
    skip(pt_mod.channels * 256);
  }
  // Clears pointers that an earlier, longer module may have left.
  for (int p = pt_mod.last_pattern + 1; p < 128; ++p) pt_mod.patterns[p] = nullptr;

  for (int s = 1; s <= 31; ++s) {
    const int length = pt_mod.sample_length[s];
    // An empty sample has no bytes to step over, and its mixer slot is not written.
    if (length == 0) continue;
    // The mixer plays loop_start + 1 .. loop_end: keep the loop inside the data.
    const uint32_t len = static_cast<uint32_t>(length);
    // Clamping start first keeps end at or above it, so end - start cannot wrap. With 1000 bytes,
    // start 800 and loop length 400, end becomes 1000 and the loop keeps 200 bytes.
    const uint32_t start = std::min(static_cast<uint32_t>(pt_mod.sample_loop_start[s]), len);
    const uint32_t end = std::min(start + static_cast<uint32_t>(pt_mod.sample_loop_length[s]), len);
    // A loop of one word or less counts as no loop. The second test catches loops that the
    // clamping has cut that short.
    const int looping = pt_mod.sample_loop_length[s] > 2 && end - start > 2;
    mix_ops.load_sample(s, reinterpret_cast<const int8_t*>(image + pt_mod.read_pos), len, start, end, looping);
    skip(length);
  }
  // Reached only on success, so a refused image leaves the mixer's voice count alone.
  mix_ops.set_voices(pt_mod.channels);
  return 1;
}
