// One frame. Every visible object in turn: its faces that may show are
// listed (four at a time where the level allows) with their depth keys, and
// the rasterizer records of those wholly in front of the near plane are
// prepared right away, while the object's arrays are in the cache. Then a
// byte radix sort orders the list, and the walk hands the faces over in that
// order: prepared triangles in runs that share one rasterizer state, other
// faces one at a time, built in the walk (with the near-plane clipper where
// they cross it).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "simd.h"
#if SYKSY_SIMD_SSE2
#include <emmintrin.h>
#endif

#include "records.h"
#include "surface_words.h"
#include "zelsys.h"

std::uint32_t face_z[ZEL_MAX_FACES];
int face_n[ZEL_MAX_FACES];
zel_obj* face_obj[ZEL_MAX_FACES];
int viz_face = 0;
std::uint32_t sort_arr[4 * ZEL_MAX_FACES];
const std::uint32_t* sort_res = nullptr;

namespace {

constexpr int SURFACE_MASK = ~(ZEL_ZBUFFER | ZEL_PCORRECT | ZEL_TRANSPARENT | ZEL_ANATAUS | ZEL_FLAT);

// Float to int toward zero for the depth keys: values beyond the range
// clamped to its limits, NaN to 0 (where the rasterizer's zel_fixed::trunc
// gives INT_MIN).
int trunc_saturated_nan_zero(zel_fp x) {
  if (!(x > -2147483648.0f)) return x != x ? 0 : std::numeric_limits<int>::min();
  if (!(x < 2147483648.0f)) return std::numeric_limits<int>::max();
  return static_cast<int>(x);
}

#if SYKSY_SIMD_SSE2
// trunc_saturated_nan_zero by the SSE conversion, which gives INT_MIN
// wherever it has no result: only then is the careful one asked.
int trunc_saturated_nan_zero_sse2(zel_fp x) {
  const int r = _mm_cvttss_si32(_mm_set_ss(x));
  return r != std::numeric_limits<int>::min() ? r : trunc_saturated_nan_zero(x);
}
#endif

// zel_visicalc's test of the face at slot f (indices in the mesh): appends
// it when listed. Every face is written at viz and kept by advancing it: no
// branch on the back-face test, which goes either way at random.
template <bool Sortdir, int (*Trunc)(zel_fp)>
int list_face(zel_obj* o, int f, int viz) {
  const int* face = o->face;
  const zel_fp* vz = o->vcoord + 2;
  const zel_fp* sc = o->scoord;
  const int i0 = face[f], i1 = face[f + 1], i2 = face[f + 2];
  const zel_fp z0 = vz[i0 * 3], z1 = vz[i1 * 3], z2 = vz[i2 * 3];
  int fcd = Trunc(static_cast<zel_fp>(0) + z0);
  fcd = Trunc(static_cast<zel_fp>(fcd) + z1);
  fcd = Trunc(static_cast<zel_fp>(fcd) + z2);
  // A depth that is not a number counts as behind, as the clipper takes it.
  const int behind = !zel_in_front(z0) + !zel_in_front(z1) + !zel_in_front(z2);
  // zel_tell_visiblity on the indices at hand.
  const zel_fp* s0 = sc + i0 * 2;
  const zel_fp* s1 = sc + i1 * 2;
  const zel_fp* s2 = sc + i2 * 2;
  const zel_fp Ax = s1[0] - s0[0], Ay = s1[1] - s0[1];
  const zel_fp Bx = s2[0] - s1[0], By = s2[1] - s1[1];
  const int front = (behind != 0) | (Ay * Bx <= By * Ax);
  const int key = Sortdir ? (fcd < 0 ? fcd : 0) : (-fcd > 0 ? -fcd : 0);
  face_z[viz] = static_cast<std::uint32_t>(key >> 8);
  face_n[viz] = f ^ (front - 1);  // ~f for a back face
  face_obj[viz] = o;
  const int two_sided = (o->type & ZEL_ANATAUS) != 0;
  return viz + ((behind != 3) & (front | two_sided));
}

bool in_mesh(const int* s, unsigned nv) {
  return (static_cast<unsigned>(s[0]) < nv) & (static_cast<unsigned>(s[1]) < nv) &
         (static_cast<unsigned>(s[2]) < nv) & (s[3] < static_cast<int>(nv));
}

#if SYKSY_SIMD_SSE2
// Four faces at slots f .. f + 12 at once, each lane what list_face computes.
// False, with nothing listed, when one of them needs list_face: an index
// outside the mesh, or a depth sum the conversion has no result for.
// Slots 0 to 2 below the vertex count as unsigned, slot 3 as signed: the
// sign bit flipped in lanes 0 to 2 makes one signed compare do both.
const __m128i SLOT_FLIP = _mm_setr_epi32(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::min(), 0);

// What list_four reads of the object, in locals: the listing's stores could
// otherwise alias the object's fields and force them to be read again.
struct Lister {
  zel_obj* o;
  const int* face;
  const zel_fp* vz;
  const zel_fp* sc;
  __m128i last;       // vertices − 1, flipped as SLOT_FLIP
  __m128i two_sided;  // all ones for a two-sided object
};

Lister lister(zel_obj* o) {
  return {o, o->face, o->vcoord + 2, o->scoord, _mm_xor_si128(_mm_set1_epi32(o->vertices - 1), SLOT_FLIP),
          _mm_set1_epi32((o->type & ZEL_ANATAUS) ? -1 : 0)};
}

template <bool Sortdir>
bool list_four(const Lister& l, int f, int& viz) {
  const int* face = l.face + f;
  __m128i bad = _mm_setzero_si128();
  for (int j = 0; j < 4; j++) {
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(face + 4 * j));
    bad = _mm_or_si128(bad, _mm_cmpgt_epi32(_mm_xor_si128(q, SLOT_FLIP), l.last));
  }
  if (_mm_movemask_epi8(bad)) return false;

  const zel_fp* vz = l.vz;
  const zel_fp* sc = l.sc;
  // The indices are checked: as 64-bit offsets they go straight into addresses.
  auto index = [&](int at) { return static_cast<std::size_t>(static_cast<std::uint32_t>(face[at])); };
  // Corner k of the four faces: depths, and screen x and y from whole pairs.
  auto z = [&](int k) {
    return _mm_setr_ps(vz[index(k) * 3], vz[index(4 + k) * 3], vz[index(8 + k) * 3], vz[index(12 + k) * 3]);
  };
  auto pair = [&](int at) {
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(sc + index(at) * 2)));
  };
  auto screen = [&](int k, __m128& x, __m128& y) {
    const __m128 a = _mm_movelh_ps(pair(k), pair(4 + k)), b = _mm_movelh_ps(pair(8 + k), pair(12 + k));
    x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  };
  const __m128i zero = _mm_setzero_si128();
  const __m128 z0 = z(0), z1 = z(1), z2 = z(2);
  const __m128i c0 = _mm_cvttps_epi32(_mm_add_ps(_mm_setzero_ps(), z0));
  const __m128i c1 = _mm_cvttps_epi32(_mm_add_ps(_mm_cvtepi32_ps(c0), z1));
  const __m128i fcd = _mm_cvttps_epi32(_mm_add_ps(_mm_cvtepi32_ps(c1), z2));
  const __m128i none = _mm_set1_epi32(std::numeric_limits<int>::min());
  const __m128i lost = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(c0, none), _mm_cmpeq_epi32(c1, none)),
                                    _mm_cmpeq_epi32(fcd, none));
  if (_mm_movemask_epi8(lost)) return false;

  const __m128 near = _mm_set1_ps(-ZEL_NEAR);  // as zel_in_front
  const __m128 in0 = _mm_cmple_ps(z0, near), in1 = _mm_cmple_ps(z1, near), in2 = _mm_cmple_ps(z2, near);
  const __m128i any_behind = _mm_castps_si128(_mm_xor_ps(_mm_and_ps(_mm_and_ps(in0, in1), in2), _mm_castsi128_ps(_mm_set1_epi32(-1))));
  const __m128i some_in_front = _mm_castps_si128(_mm_or_ps(_mm_or_ps(in0, in1), in2));
  __m128 s0x, s0y, s1x, s1y, s2x, s2y;
  screen(0, s0x, s0y);
  screen(1, s1x, s1y);
  screen(2, s2x, s2y);
  const __m128 Ax = _mm_sub_ps(s1x, s0x), Ay = _mm_sub_ps(s1y, s0y);
  const __m128 Bx = _mm_sub_ps(s2x, s1x), By = _mm_sub_ps(s2y, s1y);
  const __m128i facing = _mm_castps_si128(_mm_cmple_ps(_mm_mul_ps(Ay, Bx), _mm_mul_ps(By, Ax)));
  const __m128i front = _mm_or_si128(any_behind, facing);
  const __m128i take = _mm_and_si128(some_in_front, _mm_or_si128(front, l.two_sided));
  __m128i key;
  if (Sortdir) {
    key = _mm_and_si128(fcd, _mm_cmplt_epi32(fcd, zero));
  } else {
    const __m128i away = _mm_sub_epi32(zero, fcd);
    key = _mm_and_si128(away, _mm_cmpgt_epi32(away, zero));
  }
  alignas(16) std::int32_t keys[4], slots[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(keys), _mm_srai_epi32(key, 8));
  // f for a front face, ~f for a back face
  const __m128i fs = _mm_add_epi32(_mm_set1_epi32(f), _mm_setr_epi32(0, 4, 8, 12));
  _mm_store_si128(reinterpret_cast<__m128i*>(slots), _mm_xor_si128(fs, _mm_xor_si128(front, _mm_set1_epi32(-1))));
  const int taken = _mm_movemask_ps(_mm_castsi128_ps(take));
  for (int j = 0; j < 4; j++) {
    face_z[viz] = static_cast<std::uint32_t>(keys[j]);
    face_n[viz] = slots[j];
    face_obj[viz] = l.o;
    viz += (taken >> j) & 1;
  }
  return true;
}

// o's faces in whole fours from slot 0 while the list has room for four;
// returns the slot after them. A four that list_four leaves goes face by face.
template <bool Sortdir>
int list_face_fours(zel_obj* o, unsigned nv, int end, int& viz) {
  const Lister l = lister(o);
  int f = 0;
  for (; f + 4 * ZEL_MAX_VPF <= end && viz <= ZEL_MAX_FACES - 4; f += 4 * ZEL_MAX_VPF) {
    if (list_four<Sortdir>(l, f, viz)) continue;
    for (int g = f; g < f + 4 * ZEL_MAX_VPF && viz < ZEL_MAX_FACES; g += ZEL_MAX_VPF)
      if (in_mesh(o->face + g, nv)) viz = list_face<Sortdir, trunc_saturated_nan_zero_sse2>(o, g, viz);
  }
  return f;
}
#endif

// o's faces from slot f on, one at a time.
template <bool Sortdir, int (*Trunc)(zel_fp)>
int list_faces_from(zel_obj* o, unsigned nv, int f, int end, int viz) {
  for (; f < end && viz < ZEL_MAX_FACES; f += ZEL_MAX_VPF)
    if (in_mesh(o->face + f, nv)) viz = list_face<Sortdir, Trunc>(o, f, viz);
  return viz;
}

template <bool Sortdir>
int list_faces(zel_obj* o, int viz) {
  // An index outside the mesh keeps a face out; an empty mesh has no face.
  const unsigned nv = o->vertices > 0 ? static_cast<unsigned>(o->vertices) : 0u;
  if (nv == 0) return viz;
  const int end = o->faces * ZEL_MAX_VPF;
#if SYKSY_SIMD_SSE2
  if (simd_sse2()) {
    const int f = list_face_fours<Sortdir>(o, nv, end, viz);
    return list_faces_from<Sortdir, trunc_saturated_nan_zero_sse2>(o, nv, f, end, viz);
  }
#endif
  return list_faces_from<Sortdir, trunc_saturated_nan_zero>(o, nv, 0, end, viz);
}

}  // namespace

int zel_visicalc(zel_obj* o) {
  const bool sortdir = zel_tell_zbuffer() && !(o->type & ZEL_ANATAUS);
  viz_face = sortdir ? list_faces<true>(o, viz_face) : list_faces<false>(o, viz_face);
  return viz_face;
}

void zel_sort_objects() { sort_res = byte_radix(viz_face, face_z, sort_arr, ZEL_SORTBYTES); }

void zel_draw_objects() {
  if (zel_tell_zbuffer()) zel_clear_zbuffer();
  zel_sort_objects();
  zel_fill_objects();
}

namespace {

// ---- Faces prepared ahead of the depth-ordered walk ----
// The walk jumps between objects and across each object's arrays; most of a
// face's time went in cache misses on its face, vcoord, scoord and tcoord
// entries, and in setting the rasterizer's mode and textures again for every
// face. So before it, every listed face that needs no clipping has its
// records built in one short run, in listing order (object by object, along
// each object's arrays), and each object side's rasterizer calls are recorded
// once; the walk hands the records over as they are and makes the calls only
// where they differ from the previous face's. Both paths build records with
// zel_fill_record (records.h), from the same state at the same point of the
// frame (a prepared record's words its surface leaves are 0), and repeating
// identical calls changes nothing.

// The rasterizer calls for the faces of one side of an object.
struct DrawState {
  int mode;
  int sets;  // zel_set_texture calls, in order
  int slot[4];
  const void* texture[4];
  bool textures_ok;  // every slot the surface reads is there
  bool flat;

  bool operator==(const DrawState& b) const {
    if (mode != b.mode || sets != b.sets || textures_ok != b.textures_ok || flat != b.flat) return false;
    for (int k = 0; k < sets; k++)
      if (slot[k] != b.slot[k] || texture[k] != b.texture[k]) return false;
    return true;
  }
};

// The texture slots the surface reads. False when one of them is missing:
// the filler would read through a null slot.
bool texture_calls(const zel_obj* o, int surface, DrawState& s) {
  auto set = [&s](const void* t, int slot) {
    s.slot[s.sets] = slot;
    s.texture[s.sets] = t;
    s.sets++;
  };
  switch (surface) {
    case ZEL_BUMP:
      set(o->bump, 3);
      set(o->env, 2);
      set(o->texture, 1);
      return o->bump && o->env && o->texture;
    case ZEL_ENV | ZEL_TEXTURE:
      set(o->env, 2);
      set(o->texture, 1);
      return o->env && o->texture;
    case ZEL_TEXTURE:
    case ZEL_TEXTURE | ZEL_GOURAUD:
    case ZEL_IMAGE:
      set(o->texture, 1);
      return o->texture != nullptr;
    case ZEL_ENV:
      set(o->env, 1);
      return o->env != nullptr;
    default:
      return true;
  }
}

// Makes a state's calls; true when its faces are drawn.
bool apply(const DrawState& s) {
  if (zel_set_filltype(s.mode) != ZEL_OK) return false;
  for (int k = 0; k < s.sets; k++) zel_set_texture(s.texture[k], s.slot[k]);
  return s.textures_ok;
}

// A listed face as the walk takes it.
struct Listed {
  std::uint32_t first;    // its first record in prepared
  std::uint16_t records;  // records prepared (3 or 4); 0: built in the walk
  std::uint16_t state;    // index in states, or NO_STATE: made from the object
  std::uint32_t colour;   // the object's
  std::uint32_t entry;    // index in the face list
};
static_assert(sizeof(Listed) == 16);
Listed listed[ZEL_MAX_FACES];
// listed gathered in drawing order, from 1: the walk reads it straight on.
Listed in_order[ZEL_MAX_FACES + 1];
// Room for 16,384 quadrilaterals; faces beyond it are built in the walk.
constexpr std::size_t PREPARED_RECORDS = std::size_t{1} << 16;
alignas(32) zel_vtx prepared[PREPARED_RECORDS];

constexpr int MAX_STATES = 256;
constexpr std::uint16_t NO_STATE = MAX_STATES;
DrawState states[MAX_STATES];
int state_count = 0;

std::uint16_t state_id(const DrawState& s) {
  for (int k = 0; k < state_count; k++)
    if (states[k] == s) return static_cast<std::uint16_t>(k);
  if (state_count == MAX_STATES) return NO_STATE;
  states[state_count] = s;
  return static_cast<std::uint16_t>(state_count++);
}

// A Gouraud vertex's level is the same for every face around it: the levels
// of an object's vertices are computed together, before its faces.
constexpr int MEMO = 1 << 16;
zel_fp vertex_levels[MEMO];

// Flat faces waiting for their level: face slot, first record.
constexpr int FLAT_BATCH = 64;
int flat_slot[FLAT_BATCH];
std::size_t flat_record[FLAT_BATCH];

void light_flats(const zel_obj* o, int& flats) {
  zel_fp level[FLAT_BATCH];
  zel_shade_faces(o, flat_slot, flats, level);
  for (int k = 0; k < flats; k++) prepared[flat_record[k]].i = level[k];
  flats = 0;
}

// prepare_run for a flat object or not: with Flat fixed, the loop holds
// fewer live values and keeps them in registers.
template <int Surface, bool Depth, bool Flat>
std::size_t prepare_faces_of(const zel_obj* o, int from, int to, std::size_t used, std::uint16_t front_state,
                             std::uint16_t back_state) {
  constexpr zel_surface_words a = zel_words_of(Surface);
  const bool two_sided = (o->type & ZEL_ANATAUS) != 0;
  const std::uint32_t colour = o->colour;
  const int* face = o->face;
  const zel_fp* vz = o->vcoord + 2;
  const bool levels = a.gouraud && o->vertices <= MEMO;
  if (levels) zel_shade_vertices(o, vertex_levels);
  const zel_record_source m = zel_record_source_of(o, levels ? vertex_levels : nullptr);
  // Indices checked non-negative: as 64-bit offsets they go straight into addresses.
  auto at = [](int i) { return static_cast<std::size_t>(static_cast<std::uint32_t>(i)); };
  auto ahead = [vz, at](int i) { return zel_in_front(vz[at(i) * 3]); };
  int flats = 0;
  for (int e = from; e < to; e++) {
    const int dir = face_n[e];
    const bool back = dir < 0;
    listed[e] = {0, 0, back ? back_state : front_state, colour, static_cast<std::uint32_t>(e)};
    if ((back && !two_sided) || used + ZEL_MAX_VPF > PREPARED_RECORDS) continue;
    const int fnum = back ? ~dir : dir;
    const int f0 = fnum + zel_face_slot(0, back), f2 = fnum + zel_face_slot(2, back);
    const int i0 = face[f0], i1 = face[fnum + 1], i2 = face[f2];
    const int i3 = face[fnum + 3];
    // A polygon ended before its third slot is left to the walk.
    if ((i0 | i1 | i2) < 0) continue;
    if (!(ahead(i0) && ahead(i1) && ahead(i2) && (i3 < 0 || ahead(i3)))) continue;
    zel_vtx* r = prepared + used;
    zel_fill_record(m, a, Depth, true, true, r[0], at(i0), f0, back);
    zel_fill_record(m, a, Depth, true, true, r[1], at(i1), fnum + 1, back);
    zel_fill_record(m, a, Depth, true, true, r[2], at(i2), f2, back);
    if (i3 >= 0) zel_fill_record(m, a, Depth, true, true, r[3], at(i3), fnum + 3, back);
    if (Flat) {
      // Lit in batches: the level is filled when its batch is full or the run ends.
      flat_slot[flats] = fnum;
      flat_record[flats] = used;
      if (++flats == FLAT_BATCH) light_flats(o, flats);
    }
    const int records = i3 >= 0 ? 4 : 3;
    listed[e].first = static_cast<std::uint32_t>(used);
    listed[e].records = static_cast<std::uint16_t>(records);
    used += records;
  }
  if (Flat) light_flats(o, flats);
  return used;
}

// Prepares listed[from..to), all faces of o; returns the records used.
template <int Surface, bool Depth>
std::size_t prepare_run(const zel_obj* o, int from, int to, std::size_t used, std::uint16_t front_state,
                        std::uint16_t back_state) {
  // Faces whose words have a missing array behind them are built in the walk:
  // the records built here need not look.
  if (!zel_record_source_complete(zel_record_source_of(o, nullptr), zel_words_of(Surface))) {
    for (int e = from; e < to; e++)
      listed[e] = {0, 0, face_n[e] < 0 ? back_state : front_state, o->colour, static_cast<std::uint32_t>(e)};
    return used;
  }
  return (o->type & ZEL_FLAT) ? prepare_faces_of<Surface, Depth, true>(o, from, to, used, front_state, back_state)
                              : prepare_faces_of<Surface, Depth, false>(o, from, to, used, front_state, back_state);
}

// The surfaces that fill attribute words, in the order of the tables below;
// every other surface fills none.
constexpr int SURFACES[] = {ZEL_GOURAUD, ZEL_GOURAUD | ZEL_TEXTURE, ZEL_TEXTURE, ZEL_ENV | ZEL_TEXTURE,
                            ZEL_BUMP,    ZEL_ENV,                   0};
constexpr int surface_kind(int surface) {
  for (int k = 0; k < 6; k++)
    if (SURFACES[k] == surface) return k;
  return 6;
}

using Preparer = std::size_t (*)(const zel_obj*, int, int, std::size_t, std::uint16_t, std::uint16_t);
template <std::size_t... K>
constexpr std::array<Preparer, 14> preparers(std::index_sequence<K...>) {
  return {prepare_run<SURFACES[K / 2], K % 2 != 0>...};
}
constexpr std::array<Preparer, 14> PREPARERS = preparers(std::make_index_sequence<14>());

std::size_t variant(const zel_obj* o, bool zbuffer) {
  const bool depth = zel_records_depth(o, zbuffer);
  return static_cast<std::size_t>(surface_kind(o->type & SURFACE_MASK) * 2 + (depth ? 1 : 0));
}

DrawState state_of(const zel_obj* o, bool back, bool zbuffer) {
  DrawState s{};
  s.mode = (o->type | (zbuffer ? ZEL_ZBUFFER : 0)) & ~ZEL_ANATAUS;
  s.textures_ok = texture_calls(o, o->type & SURFACE_MASK, s);
  if (s.textures_ok && (o->type & ZEL_ANATAUS) && back && o->anataus) {
    s.slot[s.sets] = 1;
    s.texture[s.sets] = o->anataus;
    s.sets++;
  }
  s.flat = (o->type & ZEL_FLAT) != 0;
  return s;
}

// Entries [0, prepared_upto) of the face list are prepared, in
// prepared_used records. The render prepares each object's faces right after
// listing them, while its arrays are still in the cache; the fill loop
// prepares whatever is left (faces listed through zel_visicalc alone).
int prepared_upto = 0;
std::size_t prepared_used = 0;

void forget_prepared() {
  prepared_upto = 0;
  prepared_used = 0;
  state_count = 0;
}

// Prepares entries [from, to), all of them faces of o.
void prepare_faces(const zel_obj* o, int from, int to, bool zbuffer) {
  const std::uint16_t front = state_id(state_of(o, false, zbuffer));
  const std::uint16_t back = state_id(state_of(o, true, zbuffer));
  prepared_used = PREPARERS[variant(o, zbuffer)](o, from, to, prepared_used, front, back);
}

void prepare_listed(bool zbuffer) {
  for (int e = prepared_upto; e < viz_face;) {
    const zel_obj* o = face_obj[e];
    int to = e + 1;
    while (to < viz_face && face_obj[to] == o) to++;
    prepare_faces(o, e, to, zbuffer);
    e = to;
  }
  prepared_upto = viz_face;
}

}  // namespace

void zel_init_sort() {
  viz_face = 0;
  forget_prepared();
}

void zel_fill_objects() {
  zel_set_clip_factors();
  if (!sort_res) {
    forget_prepared();
    return;
  }
  const bool zbuffer = zel_tell_zbuffer() != nullptr;
  prepare_listed(zbuffer);
  zel_vtx records[ZEL_MAX_VPF + 1] = {};
  std::uint16_t current = NO_STATE;  // the state whose calls were made last
  DrawState made{};                  // the state of a face without one in the table
  const DrawState* state = &made;
  bool usable = false;
  // Independent loads, many in flight at once.
  for (int k = 1; k <= viz_face; k++) {
    const std::uint32_t e = sort_res[2 * k - 1];
    // An entry listed after the sort has nothing prepared: made as it comes.
    in_order[k] = e < static_cast<std::uint32_t>(viz_face) ? listed[e] : Listed{0, 0, NO_STATE, 0, e};
  }
  // Prepared triangles in a row with one state go to the rasterizer
  // together, which sets several up at once.
  constexpr int RUN = 64;
  const zel_vtx* run[RUN];
  std::uint32_t run_colours[RUN];
  int queued = 0;
  const auto flush = [&] {
    if (queued > 0) zel_triangles(queued, run, run_colours);
    queued = 0;
  };
  constexpr int AHEAD = 8;
  for (int k = viz_face; k >= 1; k--) {
    if (k > AHEAD) {
      const std::uint32_t ahead = in_order[k - AHEAD].first;
      __builtin_prefetch(prepared + ahead);
      __builtin_prefetch(prepared + ahead + 2);
    }
    const Listed& l = in_order[k];
    const int e = static_cast<int>(l.entry);
    if (l.state != current || l.state == NO_STATE) {
      flush();
      if (l.state == NO_STATE) {
        made = state_of(face_obj[e], face_n[e] < 0, zbuffer);
        state = &made;
      } else {
        state = &states[l.state];
      }
      current = l.state;
      usable = apply(*state);
    }
    if (!usable) continue;
    if (l.records == 3) {
      run[queued] = prepared + l.first;
      run_colours[queued] = l.colour;
      if (++queued == RUN) flush();
    } else if (l.records != 0) {
      flush();
      zel_poly(l.records, prepared + l.first, l.colour);
    } else {
      flush();
      zel_obj* o = face_obj[e];
      const int dir = face_n[e];
      const int fnum = (o->type & ZEL_ANATAUS) && dir < 0 ? ~dir : dir;
      const int n = zel_build_records(o, o->type & SURFACE_MASK, records, fnum, dir);
      if (n < 0) continue;
      if (state->flat) records[0].i = zel_shade(o, fnum);
      zel_poly(n, records, o->colour);
    }
  }
  flush();
  // A later fill prepares again: objects may have changed since.
  forget_prepared();
}

void zel_scene_render(zel_scene* s) {
  if (!s) return;
  zel_init_sort();
  // Without a viewport and a target the rasterizer has nothing to draw into.
  if (zel_scene_transform(s) != ZEL_OK) return;
  for (zel_node* n = s->list ? s->list->first : nullptr; n; n = n->next) {
    zel_obj* o = n->object;
    if (!(o->objdist < ZEL_CULLED)) continue;
    zel_prepare_object(o, s->width, s->height, static_cast<zel_fp>(s->aspect));
    // The light first: preparing the listed faces lights them.
    if (o->type & (ZEL_FLAT | ZEL_GOURAUD)) zel_init_shading(o);
    // Every earlier entry is prepared: what this listing adds are o's faces
    // alone, with no search for where they end.
    const int from = viz_face;
    zel_visicalc(o);
    if (viz_face > from) prepare_faces(o, from, viz_face, zel_tell_zbuffer() != nullptr);
    prepared_upto = viz_face;
  }
  zel_draw_objects();
}
