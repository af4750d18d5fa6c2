#include <cstdio>

#include "commands.h"

int asset_iff2png(int, char**) {
  std::fprintf(stderr, "syksy-asset: iff2png is not available yet\n");
  return 1;
}
int asset_clip2png(int, char**) {
  std::fprintf(stderr, "syksy-asset: clip2png is not available yet\n");
  return 1;
}
