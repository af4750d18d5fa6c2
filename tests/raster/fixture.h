#pragma once
// Buffers and textures for the rasterizer tests: a target and a z buffer
// with guard bands on both sides, and deterministic textures.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rasterizer.h"

namespace fixture {

inline constexpr int kGuard = 4096;  // pixels of guard band on each side
inline constexpr std::uint32_t kGuardWord = 0xA5C3E187u;

// Deterministic 32-bit generator (xorshift32).
struct Random {
  std::uint32_t state;
  explicit Random(std::uint32_t seed) : state(seed ? seed : 1) {}
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)); }
  float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
};

// Target and z buffer of width × height, as words (enough for either depth),
// installed as the rasterizer's buffers.
struct Canvas {
  int width, height, bits;
  std::vector<std::uint32_t> pixels;
  std::vector<float> depth;

  Canvas(int w, int h, int b, bool with_z = true)
      : width(w), height(h), bits(b), pixels(w * h + 2 * kGuard, kGuardWord),
        depth(w * h + 2 * kGuard, std::bit_cast<float>(kGuardWord)) {
    clear(0);
    zel_set_viewport(w, h, b);
    zel_set_buffers(target(), with_z ? z() : nullptr);
    if (with_z) zel_clear_zbuffer();
  }
  void* target() { return pixels.data() + kGuard; }
  float* z() { return depth.data() + kGuard; }
  // Every pixel set to `value` (bytes at 8 bits: the low byte).
  void clear(std::uint32_t value) {
    if (bits <= 8) {
      auto* bytes = static_cast<std::uint8_t*>(target());
      std::memset(bytes, static_cast<int>(value & 255), width * height);
      std::memset(bytes + width * height, 0xA5, width * height * 3);  // unused tail, checked too
    } else {
      std::fill(pixels.begin() + kGuard, pixels.end() - kGuard, value);
    }
  }
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(pixels.data() + kGuard); }
  std::uint32_t at(int x, int y) const {
    const int i = y * width + x;
    if (bits <= 8) return bytes()[i];
    return pixels[kGuard + i];
  }
  float z_at(int x, int y) const { return depth[kGuard + y * width + x]; }
  int bytes_per_pixel() const { return bits <= 8 ? 1 : 4; }
  // Whether the guard bands (and the unused tail of an 8-bit target) are intact.
  bool guards_intact() const {
    for (int k = 0; k < kGuard; ++k)
      if (pixels[k] != kGuardWord || pixels[pixels.size() - 1 - k] != kGuardWord ||
          std::bit_cast<std::uint32_t>(depth[k]) != kGuardWord ||
          std::bit_cast<std::uint32_t>(depth[depth.size() - 1 - k]) != kGuardWord)
        return false;
    if (bits <= 8) {
      for (int k = width * height; k < width * height * 4; ++k)
        if (bytes()[k] != 0xA5) return false;
    }
    return true;
  }
};

// Slot 1 is large enough for a whole 640 × 480 screen image.
struct Textures {
  std::vector<std::uint8_t> t8a, t8b, bump;
  std::vector<std::uint32_t> t32a, t32b;
  explicit Textures(std::uint32_t seed = 7) : t8a(65536), t8b(65536), bump(65536), t32a(640 * 480), t32b(65536) {
    Random r(seed);
    for (auto& t : t8a) t = static_cast<std::uint8_t>(r.next() % 5 == 0 ? 0 : r.next());
    for (auto& t : t8b) t = static_cast<std::uint8_t>(r.next());
    for (auto& t : t32a) t = r.next();
    for (auto& t : t32b) t = r.next();
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) bump[y * 256 + x] = static_cast<std::uint8_t>((x * 3 + y * 5 + (r.next() & 15)) & 255);
  }
  void install(int bits) {
    zel_set_texture(bits <= 8 ? static_cast<const void*>(t8a.data()) : t32a.data(), 1);
    zel_set_texture(bits <= 8 ? static_cast<const void*>(t8b.data()) : t32b.data(), 2);
    zel_set_texture(bump.data(), 3);
  }
};

// One-time tables.
inline void init_tables() {
  zel_calc_sqrt();
  zel_init_fill();
}

}  // namespace fixture
