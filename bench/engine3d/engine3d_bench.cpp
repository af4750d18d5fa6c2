// One 320 × 240 frame of a torus of 4,096 quadrilaterals (Gouraud or
// environment-mapped, 32 bits), with and without a depth buffer: transform,
// face list, sort and fill. Also the face sort alone at 65,536 faces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "zelsys.h"

namespace {

// Builds a closed ring-shaped mesh, puts it in a scene and times whole renders of it under two
// kinds of shading. torus makes the object; frame does all other set-up before its timed loop,
// which holds just the turn and the render. BM_SortFaces goes round the scene and fills the
// globals face_z and viz_face itself, so it puts viz_face back to 0 at the end.
constexpr int RINGS = 64, SIDES = 64;

zel_obj* torus() {
  zel_obj* o = zel_alloc_object(RINGS * SIDES, RINGS * SIDES, 1);
  for (int r = 0; r < RINGS; r++) {
    for (int s = 0; s < SIDES; s++) {
      const double a = 2 * M_PI * r / RINGS, b = 2 * M_PI * s / SIDES;
      // The distance from the axis swings between 35 and 85 units, and the coordinates below carry
      // a factor of 256.
      const double radius = 60.0 + 25.0 * std::cos(b);
      zel_fp* v = o->vertex + (r * SIDES + s) * 3;
      v[0] = static_cast<zel_fp>(256.0 * radius * std::cos(a));
      v[1] = static_cast<zel_fp>(256.0 * radius * std::sin(a));
      v[2] = static_cast<zel_fp>(256.0 * 25.0 * std::sin(b));
      o->tcoord[(r * SIDES + s) * 2] = static_cast<zel_fp>(r * 4096);
      o->tcoord[(r * SIDES + s) * 2 + 1] = static_cast<zel_fp>(s * 4096);
      int* f = o->face + (r * SIDES + s) * 4;
      // The modulo joins the last ring and side to the first, so no edge stays open: r = 63, s =
      // 63 gives the corners 4095, 63, 0 and 4032.
      const int r1 = (r + 1) % RINGS, s1 = (s + 1) % SIDES;
      f[0] = r * SIDES + s;
      f[1] = r1 * SIDES + s;
      f[2] = r1 * SIDES + s1;
      f[3] = r * SIDES + s1;
    }
  }
  zel_init_qmatr(o->mmatr);
  zel_init_object(o);
  return o;
}

void frame(benchmark::State& state, int type, bool zbuffer) {
  std::vector<std::uint32_t> target(320 * 240);
  zel_scene s;
  zel_scene_init(&s);
  zel_scene_set_viewport(&s, 320, 240, 32);
  // The scene gets a bare pointer, so the vector must keep its storage until the last render.
  s.target = target.data();
  if (zbuffer) zel_scene_depth_buffer(&s, 1);
  zel_obj* o = torus();
  o->type = type;
  Texture env = zel_alloc_texture(32);
  std::memset(env, 0x7f, 65536 * 4);
  zel_add_texture(env);
  o->env = env;
  zel_scene_add(&s, o, -1);
  s.camera[1] = -200.0f * 256;
  s.camera[2] = 120.0f * 256;
  for (auto _ : state) {
    o->az = 3.0f;  // a small turn per frame
    zel_scene_render(&s);
    benchmark::DoNotOptimize(target.data());
  }
  state.counters["faces"] = viz_face;
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  zel_scene_release(&s);
  zel_scene_free(&s);
}

void BM_FrameGouraud(benchmark::State& state) { frame(state, ZEL_GOURAUD, false); }
void BM_FrameGouraudZ(benchmark::State& state) { frame(state, ZEL_GOURAUD, true); }
void BM_FrameEnv(benchmark::State& state) { frame(state, ZEL_ENV, false); }
void BM_FrameEnvZ(benchmark::State& state) { frame(state, ZEL_ENV, true); }

void BM_SortFaces(benchmark::State& state) {
  std::uint32_t x = 1;
  // The fixed seed gives the same keys on every run; the shift leaves 24 bits, the first key being
  // 1015568748 >> 8 = 3967065.
  for (auto& k : face_z) k = (x = x * 1664525u + 1013904223u) >> 8;
  viz_face = ZEL_MAX_FACES;
  for (auto _ : state) {
    zel_sort_objects();
    benchmark::DoNotOptimize(sort_res);
  }
  state.SetItemsProcessed(state.iterations() * ZEL_MAX_FACES);
  viz_face = 0;
}

}  // namespace

BENCHMARK(BM_FrameGouraud)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameGouraudZ)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEnv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEnvZ)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortFaces)->Unit(benchmark::kMicrosecond);
