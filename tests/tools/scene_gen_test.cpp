// The generated 3D scenes: chunk layout, what the demo's reader takes from
// them, names and counts, closed animation loops, and identical bytes on
// every run.
#include <gtest/gtest.h>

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

struct Case {
  const char* file;
  Scene (*build)();
  int named_objects;  // editor 0x4000 chunks: meshes, the camera and lights
  int meshes;
  int lights;
  int end_frame;
  std::set<std::string> materials;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"scene1.3ds", build_tree_scene, 180, 179, 0, 525,
       {"Material #1", "Material #2", "Material #3", "Material #4", "Material #7", "Material #11", "ruska"}},
      {"scene2.3ds", build_insect_scene, 26, 23, 2, 30, {"BLACK PLSTC", "WHITE GLASS", "HYTTY"}},
  };
  return c;
}

const std::vector<std::uint8_t>& bytes_of(int i) {
  static std::map<int, std::vector<std::uint8_t>> files;
  auto it = files.find(i);
  if (it == files.end()) it = files.emplace(i, write_3ds(cases()[i].build())).first;
  return it->second;
}

std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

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
    if (c.len < 6 || from + c.len > to) break;
    out.push_back(c);
    from += c.len;
  }
  EXPECT_EQ(from, to);
  return out;
}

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
    EXPECT_LE(name.size(), 10u) << name;
    EXPECT_TRUE(names.insert(name).second) << name;
    for (const Chunk& part : children(b, e.at + 6 + name.size() + 1, e.at + e.len)) {
      if (part.id == 0x4700) ++cameras;
      if (part.id == 0x4600) ++lights;
      if (part.id != 0x4100) continue;
      ++meshes;
      const auto mesh = children(b, part.at + 6, part.at + part.len);
      std::vector<std::uint32_t> ids;
      for (const Chunk& m : mesh) ids.push_back(m.id);
      const std::vector<std::uint32_t> mapped{0x4110, 0x4140, 0x4160, 0x4120}, plain{0x4110, 0x4160, 0x4120};
      EXPECT_EQ(ids, ids.size() == 4 ? mapped : plain);
      const Chunk& faces = mesh.back();
      const std::size_t fc = u16(b, faces.at + 6);
      const auto groups = children(b, faces.at + 8 + 8 * fc, faces.at + faces.len);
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
  ASSERT_EQ(static_cast<int>(w.objects.size()), c().meshes);
  for (const WalkObject& o : w.objects) {
    SCOPED_TRACE(o.name);
    EXPECT_GE(o.pos_keys, 1);
    EXPECT_GE(o.rot_keys, 1);
    EXPECT_EQ(c().materials.count(o.material), 1u);
    EXPECT_GT(o.faces, 0);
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
  EXPECT_GT(objects["ruska"], 3 * objects["Material #7"]);
  EXPECT_EQ(objects["Material #4"], 1);
  EXPECT_GT(faces["ruska"] + faces["Material #7"], 8000);
  int total = 0;
  for (const auto& [m, n] : faces) total += n;
  EXPECT_LT(total, 20000);
  // Green clusters are named in code page 437: "Vihreä".
  bool green_name = false;
  for (const SceneObject& o : s.objects) green_name |= o.name.rfind("Vihre\x84", 0) == 0;
  EXPECT_TRUE(green_name);
}

// Product of a track's relative rotations (right-handed, radians about unit axes).
void turn(double m[3][3], double angle, Vec3 axis) {
  const double c = std::cos(angle), s = std::sin(angle), x = axis.x, y = axis.y, z = axis.z;
  const double r[3][3] = {{c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s},
                          {y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s},
                          {z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)}};
  double out[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out[i][j] += r[i][k] * m[k][j];
  std::memcpy(m, out, sizeof out);
}

TEST(InsectScene, EveryTrackEndsWhereItBegins) {
  const Scene s = build_insect_scene();
  for (const SceneObject& o : s.objects) {
    SCOPED_TRACE(o.name);
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (std::size_t k = 1; k < o.rot.size(); ++k) turn(m, o.rot[k].angle, o.rot[k].axis);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], i == j ? 1.0 : 0.0, 1e-5);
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
    zel_scene_copy(&work, &master);
    ASSERT_EQ(mem_read_camera(b.data(), b.size(), 1, &work), ZEL_OK);
    ASSERT_EQ(mem_load_objects(b.data(), b.size(), &master), ZEL_OK);
    ASSERT_EQ(mem_read_keyframes(b.data(), b.size(), &work), ZEL_OK);
    EXPECT_STREQ(work.camera_name, "Camera01");
    EXPECT_EQ(work.tracks.end, cases()[i].end_frame);
    EXPECT_EQ(master.list->count, cases()[i].meshes);
    for (zel_node* n = master.list->first; n; n = n->next) {
      SCOPED_TRACE(n->object->name);
      EXPECT_GE(n->pos_count, 1);
      EXPECT_GE(n->rot_count, 1);
      EXPECT_EQ(cases()[i].materials.count(n->object->material), 1u);
      EXPECT_GT(n->object->faces, 0);
    }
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
    ASSERT_EQ(zel_scene_animate(&work, frame * 100.0f / 30.0f), ZEL_OK);
    for (zel_node* n = master.list->first; n; n = n->next) {
      const zel_obj* o = n->object;
      if (std::strncmp(o->name, "Wing", 4) != 0) continue;
      int tip = 0;
      for (int v = 1; v < o->vertices; ++v)
        if (std::fabs(o->vertex[3 * v + 1]) > std::fabs(o->vertex[3 * tip + 1])) tip = v;
      const float* p = &o->vertex[3 * tip];
      const float* m = o->omatr;
      z[o->name] = (m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]) / 256.0f;
    }
  };
  std::map<std::string, float> up, down, again;
  tips(0, up);
  tips(1, down);
  tips(2, again);
  ASSERT_EQ(up.size(), 2u);
  for (const auto& [name, z] : up) {
    SCOPED_TRACE(name);
    EXPECT_LT(down[name], z - 8.0f);
    EXPECT_NEAR(again[name], z, 0.05f);
  }
  ASSERT_EQ(zel_scene_animate(&work, 100.0f), ZEL_OK);
  for (zel_node* n = master.list->first; n; n = n->next) {
    SCOPED_TRACE(n->object->name);
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(n->object->omatr[k], k % 5 == 0 ? 1.0f : 0.0f, 2e-3f);
  }
  zel_scene_release(&work);
  zel_scene_free(&master);
}

}  // namespace
