// Not generated yet: empty files keep the catalogue linkable.
#include "gen.h"

int gen_pictures(const std::string& out_dir) {
  for (const char* name : {"font.lbm", "opening.lbm", "closing.lbm", "mosaic.lbm", "ruska.lbm", "env2.lbm", "env4.lbm"})
    if (!gen_write_file(out_dir + "/" + name, {})) return 1;
  return 0;
}
