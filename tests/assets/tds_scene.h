/*
 * Builds a complete 3D Studio file in memory by nesting chunks: each function returns finished
 * bytes that its caller wraps in a larger chunk, up to scene_file. Lengths are worked out from the
 * bodies, so a part can grow without any other number changing. Scene is the receiving side: it
 * holds the zel_scene a reader fills and gives the tests its node list by position.
 */
#pragma once
// The reader tests' 3D Studio file: a cube with a mesh matrix, a pyramid with
// mapping coordinates, two cameras, and a keyframer with a hierarchy, pivots,
// dummies and position, rotation and roll tracks. Values are chosen so the
// stored numbers can be worked out by hand (see the tests).
#include <cmath>
#include <numbers>

#include "tds_fixture.h"
#include "zelsys.h"

namespace tds_fixture {

inline constexpr float PI_F = std::numbers::pi_v<float>;

// Corners (1, 2, 3) ± (1, 1, 1): with the mesh origin (1, 2, 3) every corner
// lies 256·√3 from it.
inline Bytes cube_mesh() {
  // x varies slowest and z fastest, so a corner's index is 4·(x high) + 2·(y high) + (z high).
  // Index 5 is (2, 1, 4). The face list below depends on this order.
  std::vector<Vec3> v;
  for (float x : {0.0f, 2.0f})
    for (float y : {1.0f, 3.0f})
      for (float z : {2.0f, 4.0f}) v.push_back({x, y, z});
  const std::vector<Face> faces = {{0, 1, 2, 7}, {1, 3, 2, 7}, {4, 6, 5, 7}, {5, 6, 7, 7},
                                   {0, 4, 1, 7}, {1, 4, 5, 7}, {2, 3, 6, 7}, {3, 7, 6, 7},
                                   {0, 2, 4, 7}, {2, 6, 4, 7}, {1, 5, 3, 7}, {3, 5, 7, 7}};
  // The matrix is three axis rows, here a quarter turn about z, followed by the origin (1, 2, 3).
  return chunk(0x4100, {vertex_list(v), face_list(faces, "BOX MAT"),
                        mesh_matrix({0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 2, 3})});
}

inline Bytes pyramid_mesh() {
  const std::vector<Vec3> v = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 2}};
  // Four sides meet at the apex, vertex 4; the last two triangles close the square base.
  const std::vector<Face> faces = {{0, 1, 4, 3}, {1, 2, 4, 3}, {2, 3, 4, 3},
                                   {3, 0, 4, 3}, {0, 2, 1, 3}, {0, 3, 2, 3}};
  return chunk(0x4100, {vertex_list(v), face_list(faces, "ruska"),
                        mapping({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.25f}})});
}

inline Bytes editor_body() {
  // Meshes, cameras and a light are interleaved, so an object's place in the file differs from its
  // place among objects of its own kind.
  return cat({chunk(0x3D3E, u32(3)),
                        chunk(0xAFFF, chunk(0xA000, str("BOX MAT"))),
                        named_object("Cube", {cube_mesh()}),
                        named_object("Camera01", {camera({10, -20, 30}, {0, 0, 5}, 45)}),
                        named_object("Pyramid", {pyramid_mesh()}),
                        named_object("Light01", {chunk(0x4600, floats({0, 0, 100}))}),
                        named_object("Camera02", {camera({1, 1, 1}, {0, 0, 0}, -90)})});
}
inline Bytes editor() { return chunk(0x3D3D, editor_body()); }

// extras must hold one float for each bit set in spline, lowest bit first; track writes them
// unchecked.
inline Key pos_key(int frame, Vec3 v, int spline = 0, std::vector<float> extras = {}) {
  return {frame, spline, std::move(extras), {v[0], v[1], v[2]}};
}
inline Key rot_key(int frame, float angle, Vec3 axis, int spline = 0, std::vector<float> extras = {}) {
  return {frame, spline, std::move(extras), {angle, axis[0], axis[1], axis[2]}};
}

inline Bytes object_node(const std::string& name, int parent, std::initializer_list<Bytes> rest) {
  return chunk(0xB002, cat({node_header(name, parent), cat(rest)}));
}

inline Bytes dummy_node(const std::string& inst, int parent, float x) {
  // Dummies share this one node name; only the instance name and the x position tell them apart.
  return object_node("$$$DUMMY", parent,
                     {instance(inst), position_track({pos_key(0, {x, 0, 0})}),
                      rotation_track({rot_key(0, 0, {0, 0, 1})})});
}

inline Bytes keyframer() {
  // A parent of -1 is stored as the 16 bits 0xFFFF. Spline values pair with extras in bit order: 1
  // | 4 | 8 with {0.5, -0.25, 1} is tension 0.5, bias -0.25 and ease to 1, while 16 | 1 with
  // {0.25, 9} is tension 0.25 and ease from 9, however the bits are written. Roll values are
  // degrees, rotation angles radians. The zero-filled 0xB023 chunk stands between the camera's
  // position and roll tracks, so the roll track is found only by stepping over it correctly.
  return chunk(
      0xB000,
      {kf_header(), frame_range(0, 100),
       chunk(0xB003, {node_header("Camera01", -1),
                      position_track({pos_key(0, {1, 2, 3}),
                                      pos_key(50, {4, 5, 6}, 1 | 4 | 8, {0.5f, -0.25f, 1.0f})}),
                      chunk(0xB023, zeros(20)),
                      roll_track({{0, 0, {}, {90}}, {100, 2, {0.5f}, {-45}}})}),
       chunk(0xB004, {node_header("Camera01", -1), position_track({pos_key(0, {0, 0, 5})}, 3)}),
       object_node("Cube", -1,
                   {pivot({0.5f, 0, -1}),
                    position_track({pos_key(0, {1, 2, 3}), pos_key(40, {1, 2, 13}, 2, {0.75f})}),
                    rotation_track({rot_key(0, PI_F, {0, 0, 1}), rot_key(30, PI_F / 2, {0, 0, 1}),
                                    rot_key(60, PI_F / 2, {1, 0, 0}, 16 | 1, {0.25f, 9.0f})}),
                    chunk(0xB022, zeros(30))}),
       object_node("Pyramid", 0,
                   {position_track({pos_key(0, {0, 0, 0})}), rotation_track({rot_key(0, 0, {0, 0, 1})})}),
       chunk(0xB005, {node_header("Light01", -1)}),
       dummy_node("Helper", 1, 1), dummy_node("Tail1", -1, 2), dummy_node("Tail2", -1, 3),
       dummy_node("Tail3", -1, 4)});
}

inline Bytes scene_file() { return chunk(0x4D4D, {chunk(0x0002, u32(3)), editor(), keyframer()}); }

// A scene initialised for one test and released after it (unless a reader
// freed it already).
struct Scene {
  zel_scene s{};
  Scene() { zel_scene_init(&s); }
  ~Scene() {
    // A null list means the scene was already freed, so neither call may run again.
    if (s.list) {
      zel_scene_release(&s);
      zel_scene_free(&s);
    }
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  zel_node* node(int i) const {
    // Gives null when i is past the end or the list is gone; a negative i gives the first node.
    zel_node* n = s.list ? s.list->first : nullptr;
    while (n && i-- > 0) n = n->next;
    return n;
  }
  int count() const { return s.list ? s.list->count : 0; }
};

}  // namespace tds_fixture
