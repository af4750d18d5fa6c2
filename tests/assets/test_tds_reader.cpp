/*
 * Builds small 3D Studio files chunk by chunk in memory and checks what the reader makes of them,
 * from walking chunks up to objects, cameras, keyframe tracks and the material text. The bytes go
 * into a Block, the reader gets its address or name, and geometry, camera and tracks land in a
 * Scene that the assertions inspect. Positions come out multiplied by 256. Tests that open a Block
 * by name select the memory file table first and return to the disk table afterwards, because
 * fops_current is shared by the tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tds_reader.h"
#include "tds_scene.h"
#include "zel_matr.h"

namespace {

using namespace tds_fixture;

// The product −a·axis·512 in float, then / π in double, as stored.
float rot_angle(float a, float axis) {
  // The order of rounding matters because key 0 is compared exactly. For a = π and axis = 1 the
  // product is about −1608.5 and the result about −512, a half turn at 1024 units to the circle.
  return static_cast<float>(static_cast<double>(-a * axis * 512.0f) * 0.3183098861837907);
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Returns nothing because ASSERT_NE needs a void function. When it fails it leaves only this
// helper, and the calling test runs on.
void write_file(const std::string& path, const Bytes& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// The process id keeps test programs that run at the same time apart; within one process only the
// leaf tells files apart.
std::string temp_path(const char* leaf) {
  return testing::TempDir() + "tds_" + std::to_string(::getpid()) + "_" + leaf;
}

// ---- Chunk helpers ----

TEST(TdsChunks, ExpectAndFindWalkSiblingsOnly) {
  // main { editor { object "A" { mesh } } keyframer }
  const Bytes file = chunk(0x4D4D, {chunk(0x3D3D, named_object("A", {chunk(0x4100, zeros(2))})),
                                    chunk(0xB000, zeros(4))});
  Block b(file);
  // b.name() is looked up in the memory table, so that table is chosen before the open, and the
  // handle is closed before the disk table returns.
  fops_select(FOPS_MEMORY);
  FileHandle h = fops_current->open(b.name(), "rb");
  ASSERT_NE(h, nullptr);
  const long main = tds_expect_chunk(h, 0x4D4D);
  // The size counts the 6-byte header too, so it equals the length of the whole file. It then
  // serves as the scope for tds_find_chunk.
  EXPECT_EQ(main, static_cast<long>(file.size()));
  // 0x4100 lies inside the editor's body: a sibling walk never finds it.
  EXPECT_EQ(tds_find_chunk(h, 0x4100, main), 0);
  // Offset 6 is just behind the main header, 2 bytes of id and 4 of length, where the first child
  // begins.
  fops_current->seek(h, 6, 0);
  // A hit returns the child's full size, 6 + 4 = 10, and leaves the position at the start of its
  // body, 4 bytes before the end of the file.
  EXPECT_EQ(tds_find_chunk(h, 0xB000, main), 10);  // the last child of the scope
  EXPECT_EQ(fops_current->tell(h), static_cast<long>(file.size()) - 4);
  fops_current->seek(h, 0, 0);
  // A wrong id gives 0 before the length is read, so a caller that wants to try another id has to
  // seek back 2 bytes itself.
  EXPECT_EQ(tds_expect_chunk(h, 0x3D3D), 0);
  EXPECT_EQ(fops_current->tell(h), 2);  // the id stays consumed
  fops_current->close(h);
  fops_select(FOPS_DISK);
}

// A zero is consumed, a control character is left for the next read, and a text over the maximum
// is read through to its zero. Twelve letters and a zero move the position by 13 while 10 letters
// are stored. The terminator comes on top of these, so the buffer needs max + 1 bytes.
TEST(TdsChunks, ReadStringStopsAtZeroControlCharactersAndTheMaximum) {
  struct Case {
    Bytes data;
    int max;
    const char* text;
    long after;  // position afterwards
  };
  const Case cases[] = {
      {cat({str("Cube"), u8('x')}), 10, "Cube", 5},        // the zero is consumed
      {Bytes{'a', 'b', '\n', 'c', 0}, 10, "ab", 2},       // a newline stays unread
      {Bytes{'a', '\t', 'c', 0}, 10, "a", 1},
      {Bytes{'a', '\r', 'c', 0}, 10, "a", 1},
      {str("ABCDEFGHIJKL"), 10, "ABCDEFGHIJ", 13},        // read on, stored 10
      {Bytes{'x', 'y'}, 10, "xy", 2},                     // the data's end
  };
  for (const Case& c : cases) {
    Block b(c.data);
    fops_select(FOPS_MEMORY);
    FileHandle h = fops_current->open(b.name(), "rb");
    ASSERT_NE(h, nullptr);
    char buf[32];
    // Filled with a letter so that a terminator the reader didn't write would show up as extra
    // text.
    std::memset(buf, 'Z', sizeof buf);
    tds_read_string(h, buf, c.max);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(fops_current->tell(h), c.after) << c.text;
    fops_current->close(h);
    fops_select(FOPS_DISK);
  }
}

// ---- Objects ----

TEST(TdsObjects, KeyframerOrderHierarchyAndNames) {
  Block b(scene_file());
  Scene sc;
  ASSERT_EQ(mem_load_objects(b.data.get(), b.size, &sc.s), ZEL_OK);
  // Reading from memory must not leave the memory table selected, or later opens by path would go
  // to the wrong place.
  EXPECT_EQ(fops_current, &fops_disk);
  ASSERT_EQ(sc.count(), 6);
  const char* names[] = {"Cube", "Pyramid", "Helper", "Tail1", "Tail2", "Tail3"};
  const int hierarchy[] = {-1, 0, 1, -1, -1, -1};
  const int parent[] = {-1, 0, 1, -1, -1, -1};  // list position of the parent node
  for (int i = 0; i < 6; i++) {
    const zel_node* n = sc.node(i);
    EXPECT_STREQ(n->object->name, names[i]);
    EXPECT_EQ(n->hierarchy, hierarchy[i]);
    // The hierarchy number becomes a pointer to the node at that place in the list, and −1 becomes
    // null: Pyramid points to Cube and Helper to Pyramid.
    EXPECT_EQ(n->parent, parent[i] < 0 ? nullptr : sc.node(parent[i])) << names[i];
  }
}

// The cube's origin is (1, 2, 3) in file units, which ties the numbers together. It gives the
// translation column, and vertex 5, (2, 1, 4), lies (1, −1, 1) from it. The length to a corner is
// therefore √3 × 256, about 443.4, and maxvtxlen adds 1 to that.
TEST(TdsObjects, CubeMeshMatrixPivotAndFaces) {
  Block b(scene_file());
  Scene sc;
  ASSERT_EQ(mem_load_objects(b.data.get(), b.size, &sc.s), ZEL_OK);
  const zel_obj* o = sc.node(0)->object;
  EXPECT_EQ(o->vertices, 8);
  EXPECT_EQ(o->faces, 12);
  EXPECT_STREQ(o->material, "BOX MAT");
  EXPECT_EQ(o->tcoord, nullptr);
  // Vertex 5 is (2, 1, 4): × 256.
  EXPECT_EQ(o->vertex[15], 512.0f);
  // The array is flat, x, y and z in turn, so vertex 5 starts at 5 × 3 = 15.
  EXPECT_EQ(o->vertex[16], 256.0f);
  EXPECT_EQ(o->vertex[17], 1024.0f);
  // File face (0, 1, 2, flags 7): slots 0 and 2 swapped by zel_init_object, −1 last.
  EXPECT_EQ(o->face[0], 2);
  EXPECT_EQ(o->face[1], 1);
  EXPECT_EQ(o->face[2], 0);
  EXPECT_EQ(o->face[3], -1);
  // Rows take the axes as they stand; the translation column −256 × origin.
  const float mmatr[16] = {0, 1, 0, -256, -1, 0, 0, -512, 0, 0, 1, -768, 0, 0, 0, 1};
  // Stored row by row, so places 3, 7 and 11 are the translations.
  for (int i = 0; i < 16; i++) EXPECT_EQ(o->mmatr[i], mmatr[i]) << i;
  EXPECT_EQ(o->pivot[0], 128.0f);
  EXPECT_EQ(o->pivot[1], 0.0f);
  EXPECT_EQ(o->pivot[2], -256.0f);
  // Every corner lies (±256, ±256, ±256) from the origin: 196,608 squared.
  EXPECT_EQ(o->maxvtxlen, static_cast<float>(std::sqrt(196608.0)) + 1.0f);
  EXPECT_EQ(o->colour, 0x808080u);
  EXPECT_EQ(o->type, ZEL_FLAT);
  EXPECT_NE(o->normal, nullptr);
}

TEST(TdsObjects, PyramidMappingAndIdentityMatrix) {
  Block b(scene_file());
  Scene sc;
  ASSERT_EQ(mem_load_objects(b.data.get(), b.size, &sc.s), ZEL_OK);
  const zel_obj* o = sc.node(1)->object;
  EXPECT_EQ(o->vertices, 5);
  EXPECT_EQ(o->faces, 6);
  EXPECT_STREQ(o->material, "ruska");
  ASSERT_NE(o->tcoord, nullptr);
  // Two numbers for each vertex on a scale of 65,536: vertex 4 has a half and a quarter of it.
  const float uv[10] = {0, 0, 65536, 0, 65536, 65536, 0, 65536, 32768, 16384};
  for (int i = 0; i < 10; i++) EXPECT_EQ(o->tcoord[i], uv[i]) << i;
  float id[16];
  zel_init_qmatr(id);
  for (int i = 0; i < 16; i++) EXPECT_EQ(o->mmatr[i], id[i]) << i;
  // No pivot chunk: (0, 0, 0), although the next nodes have one.
  for (float p : o->pivot) EXPECT_EQ(p, 0.0f);
  // Farthest vertex (2, 2, 0): 512² + 512².
  EXPECT_EQ(o->maxvtxlen, static_cast<float>(std::sqrt(524288.0)) + 1.0f);
}

// A dummy has no mesh, so its object has counts of 0, a null vertex array and a maxvtxlen of 0 +
// 1. Code that walks objects has to go by the counts and not expect arrays.
TEST(TdsObjects, DummyIsAnEmptyObjectNamedByItsInstance) {
  Block b(scene_file());
  Scene sc;
  ASSERT_EQ(mem_load_objects(b.data.get(), b.size, &sc.s), ZEL_OK);
  const zel_obj* o = sc.node(2)->object;
  EXPECT_STREQ(o->name, "Helper");
  EXPECT_EQ(o->vertices, 0);
  EXPECT_EQ(o->faces, 0);
  EXPECT_EQ(o->maxvtxlen, 1.0f);
  EXPECT_EQ(o->vertex, nullptr);
}

// Indices are read as signed 16-bit numbers, so 40,000 becomes 40,000 − 65,536 = −25,536. It
// stands in slot 0 in the file and moves to slot 2 with the winding swap. The fourth number is
// flags and leaves no trace: slot 3 is −1 for 7 and for 0 alike.
TEST(TdsObjects, FaceFlagsAndSignExtendedIndices) {
  const Bytes mesh = chunk(0x4100, {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                    face_list({{0, 1, 2, 7}, {40000, 1, 2, 0}})});
  const Bytes file = chunk(0x4D4D, {chunk(0x3D3D, named_object("Odd", {mesh})),
                                    chunk(0xB000, {kf_header(), object_node("Odd", -1, {})})});
  Block b(file);
  Scene sc;
  ASSERT_EQ(mem_load_objects(b.data.get(), b.size, &sc.s), ZEL_OK);
  const zel_obj* o = sc.node(0)->object;
  // After the winding swap: (2, 1, 0, −1) and (2, 1, −25,536, −1).
  const int faces[8] = {2, 1, 0, -1, 2, 1, -25536, -1};
  for (int i = 0; i < 8; i++) EXPECT_EQ(o->face[i], faces[i]) << i;
  // This mesh names no material, which gives an empty string.
  EXPECT_EQ(o->material[0], 0);
}

// Nodes are handled one after the other, so Cube is already in the list when Ghost fails, and it
// stays there. Pyramid comes after the failing node and isn't loaded, although the editor has it.
TEST(TdsObjects, MissingObjectFailsAndKeepsTheObjectsBefore) {
  const Bytes file = chunk(0x4D4D, {editor(), chunk(0xB000, {kf_header(), object_node("Cube", -1, {}),
                                                            object_node("Ghost", 0, {}),
                                                            object_node("Pyramid", -1, {})})});
  Block b(file);
  Scene sc;
  EXPECT_EQ(mem_load_objects(b.data.get(), b.size, &sc.s), ZEL_ERR);
  ASSERT_EQ(sc.count(), 1);
  EXPECT_STREQ(sc.node(0)->object->name, "Cube");
}

TEST(TdsObjects, NodeMatchesOnlyObjectsWithAMesh) {
  // The first "Cube" is a camera; the reader goes on to the one with a mesh.
  const Bytes file = chunk(0x4D4D, {chunk(0x3D3D, {named_object("Cube", {camera({0, 0, 0}, {0, 0, 1}, 0)}),
                                                   named_object("Cube", {cube_mesh()})}),
                                    chunk(0xB000, {kf_header(), object_node("Cube", -1, {})})});
  Block b(file);
  Scene sc;
  ASSERT_EQ(mem_load_objects(b.data.get(), b.size, &sc.s), ZEL_OK);
  EXPECT_EQ(sc.node(0)->object->vertices, 8);
}

TEST(TdsObjects, ReadsFromDiskToo) {
  const std::string path = temp_path("scene.3ds");
  write_file(path, scene_file());
  Scene sc;
  EXPECT_EQ(zel_load_objects(path.c_str(), &sc.s), ZEL_OK);
  EXPECT_EQ(sc.count(), 6);
  Scene none;
  EXPECT_EQ(zel_load_objects((path + ".missing").c_str(), &none.s), ZEL_ERR);
  EXPECT_EQ(none.count(), 0);
  std::remove(path.c_str());
}

// ---- Camera ----

TEST(TdsCamera, WhichCountsNamedObjectsWithACamera) {
  Block b(scene_file());
  {
    Scene sc;
    ASSERT_EQ(mem_read_camera(b.data.get(), b.size, 1, &sc.s), ZEL_OK);
    EXPECT_STREQ(sc.s.camera_name, "Camera01");
    const float pos[3] = {2560, -5120, 7680}, target[3] = {0, 0, 1280};
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(sc.s.camera[k], pos[k]);
      EXPECT_EQ(sc.s.target_pos[k], target[k]);
    }
    EXPECT_EQ(sc.s.roll, 45.0f * 2.8444445f);  // 128 engine units, an eighth turn
  }
  {
    Scene sc;
    ASSERT_EQ(mem_read_camera(b.data.get(), b.size, 2, &sc.s), ZEL_OK);
    EXPECT_STREQ(sc.s.camera_name, "Camera02");
    EXPECT_EQ(sc.s.camera[0], 256.0f);
    EXPECT_EQ(sc.s.roll, -90.0f * 2.8444445f);
  }
}

// The two failures differ in their effect. A number below 1 is refused and the scene keeps its
// list; a number past the last camera, 3 where there are 2, closes the scene, so the caller can't
// go on using it.
TEST(TdsCamera, RefusalsAndAMissingCameraFreesTheScene) {
  Block b(scene_file());
  for (int which : {0, -1}) {
    Scene sc;
    EXPECT_EQ(mem_read_camera(b.data.get(), b.size, which, &sc.s), ZEL_ERR);
    EXPECT_NE(sc.s.list, nullptr);
  }
  EXPECT_EQ(mem_read_camera(b.data.get(), b.size, 1, nullptr), ZEL_ERR);
  // Taken after the loop, whose scenes have ended with each turn. Building sc adds 1 to the count,
  // and the failed read must take that 1 away again.
  const int users = zel_users;
  Scene sc;
  ASSERT_EQ(zel_users, users + 1);
  EXPECT_EQ(mem_read_camera(b.data.get(), b.size, 3, &sc.s), ZEL_ERR);
  EXPECT_EQ(sc.s.list, nullptr);
  EXPECT_EQ(zel_users, users);
}

// ---- Keyframes ----

struct Keyed : testing::Test {
  Block b{scene_file()};
  Scene sc;
  // The order matters: the camera's name picks its tracks and the objects' nodes receive theirs,
  // so both must be loaded before the keyframes. A failed ASSERT here makes the framework skip the
  // test body, so the tests can use the nodes without checking the loads again.
  void SetUp() override {
    ASSERT_EQ(mem_read_camera(b.data.get(), b.size, 1, &sc.s), ZEL_OK);
    ASSERT_EQ(mem_load_objects(b.data.get(), b.size, &sc.s), ZEL_OK);
    ASSERT_EQ(mem_read_keyframes(b.data.get(), b.size, &sc.s), ZEL_OK);
  }
};

TEST_F(Keyed, CameraTracksAndFrameRange) {
  const zel_camera_tracks& t = sc.s.tracks;
  EXPECT_EQ(t.start, 0);
  EXPECT_EQ(t.end, 100);
  ASSERT_EQ(t.pos_count, 2);
  EXPECT_EQ(t.pos_flags, 0);
  const zel_pos_key& k = t.pos_keys[1];
  EXPECT_EQ(k.frame, 50);
  EXPECT_EQ(k.x, 1024.0f);
  EXPECT_EQ(k.y, 1280.0f);
  EXPECT_EQ(k.z, 1536.0f);
  // Bits 1, 4, 8: tension 0.5, no continuity, bias −0.25; the ease value is dropped.
  EXPECT_EQ(k.tension, 0.5f);
  EXPECT_EQ(k.continuity, 0.0f);
  EXPECT_EQ(k.bias, -0.25f);
  ASSERT_EQ(t.roll_count, 2);
  // Roll keys use the same conversion as the still camera's roll: 90 gives 256 units and −45 gives
  // −128.
  EXPECT_EQ(t.roll_keys[0].angle, 90.0f * 2.8444445f);
  EXPECT_EQ(t.roll_keys[1].frame, 100);
  EXPECT_EQ(t.roll_keys[1].angle, -45.0f * 2.8444445f);
  EXPECT_EQ(t.roll_keys[1].continuity, 0.5f);
  ASSERT_EQ(t.target_count, 1);
  // The track's flag word is passed on as read, 3 here and 0 for the position track.
  EXPECT_EQ(t.target_flags, 3);
  EXPECT_EQ(t.target_keys[0].z, 1280.0f);
}

TEST_F(Keyed, ObjectPositionTrack) {
  const zel_node* n = sc.node(0);
  ASSERT_EQ(n->pos_count, 2);
  EXPECT_EQ(n->pos_keys[0].x, 256.0f);
  EXPECT_EQ(n->pos_keys[1].frame, 40);
  EXPECT_EQ(n->pos_keys[1].z, 3328.0f);
  EXPECT_EQ(n->pos_keys[1].continuity, 0.75f);
  EXPECT_EQ(n->pos_keys[1].tension, 0.0f);
}

// A key's axis and angle become three angles with the sign reversed, and a matrix that gathers the
// turns so far. Key 0 stores its angles, but its matrix is the identity that starts the chain.
TEST_F(Keyed, RotationAnglesAndCumulativeMatrices) {
  const zel_node* n = sc.node(0);
  ASSERT_EQ(n->rot_count, 3);
  const zel_rot_key* k = n->rot_keys;
  // Key 0: π about z gives −512 units; its matrix stays the identity.
  EXPECT_EQ(k[0].ax, 0.0f);
  EXPECT_EQ(k[0].az, rot_angle(PI_F, 1.0f));
  EXPECT_NEAR(k[0].az, -512.0f, 1e-3);
  float id[16];
  zel_init_qmatr(id);
  for (int i = 0; i < 16; i++) EXPECT_EQ(k[0].matrix[i], id[i]) << i;
  // Key 1: a quarter turn about z, −256 units; z stays, x and y swap roles.
  EXPECT_NEAR(k[1].az, -256.0f, 1e-3);
  const float* m1 = k[1].matrix;
  EXPECT_NEAR(m1[0], 0.0f, 1e-6);
  EXPECT_NEAR(m1[5], 0.0f, 1e-6);
  // The direction of the turn is left open here, but the next line demands opposite signs. With
  // equal signs the matrix would be a mirror image and not a turn.
  EXPECT_NEAR(std::fabs(m1[1]), 1.0f, 1e-6);
  EXPECT_NEAR(m1[4], -m1[1], 1e-6);
  EXPECT_NEAR(m1[10], 1.0f, 1e-6);
  EXPECT_NEAR(m1[2], 0.0f, 1e-6);
  EXPECT_NEAR(m1[8], 0.0f, 1e-6);
  // Key 2: a quarter turn about x composed with key 1's matrix (bits 1 and 16:
  // tension 0.25, ease from dropped).
  EXPECT_NEAR(k[2].ax, -256.0f, 1e-3);
  EXPECT_EQ(k[2].tension, 0.25f);
  EXPECT_EQ(k[2].bias, 0.0f);
  float expect[16];
  zel_init_qmatr(expect);
  // The key's own turn is built from its stored angles and then joined with key 1's matrix. Turns
  // about x and z don't commute, so the order of the operands matters, and the exact comparison
  // needs the same steps in the same order as the reader.
  zel_calc_qrot(expect, k[2].ax, k[2].ay, k[2].az);
  zel_matrixmul_4x4(expect, m1, expect);
  for (int i = 0; i < 16; i++) EXPECT_EQ(k[2].matrix[i], expect[i]) << i;
  // These are the translation places, as in mmatr; a pure turn has none.
  for (int i : {3, 7, 11}) EXPECT_EQ(k[2].matrix[i], 0.0f);
}

TEST_F(Keyed, DummiesAndLaterNodesGetTheirTracks) {
  // Every node's single position key has x = its place among the dummies.
  const char* names[] = {"Helper", "Tail1", "Tail2", "Tail3"};
  for (int i = 0; i < 4; i++) {
    // Nodes 0 and 1 are Cube and Pyramid, so the dummies start at 2. Their x runs 256, 512, 768,
    // 1024, which would give away a track taken from a neighbour.
    const zel_node* n = sc.node(2 + i);
    ASSERT_STREQ(n->object->name, names[i]);
    ASSERT_EQ(n->pos_count, 1) << names[i];
    EXPECT_EQ(n->pos_keys[0].x, 256.0f * static_cast<float>(i + 1)) << names[i];
    EXPECT_EQ(n->rot_count, 1);
  }
}

TEST(TdsKeyframes, MissingCameraTrackFailsAndLeavesNoTracks) {
  // Camera position and roll present, no target node.
  const Bytes file = chunk(
      0x4D4D, {editor(), chunk(0xB000, {kf_header(), frame_range(0, 10),
                                        chunk(0xB003, {node_header("Camera01", -1),
                                                       position_track({pos_key(0, {1, 1, 1})}),
                                                       roll_track({{0, 0, {}, {0}}})})})});
  Block b(file);
  Scene sc;
  ASSERT_EQ(mem_read_camera(b.data.get(), b.size, 1, &sc.s), ZEL_OK);
  // Two of the three camera tracks are there, yet the result is all or nothing: the pointers are
  // null after the failure, so a partly read set can't be taken for a usable one.
  EXPECT_EQ(mem_read_keyframes(b.data.get(), b.size, &sc.s), ZEL_ERR);
  EXPECT_EQ(sc.s.tracks.pos_keys, nullptr);
  EXPECT_EQ(sc.s.tracks.roll_keys, nullptr);
  EXPECT_EQ(sc.s.tracks.target_keys, nullptr);
  EXPECT_EQ(sc.s.tracks.pos_count, 0);
}

TEST(TdsKeyframes, ObjectWithoutRotationTrackKeepsNoTracks) {
  // The camera's own tracks are complete, so the read as a whole can succeed. Camera and target
  // nodes carry the same name, and only the chunk id, 0xB003 or 0xB004, tells them apart.
  const Bytes kf = chunk(
      0xB000, {kf_header(), frame_range(0, 10),
               chunk(0xB003, {node_header("Camera01", -1), position_track({pos_key(0, {1, 1, 1})}),
                              roll_track({{0, 0, {}, {0}}})}),
               chunk(0xB004, {node_header("Camera01", -1), position_track({pos_key(0, {0, 0, 0})})}),
               object_node("Cube", -1, {position_track({pos_key(0, {1, 2, 3})})}),
               object_node("Pyramid", -1, {position_track({}), rotation_track({})})});
  Block b(chunk(0x4D4D, {editor(), kf}));
  Scene sc;
  ASSERT_EQ(mem_read_camera(b.data.get(), b.size, 1, &sc.s), ZEL_OK);
  ASSERT_EQ(mem_load_objects(b.data.get(), b.size, &sc.s), ZEL_OK);
  ASSERT_EQ(mem_read_keyframes(b.data.get(), b.size, &sc.s), ZEL_OK);
  const zel_node* cube = sc.node(0);
  // Cube's position key is in the file but its rotation track isn't. A node gets both tracks or
  // neither, and the read still returns ZEL_OK.
  EXPECT_EQ(cube->pos_count, 0);
  EXPECT_EQ(cube->pos_keys, nullptr);
  EXPECT_EQ(cube->rot_keys, nullptr);
  // Tracks of 0 keys: arrays present, counts 0.
  const zel_node* pyr = sc.node(1);
  EXPECT_EQ(pyr->pos_count, 0);
  // A pointer that isn't null is no proof of keys: the count has to be tested before key 0 is
  // used.
  EXPECT_NE(pyr->pos_keys, nullptr);
  EXPECT_EQ(pyr->rot_count, 0);
  EXPECT_NE(pyr->rot_keys, nullptr);
}

TEST(TdsKeyframes, ReadTrackReturnsToItsPosition) {
  Block b(scene_file());
  fops_select(FOPS_MEMORY);
  FileHandle h = fops_current->open(b.name(), "rb");
  ASSERT_NE(h, nullptr);
  const long main = tds_expect_chunk(h, 0x4D4D);
  const long kf = tds_find_chunk(h, 0xB000, main);
  ASSERT_NE(kf, 0);
  // The start of the keyframer's body, with kf as the size of the scope. Coming back here lets a
  // caller ask for several tracks in a row without seeking.
  const long at = fops_current->tell(h);
  int flags = -7, count = -7;
  void* keys = tds_read_track(h, "Tail2", &flags, &count, TDS_OBJECT_POSITION, kf);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(static_cast<zel_pos_key*>(keys)->x, 768.0f);
  EXPECT_EQ(fops_current->tell(h), at);
  // The key array belongs to the caller, who releases it with free.
  std::free(keys);
  flags = count = -7;
  // An unknown name and the track kind 5 both give null and leave flags and count alone, so the
  // pointer has to be checked before either is used.
  EXPECT_EQ(tds_read_track(h, "Nobody", &flags, &count, TDS_OBJECT_POSITION, kf), nullptr);
  EXPECT_EQ(tds_read_track(h, "Cube", &flags, &count, 5, kf), nullptr);
  EXPECT_EQ(flags, -7);
  EXPECT_EQ(count, -7);
  fops_current->close(h);
  fops_select(FOPS_DISK);
}

// ---- Material text ----

Bytes colour(int r, int g, int b) { return chunk(0xA010, chunk(0x0012, {u8(r), u8(g), u8(b)})); }
// The id decides the letter in the text: 0xA200 gives T, 0xA230 gives B and 0xA220 gives E.
Bytes map(int id, const std::string& file) {
  return chunk(id, {chunk(0xA300, str(file)), chunk(0xA351, u16(0))});
}
Bytes material(const std::string& name, std::initializer_list<Bytes> rest) {
  return chunk(0xAFFF, cat({chunk(0xA000, str(name)), cat(rest)}));
}

TEST(MtlWrite, LinesFromAnEditor) {
  const Bytes ed = chunk(
      0x3D3D,
      {material("BLACK PLSTC", {colour(10, 20, 30), chunk(0xA040, zeros(8))}),
       named_object("Cube", {cube_mesh()}),
       material("HYTTY", {colour(42, 32, 26), map(0xA220, "env2.lbm")}),
       material("Material #4", {colour(55, 150, 15), map(0xA200, "ruska.jpg"), map(0xA220, "env4.lbm")}),
       material("All", {chunk(0xA020, zeros(9)), colour(1, 2, 3), map(0xA200, "t.lbm"), map(0xA230, "b.lbm"),
                        map(0xA220, "e.lbm")}),
       // Out of order: the texture after the reflection map is still found,
       // the reflection map before it is not.
       material("Swapped", {colour(0, 0, 0), map(0xA220, "late.lbm"), map(0xA200, "tex.lbm")}),
       material("A sixteen chars!", {colour(255, 255, 255)}),
       material("NoColour", {map(0xA230, "bump.lbm")})});
  const std::string path = temp_path("mtl.txt");
  Block b(chunk(0x4D4D, {ed}));
  fops_select(FOPS_MEMORY);
  // The input is found through the memory table while the output is an ordinary disk file, which
  // slurp can read.
  const int n = mtl_write(b.name(), path.c_str());
  fops_select(FOPS_DISK);
  EXPECT_EQ(n, 7);
  // Tabs bring the next field to column 24 with stops every 8. "M: All" is 6 wide and needs three,
  // "M: HYTTY" is 8 wide and needs two, and a 16-letter name ends at 19 and needs one. Each map
  // field brings a tab of its own, hence three after NoColour. HYTTY also shows that a texture
  // that isn't there doesn't hide the reflection map.
  EXPECT_EQ(slurp(path),
            "M: BLACK PLSTC\t\tC: 10 20 30\n"
            "M: HYTTY\t\tC: 42 32 26\tE: env2.lbm\n"
            "M: Material #4\t\tC: 55 150 15\tT: ruska.jpg\tE: env4.lbm\n"
            "M: All\t\t\tC: 1 2 3\tT: t.lbm\tB: b.lbm\tE: e.lbm\n"
            "M: Swapped\t\tC: 0 0 0\tT: tex.lbm\n"
            "M: A sixteen chars!\tC: 255 255 255\n"
            "M: NoColour\t\t\tB: bump.lbm\n");
  std::remove(path.c_str());
}

TEST(MtlWrite, MaterialLibraryFromDisk) {
  const std::string src = temp_path("lib.mli"), out = temp_path("lib.txt");
  // A library holds its materials directly under the root, with no editor chunk between.
  write_file(src, chunk(0x3DAA, {material("WHITE GLASS", {colour(250, 250, 250)})}));
  EXPECT_EQ(mtl_write(src.c_str(), out.c_str()), 1);
  EXPECT_EQ(slurp(out), "M: WHITE GLASS\t\tC: 250 250 250\n");
  EXPECT_EQ(mtl_write((src + ".missing").c_str(), out.c_str()), 0);
  EXPECT_EQ(mtl_write(src.c_str(), (testing::TempDir() + "no/such/dir/x.txt").c_str()), 0);
#ifndef _WIN32  // no /dev/full there
  // A full disk: the line is lost, and that is not a success.
  EXPECT_EQ(mtl_write(src.c_str(), "/dev/full"), -1);
#endif
  std::remove(src.c_str());
  std::remove(out.c_str());
}

TEST(MtlWrite, NoMaterialsWritesNothing) {
  const std::string out = temp_path("none.txt");
  Block plain(scene_file());  // one entry, no colour: written without a C field
  Block none(chunk(0x4D4D, {chunk(0x3D3D, named_object("Cube", {cube_mesh()}))}));
  Block other(chunk(0x1234, zeros(4)));
  fops_select(FOPS_MEMORY);
  EXPECT_EQ(mtl_write(plain.name(), out.c_str()), 1);
  EXPECT_EQ(slurp(out), "M: BOX MAT\t\t\n");
  // The file still holds the line from the call before, which must be gone even though there is no
  // material to write.
  EXPECT_EQ(mtl_write(none.name(), out.c_str()), 0);
  EXPECT_EQ(slurp(out), "");
  EXPECT_EQ(mtl_write(other.name(), out.c_str()), 0);
  fops_select(FOPS_DISK);
  std::remove(out.c_str());
}

}  // namespace
