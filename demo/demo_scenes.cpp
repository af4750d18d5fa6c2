#include "demo_scenes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "embedded.h"
#include "material.h"
#include "tds_reader.h"
#include "texture_loader.h"
#include "zel_mtrl.h"

zel_scene scene1_master{}, scene1_work{}, scene2_master{}, scene2_work{};
void (*scene_exit)(int status) = std::exit;

namespace {

zel_obj* walk;  // the object being looked at while walking a scene

void fail(const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  scene_exit(0);
}

// Reads camera, objects and keyframes from a compiled-in 3D Studio block.
// False once a failure has been reported (scene_exit may return in tests).
bool load_scene(zel_scene& master, zel_scene& work, const uint8_t* block, std::size_t size,
                FrameBuffer& fb) {
  zel_scene_init(&master);
  zel_scene_copy(&work, &master);
  zel_scene_set_viewport(&work, FB_WIDTH, FB_HEIGHT, 32);
  work.target = fb.data();
  if (mem_read_camera(block, size, 1, &work) == ZEL_ERR) {
    fail("Kaamea virhe!\n");
    return false;
  }
  work.camera[2] = 390.0f;  // the keyframes take over from the first frame
  if (mem_load_objects(block, size, &master) == ZEL_ERR) {
    fail("Can't load objects!\n");
    return false;
  }
  if (mem_read_keyframes(block, size, &work) == ZEL_ERR) {
    fail("Kaamea virhe?\n");
    return false;
  }
  return true;
}

// Loads a compiled-in picture as a 32-bit texture registered under `name`,
// the name the material text refers to.
void add_texture(const uint8_t* block, std::size_t size, const char* name) {
  Texture t = mem_load_texture(block, size, 32);
  if (!t) return;
  char* field = zel_texture_name(t);
  std::strncpy(field, name, ZEL_TEXNAME - 1);
  field[ZEL_TEXNAME - 1] = 0;
  zel_add_texture(t);
}

// A second set-up in the same process (the capture tool's tests run the demo
// more than once) first lets go of the first one's scene and textures.
void forget(zel_scene& master, zel_scene& work, std::initializer_list<const char*> textures) {
  if (!master.list) return;
  zel_scene_release(&work);
  zel_scene_free(&master);
  master = zel_scene{};
  work = zel_scene{};
  for (const char* name : textures) {
    while (Texture t = zel_find_texture(name, 32)) {
      int left;
      while ((left = zel_del_texture(t)) > 0) {
      }
      if (left != 0) break;
      zel_free_texture(t);
    }
  }
}

}  // namespace

void scene1_setup(FrameBuffer& fb) {
  forget(scene1_master, scene1_work, {"ruska.jpg", "env4.lbm"});
  if (!load_scene(scene1_master, scene1_work, scene1_3ds, scene1_3ds_size, fb)) return;
  add_texture(ruska_iff, ruska_iff_size, "ruska.jpg");
  add_texture(env4_iff, env4_iff_size, "env4.lbm");
  mem_read_materials(material_text, material_text_size, &scene1_master);
  zel_scene_rewind(&scene1_work);
  while ((walk = zel_scene_next(&scene1_work)) != nullptr) {
    if (std::strcmp(walk->material, "Material #11") == 0) walk->type = ZEL_GOURAUD;
    if (walk->type == ZEL_TEXTURE || walk->type == ZEL_FLAT) walk->type += ZEL_ANATAUS;
  }
}

void scene1_frame(int t) {
  if (t > 999) return;
  zel_set_shade_range(96, 160);
  zel_scene_animate(&scene1_work, static_cast<zel_fp>(t) * 0.1f);
  zel_scene_render(&scene1_work);
}

void scene2_setup(FrameBuffer& fb) {
  forget(scene2_master, scene2_work, {"env2.lbm"});
  if (!load_scene(scene2_master, scene2_work, scene2_3ds, scene2_3ds_size, fb)) return;
  add_texture(env2_iff, env2_iff_size, "env2.lbm");
  mem_read_materials(material_text, material_text_size, &scene2_master);
  zel_scene_rewind(&scene2_work);
  while ((walk = zel_scene_next(&scene2_work)) != nullptr) {
    if (walk->type == ZEL_FLAT) walk->type = ZEL_FLAT + ZEL_ANATAUS + ZEL_TRANSPARENT;
  }
  zel_scene_depth_buffer(&scene2_work, 1);
  zel_set_shade_range(160, 96);
}

void scene2_frame(int t) {
  zel_scene_animate(&scene2_work, static_cast<zel_fp>(t % 300) * 0.33333334f);
  zel_scene_render(&scene2_work);
}

void scene1_free() {
  zel_scene_release(&scene1_work);
  zel_scene_free(&scene1_master);
}

void scene2_free() {
  zel_scene_release(&scene2_work);
  zel_scene_free(&scene2_master);
}
