// Random and hostile polygons: no write leaves the target or the z buffer
// (guard bands on both sides of each), and no read leaves the textures
// (sized exactly; the sanitizer build catches a stray read).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fixture.h"
#include "../simd_levels.h"
#include "rasterizer.h"
#include "reference.h"

namespace {

using fixture::Canvas;
using fixture::Random;

// A coordinate that is often unusable: six of the sixteen draws give a special value, the other
// ten fall between -span and 2 * span.
float hostile(Random& r, float span) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  switch (r.range(0, 15)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return r.next() & 1 ? inf : -inf;
    case 2: return (r.next() & 1 ? 1 : -1) * std::ldexp(1.0f, r.range(20, 127));  // huge
    // Down to 2^-149, the smallest positive float; results below 2^-126 are denormal.
    case 3: return (r.next() & 1 ? 1 : -1) * std::ldexp(1.0f, -r.range(1, 149));  // tiny, denormal
    case 4: return 0.0f;
    case 5: return (r.unit() * 2 - 1) * 2147483648.0f;  // the edge of the int32 range
    default: return (r.unit() * 3 - 1) * span;           // ordinary, some off screen
  }
}

// Modes: mostly supported ones, some of anything.
int random_mode(Random& r, int bits) {
  for (;;) {
    const int mode = r.range(0, 0x3ff);
    // An unsupported mode gets through one time in eight, so the fill code also meets modes it
    // does not implement. Otherwise the loop draws again.
    if (reference::supported(mode, bits) || r.range(0, 7) == 0) return mode;
  }
}

class RasterBounds : public AtEverySimdLevel {};
SYKSY_AT_EVERY_SIMD_LEVEL(RasterBounds);

// The seeds are fixed, so the round and polygon number in a failure lead back to the same input.
TEST_P(RasterBounds, HostilePolygonsStayInsideTheBuffers) {
  fixture::init_tables();
  fixture::Textures tex(99);
  Random r(12345);
  int drawn = 0;
  for (int round = 0; round < 60; ++round) {
    const int bits = round % 2 ? 32 : 8;
    const int w = r.range(1, 80), h = r.range(1, 60);
    // Canvas installs itself as the rasterizer's target, so each round draws into fresh guard
    // bands at a new size, down to 1 x 1.
    Canvas c(w, h, bits);
    tex.install(bits);
    for (int k = 0; k < 300; ++k) {
      const int mode = random_mode(r, bits);
      zel_set_filltype(mode);
      // Counts below 3 are included on purpose: they are not polygons, and must be harmless too.
      const int count = r.range(0, 8);
      zel_vtx v[8];
      for (int j = 0; j < count; ++j) {
        const bool wild = r.range(0, 3) == 0;
        // Positions are in 1/256 pixel, hence the factor 256 on the canvas size. In a wild vertex
        // each field draws its own hostile value.
        auto val = [&](float span) { return wild ? hostile(r, span) : (r.unit() * 3 - 1) * span; };
        v[j] = {val(w * 256.0f), val(h * 256.0f), val(65536.0f), val(65536.0f), val(65536.0f), val(65536.0f),
                val(65536.0f), wild ? hostile(r, 5000) : 200 + r.unit() * 5000};
      }
      zel_poly(count, v, r.next());
      ++drawn;
      ASSERT_TRUE(c.guards_intact()) << "round " << round << " polygon " << k << " mode " << std::hex << mode;
    }
  }
  EXPECT_EQ(drawn, 60 * 300);
}

// Ordinary random convex polygons also agree with the reference.
TEST_P(RasterBounds, RandomTrianglesMatchReference) {
  fixture::init_tables();
  fixture::Textures tex(5);
  Random r(777);
  for (int round = 0; round < 400; ++round) {
    const int bits = round % 2 ? 32 : 8;
    int mode;
    // Only supported modes here, since the reference has to be able to draw them.
    do mode = r.range(0, 0x3ff);
    while (!reference::supported(mode, bits));
    tex.install(bits);
    zel_vtx v[3];
    // Positions run from -0.3 to 1.3 times the canvas, so many triangles cross its edges and get
    // clipped.
    for (auto& p : v)
      p = {(r.unit() * 1.6f - 0.3f) * 48 * 256, (r.unit() * 1.6f - 0.3f) * 32 * 256, r.unit() * 65536, r.unit() * 65536,
           r.unit() * 65536, r.unit() * 65536, r.unit() * 65535, 300 + r.unit() * 3000};
    const std::uint32_t colour = r.next();
    // The order matters: creating a Canvas redirects drawing to it, so the reference must finish
    // before `got` is created.
    Canvas want(48, 32, bits);
    reference::poly(mode, 3, v, colour);
    Canvas got(48, 32, bits);
    zel_set_filltype(0);
    ASSERT_EQ(zel_set_filltype(mode), ZEL_OK);
    zel_poly(3, v, colour);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) {
        ASSERT_EQ(got.at(x, y), want.at(x, y)) << "round " << round << " mode " << std::hex << mode << " at " << std::dec
                                               << x << "," << y;
        // Compared as bits, because == would accept -0 for 0 and would reject two identical NaNs.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got.z_at(x, y)), std::bit_cast<std::uint32_t>(want.z_at(x, y)));
      }
  }
}

}  // namespace
