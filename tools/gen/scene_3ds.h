#pragma once
// A Scene as a 3D Studio file (little-endian chunks: 2-byte id, 4-byte
// length counting the 6 header bytes), and a walk over such a file that
// repeats the demo reader's chunk searches with bounds checks.
//
// Layout: main 0x4D4D { version 0x0002, keyframer 0xB000, editor 0x3D3D }.
// The demo reader's searches carry byte budgets larger than the bytes left in
// their parent, so they can step over the parent's end: the keyframer comes
// first and is smaller than the editor (whose header ends the node scan), and
// an ambient-light chunk closes the editor (it ends a mesh's search for an
// absent chunk). Camera and target nodes come before the object nodes, the
// light nodes after them. A child's position keys are relative to its parent,
// as 3D Studio readers compose them.
#include <cstdint>
#include <string>
#include <vector>

#include "scene_model.h"

std::vector<std::uint8_t> write_3ds(const Scene& scene);

// What the demo reader would take from a file.
struct WalkObject {
  std::string name, material;
  int vertices = 0, faces = 0;
  bool mapped = false;
  int parent = 0;  // the node's parent number
  int pos_keys = -1, rot_keys = -1;  // −1: the track was not found
  std::vector<float> vertex;       // 3 per vertex, file units
  std::vector<int> face;           // 3 per face, as in the file
  std::vector<float> uv;           // 2 per vertex
  float mesh_matrix[12] = {};      // x, y, z axes, origin
};
struct WalkResult {
  std::string error;  // empty when every search found its chunk within the file
  std::string camera;
  float camera_chunk[7] = {};  // position, target, bank
  int start = 0, end = 0;
  int cam_pos_keys = -1, cam_roll_keys = -1, cam_target_keys = -1;
  std::vector<WalkObject> objects;
};
WalkResult walk_3ds(const std::vector<std::uint8_t>& file);
