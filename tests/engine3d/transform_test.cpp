/*
 * Checks the path from object space to screen: projection, facing, sphere culling, eye matrices,
 * shading and clipping at the near plane. Most cases place an object straight in view space with
 * view_object and compare with points projected by screen_of. The clip tests feed a face corner by
 * corner to zel_prep_vertex, note where the first corner behind the plane appeared, and let
 * zel_frontclip fill in the crossings. Viewport, shade range and light are global, so tests set
 * what they rely on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "view_object.h"

namespace {

// The screen centre in 1/256 pixel: 40960 and 30720.
constexpr zel_fp CX = VIEW_W * 128.0f, CY = VIEW_H * 128.0f;

// Restores the default shade range after a test that changes it.
struct ShadeRangeGuard {
  ~ShadeRangeGuard() { zel_set_shade_range(0, 256); }
};

}  // namespace

// Depth 512 itself is still projected: 256 * 61440 / 512 is 30720, so the first point lands at x
// 71680, pixel 280, and y 0. Anything nearer or behind the camera gets the screen centre in place
// of a division by a small or negative depth.
TEST(Project, NearPlaneBoundary) {
  struct Case { zel_fp x, y, z, sx, sy; };
  // 240 pixels per unit of X/depth at 320 × 240, aspect 256.
  const Case cases[] = {
      {256, 256, -512, CX + 256 * 61440.0f / 512, CY - 256 * 61440.0f / 512},
      {256, 256, -511.9f, CX, CY},
      {0, 0, 1000, CX, CY},
      {-1024, 512, -2048, CX - 1024 * 61440.0f / 2048, CY - 512 * 61440.0f / 2048},
  };
  for (const Case& c : cases) {
    zel_fp s[2];
    screen_of(c.x, c.y, c.z, s);
    EXPECT_EQ(s[0], c.sx) << c.z;
    EXPECT_EQ(s[1], c.sy) << c.z;
  }
}

TEST(Visibility, ClockwiseOnScreenIsFront) {
  // Screen y grows downward: view y up.
  zel_obj* o = view_object({0, 0, -1024, 512, 0, -1024, 0, -512, -1024}, {0, 1, 2, -1, 2, 1, 0, -1});
  // The second argument is an offset into the face slots, 4 per face. The first face goes right,
  // then down to the left, which is clockwise on screen; the second lists the same corners
  // backwards.
  EXPECT_EQ(zel_tell_visiblity(o, 0), 1);
  EXPECT_EQ(zel_tell_visiblity(o, 4), 0);
  zel_free_object(o);
}

TEST(Transform, BoundingSphereCulling) {
  zel_scene s;
  ASSERT_EQ(zel_scene_init(&s), ZEL_OK);
  std::vector<std::uint32_t> target(320 * 200);
  s.target = target.data();
  s.target_pos[2] = -1.0f;  // camera at the origin looking along −z
  zel_obj* o = zel_alloc_object(1, 0, 0);
  zel_init_qmatr(o->mmatr);
  zel_init_object(o);
  zel_scene_add(&s, o, -1);
  struct Case { zel_fp x, y, z; bool culled; };
  // Radius 50 → 71.09375 after the margin; aspect 256 doubles the vertical test.
  const Case cases[] = {{0, 0, -100, false}, {0, 0, 100, true},  {171, 0, -100, false}, {172, 0, -100, true},
                        {0, 100, -100, false}, {0, 150, -100, true}, {0, 0, -0.5f, false}};
  for (const Case& c : cases) {
    // Overrides the radius of the single vertex. At depth 100 the sideways limit is 100 +
    // 71.09375, which lies between the kept 171 and the culled 172. A centre 100 behind the camera
    // is further back than the enlarged radius, so that sphere is culled.
    o->maxvtxlen = 50.0f;
    zel_init_qmatr(o->omatr);
    o->omatr[3] = c.x;
    o->omatr[7] = c.y;
    o->omatr[11] = c.z;
    ASSERT_EQ(zel_scene_transform(&s), ZEL_OK);
    if (c.culled) {
      EXPECT_GE(o->objdist, ZEL_CULLED) << c.x << " " << c.y << " " << c.z;
    } else {
      // A kept object stores the depth of its origin, so z -100 gives 100.
      EXPECT_EQ(o->objdist, -c.z) << c.x << " " << c.y << " " << c.z;
    }
  }
  // An object without vertices is always culled.
  zel_obj* dummy = zel_alloc_object(0, 0, 0);
  zel_init_object(dummy);
  zel_scene_add(&s, dummy, -1);
  zel_scene_transform(&s);
  EXPECT_GE(dummy->objdist, ZEL_CULLED);
  zel_scene_release(&s);
  zel_scene_free(&s);
}

TEST(Transform, EyeMatricesChainThroughParentsAndPendingMovesApply) {
  zel_scene s;
  ASSERT_EQ(zel_scene_init(&s), ZEL_OK);
  std::vector<std::uint32_t> target(320 * 200);
  s.target = target.data();
  s.camera[0] = 10.0f;
  s.target_pos[0] = 10.0f;
  s.target_pos[2] = -1.0f;
  zel_obj* parent = zel_alloc_object(1, 0, 0);
  zel_obj* child = zel_alloc_object(1, 0, 0);
  for (zel_obj* o : {parent, child}) {
    zel_init_qmatr(o->mmatr);
    zel_init_object(o);
  }
  zel_scene_add(&s, parent, 0);
  zel_scene_add(&s, child, 1);
  parent->d[2] = -300.0f;  // pending move
  child->omatr[3] = 5.0f;
  child->az = 256.0f;  // pending quarter turn
  ASSERT_EQ(zel_scene_transform(&s), ZEL_OK);
  // Pending moves are cleared once applied; otherwise the next transform would add them again.
  EXPECT_EQ(parent->d[2], 0.0f);
  EXPECT_EQ(child->az, 0.0f);
  EXPECT_EQ(parent->ematr[3], -10.0f);  // the camera position moved into the eye matrix
  EXPECT_EQ(parent->ematr[11], -300.0f);
  zel_fp want[16];
  // omatr is read after the transform and so already holds the quarter turn, which makes an exact
  // comparison possible.
  zel_matrixmul_4x4(parent->ematr, child->omatr, want);
  for (int k = 0; k < 16; k++) EXPECT_EQ(child->ematr[k], want[k]) << k;
  EXPECT_NEAR(child->omatr[1], 1.0f, 1e-6f);  // the pending rotation reached omatr
  zel_scene_release(&s);
  zel_scene_free(&s);
}

TEST(Transform, RefusedViewportOrTargetIsReported) {
  zel_scene s;
  ASSERT_EQ(zel_scene_init(&s), ZEL_OK);
  EXPECT_EQ(zel_scene_transform(&s), ZEL_ERR);  // no target
  std::vector<std::uint32_t> target(320 * 200);
  s.target = target.data();
  s.aspect = -1;
  EXPECT_EQ(zel_scene_transform(&s), ZEL_ERR);
  s.aspect = 256;
  EXPECT_EQ(zel_scene_transform(&s), ZEL_OK);
  EXPECT_EQ(zel_set_aspect(-5), ZEL_ERR);
  // A refused aspect leaves the current one in force.
  EXPECT_EQ(zel_aspect, 256);
  zel_scene_free(&s);
}

TEST(Shade, RangeExtremes) {
  ShadeRangeGuard restore;
  zel_obj* o = view_object({0, 0, 0, 256, 0, 0, 0, 256, 0}, {0, 1, 2, -1});  // face normal +z
  zel_set_shade_range(96, 160);
  EXPECT_EQ(zel_shade_base, 24576.0f);
  EXPECT_EQ(zel_shade_max, 65280.0f);
  EXPECT_EQ(zel_shade_scale, 40960.0f);
  struct Case { zel_fp lx, ly, lz, level; };
  // The level is base plus scale times the cosine between normal and light, held within base and
  // max. Head-on, 24576 + 40960 = 65536 is cut to 65280; from behind it stays at the base. The
  // length of the light vector does not matter, and a zero vector gives the base too.
  const Case cases[] = {{0, 0, 5, 65280}, {0, 0, -5, 24576}, {5, 0, 0, 24576 + 0.0f}, {0, 0, 0, 24576}};
  for (const Case& c : cases) {
    o->light[0] = c.lx;
    o->light[1] = c.ly;
    o->light[2] = c.lz;
    EXPECT_EQ(zel_shade(o, 0), c.level) << c.lx << " " << c.lz;
  }
  // A negative value in either position is ignored as a whole, so the earlier range still holds.
  zel_set_shade_range(-1, 5);
  zel_set_shade_range(5, -1);
  EXPECT_EQ(zel_shade_base, 24576.0f);
  EXPECT_EQ(zel_shade_max, 65280.0f);
  zel_free_object(o);
}

TEST(Shade, GouraudUsesTheVertexNormalAndLightIsInObjectSpace) {
  zel_set_shade_range(0, 256);
  zel_obj* o = view_object({0, 0, 0, 256, 0, 0, 0, 256, 0}, {0, 1, 2, -1});
  zel_calc_normals(o);  // every vertex: +z
  o->type = ZEL_GOURAUD;
  // Normals take three floats per vertex, so indices 3 and 5 are x and z of vertex 1.
  o->normal[3] = -30976.0f;  // vertex 1 faces −x
  o->normal[5] = 0.0f;
  // omatr turns a quarter about z: the light direction (0, 1000, 0) is −x in object space.
  zel_init_qmatr(o->omatr);
  zel_calc_qrot(o->omatr, 0, 0, 256);
  const zel_fp saved[3] = {zel_light_pos[0], zel_light_pos[1], zel_light_pos[2]};
  zel_light_pos[0] = 0;
  // The direction runs from the light to the object, so a light at y -1000 gives (0, 1000, 0).
  zel_light_pos[1] = -1000;
  zel_light_pos[2] = 0;
  zel_init_shading(o);
  // The direction is turned back by the transposed rotation: with y alone non-zero, the second
  // matrix row times 1000 remains.
  EXPECT_EQ(o->light[0], o->omatr[4] * 1000.0f);
  EXPECT_EQ(o->light[1], o->omatr[5] * 1000.0f);
  EXPECT_NEAR(o->light[0], -1000.0f, 1e-3f);
  EXPECT_EQ(zel_shade(o, 1), 65280.0f);  // vertex 1 faces along the light
  EXPECT_EQ(zel_shade(o, 0), 0.0f);      // vertex 0 is perpendicular to it
  // The light is global and must be put back for other tests; the checks above are all EXPECT, so
  // this line is reached even when one fails.
  for (int k = 0; k < 3; k++) zel_light_pos[k] = saved[k];
  zel_free_object(o);
}

TEST(Clip, OneVertexBehindMakesAQuadrilateral) {
  set_view(32, nullptr, nullptr);
  zel_obj* o = view_object({0, 0, -1024, 1024, 0, -1024, 0, 1024, 0}, {0, 1, 2, -1}, true);
  const zel_fp u[3] = {0, 1000, 2000};
  for (int i = 0; i < 3; i++) o->tcoord[i * 2] = u[i];
  zel_vtx v[5] = {};
  int idx[4];
  int n = 0, clip_at = -1;
  for (int j = 0; j < 3; j++) {
    // The result is the number of records used so far. It equals j + 1 while all corners are in
    // front, and the first excess marks the corner where clipping starts.
    n = zel_prep_vertex(o, ZEL_TEXTURE, v, j, j, j, 0, idx);
    if (clip_at < 0 && n > j + 1) clip_at = j;
  }
  ASSERT_EQ(n, 4);
  ASSERT_EQ(clip_at, 2);
  zel_frontclip(o, v, clip_at, n, idx);
  zel_fp a[2], b[2];
  // Vertex 2 has depth 0 and its neighbours 1024, so the plane at 512 cuts both edges halfway. The
  // crossing towards vertex 1 comes first, which keeps the outline in order 0, 1, a, b.
  screen_of(512, 512, -512, a);  // crossing on the edge from vertex 2 to vertex 1
  screen_of(0, 512, -512, b);    // and on the edge from vertex 2 to vertex 0
  EXPECT_EQ(v[2].x, a[0]);
  EXPECT_EQ(v[2].y, a[1]);
  EXPECT_EQ(v[3].x, b[0]);
  EXPECT_EQ(v[3].y, b[1]);
  EXPECT_EQ(v[2].u1, 1500.0f);
  EXPECT_EQ(v[3].u1, 1000.0f);
  EXPECT_EQ(v[0].u1, 0.0f);
  EXPECT_EQ(v[1].u1, 1000.0f);
  zel_free_object(o);
}

TEST(Clip, TwoVerticesBehindMakeATriangle) {
  set_view(32, nullptr, nullptr);
  zel_obj* o = view_object({0, 0, -1024, 1024, 0, 0, 0, 1024, 0}, {0, 1, 2, -1}, true);
  for (int i = 0; i < 3; i++) o->tcoord[i * 2 + 1] = 400.0f * i;
  zel_vtx v[5] = {};
  int idx[4];
  int n = 0, clip_at = -1;
  for (int j = 0; j < 3; j++) {
    n = zel_prep_vertex(o, ZEL_TEXTURE, v, j, j, j, 0, idx);
    if (clip_at < 0 && n > j + 1) clip_at = j;
  }
  // One corner in front plus two crossings; the second corner behind adds no record.
  ASSERT_EQ(n, 3);
  ASSERT_EQ(clip_at, 1);
  zel_frontclip(o, v, clip_at, n, idx);
  zel_fp a[2], b[2];
  screen_of(512, 0, -512, a);
  screen_of(0, 512, -512, b);
  EXPECT_EQ(v[1].x, a[0]);
  EXPECT_EQ(v[1].y, a[1]);
  EXPECT_EQ(v[2].x, b[0]);
  EXPECT_EQ(v[2].y, b[1]);
  EXPECT_EQ(v[1].v1, 200.0f);  // halfway between 400 and 0
  EXPECT_EQ(v[2].v1, 400.0f);  // halfway between 800 and 0
  zel_free_object(o);
}

TEST(Clip, QuadrilateralWithOneVertexBehindNeedsFiveRecords) {
  set_view(32, nullptr, nullptr);
  zel_obj* o = view_object({0, 0, -1024, 1024, 0, -1024, 1024, 1024, -1024, 0, 1024, 0}, {0, 1, 2, 3});
  zel_vtx v[5] = {};
  int idx[4];
  int n = 0;
  for (int j = 0; j < 4; j++) n = zel_prep_vertex(o, 0, v, j, j, j, 0, idx);
  // Three corners in front plus two crossings, the most a clipped quadrilateral needs, hence the
  // five elements of v.
  EXPECT_EQ(n, 5);
  zel_free_object(o);
}

TEST(Clip, RunBehindThatWrapsPastTheFirstVertex) {
  // Vertices 3, 0 and 1 are behind; the crossings lie on edges 2–3 and 1–2.
  set_view(32, nullptr, nullptr);
  zel_obj* o = view_object({1024, 1024, 0, 1024, 0, 0, 0, 0, -1024, 0, 1024, 0}, {0, 1, 2, 3});
  zel_vtx v[5] = {};
  int idx[4];
  int n = 0, clip_at = -1;
  for (int j = 0; j < 4; j++) {
    n = zel_prep_vertex(o, 0, v, j, j, j, 0, idx);
    if (clip_at < 0 && n > j + 1) clip_at = j;
  }
  ASSERT_EQ(n, 3);
  zel_frontclip(o, v, clip_at, n, idx);
  zel_fp a[2], b[2], c[2];
  screen_of(0, 512, -512, a);
  screen_of(512, 0, -512, b);
  screen_of(0, 0, -1024, c);
  // The outline enters the hidden run on edge 2–3 and leaves it on edge 1–2, so the records read
  // a, b and then vertex 2, still in the face's direction.
  EXPECT_EQ(v[0].x, a[0]);
  EXPECT_EQ(v[0].y, a[1]);
  EXPECT_EQ(v[1].x, b[0]);
  EXPECT_EQ(v[1].y, b[1]);
  EXPECT_EQ(v[2].x, c[0]);
  EXPECT_EQ(v[2].y, c[1]);
  zel_free_object(o);
}

TEST(PrepVertex, EnvironmentCoordinatesByFaceDirection) {
  set_view(32, nullptr, nullptr);
  zel_obj* o = view_object({0, 0, -1024, 1024, 0, -1024, 0, 1024, -1024}, {0, 1, 2, -1});
  zel_calc_normals(o);
  o->type = ZEL_ENV;
  o->normal[0] = 100.0f;
  o->normal[1] = 200.0f;
  o->ncoord[0] = 300.0f;
  o->ncoord[1] = 400.0f;
  zel_vtx v[5] = {};
  int idx[4];
  zel_prep_vertex(o, ZEL_ENV, v, 0, 0, 0, 0, idx);
  EXPECT_EQ(v[0].u2, 32768.0f + 300.0f);
  EXPECT_EQ(v[0].v2, 32768.0f - 400.0f);
  // The mask picks the source: 0 takes ncoord, all ones takes the normal with both signs turned
  // round. Either is an offset from 32768, the middle of the 65536 span.
  zel_prep_vertex(o, ZEL_ENV, v, 0, 0, 0, ~0, idx);
  EXPECT_EQ(v[0].u2, 32768.0f - 100.0f);
  EXPECT_EQ(v[0].v2, 32768.0f + 200.0f);
  // Depth only with a depth buffer or perspective correction.
  v[0].z = 7.0f;
  // The 7 is a marker that survives if no depth is written.
  zel_prep_vertex(o, ZEL_ENV, v, 0, 0, 0, 0, idx);
  EXPECT_EQ(v[0].z, 7.0f);
  // The flag is read from the object, since the type argument stays ZEL_ENV.
  o->type |= ZEL_PCORRECT;
  zel_prep_vertex(o, ZEL_ENV, v, 0, 0, 0, 0, idx);
  EXPECT_EQ(v[0].z, 1024.0f);
  zel_free_object(o);
}

TEST(PrepVertex, TextureWithoutMappingCoordinatesReadsNothing) {
  set_view(32, nullptr, nullptr);
  zel_obj* o = view_object({0, 0, -1024, 1024, 0, -1024, 0, 1024, -1024}, {0, 1, 2, -1}, false);
  zel_vtx v[5];
  v[0].u1 = v[0].v1 = 99.0f;
  int idx[4];
  // Corner 2 goes to record 0, where the 99 must be replaced by 0 and not merely left alone.
  zel_prep_vertex(o, ZEL_TEXTURE, v, 2, 0, 2, 0, idx);
  EXPECT_EQ(v[0].u1, 0.0f);
  EXPECT_EQ(v[0].v1, 0.0f);
  zel_free_object(o);
}

TEST(Clip, SecondRunOfTwoBehindJoinsTheFirst) {
  // Vertex 1 alone is in front; the run behind is 2, 3, 0, met as 0 and then
  // 2, 3. The crossings lie on edges 1–2 and 0–1, not on the diagonal 3–1.
  set_view(32, nullptr, nullptr);
  zel_obj* o = view_object({0, 1024, 0, 0, 0, -1024, 1024, 0, 0, 1024, 1024, 1024}, {0, 1, 2, 3}, true);
  const zel_fp u[4] = {1000, 2000, 3000, 4000};
  for (int i = 0; i < 4; i++) o->tcoord[i * 2] = u[i];
  zel_vtx v[5] = {};
  int idx[4];
  int n = 0, clip_at = -1;
  for (int j = 0; j < 4; j++) {
    n = zel_prep_vertex(o, ZEL_TEXTURE, v, j, j, j, 0, idx);
    if (clip_at < 0 && n > j + 1) clip_at = j;
  }
  ASSERT_EQ(n, 3);
  ASSERT_EQ(clip_at, 0);
  zel_frontclip(o, v, clip_at, n, idx);
  zel_fp a[2], b[2], c[2];
  screen_of(512, 0, -512, a);
  screen_of(0, 512, -512, b);
  screen_of(0, 0, -1024, c);
  // The position settles which edge was cut. The diagonal 3–1 would cross a quarter of the way at
  // (256, 256) and also give u 2500, so the mapping check below could not tell it from edge 1–2.
  EXPECT_EQ(v[0].x, a[0]);
  EXPECT_EQ(v[0].y, a[1]);
  EXPECT_EQ(v[1].x, b[0]);
  EXPECT_EQ(v[1].y, b[1]);
  EXPECT_EQ(v[2].x, c[0]);
  EXPECT_EQ(v[2].y, c[1]);
  EXPECT_EQ(v[0].u1, 2500.0f);  // halfway between vertices 1 and 2
  EXPECT_EQ(v[1].u1, 1500.0f);  // halfway between vertices 0 and 1
  zel_free_object(o);
}
