// The material text is kept readable under data/ and copied byte for byte.
#include <cstdio>

#include "gen.h"

int gen_material(const std::string& out_dir) {
  std::vector<uint8_t> text;
  if (!gen_read_file(gen_source_path("material.txt"), text)) {
    std::fprintf(stderr, "syksy-gen: cannot read data/material.txt\n");
    return 1;
  }
  return gen_write_file(out_dir + "/material.txt", text) ? 0 : 1;
}
