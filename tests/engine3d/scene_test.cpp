/*
 * Checks the life of scenes and mesh objects: adding, copying, iterating, removing and freeing,
 * and the values derived from a mesh. A scene's list holds nodes that point at objects, and
 * sharedat[ZEL_SHARE_OBJ] counts an object's list entries; while it is above 0, zel_free_object
 * leaves the object alone. The tests therefore leave listed objects to the teardown in SceneGuard
 * and free by hand those that were removed or never added. The projection size and the user count
 * are global and outlast a single scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zelsys.h"

namespace {

// A scene that is released and freed when the test ends.
struct SceneGuard {
  zel_scene s;
  // The ASSERT macros of gtest need a function returning void, so a constructor has to use EXPECT.
  SceneGuard() { EXPECT_EQ(zel_scene_init(&s), ZEL_OK); }
  ~SceneGuard() {
    zel_scene_release(&s);
    zel_scene_free(&s);
  }
};

zel_obj* object(int vc = 3, int fc = 1) {
  zel_obj* o = zel_alloc_object(vc, fc, 0);
  EXPECT_NE(o, nullptr);
  return o;
}

// Counts from 1, so that 0 can stand for a node that is not in the list.
int position_of(const zel_scene& s, const zel_node* n) {
  int k = 1;
  for (const zel_node* p = s.list->first; p; p = p->next, k++) {
    if (p == n) return k;
  }
  return 0;
}

}  // namespace

TEST(Scene, InitDefaultsAndUserCount) {
  const int before = zel_users;
  {
    SceneGuard g;
    EXPECT_EQ(zel_users, before + 1);
    EXPECT_EQ(g.s.width, 320);
    EXPECT_EQ(g.s.height, 200);
    EXPECT_EQ(g.s.depth, 8);
    EXPECT_EQ(g.s.aspect, 256);
    ASSERT_NE(g.s.list, nullptr);
    EXPECT_EQ(g.s.list->count, 0);
    EXPECT_EQ(g.s.camera_matrix[0], 1.0f);
    EXPECT_EQ(g.s.camera_matrix[15], 1.0f);
    // The engine started: the rasterizer's tables are built.
    EXPECT_EQ(zel_shade_table[255 * 256 + 255], 254);
  }
  EXPECT_EQ(zel_users, before);
  EXPECT_EQ(zel_scene_init(nullptr), ZEL_ERR);
  zel_scene_free(nullptr);
}

TEST(Scene, ParentsFollowHierarchyNumbers) {
  SceneGuard g;
  const int numbers[] = {-1, 6, 7, 8, 7, 6};
  // The parent is the nearest earlier node with a smaller number: for the fifth node, 7, the
  // search passes 8 and 7 and stops at 6, position 2. Gaps such as −1 to 6 do not matter.
  const int parents[] = {0, 1, 2, 3, 2, 1};  // list positions from 1; 0 = none
  for (int h : numbers) ASSERT_EQ(zel_scene_add(&g.s, object(), h), ZEL_OK);
  EXPECT_EQ(g.s.list->count, 6);
  int k = 0;
  for (const zel_node* n = g.s.list->first; n; n = n->next, k++) {
    EXPECT_EQ(n->hierarchy, numbers[k]);
    EXPECT_EQ(n->parent ? position_of(g.s, n->parent) : 0, parents[k]) << "node " << k + 1;
    EXPECT_EQ(n->object->sharedat[ZEL_SHARE_OBJ], 1);
  }
  EXPECT_EQ(zel_scene_add(&g.s, nullptr, 0), ZEL_ERR);
  zel_obj* loose = object();
  EXPECT_EQ(zel_scene_add(nullptr, loose, 0), ZEL_ERR);
  // A refused add takes no ownership, so the object is still the test's to free.
  zel_free_object(loose);
}

TEST(Scene, CopySeesTheSameObjects) {
  SceneGuard g;
  zel_scene copy;
  // The copy shares the list, so an object added through either scene appears in both, in the
  // order of adding.
  ASSERT_EQ(zel_scene_copy(&copy, &g.s), ZEL_OK);
  zel_obj* a = object();
  zel_obj* b = object();
  zel_scene_add(&g.s, a, -1);
  zel_scene_add(&copy, b, -1);
  for (zel_scene* s : {&g.s, &copy}) {
    zel_scene_rewind(s);
    EXPECT_EQ(zel_scene_next(s), a);
    EXPECT_EQ(zel_scene_next(s), b);
    EXPECT_EQ(zel_scene_next(s), nullptr);
  }
  EXPECT_EQ(zel_scene_copy(nullptr, &g.s), ZEL_ERR);
  EXPECT_EQ(zel_scene_copy(&copy, nullptr), ZEL_ERR);
}

TEST(Scene, RemovingAParentHandsItsChildrenOn) {
  SceneGuard g;
  zel_obj* o[3] = {object(), object(), object()};
  zel_scene_add(&g.s, o[0], -1);
  zel_scene_add(&g.s, o[1], 0);
  zel_scene_add(&g.s, o[2], 1);
  zel_scene_remove(&g.s, o[1]);
  EXPECT_EQ(g.s.list->count, 2);
  // The last node must now point at the first; its old parent node is gone and the pointer would
  // dangle.
  EXPECT_EQ(g.s.list->first->next->parent, g.s.list->first);
  EXPECT_EQ(o[1]->sharedat[ZEL_SHARE_OBJ], 0);
  zel_free_object(o[1]);
}

TEST(Scene, RemovingTheCursorNodeKeepsIterationGoing) {
  SceneGuard g;
  zel_obj* o[3] = {object(), object(), object()};
  for (zel_obj* x : o) zel_scene_add(&g.s, x, -1);
  zel_scene_rewind(&g.s);
  EXPECT_EQ(zel_scene_next(&g.s), o[0]);
  // This removes the node just returned. The next call must still yield o[1], neither skipping it
  // nor reading the removed node.
  zel_scene_remove(&g.s, o[0]);
  zel_free_object(o[0]);
  EXPECT_EQ(zel_scene_next(&g.s), o[1]);
  EXPECT_EQ(zel_scene_next(&g.s), o[2]);
  EXPECT_EQ(zel_scene_next(&g.s), nullptr);
}

TEST(Scene, FreeingAnObjectInAListWaitsForItsRemoval) {
  SceneGuard g;
  zel_obj* o = object();
  zel_scene_add(&g.s, o, -1);
  zel_free_object(o);  // still listed: nothing happens
  EXPECT_EQ(g.s.list->count, 1);
  // Reading o here is valid only because the call above freed nothing.
  EXPECT_EQ(o->sharedat[ZEL_SHARE_OBJ], 1);
  zel_scene_remove(&g.s, o);
  zel_free_object(o);  // released now (the leak checker would see it otherwise)
  EXPECT_EQ(g.s.list->count, 0);
}

TEST(Scene, FreeObjectDropsTextureReferences) {
  Texture shared = zel_alloc_texture(32);
  Texture own = zel_alloc_texture(32);
  zel_add_texture(shared);
  zel_add_texture(shared);
  zel_add_texture(own);
  zel_obj* o = object();
  o->texture = shared;
  o->env = own;
  zel_free_object(o);  // own: last reference, released; shared: one left
  // Drops the second of two references. The count reaches 0, but the texture itself is freed by
  // the next call.
  EXPECT_EQ(zel_del_texture(shared), 0);
  zel_free_texture(shared);
}

TEST(Scene, ViewportAndDepthBuffer) {
  SceneGuard g;
  ASSERT_EQ(zel_scene_depth_buffer(&g.s, 1), ZEL_OK);
  ASSERT_NE(g.s.zbuffer, nullptr);
  ASSERT_EQ(zel_scene_depth_buffer(&g.s, 1), ZEL_OK);  // a second "on" replaces it
  struct Case { int w, h, depth, result; };
  const Case cases[] = {{641, 200, 32, ZEL_ERR}, {320, 0, 32, ZEL_ERR}, {320, 240, 7, ZEL_ERR},
                        {640, 480, 8, ZEL_OK},   {320, 240, 32, ZEL_OK}};
  for (const Case& c : cases) {
    // A plain struct copy: it keeps the old buffer pointer, so the check below shows that a
    // refused size did not replace the buffer.
    const zel_scene before = g.s;
    EXPECT_EQ(zel_scene_set_viewport(&g.s, c.w, c.h, c.depth), c.result) << c.w << "x" << c.h << "x" << c.depth;
    if (c.result == ZEL_ERR) {
      EXPECT_EQ(g.s.width, before.width);
      EXPECT_EQ(g.s.zbuffer, before.zbuffer);
    } else {
      EXPECT_EQ(g.s.width, c.w);
      EXPECT_EQ(zel_proj_width, c.w);
      EXPECT_EQ(zel_proj_height, c.h);
      // The buffer matches the new size: its last float is writable and zero.
      ASSERT_NE(g.s.zbuffer, nullptr);
      EXPECT_EQ(g.s.zbuffer[c.w * c.h - 1], 0.0f);
    }
  }
  EXPECT_EQ(zel_scene_depth_buffer(&g.s, 0), ZEL_OK);
  EXPECT_EQ(g.s.zbuffer, nullptr);
  // The projection size is global, so the default is put back for later tests.
  zel_scene_set_viewport(&g.s, 320, 200, 8);
}

TEST(Scene, ReleaseFreesTracksAndDepthBuffer) {
  SceneGuard g;
  zel_scene_add(&g.s, object(), -1);
  zel_node* n = g.s.list->first;
  n->pos_keys = static_cast<zel_pos_key*>(std::calloc(2, sizeof(zel_pos_key)));
  n->pos_count = 2;
  n->rot_keys = static_cast<zel_rot_key*>(std::calloc(2, sizeof(zel_rot_key)));
  n->rot_count = 2;
  g.s.tracks.roll_keys = static_cast<zel_roll_key*>(std::calloc(1, sizeof(zel_roll_key)));
  g.s.tracks.roll_count = 1;
  zel_scene_depth_buffer(&g.s, 1);
  // SceneGuard releases once more at the end, so pointers have to be cleared here or the arrays
  // would be freed twice.
  zel_scene_release(&g.s);
  EXPECT_EQ(n->pos_keys, nullptr);
  EXPECT_EQ(n->rot_count, 0);
  EXPECT_EQ(g.s.tracks.roll_keys, nullptr);
  EXPECT_EQ(g.s.zbuffer, nullptr);
}

TEST(Object, AllocLimits) {
  struct Case { int vc, fc, tex; bool ok; };
  // 65536 faces is the largest count accepted; zero vertices and faces are allowed, negative
  // counts are not.
  const Case cases[] = {{3, 65536, 0, true}, {3, 65537, 0, false}, {-1, 1, 0, false},
                        {3, -1, 0, false},   {0, 0, 0, true},      {4, 2, 1, true}};
  for (const Case& c : cases) {
    zel_obj* o = zel_alloc_object(c.vc, c.fc, c.tex);
    EXPECT_EQ(o != nullptr, c.ok) << c.vc << " " << c.fc;
    if (!o) continue;
    EXPECT_EQ(o->vertices, c.vc);
    EXPECT_EQ(o->faces, c.fc);
    EXPECT_EQ(o->tcoord != nullptr, c.tex && c.vc > 0);
    EXPECT_EQ(o->normal, nullptr);
    EXPECT_EQ(o->ncoord, nullptr);
    zel_free_object(o);
  }
}

TEST(Object, InitSwapsWindingAndMeasuresRadius) {
  zel_obj* o = zel_alloc_object(3, 1, 0);
  const zel_fp v[9] = {300, 0, 0, 0, 100, 0, 0, 0, 100};
  std::memcpy(o->vertex, v, sizeof v);
  const int f[4] = {0, 1, 2, -1};
  std::memcpy(o->face, f, sizeof f);
  zel_init_qmatr(o->mmatr);
  o->mmatr[3] = -100.0f;  // mesh origin at x = 100 (× 256 units)
  o->w[2] = 5.0f;
  zel_init_object(o);
  // Slots 0 and 2 trade places, which reverses the winding; the −1 in slot 3 marks a triangle and
  // stays.
  EXPECT_EQ(o->face[0], 2);
  EXPECT_EQ(o->face[2], 0);
  EXPECT_EQ(o->face[3], -1);
  EXPECT_EQ(o->colour, 0x808080u);
  EXPECT_EQ(o->type, ZEL_FLAT);
  EXPECT_EQ(o->objdist, -5.0f);
  // The radius is the largest distance plus 1: 200 + 1. The other two vertices are only about 141
  // away, and the empty mesh below gets 0 + 1.
  EXPECT_EQ(o->maxvtxlen, 201.0f);  // vertex 0: 300 − 100 from the mesh origin
  ASSERT_NE(o->normal, nullptr);
  ASSERT_NE(o->ncoord, nullptr);
  zel_free_object(o);

  zel_obj* empty = zel_alloc_object(0, 0, 0);
  zel_init_object(empty);
  EXPECT_EQ(empty->maxvtxlen, 1.0f);
  EXPECT_EQ(empty->normal, nullptr);
  zel_free_object(empty);
}

TEST(Object, VertexNormalAveragesOnlyFifteenFaces) {
  // Vertex 0 lies on 20 faces: the first 15 face +z, the last 5 face −z.
  zel_obj* o = zel_alloc_object(3, 20, 0);
  const zel_fp v[9] = {0, 0, 0, 256, 0, 0, 0, 256, 0};
  std::memcpy(o->vertex, v, sizeof v);
  for (int f = 0; f < 20; f++) {
    const int up[4] = {0, 1, 2, -1}, down[4] = {0, 2, 1, -1};
    std::memcpy(o->face + f * 4, f < 15 ? up : down, sizeof up);
  }
  ASSERT_EQ(zel_calc_normals(o), ZEL_OK);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(o->normal[i * 3], 0.0f);
    EXPECT_EQ(o->normal[i * 3 + 1], 0.0f);
    // Counting all 20 faces would give (15 − 5) / 20 of the full length, 15488; stopping at 15
    // gives the full 30976.
    EXPECT_EQ(o->normal[i * 3 + 2], 30976.0f) << "vertex " << i;
  }
  zel_free_object(o);
}

TEST(Object, NormalsAreMeansNotRenormalised) {
  // Vertex 0 on two faces at right angles: the mean is shorter than 30,976.
  zel_obj* o = zel_alloc_object(4, 2, 0);
  const zel_fp v[12] = {0, 0, 0, 256, 0, 0, 0, 256, 0, 0, 0, 256};
  std::memcpy(o->vertex, v, sizeof v);
  const int f[8] = {0, 1, 2, -1, 0, 3, 1, -1};  // normals +z and +y
  std::memcpy(o->face, f, sizeof f);
  ASSERT_EQ(zel_calc_normals(o), ZEL_OK);
  EXPECT_EQ(o->normal[0], 0.0f);
  // (0 + 30976) / 2 = 15488 on both axes, a length of about 21903.
  EXPECT_EQ(o->normal[1], 15488.0f);
  EXPECT_EQ(o->normal[2], 15488.0f);
  zel_free_object(o);
}

TEST(Object, FacesOutsideTheMeshTakeNoPart) {
  zel_obj* o = zel_alloc_object(3, 3, 0);
  const zel_fp v[9] = {0, 0, 0, 256, 0, 0, 0, 256, 0};
  std::memcpy(o->vertex, v, sizeof v);
  const int f[12] = {0, 1, 2, -1, 0, 2, 7, -1, 0, 2, 1, 3};  // index 7 and slot-3 index 3 do not exist
  std::memcpy(o->face, f, sizeof f);
  // The second argument is an offset into the face array, four ints per face, not a face number.
  EXPECT_TRUE(zel_face_in_mesh(o, 0));
  EXPECT_FALSE(zel_face_in_mesh(o, 4));
  EXPECT_FALSE(zel_face_in_mesh(o, 8));
  ASSERT_EQ(zel_calc_normals(o), ZEL_OK);
  // The third face has the opposite winding; counting it would cancel the first and give 0.
  EXPECT_EQ(o->normal[2], 30976.0f);  // only the first face counts
  zel_free_object(o);
}
