/*
 * Turns the tracker text of a score into an order list and patterns, stopping at the first line it
 * cannot accept. Each line loses its comment and outer blanks, then its first word decides whether
 * it is a setting, the start of a pattern or a row of the latest pattern; rows are split at '|'
 * and go cell by cell through parse_cell. The order list is checked against the patterns only
 * after the last line, since it may come before them. Results are added to out without clearing
 * it, so it should start fresh, and a failure leaves it partly filled.
 */
#include "song_score.h"

#include <cstdlib>
#include <sstream>

#include "song_synth.h"

namespace {

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool parse_hex(const std::string& s, int& v) {
  char* end = nullptr;
  v = static_cast<int>(std::strtol(s.c_str(), &end, 16));
  return !s.empty() && *end == 0;
}

// Placeholders leave their field of the cell untouched, so a fresh cell keeps its defaults there.
// In "C#3 04 C20" the effect reads as 0xC20, giving effect 12 and param 32.
bool parse_cell(const std::string& text, SongCell& cell) {
  std::stringstream ss(text);
  std::string note, sample, effect;
  if (!(ss >> note >> sample >> effect)) return false;
  std::string extra;
  if (ss >> extra) return false;
  if (note != "---") {
    cell.note = song_note_index(note);
    if (cell.note < 0) return false;
  }
  if (sample != "..") {
    char* end = nullptr;
    cell.sample = static_cast<int>(std::strtol(sample.c_str(), &end, 10));
    if (*end != 0 || cell.sample < 1 || cell.sample > 31) return false;
  }
  if (effect != "...") {
    int v;
    if (effect.size() != 3 || !parse_hex(effect, v)) return false;
    cell.effect = v >> 8;
    cell.param = v & 0xFF;
  }
  return true;
}

}  // namespace

bool song_parse_score(const std::string& text, SongScore& out, std::string& error) {
  std::stringstream lines(text);
  std::string line;
  int current = -1;
  for (int number = 1; std::getline(lines, line); ++number) {
    auto fail = [&](const std::string& why) {
      error = "score line " + std::to_string(number) + ": " + why;
      return false;
    };
    line = song_strip_comment(line);
    line = trim(line);
    if (line.empty()) continue;
    std::stringstream words(line);
    std::string key;
    words >> key;
    if (key == "title") {
      std::getline(words, out.title);
      out.title = trim(out.title);
      if (out.title.size() > 20) return fail("title longer than 20 characters");
    } else if (key == "restart") {
      if (!(words >> out.restart) || out.restart < 0 || out.restart > 255) return fail("bad restart");
    } else if (key == "order") {
      int p;
      while (words >> p) {
        if (p < 0 || p > 63) return fail("bad pattern number in the order list");
        out.orders.push_back(p);
      }
    } else if (key == "pattern") {
      // The number has to equal the count so far, which makes current the index of the pattern
      // added next.
      if (!(words >> current) || current != static_cast<int>(out.patterns.size()))
        return fail("patterns must be numbered 0, 1, 2 ... in order");
      out.patterns.emplace_back();
    } else {
      if (current < 0) return fail("a row before the first pattern");
      std::vector<std::string> fields;
      std::stringstream ss(line);
      std::string field;
      while (std::getline(ss, field, '|')) fields.push_back(trim(field));
      char* end = nullptr;
      // Base 10 is given outright so that "08" is eight and not a broken octal number.
      const long row = std::strtol(fields[0].c_str(), &end, 10);
      if (*end != 0 || row < 0 || row > 63) return fail("bad row number");
      if (fields.size() != 1 + SONG_CHANNELS) return fail("expected 4 cells");
      // Cells lie row by row: row 2, channel 3 goes to index 2 * 4 + 3 = 11.
      for (int c = 0; c < SONG_CHANNELS; ++c)
        if (!parse_cell(fields[1 + c], out.patterns[current][row * SONG_CHANNELS + c]))
          return fail("bad cell \"" + fields[1 + c] + "\"");
    }
  }
  if (out.orders.empty() || out.orders.size() > 128) {
    error = "score: the order list needs 1 to 128 entries";
    return false;
  }
  for (int p : out.orders)
    if (p >= static_cast<int>(out.patterns.size())) {
      error = "score: the order list names pattern " + std::to_string(p) + ", which is not written";
      return false;
    }
  return true;
}
