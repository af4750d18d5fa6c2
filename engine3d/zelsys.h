#pragma once
// The 3D engine: a retained scene of objects with keyframed camera and object
// tracks, culled whole, transformed, lit and projected in single precision
// (points eight or four at a time where the instruction-set level allows,
// simd.h), its faces listed with depth keys, ordered by a byte radix sort and
// handed to the rasterizer in that order: records prepared per object in
// batches, triangles that share a rasterizer state several at a time, faces
// that cross the near plane clipped one by one. Every batch path gives the
// bytes of the plain one. Single-threaded, not re-entrant; state is
// module-level.
//
// Units: coordinates are file units × 256; texture coordinates texels × 256
// (a texture spans 0..65,536); angles engine units (1024 per turn); screen
// positions pixels × 256. View space looks along −z; depth is −z.
// Results: ZEL_OK (0) / ZEL_ERR (1), or a pointer / null.
// Memory: every array the engine releases (mesh arrays, key arrays, depth
// buffer) comes from the scene arena (arena.h) or from std::malloc /
// std::calloc, and is released with zel_arena_free, which takes either.
#include <cstdint>

#include "rasterizer.h"
#include "radix.h"
#include "zel_matr.h"
#include "zel_mtrl.h"

inline constexpr int ZEL_MAX_VPF = 4;         // face slots per face; a triangle has −1 in slot 3
inline constexpr int ZEL_MAX_FACES = 65536;   // faces per object, and faces drawn per frame
inline constexpr int ZEL_FRONTCLIP = 512;     // near plane at view z = −512
inline constexpr float ZEL_INVISIBLE = 2147483648.0f;  // 2³¹: record word the clipper skips
inline constexpr float ZEL_CULLED = 2147483648.0f;     // objdist at or above this: culled
inline constexpr int ZEL_NAME = 11;           // object name bytes (10 characters + zero)
inline constexpr int ZEL_MTLNAME = 17;        // material name bytes (16 characters + zero)
inline constexpr int ZEL_CAMNAME = 12;        // camera name bytes

// sharedat indices.
inline constexpr int ZEL_SHARE_DATA = 0;  // further records sharing face, vertex, tcoord
inline constexpr int ZEL_SHARE_NORM = 1;  // further records sharing normal
inline constexpr int ZEL_SHARE_OBJ = 2;   // scene lists holding the object

// ---- Key records (frames are signed ints, values zel_fp) ----

struct zel_pos_key {
  std::int32_t frame;
  zel_fp x, y, z;  // file value × 256
  zel_fp tension, continuity, bias;
};
static_assert(sizeof(zel_pos_key) == 28);

struct zel_roll_key {
  std::int32_t frame;
  zel_fp angle;  // engine units
  zel_fp tension, continuity, bias;
};
static_assert(sizeof(zel_roll_key) == 20);

struct zel_rot_key {
  std::int32_t frame;
  zel_fp ax, ay, az;  // rotation since the previous key, engine units
  zel_fp tension, continuity, bias;
  zel_fp matrix[ZEL_MATRIX];  // product of the relative rotations of keys 1..this; key 0: identity
};
static_assert(sizeof(zel_rot_key) == 92);

// Track flags: bit 1 (2) wraps time by the last key's frame; low two bits 3
// make the track cyclic (the first key's neighbours come from the end).
inline constexpr int ZEL_TRACK_WRAP = 2;
inline constexpr int ZEL_TRACK_CYCLIC = 3;

// ---- Records ----

struct zel_obj {
  int vertices;    // vertex count
  int faces;       // face count, ≤ 65,536
  int type;        // surface bits ZEL_FLAT … ZEL_TRANSPARENT (ZEL_ZBUFFER never stored)
  int* face;       // ZEL_MAX_VPF vertex indices per face; −1 ends a triangle
  zel_fp* vertex;  // 3 per vertex, object space
  zel_fp* tcoord;  // 2 per vertex (u, v, texels × 256) or null
  zel_fp* normal;  // 3 per vertex or null; length ≤ 30,976
  zel_fp w[3];     // world offset
  zel_fp d[3];     // pending move, applied to omatr by the transform step, then cleared
  zel_fp ax, ay, az;  // pending rotation, engine units, applied and cleared likewise
  zel_fp omatr[ZEL_MATRIX];  // object matrix (animation and pending moves)
  zel_fp ematr[ZEL_MATRIX];  // eye matrix, object to view space, rebuilt every frame
  zel_fp mmatr[ZEL_MATRIX];  // mesh matrix: rows 0–2 local axes, translation −256 × mesh origin
  char name[ZEL_NAME];
  char material[ZEL_MTLNAME];
  Texture texture;  // texture map
  Texture anataus;  // back-side texture of a two-sided object
  Texture env;      // environment map
  Texture bump;     // bump map
  std::uint32_t colour;  // 0x00RRGGBB at 32 bits, palette index at 8; default 0x808080
  int* sharedat;         // 3 sharing counts, ZEL_SHARE_*
  zel_fp maxvtxlen;      // bounding radius about the mesh origin, plus 1
  zel_fp objdist;        // this frame's view depth of the centre; ≥ ZEL_CULLED: culled
  zel_fp* vcoord;        // 3 per vertex, view space, per frame
  zel_fp* scoord;        // 2 per vertex, screen × 256, per frame
  zel_fp* ncoord;        // 3 per vertex, view-space normals, per frame (with normal)
  zel_fp pivot[3];       // keyframer pivot, file value × 256
  zel_fp light[3];       // this frame's light direction in object space
};

struct zel_node {
  zel_obj* object;
  zel_node* next;
  zel_node* parent;  // the last earlier node with a smaller hierarchy number, or null
  int hierarchy;     // hierarchy number; −1 for a top-level object
  int rot_count;     // rotation keys
  int pos_count;     // position keys
  int rot_flags;
  int pos_flags;
  zel_rot_key* rot_keys;
  zel_pos_key* pos_keys;
};

struct zel_object_list {
  zel_node* first;
  int count;
};

struct zel_camera_tracks {
  int start, end;  // frame range
  int pos_count, roll_count, target_count;
  int pos_flags, roll_flags, target_flags;
  zel_roll_key* roll_keys;
  zel_pos_key* pos_keys;
  zel_pos_key* target_keys;
};

struct zel_scene {
  zel_object_list* list;  // shared by copies
  zel_node* cursor;       // iteration position, null before the first
  zel_fp camera[3];       // camera position
  zel_fp target_pos[3];   // point looked at
  zel_fp roll;            // engine units
  zel_fp camera_matrix[ZEL_MATRIX];  // rebuilt every frame
  int width, height;      // viewport, pixels (320 × 200)
  int depth;              // bits per pixel of the target (8)
  int aspect;             // vertical projection factor (256)
  void* target;           // pixel buffer drawn into
  float* zbuffer;         // width × height floats, or null: present = depth-buffered
  char camera_name[ZEL_CAMNAME];
  zel_camera_tracks tracks;
};

// ---- Scene model ----

extern int zel_users;  // scenes initialised and not freed

// Builds the rasterizer's square-root and shade tables. ZEL_OK.
int zel_init_sys();
void zel_close_sys();

// Clears s, gives it an empty list, identity camera matrix, 320 × 200 × 8,
// aspect 256; starts the engine for the first user. ZEL_ERR for null or no memory.
int zel_scene_init(zel_scene* s);
// Byte copy of src: the list head and any depth buffer are shared. ZEL_ERR for null.
int zel_scene_copy(zel_scene* dst, const zel_scene* src);
// Clears the list (freeing its objects) and releases the list head. Release
// the track arrays first (zel_scene_release). Null does nothing.
void zel_scene_free(zel_scene* s);
// Releases the camera's and every node's key arrays, and the depth buffer.
void zel_scene_release(zel_scene* s);
// Projection width and height for the transform step, after the rasterizer
// accepted the viewport (zel_set_viewport). ZEL_ERR if it refused.
int zel_set_view(int width, int height, int depth);
// zel_set_view, then stores the three values in s and resizes its depth buffer.
int zel_scene_set_viewport(zel_scene* s, int width, int height, int depth);
// on: a width × height depth buffer of zeros (replacing any); off: none.
int zel_scene_depth_buffer(zel_scene* s, int on);
// Appends obj with hierarchy number h; its parent is the last earlier node
// with a smaller number. ZEL_ERR for null or no memory.
int zel_scene_add(zel_scene* s, zel_obj* obj, int h);
// Unlinks obj's node (its key arrays are not released). Children of the node
// take its parent.
void zel_scene_remove(zel_scene* s, zel_obj* obj);
// Removes and frees every object.
void zel_scene_clear(zel_scene* s);
void zel_scene_rewind(zel_scene* s);
// The next object in list order, null at the end.
zel_obj* zel_scene_next(zel_scene* s);

// A cleared object with arrays for vc vertices (vertex, vcoord, scoord and,
// when tex ≠ 0, tcoord) and fc faces. Null when fc > 65,536, a count is
// negative, or memory runs out.
zel_obj* zel_alloc_object(int vc, int fc, int tex);
// Once mesh, name, mmatr and pivot are filled: defaults, winding swap (slots 0
// and 2), bounding radius, vertex normals.
void zel_init_object(zel_obj* o);
// Vertex normals: the mean of up to 15 face normals (each 30,976 long) per
// vertex, not renormalised. Faces with an index outside the mesh take no part.
int zel_calc_normals(zel_obj* o);
// True when every index the face at slot f uses names a vertex of o (slots
// 0–2 always, slot 3 unless negative). Other faces are never drawn or lit.
// Inline: asked for every face of every frame.
inline bool zel_face_in_mesh(const zel_obj* o, int f) {
  const int* s = o->face + f;
  for (int k = 0; k < 3; k++) {
    if (s[k] < 0 || s[k] >= o->vertices) return false;
  }
  return s[3] < o->vertices;
}
// Releases o unless a list still holds it; shared arrays by their counts.
void zel_free_object(zel_obj* o);

// ---- Keyframe tracks ----

// Sets the camera and every object's omatr for percent 0..100 of the frame
// range. ZEL_ERR (nothing changed) for null, percent outside 0..100 or an
// empty range.
int zel_scene_animate(zel_scene* s, zel_fp percent);
void zel_camera_animate(zel_scene* s, zel_fp frame);
void zel_node_animate(zel_node* node, zel_fp frame);
// Kochanek–Bartels between P1 and P2 at u (0..1) for n components. Each Pk
// holds n values followed by its key's tension, continuity and bias.
void zel_tcb(const zel_fp* P0, const zel_fp* P1, const zel_fp* P2, const zel_fp* P3, zel_fp* out,
             zel_fp u, int n);

// ---- Transform, lighting and projection ----

// Projection state, set from the scene each frame.
extern int zel_proj_width, zel_proj_height;  // pixels (320, 200)
extern int zel_aspect;                       // 256
extern float zel_clip_xm, zel_clip_ym;       // clip factors W·192/512, H·aspect/512
// Lighting state.
extern zel_fp zel_light_pos[3];  // (900, 1000, −400)
extern zel_fp zel_shade_base, zel_shade_max, zel_shade_scale;  // × 256: 0, 65,280, 65,536

// Camera matrix, eye matrices through the parents, bounding-sphere culling,
// then viewport, aspect and buffers to the rasterizer. ZEL_ERR when one of
// those is refused.
int zel_scene_transform(zel_scene* s);
// Applies and clears the pending rotation (ax, ay, az) / move (d).
void zel_rotate_object(zel_obj* o);
void zel_translate_object(zel_obj* o);
// vcoord, ncoord (env and bump objects) and scoord for this frame.
void zel_prepare_object(zel_obj* o, int width, int height, zel_fp aspect);
// Screen points (× 256) of count view points; depth below 512 → screen centre.
void zel_project(int count, const zel_fp* view, zel_fp* screen, int width, int height,
                 zel_fp aspect);
// zel_clip_xm and zel_clip_ym from the projection state: zel_project's scales
// at the near plane's depth.
void zel_set_clip_factors();
// 1 when the face whose slots start at f is front-facing on screen, else 0.
// Inline: asked for every face of every frame.
inline int zel_tell_visiblity(const zel_obj* o, int f) {
  const zel_fp* s0 = o->scoord + o->face[f] * 2;
  const zel_fp* s1 = o->scoord + o->face[f + 1] * 2;
  const zel_fp* s2 = o->scoord + o->face[f + 2] * 2;
  const zel_fp Ax = s1[0] - s0[0], Ay = s1[1] - s0[1];
  const zel_fp Bx = s2[0] - s1[0], By = s2[1] - s1[1];
  return Ay * Bx <= By * Ax ? 1 : 0;
}
// This frame's light direction in object space.
void zel_init_shading(zel_obj* o);
// Light level × 256 of the face at slot f (flat) or of the vertex in slot f
// (gouraud), within base..max.
zel_fp zel_shade(const zel_obj* o, int f);
// zel_shade of a Gouraud object for each of its vertices (the level of any
// slot that holds it), into level[0 .. vertices).
void zel_shade_vertices(const zel_obj* o, zel_fp* level);
// zel_shade of a flat object for count face slots.
void zel_shade_faces(const zel_obj* o, const int* slots, int count, zel_fp* level);
// base = 256·a, max = 256·(a + b − 1), scale = 256·b; negative a or b: no change.
void zel_set_shade_range(int a, int b);
// ZEL_ERR (nothing stored) when negative.
int zel_set_aspect(int aspect);
// Adds polygon vertex j (vertex vi, face slot f) to records v, clipping
// against the near plane; dir < 0 for the back face of a two-sided object;
// idx: 4 clip vertex offsets. Returns the records used.
int zel_prep_vertex(const zel_obj* o, int surface, zel_vtx* v, int vi, int j, int f, int dir,
                    int* idx);
// Turns records ins and ins + 1 into the crossing points with the near plane.
void zel_frontclip(const zel_obj* o, zel_vtx* v, int ins, int n, int* idx);
// The records of face fnum (dir as for zel_prep_vertex) when none of its
// vertices lies behind the near plane: what zel_prep_vertex builds for it,
// built in one call. Returns the records used.
int zel_prep_front_face(const zel_obj* o, int surface, zel_vtx* v, int fnum, int dir);

// ---- Polygon ordering and frame rendering ----

extern std::uint32_t face_z[ZEL_MAX_FACES];  // depth key (24 bits used)
extern int face_n[ZEL_MAX_FACES];            // first face slot; complemented: back face
extern zel_obj* face_obj[ZEL_MAX_FACES];
extern int viz_face;                          // entries this frame
extern std::uint32_t sort_arr[4 * ZEL_MAX_FACES];
extern const std::uint32_t* sort_res;        // sorted (key, index) pairs
inline constexpr int ZEL_SORTBYTES = 3;

// Draws one frame of s into its target.
void zel_scene_render(zel_scene* s);
void zel_init_sort();
// Lists o's potentially visible faces. Returns viz_face.
int zel_visicalc(zel_obj* o);
void zel_sort_objects();
void zel_draw_objects();
void zel_fill_objects();
