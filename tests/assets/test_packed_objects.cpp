/*
 * Writes object records in the packed binary format and reads them back through pack_read_objects,
 * or through mem_load_objects for the fallback. The helpers record and packed lay out the bytes
 * field by field, so they also show the format the reader expects. The tests then check scaling by
 * 256, face order, the optional blocks chosen by flags, and refusal of bad data. A refused file
 * keeps the objects read before the bad record.
 */
#include <gtest/gtest.h>

#include <vector>

#include "packed_objects.h"
#include "tds_reader.h"
#include "tds_scene.h"

namespace {

using namespace tds_fixture;

// One record of the packed format.
struct Record {
  // Records are numbered from 0 in file order, and the reader refuses one whose index is out of
  // step.
  int index;
  std::string name;  // padded to 10 bytes
  // Bits 2, 4, 8 and 16 each add a block between the vertices and the faces. Bit 1 adds no bytes.
  int flags;
  std::vector<std::array<int, 3>> vertices;
  // Four corners a face. A triangle repeats its third corner, as in 5, 6, 7, 7.
  std::vector<std::array<int, 4>> faces;
  std::vector<std::array<int, 2>> uv = {};  // flag 2
  int scale = 0;                      // flag 4
  std::vector<std::array<int, 3>> normals = {};
};

Bytes record(const Record& r) {
  Bytes name(r.name.begin(), r.name.end());
  name.resize(10, 0);
  const int vc = static_cast<int>(r.vertices.size());
  // The fixed part takes 2 + 10 + 2 + 2 + 2 = 18 bytes. Both counts come before the data, so the
  // reader knows the size of the blocks that follow.
  Bytes b = cat({u16(r.index), name, u16(r.flags), u16(vc), u16(static_cast<int>(r.faces.size()))});
  for (const auto& v : r.vertices)
    for (int x : v) b = cat({b, u32(static_cast<std::uint32_t>(x))});
  if (r.flags & 2) {
    // One full pass for u, then one for v, so the two values of a vertex do not lie side by side
    // in the file.
    for (int c = 0; c < 2; c++)
      for (const auto& t : r.uv) b = cat({b, u16(t[c])});
  }
  if (r.flags & 4) {
    b = cat({b, u16(r.scale)});
    for (const auto& n : r.normals)
      for (int x : n) b = cat({b, u16(x)});
  }
  // Filler that the reader must step over. If it did not, 0xEE or 0xDD bytes would turn up as face
  // corners.
  if (r.flags & 8) b = cat({b, Bytes(static_cast<std::size_t>(vc), 0xEE)});
  if (r.flags & 16) b = cat({b, Bytes(static_cast<std::size_t>(6 * vc), 0xDD)});
  for (const auto& f : r.faces)
    for (int x : f) b = cat({b, u16(x)});
  return b;
}

Bytes packed(const std::vector<Record>& records) {
  Bytes b = u16(static_cast<int>(records.size()));
  for (const Record& r : records) b = cat({b, record(r)});
  return b;
}

std::vector<std::array<int, 3>> ten_vertices() {
  std::vector<std::array<int, 3>> v;
  // Vertex i is (i, −i, 2i), so a wrong offset or sign shows in the values. Ten of them make the
  // corners up to 8 used below valid.
  for (int i = 0; i < 10; i++) v.push_back({i, -i, 2 * i});
  return v;
}

int read_packed(const Bytes& file, zel_scene* s) {
  Block b(file);
  fops_select(FOPS_MEMORY);
  const int result = pack_read_objects(b.name(), s);
  // The disk functions are selected again before the result is returned, so a failing assertion in
  // a test cannot leave memory mode on.
  fops_select(FOPS_DISK);
  return result;
}

TEST(PackedObjects, TrianglesQuadsVerticesAndName) {
  const Bytes file = packed({{0, "Leaf", 1, ten_vertices(), {{5, 6, 7, 7}, {5, 6, 7, 8}}}});
  Scene sc;
  ASSERT_EQ(read_packed(file, &sc.s), ZEL_OK);
  ASSERT_EQ(sc.count(), 1);
  const zel_node* n = sc.node(0);
  EXPECT_EQ(n->hierarchy, -1);
  const zel_obj* o = n->object;
  EXPECT_STREQ(o->name, "Leaf");
  EXPECT_EQ(o->vertices, 10);
  EXPECT_EQ(o->faces, 2);
  // (3, −3, 6) × 256.
  EXPECT_EQ(o->vertex[9], 768.0f);
  EXPECT_EQ(o->vertex[10], -768.0f);
  EXPECT_EQ(o->vertex[11], 1536.0f);
  // 5, 6, 7, 7 is a triangle; both faces reversed by zel_init_object.
  const int faces[8] = {7, 6, 5, -1, 7, 6, 5, 8};
  for (int i = 0; i < 8; i++) EXPECT_EQ(o->face[i], faces[i]) << i;
  EXPECT_EQ(o->tcoord, nullptr);
  for (float m : o->mmatr) EXPECT_EQ(m, 0.0f);
  for (float p : o->pivot) EXPECT_EQ(p, 0.0f);
  EXPECT_EQ(n->pos_keys, nullptr);
  EXPECT_EQ(o->type, ZEL_FLAT);
}

TEST(PackedObjects, TextureCoordinatesAreAllUThenAllV) {
  const Bytes file = packed({{0, "Tex", 3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 2}},
                              {{1, 100}, {-2, 200}, {255, 0}}}});
  Scene sc;
  ASSERT_EQ(read_packed(file, &sc.s), ZEL_OK);
  const zel_obj* o = sc.node(0)->object;
  ASSERT_NE(o->tcoord, nullptr);
  // The object stores u and v in pairs, each times 256: (1, 100) becomes 256, 25600.
  const float uv[6] = {256, 25600, -512, 51200, 65280, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(o->tcoord[i], uv[i]) << i;
}

TEST(PackedObjects, NormalsAndExtraBytesAreSkippedToTheFaces) {
  // Flags 0x0D: normals, then one extra byte per vertex (10 bytes) before the faces.
  std::vector<std::array<int, 3>> normals(10, {0, 0, 1000});
  // 0x0D puts 2 + 60 bytes of scale and normals and 10 bytes of filler before the faces, and 0x11
  // puts 60 bytes of filler. The second record is found only if the first was skipped exactly.
  const Bytes file = packed({{0, "Norm", 0x0D, ten_vertices(), {{1, 2, 3, 4}}, {}, 1000, normals},
                             {1, "Six", 0x11, ten_vertices(), {{0, 1, 2, 2}}}});
  Scene sc;
  ASSERT_EQ(read_packed(file, &sc.s), ZEL_OK);
  ASSERT_EQ(sc.count(), 2);
  const zel_obj* o = sc.node(0)->object;
  const int face[4] = {3, 2, 1, 4};
  for (int i = 0; i < 4; i++) EXPECT_EQ(o->face[i], face[i]) << i;
  EXPECT_NE(o->normal, nullptr);
  EXPECT_NE(o->ncoord, nullptr);
  const zel_obj* six = sc.node(1)->object;
  EXPECT_STREQ(six->name, "Six");
  EXPECT_EQ(six->face[0], 2);
  EXPECT_EQ(six->face[3], -1);
}

TEST(PackedObjects, RefusalsKeepTheObjectsBefore) {
  const Record good{0, "Good", 1, ten_vertices(), {{0, 1, 2, 2}}};
  struct Case {
    const char* what;
    Bytes file;
  };
  Record bad_flags = good;
  // The index is made right for second place, so the flags alone are to blame.
  bad_flags.index = 1;
  bad_flags.flags = 0x12;  // texture coordinates and six extra bytes, but neither 1 nor 8
  bad_flags.uv.assign(10, {0, 0});
  Record bad_index = good;
  bad_index.index = 2;
  Bytes truncated = packed({good, {1, "Cut", 1, ten_vertices(), {{0, 1, 2, 2}}}});
  // Three of the last face's eight bytes go, so the record fails at its very end.
  truncated.resize(truncated.size() - 3);
  Bytes too_many = packed({good});
  // The count is stored low byte first, so this turns 1 into 2.
  too_many[0] = 2;  // a second record that is not there
  const Case cases[] = {
      {"flags 0x12", packed({good, bad_flags})},
      {"index out of order", packed({good, bad_index})},
      {"data ends inside a record", truncated},
      {"count larger than the data", too_many},
  };
  for (const Case& c : cases) {
    Scene sc;
    EXPECT_EQ(read_packed(c.file, &sc.s), ZEL_ERR) << c.what;
    // The good record stands first in each file and must survive the failure after it.
    ASSERT_EQ(sc.count(), 1) << c.what;
    EXPECT_STREQ(sc.node(0)->object->name, "Good");
  }
}

TEST(PackedObjects, HugeCountsInATinyFileAreRefused) {
  // 65,535 vertices and faces claimed by a 20-byte file.
  const Bytes file = cat({u16(1), u16(0), str("Big"), zeros(6), u16(1), u16(0xFFFF), u16(0xFFFF)});
  Scene sc;
  EXPECT_EQ(read_packed(file, &sc.s), ZEL_ERR);
  EXPECT_EQ(sc.count(), 0);
  // An empty block lacks even the count and is an error, while a count of 0 is a valid list.
  EXPECT_EQ(read_packed(Bytes{}, &sc.s), ZEL_ERR);
  EXPECT_EQ(read_packed(packed({}), &sc.s), ZEL_OK);  // an empty list
  EXPECT_EQ(read_packed(packed({}), nullptr), ZEL_ERR);
}

TEST(PackedObjects, LoadObjectsFallsBackFromThreeDStudioData) {
  const Bytes file = packed({{0, "Fallback", 8, ten_vertices(), {{0, 1, 2, 2}}}});
  Block b(file);
  Scene sc;
  ASSERT_EQ(mem_load_objects(b.data.get(), b.size, &sc.s), ZEL_OK);
  ASSERT_EQ(sc.count(), 1);
  EXPECT_STREQ(sc.node(0)->object->name, "Fallback");
  // And a 3D Studio file is no packed data: the index check refuses it.
  Scene other;
  EXPECT_EQ(read_packed(scene_file(), &other.s), ZEL_ERR);
  EXPECT_EQ(other.count(), 0);
}

}  // namespace
