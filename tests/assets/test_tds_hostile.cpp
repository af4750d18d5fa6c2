/*
 * Gives broken 3D Studio files to four readers, for objects, camera, keyframes and materials, and
 * checks that each fails or succeeds on its own part of the data. Runner does this for one byte
 * string at a time, using blocks of exactly the data's size so that a sanitizer build notices
 * reads outside them. The first test uses hand-made faults with an expected result per reader.
 * Later ones cut the good file at each length, on disk as well, and change single bytes. Keyframes
 * are read into a scene that already holds objects, since tracks are matched to what the scene
 * contains.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "packed_objects.h"
#include "tds_reader.h"
#include "tds_scene.h"

namespace {

using namespace tds_fixture;

// ANY marks a reader whose result a case leaves open. It still runs on the data.
enum Want { OK, ERR, ANY };

// Each reader on the same bytes, held in a block of exactly their size. The
// keyframes go to a scene holding the good file's objects, so every node
// looks for its tracks in the bytes.
struct Results {
  // The first three hold ZEL_OK or ZEL_ERR. The last is a count, 1 for the good file and 0 when it
  // is cut.
  int objects, camera, keyframes, materials;
};

struct Runner {
  // Declared before keyed and filled before the constructor body runs, which loads the scene's
  // objects from it.
  Block good{scene_file()};
  Scene keyed;
  Runner() {
    mem_load_objects(good.data.get(), good.size, &keyed.s);
    // The camera name is set by hand because mem_load_objects is the only reader called here, and
    // the camera's tracks are looked for under this name.
    std::snprintf(keyed.s.camera_name, sizeof keyed.s.camera_name, "%s", "Camera01");
  }
  Results run(const Bytes& file) {
    Block b(file);
    Results r{};
    {
      // Objects and camera each get a new scene, so nothing from one reader or an earlier file can
      // hide a failure.
      Scene sc;
      r.objects = mem_load_objects(b.data.get(), b.size, &sc.s);
    }
    {
      Scene sc;
      r.camera = mem_read_camera(b.data.get(), b.size, 1, &sc.s);
    }
    r.keyframes = mem_read_keyframes(b.data.get(), b.size, &keyed.s);
    // One Runner serves many files, so the scene is released after each keyframe read, before it
    // takes the next.
    zel_scene_release(&keyed.s);
    // mtl_write takes a name instead of a pointer and size, so the block is passed by its
    // registered name with the memory functions selected.
    fops_select(FOPS_MEMORY);
    r.materials = mtl_write(b.name(), "/dev/null");
    fops_select(FOPS_DISK);
    return r;
  }
};

Results run_all(const Bytes& file) { return Runner().run(file); }

void expect(Want want, int got, const char* what, const char* reader) {
  if (want == ANY) return;
  EXPECT_EQ(got, want == OK ? ZEL_OK : ZEL_ERR) << what << ": " << reader;
}

// The good file's parts, with one of them broken per case.
Bytes with_editor(const Bytes& extra_front) {
  // The extra bytes stand before the good editor contents, so the object and camera readers meet
  // them first. The keyframer chunk outside is intact, which is why the keyframe reader still
  // succeeds in these cases.
  return chunk(0x4D4D, {chunk(0x3D3D, cat({extra_front, editor_body()})), keyframer()});
}
// Writes the length exactly as given, with no contents, so it can disagree with what follows.
Bytes raw_header(int id, std::uint32_t len) { return cat({u16(id), u32(len)}); }

Bytes mesh_file(const Bytes& mesh) {
  // The same name appears as a mesh and as a keyframer node, leaving the mesh chunk as the part
  // under test.
  return chunk(0x4D4D, {chunk(0x3D3D, named_object("M", {mesh})),
                        chunk(0xB000, {kf_header(), object_node("M", -1, {})})});
}

Bytes camera_node_file(const Bytes& pos_track) {
  // Just the camera's position track varies. Its roll track and the target node after it are well
  // formed.
  return chunk(0x4D4D, {editor(), chunk(0xB000, {kf_header(), frame_range(0, 9),
                                                 chunk(0xB003, {node_header("Camera01", -1), pos_track,
                                                                roll_track({{0, 0, {}, {0}}})}),
                                                 chunk(0xB004, {node_header("Camera01", -1),
                                                                position_track({pos_key(0, {0, 0, 0})})})})});
}

Bytes grow_main(Bytes b, std::uint32_t by) {
  // The length sits in bytes 2 to 5, lowest first. The cast keeps the top byte from being shifted
  // into the sign of an int.
  const std::uint32_t len = b[2] | b[3] << 8 | b[4] << 16 | static_cast<std::uint32_t>(b[5]) << 24;
  const Bytes l = u32(len + by);
  std::copy(l.begin(), l.end(), b.begin() + 2);
  return b;
}

const std::vector<std::array<float, 3>> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

TEST(TdsHostile, MalformedFiles) {
  struct Case {
    const char* what;
    Bytes file;
    Want objects, camera, keyframes;
  };
  // A chunk's length includes its own six-byte header, so 0 and 5 are both too small, and a reader
  // adding 0 would stay on the same chunk for ever. Counts are 16-bit and signed: 0x8000 is
  // −32,768 and 0xFFFF is −1. The vertex case claims 100 vertices, or 1,200 bytes, where 24
  // follow. Most rows break one part only, so a reader that does not depend on that part is still
  // expected to return OK.
  const Case cases[] = {
      {"zero-length chunk in the editor", with_editor(raw_header(0x4000, 0)), ERR, ERR, OK},
      {"length 5 in the editor", with_editor(raw_header(0x4000, 5)), ERR, ERR, OK},
      {"child longer than its parent", with_editor(cat({raw_header(0x4000, 5000), str("X")})), ERR, ERR, OK},
      {"length 0xFFFFFFFF", with_editor(raw_header(0x4000, 0xFFFFFFFF)), ERR, ERR, OK},
      {"main longer than the data", grow_main(scene_file(), 1), ERR, ERR, ERR},
      {"main of length 0", cat({u16(0x4D4D), u32(0), zeros(20)}), ERR, ERR, ERR},
      {"zero-length chunk in the keyframer",
       chunk(0x4D4D, {editor(), chunk(0xB000, cat({kf_header(), raw_header(0xB002, 0), zeros(12)}))}), ERR,
       OK, ERR},
      {"keyframer without header", chunk(0x4D4D, {editor(), chunk(0xB000, frame_range(0, 1))}), ERR, OK, ERR},
      {"no editor", chunk(0x4D4D, keyframer()), ERR, ERR, OK},
      {"vertex count larger than its chunk",
       mesh_file(chunk(0x4100, chunk(0x4110, cat({u16(100), floats({0, 0, 0, 1, 0, 0})})))), ERR, ANY, ANY},
      {"negative vertex count", mesh_file(chunk(0x4100, chunk(0x4110, cat({u16(0x8000), zeros(64)})))), ERR,
       ANY, ANY},
      {"negative face count",
       mesh_file(chunk(0x4100, {vertex_list(tri), chunk(0x4120, cat({u16(0xFFFF), zeros(16)}))})), ERR, ANY,
       ANY},
      {"face count larger than its chunk",
       mesh_file(chunk(0x4100, {vertex_list(tri), chunk(0x4120, cat({u16(3), u16(0), u16(1), u16(2), u16(0)}))})),
       ERR, ANY, ANY},
      {"mapping shorter than the vertices",
       mesh_file(chunk(0x4100, {vertex_list(tri), mapping({{0, 0}, {1, 1}})})), ERR, ANY, ANY},
      {"mesh matrix too short", mesh_file(chunk(0x4100, {vertex_list(tri), chunk(0x4160, floats({1, 0, 0}))})),
       ERR, ANY, ANY},
      {"material group running past its face list",
       mesh_file(chunk(0x4100, {vertex_list(tri), chunk(0x4120, cat({u16(0), raw_header(0x4130, 50), str("m")}))})),
       ERR, ANY, ANY},
      {"pivot too short",
       chunk(0x4D4D, {editor(), chunk(0xB000, {kf_header(), object_node("Cube", -1, {chunk(0xB013, f32(1))})})}),
       ERR, OK, ERR},
      {"node without header", chunk(0x4D4D, {editor(), chunk(0xB000, {kf_header(), chunk(0xB002, pivot({0, 0, 0}))})}),
       ERR, OK, ERR},
      {"dummy without instance", chunk(0x4D4D, {editor(), chunk(0xB000, {kf_header(), object_node("$$$DUMMY", -1, {})})}),
       ERR, OK, ERR},
      {"camera chunk too short",
       chunk(0x4D4D, {chunk(0x3D3D, named_object("Camera01", {chunk(0x4700, floats({1, 2, 3}))})), keyframer()}),
       ANY, ERR, OK},
      {"key count larger than its track",
       camera_node_file(track(0xB020, 0, {pos_key(0, {1, 1, 1})}, 40)), OK, OK, ERR},
      {"negative key count", camera_node_file(track(0xB020, 0, {pos_key(0, {1, 1, 1})}, 0xFFFF)), OK, OK, ERR},
      {"key spline values past the track",
       camera_node_file(track(0xB020, 0, {{0, 31, {}, {1, 1, 1}}})), OK, OK, ERR},
      {"name running to the end of the data",
       chunk(0x4D4D, {chunk(0x3D3D, cat({u16(0x4000), u32(10), Bytes{'N', 'a', 'm', 'e'}}))}), ERR, ERR, ERR},
  };
  for (const Case& c : cases) {
    const Results r = run_all(c.file);
    expect(c.objects, r.objects, c.what, "objects");
    expect(c.camera, r.camera, c.what, "camera");
    expect(c.keyframes, r.keyframes, c.what, "keyframes");
    EXPECT_EQ(fops_current, &fops_disk) << c.what;
  }
}

TEST(TdsHostile, ObjectTrackThatLiesLeavesOnlyThatNodeWithoutTracks) {
  // Cube's position track claims 30,000 keys but holds one, while its rotation track is good.
  // Pyramid comes after it, to show that reading goes on.
  const Bytes kf = chunk(
      0xB000, {kf_header(), frame_range(0, 10),
               chunk(0xB003, {node_header("Camera01", -1), position_track({pos_key(0, {1, 1, 1})}),
                              roll_track({{0, 0, {}, {0}}})}),
               chunk(0xB004, {node_header("Camera01", -1), position_track({pos_key(0, {0, 0, 0})})}),
               object_node("Cube", -1,
                           {track(0xB020, 0, {pos_key(0, {1, 2, 3})}, 30000), rotation_track({rot_key(0, 0, {0, 0, 1})})}),
               object_node("Pyramid", -1, {position_track({pos_key(0, {5, 0, 0})}), rotation_track({rot_key(0, 0, {0, 0, 1})})})});
  Block b(chunk(0x4D4D, {editor(), kf}));
  Scene sc;
  // Camera and objects come first, because the keyframe reader fills nodes that are already in the
  // scene.
  ASSERT_EQ(mem_read_camera(b.data.get(), b.size, 1, &sc.s), ZEL_OK);
  ASSERT_EQ(mem_load_objects(b.data.get(), b.size, &sc.s), ZEL_OK);
  ASSERT_EQ(mem_read_keyframes(b.data.get(), b.size, &sc.s), ZEL_OK);
  EXPECT_EQ(sc.node(0)->pos_keys, nullptr);
  // The good rotation track is dropped too: a node keeps both its tracks or neither.
  EXPECT_EQ(sc.node(0)->rot_keys, nullptr);
  EXPECT_EQ(sc.node(0)->pos_count, 0);
  ASSERT_EQ(sc.node(1)->pos_count, 1);
  // Positions are scaled by 256, so 5 becomes 1280.
  EXPECT_EQ(sc.node(1)->pos_keys[0].x, 1280.0f);
}

TEST(TdsHostile, EveryTruncationFails) {
  const Bytes good = scene_file();
  Runner runner;
  const Results whole = runner.run(good);
  // The whole file must pass first. Otherwise the failures below could come from something other
  // than the cut.
  ASSERT_EQ(whole.objects, ZEL_OK);
  ASSERT_EQ(whole.camera, ZEL_OK);
  ASSERT_EQ(whole.keyframes, ZEL_OK);
  ASSERT_EQ(whole.materials, 1);
  // Starts at an empty block and stops one byte short of the full file. The main chunk still
  // states its full length, so even one missing byte is an error for the whole file.
  for (std::size_t n = 0; n < good.size(); n++) {
    const Results r = runner.run(Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    ASSERT_EQ(r.objects, ZEL_ERR) << n;
    ASSERT_EQ(r.camera, ZEL_ERR) << n;
    ASSERT_EQ(r.keyframes, ZEL_ERR) << n;
    ASSERT_EQ(r.materials, 0) << n;
  }
}

TEST(TdsHostile, TruncatedDiskFileFails) {
  const Bytes good = scene_file();
  // The process id in the name keeps test runs going on at the same time from sharing the file.
  const std::string path = testing::TempDir() + "tds_cut_" + std::to_string(::getpid()) + ".3ds";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Leaves off the last 40 bytes, while the length in the main chunk still counts them.
  std::fwrite(good.data(), 1, good.size() - 40, f);
  std::fclose(f);
  Scene sc;
  EXPECT_EQ(tds_read_objects(path.c_str(), &sc.s), ZEL_ERR);
  EXPECT_EQ(zel_load_objects(path.c_str(), &sc.s), ZEL_ERR);
  // Nothing is left in the scene, unlike the packed format, where objects before the fault stay.
  EXPECT_EQ(sc.count(), 0);
  EXPECT_EQ(tds_read_keyframes(path.c_str(), &sc.s), ZEL_ERR);
  EXPECT_EQ(mtl_write(path.c_str(), nullptr), 0);
  std::remove(path.c_str());
}

// Any single byte changed to any of a few values: no reader reads outside the
// data, allocates without bound or loops (the sanitizer build watches).
TEST(TdsHostile, EveryByteCorrupted) {
  const Bytes good = scene_file();
  Runner runner;
  for (std::size_t i = 0; i < good.size(); i++) {
    for (std::uint8_t v : {0x00, 0x05, 0x7F, 0x80, 0xFF}) {
      Bytes bad = good;
      // Skips a value the byte already has, as that would only repeat the good file.
      if (bad[i] == v) continue;
      bad[i] = v;
      // Results are not compared, since a changed byte in a name or a coordinate can still give a
      // valid file. The test is that the call returns.
      runner.run(bad);
    }
  }
  SUCCEED();
}

}  // namespace
