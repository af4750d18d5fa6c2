#include <cstdio>

#include "commands.h"

int asset_mod2wav(int, char**) {
  std::fprintf(stderr, "syksy-asset: mod2wav is not available yet\n");
  return 1;
}
int asset_modinfo(int, char**) {
  std::fprintf(stderr, "syksy-asset: modinfo is not available yet\n");
  return 1;
}
