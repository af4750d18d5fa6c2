// Scene records and their life cycle: engine start-up, scenes, object lists,
// objects, bounding radius and vertex normals.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "arena.h"
#include "fixed.h"
#include "zelsys.h"

// Sets up and tears down scenes, the nodes that place objects in them, and the objects themselves
// with their radius and vertex normals. Records and arrays arrive zeroed, which the error paths
// rely on, and go back through zel_arena_free. The counters in an object's sharedat decide who
// releases what: each node raises one of them, and zel_free_object does nothing until that one is
// back at zero. For a full teardown zel_scene_release runs before zel_scene_free, as it finds the
// key arrays through nodes that the latter frees. zel_users counts initialised scenes, so start-up
// runs only when it is zero.
int zel_users = 0;

namespace {

constexpr int MAX_VERTEX_FACES = 15;  // faces remembered per vertex for its normal
constexpr zel_fp NORMAL_LENGTH = 121.0f * zel_fixed::kVertexScale;

// Zeroed memory for what lives as long as its scene or object: from the runs
// (released with zel_arena_free), else from calloc.
void* alloc_lasting(std::size_t count, std::size_t size, std::size_t align) {
  // The division tests for overflow before count * size is formed; a product too large skips the
  // runs and leaves calloc to refuse it.
  void* p = count <= SIZE_MAX / size ? zel_arena_alloc(ZEL_ARENA_SCENE, count * size, align) : nullptr;
  return p ? p : std::calloc(count, size);
}

template <class T>
T* alloc_record() {
  return static_cast<T*>(alloc_lasting(1, sizeof(T), alignof(T)));
}

// An array of count zeroed elements; an empty one is success (null, nothing
// to release).
template <class T>
bool alloc_array(T*& out, long long count) {
  out = nullptr;
  if (count <= 0) return true;
  out = static_cast<T*>(alloc_lasting(static_cast<std::size_t>(count), sizeof(T), alignof(T)));
  return out != nullptr;
}

}  // namespace

int zel_init_sys() {
  zel_calc_sqrt();
  zel_init_fill();
  return ZEL_OK;
}

void zel_close_sys() {}

int zel_scene_init(zel_scene* s) {
  if (!s) return ZEL_ERR;
  if (zel_users == 0 && zel_init_sys() != ZEL_OK) return ZEL_ERR;
  // Old contents are overwritten, not released, so a scene in use has to be torn down before it is
  // initialised again.
  std::memset(s, 0, sizeof *s);
  s->list = alloc_record<zel_object_list>();
  if (!s->list) return ZEL_ERR;
  zel_init_qmatr(s->camera_matrix);
  s->width = 320;
  s->height = 200;
  s->depth = 8;
  s->aspect = zel_fixed::kVertexOne;  // 1.0 in 8.8
  // Counted only once nothing can fail any more. zel_scene_free lowers the count, so it must be
  // paired with a successful init.
  zel_users++;
  return ZEL_OK;
}

// A shallow copy: both scenes then hold the same list, key arrays and depth buffer, and zel_users
// does not rise. Only one of the two may be torn down.
int zel_scene_copy(zel_scene* dst, const zel_scene* src) {
  if (!dst || !src) return ZEL_ERR;
  std::memcpy(dst, src, sizeof *dst);
  return ZEL_OK;
}

void zel_scene_free(zel_scene* s) {
  if (!s) return;
  zel_scene_clear(s);
  zel_arena_free(s->list);
  s->list = nullptr;
  s->cursor = nullptr;
  zel_users--;
  if (zel_users == 0) zel_close_sys();
}

void zel_scene_release(zel_scene* s) {
  if (!s) return;
  zel_camera_tracks& t = s->tracks;
  zel_arena_free(t.roll_keys);
  zel_arena_free(t.pos_keys);
  zel_arena_free(t.target_keys);
  t.roll_keys = nullptr;
  t.pos_keys = nullptr;
  t.target_keys = nullptr;
  t.roll_count = t.pos_count = t.target_count = 0;
  if (s->list) {
    for (zel_node* n = s->list->first; n; n = n->next) {
      zel_arena_free(n->rot_keys);
      zel_arena_free(n->pos_keys);
      n->rot_keys = nullptr;
      n->pos_keys = nullptr;
      n->rot_count = n->pos_count = 0;
    }
  }
  zel_scene_depth_buffer(s, 0);
}

int zel_set_view(int width, int height, int depth) {
  // The viewport goes first, so a refused size leaves the projection's width and height as they
  // were.
  if (zel_set_viewport(width, height, depth) != ZEL_OK) return ZEL_ERR;
  zel_proj_width = width;
  zel_proj_height = height;
  return ZEL_OK;
}

int zel_scene_set_viewport(zel_scene* s, int width, int height, int depth) {
  if (!s || zel_set_view(width, height, depth) != ZEL_OK) return ZEL_ERR;
  s->width = width;
  s->height = height;
  s->depth = depth;
  // The depth buffer was sized for the old view. It is made anew after width and height are
  // stored, because zel_scene_depth_buffer reads them from the scene.
  if (s->zbuffer) {
    zel_scene_depth_buffer(s, 0);
    return zel_scene_depth_buffer(s, 1);
  }
  return ZEL_OK;
}

int zel_scene_depth_buffer(zel_scene* s, int on) {
  if (!s) return ZEL_ERR;
  // A second "on" replaces the buffer rather than losing it.
  zel_arena_free(s->zbuffer);
  s->zbuffer = nullptr;
  if (!on) return ZEL_OK;
  if (s->width <= 0 || s->height <= 0) return ZEL_ERR;
  // The product is taken in long long, since width times height could overflow an int. The pointer
  // tells success from failure.
  alloc_array(s->zbuffer, static_cast<long long>(s->width) * s->height);
  return s->zbuffer ? ZEL_OK : ZEL_ERR;
}

int zel_scene_add(zel_scene* s, zel_obj* obj, int h) {
  if (!s || !obj || !s->list) return ZEL_ERR;
  auto* node = alloc_record<zel_node>();
  if (!node) return ZEL_ERR;
  zel_node** link = &s->list->first;
  for (; *link; link = &(*link)->next) {
    // The parent ends up as the last node with a lower hierarchy: after levels 0, 1, 1, a new 2
    // hangs under the second 1 and a new 1 under the 0. Appending keeps parents ahead of their
    // children, which zel_scene_transform needs, as it reads the parent's finished ematr.
    if ((*link)->hierarchy < h) node->parent = *link;
  }
  *link = node;
  node->object = obj;
  node->hierarchy = h;
  obj->sharedat[ZEL_SHARE_OBJ]++;
  s->list->count++;
  return ZEL_OK;
}

void zel_scene_remove(zel_scene* s, zel_obj* obj) {
  if (!s || !obj || !s->list) return;
  zel_node* before = nullptr;
  zel_node** link = &s->list->first;
  while (*link && (*link)->object != obj) {
    before = *link;
    link = &(*link)->next;
  }
  zel_node* node = *link;
  if (!node) return;
  *link = node->next;
  // Nothing may keep pointing at the released node.
  for (zel_node* n = s->list->first; n; n = n->next) {
    // Children move up to the removed node's own parent, or become roots if it had none.
    if (n->parent == node) n->parent = node->parent;
  }
  // Stepping back lets zel_scene_next go on with the removed node's successor; a null cursor does
  // the same when the first node went.
  if (s->cursor == node) s->cursor = before;
  obj->sharedat[ZEL_SHARE_OBJ]--;
  s->list->count--;
  zel_arena_free(node);
}

void zel_scene_clear(zel_scene* s) {
  if (!s || !s->list) return;
  while (zel_node* node = s->list->first) {
    zel_obj* obj = node->object;
    // Removal comes first because zel_free_object refuses an object that a node still counts. An
    // object listed twice is thus freed only with its last node.
    zel_scene_remove(s, obj);
    zel_free_object(obj);
  }
}

void zel_scene_rewind(zel_scene* s) { s->cursor = nullptr; }

zel_obj* zel_scene_next(zel_scene* s) {
  if (!s->list) return nullptr;
  // Past the last node the cursor is null again, so the call after a null result starts over at
  // the first object.
  s->cursor = s->cursor ? s->cursor->next : s->list->first;
  return s->cursor ? s->cursor->object : nullptr;
}

zel_obj* zel_alloc_object(int vc, int fc, int tex) {
  if (vc < 0 || fc < 0 || fc > ZEL_MAX_FACES) return nullptr;
  auto* o = alloc_record<zel_obj>();
  if (!o) return nullptr;
  bool ok = alloc_array(o->sharedat, 3);
  // With "&& ok" on the right, the remaining allocations still run after a failure;
  // zel_free_object then cleans up whatever was obtained.
  if (tex) ok = alloc_array(o->tcoord, 2LL * vc) && ok;
  ok = alloc_array(o->vcoord, 3LL * vc) && ok;
  ok = alloc_array(o->scoord, 2LL * vc) && ok;
  ok = alloc_array(o->face, 1LL * ZEL_MAX_VPF * fc) && ok;
  ok = alloc_array(o->vertex, 3LL * vc) && ok;
  if (!ok) {
    zel_free_object(o);
    return nullptr;
  }
  o->vertices = vc;
  o->faces = fc;
  return o;
}

void zel_init_object(zel_obj* o) {
  if (!o) return;
  o->colour = 0x808080;
  o->type = ZEL_FLAT;
  o->objdist = -o->w[2];
  zel_init_qmatr(o->omatr);
  zel_init_qmatr(o->ematr);
  // Swapping corners 0 and 2 reverses the winding: 0, 1, 2, 3 becomes 2, 1, 0, 3, the same ring
  // walked backwards. A second call would turn the faces back.
  for (int f = 0; f < o->faces; f++) {
    int* s = o->face + f * ZEL_MAX_VPF;
    const int t = s[0];
    s[0] = s[2];
    s[2] = t;
  }
  const zel_fp tx = o->mmatr[3], ty = o->mmatr[7], tz = o->mmatr[11];
  zel_fp largest = 0.0f;
  for (int i = 0; i < o->vertices; i++) {
    // Adding the translation measures from the point −(tx, ty, tz), the same centre
    // zel_scene_transform culls by. With no translation, a farthest vertex at (3, 4, 0) gives 5 +
    // 1 = 6.
    const zel_fp x = o->vertex[i * 3] + tx, y = o->vertex[i * 3 + 1] + ty, z = o->vertex[i * 3 + 2] + tz;
    const zel_fp sq = x * x + y * y + z * z;
    if (sq > largest) largest = sq;
  }
  o->maxvtxlen = static_cast<zel_fp>(std::sqrt(static_cast<double>(largest))) + 1.0f;
  // Has to follow the corner swap, since the order of the corners sets the direction of the
  // normals.
  if (o->vertices > 0) zel_calc_normals(o);
}

int zel_calc_normals(zel_obj* o) {
  if (!o || !o->sharedat) return ZEL_ERR;
  const int vc = o->vertices, fc = o->faces;
  bool ok = true;
  if (!o->normal) {
    ok = alloc_array(o->normal, 3LL * vc) && ok;
    ok = alloc_array(o->ncoord, 3LL * vc) && ok;
    o->sharedat[ZEL_SHARE_NORM] = 0;
  }
  // Faces summed into each vertex so far; short-lived, so not from the runs.
  int* count = vc > 0 ? static_cast<int*>(std::calloc(static_cast<std::size_t>(vc), sizeof(int))) : nullptr;
  ok = (count || vc <= 0) && ok;
  if (!ok) {
    // Normals that other objects share stay in place; unshared ones are dropped, and zel_shade
    // then gives Gouraud faces the base level.
    if (o->sharedat[ZEL_SHARE_NORM] == 0) {
      zel_arena_free(o->normal);
      zel_arena_free(o->ncoord);
      o->normal = nullptr;
      o->ncoord = nullptr;
    }
    std::free(count);
    return ZEL_ERR;
  }
  zel_fp* const normal = o->normal;
  const int* const face = o->face;
  const zel_fp* const vertex = o->vertex;
  for (int i = 0; i < 3 * vc; i++) normal[i] = 0.0f;

  // Each face's normal goes straight into its corners' sums, faces in order,
  // so every vertex adds the same values in the same order as a gathered sum.
  // The indices are held in locals: the stores into count could otherwise be
  // the object's own fields, read again after each one.
  const auto in_mesh = [vc](int i) { return static_cast<unsigned>(i) < static_cast<unsigned>(vc); };
  const auto add = [&](int i, const zel_fp* n) {
    // Faces beyond the limit are left out of both sum and count, so the average stays consistent.
    if (count[i] >= MAX_VERTEX_FACES) return;
    count[i]++;
    zel_fp* sum = normal + i * 3;
    sum[0] += n[0];
    sum[1] += n[1];
    sum[2] += n[2];
  };
  for (int f = 0; f < fc; f++) {
    const int* s = face + f * ZEL_MAX_VPF;
    const int i0 = s[0], i1 = s[1], i2 = s[2], i3 = s[3];
    // zel_face_in_mesh on the locals
    if (!in_mesh(i0) || !in_mesh(i1) || !in_mesh(i2) || i3 >= vc) continue;
    const zel_fp* p0 = vertex + i0 * 3;
    const zel_fp* p1 = vertex + i1 * 3;
    const zel_fp* p2 = vertex + i2 * 3;
    const zel_fp a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const zel_fp b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    zel_fp n[3];
    zel_crossproduct(a, b, n);
    // Unit length before summing gives every face equal weight, whatever its area. A quad's normal
    // comes from its first three corners.
    zel_normalizevector(n);
    n[0] *= NORMAL_LENGTH;
    n[1] *= NORMAL_LENGTH;
    n[2] *= NORMAL_LENGTH;
    add(i0, n);
    add(i1, n);
    add(i2, n);
    if (i3 >= 0) add(i3, n);
  }

  for (int i = 0; i < vc; i++) {
    // A vertex without faces keeps a zero normal instead of dividing by zero. Averages are not
    // renormalised: two perpendicular faces leave about 0.707 of NORMAL_LENGTH.
    if (count[i] == 0) continue;
    zel_fp* sum = normal + i * 3;
    const zel_fp c = static_cast<zel_fp>(count[i]);
    sum[0] /= c;
    sum[1] /= c;
    sum[2] /= c;
  }
  std::free(count);
  return ZEL_OK;
}

void zel_free_object(zel_obj* o) {
  if (!o) return;
  int* share = o->sharedat;
  // Still listed in a scene, so the call changes nothing.
  if (share && share[ZEL_SHARE_OBJ] != 0) return;
  if (share && share[ZEL_SHARE_NORM] != 0) {
    share[ZEL_SHARE_NORM]--;
  } else {
    zel_arena_free(o->normal);
  }
  // The counter holds the users beyond the first: at 1, one call lowers it and keeps the arrays,
  // the next releases them. share goes last, with the data, because the tests above read it.
  if (share && share[ZEL_SHARE_DATA] != 0) {
    share[ZEL_SHARE_DATA]--;
  } else {
    zel_arena_free(o->face);
    zel_arena_free(o->vertex);
    zel_arena_free(o->tcoord);
    zel_arena_free(share);
  }
  zel_arena_free(o->vcoord);
  zel_arena_free(o->scoord);
  zel_arena_free(o->ncoord);
  for (Texture t : {o->env, o->texture, o->bump}) {
    // Zero means the last reference has just gone. Null or unregistered textures give -1 and are
    // left alone.
    if (zel_del_texture(t) == 0) zel_free_texture(t);
  }
  zel_arena_free(o);
}
