#pragma once
// The song's samples, synthesised from the readable instrument list in
// data/song/instruments.txt: one line per sample,
//   NUMBER NAME kind=KIND key=value ...
// Every sample is rendered at the rate it plays at when triggered at its
// `note` (AMIGA_CLOCK / period), so that note sounds true to pitch.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct InstrumentSpec {
  int number = 0;  // 1-31
  std::string name;
  std::map<std::string, std::string> params;  // kind=... and the kind's parameters
  int line = 0;    // in the instrument list, for messages
};

struct SongSample {
  std::string name;              // at most 22 characters
  std::vector<int8_t> data;      // even length; first byte 0
  int volume = 64;               // 0-64
  int loop_start = 0;            // bytes, even
  int loop_length = 0;           // bytes, even; 0 = no loop
};

// Parses the instrument list. False with a message naming the line.
bool song_parse_instruments(const std::string& text, std::vector<InstrumentSpec>& out, std::string& error);
// Renders one instrument (`all` for the ones a mix or reverse refers to).
bool song_synth(const InstrumentSpec& inst, const std::vector<InstrumentSpec>& all, SongSample& out,
                std::string& error);
// The line without its comment: '#' at the start or after a space or tab
// (so the sharp of "G#2" is not one).
std::string song_strip_comment(const std::string& line);
// Note name "C-2", "F#1" ... to a note index (C-1 = 24, as in the player); -1 if not a note.
int song_note_index(const std::string& name);
