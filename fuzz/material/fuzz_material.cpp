// Any bytes as a compiled-in material text, applied to a scene of objects
// whose materials the demo's text names: nothing may be read outside the
// block. Pictures come only from textures registered here beforehand; every
// other picture name must fail to load, so opening files for reading is
// refused while the reader runs (no disk access whatever the text names).
#include <dlfcn.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../fuzz_support.h"
#include "material.h"
#include "zel_mtrl.h"
#include "zelsys.h"

namespace {

bool refuse_reads = false;

void register_texture(const char* name, int depth) {
  Texture t = zel_alloc_texture(depth);
  if (!t) return;
  std::memset(t, 0x5a, 256 * 256 * static_cast<std::size_t>((depth + 7) / 8));
  std::strncpy(zel_texture_name(t), name, ZEL_TEXNAME - 1);
  zel_add_texture(t);  // this reference is never given back
}

void register_textures_once() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const char* name : {"ruska.jpg", "env2.lbm", "env4.lbm", "a"}) register_texture(name, 32);
  for (const char* name : {"bump.lbm", "a"}) register_texture(name, 8);
}

}  // namespace

// Stands in for the C library's fopen (and its sanitizer wrapper) in this
// program only; libFuzzer writes its findings while reads are refused.
extern "C" FILE* fopen(const char* path, const char* mode) {
  using Fopen = FILE* (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Fopen>(dlsym(RTLD_NEXT, "fopen"));
  if (refuse_reads && mode && mode[0] == 'r') {
    errno = ENOENT;
    return nullptr;
  }
  return real(path, mode);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* block = as_block(data, size);

  keep_engine_started();
  register_textures_once();
  zel_scene scene{};
  if (zel_scene_init(&scene) != ZEL_OK) return 0;
  for (const char* material : {"a", "ruska", "Material #4", "HYTTY", "", "Material #11xxxxx"}) {
    zel_obj* o = zel_alloc_object(0, 0, 0);
    if (!o) break;
    zel_init_object(o);
    std::strncpy(o->material, material, ZEL_MTLNAME - 1);
    if (zel_scene_add(&scene, o, -1) != ZEL_OK) {
      zel_free_object(o);
      break;
    }
  }
  refuse_reads = true;
  mem_read_materials(block, size, &scene);
  refuse_reads = false;
  zel_scene_free(&scene);
  return 0;
}
