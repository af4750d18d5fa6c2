// syksy-gen GROUP OUT_DIR: writes one group of the demo's content.
#include <cstdio>
#include <cstring>

#include "gen.h"

namespace {
struct Group {
  const char* name;
  int (*run)(const std::string&);
};
// Group names as typed on the command line; the usage text in main() repeats them and has to be
// kept in step.
constexpr Group kGroups[] = {
    {"material", gen_material}, {"pictures", gen_pictures}, {"footage", gen_footage},
    {"song", gen_song},         {"scenes", gen_scenes},     {"icon", gen_icon},
};
}  // namespace

// Buffered bytes can still fail to reach the disk at close, so success needs both a full write and
// a good fclose. The close comes first in the expression, so the handle is released after a short
// write too.
bool gen_write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Replaces what `bytes` held, but leaves it alone when the file cannot be opened.
bool gen_read_file(const std::string& path, std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

std::string gen_source_path(const std::string& name) { return std::string(SYKSY_SOURCE_DATA) + "/" + name; }

int main(int argc, char** argv) {
  static const char kUsage[] =
      "usage: syksy-gen GROUP OUT_DIR\n"
      "  writes one group of the demo's content into OUT_DIR (the build runs it)\n"
      "  groups: material pictures footage song scenes icon\n";
  // Flushes before returning so that a failed write to stdout shows in the exit status.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The group's own result becomes the exit status; 2 is kept for wrong usage.
  for (const Group& g : kGroups) {
    if (std::strcmp(argv[1], g.name) == 0) return g.run(argv[2]);
  }
  std::fprintf(stderr, "syksy-gen: unknown group %s\n", argv[1]);
  return 2;
}
