// Not generated yet: empty files keep the catalogue linkable.
#include "gen.h"

int gen_footage(const std::string& out_dir) {
  for (const char* name : {"footage.rgb332"})
    if (!gen_write_file(out_dir + "/" + name, {})) return 1;
  return 0;
}
