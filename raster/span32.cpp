// The 32-bit span fillers: 0x00RRGGBB words, every per-channel product
// through zel_shade_table.
#include <cstdint>

#include "span_kernel.h"
#include "spans.h"
#include "triangle/batch.h"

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

// Each triangle routine in three forms (zel_set_filltype picks one by the
// level): its edges set up one at a time, side by side in four lanes, and
// the latter compiled for AVX2, whose three-operand vector forms spare the
// set-up most of its register copies. The same operations in the same order,
// so the same pixels.
#if SYKSY_SIMD_SSE2
#define TRIANGLE_SSE2(name, make_op, ...) \
  bool name##_sse2(const zel_vtx* v) { return affine_triangle<__VA_ARGS__, 4>(v, make_op()); }
#define FORM_SSE2(name) name##_sse2
#else
#define TRIANGLE_SSE2(name, make_op, ...)
#define FORM_SSE2(name) nullptr
#endif
#if SYKSY_SIMD_AVX2
#define TRIANGLE_AVX2(name, make_op, ...) \
  SYKSY_TARGET_AVX2 bool name##_avx2(const zel_vtx* v) { return affine_triangle<__VA_ARGS__, 4>(v, make_op()); }
#define FORM_AVX2(name) name##_avx2
#else
#define TRIANGLE_AVX2(name, make_op, ...)
#define FORM_AVX2(name) nullptr
#endif
// make_op makes the pixel operation once the polygon's colour is set; the
// rest names the attribute list and the rows.
#define TRIANGLE(name, make_op, ...)                                                                  \
  namespace {                                                                                         \
  bool name##_plain(const zel_vtx* v) { return affine_triangle<__VA_ARGS__, 1>(v, make_op()); }      \
  TRIANGLE_SSE2(name, make_op, __VA_ARGS__)                                                           \
  TRIANGLE_AVX2(name, make_op, __VA_ARGS__)                                                           \
  }                                                                                                   \
  constinit const zel_triangle_forms name = {name##_plain, FORM_SSE2(name), FORM_AVX2(name)};


using LightRows = AffineRows<Coords::none, Shade::row, Depth::none, 1, Op32Light>;
using TextureRows = AffineRows<Coords::t8, Shade::none, Depth::none, 1, Op32Texture>;
using TextureZRows = AffineRows<Coords::t16_sub, Shade::none, Depth::whole, 1, Op32Texture>;
using LightZRows = AffineRows<Coords::none, Shade::row, Depth::whole, 1, Op32Light>;
using FlatMultiplyZRows = AffineRows<Coords::none, Shade::none, Depth::exact, 1, Op32FlatMultiply>;

namespace {
std::uint32_t flat_op() { return zel_flat_colour; }
Op32Light light_op() { return {}; }
Op32Texture texture_op() { return {}; }
Op32FlatMultiply flat_multiply_op() { return {}; }
}  // namespace

TRIANGLE(tri32_flat, flat_op, ZEL_WORD_X, FlatRows<std::uint32_t>)
TRIANGLE(tri32_gouraud, light_op, ZEL_WORDS_LIGHT, LightRows)
TRIANGLE(tri32_texture, texture_op, ZEL_WORDS_TEXTURE, TextureRows)
TRIANGLE(tri32_env, texture_op, ZEL_WORDS_ENV, TextureRows)
TRIANGLE(tri32_texture_z, texture_op, ZEL_WORDS_TEXTURE | ZEL_WORD_Z, TextureZRows)
TRIANGLE(tri32_env_z, texture_op, ZEL_WORDS_ENV | ZEL_WORD_Z, TextureZRows)
TRIANGLE(tri32_gouraud_z, light_op, ZEL_WORDS_LIGHT | ZEL_WORD_Z, LightZRows)
TRIANGLE(tri32_flat_multiply_z, flat_multiply_op, ZEL_WORD_X | ZEL_WORD_Z, FlatMultiplyZRows)

#if SYKSY_SIMD_SSE2
namespace {

// zel_poly for each triangle after the selection's checks, with the set-up
// of eight at a time: in eight lanes (Lanes 8) or two fours (Lanes 4).
// make_op builds the pixel operation once the triangle's colour is in
// zel_flat_colour. Inlined into a function of each level.
template <int Lanes, int Words, class Rows, class MakeOp>
[[gnu::always_inline]] inline void batch(int n, const zel_vtx* const* t, const std::uint32_t* colours,
                                         zel_tables tables, MakeOp make_op) {
  using zel_setup::kBatchLanes;
  zel_setup::Batch b;
  for (int i = 0; i < n; i += kBatchLanes) {
    const int count = n - i < kBatchLanes ? n - i : kBatchLanes;
#if SYKSY_SIMD_AVX2
    if constexpr (Lanes == 8) zel_setup::setup8<Words>(t + i, count, b);
#endif
    if constexpr (Lanes == 4) {
      zel_setup::setup4<Words>(t + i, count, b, 0);
      if (count > 4) zel_setup::setup4<Words>(t + i + 4, count - 4, b, 4);
    }
    for (int l = 0; l < count; ++l) {
      if (!((b.drawable >> l) & 1)) continue;
      const auto rows = [&]() __attribute__((always_inline)) {
        return zel_top_row >= zel_bottom_row ||  // no row to draw
               triangle_rows<Words, Rows>(zel_setup::BatchLane{b, l}, (b.long_left >> l) & 1, make_op());
      };
      draw_polygon(b.top[l], b.bottom[l], 3, t[i + l], colours[i + l], rows, tables);
    }
  }
}

}  // namespace

#define BATCH_SSE2(name, words, rows, make_op)                                                      \
  void name##_sse2(int n, const zel_vtx* const* t, const std::uint32_t* colours, zel_tables tables) { \
    batch<4, words, rows>(n, t, colours, tables, make_op);                                          \
  }
#define BATCH_FORM_SSE2(name) name##_sse2
#else
#define BATCH_SSE2(name, words, rows, make_op)
#define BATCH_FORM_SSE2(name) nullptr
#endif
#if SYKSY_SIMD_AVX2
#define BATCH_AVX2(name, words, rows, make_op)                                                     \
  SYKSY_TARGET_AVX2 void name##_avx2(int n, const zel_vtx* const* t, const std::uint32_t* colours, \
                                     zel_tables tables) {                                          \
    batch<8, words, rows>(n, t, colours, tables, make_op);                                         \
  }
#define BATCH_FORM_AVX2(name) name##_avx2
#else
#define BATCH_AVX2(name, words, rows, make_op)
#define BATCH_FORM_AVX2(name) nullptr
#endif
// Each batch routine by level; none at plain, which draws one at a time.
#define BATCH(name, words, rows, make_op)    \
  namespace {                                \
  BATCH_SSE2(name, words, rows, make_op)     \
  BATCH_AVX2(name, words, rows, make_op)     \
  }                                          \
  constinit const zel_batch_forms name = {nullptr, BATCH_FORM_SSE2(name), BATCH_FORM_AVX2(name)};

BATCH(tri32_flat_batch, ZEL_WORD_X, FlatRows<std::uint32_t>, flat_op)
BATCH(tri32_gouraud_batch, ZEL_WORDS_LIGHT, LightRows, light_op)
BATCH(tri32_texture_batch, ZEL_WORDS_TEXTURE, TextureRows, texture_op)
BATCH(tri32_env_batch, ZEL_WORDS_ENV, TextureRows, texture_op)
