// The demo's song: samples synthesised from data/song/instruments.txt, the
// score read from data/song/score.txt, written as a 31-sample "M.K." module.
// The result is loaded with the demo's own player before it is written.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gen.h"
#include "mixer.h"
#include "module.h"
#include "song_score.h"
#include "song_synth.h"

namespace {

// Looks the name up through gen_source_path and reports a failure itself, so gen_song only has to
// return 1.
bool read_text(const char* name, std::string& text) {
  std::vector<uint8_t> bytes;
  if (!gen_read_file(gen_source_path(name), bytes)) {
    std::fprintf(stderr, "syksy-gen: cannot read data/%s\n", name);
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

// Writes at most `width` bytes and leaves the rest of the field as it was. The padding is the zero
// fill of the buffer, and text that fills the field gets no terminator.
void put_text(std::vector<uint8_t>& m, size_t at, const std::string& s, size_t width) {
  for (size_t i = 0; i < width && i < s.size(); ++i) m[at + i] = static_cast<uint8_t>(s[i]);
}

// Big-endian, as the module format stores its words: 0x1234 becomes 0x12, 0x34. Bits above the low
// 16 are dropped.
void put16(std::vector<uint8_t>& m, size_t at, int v) {
  m[at] = static_cast<uint8_t>(v >> 8);
  m[at + 1] = static_cast<uint8_t>(v);
}

// `samples` is indexed by sample number, 1 to 31, so it needs 32 entries; entry 0 is not used.
std::vector<uint8_t> build_module(const SongScore& score, const std::vector<SongSample>& samples) {
  std::vector<uint8_t> m(MOD_HEADER_BYTES, 0);
  put_text(m, 0, score.title, 20);
  for (int s = 1; s <= 31; ++s) {
    // Headers are 30 bytes after the 20-byte title: sample 1 starts at 20, sample 31 at 920 and
    // ends at 950.
    const size_t h = 20 + (s - 1) * 30;
    const SongSample& smp = samples[s];
    put_text(m, h, smp.name, 22);
    // Lengths count 16-bit words, so sample data must have an even size: the bytes are appended
    // whole below, and an odd one would shift the samples after it.
    put16(m, h + 22, static_cast<int>(smp.data.size() / 2));
    m[h + 24] = 0;  // finetune
    m[h + 25] = static_cast<uint8_t>(smp.data.empty() ? 0 : smp.volume);
    put16(m, h + 26, smp.loop_start / 2);
    put16(m, h + 28, smp.loop_length > 0 ? smp.loop_length / 2 : 1);  // one word: no loop
  }
  m[950] = static_cast<uint8_t>(score.orders.size());
  m[951] = static_cast<uint8_t>(score.restart);
  for (size_t o = 0; o < score.orders.size(); ++o) m[952 + o] = static_cast<uint8_t>(score.orders[o]);
  // The order table takes 128 bytes from 952, which puts the tag at 1080.
  std::memcpy(&m[1080], "M.K.", 4);
  // The format stores no pattern count; a reader takes it from the highest number in the order
  // table. Orders 0, 1, 3 therefore write patterns 0 to 3, the unplayed 2 included.
  int last = 0;
  for (int p : score.orders) last = std::max(last, p);
  for (int p = 0; p <= last; ++p) {
    for (const SongCell& c : score.patterns[p]) {
      const int period = c.note >= 0 ? pt_period(0, c.note) : 0;
      // Four bytes a cell, with the sample number split over two of them. Sample 0x12, period
      // 0x1AC, effect 0xC, parameter 0x20 give 11 AC 2C 20.
      m.push_back(static_cast<uint8_t>((c.sample & 0xF0) | (period >> 8)));
      m.push_back(static_cast<uint8_t>(period));
      m.push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.effect));
      m.push_back(static_cast<uint8_t>(c.param));
    }
  }
  for (int s = 1; s <= 31; ++s)
    for (int8_t b : samples[s].data) m.push_back(static_cast<uint8_t>(b));
  return m;
}

}  // namespace

int gen_song(const std::string& out_dir) {
  std::string instruments_text, score_text, error;
  if (!read_text("song/instruments.txt", instruments_text) || !read_text("song/score.txt", score_text)) return 1;
  std::vector<InstrumentSpec> instruments;
  SongScore score;
  if (!song_parse_instruments(instruments_text, instruments, error) || !song_parse_score(score_text, score, error)) {
    std::fprintf(stderr, "syksy-gen: song: %s\n", error.c_str());
    return 1;
  }
  // Sized for direct indexing by instrument number; numbers without an instrument stay empty and
  // get volume 0 and length 0 in the header.
  std::vector<SongSample> samples(32);
  for (const InstrumentSpec& inst : instruments) {
    if (!song_synth(inst, instruments, samples[inst.number], error)) {
      std::fprintf(stderr, "syksy-gen: song: instruments %s\n", error.c_str());
      return 1;
    }
  }
  // Sample 0 in a cell means none. Patterns missing from the order list are checked too.
  for (const SongPattern& pattern : score.patterns)
    for (const SongCell& c : pattern)
      if (c.sample != 0 && samples[c.sample].data.empty()) {
        std::fprintf(stderr, "syksy-gen: song: the score plays sample %d, which has no data\n", c.sample);
        return 1;
      }

  std::vector<uint8_t> mod = build_module(score, samples);
  // The player converts a copy in place: it must accept what we write.
  std::vector<uint8_t> check = mod;
  if (!pt_takemod(check.data(), check.size())) {
    std::fprintf(stderr, "syksy-gen: song: the player refuses the module: %s\n", pt_mod.pt_error);
    return 1;
  }
  mix_init(44100);
  return gen_write_file(out_dir + "/song.mod", mod) ? 0 : 1;
}
