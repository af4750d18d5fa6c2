// The batched paths (eight or four points or four faces at a time, faces
// prepared ahead of the fill loop, one-pass sorting of short key ranges) give
// exactly what the plain formulas give, special values included, at every
// instruction-set level the machine has.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "../simd_levels.h"
#include "view_object.h"

namespace {

constexpr zel_fp NaN = std::numeric_limits<zel_fp>::quiet_NaN();
constexpr zel_fp INF = std::numeric_limits<zel_fp>::infinity();

// Equal bits, or both not a number (a NaN's sign and payload reach no pixel).
bool same(zel_fp a, zel_fp b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b);
}

// Coordinates of every kind a view point can have: ordinary, on and near the
// near plane, behind the viewer, huge, infinite, not a number.
std::vector<zel_fp> points(int n) {
  static constexpr zel_fp odd[] = {-512.0f, -511.9f, 0.0f, -0.0f, 3e9f, -3e9f, 3e38f, -3e38f, INF, -INF, NaN, 7.25f};
  std::vector<zel_fp> p(static_cast<std::size_t>(n) * 3);
  std::uint32_t x = 7;
  for (std::size_t i = 0; i < p.size(); i++) {
    x = x * 1664525u + 1013904223u;
    p[i] = (x >> 28) == 0 ? odd[(x >> 8) % 12] : static_cast<zel_fp>(static_cast<int>(x >> 12) - 524288) * 0.37f;
    // Mostly in front of the near plane, so that faces are listed and drawn.
    if (i % 3 == 2 && (x >> 28) != 0) p[i] = -600.0f - static_cast<zel_fp>(x >> 18);
  }
  return p;
}

const zel_fp MATRIX[ZEL_MATRIX] = {0.8f, -0.6f, 0.1f, 12.5f, 0.6f, 0.8f, -0.2f, -7.0f, 0.05f, 0.3f, 0.95f, -900.0f,
                                   0, 0, 0, 1};

class TransfVects : public AtEverySimdLevel {};
class PrepareObject : public AtEverySimdLevel {};
class Visicalc : public AtEverySimdLevel {};
class Shade : public AtEverySimdLevel {};
SYKSY_AT_EVERY_SIMD_LEVEL(TransfVects);
SYKSY_AT_EVERY_SIMD_LEVEL(PrepareObject);
SYKSY_AT_EVERY_SIMD_LEVEL(Visicalc);
SYKSY_AT_EVERY_SIMD_LEVEL(Shade);

}  // namespace

TEST_P(TransfVects, EveryCountMatchesThePointFormula) {
  for (int count = 0; count <= 13; count++) {
    const std::vector<zel_fp> src = points(count);
    std::vector<zel_fp> dst(src.size() + 3, 5.0f), in_place = src;
    zel_transf_vects(count, MATRIX, src.data(), dst.data());
    zel_transf_vects(count, MATRIX, in_place.data(), in_place.data());
    const zel_fp* m = MATRIX;
    for (int i = 0; i < count; i++) {
      const zel_fp x = src[i * 3], y = src[i * 3 + 1], z = src[i * 3 + 2];
      const zel_fp want[3] = {m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
                              m[8] * x + m[9] * y + m[10] * z + m[11]};
      for (int k = 0; k < 3; k++) {
        ASSERT_TRUE(same(dst[i * 3 + k], want[k])) << "count " << count << " point " << i;
        ASSERT_TRUE(same(in_place[i * 3 + k], want[k])) << "count " << count << " point " << i;
      }
    }
    EXPECT_EQ(dst[src.size()], 5.0f);  // nothing written past the points
  }
}

TEST_P(PrepareObject, ViewAndScreenPointsAreThoseOfTransformAndProject) {
  // The identity keeps the points' own depths: some on the near plane exactly.
  zel_fp identity[ZEL_MATRIX];
  zel_init_qmatr(identity);
  for (const zel_fp* m : {MATRIX, static_cast<const zel_fp*>(identity)}) {
    // Up to two runs of eight, one of four and a few alone.
    for (int count = 1; count <= 23; count++) {
      std::vector<zel_fp> p = points(count);
      // Depths on, just behind and far behind the near plane, in every kind of block.
      for (const auto& [point, z] : {std::pair{1, -512.0f}, {5, -511.9f}, {10, -512.0f}, {13, 100.0f}, {17, -512.0f}})
        if (point < count) p[static_cast<std::size_t>(point) * 3 + 2] = z;
      zel_obj* o = zel_alloc_object(count, 0, 0);
      std::copy(p.begin(), p.end(), o->vertex);
      std::copy(m, m + ZEL_MATRIX, o->ematr);
      zel_prepare_object(o, 320, 240, 256.0f);
      std::vector<zel_fp> view(p.size()), screen(static_cast<std::size_t>(count) * 2);
      plain([&] {
        zel_transf_vects(count, m, p.data(), view.data());
        zel_project(count, view.data(), screen.data(), 320, 240, 256.0f);
        return 0;
      });
      for (std::size_t k = 0; k < view.size(); k++) ASSERT_TRUE(same(o->vcoord[k], view[k])) << count << " " << k;
      for (std::size_t k = 0; k < screen.size(); k++) ASSERT_TRUE(same(o->scoord[k], screen[k])) << count << " " << k;
      zel_free_object(o);
    }
  }
}

namespace {

struct Entry {
  std::uint32_t z;
  int n;
  bool operator==(const Entry&) const = default;
};

// Float to int toward zero, saturating where the conversion has no result.
int saturate(zel_fp x) {
  if (x != x) return 0;
  if (x >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (x <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(x);
}

// zel_visicalc one face at a time, straight from its description.
std::vector<Entry> listed_by_hand(const zel_obj* o, bool sortdir) {
  std::vector<Entry> out;
  for (int f = 0; f < o->faces * 4; f += 4) {
    if (!zel_face_in_mesh(o, f)) continue;
    int fcd = 0, behind = 0;
    for (int k = 0; k < 3; k++) {
      const zel_fp z = o->vcoord[o->face[f + k] * 3 + 2];
      fcd = saturate(static_cast<zel_fp>(fcd) + z);
      if (!(z <= -512.0f)) behind++;
    }
    if (behind == 3) continue;
    const int front = behind == 0 ? zel_tell_visiblity(o, f) : 1;
    if (!front && !(o->type & ZEL_ANATAUS)) continue;
    const int key = sortdir ? std::min(fcd, 0) : std::max(-fcd, 0);
    out.push_back({static_cast<std::uint32_t>(key >> 8), front ? f : ~f});
  }
  return out;
}

}  // namespace

TEST_P(Visicalc, FacesInFoursListLikeOneByOne) {
  std::vector<float> zb(VIEW_W * VIEW_H);
  std::vector<std::uint32_t> target(VIEW_W * VIEW_H);
  const std::vector<zel_fp> p = points(40);
  // Past 11 faces, long runs without a bad index.
  for (int faces : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 19, 27, 40, 67}) {
    std::vector<int> slots;
    std::uint32_t x = 99u + static_cast<std::uint32_t>(faces);
    for (int m = 0; m < faces; m++) {
      for (int k = 0; k < 4; k++) {
        x = x * 1103515245u + 12345u;
        slots.push_back(static_cast<int>((x >> 16) % 40));
      }
      if (m % 3 == 1) slots.back() = -1;      // a triangle
      if (m == 6) slots[m * 4 + 1] = 40;      // an index outside the mesh
      if (m == 9) slots[m * 4 + 2] = -5;
      if (m == 2) slots[m * 4] = std::numeric_limits<int>::min();
      if (m == 4) slots[m * 4 + 3] = 40;      // a fourth corner outside the mesh
      if (m == 8) slots[m * 4 + 3] = -7;      // any negative fourth slot ends a triangle
      if (m == 10) slots[m * 4] = 41;
    }
    zel_obj* o = view_object(p, slots);
    for (int two_sided = 0; two_sided < 2; two_sided++) {
      for (float* z : {static_cast<float*>(nullptr), zb.data()}) {
        o->type = ZEL_FLAT | (two_sided ? ZEL_ANATAUS : 0);
        set_view(32, target.data(), z);
        zel_init_sort();
        zel_visicalc(o);
        std::vector<Entry> got;
        for (int k = 0; k < viz_face; k++) got.push_back({face_z[k], face_n[k]});
        EXPECT_EQ(got, listed_by_hand(o, z && !two_sided)) << faces << " faces";
      }
    }
    zel_free_object(o);
  }
  set_view(32, target.data(), nullptr);
}

TEST(ByteRadix, KeysInAShortRangeSortLikeStableSort) {
  const std::vector<std::vector<std::uint32_t>> cases = {
      {42},
      {7, 7, 7, 7, 7},
      {1000005, 1000003, 1000005, 1000001, 1000090, 1000003},
      // Above the sorted bytes: only the low 24 bits count.
      {0xFF000010u, 0x00000012u, 0x7F000010u, 0x00000011u, 0xAB000012u},
      // Near the top of the 24-bit range, as negative keys are.
      {0xFFFFFF00u, 0xFFFFFFF0u, 0x00FFFF80u, 0xFFFFFF00u},
      // Two short ranges, at the bottom and at the top, as with a depth buffer.
      {5, 0xFFFFF0u, 9, 0xFFFFF5u, 5, 0xFFFFF0u, 6, 0xFFFFF1u},
      {0x7FFFFFu, 0x800000u, 0x7FFFFEu, 0x800001u},
      // Far apart within one half: byte passes.
      {5, 9, 5, 0x00400000u, 9, 6},
      {0xF00000u, 0xC00000u, 0x00000001u, 0xF00000u},
  };
  for (const auto& keys : cases) {
    const int n = static_cast<int>(keys.size());
    std::vector<std::uint32_t> w(4 * keys.size());
    const std::uint32_t* r = byte_radix(n, keys.data(), w, 3);
    ASSERT_NE(r, nullptr);
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return (keys[a] & 0xFFFFFFu) < (keys[b] & 0xFFFFFFu); });
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(r[2 * i + 1], order[static_cast<std::size_t>(i)]) << "case of " << n << ", position " << i;
      EXPECT_EQ(r[2 * i], keys[order[static_cast<std::size_t>(i)]]);
    }
  }
}

TEST(Fill, BackTextureOfOneObjectIsNotLeftForTheNext) {
  // Far: the back of a two-sided object with its own back texture. Near:
  // another object with the same front texture, drawn right after it.
  Texture red = zel_alloc_texture(32), blue = zel_alloc_texture(32);
  std::fill_n(static_cast<std::uint32_t*>(red), 65536, 0x00FF0000u);
  std::fill_n(static_cast<std::uint32_t*>(blue), 65536, 0x000000FFu);
  zel_obj* back = view_object({-640, 0, -4096, -128, 0, -4096, -640, -2048, -4096}, {0, 2, 1, -1}, true);
  zel_obj* near = view_object({128, 0, -1024, 640, 0, -1024, 128, -512, -1024}, {0, 1, 2, -1}, true);
  for (zel_obj* o : {back, near}) {
    std::fill_n(o->tcoord, 6, 0.0f);
    o->texture = red;
  }
  back->type = ZEL_TEXTURE | ZEL_ANATAUS;
  back->anataus = blue;
  near->type = ZEL_TEXTURE;
  std::vector<std::uint32_t> target(VIEW_W * VIEW_H, 0);
  set_view(32, target.data(), nullptr);
  zel_init_sort();
  zel_visicalc(back);
  zel_visicalc(near);
  zel_draw_objects();
  EXPECT_EQ(target[140 * VIEW_W + 127], 0x000000FFu);
  EXPECT_EQ(target[140 * VIEW_W + 200], 0x00FF0000u);
  for (zel_obj* o : {back, near}) {
    o->texture = o->anataus = nullptr;
    zel_free_object(o);
  }
  zel_free_texture(red);
  zel_free_texture(blue);
}

TEST_P(Shade, VertexLevelsAreThoseOfTheirSlots) {
  zel_set_shade_range(96, 160);
  const std::vector<zel_fp> p = points(11);
  for (int count = 1; count <= 11; count++) {
    // One face slot per vertex, so that zel_shade can be asked for each.
    std::vector<int> slots;
    for (int v = 0; v < count; v++) slots.insert(slots.end(), {v, v, v, -1});
    zel_obj* o = view_object(std::vector<zel_fp>(p.begin(), p.begin() + count * 3), slots);
    o->type = ZEL_GOURAUD;
    ASSERT_EQ(zel_calc_normals(o), ZEL_OK);
    std::copy(p.begin(), p.begin() + count * 3, o->normal);
    o->normal[0] = o->normal[1] = o->normal[2] = 0.0f;  // no normal: base level
    for (const auto& light : std::vector<std::array<zel_fp, 3>>{{300.0f, -2000.0f, 50.0f}, {0, 0, 0}, {NaN, 1, 1}}) {
      std::copy(light.begin(), light.end(), o->light);
      std::vector<zel_fp> level(static_cast<std::size_t>(count) + 1, 3.0f);
      zel_shade_vertices(o, level.data());
      for (int v = 0; v < count; v++) ASSERT_TRUE(same(level[v], zel_shade(o, v * 4))) << count << " " << v;
      EXPECT_EQ(level[static_cast<std::size_t>(count)], 3.0f);
    }
    zel_free_object(o);
  }
  zel_set_shade_range(0, 256);
}

TEST_P(Shade, FaceLevelsInBatchesAreThoseOfZelShade) {
  zel_set_shade_range(96, 160);
  std::vector<zel_fp> p = points(12);
  p[3] = p[0], p[4] = p[1], p[5] = p[2];  // vertices 0 and 1 alike: faces on them have no normal
  std::vector<int> slots, faces;
  std::uint32_t x = 5;
  for (int m = 0; m < 11; m++) {
    for (int k = 0; k < 3; k++) faces.push_back(static_cast<int>((x = x * 1664525u + 1013904223u) >> 28) % 12);
    faces.push_back(-1);
    slots.push_back(m * 4);
  }
  faces[4] = 0, faces[5] = 1;
  zel_obj* o = view_object(p, faces);
  ASSERT_EQ(zel_calc_normals(o), ZEL_OK);
  for (int type : {ZEL_FLAT, ZEL_FLAT | ZEL_GOURAUD}) {
    o->type = type;
    for (const auto& light : std::vector<std::array<zel_fp, 3>>{{300.0f, -2000.0f, 50.0f}, {0, 0, 0}}) {
      std::copy(light.begin(), light.end(), o->light);
      for (int count = 0; count <= 11; count++) {
        std::vector<zel_fp> level(static_cast<std::size_t>(count) + 1, 3.0f);
        zel_shade_faces(o, slots.data(), count, level.data());
        for (int k = 0; k < count; k++) ASSERT_TRUE(same(level[k], zel_shade(o, slots[k]))) << count << " " << k;
        EXPECT_EQ(level[static_cast<std::size_t>(count)], 3.0f);
      }
    }
  }
  zel_free_object(o);
  zel_set_shade_range(0, 256);
}
