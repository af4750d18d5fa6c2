// One frame of a demo-like scene at 320 × 240, 32-bit: gouraud branches and
// textured leaves into a z buffer, then an environment-mapped body without
// one. The workload is read from $SYKSY_POLYS, or the shared bench folder
// beside the project; without it the program fails.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rasterizer.h"

namespace {

struct Set {
  int mode = 0;
  std::vector<zel_vtx> vertices;  // 3 per triangle
};

std::string folder() {
  if (const char* env = std::getenv("SYKSY_POLYS")) return env;
  return SYKSY_DEFAULT_POLYS;
}

bool read_file(const std::string& path, std::vector<unsigned char>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }

// Header: "PRFTRI1\0", triangles, floats per vertex (8), mode, reserved.
bool read_set(const std::string& path, Set& set) {
  std::vector<unsigned char> b;
  if (!read_file(path, b) || b.size() < 24 || std::memcmp(b.data(), "PRFTRI1", 8) != 0) return false;
  const std::uint32_t triangles = le32(&b[8]);
  if (le32(&b[12]) != 8 || b.size() < 24 + std::size_t{triangles} * 3 * sizeof(zel_vtx)) return false;
  set.mode = static_cast<int>(le32(&b[16]));
  set.vertices.resize(std::size_t{triangles} * 3);
  std::memcpy(set.vertices.data(), &b[24], set.vertices.size() * sizeof(zel_vtx));
  return true;
}

bool read_texture(const std::string& path, std::vector<std::uint32_t>& t) {
  std::vector<unsigned char> b;
  if (!read_file(path, b) || b.size() != 65536 * 4) return false;
  t.resize(65536);
  for (int k = 0; k < 65536; ++k) t[k] = le32(&b[k * 4]);
  return true;
}

struct Workload {
  bool ok = false;
  Set branches, leaves, body;
  std::vector<std::uint32_t> leaf, env;
  Workload() {
    const std::string d = folder() + "/";
    ok = read_set(d + "screen_branches_f000.bin", branches) && read_set(d + "screen_leaves_f000.bin", leaves) &&
         read_set(d + "screen_body_f000.bin", body) && read_texture(d + "leaf_texture.raw", leaf) &&
         read_texture(d + "env_texture.raw", env);
  }
};

void draw(const Set& set, std::uint32_t colour) {
  if (zel_set_filltype(set.mode) != ZEL_OK) return;
  for (std::size_t k = 0; k < set.vertices.size(); k += 3) zel_poly(3, &set.vertices[k], colour);
}

void BM_RasterFrame(benchmark::State& state) {
  static const Workload w;
  if (!w.ok) {
    // A figure without its input is no figure: fail the whole run.
    std::fprintf(stderr, "raster_bench: polygon workload not found in %s\n", folder().c_str());
    std::exit(1);
  }
  zel_calc_sqrt();
  zel_init_fill();
  std::vector<std::uint32_t> target(320 * 240);
  std::vector<float> zbuffer(320 * 240);
  zel_set_viewport(320, 240, 32);
  zel_set_buffers(target.data(), zbuffer.data());
  const std::size_t triangles = (w.branches.vertices.size() + w.leaves.vertices.size() + w.body.vertices.size()) / 3;
  for (auto _ : state) {
    zel_set_buffers(target.data(), zbuffer.data());
    zel_clear_zbuffer();
    draw(w.branches, 0x8A5A32);
    zel_set_texture(w.leaf.data(), 1);
    draw(w.leaves, 0);
    zel_set_buffers(target.data(), nullptr);
    zel_set_texture(w.env.data(), 1);
    draw(w.body, 0);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * triangles));  // triangles
  state.SetLabel("time per frame; items = triangles");
}
BENCHMARK(BM_RasterFrame)->Unit(benchmark::kMillisecond);  // ms per frame

}  // namespace
