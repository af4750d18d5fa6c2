// The 32-bit span fillers: 0x00RRGGBB words, every per-channel product
// through zel_shade_table.
#include <cstdint>

#include "span_kernel.h"
#include "spans.h"
#include "triangle_batch.h"

using namespace zel_span;

void span32_flat() { flat_fill<std::uint32_t>(zel_flat_colour); }

void span32_gouraud() { affine_fill<Coords::none, Shade::row, Depth::none, 1>(Op32Light{}); }

void span32_texture() { affine_fill<Coords::t8, Shade::none, Depth::none, 1>(Op32Texture{}); }

void span32_texture_gouraud() {
  affine_fill<Coords::t8, Shade::row, Depth::none, 1>(Op32TextureLight{});
}

void span32_texture_multiply() {
  affine_fill<Coords::t8, Shade::none, Depth::none, 1>(Op32TextureMultiply{});
}

void span32_texture_env() {
  affine_fill<Coords::packed, Shade::none, Depth::none, 1>(Op32TextureEnv{});
}

void span32_bump() { affine_fill<Coords::bump, Shade::none, Depth::none, 1>(Op32Bump{}); }

void span32_flat_z() { affine_fill<Coords::none, Shade::none, Depth::exact, 1>(Op32Flat{}); }

void span32_flat_multiply_z() {
  affine_fill<Coords::none, Shade::none, Depth::exact, 1>(Op32FlatMultiply{});
}

void span32_gouraud_z() { affine_fill<Coords::none, Shade::row, Depth::whole, 1>(Op32Light{}); }

// The only affine filler whose coordinates start at the right column boundary.
void span32_texture_z() {
  affine_fill<Coords::t16_sub, Shade::none, Depth::whole, 1>(Op32Texture{});
}

void span32_texture_env_z() {
  affine_fill<Coords::packed, Shade::none, Depth::whole, 1>(Op32TextureEnv{});
}

void span32_bump_z() { affine_fill<Coords::bump, Shade::none, Depth::whole, 1>(Op32Bump{}); }

void span32_image_z() { affine_fill<Coords::none, Shade::none, Depth::exact, 1>(Op32Image{}); }

// Each triangle routine twice: for any x86-64 and with AVX2, whose
// three-operand vector forms spare the edge set-up most of its register
// copies; zel_set_filltype takes the second where the processor has AVX2.
// The same operations in the same order, so the same pixels.
#if defined(__x86_64__) && defined(__GNUC__)
#define TRIANGLE(name, ...)                                     \
  bool name(const zel_vtx* v) { return __VA_ARGS__; }           \
  __attribute__((target("avx2"))) bool name##_avx2(const zel_vtx* v) { return __VA_ARGS__; }
#else
#define TRIANGLE(name, ...)                           \
  bool name(const zel_vtx* v) { return __VA_ARGS__; } \
  bool name##_avx2(const zel_vtx* v) { return name(v); }
#endif

// Attribute lists: x; x, i; x, u1, v1; x, u2, v2; the depth word z.
constexpr int kX = 0x01, kLight = 0x41, kTexture = 0x0d, kEnv = 0x31, kZ = 0x80;

using LightRows = AffineRows<Coords::none, Shade::row, Depth::none, 1, Op32Light>;
using TextureRows = AffineRows<Coords::t8, Shade::none, Depth::none, 1, Op32Texture>;

TRIANGLE(tri32_flat, affine_triangle<kX, FlatRows<std::uint32_t>>(v, std::uint32_t{zel_flat_colour}))
TRIANGLE(tri32_gouraud, affine_triangle<kLight, LightRows>(v, Op32Light{}))
TRIANGLE(tri32_texture, affine_triangle<kTexture, TextureRows>(v, Op32Texture{}))
TRIANGLE(tri32_env, affine_triangle<kEnv, TextureRows>(v, Op32Texture{}))
TRIANGLE(tri32_texture_z,
         affine_triangle<kTexture | kZ, AffineRows<Coords::t16_sub, Shade::none, Depth::whole, 1, Op32Texture>>(
             v, Op32Texture{}))
TRIANGLE(tri32_env_z, affine_triangle<kEnv | kZ, AffineRows<Coords::t16_sub, Shade::none, Depth::whole, 1, Op32Texture>>(
                          v, Op32Texture{}))
TRIANGLE(tri32_gouraud_z,
         affine_triangle<kLight | kZ, AffineRows<Coords::none, Shade::row, Depth::whole, 1, Op32Light>>(v, Op32Light{}))
TRIANGLE(tri32_flat_multiply_z,
         affine_triangle<kX | kZ, AffineRows<Coords::none, Shade::none, Depth::exact, 1, Op32FlatMultiply>>(
             v, Op32FlatMultiply{}))

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// What zel_poly does for each triangle after the selection's checks, with
// the set-up of eight at a time. make_op builds the pixel operation once the
// triangle's colour is in zel_flat_colour.
template <int Words, class Rows, class MakeOp>
__attribute__((target("avx2"))) void batch(int n, const zel_vtx* const* t, const std::uint32_t* colours,
                                            void (*tables)(const zel_vtx*), MakeOp make_op) {
  const int mode = zel_filltype;
  zel_batch::Batch b;
  for (int i = 0; i < n; i += zel_batch::kLanes) {
    const int count = n - i < zel_batch::kLanes ? n - i : zel_batch::kLanes;
    zel_batch::setup8<Words>(t + i, count, b);
    for (int l = 0; l < count; ++l) {
      if (!((b.drawable >> l) & 1)) continue;
      zel_top_row = b.top[l];
      zel_bottom_row = b.bottom[l];
      zel_middle_row = (b.top[l] + b.bottom[l]) >> 1;
      polygon_colour(mode, colours[i + l], t[i + l]);
      if (zel_top_row >= zel_bottom_row) continue;  // no row to draw
      if (!triangle_rows<Words, Rows>(zel_batch::Lane{b, l}, (b.long_left >> l) & 1, make_op())) tables(t[i + l]);
    }
  }
}

}  // namespace

#define BATCH(name, words, rows, ...)                                                                      \
  void name(int n, const zel_vtx* const* t, const std::uint32_t* colours, void (*tables)(const zel_vtx*)) { \
    batch<words, rows>(n, t, colours, tables, [] { return __VA_ARGS__; });                                  \
  }
#else
#define BATCH(name, words, rows, ...) \
  void name(int, const zel_vtx* const*, const std::uint32_t*, void (*)(const zel_vtx*)) {}
#endif

BATCH(tri32_flat_batch, kX, FlatRows<std::uint32_t>, std::uint32_t{zel_flat_colour})
BATCH(tri32_gouraud_batch, kLight, LightRows, Op32Light{})
BATCH(tri32_texture_batch, kTexture, TextureRows, Op32Texture{})
BATCH(tri32_env_batch, kEnv, TextureRows, Op32Texture{})
