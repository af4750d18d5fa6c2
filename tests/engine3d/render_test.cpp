#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

#include "view_object.h"

namespace {

std::vector<std::uint32_t> work(std::size_t n) { return std::vector<std::uint32_t>(4 * n); }

// A triangle in front of the camera, clockwise on screen, repeated count times.
zel_obj* front_triangles(int count, zel_fp z = -1024) {
  std::vector<int> faces;
  for (int f = 0; f < count; f++) faces.insert(faces.end(), {0, 1, 2, -1});
  return view_object({0, 0, z, 512, 0, z, 0, -512, z}, faces);
}

}  // namespace

TEST(ByteRadix, EqualKeysKeepTheirOrder) {
  const std::uint32_t keys[] = {5, 3, 5};
  auto w = work(3);
  const std::uint32_t* r = byte_radix(3, keys, w, 3);
  ASSERT_NE(r, nullptr);
  const std::uint32_t want[] = {3, 1, 5, 0, 5, 2};
  EXPECT_TRUE(std::equal(want, want + 6, r));
}

TEST(ByteRadix, MatchesStableSortForEveryPassCount) {
  std::vector<std::uint32_t> keys(1000);
  std::uint32_t x = 12345;
  for (auto& k : keys) k = (x = x * 1103515245u + 12345u) >> 3;
  for (int passes = 1; passes <= 4; passes++) {
    auto w = work(keys.size());
    const std::uint32_t* r = byte_radix(static_cast<int>(keys.size()), keys.data(), w, passes);
    ASSERT_NE(r, nullptr);
    const std::uint32_t mask = passes == 4 ? 0xffffffffu : (1u << (8 * passes)) - 1;
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return (keys[a] & mask) < (keys[b] & mask); });
    for (std::size_t i = 0; i < keys.size(); i++) {
      ASSERT_EQ(r[2 * i + 1], order[i]) << "passes " << passes << " position " << i;
      ASSERT_EQ(r[2 * i], keys[order[i]]);
    }
  }
}

TEST(ByteRadix, RefusesWhatItCannotSort) {
  const std::uint32_t keys[] = {1, 2};
  auto w = work(2);
  EXPECT_EQ(byte_radix(2, keys, w, 0), nullptr);
  EXPECT_EQ(byte_radix(2, keys, w, 5), nullptr);
  EXPECT_EQ(byte_radix(-1, keys, w, 3), nullptr);
  EXPECT_EQ(byte_radix(2, keys, std::span<std::uint32_t>(w.data(), 7), 3), nullptr);
  EXPECT_NE(byte_radix(0, keys, w, 3), nullptr);
}

TEST(Visicalc, FaceListStopsAt65536) {
  set_view(32, nullptr, nullptr);
  zel_obj* many = front_triangles(65536);
  zel_obj* last = front_triangles(1);
  zel_init_sort();
  EXPECT_EQ(zel_visicalc(many), 65536);
  EXPECT_EQ(zel_visicalc(last), 65536);
  EXPECT_EQ(face_obj[65535], many);
  zel_free_object(many);
  zel_free_object(last);
}

TEST(Visicalc, WhichFacesAreListedAndTheirKeys) {
  set_view(32, nullptr, nullptr);
  // Faces: front; back; all three behind; one behind (listed as front);
  // an index beyond the mesh.
  zel_obj* o = view_object({0, 0, -2048, 512, 0, -2048, 0, -512, -2048, 0, 0, 0, 9, 9, 0},
                           {0, 1, 2, -1, 2, 1, 0, -1, 3, 4, 3, -1, 2, 1, 3, -1, 0, 1, 7, -1});
  zel_init_sort();
  ASSERT_EQ(zel_visicalc(o), 2);
  EXPECT_EQ(face_n[0], 0);
  EXPECT_EQ(face_n[1], 12);
  EXPECT_EQ(face_z[0], 6144u >> 8);          // distance key
  EXPECT_EQ(face_z[1], (2048u * 2) >> 8);
  // Two-sided: the back face is listed, complemented.
  o->type |= ZEL_ANATAUS;
  zel_init_sort();
  ASSERT_EQ(zel_visicalc(o), 3);
  EXPECT_EQ(face_n[1], ~4);
  // With a depth buffer the key of a one-sided object grows towards the camera.
  std::vector<float> zb(VIEW_W * VIEW_H);
  std::vector<std::uint32_t> target(VIEW_W * VIEW_H);
  set_view(32, target.data(), zb.data());
  o->type = ZEL_FLAT;
  zel_init_sort();
  zel_visicalc(o);
  EXPECT_EQ(face_z[0], static_cast<std::uint32_t>(-6144 >> 8));
  set_view(32, target.data(), nullptr);
  zel_free_object(o);
}

TEST(Visicalc, DepthThatIsNotANumberCountsAsBehind) {
  // The clipper takes such a vertex to lie behind the near plane; a face of
  // three of them must not reach it (it would find no vertex in front).
  set_view(32, nullptr, nullptr);
  const zel_fp nan = std::numeric_limits<zel_fp>::quiet_NaN();
  zel_obj* o = view_object({0, 0, nan, 512, 0, nan, 0, -512, nan, 0, 0, -2048, 512, 0, -2048},
                           {0, 1, 2, -1, 3, 4, 0, -1});
  zel_init_sort();
  ASSERT_EQ(zel_visicalc(o), 1);
  EXPECT_EQ(face_n[0], 4);
  zel_free_object(o);
}

TEST(Sort, TwoSidedFacesComeLastWithADepthBuffer) {
  std::vector<float> zb(VIEW_W * VIEW_H);
  std::vector<std::uint32_t> target(VIEW_W * VIEW_H);
  set_view(32, target.data(), zb.data());
  zel_obj* near = front_triangles(1, -1024);
  zel_obj* far = front_triangles(1, -8192);
  zel_obj* two = front_triangles(1, -600);  // nearest of all, but two-sided
  two->type |= ZEL_ANATAUS;
  zel_init_sort();
  zel_visicalc(two);
  zel_visicalc(far);
  zel_visicalc(near);
  zel_sort_objects();
  ASSERT_NE(sort_res, nullptr);
  // Drawing goes from the highest key down.
  EXPECT_EQ(face_obj[sort_res[2 * 3 - 1]], near);
  EXPECT_EQ(face_obj[sort_res[2 * 2 - 1]], far);
  EXPECT_EQ(face_obj[sort_res[2 * 1 - 1]], two);
  set_view(32, target.data(), nullptr);
  for (zel_obj* o : {near, far, two}) zel_free_object(o);
}

TEST(Sort, FarFacesFirstWithoutADepthBuffer) {
  std::vector<std::uint32_t> target(VIEW_W * VIEW_H);
  set_view(32, target.data(), nullptr);
  zel_obj* near = front_triangles(1, -1024);
  zel_obj* far = front_triangles(1, -8192);
  zel_init_sort();
  zel_visicalc(near);
  zel_visicalc(far);
  zel_sort_objects();
  EXPECT_EQ(face_obj[sort_res[2 * 2 - 1]], far);
  EXPECT_EQ(face_obj[sort_res[2 * 1 - 1]], near);
  zel_free_object(near);
  zel_free_object(far);
}

namespace {

// Draws o's listed faces into a fresh 32-bit target; returns the target.
std::vector<std::uint32_t> fill(zel_obj* o) {
  std::vector<std::uint32_t> target(VIEW_W * VIEW_H, 0);
  set_view(32, target.data(), nullptr);
  zel_init_sort();
  zel_visicalc(o);
  zel_draw_objects();
  return target;
}

std::size_t drawn(const std::vector<std::uint32_t>& t) {
  return static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [](std::uint32_t p) { return p != 0; }));
}

}  // namespace

TEST(Fill, FlatFaceIsLitAndDrawn) {
  zel_set_shade_range(0, 256);
  zel_obj* o = front_triangles(1);
  o->colour = 0x00FF8040;
  o->light[2] = -1.0f;  // face normal (as stored) is −z: full light
  const auto t = fill(o);
  EXPECT_GT(drawn(t), 1000u);
  EXPECT_EQ(t[(VIEW_H / 2 + 10) * VIEW_W + VIEW_W / 2 + 10], 0x00FE7F3Fu);  // level 255
  zel_free_object(o);
}

TEST(Fill, BackFaceOfTwoSidedFlatObjectLitLikeItsFront) {
  zel_set_shade_range(0, 256);
  zel_obj* o = view_object({0, 0, -1024, 0, -512, -1024, 512, 0, -1024}, {0, 1, 2, -1});  // counter-clockwise
  o->type = ZEL_FLAT | ZEL_ANATAUS;
  o->colour = 0x00FF8040;
  o->light[2] = 1.0f;
  const zel_fp level = zel_shade(o, 0);
  ASSERT_GT(level, 0.0f);
  const auto t = fill(o);
  EXPECT_GT(drawn(t), 1000u);
  const std::uint32_t s = static_cast<std::uint32_t>(level) >> 8;
  const std::uint32_t want = (((0xFF * s) >> 8) << 16) | (((0x80 * s) >> 8) << 8) | ((0x40 * s) >> 8);
  EXPECT_EQ(t[(VIEW_H / 2 + 10) * VIEW_W + VIEW_W / 2 + 10], want);
  zel_free_object(o);
}

TEST(Fill, SkippedFaces) {
  // A quadrilateral with one vertex behind the near plane.
  zel_obj* quad = view_object({0, 0, -1024, 1024, 0, -1024, 1024, -1024, -1024, 0, -1024, 0}, {0, 1, 2, 3});
  EXPECT_EQ(drawn(fill(quad)), 0u);
  // A texture mode without a texture.
  zel_obj* bare = front_triangles(1);
  bare->type = ZEL_TEXTURE;
  EXPECT_EQ(drawn(fill(bare)), 0u);
  // A mode the rasterizer cannot draw (gouraud see-through).
  bare->type = ZEL_GOURAUD | ZEL_TRANSPARENT;
  EXPECT_EQ(drawn(fill(bare)), 0u);
  zel_free_object(quad);
  zel_free_object(bare);
}
