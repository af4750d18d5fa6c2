// The two 3D scenes' frames alone, timed the same way on every target: the
// web build under node (with and without WebAssembly SIMD) and natively.
// Built by bench/web/simd.sh, not by CMake: it links a web build's libraries.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "demo_scenes.h"
#include "display.h"
#include "simd.h"

namespace {
// Every other tick of each scene, as the timeline shows them at 60 fps.
template <class Frame>
double ms_per_frame(Frame frame, int ticks) {
  const auto t0 = std::chrono::steady_clock::now();
  int n = 0;
  for (int tick = 0; tick < ticks; tick += 2, ++n) frame(tick);
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count() / n;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "plain") == 0) simd_set_level(SimdLevel::plain);
  scene1_setup(frame_buffer);
  scene2_setup(frame_buffer);
  ms_per_frame([](int t) { scene1_frame((t / 2 + 210) % 999); }, 200);  // warm-up
  const double s5 = ms_per_frame([](int t) { scene1_frame((t / 2 + 210) % 999); }, 1536);
  const double s8 = ms_per_frame([](int t) { scene2_frame(t / 4); }, 1216);
  std::printf("level %s: scene 5 %.2f ms, scene 8 %.2f ms a frame\n", simd_name(simd_level()), s5, s8);
  return 0;
}
