// One frame: list the potentially visible faces of every visible object,
// order them by a byte radix sort on their depth keys and hand them to the
// rasterizer one polygon at a time.
#include <cmath>
#include <limits>

#include "zelsys.h"

std::uint32_t face_z[ZEL_MAX_FACES];
int face_n[ZEL_MAX_FACES];
zel_obj* face_obj[ZEL_MAX_FACES];
int viz_face = 0;
std::uint32_t sort_arr[4 * ZEL_MAX_FACES];
const std::uint32_t* sort_res = nullptr;

namespace {

constexpr zel_fp NEAR = static_cast<zel_fp>(ZEL_FRONTCLIP);
constexpr int SURFACE_MASK = ~(ZEL_ZBUFFER | ZEL_PCORRECT | ZEL_TRANSPARENT | ZEL_ANATAUS | ZEL_FLAT);

// Float to int toward zero, saturating where the conversion has no result.
int to_int(zel_fp x) {
  if (!(x > -2147483648.0f)) return x != x ? 0 : std::numeric_limits<int>::min();
  if (!(x < 2147483648.0f)) return std::numeric_limits<int>::max();
  return static_cast<int>(x);
}

// Sets the texture slots the surface reads. False when one of them is
// missing: the filler would read through a null slot.
bool set_textures(const zel_obj* o, int surface) {
  switch (surface) {
    case ZEL_BUMP:
      zel_set_texture(o->bump, 3);
      zel_set_texture(o->env, 2);
      zel_set_texture(o->texture, 1);
      return o->bump && o->env && o->texture;
    case ZEL_ENV | ZEL_TEXTURE:
      zel_set_texture(o->env, 2);
      zel_set_texture(o->texture, 1);
      return o->env && o->texture;
    case ZEL_TEXTURE:
    case ZEL_TEXTURE | ZEL_GOURAUD:
    case ZEL_IMAGE:
      zel_set_texture(o->texture, 1);
      return o->texture != nullptr;
    case ZEL_ENV:
      zel_set_texture(o->env, 1);
      return o->env != nullptr;
    default:
      return true;
  }
}

}  // namespace

void zel_init_sort() { viz_face = 0; }

int zel_visicalc(zel_obj* o) {
  const bool sortdir = zel_tell_zbuffer() && !(o->type & ZEL_ANATAUS);
  for (int m = 0; m < o->faces; m++) {
    const int f = m * ZEL_MAX_VPF;
    if (!zel_face_in_mesh(o, f)) continue;
    int fcd = 0;
    int behind = 0;
    for (int k = 0; k < 3; k++) {
      const zel_fp z = o->vcoord[o->face[f + k] * 3 + 2];
      fcd = to_int(static_cast<zel_fp>(fcd) + z);
      // A depth that is not a number counts as behind, as the clipper takes it.
      if (!(z <= -NEAR)) behind++;
    }
    if (behind == 3) continue;
    const int front = behind == 0 ? zel_tell_visiblity(o, f) : 1;
    if (!front && !(o->type & ZEL_ANATAUS)) continue;
    if (viz_face >= ZEL_MAX_FACES) break;
    const int key = sortdir ? (fcd < 0 ? fcd : 0) : (-fcd > 0 ? -fcd : 0);
    face_z[viz_face] = static_cast<std::uint32_t>(key >> 8);
    face_n[viz_face] = front ? f : ~f;
    face_obj[viz_face] = o;
    viz_face++;
  }
  return viz_face;
}

void zel_sort_objects() { sort_res = byte_radix(viz_face, face_z, sort_arr, ZEL_SORTBYTES); }

void zel_draw_objects() {
  if (zel_tell_zbuffer()) zel_clear_zbuffer();
  zel_sort_objects();
  zel_fill_objects();
}

void zel_fill_objects() {
  zel_clip_xm = static_cast<float>(zel_proj_width * 192) / 512.0f;
  zel_clip_ym = static_cast<float>(zel_proj_height) * static_cast<float>(zel_aspect) / 512.0f;
  if (!sort_res) return;
  const bool zbuffer = zel_tell_zbuffer() != nullptr;
  zel_vtx records[ZEL_MAX_VPF + 1] = {};
  int clip_idx[4] = {};
  for (int k = viz_face; k >= 1; k--) {
    const int e = static_cast<int>(sort_res[2 * k - 1]);
    zel_obj* o = face_obj[e];
    int fnum = face_n[e];
    const int dir = fnum;
    const int mode = ((o->type | (zbuffer ? ZEL_ZBUFFER : 0)) & ~ZEL_ANATAUS);
    if (zel_set_filltype(mode) != ZEL_OK) continue;
    const int surface = o->type & SURFACE_MASK;
    if (!set_textures(o, surface)) continue;
    if ((o->type & ZEL_ANATAUS) && dir < 0) {
      fnum = ~dir;
      if (o->anataus) zel_set_texture(o->anataus, 1);
    }
    // Most faces lie wholly in front of the near plane and need no clipping.
    bool in_front = true;
    for (int j = 0; j < ZEL_MAX_VPF; j++) {
      const int vi = o->face[fnum + j];
      if (vi < 0) break;
      if (!(o->vcoord[vi * 3 + 2] <= -NEAR)) in_front = false;
    }
    int n = 0;
    if (in_front) {
      n = zel_prep_front_face(o, surface, records, fnum, dir);
    } else {
      int clip_at = -1;
      for (int j = 0; j < ZEL_MAX_VPF; j++) {
        // A back face is walked 2, 1, 0, 3: the front winding on screen.
        const int s = (dir >= 0 || (j & 1)) ? j : 2 - j;
        const int vi = o->face[fnum + s];
        if (vi < 0) break;
        n = zel_prep_vertex(o, surface, records, vi, j, fnum + s, dir, clip_idx);
        if (clip_at < 0 && n > j + 1) clip_at = j;
      }
      if (clip_at >= 0) {
        if (n > ZEL_MAX_VPF) continue;
        zel_frontclip(o, records, clip_at, n, clip_idx);
      }
    }
    if (o->type & ZEL_FLAT) records[0].i = zel_shade(o, fnum);
    zel_poly(n, records, o->colour);
  }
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
    zel_visicalc(o);
    if (o->type & (ZEL_FLAT | ZEL_GOURAUD)) zel_init_shading(o);
  }
  zel_draw_objects();
}
