#pragma once
// The row walkers every span filler is built from, and the pixel operations
// they apply. Internal to the rasterizer.
//
// A filler walks the rows bottom up, takes each row's ends from the edge
// tables, clips the row to the viewport and steps its running values from the
// right end toward the left. Which values it steps and in what format is fixed
// at compile time, so each filler's inner loop holds only its own work.
// Fixed-point formats, texture size and shade-table layout: fixed.h.
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "fixed.h"
#include "rasterizer.h"
#include "triangle/stages.h"

namespace zel_span {

namespace fx = zel_fixed;

// What a pixel operation reads at one pixel.
struct Sample {
  std::uint32_t ti;     // slot-1 texel index, row × 256 + column
  std::uint32_t ei;     // slot-2 texel index (environment map; perturbed for bump)
  std::uint32_t light;  // 8-bit: level added to the index; 32-bit: level × 256 (shade-table row)
};

// Texel index of whole texel coordinates, wrapped.
inline std::uint32_t texel(std::uint32_t column, std::uint32_t row) {
  return (row & fx::kTextureMask) << fx::kTextureBits | (column & fx::kTextureMask);
}
// Texel index of 8.8 coordinates.
inline std::uint32_t t8_index(std::uint32_t u, std::uint32_t v) {
  return texel(u >> fx::kVertexBits, v >> fx::kVertexBits);
}
// Texel index of 16.16 coordinates.
inline std::uint32_t t16_index(std::uint32_t u, std::uint32_t v) { return texel(u >> fx::kEdgeBits, v >> fx::kEdgeBits); }
// Environment texel of packed pairs: the 8.8 coordinates in the high halves.
inline std::uint32_t packed_env_index(std::uint32_t u, std::uint32_t v) {
  return texel(u >> (fx::kHalfBits + fx::kVertexBits), v >> (fx::kHalfBits + fx::kVertexBits));
}

// Bump-map height at 8.8 coordinates (a, b).
inline int height(const std::uint8_t* map, std::uint32_t a, std::uint32_t b) { return map[t8_index(a, b)]; }

// Offsets (bs, bt) of the height samples: the row direction in texture
// space, about 2 texels long in 8.8, from the per-pixel steps du, dv (8.8).
struct BumpOffsets {
  std::int32_t bs = 0, bt = 0;
};
BumpOffsets bump_offsets(std::int32_t du, std::int32_t dv);

// Slopes of the height map around texel (u, v), 8.8, in whole texels (−255..255).
struct Slopes {
  int dx, dy;
};
inline Slopes slopes(const std::uint8_t* map, std::uint32_t u, std::uint32_t v, std::uint32_t bs,
                     std::uint32_t bt) {
  return {height(map, u - bs, v - bt) - height(map, u + bs, v + bt),
          height(map, u - bt, v + bs) - height(map, u + bt, v - bs)};
}

// 32-bit pixel arithmetic through zel_shade_table, (a × b) >> 8 per channel.
// Channels of c scaled by a level; row = level × 256. Top byte of c kept.
inline std::uint32_t lit(const std::uint8_t* shade, std::uint32_t c, std::uint32_t row) {
  return (c & 0xff000000) | std::uint32_t{shade[row | ((c >> 16) & 0xff)]} << 16 |
         std::uint32_t{shade[row | ((c >> 8) & 0xff)]} << 8 | shade[row | (c & 0xff)];
}
// Channels of a times channels of b; top byte of a kept.
inline std::uint32_t mul(const std::uint8_t* shade, std::uint32_t a, std::uint32_t b) {
  return (a & 0xff000000) | std::uint32_t{shade[((a >> 8) & 0xff00) | ((b >> 16) & 0xff)]} << 16 |
         std::uint32_t{shade[(a & 0xff00) | ((b >> 8) & 0xff)]} << 8 |
         shade[((a << 8) & 0xff00) | (b & 0xff)];
}

// Pixel operations. Each reads what it needs of the state once per polygon.
struct Op8Flat {
  using Pixel = std::uint8_t;
  std::uint8_t colour = static_cast<std::uint8_t>(zel_flat_colour);
  void operator()(Pixel* p, int, const Sample&) const { *p = colour; }
};
struct Op8Light {  // gouraud: the index is the light value itself
  using Pixel = std::uint8_t;
  void operator()(Pixel* p, int, const Sample& s) const { *p = static_cast<std::uint8_t>(s.light); }
};
struct Op8Texture {
  using Pixel = std::uint8_t;
  const std::uint8_t* t1 = static_cast<const std::uint8_t*>(zel_textures[0]);
  void operator()(Pixel* p, int, const Sample& s) const { *p = t1[s.ti]; }
};
struct Op8TextureLight {
  using Pixel = std::uint8_t;
  const std::uint8_t* t1 = static_cast<const std::uint8_t*>(zel_textures[0]);
  void operator()(Pixel* p, int, const Sample& s) const { *p = static_cast<std::uint8_t>(t1[s.ti] + s.light); }
};
struct Op8TextureEnv {  // also the 8-bit bump operation
  using Pixel = std::uint8_t;
  const std::uint8_t* t1 = static_cast<const std::uint8_t*>(zel_textures[0]);
  const std::uint8_t* t2 = static_cast<const std::uint8_t*>(zel_textures[1]);
  void operator()(Pixel* p, int, const Sample& s) const { *p = static_cast<std::uint8_t>(t1[s.ti] + t2[s.ei]); }
};
struct Op8TextureEnvKeyed {  // texel 0 of slot 1 leaves the pixel alone
  using Pixel = std::uint8_t;
  const std::uint8_t* t1 = static_cast<const std::uint8_t*>(zel_textures[0]);
  const std::uint8_t* t2 = static_cast<const std::uint8_t*>(zel_textures[1]);
  void operator()(Pixel* p, int, const Sample& s) const {
    const std::uint8_t t = t1[s.ti];
    if (t != 0) *p = static_cast<std::uint8_t>(t + t2[s.ei]);
  }
};

struct Op32Flat {
  using Pixel = std::uint32_t;
  std::uint32_t colour = zel_flat_colour;
  void operator()(Pixel* p, int, const Sample&) const { *p = colour; }
};
struct Op32FlatMultiply {
  using Pixel = std::uint32_t;
  std::uint32_t colour = zel_flat_colour;
  const std::uint8_t* shade = zel_shade_table;
  void operator()(Pixel* p, int, const Sample&) const { *p = mul(shade, *p, colour); }
};
struct Op32Light {  // the colour's channels taken apart once per polygon
  using Pixel = std::uint32_t;
  std::uint32_t top = zel_flat_colour & 0xff000000;
  std::uint32_t red = (zel_flat_colour >> 16) & 0xff, green = (zel_flat_colour >> 8) & 0xff;
  std::uint32_t blue = zel_flat_colour & 0xff;
  const std::uint8_t* shade = zel_shade_table;
  void operator()(Pixel* p, int, const Sample& s) const {
    *p = top | std::uint32_t{shade[s.light | red]} << 16 | std::uint32_t{shade[s.light | green]} << 8 |
         shade[s.light | blue];
  }
};
struct Op32Texture {
  using Pixel = std::uint32_t;
  const std::uint32_t* t1 = static_cast<const std::uint32_t*>(zel_textures[0]);
  void operator()(Pixel* p, int, const Sample& s) const { *p = t1[s.ti]; }
};
struct Op32TextureLight {
  using Pixel = std::uint32_t;
  const std::uint32_t* t1 = static_cast<const std::uint32_t*>(zel_textures[0]);
  const std::uint8_t* shade = zel_shade_table;
  void operator()(Pixel* p, int, const Sample& s) const { *p = lit(shade, t1[s.ti], s.light); }
};
struct Op32TextureMultiply {
  using Pixel = std::uint32_t;
  const std::uint32_t* t1 = static_cast<const std::uint32_t*>(zel_textures[0]);
  const std::uint8_t* shade = zel_shade_table;
  void operator()(Pixel* p, int, const Sample& s) const { *p = mul(shade, *p, t1[s.ti]); }
};
struct Op32TextureEnv {
  using Pixel = std::uint32_t;
  const std::uint32_t* t1 = static_cast<const std::uint32_t*>(zel_textures[0]);
  const std::uint32_t* t2 = static_cast<const std::uint32_t*>(zel_textures[1]);
  const std::uint8_t* shade = zel_shade_table;
  void operator()(Pixel* p, int, const Sample& s) const { *p = mul(shade, t1[s.ti], t2[s.ei]); }
};
struct Op32Bump {  // the environment texel comes first: its top byte is kept
  using Pixel = std::uint32_t;
  const std::uint32_t* t1 = static_cast<const std::uint32_t*>(zel_textures[0]);
  const std::uint32_t* t2 = static_cast<const std::uint32_t*>(zel_textures[1]);
  const std::uint8_t* shade = zel_shade_table;
  void operator()(Pixel* p, int, const Sample& s) const { *p = mul(shade, t2[s.ei], t1[s.ti]); }
};
struct Op32Image {  // slot 1 holds a whole screen image: the texel at the pixel's own index
  using Pixel = std::uint32_t;
  const std::uint32_t* image = static_cast<const std::uint32_t*>(zel_textures[0]);
  void operator()(Pixel* p, int i, const Sample&) const { *p = image[i]; }
};

// Row ends of the current polygon at row y: columns [xl, xr), unclipped.
struct RowEnds {
  const zel_edge& left;
  const zel_edge& right;
  int xl, xr;
};
inline RowEnds row_ends(int y) {
  const zel_edge& l = zel_left_edges[y];
  const zel_edge& r = zel_right_edges[y];
  return {l, r, l.word[0] >> fx::kEdgeBits, r.word[0] >> fx::kEdgeBits};
}

// Fraction of a pixel between the right end's exact x and its column
// boundary floor(x): 0 ≤ f < 1.
inline float right_fraction(const zel_edge& r) {
  return static_cast<float>(r.word[0] & fx::kEdgeFraction) / fx::kEdgeScale;
}

// A flat colour, one block fill per row.
template <class Pixel>
struct FlatRows {
  const Pixel colour;
  Pixel* const target = static_cast<Pixel*>(zel_target);
  const int w = zel_width;
  FlatRows(Pixel c, const zel_edge&, const zel_edge&) : colour(c) {}
  [[gnu::always_inline]] void row(int y, const zel_edge& l, const zel_edge& r) const {
    int xl = l.word[0] >> fx::kEdgeBits, xr = r.word[0] >> fx::kEdgeBits;
    if (xr - xl <= 0) return;
    if (xl < 0) {
      if (xr <= 0) return;
      xl = 0;
    }
    if (xr > w) {
      if (xl > w - 1) return;
      xr = w;
    }
    std::fill(target + y * w + xl, target + y * w + xr, colour);
  }
};

// The whole polygon from the edge tables, bottom row first.
template <class Pixel>
void flat_fill(Pixel colour) {
  const FlatRows<Pixel> rows(colour, zel_left_edges[zel_middle_row], zel_right_edges[zel_middle_row]);
  for (int y = zel_bottom_row - 1, top = zel_top_row; y >= top; --y) rows.row(y, zel_left_edges[y], zel_right_edges[y]);
}

// How the affine fillers step texture coordinates.
enum class Coords {
  none,
  t8,       // u, v in 8.8 from edge words 1, 2; per-polygon steps over the 8.8 middle-row width
  t16,      // u, v in 16.16; per-polygon steps over the whole-pixel middle-row width
  t16_sub,  // t16, started at the right end's column boundary
  packed,   // U, V: texture in the low halves, environment in the high halves (words 1–4)
  bump,     // packed, environment lookup perturbed by the bump map in slot 3
};
// How they step the light level (the word after the coordinates).
enum class Shade {
  none,
  index_colour,  // 16.16 level plus the palette index zel_flat_colour; 8-bit
  index,         // 16.16 level; 8-bit
  row,           // 8.8 level; 32-bit (shade-table row = bits 8–15)
};
// How they step the depth word (last word).
enum class Depth {
  none,
  exact,  // step over the exact 16.16 width
  whole,  // step over the whole-pixel width
};

// Right-clip margin: a row whose left column is > W − margin is dropped when
// it runs past the right edge. 1 for all but the 8-bit gouraud fillers.
template <Coords C, Shade S, Depth D, int Margin, class Op>
struct AffineRows {
  using Pixel = typename Op::Pixel;
  static constexpr bool kPacked = C == Coords::packed || C == Coords::bump;
  static constexpr int kCoordWords = C == Coords::none ? 0 : kPacked ? 4 : 2;
  static constexpr int kShadeWord = 1 + kCoordWords;
  static constexpr int kDepthWord = kShadeWord + (S == Shade::none ? 0 : 1);

  const Op op;  // a copy: the pixel stores cannot alias its pointers
  std::uint32_t du = 0, dv = 0, bs = 0, bt = 0;
  float du_f = 0.0f, dv_f = 0.0f;
  const std::uint8_t* bump_map = static_cast<const std::uint8_t*>(zel_textures[2]);
  std::uint32_t colour_index = zel_flat_colour << fx::kEdgeBits;
  float* zbuffer = zel_zbuffer;
  Pixel* target = static_cast<Pixel*>(zel_target);
  int w_max = zel_width;

  // Per-polygon coordinate steps, measured on the middle row (lm, rm). A
  // sliver narrower than the unit of the width gets zero steps.
  AffineRows(const Op pixel_op, const zel_edge& lm, const zel_edge& rm) : op(pixel_op) {
    namespace set = zel_setup;
    if constexpr (C == Coords::t8 || kPacked) {
      const std::int32_t width = set::middle_width(lm, rm, fx::kVertexBits);  // 8.8 pixels
      if (width != 0) {
        const std::int32_t su = set::gradient(lm, rm, 1, width);
        const std::int32_t sv = set::gradient(lm, rm, 2, width);
        du = static_cast<std::uint32_t>(su);
        dv = static_cast<std::uint32_t>(sv);
        if constexpr (kPacked) {
          du += static_cast<std::uint32_t>(set::gradient(lm, rm, 3, width)) << fx::kHalfBits;
          dv += static_cast<std::uint32_t>(set::gradient(lm, rm, 4, width)) << fx::kHalfBits;
        }
        if constexpr (C == Coords::bump) {
          const BumpOffsets o = bump_offsets(su, sv);
          bs = static_cast<std::uint32_t>(o.bs);
          bt = static_cast<std::uint32_t>(o.bt);
        }
      }
    } else if constexpr (C == Coords::t16 || C == Coords::t16_sub) {
      const std::int32_t width = set::middle_width(lm, rm, fx::kEdgeBits);  // whole pixels
      if (width != 0) {
        du = static_cast<std::uint32_t>(set::gradient(lm, rm, 1, width));
        dv = static_cast<std::uint32_t>(set::gradient(lm, rm, 2, width));
      }
    }
    du_f = static_cast<float>(static_cast<std::int32_t>(du));
    dv_f = static_cast<float>(static_cast<std::int32_t>(dv));
  }
  // The same with the coordinate steps already measured.
  static constexpr bool kGivenGradients = C == Coords::t8;
  AffineRows(const Op pixel_op, std::uint32_t u_step, std::uint32_t v_step)
      : op(pixel_op), du(u_step), dv(v_step) {
    static_assert(kGivenGradients);
  }

  // Row y from its ends l and r, right to left.
  [[gnu::always_inline]] void row(int y, const zel_edge& l, const zel_edge& r) const {
    RowEnds e{l, r, l.word[0] >> fx::kEdgeBits, r.word[0] >> fx::kEdgeBits};
    const int len = e.xr - e.xl;
    if (len <= 0) return;

    // Start values from the right end; steps are the change per pixel going left.
    std::uint32_t u = 0, v = 0, s = 0, ds = 0;
    float w = 0.0f, dw = 0.0f;
    if constexpr (C == Coords::t8) {
      u = static_cast<std::uint32_t>(r.word[1] >> fx::kEdgeToVertex);
      v = static_cast<std::uint32_t>(r.word[2] >> fx::kEdgeToVertex);
    } else if constexpr (kPacked) {
      u = static_cast<std::uint32_t>(r.word[1] >> fx::kEdgeToVertex) +
          (static_cast<std::uint32_t>(r.word[3] >> fx::kEdgeToVertex) << fx::kHalfBits);
      v = static_cast<std::uint32_t>(r.word[2] >> fx::kEdgeToVertex) +
          (static_cast<std::uint32_t>(r.word[4] >> fx::kEdgeToVertex) << fx::kHalfBits);
    } else if constexpr (C == Coords::t16) {
      u = static_cast<std::uint32_t>(r.word[1]);
      v = static_cast<std::uint32_t>(r.word[2]);
    } else if constexpr (C == Coords::t16_sub) {
      const float f = right_fraction(r);
      u = static_cast<std::uint32_t>(fx::trunc(static_cast<float>(r.word[1]) + f * du_f));
      v = static_cast<std::uint32_t>(fx::trunc(static_cast<float>(r.word[2]) + f * dv_f));
    }
    if constexpr (S != Shade::none) {
      const std::int32_t per_pixel = fx::div(fx::sub(l.word[kShadeWord], r.word[kShadeWord]), len);
      if constexpr (S == Shade::row) {
        ds = static_cast<std::uint32_t>(per_pixel >> fx::kEdgeToVertex);
        s = static_cast<std::uint32_t>(r.word[kShadeWord] >> fx::kEdgeToVertex);
      } else {
        ds = static_cast<std::uint32_t>(per_pixel);
        s = static_cast<std::uint32_t>(r.word[kShadeWord]);
        if constexpr (S == Shade::index_colour) s += colour_index;
      }
    }
    if constexpr (D != Depth::none) {
      if constexpr (D == Depth::exact)
        dw = (l.f(kDepthWord) - r.f(kDepthWord)) *
             (fx::kEdgeScale / static_cast<float>(fx::sub(r.word[0], l.word[0])));
      else
        dw = (l.f(kDepthWord) - r.f(kDepthWord)) / static_cast<float>(len);
      w = r.f(kDepthWord) + right_fraction(r) * dw;  // depth at the column boundary xr
    }

    if (e.xl < 0) {
      if (e.xr <= 0) return;
      e.xl = 0;
    }
    if (e.xr > w_max) {
      if (e.xl > w_max - Margin) return;
      // The steps go left, so skipping the columns past the edge adds them.
      const std::uint32_t skip = static_cast<std::uint32_t>(e.xr - w_max);
      u += skip * du;
      v += skip * dv;
      s += skip * ds;
      if constexpr (D != Depth::none) w += static_cast<float>(e.xr - w_max) * dw;
      e.xr = w_max;
    }

    // Hot loop: right to left; values advance for every pixel, drawn or not.
    int i = y * w_max + e.xr - 1;
    Pixel* p = target + i;
    [[maybe_unused]] float* z = nullptr;
    if constexpr (D != Depth::none) z = zbuffer + i;
    const auto sample = [&] {
      Sample smp{};
      if constexpr (C == Coords::t8 || kPacked) smp.ti = t8_index(u, v);
      if constexpr (C == Coords::t16 || C == Coords::t16_sub) smp.ti = t16_index(u, v);
      if constexpr (C == Coords::packed) smp.ei = packed_env_index(u, v);
      if constexpr (C == Coords::bump) {
        const Slopes d = slopes(bump_map, u, v, bs, bt);
        const std::uint32_t col = (u >> (fx::kHalfBits + fx::kVertexBits)) + static_cast<std::uint32_t>(d.dx);
        const std::int32_t row = (static_cast<std::int32_t>(v) >> fx::kHalfBits) + d.dy * fx::kVertexOne;  // 8.8
        smp.ei = texel(col, static_cast<std::uint32_t>(row) >> fx::kVertexBits);
      }
      if constexpr (S == Shade::row) smp.light = s & fx::kLevelRow;
      if constexpr (S == Shade::index || S == Shade::index_colour) smp.light = s >> fx::kEdgeBits;
      return smp;
    };
    for (int n = e.xr - e.xl; n > 0; --n, --p, --i) {
      if constexpr (D != Depth::none) {
        if (*z < w) {
          *z = w;
          op(p, i, sample());
        }
        --z;
        w += dw;
      } else {
        op(p, i, sample());
      }
      u += du;
      v += dv;
      s += ds;
    }
  }
};

// The whole polygon from the edge tables, bottom row first.
template <Coords C, Shade S, Depth D, int Margin, class Op>
void affine_fill(const Op op) {
  const AffineRows<C, S, D, Margin, Op> rows(op, zel_left_edges[zel_middle_row], zel_right_edges[zel_middle_row]);
  for (int y = zel_bottom_row - 1, top = zel_top_row; y >= top; --y) rows.row(y, zel_left_edges[y], zel_right_edges[y]);
}

// A triangle drawn without the edge tables: its edges are stepped in
// registers and each row handed to the filler's row routine with the same
// values the tables would hold. The long edge (0: top to bottom vertex)
// fills one table and the short ones (1: top to middle, 2: middle to bottom)
// the other. The rows go top down; within a polygon no two rows share a
// pixel, so the order leaves the result alone. e: TriangleEdges or a lane of
// a batch. Rows zel_top_row .. zel_bottom_row − 1, which must not be empty.
// False (nothing drawn) if the edges do not cover the rows as that says: the
// caller then takes the table path.
template <int Words, class Rows, class Edges, class Op>
[[gnu::always_inline]] inline bool triangle_rows(const Edges& e, bool long_left, const Op op) {
  constexpr int N = zel_setup::integer_words(Words);
  constexpr bool Depth = zel_setup::has_depth(Words);
  const int top = zel_top_row, bottom = zel_bottom_row;
  const bool upper = e.edges() & 2;
  int split;
  zel_edge left_middle, right_middle;  // words 0..N − 1 of the ends of the middle row
  if constexpr (Edges::kChecked) {
    // A batch lane has made the checks and found the middle row already.
    if (!e.valid()) return false;
    split = e.split_row();
    e.template middle<N>(left_middle, right_middle);
  } else {
    if (!zel_setup::rows_meet(e, top, bottom, split)) return false;
    zel_setup::middle_words<N>(e, zel_middle_row, split, long_left, left_middle, right_middle);
  }
  const Rows rows = [&] {
    if constexpr (Edges::kGradients && requires { requires Rows::kGivenGradients; })
      return Rows(op, e.gradient(0), e.gradient(1));
    else
      return Rows(op, left_middle, right_middle);
  }();
  zel_edge lo, sh;  // long edge, short edge: words 0..N (and the depth word) are set before use

  std::int32_t los[N], shs[N];
  float loz = 0.0f, shz = 0.0f, lozs = 0.0f, shzs = 0.0f;
  // The lambdas are inlined by force: a copy of their own would be baseline
  // code called from the AVX2 forms.
  const auto start = [&e](int k, zel_edge& out, std::int32_t* step, float& z, float& zstep)
                         __attribute__((always_inline)) {
    for (int j = 0; j < N; ++j) out.word[j] = e.word(j, k), step[j] = e.word_step(j, k);
    z = e.depth(k);
    zstep = e.depth_step(k);
  };
  start(0, lo, los, loz, lozs);
  start(upper ? 1 : 2, sh, shs, shz, shzs);
  const auto walk = [&](auto long_on_left) __attribute__((always_inline)) {
    for (int y = top; y < bottom; ++y) {
      if (y == split) start(2, sh, shs, shz, shzs);
      if constexpr (Depth) {
        lo.set_f(N, loz);
        sh.set_f(N, shz);
      }
      if constexpr (decltype(long_on_left)::value)
        rows.row(y, lo, sh);
      else
        rows.row(y, sh, lo);
      for (int j = 0; j < N; ++j) {
        lo.word[j] = fx::add(lo.word[j], los[j]);
        sh.word[j] = fx::add(sh.word[j], shs[j]);
      }
      if constexpr (Depth) {
        loz += lozs;
        shz += shzs;
      }
    }
  };
  if (long_left)
    walk(std::true_type{});
  else
    walk(std::false_type{});
  return true;
}

// One triangle through triangle_rows, its edges set up plain (Lanes 1) or
// side by side (Lanes 4).
template <int Words, class Rows, int Lanes, class Op>
[[gnu::always_inline]] inline bool affine_triangle(const zel_vtx* v, const Op op) {
  if (zel_top_row >= zel_bottom_row) return true;  // no row to draw
  const zel_setup::VertexOrder o = zel_setup::order_vertices(v);
  const zel_vtx* const tops[3] = {&v[o.top], &v[o.top], &v[o.middle]};
  const zel_vtx* const bottoms[3] = {&v[o.bottom], &v[o.middle], &v[o.bottom]};
  zel_setup::TriangleEdges e;
  static_assert(Lanes == 1 || (Lanes == 4 && SYKSY_SIMD_SSE2));
#if SYKSY_SIMD_SSE2
  if constexpr (Lanes == 4)
    zel_setup::triangle_edges4<Words>(tops, bottoms, e);
  else
#endif
    zel_setup::triangle_edges<Words>(tops, bottoms, e);
  return triangle_rows<Words, Rows>(e, o.long_left, op);
}

// How the perspective-correct fillers' float words are laid out after x.
enum class PCoords {
  texture,        // u′, v′
  texture_light,  // u′, v′, s′
  texture_env,    // u′, v′, eu′, ev′
  bump,           // u′, v′, eu′, ev′, environment lookup perturbed by slot 3
};

// Offsets for the perspective bump fillers, from the texture coordinates
// divided back at the two ends of the middle row.
BumpOffsets perspective_bump_offsets(int depth_word);

template <PCoords C, class Op>
void perspective_fill(const Op op) {  // by value: the pixel stores cannot alias its pointers
  using Pixel = typename Op::Pixel;
  constexpr int kN = C == PCoords::texture ? 2 : C == PCoords::texture_light ? 3 : 4;
  constexpr int kW = kN + 1;  // depth word
  using fx::kSpan;

  [[maybe_unused]] std::uint32_t bs = 0, bt = 0;
  if constexpr (C == PCoords::bump) {
    const BumpOffsets o = perspective_bump_offsets(kW);
    bs = static_cast<std::uint32_t>(o.bs);
    bt = static_cast<std::uint32_t>(o.bt);
  }
  [[maybe_unused]] const std::uint8_t* bump_map = static_cast<const std::uint8_t*>(zel_textures[2]);
  float* const zbuffer = zel_zbuffer;
  Pixel* const target = static_cast<Pixel*>(zel_target);
  const int w_max = zel_width;

  for (int y = zel_bottom_row - 1, top = zel_top_row; y >= top; --y) {
    RowEnds e = row_ends(y);
    if (e.xr - e.xl <= 0) continue;
    const zel_edge& l = e.left;
    const zel_edge& r = e.right;
    const float lw = l.f(kW), rw = r.f(kW);
    if (!(lw > 0.0f && rw > 0.0f)) continue;  // also skips a NaN depth

    const float k = fx::kEdgeScale / static_cast<float>(fx::sub(r.word[0], l.word[0]));
    const float f = right_fraction(r);
    float q[kN], dq[kN];
    for (int j = 0; j < kN; ++j) {
      dq[j] = (l.f(1 + j) - r.f(1 + j)) * k;
      q[j] = r.f(1 + j) + f * dq[j];
    }
    const float dw = (lw - rw) * k;
    float w = rw + f * dw;
    float rcp = 1.0f / rw;
    std::int32_t next[kN];
    for (int j = 0; j < kN; ++j) next[j] = fx::trunc(q[j] * rcp);

    if (e.xl < 0) {
      if (e.xr <= 0) continue;
      e.xl = 0;
    }
    if (e.xr > w_max) {
      if (e.xl > w_max - 1) continue;
      // The steps go left, so skipping the columns past the edge adds them.
      const float skip = static_cast<float>(e.xr - w_max);
      for (int j = 0; j < kN; ++j) q[j] += skip * dq[j];
      w += skip * dw;
      rcp = 1.0f / w;
      for (int j = 0; j < kN; ++j) next[j] = fx::trunc(q[j] * rcp);
      e.xr = w_max;
    }
    for (int j = 0; j < kN; ++j) dq[j] *= static_cast<float>(kSpan);

    int i = y * w_max + e.xr - 1;
    Pixel* p = target + i;
    float* z = zbuffer + i;
    for (int remaining = e.xr - e.xl; remaining > 0;) {
      // Sub-span start: exact coordinates here, and kSpan pixels to the left.
      std::uint32_t cur[kN], step[kN];
      rcp = 1.0f / (w + static_cast<float>(kSpan) * dw);
      for (int j = 0; j < kN; ++j) {
        cur[j] = static_cast<std::uint32_t>(next[j]);
        q[j] += dq[j];
        next[j] = fx::trunc(q[j] * rcp);
        step[j] = static_cast<std::uint32_t>(fx::sub(next[j], static_cast<std::int32_t>(cur[j])) >> fx::kSpanBits);
      }
      const int run = std::min(remaining, kSpan);
      remaining -= run;
      // Hot loop.
      for (int n = run; n > 0; --n, --p, --z, --i) {
        if (*z < w) {
          *z = w;
          Sample smp{};
          smp.ti = t8_index(cur[0], cur[1]);
          if constexpr (C == PCoords::texture_light) {
            if constexpr (sizeof(Pixel) == 1)
              smp.light = cur[2] >> fx::kVertexBits;
            else
              smp.light = cur[2] & fx::kLevelRow;
          }
          if constexpr (C == PCoords::texture_env) smp.ei = t8_index(cur[2], cur[3]);
          if constexpr (C == PCoords::bump) {
            const Slopes d = slopes(bump_map, cur[0], cur[1], bs, bt);
            const std::uint32_t col = (cur[2] >> fx::kVertexBits) + static_cast<std::uint32_t>(d.dx);
            const std::uint32_t row = cur[3] + static_cast<std::uint32_t>(d.dy) * fx::kVertexOne;  // 8.8
            smp.ei = texel(col, row >> fx::kVertexBits);
          }
          op(p, i, smp);
        }
        for (int j = 0; j < kN; ++j) cur[j] += step[j];
        w += dw;
      }
    }
  }
}

}  // namespace zel_span
