#pragma once
// The span fillers: each draws the whole current polygon from the edge tables
// (rows zel_top_row..zel_bottom_row − 1, right to left within a row, columns
// clipped to 0..zel_width − 1). No arguments; they read the rasterizer state.
// span8_* write palette indices, span32_* 0x00RRGGBB words; names ending in z
// or zp depth-test against zel_zbuffer, zp ones are perspective-correct.

#include <array>

#include "fixed.h"
#include "rasterizer.h"

// The rows a polygon covers into the state: [top, bottom), and the middle
// row its filler measures the gradients on.
inline void polygon_rows(int top, int bottom) {
  zel_top_row = top;
  zel_bottom_row = bottom;
  zel_middle_row = (top + bottom) >> 1;
}

// zel_flat_colour for a polygon of the given colour in `mode`: flat modes
// other than the transparent ones lit by the first vertex's level.
inline void polygon_colour(int mode, std::uint32_t colour, const zel_vtx* v) {
  if (!(mode & (ZEL_FLAT | ZEL_GOURAUD))) return;
  zel_flat_colour = colour;
  if (!(mode & ZEL_FLAT) || (mode & ZEL_TRANSPARENT)) return;
  const std::int32_t s = zel_fixed::trunc(v[0].i);
  if (zel_bits <= 8) {
    zel_flat_colour += static_cast<std::uint32_t>(s >> zel_fixed::kVertexBits);
  } else {
    const std::uint32_t row = static_cast<std::uint32_t>(s) & zel_fixed::kLevelRow;
    zel_flat_colour = (colour & 0xff000000) | zel_shade_table[row + ((colour >> 16) & 255)] << 16 |
                      zel_shade_table[row + ((colour >> 8) & 255)] << 8 | zel_shade_table[row + (colour & 255)];
  }
}

// The edge-table path for a polygon of count vertices: its edges stepped
// into the tables, then the filler.
using zel_tables = void (*)(int count, const zel_vtx* v);

// What zel_poly does for each polygon that passed its checks, rows [top,
// bottom), one triangle of a batch as well: the rows and the colour into the
// state, then `triangle`, a path without the edge tables; where that draws
// nothing (false), `tables`.
template <class Triangle>
[[gnu::always_inline]] inline void draw_polygon(int top, int bottom, int count, const zel_vtx* v,
                                                std::uint32_t colour, Triangle triangle, zel_tables tables) {
  polygon_rows(top, bottom);
  polygon_colour(zel_filltype, colour, v);
  if (!triangle()) tables(count, v);
}

// Triangles drawn without the edge tables, for the 32-bit fillers the 3D
// scenes use most. Same pixels as the edge steppers plus the filler; false
// (nothing drawn) when the caller must take that path instead.
using zel_triangle = bool (*)(const zel_vtx* v);
// One such routine in its forms, indexed by SimdLevel: plain edges, the three
// edges in four lanes, and the latter compiled for AVX2. Null where this
// build has no such level.
using zel_triangle_forms = std::array<zel_triangle, 3>;
extern const zel_triangle_forms tri32_flat;
extern const zel_triangle_forms tri32_gouraud;
extern const zel_triangle_forms tri32_texture;
extern const zel_triangle_forms tri32_env;
extern const zel_triangle_forms tri32_texture_z;
extern const zel_triangle_forms tri32_env_z;
extern const zel_triangle_forms tri32_gouraud_z;
extern const zel_triangle_forms tri32_flat_multiply_z;
// Triangles t[0..n) (three vertices each, or null) in order, as zel_poly
// draws each, the selection's checks already made; those its rows cannot
// take go to `tables`. Several set up at a time, indexed by SimdLevel: none
// at plain, four lanes at sse2, eight at avx2; null where this build has no
// such level.
using zel_batch_fn = void (*)(int n, const zel_vtx* const* t, const std::uint32_t* colours, zel_tables tables);
using zel_batch_forms = std::array<zel_batch_fn, 3>;
extern const zel_batch_forms tri32_flat_batch;
extern const zel_batch_forms tri32_gouraud_batch;
extern const zel_batch_forms tri32_texture_batch;
extern const zel_batch_forms tri32_env_batch;

// 8-bit, affine.
void span8_flat();
void span8_gouraud();
void span8_texture();
void span8_texture_gouraud();
void span8_texture_env();
void span8_texture_env_keyed();
void span8_bump();
void span8_flat_z();
void span8_gouraud_z();
void span8_texture_z();
void span8_texture_env_z();
void span8_bump_z();

// 32-bit, affine.
void span32_flat();
void span32_gouraud();
void span32_texture();
void span32_texture_gouraud();
void span32_texture_multiply();
void span32_texture_env();
void span32_bump();
void span32_flat_z();
void span32_flat_multiply_z();
void span32_gouraud_z();
void span32_texture_z();
void span32_texture_env_z();
void span32_bump_z();
void span32_image_z();

// Perspective-correct (16-pixel sub-spans).
void span8_texture_zp();
void span8_texture_gouraud_zp();
void span8_texture_env_zp();
void span8_bump_zp();
void span32_texture_zp();
void span32_texture_gouraud_zp();
void span32_texture_multiply_zp();
void span32_texture_env_zp();
void span32_bump_zp();
