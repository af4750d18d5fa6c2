#pragma once
// Fixed-point formats and conversions of the rasterizer. All integer
// arithmetic here is 32-bit two's complement and wraps modulo 2^32.
#include <cmath>
#include <cstdint>
#include <limits>

namespace zel_fixed {

// Vertex positions (and the attribute words) carry 8 fraction bits: x >> 8
// is the column, y >> 8 the row.
inline constexpr int kVertexBits = 8;
inline constexpr std::int32_t kVertexOne = 1 << kVertexBits;            // one pixel, 256
inline constexpr std::int32_t kVertexFraction = kVertexOne - 1;         // the bits below it
inline constexpr float kVertexScale = static_cast<float>(kVertexOne);  // 256.0f

// Edges taller than this, in vertex units, are pre-stepped to a row boundary.
inline constexpr float kPreStepAbove = static_cast<float>(kVertexFraction);  // 255.0f

// Edge words are 16.16: a vertex word × kVertexScale, a step × kEdgeScale;
// word >> kEdgeBits is the column, or the texel.
inline constexpr int kEdgeBits = 16;
inline constexpr float kEdgeScale = static_cast<float>(1 << kEdgeBits);  // 65536.0f
inline constexpr std::int32_t kEdgeFraction = (1 << kEdgeBits) - 1;     // the bits below a pixel
// An edge word shifted right by this is in the vertex format, 8.8.
inline constexpr int kEdgeToVertex = kEdgeBits - kVertexBits;

// Light levels and colour channels are bytes, 0..255; the product of two is
// scaled back by kLevelBits. The level of an 8.8 light value, kept in place
// (value & kLevelRow), is a row of the shade table: level × kLevels + channel.
inline constexpr int kLevelBits = 8;
inline constexpr int kLevels = 1 << kLevelBits;                                  // 256
inline constexpr std::uint32_t kLevelRow = std::uint32_t{kLevels - 1} << kVertexBits;  // 0xff00
inline constexpr int kShadeEntries = kLevels * kLevels;

// Textures are kTextureSize × kTextureSize texels, texel (column, row) at
// row × kTextureSize + column; coordinates wrap.
inline constexpr int kTextureBits = 8;
inline constexpr int kTextureSize = 1 << kTextureBits;  // 256
inline constexpr std::uint32_t kTextureMask = kTextureSize - 1;

// Packed pairs carry a second 8.8 coordinate in the high half of a word.
inline constexpr int kHalfBits = 16;

// The perspective-correct fillers divide once per 1 << kSpanBits pixels.
inline constexpr int kSpanBits = 4;
inline constexpr int kSpan = 1 << kSpanBits;  // 16

// The depth word is kDepthScale / z.
inline constexpr float kDepthScale = 256.0f;

// float → int32 toward zero. Values beyond the int32 range clamp to the
// nearest limit; NaN gives INT32_MIN (what x86's cvttss2si yields for it).
inline std::int32_t trunc(float f) {
  if (std::fabs(f) < 2147483648.0f) [[likely]]
    return static_cast<std::int32_t>(f);
  return f > 0.0f ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}


// a + b, a − b and a × b modulo 2^32.
inline std::int32_t add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// a / b rounded toward zero; b ≠ 0. INT32_MIN / −1 wraps to INT32_MIN
// instead of trapping.
inline std::int32_t div(std::int32_t a, std::int32_t b) {
  if (b == -1) return sub(0, a);
  return a / b;
}

}  // namespace zel_fixed
