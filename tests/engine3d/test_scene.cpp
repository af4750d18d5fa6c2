/*
 * Builds a small scene in memory, animates it to a point of its range, renders it and turns the
 * pixels into a PGM or PPM byte stream. The mesh helpers work in file units and fix the face
 * windings before make_object scales the vertices by U. render_test_frame joins the parts:
 * viewport and target first, then objects, materials and key tracks, with rendering only once the
 * animation step succeeded. The pixels are copied out before the scene is released.
 */
#include "test_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "zelsys.h"

namespace {

constexpr float U = 256.0f;  // file unit

zel_pos_key pos_key(int frame, float x, float y, float z) {
  return {frame, x * U, y * U, z * U, 0.0f, 0.0f, 0.0f};
}

// Copies the keys bytewise into a malloc block, so T must be trivially copyable and the block has
// to go back through free. The length is not stored, so each caller sets the matching count by
// hand.
template <class T>
T* copy_keys(std::initializer_list<T> keys) {
  auto* out = static_cast<T*>(std::malloc(keys.size() * sizeof(T)));
  std::memcpy(out, keys.begin(), keys.size() * sizeof(T));
  return out;
}

// Faces are given in any winding; each is turned so that, once
// zel_init_object has swapped slots 0 and 2, its normal points into the
// object (the engine's convention for a face seen from outside).
void orient_faces(const std::vector<float>& v, std::vector<int>& faces, const float centre[3]) {
  for (std::size_t f = 0; f < faces.size(); f += 4) {
    int* s = &faces[f];
    const int count = s[3] < 0 ? 3 : 4;
    float mid[3] = {0, 0, 0};
    for (int k = 0; k < count; k++) {
      for (int c = 0; c < 3; c++) mid[c] += v[s[k] * 3 + c] / count;
    }
    // The slots are read as 2, 1, 0 to get the normal as it will be after the swap in
    // zel_init_object.
    const float* p0 = &v[s[2] * 3];
    const float* p1 = &v[s[1] * 3];
    const float* p2 = &v[s[0] * 3];
    const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    // Positive when the normal points away from centre. For cube corners 0, 1, 2 the normal is (0,
    // 0, -1600) and the face middle has z -20, so out is 32000 and the triangle is turned to 2, 1,
    // 0.
    const float out = n[0] * (mid[0] - centre[0]) + n[1] * (mid[1] - centre[1]) + n[2] * (mid[2] - centre[2]);
    if (out > 0) {
      // A triangle swaps its ends only, since reversing all four slots would move the -1 marker to
      // the front.
      if (count == 3) std::swap(s[0], s[2]);
      else std::reverse(s, s + 4);
    }
  }
}

zel_obj* make_object(const std::vector<float>& verts, const std::vector<int>& faces, bool tex) {
  const int vc = static_cast<int>(verts.size() / 3), fc = static_cast<int>(faces.size() / 4);
  zel_obj* o = zel_alloc_object(vc, fc, tex ? 1 : 0);
  for (int k = 0; k < vc * 3; k++) o->vertex[k] = verts[k] * U;
  std::memcpy(o->face, faces.data(), faces.size() * sizeof(int));
  zel_init_qmatr(o->mmatr);
  return o;
}

zel_obj* make_cube() {
  const std::vector<float> v = {-20, -20, -20, 20, -20, -20, 20, 20, -20, -20, 20, -20,
                                -20, -20, 20,  20, -20, 20,  20, 20, 20,  -20, 20, 20};
  const std::vector<int> quads = {0, 1, 2, 3, 4, 7, 6, 5, 0, 4, 5, 1, 1, 5, 6, 2, 2, 6, 7, 3, 3, 7, 4, 0};
  std::vector<int> faces;
  for (int q = 0; q < 6; q++) {
    const int* s = &quads[q * 4];
    // Each quad is cut along the diagonal from its first to its third corner, which gives 12
    // triangles.
    for (int k : {s[0], s[1], s[2], -1, s[0], s[2], s[3], -1}) faces.push_back(k);
  }
  const float centre[3] = {0, 0, 0};
  orient_faces(v, faces, centre);
  zel_obj* o = make_object(v, faces, true);
  for (int i = 0; i < 8; i++) {
    const bool x = v[i * 3] > 0, y = v[i * 3 + 1] > 0, z = v[i * 3 + 2] > 0;
    o->tcoord[i * 2] = x ? 65536.0f : 0.0f;
    // Testing y against z makes v change along both y and z edges: corner (20, 20, -20) gets 65536
    // and (20, 20, 20) gets 0.
    o->tcoord[i * 2 + 1] = y != z ? 65536.0f : 0.0f;
  }
  return o;
}

zel_obj* make_pyramid() {
  const std::vector<float> v = {-15, -15, 0, 15, -15, 0, 15, 15, 0, -15, 15, 0, 0, 0, 30};
  std::vector<int> faces = {0, 1, 4, -1, 1, 2, 4, -1, 2, 3, 4, -1, 3, 0, 4, -1, 0, 1, 2, 3};
  // The centre must lie inside the solid. With the origin, which is the middle of the base, out
  // would be 0 for the base and its winding would stay undecided.
  const float centre[3] = {0, 0, 10};
  orient_faces(v, faces, centre);
  return make_object(v, faces, false);
}

// A 5 × 5 grid of quads below the objects, reaching behind the camera.
zel_obj* make_ground() {
  std::vector<float> v;
  for (int r = 0; r <= 5; r++) {
    for (int c = 0; c <= 5; c++) {
      v.push_back(-160.0f + 80.0f * c);
      v.push_back(-160.0f + 80.0f * r);
      v.push_back(-80.0f);
    }
  }
  std::vector<int> faces;
  for (int r = 0; r < 5; r++) {
    for (int c = 0; c < 5; c++) {
      // Rows hold 6 vertices, so the cell at r = 1, c = 2 starts at 8 and its outline is 8, 9, 15,
      // 14.
      const int a = r * 6 + c;
      for (int k : {a, a + 1, a + 7, a + 6}) faces.push_back(k);
    }
  }
  const float centre[3] = {40, 40, -1000};  // seen from above
  orient_faces(v, faces, centre);
  return make_object(v, faces, false);
}

Texture checker(int depth) {
  Texture t = zel_alloc_texture(depth);
  for (int y = 0; y < 256; y++) {
    for (int x = 0; x < 256; x++) {
      const bool dark = ((x >> 5) ^ (y >> 5)) & 1;
      if (depth == 8) {
        static_cast<std::uint8_t*>(t)[y * 256 + x] = dark ? 40 : 200;
      } else {
        // Light squares carry x in the low byte, so a sideways shift in the mapping changes pixel
        // values even inside a square. x stays below 256 and cannot spill into the next byte.
        static_cast<std::uint32_t*>(t)[y * 256 + x] =
            dark ? 0x00203060u : static_cast<std::uint32_t>(0x00E0C000u | x);
      }
    }
  }
  std::snprintf(zel_texture_name(t), ZEL_TEXNAME, "checker");
  zel_add_texture(t);
  return t;
}

}  // namespace

std::vector<std::uint8_t> render_test_frame(int depth, bool zbuffer, float percent) {
  const int bytes = depth == 8 ? 1 : 4;
  std::vector<std::uint32_t> target(FRAME_W * FRAME_H, 0);  // word storage suits both depths
  zel_scene scene;
  if (zel_scene_init(&scene) != ZEL_OK) return {};
  if (zel_scene_set_viewport(&scene, FRAME_W, FRAME_H, depth) != ZEL_OK) return {};
  scene.aspect = 256;
  scene.target = target.data();
  if (zbuffer && zel_scene_depth_buffer(&scene, 1) != ZEL_OK) return {};
  zel_set_shade_range(64, 192);

  zel_obj* cube = make_cube();
  zel_obj* pyramid = make_pyramid();
  zel_obj* ground = make_ground();
  // The ground goes in first because the cube's node is later fetched as the second one in the
  // list.
  zel_scene_add(&scene, ground, -1);
  zel_scene_add(&scene, cube, -1);
  zel_scene_add(&scene, pyramid, -1);
  for (zel_obj* o : {cube, pyramid, ground}) zel_init_object(o);
  cube->type = ZEL_TEXTURE;
  cube->texture = checker(depth);
  pyramid->type = ZEL_GOURAUD;
  pyramid->colour = depth == 8 ? 0x00 : 0x00C08040;
  pyramid->omatr[3] = 10.0f * U;
  pyramid->omatr[7] = 50.0f * U;
  pyramid->omatr[11] = -30.0f * U;
  ground->type = ZEL_FLAT;
  ground->colour = depth == 8 ? 0x00 : 0x0060A060;

  // The cube: still at the first key, a quarter turn about z at frame 100.
  zel_node* cube_node = scene.list->first->next;
  zel_rot_key k0{0, 0, 0, 0, 0, 0, 0, {}};
  zel_rot_key k1{100, 0, 0, 256, 0, 0, 0, {}};
  zel_init_qmatr(k0.matrix);
  zel_init_qmatr(k1.matrix);
  zel_calc_qrot(k1.matrix, 0, 0, 256);
  cube_node->rot_keys = copy_keys({k0, k1});
  cube_node->rot_count = 2;
  cube_node->pos_keys = copy_keys({pos_key(0, 0, 0, 0)});
  cube_node->pos_count = 1;

  zel_camera_tracks& t = scene.tracks;
  t.start = 0;
  t.end = 100;
  t.pos_keys = copy_keys({pos_key(0, 120, 170, -50), pos_key(50, 160, 110, -40), pos_key(100, 175, 50, -55)});
  t.pos_count = 3;
  t.target_keys = copy_keys({pos_key(0, 0, 10, -20)});
  t.target_count = 1;
  // The key type is named because T cannot be deduced from nested braces.
  t.roll_keys = copy_keys<zel_roll_key>({{0, 0, 0, 0, 0}, {100, 40, 0, 0, 0}});
  t.roll_count = 2;

  std::vector<std::uint8_t> frame;
  if (zel_scene_animate(&scene, percent) == ZEL_OK) {
    zel_scene_render(&scene);
    frame.resize(static_cast<std::size_t>(FRAME_W) * FRAME_H * bytes);
    // The target has 64000 bytes, one word per pixel. At depth 8 the frame is its first 16000
    // bytes, at depth 32 all of it.
    std::memcpy(frame.data(), target.data(), frame.size());
  }
  zel_scene_release(&scene);
  zel_scene_free(&scene);
  return frame;
}

std::string fixture_name(int depth, bool zbuffer) {
  return std::string("frame") + (depth == 8 ? "8" : "32") + (zbuffer ? "z" : "") + (depth == 8 ? ".pgm" : ".ppm");
}

std::vector<std::uint8_t> encode_fixture(int depth, const std::vector<std::uint8_t>& frame) {
  char head[32];
  const int len = std::snprintf(head, sizeof head, "%s\n%d %d\n255\n", depth == 8 ? "P5" : "P6", FRAME_W, FRAME_H);
  // snprintf's length leaves out the terminating zero, so the pixels follow directly after the
  // last newline of the header.
  std::vector<std::uint8_t> out(head, head + len);
  if (depth == 8) {
    out.insert(out.end(), frame.begin(), frame.end());
  } else {
    // Shifting the whole word gives red, green, blue on any byte order: 0x00C08040 becomes C0, 80,
    // 40. A trailing partial word would be dropped.
    for (std::size_t i = 0; i + 4 <= frame.size(); i += 4) {
      std::uint32_t p;
      std::memcpy(&p, &frame[i], 4);
      out.push_back(static_cast<std::uint8_t>(p >> 16));
      out.push_back(static_cast<std::uint8_t>(p >> 8));
      out.push_back(static_cast<std::uint8_t>(p));
    }
  }
  return out;
}
