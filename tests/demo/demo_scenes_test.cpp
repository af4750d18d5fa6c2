// The tree and the insect, set up from the compiled-in data as the demo does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "demo_scenes.h"
#include "zel_mtrl.h"

namespace {

FrameBuffer fb;
int exits = 0;
void count_exit(int) { ++exits; }

class DemoScenes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scene_exit = count_exit;
    scene1_setup(fb);
    scene2_setup(fb);
  }
};

int count_objects(zel_scene& s, const char* material, int type) {
  int n = 0;
  zel_scene_rewind(&s);
  while (zel_obj* o = zel_scene_next(&s))
    if ((!material || std::strcmp(o->material, material) == 0) && (type < 0 || o->type == type)) ++n;
  return n;
}

uint64_t hash(const FrameBuffer& f) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : f) h = (h ^ p) * 1099511628211ull;
  return h;
}

TEST_F(DemoScenes, BothSetUpWithoutFailing) {
  EXPECT_EQ(exits, 0);
  EXPECT_GT(count_objects(scene1_work, nullptr, -1), 100);
  EXPECT_GT(count_objects(scene2_work, nullptr, -1), 10);
  EXPECT_EQ(scene1_work.target, fb.data());
  EXPECT_EQ(scene1_work.depth, 32);
}

TEST_F(DemoScenes, MaterialsGiveTheSurfaces) {
  // Trunk and branches are Gouraud; every object of the tree but those is two-sided.
  EXPECT_GT(count_objects(scene1_work, "Material #11", ZEL_GOURAUD), 0);
  EXPECT_EQ(count_objects(scene1_work, "Material #11", -1),
            count_objects(scene1_work, "Material #11", ZEL_GOURAUD));
  EXPECT_GT(count_objects(scene1_work, "ruska", ZEL_TEXTURE + ZEL_ANATAUS), 0);
  EXPECT_GT(count_objects(scene1_work, "Material #7", ZEL_FLAT + ZEL_ANATAUS), 0);
  // The insect's eyes and wings are flat, two-sided and see-through.
  EXPECT_GT(count_objects(scene2_work, "WHITE GLASS", ZEL_FLAT + ZEL_ANATAUS + ZEL_TRANSPARENT), 0);
  EXPECT_GT(count_objects(scene2_work, "BLACK PLSTC", ZEL_FLAT + ZEL_ANATAUS + ZEL_TRANSPARENT), 0);
  EXPECT_GT(count_objects(scene2_work, "HYTTY", ZEL_ENV), 0);
}

TEST_F(DemoScenes, PicturesAreRegisteredUnderTheirMaterialNames) {
  for (const char* name : {"ruska.jpg", "env4.lbm", "env2.lbm"})
    EXPECT_NE(zel_find_texture(name, 32), nullptr) << name;
}

TEST_F(DemoScenes, OnlyTheInsectHasADepthBuffer) {
  EXPECT_EQ(scene1_work.zbuffer, nullptr);
  EXPECT_NE(scene2_work.zbuffer, nullptr);
}

TEST_F(DemoScenes, TreeBeyond999DrawsNothing) {
  fb.fill(0x123456);
  scene1_frame(1000);
  for (uint32_t p : fb) ASSERT_EQ(p, 0x123456u);
}

TEST_F(DemoScenes, TreeAt999IsTheLastTenthOfItsRange) {
  fb.fill(0);
  scene1_frame(999);
  const uint64_t a = hash(fb);
  fb.fill(0);
  zel_set_shade_range(96, 160);
  zel_scene_animate(&scene1_work, 99.9f);
  zel_scene_render(&scene1_work);
  EXPECT_EQ(hash(fb), a);
  int drawn = 0;
  for (uint32_t p : fb) drawn += p != 0;
  EXPECT_GT(drawn, 1000);
}

TEST_F(DemoScenes, InsectLoopsEvery300) {
  fb.fill(0);
  scene2_frame(0);
  const uint64_t a = hash(fb);
  fb.fill(0);
  scene2_frame(300);
  EXPECT_EQ(hash(fb), a);
  fb.fill(0);
  scene2_frame(150);
  EXPECT_NE(hash(fb), a);
}

// Frames through the whole of both animations, hashed over a fixed
// background. The values were taken before the scene files' position keys
// became parent-relative and the lights got keyframer nodes: the demo must
// draw every frame exactly as before.
uint64_t animation_hash(void (*frame)(int), int from, int to, int step) {
  uint64_t h = 1469598103934665603ull;
  for (int t = from; t <= to; t += step) {
    fb.fill(0x203040);
    frame(t);
    h = (h ^ hash(fb)) * 1099511628211ull;
  }
  return h;
}

TEST_F(DemoScenes, TreeFramesAreUnchanged) {
  zel_set_shade_range(96, 160);
  EXPECT_EQ(animation_hash(scene1_frame, 0, 999, 9), 12286452725526606426ull);
}

TEST_F(DemoScenes, InsectFramesAreUnchanged) {
  zel_set_shade_range(160, 96);
  EXPECT_EQ(animation_hash(scene2_frame, 0, 299, 3), 10400273606967620262ull);
}

}  // namespace
