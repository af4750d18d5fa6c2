// Any bytes as a compiled-in block through the 3D Studio reader (camera,
// objects, keyframes) and the material text writer, then one animated frame
// of whatever loaded, drawn into a small target: nothing may be read outside
// the block or written outside the target, and every call must end.
#include <array>
#include <cstddef>
#include <cstdint>

#include "../fuzz_support.h"
#include "tds_reader.h"
#include "zelsys.h"

namespace {
constexpr int kWidth = 64, kHeight = 48;
std::array<uint32_t, kWidth * kHeight> target;

// The surfaces that need no texture, one per object in turn.
constexpr std::array<int, 4> kSurfaces = {ZEL_FLAT, ZEL_GOURAUD, ZEL_FLAT | ZEL_ANATAUS,
                                          ZEL_FLAT | ZEL_TRANSPARENT};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* block = as_block(data, size);

  keep_engine_started();
  zel_scene scene{};
  if (zel_scene_init(&scene) != ZEL_OK) return 0;
  zel_scene_set_viewport(&scene, kWidth, kHeight, 32);
  scene.target = target.data();
  const bool camera = mem_read_camera(block, size, 1, &scene) == ZEL_OK;
  if (!scene.list) return 0;  // no camera frees the scene
  mem_load_objects(block, size, &scene);
  if (camera) mem_read_keyframes(block, size, &scene);

  int k = 0;
  zel_scene_rewind(&scene);
  while (zel_obj* o = zel_scene_next(&scene)) o->type = kSurfaces[k++ % kSurfaces.size()];
  zel_scene_depth_buffer(&scene, size & 1);
  zel_scene_animate(&scene, static_cast<zel_fp>(size % 101));
  zel_scene_render(&scene);
  zel_scene_release(&scene);
  zel_scene_free(&scene);

  if (mem_register_block(block, size)) {
    fops_select(FOPS_MEMORY);
    mtl_write(block, "/dev/null");
    fops_select(FOPS_DISK);
    mem_forget_block(block);
  }
  return 0;
}
