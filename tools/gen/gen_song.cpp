// Not generated yet: empty files keep the catalogue linkable.
#include "gen.h"

int gen_song(const std::string& out_dir) {
  for (const char* name : {"song.mod"})
    if (!gen_write_file(out_dir + "/" + name, {})) return 1;
  return 0;
}
