// Writes the frame fixtures of engine3d_tests into the directory given as
// the argument (normally tests/engine3d). Run it only when a change to the
// engine or the rasterizer is meant to change the picture, and look at the
// new files before committing them.
#include <cstdio>
#include <string>

#include "test_scene.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <fixture directory>\n", argv[0]);
    return 2;
  }
  for (int depth : {8, 32}) {
    for (bool zbuffer : {false, true}) {
      const auto frame = render_test_frame(depth, zbuffer, FIXTURE_PERCENT);
      if (frame.empty()) {
        std::fprintf(stderr, "rendering failed at depth %d\n", depth);
        return 1;
      }
      const auto bytes = encode_fixture(depth, frame);
      const std::string path = std::string(argv[1]) + "/" + fixture_name(depth, zbuffer);
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
      std::fclose(f);
      std::printf("%s\n", path.c_str());
    }
  }
  return 0;
}
