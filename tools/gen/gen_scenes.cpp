// Not generated yet: empty files keep the catalogue linkable.
#include "gen.h"

int gen_scenes(const std::string& out_dir) {
  for (const char* name : {"scene1.3ds", "scene2.3ds"})
    if (!gen_write_file(out_dir + "/" + name, {})) return 1;
  return 0;
}
