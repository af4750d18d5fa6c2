// Every span filler at its depth, in pixels per second, and beside each
// 32-bit one a plain loop doing the same per-pixel work over the same spans
// (BM_Plain/<filler>): the filler's cost over the plain loop's is what its row
// set-up and stepping add. The polygon is one large quadrilateral (about
// 58,000 pixels in rows of about 270), so the pixels dominate.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rasterizer.h"

namespace {

// Draws one fixed quadrilateral over and over through each fill mode, then covers the same pixels
// with hand-written loops for comparison. Both kinds of benchmark call install to set the
// library's global state, choose the fill mode, and draw once untimed so that the edge tables
// yield the row spans. BM_Span goes on timing zel_poly, while BM_Plain passes the spans to plain.
// The table kFillers pairs a mode with its loop, and a static initialiser registers them under
// matching names.
constexpr int W = 320, H = 240;

// Shared drawing surface, depth buffer and three texture slots, each slot in a 32-bit and an 8-bit
// form. The textures are noise from a fixed seed, so they are the same on every run.
struct Canvas {
  std::vector<std::uint32_t> target = std::vector<std::uint32_t>(W * H, 0x00808080u);
  std::vector<float> depth = std::vector<float>(W * H, 0.0f);
  std::vector<std::uint32_t> tex32[3];
  std::vector<std::uint8_t> tex8[3];
  Canvas() {
    std::uint32_t x = 2463534242u;
    for (int s = 0; s < 3; ++s) {
      tex32[s].resize(65536);
      tex8[s].resize(W * H > 65536 ? W * H : 65536);
      for (std::uint32_t& t : tex32[s]) t = ((x = x * 1664525u + 1013904223u) >> 8) & 0xffffff;
      for (std::uint8_t& t : tex8[s]) t = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    }
    // Grows the first texture from 65,536 to 76,800 texels; the added ones are zero.
    tex32[0].resize(W * H);  // the image filler reads a whole screen
  }
};
// Built on first use and shared by every benchmark here, so the target keeps what the previous one
// drew. The library holds pointers into these vectors, which must therefore not be resized later.
Canvas& canvas() {
  static Canvas c;
  return c;
}

// A quadrilateral, clockwise on screen, with every attribute varying.
void quad(zel_vtx (&v)[4]) {
  const float x[4] = {22.5f, 300.25f, 290.75f, 30.5f}, y[4] = {18.25f, 25.5f, 228.75f, 220.5f};
  for (int k = 0; k < 4; ++k) {
    v[k].x = x[k] * 256;
    v[k].y = y[k] * 256;
    v[k].u1 = (k == 1 || k == 2 ? 300.0f : 10.0f) * 256;
    v[k].v1 = (k >= 2 ? 250.0f : 5.0f) * 256;
    v[k].u2 = (k == 0 || k == 3 ? 40.0f : 200.0f) * 256;
    v[k].v2 = (k <= 1 ? 30.0f : 220.0f) * 256;
    v[k].i = (60.0f + 60.0f * static_cast<float>(k)) * 256;
    v[k].z = 600.0f + 100.0f * static_cast<float>(k);
  }
}

void install(int bits, int mode) {
  Canvas& c = canvas();
  zel_calc_sqrt();
  zel_init_fill();
  zel_set_viewport(W, H, bits);
  zel_set_buffers(c.target.data(), (mode & ZEL_ZBUFFER) ? c.depth.data() : nullptr);
  // Slots count from 1. The third always gets bytes, as the bump loop reads its heights from
  // there; the first two follow the depth.
  for (int s = 0; s < 3; ++s)
    zel_set_texture(bits <= 8 || s == 2 ? static_cast<const void*>(c.tex8[s].data()) : c.tex32[s].data(), s + 1);
  // Leaves no mode selected, so a caller must run zel_set_filltype before zel_poly.
  zel_filltype = 0;
}

// Pixels the quadrilateral covers (the row spans the edge tables hold).
struct Span {
  // Half-open range: xl is drawn and xr is not, so xl = 22, xr = 300 means 278 pixels.
  int y, xl, xr;
};
// Reads the global edge tables, so it has to run after the polygon of interest and before another
// one overwrites them.
std::vector<Span> spans_of_last_polygon() {
  std::vector<Span> s;
  for (int y = zel_top_row; y < zel_bottom_row; ++y) {
    // The edges are 16.16 fixed point, and the shift keeps the whole pixel: 0x00168000, or 22.5,
    // becomes 22. The clamps below then hold the span inside the canvas, and empty rows are
    // dropped.
    int xl = zel_left_edges[y].word[0] >> 16, xr = zel_right_edges[y].word[0] >> 16;
    xl = xl < 0 ? 0 : xl;
    xr = xr > W ? W : xr;
    if (xr > xl) s.push_back({y, xl, xr});
  }
  return s;
}
std::int64_t pixels(const std::vector<Span>& s) {
  std::int64_t n = 0;
  for (const Span& r : s) n += r.xr - r.xl;
  return n;
}

void BM_Span(benchmark::State& state, int bits, int mode) {
  install(bits, mode);
  if (zel_set_filltype(mode) != ZEL_OK) {
    state.SkipWithError("mode refused");
    return;
  }
  zel_vtx v[4];
  quad(v);
  zel_clear_zbuffer();
  // This untimed draw fills the edge tables from which the pixel count is taken.
  zel_poly(4, v, 0x00C08040u);
  const std::int64_t n = pixels(spans_of_last_polygon());
  for (auto _ : state) {
    if (mode & ZEL_ZBUFFER) {  // every pixel passes the depth test
      state.PauseTiming();
      zel_clear_zbuffer();
      state.ResumeTiming();
    }
    zel_poly(4, v, 0x00C08040u);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The per-pixel work of the 32-bit fillers, written plainly.
enum class Work { flat, light, texture, texture_light, texture_multiply, texture_env, bump, flat_multiply, image };

// Combines two colours channel by channel through the shade table, with a choosing the 256-entry
// row and b the column. For a = 0x00C08040 and b = 0x00102030 the indices are 0xC010, 0x8020 and
// 0x4030. The top byte comes from a.
std::uint32_t channels(const std::uint8_t* shade, std::uint32_t a, std::uint32_t b) {
  return (a & 0xff000000) | std::uint32_t{shade[((a >> 8) & 0xff00) | ((b >> 16) & 0xff)]} << 16 |
         std::uint32_t{shade[(a & 0xff00) | ((b >> 8) & 0xff)]} << 8 | shade[((a << 8) & 0xff00) | (b & 0xff)];
}

// Channels of c scaled by the level in bits 8–15 of row; top byte kept.
std::uint32_t lit(const std::uint8_t* shade, std::uint32_t c, std::uint32_t row) {
  // The row must have its low byte clear, since it is joined to the channel with an or. Row 0x4000
  // and colour 0x00C08040 read entries 0x40C0, 0x4080 and 0x4040.
  return (c & 0xff000000) | std::uint32_t{shade[row | ((c >> 16) & 0xff)]} << 16 |
         std::uint32_t{shade[row | ((c >> 8) & 0xff)]} << 8 | shade[row | (c & 0xff)];
}

// K and Z are fixed at compile time, so the pixel loop carries no choice of mode. The coordinates
// start from made-up values on each row, not from the quadrilateral, so only the covered pixels
// match the filler's, not the picture.
template <Work K, bool Z>
void plain(const std::vector<Span>& spans) {
  Canvas& c = canvas();
  std::uint32_t* const target = c.target.data();
  float* const zb = c.depth.data();
  const std::uint32_t* t1 = c.tex32[0].data();
  const std::uint32_t* t2 = c.tex32[1].data();
  const std::uint8_t* t3 = c.tex8[2].data();
  const std::uint8_t* shade = zel_shade_table;
  const std::uint32_t colour = 0x00C08040u;
  // u and v each pack two coordinates: the low half addresses the first texture and the high half
  // the second, and one addition steps both. The light s gains 23 a pixel, so over 270 pixels its
  // level climbs from 0x40 to 0x58.
  const std::uint32_t du = 0x01230456, dv = 0x00450789, ds = 0x17;
  const float dw = 0.0001f;
  for (const Span& r : spans) {
    std::uint32_t u = static_cast<std::uint32_t>(r.y) * 77, v = static_cast<std::uint32_t>(r.y) * 300, s = 0x4000;
    float w = 1.0f;
    for (int x = r.xr - 1, i = r.y * W + x; x >= r.xl; --x, --i) {
      if (!Z || zb[i] < w) {
        if constexpr (Z) zb[i] = w;
        // Bits 8–15 of v give the row and those of u the column: v = 0x1234, u = 0x0567 gives
        // 0x1205. The index cannot pass 0xffff, so the texture repeats.
        const std::uint32_t ti = (v & 0xff00) | ((u >> 8) & 0xff);
        std::uint32_t& p = target[i];
        if constexpr (K == Work::flat) p = colour;
        if constexpr (K == Work::light)
          p = std::uint32_t{shade[(s & 0xff00) | 0xC0]} << 16 | std::uint32_t{shade[(s & 0xff00) | 0x80]} << 8 |
              shade[(s & 0xff00) | 0x40];
        if constexpr (K == Work::texture) p = t1[ti];
        if constexpr (K == Work::texture_light) p = lit(shade, t1[ti], s & 0xff00);
        // Reads the target back, so each pass works on the result of the one before.
        if constexpr (K == Work::texture_multiply) p = channels(shade, p, t1[ti]);
        if constexpr (K == Work::texture_env) p = channels(shade, t1[ti], t2[((v >> 16) & 0xff00) | (u >> 24)]);
        if constexpr (K == Work::bump) {
          // Height differences across the two diagonals, two texels each way: 0x0202 is two rows
          // and two columns, 0x01fe two rows less two columns. The masks wrap at the texture's
          // edges.
          const int dx = t3[(ti - 0x0202) & 0xffff] - t3[(ti + 0x0202) & 0xffff];
          const int dy = t3[(ti + 0x01fe) & 0xffff] - t3[(ti - 0x01fe) & 0xffff];
          // The slopes shift the second texture's row and column separately, each wrapping within
          // 256. Row 0x10, column 0x20 with dy = -3, dx = 5 gives 0x0D25.
          const std::uint32_t ei = ((((v >> 16) & 0xff00) + static_cast<std::uint32_t>(dy) * 256) & 0xff00) |
                                   (((u >> 24) + static_cast<std::uint32_t>(dx)) & 0xff);
          p = channels(shade, t2[ei], t1[ti]);
        }
        if constexpr (K == Work::flat_multiply) p = channels(shade, p, colour);
        // Indexed by screen position, not by ti, hence the larger first texture.
        if constexpr (K == Work::image) p = t1[i];
      }
      u += du;
      v += dv;
      s += ds;
      w += dw;
    }
  }
}

template <Work K, bool Z>
void BM_Plain(benchmark::State& state, int mode) {
  install(32, mode);
  zel_set_filltype(mode);
  zel_vtx v[4];
  quad(v);
  zel_clear_zbuffer();
  zel_poly(4, v, 0x00C08040u);
  const std::vector<Span> spans = spans_of_last_polygon();
  for (auto _ : state) {
    // w takes the same values on every pass, so without this clear the strict depth test would
    // reject all pixels from the second pass on.
    if constexpr (Z) {
      state.PauseTiming();
      zel_clear_zbuffer();
      state.ResumeTiming();
    }
    plain<K, Z>(spans);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels(spans));
}

struct Filler {
  const char* name;
  int bits, mode;
  // Takes no depth argument because BM_Plain always installs 32 bits.
  void (*plain)(benchmark::State&, int);  // 32-bit fillers only
};

// A mode that includes ZEL_ZBUFFER needs a loop with Z true, or the pair would not do comparable
// work. Modes may share a loop, as 0x044 and 0x0c4 do.
const Filler kFillers[] = {
    {"span8_flat", 8, 0x001, nullptr},
    {"span8_gouraud", 8, 0x002, nullptr},
    {"span8_texture", 8, 0x004, nullptr},
    {"span8_texture_gouraud", 8, 0x006, nullptr},
    {"span8_texture_env", 8, 0x00c, nullptr},
    {"span8_texture_env_keyed", 8, 0x20c, nullptr},
    {"span8_bump", 8, 0x010, nullptr},
    {"span8_flat_z", 8, 0x041, nullptr},
    {"span8_gouraud_z", 8, 0x042, nullptr},
    {"span8_texture_z", 8, 0x044, nullptr},
    {"span8_texture_env_z", 8, 0x04c, nullptr},
    {"span8_bump_z", 8, 0x050, nullptr},
    {"span8_texture_zp", 8, 0x0c4, nullptr},
    {"span8_texture_gouraud_zp", 8, 0x0c6, nullptr},
    {"span8_texture_env_zp", 8, 0x0cc, nullptr},
    {"span8_bump_zp", 8, 0x0d0, nullptr},
    {"span32_flat", 32, 0x001, BM_Plain<Work::flat, false>},
    {"span32_gouraud", 32, 0x002, BM_Plain<Work::light, false>},
    {"span32_texture", 32, 0x004, BM_Plain<Work::texture, false>},
    {"span32_texture_gouraud", 32, 0x006, BM_Plain<Work::texture_light, false>},
    {"span32_texture_multiply", 32, 0x204, BM_Plain<Work::texture_multiply, false>},
    {"span32_texture_env", 32, 0x00c, BM_Plain<Work::texture_env, false>},
    {"span32_bump", 32, 0x010, BM_Plain<Work::bump, false>},
    {"span32_flat_z", 32, 0x041, BM_Plain<Work::flat, true>},
    {"span32_flat_multiply_z", 32, 0x241, BM_Plain<Work::flat_multiply, true>},
    {"span32_gouraud_z", 32, 0x042, BM_Plain<Work::light, true>},
    {"span32_texture_z", 32, 0x044, BM_Plain<Work::texture, true>},
    {"span32_texture_env_z", 32, 0x04c, BM_Plain<Work::texture_env, true>},
    {"span32_bump_z", 32, 0x050, BM_Plain<Work::bump, true>},
    {"span32_image_z", 32, 0x060, BM_Plain<Work::image, true>},
    {"span32_texture_zp", 32, 0x0c4, BM_Plain<Work::texture, true>},
    {"span32_texture_gouraud_zp", 32, 0x0c6, BM_Plain<Work::texture_light, true>},
    {"span32_texture_multiply_zp", 32, 0x2c4, BM_Plain<Work::texture_multiply, true>},
    {"span32_texture_env_zp", 32, 0x0cc, BM_Plain<Work::texture_env, true>},
    {"span32_bump_zp", 32, 0x0d0, BM_Plain<Work::bump, true>},
};

// Runs during static initialisation, so the benchmarks are registered before main starts. A null
// loop leaves the filler with its BM_Span entry alone.
[[maybe_unused]] const bool registered = [] {
  for (const Filler& f : kFillers) {
    benchmark::RegisterBenchmark((std::string("BM_Span/") + f.name).c_str(), BM_Span, f.bits, f.mode)
        ->Unit(benchmark::kMicrosecond);
    if (f.plain)
      benchmark::RegisterBenchmark((std::string("BM_Plain/") + f.name).c_str(), f.plain, f.mode)
          ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
