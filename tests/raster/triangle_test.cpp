// Triangles of the modes with a table-free path draw exactly what the same
// triangle drawn through the edge tables does. A fourth vertex repeating the
// third adds an edge without rows, so zel_poly takes the table path for it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "fixture.h"
#include "rasterizer.h"

namespace {

using fixture::Canvas;
using fixture::Random;

// A coordinate: mostly ordinary and partly off screen, sometimes on a pixel
// or row boundary, huge, at the edge of the int32 range, or no number.
float coordinate(Random& r, float span) {
  switch (r.range(0, 13)) {
    case 0: return std::round((r.unit() * 3 - 1) * span / 256.0f) * 256.0f;  // on a boundary
    case 1: return (r.next() & 1 ? 1 : -1) * std::ldexp(1.0f, r.range(20, 40));
    case 2: return (r.unit() * 2 - 1) * 2147483648.0f;
    case 3: return std::numeric_limits<float>::quiet_NaN();
    case 4: return (r.next() & 1 ? 1 : -1) * std::numeric_limits<float>::infinity();
    default: return (r.unit() * 3 - 1) * span;
  }
}

void prime(Canvas& c, std::uint32_t seed) {
  Random r(seed);
  auto* w = static_cast<std::uint32_t*>(c.target());
  for (int k = 0; k < c.width * c.height; ++k) w[k] = r.next();
  for (int k = 0; k < c.width * c.height; ++k) c.z()[k] = (r.next() & 1) ? 0.0f : r.unit() * 2.0f;
}

TEST(TrianglePath, SamePixelsAndDepthsAsTheEdgeTables) {
  fixture::init_tables();
  fixture::Textures tex(5);
  Random r(2024);
  int drawn = 0;
  for (int mode : {0x001, 0x002, 0x004, 0x008, 0x044, 0x048, 0x241, 0x2c1, 0x042, 0x006}) {
    for (int round = 0; round < 200; ++round) {
      const int w = round % 7 == 0 ? r.range(1, 8) : r.range(20, 96), h = round % 5 == 0 ? r.range(1, 8) : r.range(20, 72);
      zel_vtx v[4];
      const float scale = round % 3 == 0 ? 0.1f : 1.0f;  // small triangles as well as large
      const float cx = r.unit() * w * 256.0f, cy = r.unit() * h * 256.0f;
      for (int j = 0; j < 3; ++j) {
        const bool wild = r.range(0, 9) == 0;
        v[j] = {wild ? coordinate(r, w * 256.0f) : cx + (r.unit() * 2 - 1) * w * 256.0f * scale,
                wild ? coordinate(r, h * 256.0f) : cy + (r.unit() * 2 - 1) * h * 256.0f * scale,
                (r.unit() * 2 - 1) * 65536.0f, (r.unit() * 2 - 1) * 65536.0f, (r.unit() * 2 - 1) * 65536.0f,
                (r.unit() * 2 - 1) * 65536.0f, r.unit() * 65535.0f, 100.0f + r.unit() * 5000.0f};
      }
      if (round % 11 == 0) v[1].y = v[0].y;  // a horizontal edge
      if (round % 13 == 0) v[2] = v[1];      // two vertices in one place
      if (round % 17 == 0) v[r.range(0, 2)].z = r.next() & 1 ? 0.0f : -5.0f;  // behind the viewer
      v[3] = v[2];
      const std::uint32_t colour = r.next() & 0x00ffffff;

      Canvas want(w, h, 32), got(w, h, 32);
      tex.install(32);
      const std::uint32_t seed = r.next();
      prime(want, seed);
      prime(got, seed);
      zel_set_filltype(0);
      ASSERT_EQ(zel_set_filltype(mode), ZEL_OK);
      zel_set_buffers(want.target(), want.z());
      zel_poly(4, v, colour);
      zel_set_buffers(got.target(), got.z());
      zel_poly(3, v, colour);

      ASSERT_TRUE(got.guards_intact());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          ASSERT_EQ(got.at(x, y), want.at(x, y)) << std::hex << "mode " << mode << std::dec << " round " << round
                                                 << " pixel " << x << "," << y;
          ASSERT_EQ(std::bit_cast<std::uint32_t>(got.z_at(x, y)), std::bit_cast<std::uint32_t>(want.z_at(x, y)))
              << std::hex << "mode " << mode << std::dec << " round " << round << " pixel " << x << "," << y;
        }
      Canvas untouched(w, h, 32);
      prime(untouched, seed);
      for (int y = 0; y < h && drawn < 1000000; ++y)
        for (int x = 0; x < w; ++x) drawn += got.at(x, y) != untouched.at(x, y);
    }
  }
  EXPECT_GT(drawn, 20000) << "the triangles should cover plenty of pixels";
}

}  // namespace
