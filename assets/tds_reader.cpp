#include "tds_reader.h"

#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "packed_objects.h"
#include "arena.h"
#include "zel_matr.h"

namespace {

constexpr zel_fp COORD_SCALE = 256.0f;
constexpr zel_fp TCOORD_SCALE = 65536.0f;
constexpr zel_fp ROLL_SCALE = 2.8444445f;          // 1024/360: degrees to engine units
constexpr double INV_PI = 0.3183098861837907;
constexpr int NAME_CHARS = 10;                       // object, node and camera names
constexpr int MATERIAL_CHARS = 16;                   // material names on objects
constexpr int LIBRARY_NAME_CHARS = 17;               // material names in mtl_write
constexpr int MAP_NAME_CHARS = 13;                   // map file names

// The open file: every read goes through here so that no chunk is read past
// its end or past the data's end.
struct Reader {
  FileHandle h = nullptr;
  long pos = 0;           // offset of the next byte
  long limit = LONG_MAX;  // the data's end (main chunk's end while a reader runs)
  bool bad = false;       // a read ran past its chunk or the data, or a length lied
};
Reader in;

// Takes over h at its current position; the public chunk helpers start here.
void attach(FileHandle h) {
  if (in.h != h) in.limit = LONG_MAX;
  in.h = h;
  in.pos = fops_current->tell(h);
  in.bad = in.pos < 0;
}

long room(long end) { return (end < in.limit ? end : in.limit) - in.pos; }

int next_byte() { return fops_getc(in.h); }

void go(long p) {
  fops_current->seek(in.h, p, 0);
  in.pos = p;
}

// A little-endian number of size bytes (1, 2 or 4) before end; 0 and bad
// when it does not fit or the data ends.
std::uint32_t take(int size, long end) {
  if (in.bad || room(end) < size) {
    in.bad = true;
    return 0;
  }
  std::uint32_t v = 0;
  if (fops_current == &fops_memory) {
    auto* f = static_cast<mem_file*>(in.h);
    if (f->position >= 0 && static_cast<std::size_t>(f->position) + size <= f->size) {
      const std::uint8_t* b = f->data + f->position;
      for (int j = 0; j < size; j++) v |= static_cast<std::uint32_t>(b[j]) << (8 * j);
      f->position += size;
      in.pos += size;
      return v;
    }
  }
  for (int j = 0; j < size; j++) {
    const int c = next_byte();
    if (c < 0) {
      in.bad = true;
      return 0;
    }
    v |= static_cast<std::uint32_t>(c) << (8 * j);
    in.pos++;
  }
  return v;
}

int take_s16(long end) { return static_cast<std::int16_t>(take(2, end)); }
float take_float(long end) { return std::bit_cast<float>(take(4, end)); }

// The memory file's next n bytes in place when all n are inside end and the
// data (so every take of them would succeed), else null.
const std::uint8_t* in_place(long n, long end) {
  if (fops_current != &fops_memory || in.bad || n < 0 || room(end) < n) return nullptr;
  const auto* f = static_cast<const mem_file*>(in.h);
  if (f->position != in.pos || f->position < 0 || static_cast<std::size_t>(f->position) + n > f->size) return nullptr;
  return f->data + f->position;
}

void advance(long n) {
  static_cast<mem_file*>(in.h)->position += n;
  in.pos += n;
}

// count floats times scale: take_float's values, read in place when they can be.
void take_floats(zel_fp* out, int count, long end, zel_fp scale) {
  if (const std::uint8_t* b = in_place(4L * count, end)) {
    for (int i = 0; i < count; i++, b += 4)
      out[i] = std::bit_cast<float>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24) * scale;
    advance(4L * count);
    return;
  }
  for (int i = 0; i < count; i++) out[i] = take_float(end) * scale;
}

void skip(long n, long end) {
  if (in.bad || n > room(end)) {
    in.bad = true;
    return;
  }
  go(in.pos + n);
}

// Length of a chunk header at the current position if its id is id; the
// length must cover the header and stay inside the data.
long expect(int id) {
  const long start = in.pos;
  if (static_cast<int>(take(2, LONG_MAX)) != id || in.bad) return 0;
  const long len = take(4, LONG_MAX);
  if (in.bad || len < 6 || len > in.limit - start) return 0;
  return len;
}

// The sibling walk up to end (absolute). A chunk that does not fit marks the
// data bad and ends the walk: lengths that lie are never followed.
long find(int id, long end) {
  while (!in.bad && room(end) >= 6) {
    const long start = in.pos;
    const int cid = static_cast<int>(take(2, end));
    const long len = take(4, end);
    if (in.bad) return 0;
    if (len < 6 || len > room(end) + 6) {
      in.bad = true;
      return 0;
    }
    if (cid == id) return len;
    go(start + len);
  }
  return 0;
}

// End offset of the chunk whose header was just read.
long end_of(long len) { return in.pos - 6 + len; }

// The string rules of tds_read_string, never past end.
void read_string(char* buf, int max, long end) {
  int n = 0;
  for (;;) {
    int c = 0;
    if (!in.bad && room(end) > 0) {
      c = next_byte();
      if (c < 0) {
        c = 0;
      } else if (c == '\n' || c == '\r' || c == '\t') {
        c = 0;  // ends the string but stays unread
      } else {
        in.pos++;
      }
    }
    if (c == 0) break;
    if (n < max) buf[n++] = static_cast<char>(c);
  }
  buf[n] = 0;
  // getc moved the handle on for a left-unread byte; put it back in step.
  go(in.pos);
}

bool is_dummy(const char* name) { return std::strncmp(name, TDS_DUMMY, 8) == 0; }

// Bytes in the open file: a registered block's size or the disk file's
// length; LONG_MAX when unknown (getc's −1 still stops every read).
long data_size(const char* name) {
  if (fops_current == &fops_memory) {
    const long size = mem_block_size(name);
    return size < 0 ? LONG_MAX : size;
  }
  if (fops_current->seek(in.h, 0, 2) != 0) return LONG_MAX;
  const long size = fops_current->tell(in.h);
  fops_current->seek(in.h, 0, 0);
  return size < 0 ? LONG_MAX : size;
}

bool open_file(const char* name) {
  in = Reader{};
  if (!name) return false;
  in.h = fops_current->open(name, "rb");
  if (!in.h) return false;
  in.limit = data_size(name);
  go(0);
  return true;
}

void close_file() {
  if (in.h) fops_current->close(in.h);
  in = Reader{};
}

// Opens name and reads the main chunk's header; returns its length, which
// is also the end of everything read afterwards. 0 (nothing open) when the
// file cannot be opened or is no 3D Studio data.
long open_main(const char* name) {
  if (!open_file(name)) return 0;
  const long main = expect(TDS_MAIN);
  if (!main) {
    close_file();
    return 0;
  }
  in.limit = main;
  return main;
}

// ---- Objects ----

// The mesh whose 0x4100 header was just read, as a new object; null for bad
// data or no memory.
zel_obj* read_mesh(long mesh_len) {
  const long body = in.pos;
  const long mesh_end = end_of(mesh_len);

  int vc = 0, fc = 0;
  long vdata = 0, vend = 0, fdata = 0, fend = 0, tdata = 0, tend = 0;
  if (const long len = find(TDS_VERTICES, mesh_end)) {
    vend = end_of(len);
    vc = take_s16(vend);
    vdata = in.pos;
    if (vc < 0 || 12L * vc > room(vend)) return nullptr;
  }
  go(body);
  if (const long len = find(TDS_FACES, mesh_end)) {
    fend = end_of(len);
    fc = take_s16(fend);
    fdata = in.pos;
    if (fc < 0 || 8L * fc > room(fend)) return nullptr;
  }
  go(body);
  const long tlen = find(TDS_MAPPING, mesh_end);
  if (tlen) {
    tend = end_of(tlen);
    skip(2, tend);
    tdata = in.pos;
    if (8L * vc > room(tend)) return nullptr;
  }
  if (in.bad) return nullptr;

  zel_obj* o = zel_alloc_object(vc, fc, tlen != 0);
  if (!o) return nullptr;

  go(vdata);
  take_floats(o->vertex, 3 * vc, vend, COORD_SCALE);

  go(fdata);
  if (const std::uint8_t* b = in_place(8L * fc, fend)) {
    for (int f = 0; f < fc; f++, b += 8) {
      int* s = o->face + f * ZEL_MAX_VPF;
      for (int k = 0; k < 3; k++) s[k] = static_cast<std::int16_t>(b[2 * k] | b[2 * k + 1] << 8);
      s[3] = -1;  // the file's face flags are not kept
    }
    advance(8L * fc);
  } else {
    for (int f = 0; f < fc; f++) {
      int* s = o->face + f * ZEL_MAX_VPF;
      for (int k = 0; k < 3; k++) s[k] = take_s16(fend);
      take(2, fend);  // the file's face flags
      s[3] = -1;
    }
  }
  if (fend) {
    if (const long len = find(TDS_FACE_MATERIAL, fend)) read_string(o->material, MATERIAL_CHARS, end_of(len));
  }

  if (tlen) {
    go(tdata);
    take_floats(o->tcoord, 2 * vc, tend, TCOORD_SCALE);
  }

  go(body);
  zel_init_qmatr(o->mmatr);
  if (const long len = find(TDS_MESH_MATRIX, mesh_end)) {
    const long end = end_of(len);
    std::array<float, 12> m{};
    for (float& v : m) v = take_float(end);
    for (int r = 0; r < 3; r++) {
      o->mmatr[4 * r] = m[3 * r];
      o->mmatr[4 * r + 1] = m[3 * r + 1];
      o->mmatr[4 * r + 2] = m[3 * r + 2];
      o->mmatr[4 * r + 3] = -COORD_SCALE * m[9 + r];
    }
  }
  if (in.bad) {
    zel_free_object(o);
    return nullptr;
  }
  return o;
}

// The editor's objects met so far by find_mesh in the read_objects call that
// is running (every lookup walks from the editor's start, so each name would
// re-read all the objects before it): where each ends, its name and its mesh.
// Only objects read without fault are kept; the walk goes on after the last.
struct EditorObject {
  long end;
  long mesh_body;  // position after the mesh header
  long mesh_len;   // 0: no mesh
  char name[NAME_CHARS + 1];
};
std::vector<EditorObject> editor_objects;

// Names match as strncmp over NAME_CHARS does: the bytes before the first
// NUL, at most NAME_CHARS of them. Maps a name to its first entry in a list.
using FirstByName = std::unordered_map<std::string, std::size_t>;
std::string name_key(const char* name) { return std::string(name, strnlen(name, NAME_CHARS)); }

FirstByName editor_meshes;  // first entry of editor_objects with a mesh, by name

// The editor's first named object called name (10 characters) that has a
// mesh, read; its name into objname. Null when missing or unreadable.
zel_obj* find_mesh(const char* name, long editor_start, long editor_end, char* objname) {
  if (const auto hit = editor_meshes.find(name_key(name)); hit != editor_meshes.end()) {
    const EditorObject& e = editor_objects[hit->second];
    std::memcpy(objname, e.name, NAME_CHARS + 1);
    go(e.mesh_body);
    return read_mesh(e.mesh_len);
  }
  long at = editor_objects.empty() ? editor_start : editor_objects.back().end;
  for (;;) {
    go(at);
    const long len = find(TDS_OBJECT, editor_end);
    if (!len) return nullptr;
    const long end = end_of(len);
    read_string(objname, NAME_CHARS, end);
    const long mesh = find(TDS_MESH, end);
    if (in.bad) return nullptr;
    EditorObject e{end, in.pos, mesh, {}};
    std::memcpy(e.name, objname, NAME_CHARS + 1);
    editor_objects.push_back(e);
    if (mesh) editor_meshes.try_emplace(name_key(objname), editor_objects.size() - 1);
    if (mesh && std::strncmp(name, objname, NAME_CHARS) == 0) return read_mesh(mesh);
    at = end;
  }
}

int read_objects(zel_scene* scene) {
  editor_objects.clear();
  editor_meshes.clear();
  const long main_end = in.limit;
  go(6);
  const long editor = find(TDS_EDITOR, main_end);
  if (!editor) return ZEL_ERR;
  const long editor_start = in.pos;
  const long editor_end = end_of(editor);

  go(6);
  const long kf = find(TDS_KEYFRAMER, main_end);
  if (!kf) return ZEL_ERR;
  const long kf_end = end_of(kf);
  const long header = find(TDS_KF_HEADER, kf_end);
  if (!header) return ZEL_ERR;
  long scan = end_of(header);

  for (;;) {
    go(scan);
    const long node = find(TDS_NODE_OBJECT, kf_end);
    if (!node) return in.bad ? ZEL_ERR : ZEL_OK;
    const long node_start = in.pos;
    const long node_end = end_of(node);
    scan = node_end;

    if (!find(TDS_NODE_HEADER, node_end)) return ZEL_ERR;
    char name[NAME_CHARS + 1];
    read_string(name, NAME_CHARS, node_end);
    skip(4, node_end);
    const int parent = take_s16(node_end);

    go(node_start);
    float pivot[3] = {0.0f, 0.0f, 0.0f};
    if (const long len = find(TDS_NODE_PIVOT, node_end)) {
      const long end = end_of(len);
      for (float& p : pivot) p = take_float(end);
    }
    if (in.bad) return ZEL_ERR;

    char objname[NAME_CHARS + 1] = {};
    zel_obj* o = nullptr;
    if (is_dummy(name)) {
      go(node_start);
      if (!find(TDS_NODE_INSTANCE, node_end)) return ZEL_ERR;
      read_string(objname, NAME_CHARS, node_end);
      if (in.bad) return ZEL_ERR;
      o = zel_alloc_object(0, 0, 0);
    } else {
      o = find_mesh(name, editor_start, editor_end, objname);
    }
    if (!o) return ZEL_ERR;
    if (zel_scene_add(scene, o, parent) != ZEL_OK) {
      zel_free_object(o);
      return ZEL_ERR;
    }
    zel_init_object(o);
    std::memcpy(o->name, objname, NAME_CHARS);
    for (int k = 0; k < 3; k++) o->pivot[k] = pivot[k] * COORD_SCALE;
  }
}

// ---- Tracks ----

struct TrackKind {
  int node;
  int track;
  int values;  // floats of a key's value
  int size;    // bytes of a stored key
};
constexpr std::array<TrackKind, 5> TRACK_KINDS = {{
    {TDS_NODE_CAMERA, TDS_TRACK_POSITION, 3, sizeof(zel_pos_key)},
    {TDS_NODE_CAMERA, TDS_TRACK_ROLL, 1, sizeof(zel_roll_key)},
    {TDS_NODE_TARGET, TDS_TRACK_POSITION, 3, sizeof(zel_pos_key)},
    {TDS_NODE_OBJECT, TDS_TRACK_POSITION, 3, sizeof(zel_pos_key)},
    {TDS_NODE_OBJECT, TDS_TRACK_ROTATION, 4, sizeof(zel_rot_key)},
}};

// Where a key array comes from: the C allocator for tds_read_track's callers,
// the scene arena (arena.h) for the tracks a scene keeps to its end.
// zel_arena_free releases either.
enum class KeyStore { malloc, scene };

// The keys of the track chunk whose header was just read; null for bad data.
void* read_keys(const TrackKind& k, long track_len, int* flags_out, int* count_out,
                KeyStore store) {
  const long end = end_of(track_len);
  const int flags = take_s16(end);
  skip(8, end);
  const int count = take_s16(end);
  skip(2, end);
  // Frame, spline flags and the value at the least: the count must fit.
  const long least = 4 + 2 + 4L * k.values;
  if (in.bad || count < 0 || least * count > room(end)) return nullptr;
  const std::size_t records = count > 0 ? static_cast<std::size_t>(count) : 1;
  void* keys = store == KeyStore::scene
                    ? zel_arena_alloc(ZEL_ARENA_SCENE, records * k.size, alignof(zel_rot_key))
                    : nullptr;
  if (!keys) keys = std::calloc(records, k.size);
  if (!keys) return nullptr;

  for (int i = 0; i < count && !in.bad; i++) {
    const std::int32_t frame = static_cast<std::int32_t>(take(4, end));
    const unsigned spline = take(2, end);
    float tcb[5] = {};  // tension, continuity, bias, ease to, ease from
    for (int b = 0; b < 5; b++) {
      if (spline & (1u << b)) tcb[b] = take_float(end);
    }
    float v[4] = {};
    for (int j = 0; j < k.values; j++) v[j] = take_float(end);

    if (k.values == 3) {
      auto& key = static_cast<zel_pos_key*>(keys)[i];
      key = {frame, v[0] * COORD_SCALE, v[1] * COORD_SCALE, v[2] * COORD_SCALE, tcb[0], tcb[1], tcb[2]};
    } else if (k.values == 1) {
      auto& key = static_cast<zel_roll_key*>(keys)[i];
      key = {frame, v[0] * ROLL_SCALE, tcb[0], tcb[1], tcb[2]};
    } else {
      auto* rot = static_cast<zel_rot_key*>(keys);
      zel_rot_key& key = rot[i];
      key.frame = frame;
      // −a·axis·512 in float, then / π in double.
      const float a = v[0];
      key.ax = static_cast<float>(static_cast<double>(-a * v[1] * 512.0f) * INV_PI);
      key.ay = static_cast<float>(static_cast<double>(-a * v[2] * 512.0f) * INV_PI);
      key.az = static_cast<float>(static_cast<double>(-a * v[3] * 512.0f) * INV_PI);
      key.tension = tcb[0];
      key.continuity = tcb[1];
      key.bias = tcb[2];
      zel_init_qmatr(key.matrix);
      if (i > 0) {
        zel_calc_qrot(key.matrix, key.ax, key.ay, key.az);
        zel_matrixmul_4x4(key.matrix, rot[i - 1].matrix, key.matrix);
      }
    }
  }
  if (in.bad) {
    zel_arena_free(keys);
    return nullptr;
  }
  *flags_out = flags;
  *count_out = count;
  return keys;
}

// The keyframer nodes read so far by read_track while tds_read_keyframes
// runs (the block cannot change meanwhile), for one walk: the node kind, the
// block and the positions it starts from and ends at.
struct KeyframerNode {
  long start, end;
  char name[NAME_CHARS + 1];
};
struct NodeWalk {
  bool live = false;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  int id = 0;
  long from = 0, end = 0;
  std::vector<KeyframerNode> nodes;
  FirstByName first;  // into nodes
};
NodeWalk node_walk;

void* read_track(const char* name, int* flags, int* count, int kind, long end, KeyStore store) {
  if (kind < 0 || kind >= static_cast<int>(TRACK_KINDS.size()) || !name || !flags || !count) {
    return nullptr;
  }
  const TrackKind& k = TRACK_KINDS[kind];
  const long back = in.pos;
  void* keys = nullptr;
  // Inside tds_read_keyframes each node's lookup walks the same nodes of the
  // same block again: the names already read are looked up first.
  NodeWalk& w = node_walk;
  bool cached = w.live && fops_current == &fops_memory && !in.bad;
  if (cached) {
    const auto* f = static_cast<const mem_file*>(in.h);
    if (w.data != f->data || w.size != f->size || w.id != k.node || w.from != back || w.end != end) {
      w.data = f->data;
      w.size = f->size;
      w.id = k.node;
      w.from = back;
      w.end = end;
      w.nodes.clear();
      w.first.clear();
    }
    if (const auto hit = w.first.find(name_key(name)); hit != w.first.end()) {
      const KeyframerNode& n = w.nodes[hit->second];
      go(n.start);
      if (const long len = find(k.track, n.end)) keys = read_keys(k, len, flags, count, store);
      go(back);
      return keys;
    }
    if (!w.nodes.empty()) go(w.nodes.back().end);
  }
  for (;;) {
    const long node = find(k.node, end);
    if (!node) break;
    const long node_start = in.pos;
    const long node_end = end_of(node);
    if (!find(TDS_NODE_HEADER, node_end)) break;
    char nodename[NAME_CHARS + 1];
    read_string(nodename, NAME_CHARS, node_end);
    if (is_dummy(nodename)) {
      go(node_start);
      if (!find(TDS_NODE_INSTANCE, node_end)) break;
      read_string(nodename, NAME_CHARS, node_end);
    }
    go(node_start);
    if (in.bad) break;
    if (cached) {
      KeyframerNode n{node_start, node_end, {}};
      std::memcpy(n.name, nodename, NAME_CHARS + 1);
      w.nodes.push_back(n);
      w.first.try_emplace(name_key(nodename), w.nodes.size() - 1);
    }
    if (std::strncmp(nodename, name, NAME_CHARS) != 0) {
      go(node_end);
      continue;
    }
    if (const long len = find(k.track, node_end)) keys = read_keys(k, len, flags, count, store);
    break;
  }
  go(back);
  return keys;
}

// Opens name and walks to just past the keyframer header; returns the
// keyframer's end, or 0 (closed).
long open_keyframer(const char* name) {
  const long main_end = open_main(name);
  if (!main_end) return 0;
  const long kf = find(TDS_KEYFRAMER, main_end);
  const long kf_end = kf ? end_of(kf) : 0;
  const long header = kf ? find(TDS_KF_HEADER, kf_end) : 0;
  if (!header) {
    close_file();
    return 0;
  }
  go(end_of(header));
  return kf_end;
}

int camera_tracks(const char* file, zel_scene* scene) {
  zel_camera_tracks& t = scene->tracks;
  const long kf_end = open_keyframer(file);
  if (!kf_end) return ZEL_ERR;
  const char* name = scene->camera_name;
  zel_camera_tracks got = t;
  const auto track = [&](int* flags, int* count, int kind) {
    return read_track(name, flags, count, kind, kf_end, KeyStore::scene);
  };
  got.pos_keys =
      static_cast<zel_pos_key*>(track(&got.pos_flags, &got.pos_count, TDS_CAMERA_POSITION));
  got.roll_keys =
      static_cast<zel_roll_key*>(track(&got.roll_flags, &got.roll_count, TDS_CAMERA_ROLL));
  got.target_keys =
      static_cast<zel_pos_key*>(track(&got.target_flags, &got.target_count, TDS_TARGET_POSITION));
  bool ok = got.pos_keys && got.roll_keys && got.target_keys;
  const long range = ok ? find(TDS_KF_RANGE, kf_end) : 0;
  if (range) {
    const long end = end_of(range);
    got.start = static_cast<std::int32_t>(take(4, end));
    got.end = static_cast<std::int32_t>(take(4, end));
  }
  ok = ok && range && !in.bad;
  close_file();
  if (!ok) {
    zel_arena_free(got.pos_keys);
    zel_arena_free(got.roll_keys);
    zel_arena_free(got.target_keys);
    t.pos_keys = t.target_keys = nullptr;
    t.roll_keys = nullptr;
    t.pos_count = t.roll_count = t.target_count = 0;
    return ZEL_ERR;
  }
  t = got;
  return ZEL_OK;
}

int object_tracks(const char* file, zel_node* node) {
  // A node exists once however many scene copies share the list.
  zel_arena_free(node->pos_keys);
  zel_arena_free(node->rot_keys);
  node->pos_keys = nullptr;
  node->rot_keys = nullptr;
  node->pos_count = node->rot_count = 0;
  const long kf_end = open_keyframer(file);
  if (!kf_end) return ZEL_ERR;
  const char* name = node->object->name;
  int pos_flags = 0, pos_count = 0, rot_flags = 0, rot_count = 0;
  const auto track = [&](int* flags, int* count, int kind) {
    return read_track(name, flags, count, kind, kf_end, KeyStore::scene);
  };
  auto* pos = static_cast<zel_pos_key*>(track(&pos_flags, &pos_count, TDS_OBJECT_POSITION));
  auto* rot =
      pos ? static_cast<zel_rot_key*>(track(&rot_flags, &rot_count, TDS_OBJECT_ROTATION)) : nullptr;
  close_file();
  if (!pos || !rot) {
    zel_arena_free(pos);
    return ZEL_ERR;
  }
  node->pos_flags = pos_flags;
  node->pos_count = pos_count;
  node->pos_keys = pos;
  node->rot_flags = rot_flags;
  node->rot_count = rot_count;
  node->rot_keys = rot;
  return ZEL_OK;
}

// ---- Material text ----

// Appends printf-formatted text to a fixed line buffer (truncating).
struct Line {
  char text[160] = {};
  int used = 0;
  template <class... Args>
  void add(const char* format, Args... args) {
    const int room_left = static_cast<int>(sizeof text) - used;
    const int n = std::snprintf(text + used, static_cast<std::size_t>(room_left), format, args...);
    if (n > 0) used += n < room_left ? n : room_left - 1;
  }
};

// One material entry (its header just read) as a line; false for an entry
// without a name or with bad data.
bool material_line(long entry_len, Line& line) {
  const long end = end_of(entry_len);
  const long name_len = find(TDS_MATERIAL_NAME, end);
  if (!name_len) return false;
  char name[LIBRARY_NAME_CHARS + 1];
  read_string(name, LIBRARY_NAME_CHARS, end_of(name_len));
  line.add("M: %s", name);
  for (int n = 21 - static_cast<int>(std::strlen(name)); n > 0; n -= 8) line.add("\t");

  long from = in.pos;
  if (const long len = find(TDS_AMBIENT, end)) {
    if (const long clen = find(TDS_COLOUR_24, end_of(len))) {
      const long cend = end_of(clen);
      const unsigned r = take(1, cend), g = take(1, cend), b = take(1, cend);
      line.add("C: %i %i %i", static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
    }
  } else {
    go(from);
  }

  // Each map is searched from where the last one was found; a missing map
  // costs nothing to the maps after it.
  constexpr std::array<std::pair<int, char>, 3> maps = {
      {{TDS_TEXTURE_MAP, 'T'}, {TDS_BUMP_MAP, 'B'}, {TDS_REFLECTION_MAP, 'E'}}};
  for (const auto& [id, letter] : maps) {
    from = in.pos;
    if (const long len = find(id, end)) {
      const long map_end = end_of(len);
      if (const long flen = find(TDS_MAP_FILE, map_end)) {
        char file[MAP_NAME_CHARS + 1];
        read_string(file, MAP_NAME_CHARS, end_of(flen));
        line.add("\t%c: %s", letter, file);
      }
    } else {
      go(from);
    }
  }
  line.add("\n");
  return !in.bad;
}

// Registers block for one call and puts back whatever was registered before.
template <class Call>
int with_block(const void* block, std::size_t size, Call call) {
  const long before = mem_block_size(block);
  if (!mem_register_block(block, size)) return ZEL_ERR;
  fops_select(FOPS_MEMORY);
  const int result = call(static_cast<const char*>(block));
  fops_select(FOPS_DISK);
  if (before < 0) {
    mem_forget_block(block);
  } else {
    mem_register_block(block, static_cast<std::size_t>(before));
  }
  return result;
}

}  // namespace

long tds_expect_chunk(FileHandle h, int id) {
  if (!h) return 0;
  attach(h);
  return expect(id);
}

long tds_find_chunk(FileHandle h, int id, long scope) {
  if (!h || scope < 6) return 0;
  attach(h);
  return find(id, in.pos + scope - 6);
}

void tds_read_string(FileHandle h, char* buf, int max) {
  if (!buf || max < 0) return;
  if (!h) {
    buf[0] = 0;
    return;
  }
  attach(h);
  read_string(buf, max, LONG_MAX);
}

void* tds_read_track(FileHandle h, const char* name, int* flags, int* count, int kind, long scope) {
  if (!h || scope < 6) return nullptr;
  attach(h);
  return read_track(name, flags, count, kind, in.pos + scope - 6, KeyStore::malloc);
}

int zel_load_objects(const char* file, zel_scene* scene) {
  if (tds_read_objects(file, scene) == ZEL_OK) return ZEL_OK;
  return pack_read_objects(file, scene);
}

int tds_read_objects(const char* file, zel_scene* scene) {
  if (!scene) return ZEL_ERR;
  if (!open_main(file)) return ZEL_ERR;
  const int result = read_objects(scene);
  close_file();
  return result;
}

int tds_read_camera(const char* file, int which, zel_scene* scene) {
  if (which <= 0 || !scene) return ZEL_ERR;
  const long main_end = open_main(file);
  if (!main_end) return ZEL_ERR;
  const long editor = find(TDS_EDITOR, main_end);
  if (!editor) {
    close_file();
    return ZEL_ERR;
  }
  const long editor_end = end_of(editor);
  for (;;) {
    const long object = find(TDS_OBJECT, editor_end);
    if (!object) {
      close_file();
      zel_scene_free(scene);
      return ZEL_ERR;
    }
    const long end = end_of(object);
    read_string(scene->camera_name, NAME_CHARS, end);
    if (find(TDS_CAMERA, end) && --which == 0) {
      float v[7];
      for (float& x : v) x = take_float(end);
      const bool bad = in.bad;
      close_file();
      if (bad) return ZEL_ERR;
      for (int k = 0; k < 3; k++) {
        scene->camera[k] = v[k] * COORD_SCALE;
        scene->target_pos[k] = v[3 + k] * COORD_SCALE;
      }
      scene->roll = v[6] * ROLL_SCALE;
      return ZEL_OK;
    }
    if (in.bad) {
      close_file();
      return ZEL_ERR;
    }
    go(end);
  }
}

int tds_read_keyframes(const char* file, zel_scene* scene) {
  if (!scene) return ZEL_ERR;
  node_walk.live = true;
  node_walk.data = nullptr;
  int result = ZEL_ERR;
  if (camera_tracks(file, scene) == ZEL_OK) {
    if (scene->list) {
      for (zel_node* n = scene->list->first; n; n = n->next) object_tracks(file, n);
    }
    result = ZEL_OK;
  }
  node_walk.live = false;
  node_walk.nodes.clear();
  node_walk.first.clear();
  return result;
}

int mtl_write(const char* source, const char* path) {
  if (!open_file(source)) return 0;
  long end = 0;
  if (const long lib = expect(TDS_MATERIAL_LIBRARY)) {
    end = lib;
  } else {
    go(0);
    in.bad = false;
    if (const long main = expect(TDS_MAIN)) {
      in.limit = main;
      if (const long editor = find(TDS_EDITOR, main)) end = end_of(editor);
    }
  }
  if (!end) {
    close_file();
    return 0;
  }
  in.limit = end < in.limit ? end : in.limit;
  // Binary: the same bytes on every platform, no CR before each line feed.
  std::FILE* out = path ? std::fopen(path, "wb") : stdout;
  if (!out) {
    close_file();
    return 0;
  }
  int written = 0;
  for (;;) {
    const long entry = find(TDS_MATERIAL, end);
    if (!entry) break;
    const long entry_end = end_of(entry);
    Line line;
    const bool named = material_line(entry, line);
    if (in.bad) break;
    if (named) {
      std::fputs(line.text, out);
      written++;
    }
    go(entry_end);
  }
  // A line lost on a full disk must not pass for a complete text.
  bool complete = !std::ferror(out);
  complete = (path ? std::fclose(out) : std::fflush(out)) == 0 && complete;
  close_file();
  return complete ? written : -1;
}

int mem_load_objects(const void* block, std::size_t size, zel_scene* scene) {
  return with_block(block, size, [&](const char* name) { return zel_load_objects(name, scene); });
}

int mem_read_camera(const void* block, std::size_t size, int which, zel_scene* scene) {
  return with_block(block, size, [&](const char* name) { return tds_read_camera(name, which, scene); });
}

int mem_read_keyframes(const void* block, std::size_t size, zel_scene* scene) {
  return with_block(block, size, [&](const char* name) { return tds_read_keyframes(name, scene); });
}
