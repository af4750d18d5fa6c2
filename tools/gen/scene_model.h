#pragma once
// The demo's two 3D scenes as plain data, before they become 3D Studio files:
// meshes in file units (Z up), materials, keyframe tracks and one camera.
// Mesh vertices are stored where the first keys put them; each object's mesh
// origin is also its rotation centre (the pivot stays 0).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
float length(Vec3 a);
Vec3 normalized(Vec3 a);  // (0, 0, 1) for a zero vector
// Rotates v about the unit axis by angle radians (right-handed).
Vec3 rotate_about(Vec3 v, Vec3 axis, float angle);

// Faces are counter-clockwise seen from their front; uv in 0..1 of the texture.
struct Mesh {
  std::vector<Vec3> vertex;
  std::vector<std::array<std::uint16_t, 3>> face;
  std::vector<std::array<float, 2>> uv;  // empty, or one pair per vertex
};
// Appends src to dst (uv kept only when both have them or dst is empty).
void append_mesh(Mesh& dst, const Mesh& src);

struct PosKey {
  int frame;
  Vec3 p;
  float tension = 0, continuity = 0, bias = 0;
};
// Rotation since the previous key (the first key's is ignored): right-handed
// about a unit axis. Keep to one coordinate axis per key: the demo composes a
// key's turn from three separate angles.
struct RotKey {
  int frame;
  float angle;  // radians
  Vec3 axis;
};
struct RollKey {
  int frame;
  float degrees;
};

struct SceneObject {
  std::string name;      // at most 10 characters, ASCII
  std::string material;  // at most 16 characters
  Mesh mesh;
  Vec3 origin;      // mesh origin, the rotation centre
  int parent = -1;  // index of an earlier object, −1 for none
  std::vector<PosKey> pos;  // empty: one key at the origin
  std::vector<RotKey> rot;  // empty: one key, no rotation
};

struct SceneMaterial {
  std::string name;
  std::array<std::uint8_t, 3> colour;
  std::string texture;     // map file name or empty
  std::string reflection;  // environment map file name or empty
  bool two_sided = false;
};

struct SceneLight {
  std::string name;
  Vec3 pos;
  std::array<float, 3> colour;
};

struct SceneCamera {
  std::string name;
  float lens = 35;  // millimetres
  std::vector<PosKey> pos, target;
  std::vector<RollKey> roll;
};

struct Scene {
  std::vector<SceneMaterial> materials;
  std::vector<SceneObject> objects;
  std::vector<SceneLight> lights;
  SceneCamera camera;
  int start = 0, end = 0;  // keyframe range
};

// Deterministic generator (64-bit LCG, PCG output).
struct SceneRng {
  std::uint64_t state;
  explicit SceneRng(std::uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  std::uint32_t next();
  float unit();                     // [0, 1)
  float range(float lo, float hi);  // [lo, hi)
};

// Mesh builders. A tube runs along a polyline with one radius per point
// (sides around, closed at the tip when its last radius is 0).
Mesh make_tube(const std::vector<Vec3>& path, const std::vector<float>& radius, int sides);
// An ellipsoid centred at c with semi-axes along the unit vectors ax, ay, az.
Mesh make_ellipsoid(Vec3 c, Vec3 ax, Vec3 ay, Vec3 az, float rx, float ry, float rz, int rings,
                    int segments);
// An axis-aligned box between lo and hi, uv over each face.
Mesh make_box(Vec3 lo, Vec3 hi);

// The scenes.
Scene build_tree_scene();
Scene build_insect_scene();
