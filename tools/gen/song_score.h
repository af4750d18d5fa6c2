#pragma once
// The song's score, data/song/score.txt: tracker text converted into the
// module's order list and patterns.
//
//   title NAME            the module's title (up to 20 characters)
//   restart N             the restart byte as stored (127: from the top)
//   order P P P ...       pattern numbers in playing order (may repeat)
//   pattern N             starts pattern N; rows follow until the next one
//   RR | cell | cell | cell | cell
//
// A row is its number (00-63) and one cell per channel; rows left out are
// empty. A cell is NOTE SAMPLE EFFECT: "A-2 10 C20", "--- .. A04",
// "C#3 04 ...". Notes C-1 .. B-3 are the usual range; the effect is
// three hex digits (number, parameter). A comment starts with "#" at the start
// of a line or after a space.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int SONG_CHANNELS = 4;

struct SongCell {
  int sample = 0;   // 0-31, 0 none
  int note = -1;    // note index 0-83, -1 none
  int effect = 0;   // 0-15
  int param = 0;    // 0-255
};

using SongPattern = std::array<SongCell, 64 * SONG_CHANNELS>;

struct SongScore {
  std::string title;
  int restart = 127;
  std::vector<int> orders;
  std::vector<SongPattern> patterns;  // numbered 0..
};

// Parses the score. False with a message naming the line.
bool song_parse_score(const std::string& text, SongScore& out, std::string& error);
