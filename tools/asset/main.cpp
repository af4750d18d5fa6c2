// syksy-asset: command-line tools for the demo's file formats.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {
struct Command {
  const char* name;
  const char* usage;
  int (*run)(int, char**);
};
constexpr Command kCommands[] = {
    {"iff2png", "iff2png IN.lbm OUT.png", asset_iff2png},
    {"clip2png", "clip2png FRAME OUT.png", asset_clip2png},
    {"mod2wav", "mod2wav IN.mod OUT.wav [--seconds S]", asset_mod2wav},
    {"modinfo", "modinfo IN.mod [--rows N]", asset_modinfo},
};

int usage() {
  std::fprintf(stderr, "usage: syksy-asset COMMAND ...\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  syksy-asset %s\n", c.usage);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  for (const Command& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  return usage();
}
