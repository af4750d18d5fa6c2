// mod2wav and modinfo: the demo's own player on any 31-sample module.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "audio_device.h"
#include "audio_output.h"
#include "commands.h"
#include "mixer.h"
#include "module.h"
#include "replay.h"
#include "tool_io.h"

namespace {

// Guards against modules whose jumps never come back to a played order.
constexpr long kMaxTicks = 70L * 60 * 60;  // an hour of music

bool read_file(const char* path, std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bytes.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Reads and loads the module with the mixer at the output rate. Prints why not.
bool load(const char* path, std::vector<uint8_t>& image) {
  if (!tool_input("syksy-asset", path)) return false;
  if (!read_file(path, image)) {
    std::fprintf(stderr, "syksy-asset: cannot read %s\n", path);
    return false;
  }
  sound_setup({.rate = AUDIO_RATE, .init = mix_init});
  if (!music_start(image.data(), image.size())) {
    std::fprintf(stderr, "syksy-asset: %s: %s\n", path, pt_mod.pt_error);
    return false;
  }
  return true;
}

// Follows the player from tick to tick and says which row each tick starts.
struct RowWatch {
  std::set<int> orders_entered;
  // Before a tick: whether it starts a row, and which; `wrapped` when that
  // row enters an order that has been played before.
  bool next(int& order, int& row, bool& wrapped) {
    if (!pt_next_tick_starts_row()) return false;
    order = pt_player.order.load(std::memory_order_relaxed);
    row = pt_player.row.load(std::memory_order_relaxed) + 1;
    wrapped = false;
    if (static_cast<unsigned>(row) > 63) {
      row = pt_player.break_row;
      if (++order >= pt_mod.song_length) order = pt_mod.restart;
      wrapped = !orders_entered.insert(order).second;
    }
    return true;
  }
};

// Ticks until the song wraps (or holds on one row), at most kMaxTicks.
long song_ticks() {
  RowWatch watch;
  long ticks = 0;
  for (; ticks < kMaxTicks; ++ticks) {
    int order, row;
    bool wrapped;
    if (watch.next(order, row, wrapped) && wrapped) break;
    pt_tick();
    if (pt_player.speed == 0) return ticks + 1;
  }
  return ticks;
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 2; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

}  // namespace

int asset_mod2wav(int argc, char** argv) {
  constexpr const char* kPrefix = "syksy-asset: mod2wav";
  ToolArgs args;
  if (!tool_split(kPrefix, argc, argv, {"--seconds"}, args)) return TOOL_USAGE;
  if (args.positional.size() != 2) return asset_usage("mod2wav");
  double seconds = -1;
  if (const char* s = args.value("--seconds"); s && !tool_number(kPrefix, "--seconds", s, 0, 3600, seconds))
    return TOOL_USAGE;
  const char* in = args.positional[0];
  const char* out = args.positional[1];
  std::vector<uint8_t> image;
  long frames;
  if (seconds >= 0) {
    frames = static_cast<long>(seconds * AUDIO_RATE);
  } else {
    // A dry run finds the song's length, then the module is loaded afresh.
    if (!load(in, image)) return TOOL_FAILED;
    frames = song_ticks() * TICK_FRAMES;
  }
  if (!load(in, image)) return TOOL_FAILED;

  std::vector<uint8_t> wav;
  const char* riff = "RIFF";
  wav.insert(wav.end(), riff, riff + 4);
  put32(wav, static_cast<uint32_t>(36 + frames));
  const char* fmt = "WAVEfmt ";
  wav.insert(wav.end(), fmt, fmt + 8);
  put32(wav, 16);
  put16(wav, 1);  // PCM
  put16(wav, 1);  // mono
  put32(wav, AUDIO_RATE);
  put32(wav, AUDIO_RATE);  // bytes per second
  put16(wav, 1);           // bytes per frame
  put16(wav, 8);           // unsigned 8-bit
  const char* data = "data";
  wav.insert(wav.end(), data, data + 4);
  put32(wav, static_cast<uint32_t>(frames));
  // The samples go out as they are mixed: an hour of audio never sits in memory.
  ToolOutput file;
  if (!tool_output_open(file, out)) {
    std::fprintf(stderr, "syksy-asset: %s\n", tool_output_failure(file).c_str());
    return TOOL_FAILED;
  }
  static char out_buffer[1 << 20];  // few and large writes
  std::setvbuf(file.file, out_buffer, _IOFBF, sizeof out_buffer);
  bool ok = std::fwrite(wav.data(), 1, wav.size(), file.file) == wav.size();
  // Device-sized buffers, as the real device asks for them.
  std::vector<uint8_t> buf(AUDIO_BUFFER_FRAMES);
  for (long done = 0; ok && done < frames; done += AUDIO_BUFFER_FRAMES) {
    audio_fill(nullptr, buf.data(), AUDIO_BUFFER_FRAMES);
    const auto n = static_cast<size_t>(std::min<long>(AUDIO_BUFFER_FRAMES, frames - done));
    ok = std::fwrite(buf.data(), 1, n, file.file) == n;
  }
  const uint8_t pad = 128;  // RIFF chunks are padded to even sizes
  if (ok && frames % 2) ok = std::fwrite(&pad, 1, 1, file.file) == 1;
  if (!tool_output_commit(file, ok)) {
    std::fprintf(stderr, "syksy-asset: %s\n", tool_output_failure(file).c_str());
    return TOOL_FAILED;
  }
  return TOOL_OK;
}

int asset_modinfo(int argc, char** argv) {
  constexpr const char* kPrefix = "syksy-asset: modinfo";
  ToolArgs args;
  if (!tool_split(kPrefix, argc, argv, {"--rows"}, args)) return TOOL_USAGE;
  if (args.positional.size() != 1) return asset_usage("modinfo");
  long max_rows = -1;
  if (const char* r = args.value("--rows"); r && !tool_integer(kPrefix, "--rows", r, 0, 1000000, max_rows))
    return TOOL_USAGE;
  std::vector<uint8_t> image;
  if (!load(args.positional[0], image)) return TOOL_FAILED;

  std::printf("signature %s\nchannels %d\nsong length %d\nrestart %d\norders", pt_mod.signature,
              pt_mod.channels, pt_mod.song_length, image[951]);
  for (int o = 0; o < 128; ++o) std::printf(" %d", pt_mod.orders[o]);
  std::printf("\n");
  for (int s = 1; s <= 31; ++s) {
    char name[23] = {};
    for (int i = 0; i < 22; ++i) {
      const int ch = image[20 + (s - 1) * 30 + i];
      name[i] = ch == 0 ? 0 : std::isprint(ch) ? static_cast<char>(ch) : '.';
    }
    std::printf("sample %2d length %6d finetune %2d volume %2d loop %6d %6d name \"%s\"\n", s,
                pt_mod.sample_length[s], pt_mod.sample_finetune[s], pt_mod.sample_volume[s],
                pt_mod.sample_loop_start[s], pt_mod.sample_loop_length[s], name);
  }

  std::printf("rows\n");
  RowWatch watch;
  long printed = 0;
  for (long tick = 0; tick < kMaxTicks && (max_rows < 0 || printed < max_rows); ++tick) {
    int order, row;
    bool wrapped;
    if (watch.next(order, row, wrapped)) {
      if (wrapped && max_rows < 0) break;
      std::printf("%d %d\n", order, row);
      ++printed;
    }
    pt_tick();
    if (pt_player.speed == 0) break;  // the song holds on this row
  }
  return TOOL_OK;
}
