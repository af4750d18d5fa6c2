// Any bytes as a compiled-in block, through the texture loader (IFF or JPEG
// by the first two bytes) at every depth and through the material reader:
// nothing may be read outside the block, and no picture named in it is
// looked for on disk unless that file exists.
#include <cstdint>
#include <cstring>

#include "material.h"
#include "texture_loader.h"
#include "zelsys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int depth : {8, 16, 32}) zel_free_texture(mem_load_texture(data, size, depth));

  zel_scene scene{};
  if (zel_scene_init(&scene) != ZEL_OK) return 0;
  for (const char* material : {"a", "ruska", "Material #4"}) {
    zel_obj* o = zel_alloc_object(0, 0, 0);
    zel_init_object(o);
    std::strncpy(o->material, material, ZEL_MTLNAME - 1);
    zel_scene_add(&scene, o, -1);
  }
  mem_read_materials(data, size, &scene);
  zel_scene_free(&scene);
  return 0;
}
