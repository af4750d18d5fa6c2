// Polygons straight from the input bytes. Layout: byte 0 depth (even: 8 bits,
// odd: 32), bytes 1–2 viewport width − 1 and height − 1 (modulo 640 and 480),
// then records of 2 bytes mode (low 10 bits), 1 byte count (modulo 9),
// 4 bytes colour and count × 32 bytes of vertex floats, as long as they last.
// Aborts when a write lands in the guard bands around the target or z buffer.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rasterizer.h"

namespace {

constexpr std::uint32_t kGuard = 0xA5C3E187u;
constexpr int kGuardWords = 1024;

template <class Word>
bool guards_intact(const std::vector<Word>& v) {
  for (int k = 0; k < kGuardWords; ++k)
    if (std::bit_cast<std::uint32_t>(v[k]) != kGuard ||
        std::bit_cast<std::uint32_t>(v[v.size() - 1 - k]) != kGuard)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool tables = false;
  if (!tables) {
    zel_calc_sqrt();
    zel_init_fill();
    tables = true;
  }
  if (size < 3) return 0;
  const int bits = data[0] & 1 ? 32 : 8;
  const int width = data[1] % 640 + 1, height = data[2] % 480 + 1;
  std::size_t at = 3;

  // The textures are only read: made once. Target and z buffer are new for
  // each input and as large as its viewport, each between two guard bands.
  // Words for either depth; a byte target leaves the rest of its words alone.
  static const std::vector<std::uint32_t> image(640 * 480, 0x123456);
  static const std::vector<std::uint32_t> env(65536, 0x808080);
  static const std::vector<std::uint8_t> bump(65536, 7);
  std::vector<std::uint32_t> target(width * height + 2 * kGuardWords, kGuard);
  std::vector<float> zfloats(width * height + 2 * kGuardWords, std::bit_cast<float>(kGuard));

  zel_set_viewport(width, height, bits);
  zel_set_buffers(target.data() + kGuardWords, zfloats.data() + kGuardWords);
  zel_clear_zbuffer();
  zel_set_texture(image.data(), 1);
  zel_set_texture(env.data(), 2);
  zel_set_texture(bump.data(), 3);

  while (at + 7 <= size) {
    const int mode = (data[at] | data[at + 1] << 8) & 0x3ff;
    const int count = data[at + 2] % 9;
    std::uint32_t colour;
    std::memcpy(&colour, data + at + 3, 4);
    at += 7;
    if (at + count * sizeof(zel_vtx) > size) break;
    zel_vtx v[8];
    std::memcpy(v, data + at, count * sizeof(zel_vtx));
    at += count * sizeof(zel_vtx);
    if (zel_set_filltype(mode) == ZEL_OK) zel_poly(count, v, colour);
  }

  if (!guards_intact(target) || !guards_intact(zfloats)) std::abort();
  return 0;
}
