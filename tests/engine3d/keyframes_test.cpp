/*
 * Checks how key tracks drive a scene: a percent or frame goes in, and camera position, roll and
 * node matrices come out. The tests hang key arrays on a scene or node, call zel_scene_animate
 * with a percent or the camera and node functions with a frame, then read the scene or the
 * object's omatr. The scene owns the arrays from then on, so teardown calls zel_scene_release
 * before zel_scene_free. Angles count 1024 units to a full turn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zelsys.h"

namespace {

// Copies the list to a malloc block, because its own storage ends with the calling expression
// while the track must live until zel_scene_release frees it. The bytewise copy needs a trivially
// copyable T.
template <class T>
T* keys(std::initializer_list<T> list) {
  auto* out = static_cast<T*>(std::malloc(list.size() * sizeof(T)));
  std::memcpy(out, list.begin(), list.size() * sizeof(T));
  return out;
}

zel_pos_key pk(int frame, float x, float y = 0, float z = 0) { return {frame, x, y, z, 0, 0, 0}; }

// Percent maps linearly onto start to end: with 10 and 160, 0 gives frame 10 and 100 gives frame
// 160.
struct AnimScene {
  zel_scene s;
  AnimScene(int start, int end) {
    zel_scene_init(&s);
    s.tracks.start = start;
    s.tracks.end = end;
  }
  ~AnimScene() {
    zel_scene_release(&s);
    zel_scene_free(&s);
  }
  void camera_track(std::initializer_list<zel_pos_key> list, int flags = 0) {
    s.tracks.pos_keys = keys(list);
    s.tracks.pos_count = static_cast<int>(list.size());
    s.tracks.pos_flags = flags;
  }
  zel_fp camera_x_at(float percent) {
    EXPECT_EQ(zel_scene_animate(&s, percent), ZEL_OK);
    return s.camera[0];
  }
};

// A node with an object of one vertex, added to the scene.
zel_node* add_node(zel_scene& s, int h = -1, int vertices = 1) {
  zel_obj* o = zel_alloc_object(vertices, 0, 0);
  // The mesh matrix must be set before zel_init_object, which takes the mesh origin from it.
  zel_init_qmatr(o->mmatr);
  zel_init_object(o);
  zel_scene_add(&s, o, h);
  // zel_scene_add reports a status, not the node, but it appends, so the new node is the last one.
  zel_node* n = s.list->first;
  while (n->next) n = n->next;
  return n;
}

zel_rot_key rk(int frame, float ax, float ay, float az, const zel_fp* matrix) {
  zel_rot_key k{frame, ax, ay, az, 0, 0, 0, {}};
  std::memcpy(k.matrix, matrix, sizeof k.matrix);
  return k;
}

}  // namespace

TEST(Animate, PercentRange) {
  AnimScene a(10, 160);
  a.camera_track({pk(10, 10), pk(160, 160)});
  EXPECT_EQ(a.camera_x_at(0), 10.0f);
  EXPECT_EQ(a.camera_x_at(100), 160.0f);
  // A value no key here produces, so a refused call that still wrote the camera would show.
  a.s.camera[0] = -7;
  EXPECT_EQ(zel_scene_animate(&a.s, 100.5f), ZEL_ERR);
  EXPECT_EQ(zel_scene_animate(&a.s, -1.0f), ZEL_ERR);
  // NaN fails every ordered comparison, so "below 0 or above 100" alone would let it through.
  EXPECT_EQ(zel_scene_animate(&a.s, std::nanf("")), ZEL_ERR);
  EXPECT_EQ(zel_scene_animate(nullptr, 50.0f), ZEL_ERR);
  EXPECT_EQ(a.s.camera[0], -7.0f);  // nothing changed
  a.s.tracks.end = 10;
  EXPECT_EQ(zel_scene_animate(&a.s, 50.0f), ZEL_ERR);  // empty range
}

TEST(Animate, SplineAtAKeyIsExactlyThatKey) {
  AnimScene a(0, 150);
  a.camera_track({pk(0, 0, 5), pk(75, 333, -9, 4), pk(150, 40, 7)});
  EXPECT_EQ(zel_scene_animate(&a.s, 50.0f), ZEL_OK);  // frame 75
  EXPECT_EQ(a.s.camera[0], 333.0f);
  EXPECT_EQ(a.s.camera[1], -9.0f);
  EXPECT_EQ(a.s.camera[2], 4.0f);
}

TEST(Animate, BeyondTheLastKeyHoldsIt) {
  zel_scene s;
  zel_scene_init(&s);
  zel_pos_key* k = keys({pk(0, 0), pk(75, 333), pk(150, 40, 7, 8)});
  s.tracks.pos_keys = k;
  s.tracks.pos_count = 3;
  // Called with a frame directly, which skips the percent check and can go past the last key at
  // 150.
  zel_camera_animate(&s, 400.0f);
  EXPECT_EQ(s.camera[0], 40.0f);
  EXPECT_EQ(s.camera[1], 7.0f);
  EXPECT_EQ(s.camera[2], 8.0f);
  zel_scene_release(&s);
  zel_scene_free(&s);
}

TEST(Animate, CollinearEquallySpacedKeysAreLinear) {
  AnimScene a(0, 300);
  a.camera_track({pk(0, 0), pk(100, 1000), pk(200, 2000), pk(300, 3000)});
  for (float percent : {5.0f, 20.0f, 33.0f, 50.0f, 61.0f, 90.0f}) {
    // The keys rise 10 per frame and 1 percent is 3 frames: 5 percent is frame 15, so x = 150 = 5
    // × 30.
    EXPECT_NEAR(a.camera_x_at(percent), percent * 30.0f, 0.01f) << percent;
  }
}

TEST(Animate, WrappingTrackRepeats) {
  AnimScene a(0, 300);
  a.camera_track({pk(0, 0), pk(50, 500), pk(100, 0)}, ZEL_TRACK_WRAP);
  const zel_fp at30 = a.camera_x_at(10.0f);   // frame 30
  // The last key's frame, 100, is the period, so frame 130 falls back to frame 30. The percent is
  // rounded, hence the tolerance.
  const zel_fp at130 = a.camera_x_at(43.333336f);  // frame 130
  EXPECT_NEAR(at30, at130, 0.05f);
}

TEST(Animate, EmptyTracksAndZeroPeriodLeaveValuesSound) {
  AnimScene a(0, 100);
  a.s.camera[0] = 12.0f;
  a.s.roll = 3.0f;
  EXPECT_EQ(zel_scene_animate(&a.s, 50.0f), ZEL_OK);  // no keys anywhere
  EXPECT_EQ(a.s.camera[0], 12.0f);
  EXPECT_EQ(a.s.roll, 3.0f);
  // Wrapping by a last key at frame 0 has no period.
  a.camera_track({pk(0, 4), pk(0, 9)}, ZEL_TRACK_WRAP);
  // A remainder by period 0 would be NaN. Which number comes out instead is left open.
  EXPECT_FALSE(std::isnan(a.camera_x_at(50.0f)));
}

TEST(Animate, RollIsLinear) {
  AnimScene a(0, 100);
  a.s.tracks.roll_keys = keys<zel_roll_key>({{0, 100, 0, 0, 0}, {100, 300, 0, 0, 0}});
  a.s.tracks.roll_count = 2;
  EXPECT_EQ(zel_scene_animate(&a.s, 25.0f), ZEL_OK);
  EXPECT_EQ(a.s.roll, 150.0f);
}

TEST(Tcb, TensionContinuityBiasShapeTheTangents) {
  // Tension 1 on both keys: zero tangents, so u = 0.5 is the midpoint.
  const zel_fp p0[4] = {0, 0, 0, 0}, p1[4] = {10, 1, 0, 0}, p2[4] = {30, 1, 0, 0}, p3[4] = {90, 0, 0, 0};
  // With tension 0 the tangents would be (30 − 0) / 2 = 15 and (90 − 10) / 2 = 40, and the value
  // at 0.5 would be 20 + (15 − 40) / 8 = 16.875.
  zel_fp out;
  zel_tcb(p0, p1, p2, p3, &out, 0.5f, 1);
  EXPECT_EQ(out, 20.0f);
  zel_tcb(p0, p1, p2, p3, &out, 0.0f, 1);
  EXPECT_EQ(out, 10.0f);
  zel_tcb(p0, p1, p2, p3, &out, 1.0f, 1);
  EXPECT_EQ(out, 30.0f);
}

TEST(NodeAnimate, RotationTrackHalfway) {
  zel_scene s;
  zel_scene_init(&s);
  s.tracks.end = 30;
  zel_node* n = add_node(s);
  zel_fp id[16], quarter[16];
  zel_init_qmatr(id);
  zel_init_qmatr(quarter);
  zel_calc_qrot(quarter, 0, 0, 256);
  n->rot_keys = keys({rk(0, 0, 0, 0, id), rk(30, 0, 0, 256, quarter)});
  n->rot_count = 2;
  n->pos_keys = keys({pk(0, 0)});
  n->pos_count = 1;

  zel_fp half[16];
  zel_init_qmatr(half);
  zel_calc_qrot(half, 0, 0, 128);
  // Frame 15 is half of 30, so the angle is 128 of the 256 units.
  zel_node_animate(n, 15.0f);
  for (int k = 0; k < 16; k++) EXPECT_EQ(n->object->omatr[k], half[k]) << k;
  for (float frame : {30.0f, 45.0f}) {
    zel_node_animate(n, frame);
    for (int k = 0; k < 16; k++) EXPECT_EQ(n->object->omatr[k], quarter[k]) << frame << " " << k;
  }
  zel_scene_release(&s);
  zel_scene_free(&s);
}

TEST(NodeAnimate, PivotStaysInPlace) {
  zel_scene s;
  zel_scene_init(&s);
  zel_node* n = add_node(s);
  n->object->pivot[0] = 512;
  n->object->pivot[1] = -256;
  zel_fp id[16], quarter[16];
  zel_init_qmatr(id);
  zel_init_qmatr(quarter);
  zel_calc_qrot(quarter, 0, 0, 256);
  n->rot_keys = keys({rk(0, 0, 0, 0, id), rk(30, 0, 0, 256, quarter)});
  n->rot_count = 2;
  // 12 / 30 of a quarter turn is 36 degrees. Turning about the origin would move the pivot;
  // turning about the pivot maps it onto itself.
  zel_node_animate(n, 12.0f);
  zel_fp p[3] = {512, -256, 0}, q[3];
  zel_transf_vects(1, n->object->omatr, p, q);
  EXPECT_NEAR(q[0], 512.0f, 1e-3f);
  EXPECT_NEAR(q[1], -256.0f, 1e-3f);
  zel_scene_release(&s);
  zel_scene_free(&s);
}

TEST(NodeAnimate, PositionRelativeToKeyZeroUnlessNoVertices) {
  zel_scene s;
  zel_scene_init(&s);
  zel_node* mesh = add_node(s, -1, 1);
  zel_node* dummy = add_node(s, -1, 0);
  for (zel_node* n : {mesh, dummy}) {
    n->pos_keys = keys({pk(0, 100, 200, 300), pk(10, 110, 200, 300)});
    n->pos_count = 2;
    // The mesh gets the difference to key 0, 110 − 100 = 10; the object without vertices gets the
    // key itself, 110.
    zel_node_animate(n, 10.0f);
  }
  EXPECT_EQ(mesh->object->omatr[3], 10.0f);
  EXPECT_EQ(mesh->object->omatr[7], 0.0f);
  EXPECT_EQ(dummy->object->omatr[3], 110.0f);
  EXPECT_EQ(dummy->object->omatr[11], 300.0f);
  EXPECT_EQ(mesh->object->d[0], 0.0f);
  zel_scene_release(&s);
  zel_scene_free(&s);
}

TEST(NodeAnimate, NestedNodeMovesAlongItsMeshAxes) {
  zel_scene s;
  zel_scene_init(&s);
  add_node(s, 0);
  zel_node* child = add_node(s, 1);
  ASSERT_NE(child->parent, nullptr);
  // Mesh axes: a quarter turn about z.
  zel_obj* o = child->object;
  zel_init_qmatr(o->mmatr);
  zel_calc_qrot(o->mmatr, 0, 0, 256);
  child->pos_keys = keys({pk(0, 0), pk(10, 100)});
  child->pos_count = 2;
  zel_node_animate(child, 10.0f);
  // M = A·T(d − key 0)·Aᵀ: the move (100, 0, 0) through the mesh axes.
  EXPECT_NEAR(o->omatr[3], o->mmatr[0] * 100.0f, 1e-3f);
  // The quarter turn makes mmatr[0] about 0 and mmatr[4] −1, so the move along x becomes (0, −100,
  // 0).
  EXPECT_NEAR(o->omatr[7], o->mmatr[4] * 100.0f, 1e-3f);
  EXPECT_NEAR(o->omatr[0], 1.0f, 1e-6f);
  EXPECT_NEAR(o->omatr[1], 0.0f, 1e-6f);
  zel_scene_release(&s);
  zel_scene_free(&s);
}

TEST(NodeAnimate, SingleKeysKeepTheMatrix) {
  zel_scene s;
  zel_scene_init(&s);
  s.tracks.end = 10;
  zel_node* n = add_node(s);
  n->pos_keys = keys({pk(0, 50)});
  n->pos_count = 1;
  n->object->omatr[3] = 5.0f;
  // One key is no motion, so omatr keeps the 5 set by hand instead of going to 50 or 0.
  EXPECT_EQ(zel_scene_animate(&s, 50.0f), ZEL_OK);
  EXPECT_EQ(n->object->omatr[3], 5.0f);
  EXPECT_EQ(n->object->omatr[0], 1.0f);
  zel_scene_release(&s);
  zel_scene_free(&s);
}
