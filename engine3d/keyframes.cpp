// Keyframe evaluation: Kochanek–Bartels splines for positions, linear roll,
// and rotations as the cumulative matrix of the previous key times a part of
// the next key's relative rotation.
#include <cmath>

#include "zelsys.h"

namespace {

struct Segment {
  int k0, k1, k2, k3;
  zel_fp u;
};

// The time a track of n keys reads at frame: wrapped by the last key's frame
// when flag 2 is set. A last key at frame 0 gives no period to wrap over.
template <class Key>
zel_fp track_time(const Key* keys, int n, int flags, zel_fp frame) {
  if (!(flags & ZEL_TRACK_WRAP)) return frame;
  const std::int32_t period = keys[n - 1].frame;
  if (period == 0) return frame;
  return static_cast<zel_fp>(std::fmod(static_cast<double>(frame), static_cast<double>(period)));
}

// Neighbours and parameter for segment end i (1..n, or 0) of a track of n ≥ 1 keys.
template <class Key>
Segment segment_at(const Key* keys, int n, int flags, zel_fp t, int i) {
  Segment s;
  if ((flags & 3) == ZEL_TRACK_CYCLIC) {
    s.k0 = (i + n - 2) % n;
    s.k1 = (i + n - 1) % n;
    s.k2 = i % n;
    s.k3 = (i + 1) % n;
  } else {
    s.k0 = i - 2 > 0 ? i - 2 : 0;
    s.k1 = i - 1 > 0 ? i - 1 : 0;
    s.k2 = i < n - 1 ? i : n - 1;
    s.k3 = i + 1 < n - 1 ? i + 1 : n - 1;
  }
  const std::int32_t f1 = keys[s.k1].frame, f2 = keys[s.k2].frame;
  if (i == n || f1 == f2) {
    s.u = 0.0f;
  } else {
    s.u = (t - static_cast<zel_fp>(f1)) / static_cast<zel_fp>(f2 - f1);
  }
  return s;
}

// The segment of a position or roll track: i = first key at or after t.
template <class Key>
Segment find_segment(const Key* keys, int n, int flags, zel_fp frame) {
  const zel_fp t = track_time(keys, n, flags, frame);
  int i = 0;
  while (i < n && !(t <= static_cast<zel_fp>(keys[i].frame))) i++;
  return segment_at(keys, n, flags, t, i);
}

// Values then tension, continuity and bias, as zel_tcb reads them.
void spline_point(const zel_pos_key& k, zel_fp* out) {
  out[0] = k.x;
  out[1] = k.y;
  out[2] = k.z;
  out[3] = k.tension;
  out[4] = k.continuity;
  out[5] = k.bias;
}

// A position track into out (3 values); no keys leave out as it was.
void position_track(const zel_pos_key* keys, int n, int flags, zel_fp frame, zel_fp* out) {
  if (n <= 0 || !keys) return;
  if (n == 1) {
    out[0] = keys[0].x;
    out[1] = keys[0].y;
    out[2] = keys[0].z;
    return;
  }
  const Segment s = find_segment(keys, n, flags, frame);
  zel_fp p[4][6];
  spline_point(keys[s.k0], p[0]);
  spline_point(keys[s.k1], p[1]);
  spline_point(keys[s.k2], p[2]);
  spline_point(keys[s.k3], p[3]);
  zel_tcb(p[0], p[1], p[2], p[3], out, s.u, 3);
}

void add_translation(zel_fp* m, const zel_fp* v, zel_fp sign) {
  m[3] += sign * v[0];
  m[7] += sign * v[1];
  m[11] += sign * v[2];
}

}  // namespace

void zel_tcb(const zel_fp* P0, const zel_fp* P1, const zel_fp* P2, const zel_fp* P3, zel_fp* out,
             zel_fp u, int n) {
  const zel_fp T1 = P1[n], C1 = P1[n + 1], B1 = P1[n + 2];
  const zel_fp T2 = P2[n], C2 = P2[n + 1], B2 = P2[n + 2];
  const zel_fp g1 = (1.0f - T1) * (1.0f + C1) * (1.0f + B1) / 2.0f;
  const zel_fp g2 = (1.0f - T1) * (1.0f - C1) * (1.0f - B1) / 2.0f;
  const zel_fp h1 = (1.0f - T2) * (1.0f + C2) * (1.0f - B2) / 2.0f;
  const zel_fp h2 = (1.0f - T2) * (1.0f - C2) * (1.0f + B2) / 2.0f;
  const zel_fp u2 = u * u, u3 = u2 * u;
  for (int j = 0; j < n; j++) {
    zel_fp p0 = P0[j], p3 = P3[j];
    const zel_fp p1 = P1[j], p2 = P2[j];
    // A repeated end key stands for a mirrored neighbour.
    if (p0 == p1) p0 = 2.0f * p1 - p2;
    if (p2 == p3) p3 = 2.0f * p2 - p1;
    const zel_fp A = g1 * (p1 - p0) + g2 * (p2 - p1);
    const zel_fp B = h1 * (p2 - p1) + h2 * (p3 - p2);
    const zel_fp a = 2.0f * p1 + A - 2.0f * p2 + B;
    const zel_fp b = -3.0f * p1 - 2.0f * A + 3.0f * p2 - B;
    const zel_fp c = A;
    out[j] = a * u3 + b * u2 + c * u + p1;
  }
}

void zel_camera_animate(zel_scene* s, zel_fp frame) {
  zel_camera_tracks& t = s->tracks;
  position_track(t.pos_keys, t.pos_count, t.pos_flags, frame, s->camera);
  if (t.roll_count == 1 && t.roll_keys) {
    s->roll = t.roll_keys[0].angle;
  } else if (t.roll_count > 1 && t.roll_keys) {
    const Segment g = find_segment(t.roll_keys, t.roll_count, t.roll_flags, frame);
    const zel_fp a1 = t.roll_keys[g.k1].angle, a2 = t.roll_keys[g.k2].angle;
    s->roll = a1 + g.u * (a2 - a1);
  }
  position_track(t.target_keys, t.target_count, t.target_flags, frame, s->target_pos);
}

void zel_node_animate(zel_node* node, zel_fp frame) {
  zel_obj* o = node->object;
  const int rn = node->rot_keys ? node->rot_count : 0;
  const int pn = node->pos_keys ? node->pos_count : 0;
  if (rn <= 1 && pn <= 1) return;

  zel_fp* M = o->omatr;
  const zel_fp C[3] = {o->mmatr[3], o->mmatr[7], o->mmatr[11]};
  zel_init_qmatr(M);
  add_translation(M, C, 1.0f);

  const bool nested = node->hierarchy > -1 && node->parent && node->parent->hierarchy > -1;
  zel_fp axes[ZEL_MATRIX];
  if (nested) {
    zel_fp axes_t[ZEL_MATRIX];
    zel_init_qmatr(axes_t);
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) axes_t[r * 4 + c] = o->mmatr[c * 4 + r];
    }
    zel_matrixmul_4x4(axes_t, M, M);
  }

  position_track(node->pos_keys, pn, node->pos_flags, frame, o->d);

  if (rn >= 2) {
    const zel_rot_key* keys = node->rot_keys;
    add_translation(M, o->pivot, -1.0f);
    const zel_fp t = track_time(keys, rn, node->rot_flags, frame);
    int i = 1;
    while (i < rn && !(t < static_cast<zel_fp>(keys[i].frame))) i++;
    zel_matrixmul_4x4(keys[i - 1].matrix, M, M);
    const Segment s = segment_at(keys, rn, node->rot_flags, t, i);
    const zel_rot_key& k2 = keys[s.k2];
    zel_fp E[ZEL_MATRIX];
    zel_init_qmatr(E);
    zel_calc_qrot(E, s.u * k2.ax, s.u * k2.ay, s.u * k2.az);
    zel_matrixmul_4x4(E, M, M);
    add_translation(M, o->pivot, 1.0f);
  }

  // The mesh is stored where the first position key puts it: only the
  // difference from that key moves it. Without vertices the whole position counts.
  const zel_fp m0[3] = {pn > 0 && o->vertices > 0 ? node->pos_keys[0].x : 0.0f,
                        pn > 0 && o->vertices > 0 ? node->pos_keys[0].y : 0.0f,
                        pn > 0 && o->vertices > 0 ? node->pos_keys[0].z : 0.0f};
  M[3] += o->d[0] - m0[0];
  M[7] += o->d[1] - m0[1];
  M[11] += o->d[2] - m0[2];
  o->d[0] = o->d[1] = o->d[2] = 0.0f;

  if (nested) {
    zel_init_qmatr(axes);
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) axes[r * 4 + c] = o->mmatr[r * 4 + c];
    }
    zel_matrixmul_4x4(axes, M, M);
  }
  add_translation(M, C, -1.0f);
}

int zel_scene_animate(zel_scene* s, zel_fp percent) {
  if (!s || !(percent >= 0.0f && percent <= 100.0f)) return ZEL_ERR;
  const zel_fp span = static_cast<zel_fp>(s->tracks.end - s->tracks.start);
  if (span == 0.0f) return ZEL_ERR;
  const zel_fp scaled = span * percent;
  const zel_fp frame = static_cast<zel_fp>(static_cast<double>(s->tracks.start) + static_cast<double>(scaled) * 0.01);
  zel_camera_animate(s, frame);
  if (s->list) {
    for (zel_node* n = s->list->first; n; n = n->next) zel_node_animate(n, frame);
  }
  return ZEL_OK;
}
