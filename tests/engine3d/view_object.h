#pragma once
// Objects placed directly in view space (identity eye matrix) for the
// transform and fill-loop tests, and the rasterizer set-up they draw with.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "zelsys.h"

inline constexpr int VIEW_W = 320;
inline constexpr int VIEW_H = 240;

// Viewport 320 × 240 at depth bits, aspect 256, clip factors as the fill loop sets them.
inline void set_view(int depth, void* target, float* zbuffer) {
  zel_init_sys();
  zel_set_view(VIEW_W, VIEW_H, depth);
  zel_set_aspect(256);
  zel_set_buffers(target, zbuffer);
  zel_clip_xm = VIEW_W * 192 / 512.0f;
  zel_clip_ym = VIEW_H * 256 / 512.0f;
}

// An object whose vertices are view-space points, projected for this frame.
// faces: 4 slots each, as drawn (no winding swap).
inline zel_obj* view_object(const std::vector<zel_fp>& points, const std::vector<int>& faces, bool tex = false) {
  const int vc = static_cast<int>(points.size() / 3);
  zel_obj* o = zel_alloc_object(vc, static_cast<int>(faces.size() / 4), tex ? 1 : 0);
  std::memcpy(o->vertex, points.data(), points.size() * sizeof(zel_fp));
  std::memcpy(o->face, faces.data(), faces.size() * sizeof(int));
  zel_init_qmatr(o->mmatr);
  zel_init_qmatr(o->omatr);
  zel_init_qmatr(o->ematr);
  o->colour = 0x808080;
  o->type = ZEL_FLAT;
  zel_prepare_object(o, VIEW_W, VIEW_H, 256.0f);
  return o;
}

// Screen position × 256 of a view point at depth ≥ 512.
inline void screen_of(zel_fp x, zel_fp y, zel_fp z, zel_fp* out) {
  const zel_fp p[3] = {x, y, z};
  zel_project(1, p, out, VIEW_W, VIEW_H, 256.0f);
}
