// Any bytes as a compiled-in block through the 3D Studio reader (objects,
// camera, keyframes), the packed object reader and the material text writer:
// nothing may be read outside the block, and every call must end.
#include <cstddef>
#include <cstdint>

#include "tds_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The memory table opens nothing at a null address; give empty input one.
  static const uint8_t none = 0;
  const uint8_t* block = size ? data : &none;

  zel_scene scene{};
  if (zel_scene_init(&scene) != ZEL_OK) return 0;
  if (mem_read_camera(block, size, 1, &scene) == ZEL_OK) {
    mem_load_objects(block, size, &scene);
    mem_read_keyframes(block, size, &scene);
  } else if (scene.list) {
    mem_load_objects(block, size, &scene);
  }
  if (scene.list) {
    zel_scene_release(&scene);
    zel_scene_free(&scene);
  }

  if (mem_register_block(block, size)) {
    fops_select(FOPS_MEMORY);
    mtl_write(reinterpret_cast<const char*>(block), "/dev/null");
    fops_select(FOPS_DISK);
    mem_forget_block(block);
  }
  return 0;
}
