// Writes the small seed files of fuzz/corpus/<target>/ (run from the project's
// root: `cmake --build build --target fuzz_seeds && build/fuzz/fuzz_seeds`).
// The seeds are built with the tests' fixtures. The real files among them
// (demo-*) are copies of generated content from build/data/.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "../tests/assets/iff_fixture.h"
#include "../tests/assets/jpeg_fixture.h"
#include "../tests/assets/tds_scene.h"
#include "../tests/music/mod_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Paths are relative to the working directory. Directories that already exist are accepted, so a
// repeated run is fine; a directory that can't be made throws and ends the program.
void put(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::string dir = "fuzz/corpus/" + target;
  std::filesystem::create_directories(dir);
  jpeg_fixture::write_file(dir + "/" + name, bytes);
}

// A module that uses most effects on two short samples, one looping.
Bytes effects_module(const char* signature, int channels) {
  // Pattern 0 is played twice, before and after pattern 1, so the second pass starts with whatever
  // effect memory the first two orders left.
  ModBuilder m;
  m.channels = channels;
  m.signature = signature;
  m.patterns.clear();
  m.add_pattern();
  m.add_pattern();
  m.song_length = 3;
  m.orders[0] = 0;
  m.orders[1] = 1;
  m.orders[2] = 0;
  m.samples[1] = {.length_words = 32, .finetune = 3, .volume = 48, .loop_start_words = 4,
                  .loop_length_words = 16, .fill = 40, .first = -3};
  // Volume 70 is above the format's maximum of 64, and finetune 12 is a negative nibble (12 - 16 =
  // -4).
  m.samples[2] = {.length_words = 24, .finetune = 12, .volume = 70, .fill = -60};
  // 1712 and 57 lie outside ProTracker's usual three octaves, periods 856 to 113.
  const int periods[] = {856, 428, 214, 113, 1712, 57};
  for (int row = 0; row < 64; ++row)
    for (int c = 0; c < channels; ++c) {
      // Each channel steps through all sixteen effects in 16 rows, one ahead of the channel before
      // it. The parameter varies too: row 17 on channel 0 gives effect 1 with 289 & 0xFF = 0x21.
      const int effect = (row + c) % 16;
      m.cell(0, row, c, 1 + (row + c) % 2, periods[(row + c) % 6], effect, (row * 17 + c * 5) & 0xFF);
      // Effect E keeps its sub-command in the high nibble, so row 20 gives 0x42: sub-command 4,
      // argument 2.
      m.cell(1, row, c, row % 3, row % 4 ? 0 : periods[row % 6], 0xE, (row % 16) << 4 | 2);
    }
  // These three come after the loop because it has already filled the same cells.
  m.cell(1, 40, 0, 0, 0, 0xB, 0);  // jump back to order 0
  m.cell(1, 20, 1, 0, 0, 0xD, 0x10);
  m.cell(0, 63, 0, 0, 0, 0xF, 0);  // speed 0 holds the song
  return m.build();
}

// The raster target's records: mode, vertex count, colour, vertices.
void polygon(Bytes& b, int mode, std::uint32_t colour, const std::vector<zel_vtx>& v) {
  b.push_back(static_cast<std::uint8_t>(mode));
  b.push_back(static_cast<std::uint8_t>(mode >> 8));
  b.push_back(static_cast<std::uint8_t>(v.size()));
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(colour >> (8 * i)));
  const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
  b.insert(b.end(), p, p + v.size() * sizeof(zel_vtx));
}

// All fields but z are scaled by 256: x = 5 is stored as 1280.
zel_vtx vtx(float x, float y, float z = 100.0f) {
  return {x * 256, y * 256, x * 256, y * 256, y * 256, x * 256, 200 * 256, z};
}

// Width and height must be 1 to 256, as each is stored less one in a single byte. `modes` must not
// be empty, because the last polygon uses its first entry.
Bytes raster_seed(int bits, int width, int height, const std::vector<int>& modes, float nasty) {
  Bytes b = {static_cast<std::uint8_t>(bits == 32), static_cast<std::uint8_t>(width - 1),
             static_cast<std::uint8_t>(height - 1)};
  int k = 0;
  for (int mode : modes) {
    // Shifts each mode's shapes 3 pixels further: the third mode has o = 6.
    const float o = static_cast<float>(k++ * 3);
    polygon(b, mode, 0x336699, {vtx(5 + o, 2), vtx(60 + o, 20, 50), vtx(30, 70 + o, 300)});
    // Corners lie beyond the viewport on several sides, so this one needs clipping.
    polygon(b, mode, 0xC0FFEE,
            {vtx(-20, -10), vtx(400, 5), vtx(350, 300, 20), vtx(10 + o, 260), vtx(-5, 100)});
  }
  // Puts the extreme value in x, y and z in turn, one vertex each.
  polygon(b, modes.front(), 7, {vtx(nasty, 3), vtx(40, nasty), vtx(20, 30, nasty)});
  return b;
}

}  // namespace

int main() {
  using namespace tds_fixture;

  put("fuzz_takemod", "effects-4ch.mod", effects_module("M.K.", 4));
  put("fuzz_takemod", "effects-8ch.mod", effects_module("8CHN", 8));
  put("fuzz_takemod", "effects-flt8.mod", effects_module("FLT8", 8));
  {
    ModBuilder m;  // the smallest module: one empty pattern, no samples
    put("fuzz_takemod", "empty.mod", m.build());
  }

  using iff_fixture::chunky;
  put("fuzz_iff", "pbm-16x8.lbm", iff_fixture::pbm_file(16, 8, chunky(16, 8)));
  put("fuzz_iff", "ilbm-32x6x8.lbm", iff_fixture::ilbm_file(32, 6, 8, chunky(32, 6)));
  // ILBM rows are padded to 16-bit words: 24 pixels take 4 bytes per plane, not 3.
  put("fuzz_iff", "ilbm-24x5x3.lbm", iff_fixture::ilbm_file(24, 5, 3, chunky(24, 5, 3)));
  put("fuzz_iff", "ilbm-8x2x1.lbm", iff_fixture::ilbm_file(8, 2, 1, chunky(8, 2, 1)));

  put("fuzz_textures", "pbm-40x30.lbm", iff_fixture::pbm_file(40, 30, chunky(40, 30)));
  put("fuzz_textures", "ilbm-16x16x4.lbm", iff_fixture::ilbm_file(16, 16, 4, chunky(16, 16, 4)));
  put("fuzz_textures", "rgb-24x16.jpg",
      jpeg_fixture::compress(jpeg_fixture::flat_rgb(24, 16, 200, 120, 40), 24, 16, 3, 75));
  {
    Bytes grey;
    // The ramp wraps at 256 (i = 37 gives 3), and 13x9 leaves partly filled 8x8 JPEG blocks.
    for (int i = 0; i < 13 * 9; ++i) grey.push_back(static_cast<std::uint8_t>(i * 7));
    put("fuzz_textures", "grey-13x9.jpg", jpeg_fixture::compress(grey, 13, 9, 1, 90));
  }

  put("fuzz_tds", "scene.3ds", scene_file());
  put("fuzz_tds", "no-keyframer.3ds", chunk(0x4D4D, {editor()}));

  // Nothing separates the arrays, so their lengths must match the counts: 4 vertices need 12
  // coordinates, 8 u, v words and, after the scale, 12 normal words; 2 faces need 4 words each.
  put("fuzz_packed", "cube.pack",
      cat({u16(2), u16(0), Bytes{'c', 'u', 'b', 'e', 0, 0, 0, 0, 0, 0}, u16(1 | 2 | 4), u16(4), u16(2),
           u32(0), u32(0), u32(0), u32(10), u32(0), u32(0), u32(10), u32(10), u32(0), u32(0), u32(10),
           u32(5),                                        // vertices
           u16(0), u16(255), u16(255), u16(0), u16(0), u16(0), u16(255), u16(255),  // u, v
           u16(126), u16(0), u16(0), u16(126), u16(0), u16(126), u16(0), u16(0), u16(126), u16(0),
           u16(126), u16(0), u16(126),                    // scale, normals
           u16(0), u16(1), u16(2), u16(2), u16(0), u16(2), u16(3), u16(1),  // faces
           u16(1), Bytes{'d', 'o', 't', 0, 0, 0, 0, 0, 0, 0}, u16(8 | 16), u16(3), u16(1), u32(1),
           u32(2), u32(3), u32(4), u32(5), u32(6), u32(7), u32(8), u32(9), Bytes(21, 0xEE), u16(0),
           u16(1), u16(2), u16(2)}));

  // Names match the objects the material target creates. The odd lines are deliberate input: 256
  // exceeds a byte, one name is empty, and "9999 1" lacks its third number.
  const std::string text =
      "M: ruska\t\tC: 48 160 15\tT: ruska.jpg\n"
      "M: a\tB: bump.lbm\tE: env2.lbm\tT: a\tC: 1 256 0\n"
      "M: HYTTY\t\tC: 42 32 26\tE: env2.lbm\n"
      "M: Material #4\t\tC: 55 150 15\tT: ruska.jpg\tE: env4.lbm\n"
      "M: \tT: missing.lbm\tC: 9999 1\n"
      "\n"
      "M: Material #11\t\tC: 148 110 9\n";
  put("fuzz_material", "materials.txt", Bytes(text.begin(), text.end()));

  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  put("fuzz_raster", "flat-gouraud-8.bin", raster_seed(8, 64, 48, {1, 2, 1 | 64, 2 | 64}, nan));
  put("fuzz_raster", "textures-32.bin",
      raster_seed(32, 80, 60, {4, 8, 4 | 8, 16, 4 | 2, 32, 0x200 | 4, 64 | 128 | 4}, inf));
  put("fuzz_raster", "textures-8.bin",
      raster_seed(8, 100, 70, {4, 8, 4 | 8, 16, 4 | 2, 0x200 | 4, 64 | 128 | 4 | 8}, -inf));
  // 640 % 256 is 128, so this viewport is 128x200. 1e30 stays finite even after scaling by 256,
  // unlike the infinities above.
  put("fuzz_raster", "big-32.bin", raster_seed(32, 640 % 256, 200, {1 | 64, 2, 16 | 64}, 1e30f));
  return 0;
}
