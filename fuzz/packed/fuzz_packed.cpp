// Any bytes as a compiled-in block through the packed object reader: nothing
// may be read outside the block, and no more may be allocated than the block
// can describe.
#include <cstddef>
#include <cstdint>

#include "../fuzz_support.h"
#include "file_ops.h"
#include "packed_objects.h"
#include "zelsys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* block = as_block(data, size);

  keep_engine_started();
  zel_scene scene{};
  if (zel_scene_init(&scene) != ZEL_OK) return 0;
  if (mem_register_block(block, size)) {
    fops_select(FOPS_MEMORY);
    pack_read_objects(block, &scene);
    fops_select(FOPS_DISK);
    mem_forget_block(block);
  }
  zel_scene_free(&scene);
  return 0;
}
