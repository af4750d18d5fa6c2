// The generated 3D scenes: chunk layout, what the demo's reader takes from
// them, names and counts, closed animation loops, and identical bytes on
// every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "material.h"
#include "scene_3ds.h"
#include "tds_reader.h"

namespace {

// Builds the two scenes, writes them as 3DS bytes and reads those bytes back in several
// independent ways. Each Case row says what one scene must contain, and the SceneFile tests take a
// row's index as their parameter. They walk the raw chunks, run walk_3ds, and recompute every
// mesh's pose from the keyframer. The remaining tests look at the built Scene directly or load the
// bytes through the demo's reader and play the animation. The written files are cached by index,
// and a fresh build is compared with that cache.
struct Case {
  const char* file;
  Scene (*build)();
  int named_objects;  // editor 0x4000 chunks: meshes, the camera and lights
  int meshes;
  int lights;
  int end_frame;
  std::set<std::string> materials;
};

// The index into this table is the test parameter, so a new row also needs the Values list and the
// two-scene loop in SceneReader extended. The object count is meshes plus lights plus one camera:
// 179 + 0 + 1 = 180 and 23 + 2 + 1 = 26.
const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"scene1.3ds", build_tree_scene, 180, 179, 0, 525,
       {"Material #1", "Material #2", "Material #3", "Material #4", "Material #7", "Material #11", "ruska"}},
      {"scene2.3ds", build_insect_scene, 26, 23, 2, 30, {"BLACK PLSTC", "WHITE GLASS", "HYTTY"}},
  };
  return c;
}

// Builds and writes each scene on first use only. The returned reference stays good when the other
// file is added, because a std::map does not move its elements.
const std::vector<std::uint8_t>& bytes_of(int i) {
  static std::map<int, std::vector<std::uint8_t>> files;
  auto it = files.find(i);
  if (it == files.end()) it = files.emplace(i, write_3ds(cases()[i].build())).first;
  return it->second;
}

// Little-endian, unlike the IFF files, and without a bounds check. The result is already 32 bits
// wide, so u32 can shift the upper half without overflow.
std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// Here len includes the 6-byte header of id and length, so the contents run from at + 6 to at +
// len.
struct Chunk {
  std::uint32_t id;
  std::size_t at, len;
};

// The chunks directly inside [from, to); each must fit.
std::vector<Chunk> children(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to) {
  std::vector<Chunk> out;
  while (from + 6 <= to) {
    const Chunk c{u16(b, from), from, u32(b, from + 2)};
    EXPECT_GE(c.len, 6u);
    EXPECT_LE(from + c.len, to) << std::hex << c.id;
    // The expectations above only record a failure. Without this break a length of 0 would loop
    // for ever, and one that is too long would lead reads out of the parent.
    if (c.len < 6 || from + c.len > to) break;
    out.push_back(c);
    from += c.len;
  }
  // Catches one to five stray bytes too short to be a header.
  EXPECT_EQ(from, to);
  return out;
}

// Reads up to the zero byte, which must be present in b.
std::string name_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(&b[at]));
}

class SceneFile : public ::testing::TestWithParam<int> {
 protected:
  const Case& c() const { return cases()[GetParam()]; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_of(GetParam()); }
};

TEST_P(SceneFile, ChunksNestInsideTheMainChunkInReaderFriendlyOrder) {
  const auto& b = bytes();
  ASSERT_EQ(u16(b, 0), 0x4D4Du);
  // The main chunk's length covers its own header, so it equals the file size.
  ASSERT_EQ(u32(b, 2), b.size());
  const auto top = children(b, 6, b.size());
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].id, 0x0002u);
  EXPECT_EQ(top[1].id, 0xB000u);
  EXPECT_EQ(top[2].id, 0x3D3Du);
  // The node scan runs on past the keyframer: the editor's length must stop it.
  EXPECT_GT(top[2].len, top[1].len);
  const auto editor = children(b, top[2].at + 6, top[2].at + top[2].len);
  ASSERT_FALSE(editor.empty());
  EXPECT_EQ(editor.back().id, 0x2100u);

  int named = 0, cameras = 0, lights = 0, meshes = 0;
  // Material names that meshes refer to and those that the editor defines are gathered apart. Both
  // must equal the table's set, so a material that is missing, unused or undefined shows up.
  std::set<std::string> names, used, defined;
  for (const Chunk& e : editor) {
    if (e.id == 0xAFFF) {
      const auto parts = children(b, e.at + 6, e.at + e.len);
      ASSERT_EQ(parts.front().id, 0xA000u);
      defined.insert(name_at(b, parts.front().at + 6));
    }
    if (e.id != 0x4000) continue;
    ++named;
    const std::string name = name_at(b, e.at + 6);
    // Ten characters is the format's limit for an object name.
    EXPECT_LE(name.size(), 10u) << name;
    for (char ch : name) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << name;
    // insert reports false for a name already seen. Names must be unique because the keyframer
    // refers to objects by name.
    EXPECT_TRUE(names.insert(name).second) << name;
    // The parts start after the name and its zero byte: for "Camera01" that is 6 + 8 + 1 = 15
    // bytes into the object.
    for (const Chunk& part : children(b, e.at + 6 + name.size() + 1, e.at + e.len)) {
      if (part.id == 0x4700) ++cameras;
      if (part.id == 0x4600) ++lights;
      if (part.id != 0x4100) continue;
      ++meshes;
      const auto mesh = children(b, part.at + 6, part.at + part.len);
      std::vector<std::uint32_t> ids;
      for (const Chunk& m : mesh) ids.push_back(m.id);
      // The only difference is 0x4140, the mapping coordinates, between the vertices and the mesh
      // matrix. Any count other than four is held against the plain list and fails unless it
      // matches exactly. Faces come last in both, which is why mesh.back() serves below.
      const std::vector<std::uint32_t> mapped{0x4110, 0x4140, 0x4160, 0x4120}, plain{0x4110, 0x4160, 0x4120};
      EXPECT_EQ(ids, ids.size() == 4 ? mapped : plain);
      const Chunk& faces = mesh.back();
      const std::size_t fc = u16(b, faces.at + 6);
      // After the 2-byte count each face takes 8 bytes, three vertex numbers and flags. With 12
      // faces the material group begins 8 + 96 = 104 bytes into the chunk.
      const auto groups = children(b, faces.at + 8 + 8 * fc, faces.at + faces.len);
      // One group means one material for the whole mesh.
      ASSERT_EQ(groups.size(), 1u);
      EXPECT_EQ(groups[0].id, 0x4130u);
      used.insert(name_at(b, groups[0].at + 6));
    }
  }
  EXPECT_EQ(named, c().named_objects);
  EXPECT_EQ(meshes, c().meshes);
  EXPECT_EQ(cameras, 1);
  EXPECT_EQ(lights, c().lights);
  EXPECT_EQ(used, c().materials);
  EXPECT_EQ(defined, c().materials);
}

TEST_P(SceneFile, ReaderWalkStaysInsideTheFileAndFindsEveryTrack) {
  const WalkResult w = walk_3ds(bytes());
  ASSERT_EQ(w.error, "");
  EXPECT_EQ(w.camera, "Camera01");
  EXPECT_EQ(w.start, 0);
  EXPECT_EQ(w.end, c().end_frame);
  EXPECT_GE(w.cam_pos_keys, 2);
  EXPECT_GE(w.cam_roll_keys, 1);
  EXPECT_GE(w.cam_target_keys, 1);
  // Must hold before the loop, or missing objects would go unchecked.
  ASSERT_EQ(static_cast<int>(w.objects.size()), c().meshes);
  for (const WalkObject& o : w.objects) {
    SCOPED_TRACE(o.name);
    EXPECT_GE(o.pos_keys, 1);
    EXPECT_GE(o.rot_keys, 1);
    EXPECT_EQ(c().materials.count(o.material), 1u);
    EXPECT_GT(o.faces, 0);
    // The largest number a signed 16-bit vertex index can hold.
    EXPECT_LE(o.vertices, 32767);
    for (int v : o.face) {
      EXPECT_GE(v, 0);
      EXPECT_LT(v, o.vertices);
    }
    // Textured materials carry mapping coordinates within the picture.
    const bool textured = o.material == "ruska" || o.material == "Material #4";
    EXPECT_EQ(o.mapped, textured);
    for (float uv : o.uv) {
      EXPECT_GE(uv, 0.0f);
      EXPECT_LE(uv, 1.0f);
    }
  }
}

// Product of a track's relative rotations (right-handed, radians about unit axes).
void turn(double m[3][3], double angle, Vec3 axis) {
  // Builds the rotation matrix for the angle and axis, then multiplies it onto m from the left, so
  // each call turns what the earlier calls have already turned. A quarter turn about z has c = 0
  // and s = 1 and takes x to y. The axis must have length 1.
  const double c = std::cos(angle), s = std::sin(angle), x = axis.x, y = axis.y, z = axis.z;
  const double r[3][3] = {{c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s},
                          {y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s},
                          {z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)}};
  // Collected apart from m, whose old values are needed until the last element is done.
  double out[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out[i][j] += r[i][k] * m[k][j];
  std::memcpy(m, out, sizeof out);
}

// Another 3D Studio reader's pose at frame 0: each node's first position,
// rotation and scale keys, composed down the parent chain, applied to the
// mesh brought back from its mesh matrix. It must put every vertex where the
// file stores it.
struct Affine {
  // Three rows of a 4 x 4 matrix, with the last row 0 0 0 1 implied. The fourth column is the
  // shift, and a fresh Affine is the identity.
  double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  // The product applies b first and then this one. Only the fourth column picks up this one's own
  // shift.
  Affine operator*(const Affine& b) const {
    Affine r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j)
        r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] + (j == 3 ? m[i][3] : 0);
    return r;
  }
  void apply(const float* p, double out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3];
  }
};

Affine translation(const double t[3]) {
  Affine a;
  for (int i = 0; i < 3; ++i) a.m[i][3] = t[i];
  return a;
}

// Right-handed turn by angle about a unit axis.
Affine rotation(double angle, const double axis[3]) {
  Affine a;
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  turn(m, angle, Vec3{static_cast<float>(axis[0]), static_cast<float>(axis[1]), static_cast<float>(axis[2])});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.m[i][j] = m[i][j];
  return a;
}

// Copies the bits instead of casting the pointer, which would break the aliasing rules.
float f32(const std::vector<std::uint8_t>& b, std::size_t at) {
  const std::uint32_t v = u32(b, at);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// The first key's value of a track chunk (values floats after its spline data).
std::vector<double> first_key(const std::vector<std::uint8_t>& b, const Chunk& track, int values) {
  // The key count sits 16 bytes into the track: the 6-byte header and 10 bytes of track data come
  // before it. The first key's frame number follows at 20 and its spline flags at 24.
  EXPECT_GE(u32(b, track.at + 16), 1u);
  EXPECT_EQ(u32(b, track.at + 20), 0u);  // at frame 0
  std::size_t at = track.at + 24;
  const std::uint32_t flags = u16(b, at);
  at += 2;
  // Each of the five flag bits that is set puts one 4-byte float before the values. With flags 3
  // the values start at 24 + 2 + 8 = 34 bytes into the track.
  for (std::uint32_t bit = 1; bit <= 16; bit <<= 1) at += flags & bit ? 4 : 0;
  std::vector<double> v;
  for (int k = 0; k < values; ++k) v.push_back(f32(b, at + 4 * k));
  return v;
}

// The world transform already includes all parents but not the node's own pivot, so children can
// build on it directly.
struct PoseNode {
  std::string name;
  int parent = -1;
  Affine world;
};

TEST_P(SceneFile, ParentRelativeKeysPoseEveryMeshAsStored) {
  const auto& b = bytes();
  const auto top = children(b, 6, b.size());
  ASSERT_EQ(top.size(), 3u);
  // The editor's meshes: vertices and the inverse of the mesh matrix.
  struct Stored {
    std::vector<float> vertex;
    Affine unmesh;
  };
  std::map<std::string, Stored> meshes;
  std::set<std::string> lights;
  for (const Chunk& e : children(b, top[2].at + 6, top[2].at + top[2].len)) {
    if (e.id != 0x4000) continue;
    const std::string name = name_at(b, e.at + 6);
    for (const Chunk& part : children(b, e.at + 6 + name.size() + 1, e.at + e.len)) {
      if (part.id == 0x4600) lights.insert(name);
      if (part.id != 0x4100) continue;
      Stored& st = meshes[name];
      for (const Chunk& m : children(b, part.at + 6, part.at + part.len)) {
        if (m.id == 0x4110)
          for (std::size_t k = 0; k < 3 * u16(b, m.at + 6); ++k) st.vertex.push_back(f32(b, m.at + 8 + 4 * k));
        if (m.id != 0x4160) continue;
        // Columns x, y, z axes and the origin; its inverse by the adjugate.
        double a[3][3], o[3];
        // The matrix is stored axis by axis, so float 3 * c + r is row r of axis c: a[2][1] is
        // float 5, at byte 26 of the chunk. Floats 9 to 11 are the origin.
        for (int c = 0; c < 3; ++c)
          for (int r = 0; r < 3; ++r) a[r][c] = f32(b, m.at + 6 + 4 * (3 * c + r));
        for (int r = 0; r < 3; ++r) o[r] = f32(b, m.at + 6 + 4 * (9 + r));
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        // The inverse divides by the determinant, so a flattened matrix has to stop the test.
        ASSERT_NE(det, 0.0) << name;
        // Stepping the indices cyclically with % 3 gives each cofactor its right sign without a
        // separate factor. Rows and columns are swapped at the same time, as the adjugate needs.
        Affine inv;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            inv.m[r][c] = (a[(c + 1) % 3][(r + 1) % 3] * a[(c + 2) % 3][(r + 2) % 3] -
                           a[(c + 1) % 3][(r + 2) % 3] * a[(c + 2) % 3][(r + 1) % 3]) / det;
        // Undoing the matrix means taking the origin off first and then applying the inverse axes.
        const double back[3] = {-o[0], -o[1], -o[2]};
        st.unmesh = inv * translation(back);
      }
    }
  }
  // The keyframer's nodes, by node number; parents come first.
  std::map<int, PoseNode> nodes;
  std::set<std::string> light_nodes;
  int posed = 0;
  double worst = 0;
  for (const Chunk& n : children(b, top[1].at + 6, top[1].at + top[1].len)) {
    // Leaves out the keyframer's other chunks, such as its header and frame range, and keeps the
    // node kinds.
    if (n.id < 0xB001 || n.id > 0xB007) continue;
    PoseNode node;
    // Stays -1 if the node has no number chunk, which the assertion after the loop reports.
    int id = -1;
    // These hold when a track is absent: no shift, pivot at the origin, scale 1.
    double pos[3] = {}, pivot[3] = {}, scale[3] = {1, 1, 1};
    Affine turn_by;
    for (const Chunk& part : children(b, n.at + 6, n.at + n.len)) {
      if (part.id == 0xB030) id = static_cast<int>(u16(b, part.at + 6));
      if (part.id == 0xB010) {
        node.name = name_at(b, part.at + 6);
        // The parent's number follows the name's zero byte and 4 bytes of flags. Read as signed,
        // 0xFFFF becomes -1, meaning no parent.
        node.parent = static_cast<std::int16_t>(u16(b, part.at + 6 + node.name.size() + 1 + 4));
      }
      if (part.id == 0xB013)
        for (int k = 0; k < 3; ++k) pivot[k] = f32(b, part.at + 6 + 4 * k);
      if (part.id == 0xB020) {
        const auto v = first_key(b, part, 3);
        for (int k = 0; k < 3; ++k) pos[k] = v[k];
      }
      if (part.id == 0xB021) {
        const auto v = first_key(b, part, 4);
        // A rotation key is the angle first and then the axis.
        const double axis[3] = {v[1], v[2], v[3]};
        turn_by = rotation(v[0], axis);
      }
      if (part.id == 0xB022) {
        const auto v = first_key(b, part, 3);
        for (int k = 0; k < 3; ++k) scale[k] = v[k];
      }
    }
    ASSERT_GE(id, 0) << node.name;
    ASSERT_EQ(nodes.count(id), 0u) << node.name;
    Affine sized;
    for (int k = 0; k < 3; ++k) sized.m[k][k] = scale[k];
    // Read from the right: scale, turn, then move.
    node.world = translation(pos) * turn_by * sized;
    if (node.parent >= 0) {
      // A parent listed after its child would have no world transform yet, so the file's order
      // matters here.
      ASSERT_EQ(nodes.count(node.parent), 1u) << node.name;
      node.world = nodes[node.parent].world * node.world;
    }
    if (n.id == 0xB005) light_nodes.insert(node.name);
    if (n.id == 0xB002) {
      SCOPED_TRACE(node.name);
      ASSERT_EQ(meshes.count(node.name), 1u);
      const Stored& st = meshes[node.name];
      const double unpivot[3] = {-pivot[0], -pivot[1], -pivot[2]};
      // From the right: the mesh matrix is undone to get local coordinates, the pivot is moved to
      // the origin, and the node's transform puts the mesh in the world. The result should be the
      // stored vertex again.
      const Affine place = node.world * translation(unpivot) * st.unmesh;
      for (std::size_t v = 0; v < st.vertex.size(); v += 3) {
        double p[3];
        place.apply(&st.vertex[v], p);
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::fabs(p[k] - st.vertex[v + k]));
      }
      ++posed;
    }
    nodes.emplace(id, node);
  }
  // Without this count the error below would also be 0 if no mesh had been posed at all.
  EXPECT_EQ(posed, c().meshes);
  EXPECT_LT(worst, 1e-4);
  // Readers pair each light with a keyframer node of the same name.
  EXPECT_EQ(light_nodes, lights);
}

// Builds the scene afresh and compares it with the cached bytes, so state left over between builds
// or unset memory in the output would show.
TEST_P(SceneFile, SameBytesOnEveryBuild) { EXPECT_EQ(write_3ds(c().build()), bytes()); }

INSTANTIATE_TEST_SUITE_P(Scenes, SceneFile, ::testing::Values(0, 1));

TEST(TreeScene, CrownOfTexturedAndGreenLeafClusters) {
  const Scene s = build_tree_scene();
  std::map<std::string, int> objects, faces;
  for (const SceneObject& o : s.objects) {
    ++objects[o.material];
    faces[o.material] += static_cast<int>(o.mesh.face.size());
  }
  EXPECT_EQ(objects["Material #11"], 36);  // trunk and branches
  EXPECT_EQ(objects["ruska"] + objects["Material #7"], 139);
  // With 139 clusters in all, more than three to one means at most 34 green ones and at least 105
  // textured.
  EXPECT_GT(objects["ruska"], 3 * objects["Material #7"]);
  EXPECT_EQ(objects["Material #4"], 1);
  EXPECT_GT(faces["ruska"] + faces["Material #7"], 8000);
  int total = 0;
  for (const auto& [m, n] : faces) total += n;
  EXPECT_LT(total, 20000);
  int green_names = 0;
  // rfind with position 0 only tests the start of the name, so this counts the names that begin
  // with the prefix.
  for (const SceneObject& o : s.objects) green_names += o.name.rfind("Vihrea", 0) == 0;
  EXPECT_EQ(green_names, objects["Material #7"]);
}

TEST(InsectScene, EveryTrackEndsWhereItBegins) {
  const Scene s = build_insect_scene();
  for (const SceneObject& o : s.objects) {
    SCOPED_TRACE(o.name);
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Key 0 is the starting pose, and each later key turns on from the one before. A closed loop
    // therefore multiplies out to the identity, whether the part swings back or makes a full turn.
    for (std::size_t k = 1; k < o.rot.size(); ++k) turn(m, o.rot[k].angle, o.rot[k].axis);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], i == j ? 1.0 : 0.0, 1e-5);
    // A single key is a fixed pose and need not reach frame 30.
    if (o.rot.size() > 1) {
      EXPECT_EQ(o.rot.back().frame, 30);
    }
    if (!o.pos.empty()) {
      EXPECT_EQ(o.pos.back().frame, 30);
      EXPECT_NEAR(length(o.pos.back().p - o.pos.front().p), 0.0f, 1e-4f);
    }
  }
  EXPECT_EQ(s.camera.pos.back().frame, 30);
  EXPECT_NEAR(length(s.camera.pos.back().p - s.camera.pos.front().p), 0.0f, 1e-3f);
}

// The demo's own reader, on the file as compiled in.
TEST(SceneReader, LoadsEveryObjectWithItsTracksAndMaterial) {
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases()[i].file);
    const auto& b = bytes_of(i);
    zel_scene master{}, work{};
    ASSERT_EQ(zel_scene_init(&master), ZEL_OK);
    // The copy is taken before any object is loaded. Camera and keyframes are then read into work
    // and the objects into master.
    zel_scene_copy(&work, &master);
    ASSERT_EQ(mem_read_camera(b.data(), b.size(), 1, &work), ZEL_OK);
    ASSERT_EQ(mem_load_objects(b.data(), b.size(), &master), ZEL_OK);
    ASSERT_EQ(mem_read_keyframes(b.data(), b.size(), &work), ZEL_OK);
    EXPECT_STREQ(work.camera_name, "Camera01");
    EXPECT_EQ(work.tracks.end, cases()[i].end_frame);
    EXPECT_EQ(master.list->count, cases()[i].meshes);
    // The keyframes were read through work, yet their counts are checked on master's nodes, so
    // this passes only if both scenes reach the same objects.
    for (zel_node* n = master.list->first; n; n = n->next) {
      SCOPED_TRACE(n->object->name);
      EXPECT_GE(n->pos_count, 1);
      EXPECT_GE(n->rot_count, 1);
      EXPECT_EQ(cases()[i].materials.count(n->object->material), 1u);
      EXPECT_GT(n->object->faces, 0);
    }
    // The copy is let go before the master it was taken from.
    zel_scene_release(&work);
    zel_scene_free(&master);
  }
}

// Through the demo's reader and keyframes: on odd frames the wings are down,
// on even frames up again, and the leg swing is back where it began at 30.
TEST(SceneReader, WingsBeatDownOnOddFramesAndLoopAfterThirty) {
  const auto& b = bytes_of(1);
  zel_scene master{}, work{};
  ASSERT_EQ(zel_scene_init(&master), ZEL_OK);
  zel_scene_copy(&work, &master);
  ASSERT_EQ(mem_read_camera(b.data(), b.size(), 1, &work), ZEL_OK);
  ASSERT_EQ(mem_load_objects(b.data(), b.size(), &master), ZEL_OK);
  ASSERT_EQ(mem_read_keyframes(b.data(), b.size(), &work), ZEL_OK);
  // Height of each wing's tip (its farthest vertex from the body) under omatr.
  auto tips = [&](float frame, std::map<std::string, float>& z) {
    // The animation takes its time as a percentage of the 30-frame loop: frame 1 is 3.33 and frame
    // 30 is 100.
    ASSERT_EQ(zel_scene_animate(&work, frame * 100.0f / 30.0f), ZEL_OK);
    for (zel_node* n = master.list->first; n; n = n->next) {
      const zel_obj* o = n->object;
      if (std::strncmp(o->name, "Wing", 4) != 0) continue;
      // The tip is the vertex with the largest |y|, which works for the wings on either side.
      int tip = 0;
      for (int v = 1; v < o->vertices; ++v)
        if (std::fabs(o->vertex[3 * v + 1]) > std::fabs(o->vertex[3 * tip + 1])) tip = v;
      const float* p = &o->vertex[3 * tip];
      // omatr holds rows of four, so elements 8 to 11 are the z row with its shift last.
      const float* m = o->omatr;
      z[o->name] = (m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]) / 256.0f;
    }
  };
  std::map<std::string, float> up, down, again;
  tips(0, up);
  tips(1, down);
  tips(2, again);
  // An assertion that fails inside tips only leaves the lambda, so this also catches a first pose
  // that was never computed.
  ASSERT_EQ(up.size(), 2u);
  for (const auto& [name, z] : up) {
    SCOPED_TRACE(name);
    // The tip must drop by more than 8 units within a single frame.
    EXPECT_LT(down[name], z - 8.0f);
    EXPECT_NEAR(again[name], z, 0.05f);
  }
  ASSERT_EQ(zel_scene_animate(&work, 100.0f), ZEL_OK);
  for (zel_node* n = master.list->first; n; n = n->next) {
    SCOPED_TRACE(n->object->name);
    // Elements 0, 5 and 10 are the diagonal and must be 1, the rest 0. The shifts at 3, 7 and 11
    // are left out, so this checks rotation and scale only.
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(n->object->omatr[k], k % 5 == 0 ? 1.0f : 0.0f, 2e-3f);
  }
  zel_scene_release(&work);
  zel_scene_free(&master);
}

}  // namespace
