#pragma once
// Polygon scan conversion: the rasterizer's state, the choice of span filler
// per surface mode and pixel depth, and the edge steppers that fill the two
// edge tables the span fillers read. Single-threaded; all state is global.
// The mode bits and the attribute words they ask for are defined here once;
// the number formats in fixed.h.
#include <array>
#include <bit>
#include <cstdint>

#include "fixed.h"

using zel_fp = float;  // the engine's number type

inline constexpr int ZEL_OK = 0;
inline constexpr int ZEL_ERR = 1;

inline constexpr int ZEL_MAXV = 8;  // words per vertex

// One screen-space vertex. Units as read by the rasterizer:
struct zel_vtx {
  zel_fp x;   // screen column × 256 (column 0 at the left)
  zel_fp y;   // screen row × 256 (row 0 at the top, y grows downward)
  zel_fp u1;  // texture column × 256; repeats every 256 texels
  zel_fp v1;  // texture row × 256
  zel_fp u2;  // environment-map column × 256
  zel_fp v2;  // environment-map row × 256
  zel_fp i;   // light level × 256, level 0..255
  zel_fp z;   // view depth, positive in front of the viewer
};
static_assert(sizeof(zel_vtx) == ZEL_MAXV * sizeof(zel_fp));

// Texels per row and per column of a texture slot.
inline constexpr int ZEL_TEXTURE_SIZE = zel_fixed::kTextureSize;

// Fill-type (surface mode) bits.
inline constexpr int ZEL_FLAT = 0x001;         // one colour
inline constexpr int ZEL_GOURAUD = 0x002;      // light level from the vertices' i
inline constexpr int ZEL_TEXTURE = 0x004;      // slot 1 mapped with (u1, v1)
inline constexpr int ZEL_ENV = 0x008;          // alone: slot 1 with (u2, v2); with texture: slot 2
inline constexpr int ZEL_BUMP = 0x010;         // slot 1 + env map slot 2 perturbed by bump map slot 3
inline constexpr int ZEL_IMAGE = 0x020;        // slot 1 is a screen image (32-bit only)
inline constexpr int ZEL_ZBUFFER = 0x040;      // depth-tested
inline constexpr int ZEL_PCORRECT = 0x080;     // perspective-correct; only with ZEL_ZBUFFER
inline constexpr int ZEL_ANATAUS = 0x100;      // two-sided; always refused here
inline constexpr int ZEL_TRANSPARENT = 0x200;  // 8-bit: texel 0 keyed; 32-bit: multiply blend
inline constexpr int ZEL_MODE_BITS = 10;

// Attribute lists as masks of vertex words: bit k set = word k of zel_vtx
// (x, y, u1, v1, u2, v2, i, z) is interpolated along the edges.
inline constexpr int ZEL_WORD_X = 1 << 0;
inline constexpr int ZEL_WORD_U1 = 1 << 2;
inline constexpr int ZEL_WORD_V1 = 1 << 3;
inline constexpr int ZEL_WORD_U2 = 1 << 4;
inline constexpr int ZEL_WORD_V2 = 1 << 5;
inline constexpr int ZEL_WORD_I = 1 << 6;
inline constexpr int ZEL_WORD_Z = 1 << 7;  // the depth word, always last
inline constexpr int ZEL_WORDS_LIGHT = ZEL_WORD_X | ZEL_WORD_I;
inline constexpr int ZEL_WORDS_TEXTURE = ZEL_WORD_X | ZEL_WORD_U1 | ZEL_WORD_V1;
inline constexpr int ZEL_WORDS_ENV = ZEL_WORD_X | ZEL_WORD_U2 | ZEL_WORD_V2;

// The words each mode bit 0..9 asks to interpolate.
inline constexpr std::array<std::uint8_t, ZEL_MODE_BITS> zel_attr_masks = {
    ZEL_WORD_X,                          // ZEL_FLAT
    ZEL_WORDS_LIGHT,                     // ZEL_GOURAUD
    ZEL_WORDS_TEXTURE,                   // ZEL_TEXTURE
    ZEL_WORDS_ENV,                       // ZEL_ENV
    ZEL_WORDS_TEXTURE | ZEL_WORDS_ENV,   // ZEL_BUMP
    ZEL_WORD_X,                          // ZEL_IMAGE
    ZEL_WORD_Z,                          // ZEL_ZBUFFER
    ZEL_WORD_Z,                          // ZEL_PCORRECT
    0,                                   // ZEL_ANATAUS
    0,                                   // ZEL_TRANSPARENT
};

// The attribute list of a mode: the words of every bit but ZEL_TRANSPARENT.
constexpr int zel_mode_words(int mode) {
  int words = 0;
  for (int b = 0; b < ZEL_MODE_BITS; ++b)
    if ((mode & ~ZEL_TRANSPARENT) & (1 << b)) words |= zel_attr_masks[b];
  return words;
}

// One row of an edge table: eight 32-bit words. Word 0 is x in signed 16.16
// pixels; the other words follow the attribute list and are integers (affine
// stepper: vertex word × 256) or floats (depth word 256 / z; perspective
// stepper: vertex word × 256 / z). Floats are kept as their bit patterns.
struct zel_edge {
  std::int32_t word[ZEL_MAXV];

  float f(int j) const { return std::bit_cast<float>(word[j]); }
  void set_f(int j, float value) { word[j] = std::bit_cast<std::int32_t>(value); }
};

// The largest viewport zel_set_viewport takes.
inline constexpr int ZEL_MAX_WIDTH = 640;
inline constexpr int ZEL_MAX_HEIGHT = 480;

// The edge tables keep the 640 rows they have always had (the widest side a
// viewport may have); rows are clipped to the viewport, so only the first
// ZEL_MAX_HEIGHT are ever written.
inline constexpr int ZEL_EDGE_ROWS = ZEL_MAX_WIDTH;
static_assert(ZEL_EDGE_ROWS >= ZEL_MAX_HEIGHT);

// Rasterizer state. Target: width × height pixels, rows top to bottom; bytes
// (palette indices) at depth ≤ 8, 32-bit words 0x00RRGGBB otherwise.
extern void* zel_target;      // null until zel_set_buffers
extern float* zel_zbuffer;    // width × height floats of 256 / z; 0 = empty; may be null
extern const void* zel_textures[3];  // slots 1..3: 256 × 256 texels (slot 3: bytes)
extern int zel_width;         // pixels, 1..ZEL_MAX_WIDTH (initially 320)
extern int zel_height;        // rows, 1..ZEL_MAX_HEIGHT (initially 200)
extern int zel_bits;          // ≤ 8: 8-bit fillers; otherwise 32-bit fillers (initially 8)
extern int zel_filltype;      // mode of the last zel_set_filltype call (initially 0)
extern std::uint32_t zel_flat_colour;  // polygon colour, lit for flat modes by zel_poly
extern int zel_top_row;       // first row drawn (inclusive)
extern int zel_bottom_row;    // end row (exclusive)
extern int zel_middle_row;    // (top + bottom) >> 1: per-polygon gradients are measured here
extern int zel_attr_count;    // length of the attribute list
extern int zel_attr_list[ZEL_MAXV];  // vertex word numbers interpolated along the edges, ascending

// Left and right ends of every row of the current polygon, indexed by row.
extern zel_edge zel_left_edges[ZEL_EDGE_ROWS];
extern zel_edge zel_right_edges[ZEL_EDGE_ROWS];

// Entry level × 256 + value = (level × value) >> 8; filled by zel_init_fill.
extern std::uint8_t zel_shade_table[zel_fixed::kShadeEntries];

// 256 × √i (approximately) for i = 0..4095; filled by zel_calc_sqrt.
extern std::int32_t zel_sqrt_table[4096];

// ZEL_ERR and no change if bits < 8, min(width, height) ≤ 0, width >
// ZEL_MAX_WIDTH or height > ZEL_MAX_HEIGHT; otherwise stores them, ZEL_OK.
int zel_set_viewport(int width, int height, int bits);
// ZEL_ERR and no change if target is null; otherwise ZEL_OK. zbuffer may be null.
int zel_set_buffers(void* target, float* zbuffer);
// Stores pointer in texture slot 1, 2 or 3; any other slot does nothing.
void zel_set_texture(const void* pointer, int slot);
// The z buffer, or null.
float* zel_tell_zbuffer();
// Zeroes width × height floats of the z buffer (if there is one).
void zel_clear_zbuffer();
// ZEL_OK when the mode can be drawn at the current depth, ZEL_ERR when not;
// the caller skips polygons for which it returned ZEL_ERR.
int zel_set_filltype(int mode);
// Slot in zel_fill_table of the current span filler; −1 when the last mode
// asked for was refused.
int zel_current_slot();
// Draws a convex polygon of count vertices, clockwise on screen, with the
// current mode. colour: palette index at depth ≤ 8, 0x00RRGGBB otherwise.
void zel_poly(int count, const zel_vtx* vertices, std::uint32_t colour);
// zel_poly(3, triangles[i], colours[i]) for i = 0..n − 1 in order, the same
// pixels; faster where the mode has a path for several triangles at once.
void zel_triangles(int n, const zel_vtx* const* triangles, const std::uint32_t* colours);
// Fills zel_shade_table.
void zel_init_fill();

// The edge steppers: step edge a–b into zel_left_edges or zel_right_edges.
void edge_affine(const zel_vtx* a, const zel_vtx* b);
void edge_perspective(const zel_vtx* a, const zel_vtx* b);

// Returns zel_sqrt_table[n'] with n' = n >> (2 × exponent), exponent a
// multiple of 3 chosen so that n' ≤ 4095: 256 × √n ≈ result × 2^exponent.
int zel_sqrt(int n, int* exponent);
// Fills zel_sqrt_table.
void zel_calc_sqrt();

// The 37 slots: 1 and 2 the edge steppers, the rest the span fillers.
using zel_filler = void (*)();
using zel_stepper = void (*)(const zel_vtx*, const zel_vtx*);
struct zel_fill_slot {
  zel_filler fill;     // null in slots 1 and 2
  zel_stepper edge;    // null except in slots 1 and 2
  const char* name;
};
inline constexpr int ZEL_FILL_SLOTS = 37;
extern const std::array<zel_fill_slot, ZEL_FILL_SLOTS> zel_fill_table;
