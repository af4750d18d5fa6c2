#pragma once
// The rasterizer's record of a polygon vertex, built in one place for both of
// the fill loop's paths: the faces prepared ahead of the depth-ordered walk
// (render.cpp), and the faces built in the walk, whole or vertex by vertex
// with the near-plane clipper (transform.cpp). With them the few rules both
// paths share: which vertices count as in front, the order a face is walked
// in, whether records carry depth.
#include <cstddef>
#include <cstring>

#include "fixed.h"
#include "surface_words.h"
#include "zelsys.h"

// The near plane's distance in front of the viewer.
inline constexpr zel_fp ZEL_NEAR = static_cast<zel_fp>(ZEL_FRONTCLIP);

// A point at view depth z (negative in front) lies in front of the near
// plane; a depth that is not a number does not.
inline bool zel_in_front(zel_fp z) { return z <= -ZEL_NEAR; }

// Face slot walked n-th (0..ZEL_MAX_VPF − 1): a back face is walked 2, 1, 0,
// 3, the front winding on screen.
constexpr int zel_face_slot(int n, bool back) { return (!back || (n & 1)) ? n : 2 - n; }

// Whether o's records carry the depth word.
inline bool zel_records_depth(const zel_obj* o, bool zbuffer) { return zbuffer || (o->type & ZEL_PCORRECT); }

// The records of face fnum (dir: as face_n holds it) built in the walk:
// zel_prep_front_face, or vertex by vertex with the near-plane clipper.
// Returns the records, or −1 when the clipped polygon has too many.
int zel_build_records(const zel_obj* o, int surface, zel_vtx* records, int fnum, int dir);

// What records are built from: one object's arrays, held in locals, so that
// stores into the records need not read the object's fields again.
struct zel_record_source {
  const zel_obj* o;
  const zel_fp* levels;  // Gouraud level of every vertex, or null: zel_shade for each
  const zel_fp* scoord;
  const zel_fp* tcoord;
  const zel_fp* ncoord;
  const zel_fp* normal;
  const zel_fp* vcoord;
};

inline zel_record_source zel_record_source_of(const zel_obj* o, const zel_fp* levels) {
  return {o, levels, o->scoord, o->tcoord, o->ncoord, o->normal, o->vcoord};
}

// True when every array that surface `a` reads is there.
inline bool zel_record_source_complete(const zel_record_source& m, zel_surface_words a) {
  return !(a.texture && !m.tcoord) && !(a.env && !(m.ncoord && m.normal));
}

// Fills record r for vertex vi in face slot f: screen point, the attribute
// words surface `a` reads, and the depth when `depth`. back: the back face of
// a two-sided object, whose environment coordinates come from the object's
// own normals. A missing array reads as zeros: texel (0, 0), the environment
// map's centre; complete: the caller has made sure that every array the
// surface reads is there. whole: the words left over are 0 (a prepared
// record); otherwise they keep what r held. Inlined, so that constant
// arguments fold.
[[gnu::always_inline]] inline void zel_fill_record(const zel_record_source& m, zel_surface_words a, bool depth,
                                                   bool complete, bool whole, zel_vtx& r, std::size_t vi, int f,
                                                   bool back) {
  zel_vtx w = whole ? zel_vtx{} : r;
  // Pairs moved whole.
  std::memcpy(&w.x, m.scoord + vi * 2, 2 * sizeof(zel_fp));
  if (a.texture && (complete || m.tcoord)) {
    std::memcpy(&w.u1, m.tcoord + vi * 2, 2 * sizeof(zel_fp));
  } else if (a.texture) {
    w.u1 = w.v1 = 0.0f;
  }
  if (a.env) {
    // The environment map's centre, in vertex units.
    constexpr zel_fp CENTRE = zel_fixed::kVertexScale * (zel_fixed::kTextureSize / 2);
    const zel_fp* n = back ? m.normal : m.ncoord;
    if (!complete && !n) {
      w.u2 = w.v2 = CENTRE;
    } else if (!back) {
      w.u2 = CENTRE + n[vi * 3];
      w.v2 = CENTRE - n[vi * 3 + 1];
    } else {
      w.u2 = CENTRE - n[vi * 3];
      w.v2 = CENTRE + n[vi * 3 + 1];
    }
  }
  if (a.gouraud) w.i = m.levels ? m.levels[vi] : zel_shade(m.o, f);
  if (depth) w.z = -m.vcoord[vi * 3 + 2];
  r = w;
}
