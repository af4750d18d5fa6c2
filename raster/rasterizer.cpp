// Rasterizer state, fill-type selection, zel_poly and the batch's entry, and
// the edge steppers: each writes the rows of an edge that a stage of
// triangle/stages.h sets up.
#include "rasterizer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "fixed.h"
#include "simd.h"
#include "spans.h"
#include "triangle/stages.h"

namespace fx = zel_fixed;

void* zel_target = nullptr;
float* zel_zbuffer = nullptr;
const void* zel_textures[3] = {nullptr, nullptr, nullptr};
int zel_width = 320;
int zel_height = 200;
int zel_bits = 8;
int zel_filltype = 0;
std::uint32_t zel_flat_colour = 0;
int zel_top_row = 0;
int zel_bottom_row = 0;
int zel_middle_row = 0;
int zel_attr_count = 0;
int zel_attr_list[ZEL_MAXV] = {};

zel_edge zel_left_edges[ZEL_EDGE_ROWS];
zel_edge zel_right_edges[ZEL_EDGE_ROWS];
std::uint8_t zel_shade_table[fx::kShadeEntries];

namespace {
constexpr std::array<zel_fill_slot, ZEL_FILL_SLOTS> kFillTable = {{
    {span8_flat_z, nullptr, "span8_flat_z"},                            // 0
    {nullptr, edge_perspective, "edge_perspective"},                    // 1
    {nullptr, edge_affine, "edge_affine"},                              // 2
    {span32_texture_zp, nullptr, "span32_texture_zp"},                  // 3
    {span8_bump_zp, nullptr, "span8_bump_zp"},                          // 4
    {span8_texture_env_z, nullptr, "span8_texture_env_z"},              // 5
    {span32_texture_multiply, nullptr, "span32_texture_multiply"},      // 6
    {span32_flat, nullptr, "span32_flat"},                              // 7
    {span8_gouraud, nullptr, "span8_gouraud"},                          // 8
    {span32_gouraud, nullptr, "span32_gouraud"},                        // 9
    {span8_texture_env_zp, nullptr, "span8_texture_env_zp"},            // 10
    {span8_texture_zp, nullptr, "span8_texture_zp"},                    // 11
    {span32_image_z, nullptr, "span32_image_z"},                        // 12
    {span32_flat_multiply_z, nullptr, "span32_flat_multiply_z"},        // 13
    {span8_texture_gouraud, nullptr, "span8_texture_gouraud"},          // 14
    {span32_texture_env_zp, nullptr, "span32_texture_env_zp"},          // 15
    {span8_texture_z, nullptr, "span8_texture_z"},                      // 16
    {span8_bump, nullptr, "span8_bump"},                                // 17
    {span8_bump_z, nullptr, "span8_bump_z"},                            // 18
    {span8_flat, nullptr, "span8_flat"},                                // 19
    {span32_texture_multiply_zp, nullptr, "span32_texture_multiply_zp"},  // 20
    {span32_texture_gouraud, nullptr, "span32_texture_gouraud"},        // 21
    {span32_bump_zp, nullptr, "span32_bump_zp"},                        // 22
    {span32_flat_z, nullptr, "span32_flat_z"},                          // 23
    {span8_texture_env, nullptr, "span8_texture_env"},                  // 24
    {span8_texture_env_keyed, nullptr, "span8_texture_env_keyed"},      // 25
    {span32_texture_gouraud_zp, nullptr, "span32_texture_gouraud_zp"},  // 26
    {span32_texture_env_z, nullptr, "span32_texture_env_z"},            // 27
    {span32_bump_z, nullptr, "span32_bump_z"},                          // 28
    {span32_texture_z, nullptr, "span32_texture_z"},                    // 29
    {span32_texture_env, nullptr, "span32_texture_env"},                // 30
    {span32_bump, nullptr, "span32_bump"},                              // 31
    {span8_gouraud_z, nullptr, "span8_gouraud_z"},                      // 32
    {span32_texture, nullptr, "span32_texture"},                        // 33
    {span8_texture, nullptr, "span8_texture"},                          // 34
    {span8_texture_gouraud_zp, nullptr, "span8_texture_gouraud_zp"},    // 35
    {span32_gouraud_z, nullptr, "span32_gouraud_z"},                    // 36
}};
}  // namespace

constinit const std::array<zel_fill_slot, ZEL_FILL_SLOTS> zel_fill_table = kFillTable;

namespace {

inline constexpr int kEdgePerspectiveSlot = 1;
inline constexpr int kEdgeAffineSlot = 2;

// Mode → filler slot at each depth; −1 = refused at that depth.
struct FillRule {
  int mode;
  std::int8_t slot8, slot32;
};

constexpr std::array kFillRules = {
    FillRule{0x001, 19, 7},   // flat
    FillRule{0x002, 8, 9},    // gouraud
    FillRule{0x004, 34, 33},  // texture
    FillRule{0x006, 14, 21},  // texture + gouraud
    FillRule{0x008, 34, 33},  // env map alone
    FillRule{0x00c, 24, 30},  // texture + env map
    FillRule{0x010, 17, 31},  // bump
    FillRule{0x041, 0, 23},   // flat, z
    FillRule{0x042, 32, 36},  // gouraud, z
    FillRule{0x044, 16, 29},  // texture, z
    FillRule{0x048, 16, 29},  // env map, z
    FillRule{0x04c, 5, 27},   // texture + env map, z
    FillRule{0x050, 18, 28},  // bump, z
    FillRule{0x060, -1, 12},  // image, z
    FillRule{0x0c1, 0, 23},   // flat, z, perspective
    FillRule{0x0c4, 11, 3},   // texture, z, perspective
    FillRule{0x0c8, 11, 3},   // env map, z, perspective
    FillRule{0x0c6, 35, 26},  // texture + gouraud, z, perspective
    FillRule{0x0cc, 10, 15},  // texture + env map, z, perspective
    FillRule{0x0d0, 4, 22},   // bump, z, perspective
    FillRule{0x0e0, -1, 12},  // image, z, perspective
    FillRule{0x204, -1, 6},   // texture, multiply
    FillRule{0x208, -1, 6},   // env map, multiply
    FillRule{0x20c, 25, -1},  // texture + env map, keyed
    FillRule{0x241, -1, 13},  // flat, z, multiply
    FillRule{0x2c1, -1, 13},  // flat, z, perspective, multiply
    FillRule{0x2c4, -1, 20},  // texture, z, perspective, multiply
    FillRule{0x2c8, -1, 20},  // env map, z, perspective, multiply
};

constexpr bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
constexpr bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A filler slot of the right depth whose name says whether it depth-tests.
constexpr bool valid_slot(int slot, int mode, std::string_view prefix) {
  if (slot == -1) return true;
  if (slot < 0 || slot >= ZEL_FILL_SLOTS) return false;
  std::string_view name = kFillTable[slot].name;
  const bool tests_depth = ends_with(name, "_z") || ends_with(name, "_zp");
  if (!starts_with(name, prefix) || tests_depth != ((mode & ZEL_ZBUFFER) != 0)) return false;
  // Perspective-correct fillers need the perspective stepper's float words;
  // flat and image ones read only x and depth, which both steppers share.
  return !ends_with(name, "_zp") || (mode & ZEL_PCORRECT);
}

constexpr bool rules_are_sound() {
  bool used[ZEL_FILL_SLOTS] = {};
  for (std::size_t a = 0; a < kFillRules.size(); ++a) {
    const FillRule& r = kFillRules[a];
    if (r.mode & ZEL_ANATAUS) return false;
    if ((r.mode & ZEL_PCORRECT) && !(r.mode & ZEL_ZBUFFER)) return false;
    if (!valid_slot(r.slot8, r.mode, "span8_") || !valid_slot(r.slot32, r.mode, "span32_")) return false;
    for (std::size_t b = a + 1; b < kFillRules.size(); ++b)
      if (kFillRules[b].mode == r.mode) return false;
    if (r.slot8 >= 0) used[r.slot8] = true;
    if (r.slot32 >= 0) used[r.slot32] = true;
  }
  for (int s = 0; s < ZEL_FILL_SLOTS; ++s)
    if (!used[s] && s != kEdgePerspectiveSlot && s != kEdgeAffineSlot) return false;
  return true;
}
static_assert(rules_are_sound(), "every rule names a filler of its depth and z-ness, once per mode");
static_assert(std::string_view(kFillTable[kEdgePerspectiveSlot].name) == "edge_perspective");
static_assert(std::string_view(kFillTable[kEdgeAffineSlot].name) == "edge_affine");

// Steps every edge of a polygon of count vertices into the edge tables.
using EdgeWalker = void (*)(int count, const zel_vtx* v);

// The affine stepper for n integer words and an optional depth word, the
// counts fixed at compile time so that a row is a handful of stores.
template <int N, bool Depth>
inline void affine_edge(const zel_vtx* a, const zel_vtx* b) {
  zel_setup::EdgeSteps e;
  if (!zel_setup::edge<N, Depth>(a, b, e)) return;
  std::int32_t value[N];
  for (int j = 0; j < N; ++j) value[j] = e.value[j];
  float zvalue = e.z;
  zel_edge* row = e.table + e.first;
  for (int r = e.end - e.first; r > 0; --r, ++row) {
    for (int j = 0; j < N; ++j) {
      row->word[j] = value[j];
      value[j] = fx::add(value[j], e.step[j]);
    }
    if constexpr (Depth) {
      row->set_f(N, zvalue);
      zvalue += e.zstep;
    }
  }
}

template <int N, bool Depth>
void affine_edges(int count, const zel_vtx* v) {
  for (int k = 0; k + 1 < count; ++k) affine_edge<N, Depth>(&v[k], &v[k + 1]);
  affine_edge<N, Depth>(&v[count - 1], &v[0]);
}

void perspective_edges(int count, const zel_vtx* v) {
  for (int k = 0; k + 1 < count; ++k) edge_perspective(&v[k], &v[k + 1]);
  edge_perspective(&v[count - 1], &v[0]);
}

// Affine stepping of all edges for 1..5 integer words, without and with depth.
constexpr std::array<std::array<EdgeWalker, 2>, 6> kAffineEdges = {{
    {nullptr, nullptr},
    {affine_edges<1, false>, affine_edges<1, true>},
    {affine_edges<2, false>, affine_edges<2, true>},
    {affine_edges<3, false>, affine_edges<3, true>},
    {affine_edges<4, false>, affine_edges<4, true>},
    {affine_edges<5, false>, affine_edges<5, true>},
}};

// The integer words and whether a depth word follows, for the current mode.
struct AffineShape {
  int n;
  bool depth;
};
AffineShape affine_shape() {
  const bool depth = (zel_filltype & ZEL_ZBUFFER) != 0;
  return {zel_attr_count - (depth ? 1 : 0), depth};
}

// Rule of every mode below 0x400 (−1: none), and each rule's attribute list,
// so that a change of mode is a lookup.
constexpr int kModes = 0x400;
constexpr std::array<std::int8_t, kModes> kRuleOfMode = [] {
  std::array<std::int8_t, kModes> r{};
  r.fill(-1);
  for (std::size_t k = 0; k < kFillRules.size(); ++k) r[kFillRules[k].mode] = static_cast<std::int8_t>(k);
  return r;
}();

struct AttrList {
  int count = 0;
  int word[ZEL_MAXV] = {};
};
constexpr AttrList attr_list(int mode) {
  const int words = zel_mode_words(mode);
  AttrList l;
  for (int k = 0; k < ZEL_MAXV; ++k)
    if (words & (1 << k)) l.word[l.count++] = k;
  return l;
}
constexpr std::array<AttrList, kFillRules.size()> kRuleAttrs = [] {
  std::array<AttrList, kFillRules.size()> a{};
  for (std::size_t k = 0; k < kFillRules.size(); ++k) a[k] = attr_list(kFillRules[k].mode);
  return a;
}();

// The current selection. fill == nullptr: the last mode asked for was refused.
struct Selection {
  zel_filler fill = nullptr;
  int slot = -1;
  EdgeWalker edges = nullptr;
  int slots_needed = 0;  // texture slots the filler reads: bit 0 = slot 1, …
  SimdLevel level = SimdLevel::plain;  // the level the routines below were chosen for
  zel_triangle triangle = nullptr;  // a table-free path for triangles, if the filler has one
  zel_batch_fn batch = nullptr;      // and for several at once
};
Selection current;

// Fillers with a triangle path, for the attribute list it was built for
// (bit k = vertex word k).
struct TriangleRule {
  int slot;
  int words;
  const zel_triangle_forms& forms;
  const zel_batch_forms* batch;  // null: one at a time
};
constexpr TriangleRule kTriangles[] = {
    {7, ZEL_WORD_X, tri32_flat, &tri32_flat_batch},
    {9, ZEL_WORDS_LIGHT, tri32_gouraud, &tri32_gouraud_batch},
    {33, ZEL_WORDS_TEXTURE, tri32_texture, &tri32_texture_batch},
    {33, ZEL_WORDS_ENV, tri32_env, &tri32_env_batch},
    {29, ZEL_WORDS_TEXTURE | ZEL_WORD_Z, tri32_texture_z, nullptr},
    {29, ZEL_WORDS_ENV | ZEL_WORD_Z, tri32_env_z, nullptr},
    {36, ZEL_WORDS_LIGHT | ZEL_WORD_Z, tri32_gouraud_z, nullptr},
    {13, ZEL_WORD_X | ZEL_WORD_Z, tri32_flat_multiply_z, nullptr},
};

// The triangle routines for a filler slot and attribute list (−1: none).
constexpr int triangle_rule(int slot, int mode, const AttrList& list) {
  if (slot < 0 || (mode & ZEL_PCORRECT)) return -1;
  int words = 0;
  for (int k = 0; k < list.count; ++k) words |= 1 << list.word[k];
  for (std::size_t t = 0; t < std::size(kTriangles); ++t)
    if (kTriangles[t].slot == slot && kTriangles[t].words == words) return static_cast<int>(t);
  return -1;
}

constexpr int texture_slots_needed(int mode) {
  int need = 0;
  if (mode & (ZEL_TEXTURE | ZEL_ENV | ZEL_BUMP | ZEL_IMAGE)) need |= 1;
  if (((mode & ZEL_TEXTURE) && (mode & ZEL_ENV)) || (mode & ZEL_BUMP)) need |= 2;
  if (mode & ZEL_BUMP) need |= 4;
  return need;
}

// Everything a change of mode looks up, made once per rule: the scenes
// change mode more than a thousand times a frame.
struct RuleChoice {
  EdgeWalker edges = nullptr;
  int slots_needed = 0;
  int triangle8 = -1, triangle32 = -1;  // index into kTriangles
};
constexpr std::array<RuleChoice, kFillRules.size()> kRuleChoices = [] {
  std::array<RuleChoice, kFillRules.size()> c{};
  for (std::size_t k = 0; k < kFillRules.size(); ++k) {
    const int mode = kFillRules[k].mode;
    const AttrList& list = kRuleAttrs[k];
    if (mode & ZEL_PCORRECT) {
      c[k].edges = perspective_edges;
    } else {
      const bool depth = (mode & ZEL_ZBUFFER) != 0;
      const int n = list.count - (depth ? 1 : 0);
      c[k].edges = n >= 1 && n <= 5 ? kAffineEdges[n][depth] : nullptr;
    }
    c[k].slots_needed = texture_slots_needed(mode);
    c[k].triangle8 = triangle_rule(kFillRules[k].slot8, mode, list);
    c[k].triangle32 = triangle_rule(kFillRules[k].slot32, mode, list);
  }
  return c;
}();


}  // namespace

int zel_set_viewport(int width, int height, int bits) {
  if (bits < 8 || width <= 0 || height <= 0 || width > ZEL_MAX_WIDTH || height > ZEL_MAX_HEIGHT) return ZEL_ERR;
  // A filler of the other depth would write pixels of the wrong size into
  // the target: a change of depth forgets the selection.
  if ((bits <= 8) != (zel_bits <= 8)) {
    current = Selection{};
    zel_filltype = 0;
  }
  zel_width = width;
  zel_height = height;
  zel_bits = bits;
  return ZEL_OK;
}

int zel_set_buffers(void* target, float* zbuffer) {
  if (target == nullptr) return ZEL_ERR;
  zel_target = target;
  zel_zbuffer = zbuffer;
  return ZEL_OK;
}

void zel_set_texture(const void* pointer, int slot) {
  if (slot >= 1 && slot <= 3) zel_textures[slot - 1] = pointer;
}

float* zel_tell_zbuffer() { return zel_zbuffer; }

void zel_clear_zbuffer() {
  if (zel_zbuffer != nullptr)
    std::memset(zel_zbuffer, 0, sizeof(float) * static_cast<std::size_t>(zel_width) * zel_height);
}

int zel_set_filltype(int mode) {
  // A refused mode stays the cached one with no filler, so asking again is
  // refused at once and any other mode gets a full selection.
  // The routines also depend on the instruction-set level, which the tests change.
  const SimdLevel level = simd_level();
  if (mode == zel_filltype && level == current.level) return current.fill != nullptr ? ZEL_OK : ZEL_ERR;
  zel_filltype = mode;
  current.fill = nullptr;
  current.slot = -1;
  current.level = level;
  const int rule = mode >= 0 && mode < kModes ? kRuleOfMode[mode] : -1;
  if (rule < 0) return ZEL_ERR;
  const int slot = zel_bits <= 8 ? kFillRules[rule].slot8 : kFillRules[rule].slot32;
  if (slot < 0) return ZEL_ERR;

  const AttrList& list = kRuleAttrs[rule];
  zel_attr_count = list.count;
  std::copy(list.word, list.word + ZEL_MAXV, zel_attr_list);

  const RuleChoice& choice = kRuleChoices[rule];
  current.fill = kFillTable[slot].fill;
  current.slot = slot;
  current.edges = choice.edges;
  current.slots_needed = choice.slots_needed;
  const int t = zel_bits <= 8 ? choice.triangle8 : choice.triangle32;
  current.triangle = t < 0 ? nullptr : kTriangles[t].forms[static_cast<int>(level)];
  current.batch = t >= 0 && kTriangles[t].batch != nullptr ? (*kTriangles[t].batch)[static_cast<int>(level)] : nullptr;
  return ZEL_OK;
}

int zel_current_slot() { return current.slot; }

namespace {

// Whether the selection can draw at all: a filler, a target, the buffers
// and textures its mode reads.
bool selection_ready() {
  if (current.fill == nullptr || current.edges == nullptr || zel_target == nullptr) return false;
  if ((zel_filltype & ZEL_ZBUFFER) && zel_zbuffer == nullptr) return false;
  const int missing = (zel_textures[0] == nullptr) | (zel_textures[1] == nullptr) << 1 | (zel_textures[2] == nullptr) << 2;
  return !(current.slots_needed & missing);
}

// A polygon through the edge tables.
void polygon_tables(int count, const zel_vtx* v) {
  current.edges(count, v);
  current.fill();
}

}  // namespace

void zel_poly(int count, const zel_vtx* vertices, std::uint32_t colour) {
  if (vertices == nullptr || count < 1 || !selection_ready()) return;
  const int mode = zel_filltype;
  // A vertex without a screen position, or behind the viewer in a mode that
  // divides by depth, makes the polygon undrawable: skipped whole, so no row
  // is left to entries of an earlier polygon.
  const bool depth = (mode & ZEL_ZBUFFER) != 0;
  zel_setup::Box box;
  if (!zel_setup::polygon_box(count, vertices, depth, current.level != SimdLevel::plain, box)) return;
  const auto triangle = [&] { return count == 3 && current.triangle != nullptr && current.triangle(vertices); };
  draw_polygon(box.top, box.bottom, count, vertices, colour, triangle, polygon_tables);
}

void zel_triangles(int n, const zel_vtx* const* triangles, const std::uint32_t* colours) {
  if (n < 1 || triangles == nullptr || colours == nullptr || !selection_ready()) return;
  if (current.batch != nullptr) return current.batch(n, triangles, colours, polygon_tables);
  for (int i = 0; i < n; ++i) zel_poly(3, triangles[i], colours[i]);
}

void edge_affine(const zel_vtx* a, const zel_vtx* b) {
  const AffineShape s = affine_shape();
  switch (s.n * 2 + s.depth) {
    case 2: return affine_edge<1, false>(a, b);
    case 3: return affine_edge<1, true>(a, b);
    case 4: return affine_edge<2, false>(a, b);
    case 5: return affine_edge<2, true>(a, b);
    case 6: return affine_edge<3, false>(a, b);
    case 7: return affine_edge<3, true>(a, b);
    case 8: return affine_edge<4, false>(a, b);
    case 9: return affine_edge<4, true>(a, b);
    case 10: return affine_edge<5, false>(a, b);
    case 11: return affine_edge<5, true>(a, b);
    default: return;  // every supported mode has 1 to 5 integer words
  }
}

void edge_perspective(const zel_vtx* a, const zel_vtx* b) {
  zel_setup::PerspectiveSteps e;
  const int m = zel_attr_count - 1;  // the depth word
  if (!zel_setup::perspective_edge(a, b, m, e)) return;
  std::int32_t xvalue = e.x;
  for (int r = e.first; r < e.end; ++r) {
    zel_edge& row = e.table[r];
    row.word[0] = xvalue;
    xvalue = fx::add(xvalue, e.xstep);
    for (int j = 1; j <= m; ++j) {
      row.set_f(j, e.value[j]);
      e.value[j] += e.step[j];
    }
  }
}

void zel_init_fill() {
  for (int level = 0; level < fx::kLevels; ++level)
    for (int value = 0; value < fx::kLevels; ++value)
      zel_shade_table[level * fx::kLevels + value] = static_cast<std::uint8_t>((level * value) >> fx::kLevelBits);
}
