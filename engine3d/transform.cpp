// Per-frame geometry: camera and eye matrices, whole-object culling,
// transform and projection, lighting, and the records of the faces the fill
// loop builds itself (zel_build_records), with the near-plane clipper.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "simd.h"
#if SYKSY_SIMD_AVX2
#include <immintrin.h>
#endif

#include "fixed.h"
#include "points4.h"
#include "records.h"
#include "zelsys.h"

int zel_proj_width = 320;
int zel_proj_height = 200;
int zel_aspect = zel_fixed::kVertexOne;  // 1.0 in 8.8
float zel_clip_xm = 120.0f;
float zel_clip_ym = 100.0f;

zel_fp zel_light_pos[3] = {900.0f, 1000.0f, -400.0f};
// Light levels × 256, as the records' word i carries them: levels 0..255.
zel_fp zel_shade_base = 0.0f;
zel_fp zel_shade_max = zel_fixed::kVertexScale * (zel_fixed::kLevels - 1);
zel_fp zel_shade_scale = zel_fixed::kVertexScale * zel_fixed::kLevels;

namespace {

constexpr zel_fp CULL_MARGIN = 1.421875f;  // bounding radius widened for the 45° view slopes
// zel_prep_vertex's state, from a polygon's first vertex to its last.
struct ClipWalk {
  int used;            // records used
  int insert;          // insertion position of the clipped pair, −1: none yet
  bool prev_visible;   // the previous vertex was in front of the near plane
  bool joined;         // the run behind now wraps round to the polygon's first vertex
  zel_vtx unused;      // record of a vertex inside a wrapped run: no crossing needs it
};
ClipWalk walk;

using Words = std::array<zel_fp, ZEL_MAXV>;
Words words(const zel_vtx& v) { return std::bit_cast<Words>(v); }
zel_vtx record(const Words& w) { return std::bit_cast<zel_vtx>(w); }

void build_camera(zel_scene* s) {
  zel_init_qmatr(s->camera_matrix);
  const zel_fp dir[3] = {s->target_pos[0] - s->camera[0], s->target_pos[1] - s->camera[1],
                         s->target_pos[2] - s->camera[2]};
  zel_camera_lookat(s->camera_matrix, dir, s->roll);
}

}  // namespace

void zel_rotate_object(zel_obj* o) {
  if (o->ax == 0.0f && o->ay == 0.0f && o->az == 0.0f) return;
  zel_fp r[ZEL_MATRIX];
  zel_init_qmatr(r);
  zel_calc_qrot(r, o->ax, o->ay, o->az);
  o->ax = o->ay = o->az = 0.0f;
  zel_matrixmul_4x4(r, o->omatr, o->omatr);
}

void zel_translate_object(zel_obj* o) {
  o->omatr[3] += o->d[0];
  o->omatr[7] += o->d[1];
  o->omatr[11] += o->d[2];
  o->d[0] = o->d[1] = o->d[2] = 0.0f;
}

int zel_set_aspect(int aspect) {
  if (aspect < 0) return ZEL_ERR;
  zel_aspect = aspect;
  return ZEL_OK;
}

void zel_set_shade_range(int a, int b) {
  if (a < 0 || b < 0) return;
  zel_shade_base = zel_fixed::kVertexScale * static_cast<zel_fp>(a);
  zel_shade_max = zel_fixed::kVertexScale * static_cast<zel_fp>(a + b - 1);
  zel_shade_scale = zel_fixed::kVertexScale * static_cast<zel_fp>(b);
}

int zel_scene_transform(zel_scene* s) {
  if (!s) return ZEL_ERR;
  const zel_fp factor = static_cast<zel_fp>(s->aspect / 128);
  build_camera(s);
  // The centres are used right after they are computed: no per-frame array.
  for (zel_node* n = s->list ? s->list->first : nullptr; n; n = n->next) {
    zel_obj* o = n->object;
    zel_rotate_object(o);
    zel_translate_object(o);
    std::copy(o->omatr, o->omatr + ZEL_MATRIX, o->ematr);
    if (n->parent) {
      zel_matrixmul_4x4(n->parent->object->ematr, o->ematr, o->ematr);
    } else {
      o->ematr[3] += o->w[0] - s->camera[0];
      o->ematr[7] += o->w[1] - s->camera[1];
      o->ematr[11] += o->w[2] - s->camera[2];
      zel_matrixmul_4x4(s->camera_matrix, o->ematr, o->ematr);
    }
    const zel_fp origin[3] = {-o->mmatr[3], -o->mmatr[7], -o->mmatr[11]};
    zel_fp centre[3];
    zel_transf_vects(1, o->ematr, origin, centre);

    const zel_fp r = o->maxvtxlen * CULL_MARGIN;
    const zel_fp depth = -centre[2];
    // |(int)x| as a float, without the conversion's overflow for far objects.
    const zel_fp ax = std::fabs(std::trunc(centre[0]));
    const zel_fp ay = std::fabs(std::trunc(centre[1]));
    const bool culled = ax - r > depth || (ay - r) * factor > depth || o->vertices == 0;
    o->objdist = culled ? ZEL_CULLED : depth;
  }
  if (zel_set_aspect(s->aspect) != ZEL_OK) return ZEL_ERR;
  if (zel_set_view(s->width, s->height, s->depth) != ZEL_OK) return ZEL_ERR;
  if (zel_set_buffers(s->target, s->zbuffer) != ZEL_OK) return ZEL_ERR;
  return ZEL_OK;
}

namespace {

// The projection's factors, the one source of zel_project's and the
// clipper's: x and y scales, screen centre (all × 256).
struct Projection {
  zel_fp kx, ky, cx, cy;
};

Projection projection(int width, int height, zel_fp aspect) {
  // The x scale is 3/4 of the width, the centre half of each side.
  constexpr int one = zel_fixed::kVertexOne;
  return {static_cast<zel_fp>(width * (one * 3 / 4)), static_cast<zel_fp>(height) * aspect,
          static_cast<zel_fp>(width * (one / 2)), static_cast<zel_fp>(height * (one / 2))};
}

// zel_project for one point: behind the near plane (not NaN) the screen centre.
void project_point(const Projection& f, const zel_fp* view, zel_fp* screen) {
  const zel_fp depth = -view[2];
  if (depth < ZEL_NEAR) {
    screen[0] = f.cx;
    screen[1] = f.cy;
  } else {
    screen[0] = f.cx + view[0] * f.kx / depth;
    screen[1] = f.cy - view[1] * f.ky / depth;
  }
}

// One object's points through its eye matrix into view space and on to the
// screen, in one pass: the view points are projected while still in
// registers. The wide forms take as many whole blocks as there are and
// return the points done; each lane does what transform_project_rest does for
// its point, the same operations in the same order (no fused multiply-add).
struct PointsJob {
  const zel_fp* matrix;
  const zel_fp* src;  // 3 per point
  zel_fp* view;       // 3 per point
  zel_fp* screen;     // 2 per point
  int count;
  Projection f;
};

// Points [done, count) one at a time.
void transform_project_rest(const PointsJob& j, int done) {
  for (int i = done; i < j.count; i++) {
    zel_transf_point(j.matrix, j.src + i * 3, j.view + i * 3);
    project_point(j.f, j.view + i * 3, j.screen + i * 2);
  }
}

#if SYKSY_SIMD_SSE2
int transform_project_fours(const PointsJob& j, int done) {
  const __m128 kx = _mm_set1_ps(j.f.kx), ky = _mm_set1_ps(j.f.ky);
  const __m128 cx = _mm_set1_ps(j.f.cx), cy = _mm_set1_ps(j.f.cy);
  const __m128 near = _mm_set1_ps(ZEL_NEAR);
  const __m128 sign = _mm_set1_ps(-0.0f);
  return zel_transform_fours(j.matrix, j.src, j.view, j.count, done, [&](int at, const zel_points4& p) {
    const __m128 depth = _mm_xor_ps(p.z, sign);
    const __m128 behind = _mm_cmplt_ps(depth, near);
    const __m128 sx = _mm_add_ps(cx, _mm_div_ps(_mm_mul_ps(p.x, kx), depth));
    const __m128 sy = _mm_sub_ps(cy, _mm_div_ps(_mm_mul_ps(p.y, ky), depth));
    const __m128 x = _mm_or_ps(_mm_and_ps(behind, cx), _mm_andnot_ps(behind, sx));
    const __m128 y = _mm_or_ps(_mm_and_ps(behind, cy), _mm_andnot_ps(behind, sy));
    _mm_storeu_ps(j.screen + at * 2, _mm_unpacklo_ps(x, y));
    _mm_storeu_ps(j.screen + at * 2 + 4, _mm_unpackhi_ps(x, y));
  });
}
#endif

#if SYKSY_SIMD_AVX2
// Row m of the transform, in the order of zel_transf_point.
SYKSY_TARGET_AVX2 inline __m256 row8(const __m256* m, __m256 x, __m256 y, __m256 z) {
  return _mm256_add_ps(
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m[0], x), _mm256_mul_ps(m[1], y)), _mm256_mul_ps(m[2], z)), m[3]);
}

SYKSY_TARGET_AVX2 int transform_project_eights(const PointsJob& j, int done) {
  __m256 m[12];
  for (int k = 0; k < 12; k++) m[k] = _mm256_set1_ps(j.matrix[k]);
  const __m256 kx = _mm256_set1_ps(j.f.kx), ky = _mm256_set1_ps(j.f.ky);
  const __m256 cx = _mm256_set1_ps(j.f.cx), cy = _mm256_set1_ps(j.f.cy);
  const __m256 near = _mm256_set1_ps(ZEL_NEAR);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  for (; done + 8 <= j.count; done += 8) {
    const zel_fp* src = j.src + done * 3;
    zel_fp* view = j.view + done * 3;
    const zel_points4 a = zel_load_points4(src), b = zel_load_points4(src + 12);
    const __m256 X = _mm256_set_m128(b.x, a.x), Y = _mm256_set_m128(b.y, a.y), Z = _mm256_set_m128(b.z, a.z);
    const __m256 x = row8(m, X, Y, Z), y = row8(m + 4, X, Y, Z), z = row8(m + 8, X, Y, Z);
    zel_store_points4(view, {_mm256_castps256_ps128(x), _mm256_castps256_ps128(y), _mm256_castps256_ps128(z)});
    zel_store_points4(view + 12, {_mm256_extractf128_ps(x, 1), _mm256_extractf128_ps(y, 1), _mm256_extractf128_ps(z, 1)});
    const __m256 depth = _mm256_xor_ps(z, sign);
    const __m256 behind = _mm256_cmp_ps(depth, near, _CMP_LT_OS);
    const __m256 sx = _mm256_add_ps(cx, _mm256_div_ps(_mm256_mul_ps(x, kx), depth));
    const __m256 sy = _mm256_sub_ps(cy, _mm256_div_ps(_mm256_mul_ps(y, ky), depth));
    const __m256 px = _mm256_or_ps(_mm256_and_ps(behind, cx), _mm256_andnot_ps(behind, sx));
    const __m256 py = _mm256_or_ps(_mm256_and_ps(behind, cy), _mm256_andnot_ps(behind, sy));
    const __m256 lo = _mm256_unpacklo_ps(px, py), hi = _mm256_unpackhi_ps(px, py);
    _mm256_storeu_ps(j.screen + done * 2, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(j.screen + done * 2 + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
  }
  return done;
}
#endif

}  // namespace

void zel_prepare_object(zel_obj* o, int width, int height, zel_fp aspect) {
  if ((o->type & (ZEL_ENV | ZEL_BUMP)) && o->ncoord && o->normal) {
    zel_fp rot[ZEL_MATRIX];
    std::copy(o->ematr, o->ematr + ZEL_MATRIX, rot);
    rot[3] = rot[7] = rot[11] = 0.0f;
    zel_transf_vects(o->vertices, rot, o->normal, o->ncoord);
  }
  const PointsJob j{o->ematr, o->vertex, o->vcoord, o->scoord, o->vertices, projection(width, height, aspect)};
  int done = 0;
  if (zel_blocks_apart(j.src, j.view, j.count)) {
#if SYKSY_SIMD_AVX2
    if (simd_avx2()) done = transform_project_eights(j, done);
#endif
#if SYKSY_SIMD_SSE2
    if (simd_sse2()) done = transform_project_fours(j, done);
#endif
  }
  transform_project_rest(j, done);
}

void zel_project(int count, const zel_fp* view, zel_fp* screen, int width, int height,
                 zel_fp aspect) {
  const Projection f = projection(width, height, aspect);
  for (int i = 0; i < count; i++) project_point(f, view + i * 3, screen + i * 2);
}

void zel_set_clip_factors() {
  // The clipper adds a crossing point's offset at the near plane's depth.
  const Projection f = projection(zel_proj_width, zel_proj_height, static_cast<zel_fp>(zel_aspect));
  zel_clip_xm = f.kx / ZEL_NEAR;
  zel_clip_ym = f.ky / ZEL_NEAR;
}

void zel_init_shading(zel_obj* o) {
  o->light[0] = o->w[0] - zel_light_pos[0];
  o->light[1] = o->w[1] - zel_light_pos[1];
  o->light[2] = o->w[2] - zel_light_pos[2];
  zel_inverse_rotate(o->omatr, o->light, o->light);
}

namespace {

// The level of normal n under light L, as zel_shade gives it.
zel_fp level_of(const zel_fp* n, const zel_fp* L) {
  const zel_fp nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  const zel_fp ll = L[0] * L[0] + L[1] * L[1] + L[2] * L[2];
  const zel_fp q = static_cast<zel_fp>(std::sqrt(static_cast<double>(nn * ll)));
  // No normal or no light direction: no light beyond the base level.
  if (!(q > 0.0f)) return zel_shade_base;
  const zel_fp dot = n[0] * L[0] + n[1] * L[1] + n[2] * L[2];
  const zel_fp term = zel_shade_scale * dot / q;
  zel_fp level = zel_shade_base + term;
  if (level > zel_shade_max) level = zel_shade_max;
  if (level < zel_shade_base) level = zel_shade_base;
  return level;
}

}  // namespace

zel_fp zel_shade(const zel_obj* o, int f) {
  zel_fp n[3];
  if (o->type & ZEL_GOURAUD) {
    // Normals are missing only after an allocation failure: unlit.
    if (!o->normal) return zel_shade_base;
    const zel_fp* vn = o->normal + o->face[f] * 3;
    n[0] = vn[0];
    n[1] = vn[1];
    n[2] = vn[2];
  } else {
    const zel_fp* p0 = o->vertex + o->face[f] * 3;
    const zel_fp* p1 = o->vertex + o->face[f + 1] * 3;
    const zel_fp* p2 = o->vertex + o->face[f + 2] * 3;
    const zel_fp a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const zel_fp b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    zel_crossproduct(a, b, n);
    zel_normalizevector(n);
  }
  return level_of(n, o->light);
}

#if SYKSY_SIMD_SSE2
namespace {

__m128 select4(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// (float) sqrt((double) p) in each lane.
__m128 sqrt_in_double(__m128 p) {
  const __m128d lo = _mm_sqrt_pd(_mm_cvtps_pd(p));
  const __m128d hi = _mm_sqrt_pd(_mm_cvtps_pd(_mm_movehl_ps(p, p)));
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// level_of for four normals, each lane the same operations in the same order.
__m128 levels_of(const zel_points4& n, const zel_fp* L) {
  const zel_fp ll = L[0] * L[0] + L[1] * L[1] + L[2] * L[2];
  const __m128 base = _mm_set1_ps(zel_shade_base);
  const __m128 nn = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n.x, n.x), _mm_mul_ps(n.y, n.y)), _mm_mul_ps(n.z, n.z));
  const __m128 q = sqrt_in_double(_mm_mul_ps(nn, _mm_set1_ps(ll)));
  const __m128 dot = _mm_add_ps(
      _mm_add_ps(_mm_mul_ps(n.x, _mm_set1_ps(L[0])), _mm_mul_ps(n.y, _mm_set1_ps(L[1]))),
      _mm_mul_ps(n.z, _mm_set1_ps(L[2])));
  __m128 v = _mm_add_ps(base, _mm_div_ps(_mm_mul_ps(_mm_set1_ps(zel_shade_scale), dot), q));
  const __m128 max = _mm_set1_ps(zel_shade_max);
  v = select4(_mm_cmpgt_ps(v, max), max, v);
  v = select4(_mm_cmplt_ps(v, base), base, v);
  return select4(_mm_cmpgt_ps(q, _mm_setzero_ps()), v, base);
}

// zel_shade_vertices' levels four vertices at a time; returns the vertices done.
int shade_vertex_fours(const zel_obj* o, zel_fp* level) {
  const int count = o->vertices;
  const zel_fp* normal = o->normal;
  const zel_fp* L = o->light;
  int i = 0;
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(level + i, levels_of(zel_load_points4(normal + i * 3), L));
  return i;
}

// zel_shade_faces' levels of a flat object four faces at a time, each lane
// zel_shade's flat branch in its order; returns the faces done.
int shade_face_fours(const zel_obj* o, const int* slots, int count, zel_fp* level) {
  const zel_fp* V = o->vertex;
  const int* face = o->face;
  const zel_fp* L = o->light;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const int* s = slots + i;
    auto corner = [&](int k, int c) {
      return _mm_setr_ps(V[face[s[0] + k] * 3 + c], V[face[s[1] + k] * 3 + c], V[face[s[2] + k] * 3 + c],
                         V[face[s[3] + k] * 3 + c]);
    };
    const __m128 p0x = corner(0, 0), p0y = corner(0, 1), p0z = corner(0, 2);
    const __m128 ax = _mm_sub_ps(corner(1, 0), p0x), ay = _mm_sub_ps(corner(1, 1), p0y),
                 az = _mm_sub_ps(corner(1, 2), p0z);
    const __m128 bx = _mm_sub_ps(corner(2, 0), p0x), by = _mm_sub_ps(corner(2, 1), p0y),
                 bz = _mm_sub_ps(corner(2, 2), p0z);
    zel_points4 n{_mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by)),
                  _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz)),
                  _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx))};
    // zel_normalizevector: a length that is not above 0 (or NaN) gives (1, 0, 0).
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n.x, n.x), _mm_mul_ps(n.y, n.y)), _mm_mul_ps(n.z, n.z));
    const __m128 len = sqrt_in_double(sum);
    const __m128 some = _mm_cmpgt_ps(len, _mm_setzero_ps());
    const __m128 r = _mm_div_ps(_mm_set1_ps(1.0f), len);
    n = {select4(some, _mm_mul_ps(n.x, r), _mm_set1_ps(1.0f)), select4(some, _mm_mul_ps(n.y, r), _mm_setzero_ps()),
         select4(some, _mm_mul_ps(n.z, r), _mm_setzero_ps())};
    _mm_storeu_ps(level + i, levels_of(n, L));
  }
  return i;
}

}  // namespace
#endif

void zel_shade_vertices(const zel_obj* o, zel_fp* level) {
  const int count = o->vertices;
  if (!o->normal) {
    std::fill(level, level + (count > 0 ? count : 0), zel_shade_base);
    return;
  }
  int i = 0;
#if SYKSY_SIMD_SSE2
  if (simd_sse2()) i = shade_vertex_fours(o, level);
#endif
  for (; i < count; i++) level[i] = level_of(o->normal + i * 3, o->light);
}

void zel_shade_faces(const zel_obj* o, const int* slots, int count, zel_fp* level) {
  int i = 0;
#if SYKSY_SIMD_SSE2
  // Gouraud objects light by vertex normals: one by one below.
  if (simd_sse2() && !(o->type & ZEL_GOURAUD)) i = shade_face_fours(o, slots, count, level);
#endif
  for (; i < count; i++) level[i] = zel_shade(o, slots[i]);
}

int zel_prep_vertex(const zel_obj* o, int surface, zel_vtx* v, int vi, int j, int f, int dir,
                    int* idx) {
  if (j == 0) {
    walk.used = 0;
    walk.insert = -1;
    walk.prev_visible = true;
    walk.joined = false;
    idx[2] = -1;
  }
  zel_vtx* r;
  if (zel_in_front(o->vcoord[vi * 3 + 2])) {
    if (walk.insert <= 0) idx[0] = vi * 3;
    if (!walk.prev_visible || walk.used == 0) idx[3] = vi * 3;
    r = &v[walk.used++];
    walk.prev_visible = true;
  } else {
    if (walk.prev_visible) {
      if (walk.insert < 0) {
        walk.insert = walk.used;
        walk.used += 2;
        Words w = words(v[walk.insert]);
        for (int k = 2; k < ZEL_MAXV; k++) w[k] = ZEL_INVISIBLE;
        v[walk.insert] = record(w);
      } else {
        // A second run behind the plane wraps round to join the first one.
        // If that had a single vertex, it becomes the run's far end.
        walk.joined = true;
        if (idx[2] < 0) {
          idx[2] = idx[1];
          v[walk.insert + 1] = v[walk.insert];
        }
      }
      idx[1] = vi * 3;
      r = &v[walk.insert];
    } else if (walk.joined) {
      // The far end is the first run's last vertex; this one lies between
      // the two crossings and moves neither.
      r = &walk.unused;
    } else {
      idx[2] = vi * 3;
      r = &v[walk.insert + 1];
    }
    walk.prev_visible = false;
  }
  const bool depth = zel_records_depth(o, zel_tell_zbuffer() != nullptr);
  zel_fill_record(zel_record_source_of(o, nullptr), zel_words_of(surface), depth, false, false, *r,
                  static_cast<std::size_t>(vi), f, dir < 0);
  return walk.used;
}

int zel_prep_front_face(const zel_obj* o, int surface, zel_vtx* v, int fnum, int dir) {
  // The records zel_prep_vertex gives a polygon with no vertex to clip.
  const zel_record_source m = zel_record_source_of(o, nullptr);
  const zel_surface_words a = zel_words_of(surface);
  const bool depth = zel_records_depth(o, zel_tell_zbuffer() != nullptr);
  int n = 0;
  for (; n < ZEL_MAX_VPF; n++) {
    const int s = zel_face_slot(n, dir < 0);
    const int vi = o->face[fnum + s];
    if (vi < 0) break;
    zel_fill_record(m, a, depth, false, false, v[n], static_cast<std::size_t>(vi), fnum + s, dir < 0);
  }
  return n;
}

void zel_frontclip(const zel_obj* o, zel_vtx* v, int ins, int n, int* idx) {
  const Words prev = words(ins > 0 ? v[ins - 1] : v[n - 1]);
  const Words next = words(ins + 2 < n ? v[ins + 2] : v[ins + 2 - n]);
  if (idx[2] < 0) {
    idx[2] = idx[1];
    v[ins + 1] = v[ins];
  }
  const zel_fp* V = o->vcoord;
  const int a = idx[0], b = idx[1], c = idx[2], e = idx[3];
  const zel_fp t1 = (V[b + 2] + ZEL_NEAR) / (V[b + 2] - V[a + 2]);
  const zel_fp t2 = (V[c + 2] + ZEL_NEAR) / (V[c + 2] - V[e + 2]);
  // Both records start at the screen centre, where the projection puts
  // points behind the plane; adding the crossing point's offset at depth 512
  // projects it.
  Words p = words(v[ins]);
  Words q = words(v[ins + 1]);
  p[0] += (V[b] + t1 * (V[a] - V[b])) * zel_clip_xm;
  p[1] -= (V[b + 1] + t1 * (V[a + 1] - V[b + 1])) * zel_clip_ym;
  q[0] += (V[c] + t2 * (V[e] - V[c])) * zel_clip_xm;
  q[1] -= (V[c + 1] + t2 * (V[e + 1] - V[c + 1])) * zel_clip_ym;
  for (int k = 2; k < ZEL_MAXV; k++) {
    if (p[k] == ZEL_INVISIBLE) continue;
    p[k] += t1 * (prev[k] - p[k]);
    q[k] += t2 * (next[k] - q[k]);
  }
  v[ins] = record(p);
  v[ins + 1] = record(q);
}

int zel_build_records(const zel_obj* o, int surface, zel_vtx* records, int fnum, int dir) {
  // Most faces lie wholly in front of the near plane and need no clipping.
  bool in_front = true;
  for (int j = 0; j < ZEL_MAX_VPF; j++) {
    const int vi = o->face[fnum + j];
    if (vi < 0) break;
    if (!zel_in_front(o->vcoord[vi * 3 + 2])) in_front = false;
  }
  if (in_front) return zel_prep_front_face(o, surface, records, fnum, dir);
  int clip_idx[4] = {};
  int n = 0;
  int clip_at = -1;
  for (int j = 0; j < ZEL_MAX_VPF; j++) {
    const int s = zel_face_slot(j, dir < 0);
    const int vi = o->face[fnum + s];
    if (vi < 0) break;
    n = zel_prep_vertex(o, surface, records, vi, j, fnum + s, dir, clip_idx);
    if (clip_at < 0 && n > j + 1) clip_at = j;
  }
  if (clip_at >= 0) {
    if (n > ZEL_MAX_VPF) return -1;
    zel_frontclip(o, records, clip_at, n, clip_idx);
  }
  return n;
}
