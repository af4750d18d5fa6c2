// 3D Studio writer and the reader walk.
#include "scene_3ds.h"

#include <cstring>
#include <initializer_list>

namespace {

// Turns a Scene into the nested chunks of a 3D Studio file, and walks a finished file to collect
// what a reader would find there. The writing functions share one Writer and append to its byte
// buffer: each chunk opens with a zero length, takes its payload and child chunks, and gets its
// real length when closed, so each open needs its close after the last child. The walk shares one
// Walk, whose position the searches move, so functions save and restore it around lookups. Read
// errors are kept in the Walk and checked at intervals, not after each read.
class Writer {
 public:
  std::vector<std::uint8_t> bytes;

  void u8(std::uint8_t v) { bytes.push_back(v); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void f32(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void vec(Vec3 v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  void str(const std::string& s) {
    for (char c : s) u8(static_cast<std::uint8_t>(c));
    u8(0);
  }
  // Opens a chunk; close() patches its length.
  std::size_t open(std::uint16_t id) {
    // The result is an offset and not a pointer, because later pushes may reallocate the buffer
    // while the chunk is still open.
    const std::size_t at = bytes.size();
    u16(id);
    u32(0);
    return at;
  }
  void close(std::size_t at) {
    const auto len = static_cast<std::uint32_t>(bytes.size() - at);
    // The length field sits two bytes in, after the id, and counts the header too: an empty chunk
    // gets 6, and one with three payload bytes gets 9.
    for (int k = 0; k < 4; ++k) bytes[at + 2 + k] = static_cast<std::uint8_t>(len >> (8 * k));
  }
};

void colour24(Writer& w, std::uint16_t id, const std::array<std::uint8_t, 3>& c) {
  const auto ch = w.open(id);
  for (auto b : c) w.u8(b);
  w.close(ch);
}

void map_chunk(Writer& w, std::uint16_t id, const std::string& file) {
  const auto m = w.open(id);
  const auto pct = w.open(0x0030);
  w.u16(100);
  w.close(pct);
  const auto name = w.open(0xA300);
  w.str(file);
  w.close(name);
  w.close(m);
}

// The map chunks are written only for non-empty file names, so a plain material has none.
void material(Writer& w, const SceneMaterial& m) {
  const auto entry = w.open(0xAFFF);
  const auto name = w.open(0xA000);
  // Integer division rounds down, so a colour of 42, 32, 26 gives a dim one of 10, 8, 6.
  w.str(m.name);
  w.close(name);
  const std::array<std::uint8_t, 3> dim = {static_cast<std::uint8_t>(m.colour[0] / 4),
                                          static_cast<std::uint8_t>(m.colour[1] / 4),
                                          static_cast<std::uint8_t>(m.colour[2] / 4)};
  // The demo's material converter takes the ambient chunk's linear colour.
  const auto amb = w.open(0xA010);
  colour24(w, 0x0012, m.colour);
  colour24(w, 0x0011, dim);
  w.close(amb);
  const auto dif = w.open(0xA020);
  colour24(w, 0x0011, m.colour);
  w.close(dif);
  const auto shine = w.open(0xA030);
  colour24(w, 0x0011, {230, 230, 230});
  w.close(shine);
  // An empty chunk of six bytes: its presence alone is the flag.
  if (m.two_sided) w.close(w.open(0xA081));
  if (!m.texture.empty()) map_chunk(w, 0xA200, m.texture);
  if (!m.reflection.empty()) map_chunk(w, 0xA220, m.reflection);
  w.close(entry);
}

// The name stands directly after the object header, before any child chunk, because the walk reads
// it there and starts searching behind it. Counts are 16-bit and the walk reads them as signed, so
// a mesh has to stay within 32767 vertices and 32767 faces.
void mesh_object(Writer& w, const SceneObject& o) {
  const auto obj = w.open(0x4000);
  w.str(o.name);
  const auto tri = w.open(0x4100);
  const auto vl = w.open(0x4110);
  w.u16(static_cast<std::uint16_t>(o.mesh.vertex.size()));
  for (const Vec3& v : o.mesh.vertex) w.vec(v);
  w.close(vl);
  if (!o.mesh.uv.empty()) {
    const auto ml = w.open(0x4140);
    // The walk skips this count and reads one pair per vertex, so a mapped mesh needs exactly as
    // many uv entries as vertices.
    w.u16(static_cast<std::uint16_t>(o.mesh.uv.size()));
    for (const auto& uv : o.mesh.uv) {
      w.f32(uv[0]);
      w.f32(uv[1]);
    }
    w.close(ml);
  }
  // The axes are the identity and the vertices above go out unchanged; only the origin differs
  // from object to object.
  const auto mm = w.open(0x4160);
  w.vec({1, 0, 0});
  w.vec({0, 1, 0});
  w.vec({0, 0, 1});
  w.vec(o.origin);
  w.close(mm);
  const auto fl = w.open(0x4120);
  w.u16(static_cast<std::uint16_t>(o.mesh.face.size()));
  for (const auto& f : o.mesh.face) {
    w.u16(f[0]);
    w.u16(f[1]);
    w.u16(f[2]);
    w.u16(7);  // all three edges visible
  }
  // The reader takes only the first material group, right after the faces.
  const auto mg = w.open(0x4130);
  w.str(o.material);
  w.u16(static_cast<std::uint16_t>(o.mesh.face.size()));
  for (std::size_t k = 0; k < o.mesh.face.size(); ++k) w.u16(static_cast<std::uint16_t>(k));
  w.close(mg);
  // The face chunk closes after the material group, which makes the group its child. read_mesh
  // relies on this when it looks for the group straight after the last face.
  w.close(fl);
  w.close(tri);
  w.close(obj);
}

// Each bit announces one float from spline_values, which writes them in ascending bit order. With
// only a bias set the flags are 4 and a single float follows. Change the two functions together,
// since read_track skips one float for each set bit.
std::uint16_t spline_flags(const PosKey& k) {
  return static_cast<std::uint16_t>((k.tension != 0 ? 1 : 0) | (k.continuity != 0 ? 2 : 0) | (k.bias != 0 ? 4 : 0));
}
void spline_values(Writer& w, const PosKey& k) {
  if (k.tension != 0) w.f32(k.tension);
  if (k.continuity != 0) w.f32(k.continuity);
  if (k.bias != 0) w.f32(k.bias);
}

// Fourteen bytes in all: two of flags, eight of filler and a four-byte key count. read_track steps
// over exactly this shape.
void track_header(Writer& w, std::size_t keys) {
  w.u16(0);  // no looping: the scenes' cycles close on their own keys
  for (int k = 0; k < 8; ++k) w.u8(0);
  w.u32(static_cast<std::uint32_t>(keys));
}

// A track of one key at frame 0.
void constant_track(Writer& w, std::uint16_t id, std::initializer_list<float> values) {
  const auto t = w.open(id);
  track_header(w, 1);
  w.u32(0);
  w.u16(0);
  for (float v : values) w.f32(v);
  w.close(t);
}

void pos_track(Writer& w, const std::vector<PosKey>& keys) {
  const auto t = w.open(0xB020);
  track_header(w, keys.size());
  for (const PosKey& k : keys) {
    w.u32(static_cast<std::uint32_t>(k.frame));
    w.u16(spline_flags(k));
    spline_values(w, k);
    w.vec(k.p);
  }
  w.close(t);
}

// A parent of -1 is stored as 0xFFFF, which the walk's signed read turns back into -1. The walk
// compares only the first ten characters of names, so object names must differ within them.
void node_header(Writer& w, int id, const std::string& name, int parent) {
  const auto nid = w.open(0xB030);
  w.u16(static_cast<std::uint16_t>(id));
  w.close(nid);
  const auto hdr = w.open(0xB010);
  w.str(name);
  w.u16(0x4000);
  w.u16(0);
  w.u16(static_cast<std::uint16_t>(parent));
  w.close(hdr);
}

constexpr int kFirstObjectNode = 2;  // after the camera and its target

// An object's position keys in world units; its mesh is stored where the
// first key puts it.
std::vector<PosKey> world_keys(const SceneObject& o) {
  // The fallback key means the list is never empty, so callers may use front() without a test.
  return o.pos.empty() ? std::vector<PosKey>{{0, o.origin}} : o.pos;
}

// Node numbers are the object's index plus two: object 0 becomes node 2, and a child of it stores
// 2 as its parent.
void object_node(Writer& w, const Scene& s, int index) {
  const SceneObject& o = s.objects[index];
  const auto node = w.open(0xB002);
  node_header(w, kFirstObjectNode + index, o.name, o.parent < 0 ? -1 : kFirstObjectNode + o.parent);
  const auto piv = w.open(0xB013);
  w.vec({0, 0, 0});
  w.close(piv);
  // Readers place a child's keys in its parent's frame, which sits at the
  // parent's first key. The demo moves a mesh by the difference from its
  // first key only, so it draws the same either way.
  std::vector<PosKey> pos = world_keys(o);
  if (o.parent >= 0) {
    // The base comes from the parent's world key, not from the relative key written for it, so one
    // subtraction is enough at any depth. A child at (7.2, 1.75, 1.5) under a parent at (5, 0,
    // 0.8) is written as (2.2, 1.75, 0.7).
    const Vec3 base = world_keys(s.objects[o.parent]).front().p;
    for (PosKey& k : pos) k.p = k.p - base;
  }
  pos_track(w, pos);
  const auto rt = w.open(0xB021);
  // An object without rotation still gets a track, with one key of zero angle about z.
  const std::vector<RotKey> rot = o.rot.empty() ? std::vector<RotKey>{{0, 0, {0, 0, 1}}} : o.rot;
  track_header(w, rot.size());
  for (const RotKey& k : rot) {
    w.u32(static_cast<std::uint32_t>(k.frame));
    w.u16(0);
    w.f32(k.angle);
    // The demo builds a key's turn from three angles and turns about x the
    // other way round: mirror x so the scene moves as built.
    w.vec({-k.axis.x, k.axis.y, k.axis.z});
  }
  w.close(rt);
  constant_track(w, 0xB022, {1, 1, 1});  // scale
  w.close(node);
}

// The header chunk has to come first, because keyframer_nodes takes everything after it as the
// node area.
void keyframer(Writer& w, const Scene& s) {
  const auto kf = w.open(0xB000);
  const auto hdr = w.open(0xB00A);
  w.u16(5);
  w.str("SYKSY");
  w.u32(static_cast<std::uint32_t>(s.end));
  w.close(hdr);
  const auto range = w.open(0xB008);
  w.u32(static_cast<std::uint32_t>(s.start));
  w.u32(static_cast<std::uint32_t>(s.end));
  w.close(range);
  const auto cur = w.open(0xB009);
  w.u32(static_cast<std::uint32_t>(s.start));
  w.close(cur);

  const auto cam = w.open(0xB003);
  node_header(w, 0, s.camera.name, -1);
  pos_track(w, s.camera.pos);
  // The lens must not be zero; a lens of 48 gives 50 degrees.
  constant_track(w, 0xB023, {2400.0f / s.camera.lens});  // field of view in degrees, from the lens
  const auto roll = w.open(0xB024);
  track_header(w, s.camera.roll.size());
  for (const RollKey& k : s.camera.roll) {
    w.u32(static_cast<std::uint32_t>(k.frame));
    w.u16(0);
    w.f32(k.degrees);
  }
  w.close(roll);
  w.close(cam);

  const auto tgt = w.open(0xB004);
  // The target carries the camera's name, so the walk looks up both nodes by one name and tells
  // them apart by chunk id.
  node_header(w, 1, s.camera.name, -1);
  pos_track(w, s.camera.target);
  w.close(tgt);

  for (std::size_t i = 0; i < s.objects.size(); ++i) object_node(w, s, static_cast<int>(i));
  // Omni lights, after the objects so their node numbers stay as they were.
  const int first_light = kFirstObjectNode + static_cast<int>(s.objects.size());
  for (std::size_t i = 0; i < s.lights.size(); ++i) {
    const auto ln = w.open(0xB005);
    node_header(w, first_light + static_cast<int>(i), s.lights[i].name, -1);
    pos_track(w, {{0, s.lights[i].pos}});
    const auto& c = s.lights[i].colour;
    constant_track(w, 0xB025, {c[0], c[1], c[2]});
    w.close(ln);
  }
  w.close(kf);
}

// The camera needs at least one position key and one target key, since front() is taken of both;
// only the roll may be empty. The camera object precedes the meshes, so the walk meets it as the
// first named object.
void editor(Writer& w, const Scene& s) {
  const auto ed = w.open(0x3D3D);
  const auto ver = w.open(0x3D3E);
  w.u32(3);
  w.close(ver);
  for (const SceneMaterial& m : s.materials) material(w, m);
  const auto scale = w.open(0x0100);
  w.f32(1.0f);
  w.close(scale);

  const auto cobj = w.open(0x4000);
  w.str(s.camera.name);
  const auto cam = w.open(0x4700);
  w.vec(s.camera.pos.front().p);
  w.vec(s.camera.target.front().p);
  w.f32(s.camera.roll.empty() ? 0.0f : s.camera.roll.front().degrees);
  w.f32(s.camera.lens);
  w.close(cam);
  w.close(cobj);

  for (const SceneObject& o : s.objects) mesh_object(w, o);

  for (const SceneLight& l : s.lights) {
    const auto lobj = w.open(0x4000);
    w.str(l.name);
    const auto lt = w.open(0x4600);
    w.vec(l.pos);
    const auto col = w.open(0x0010);
    for (float c : l.colour) w.f32(c);
    w.close(col);
    w.close(lt);
    w.close(lobj);
  }

  const auto amb = w.open(0x2100);
  const auto col = w.open(0x0010);
  for (int k = 0; k < 3; ++k) w.f32(0.1f);
  w.close(col);
  w.close(amb);
  w.close(ed);
}

}  // namespace

std::vector<std::uint8_t> write_3ds(const Scene& scene) {
  Writer w;
  const auto main = w.open(0x4D4D);
  const auto ver = w.open(0x0002);
  w.u32(3);
  w.close(ver);
  keyframer(w, scene);
  editor(w, scene);
  w.close(main);
  // The buffer is a member of a local, which a plain return would copy; the move hands it over.
  return std::move(w.bytes);
}

namespace {

// The demo reader's file position and searches, over the file's bytes only:
// a read outside them is recorded instead of performed.
class Walk {
 public:
  explicit Walk(const std::vector<std::uint8_t>& f) : file(f) {}
  // Held by reference, so the vector must outlive the Walk.
  const std::vector<std::uint8_t>& file;
  long pos = 0;
  std::string error;

  // Only the first bad position is recorded. The position still advances and zero is returned, so
  // callers can finish a run of reads and test the error once afterwards.
  int byte() {
    if (pos < 0 || pos >= static_cast<long>(file.size())) {
      if (error.empty()) error = "read outside the file at " + std::to_string(pos);
      ++pos;
      return 0;
    }
    return file[static_cast<std::size_t>(pos++)];
  }
  std::uint32_t u16() {
    // The low byte is read in its own statement, because the order of two reads within one
    // expression is not fixed. s32 does the same with its halves.
    const int lo = byte();
    return static_cast<std::uint32_t>(lo | byte() << 8);
  }
  std::int32_t s16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t s32() {
    const std::uint32_t lo = u16();
    return static_cast<std::int32_t>(lo | u16() << 16);
  }
  float f32() {
    const auto v = static_cast<std::uint32_t>(s32());
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  long expect(int id) { return static_cast<int>(u16()) == id ? s32() : 0; }
  // Scans sibling chunks from the current position and, on a match, stops just behind that chunk's
  // header and returns its full length. Callers usually pass a parent's whole length, whose own 6
  // header bytes remain as slack after the last child. A chunk that uses up the budget exactly
  // counts as not found, even if its id matches. A scope of 0 finds nothing, so a failed search
  // can be fed into the next one and tested later.
  long find(int id, long scope) {
    long remaining = scope;
    // Past the end every read gives zero, and a zero length would never shrink the budget; the
    // error test ends the loop there.
    while (remaining > 0 && error.empty()) {
      const int cid = static_cast<int>(u16());
      const long len = s32();
      remaining -= len;
      if (remaining == 0) return 0;
      if (cid == id) return len;
      pos += len - 6;
    }
    return 0;
  }
  std::string string(int max) {
    std::string s;
    for (;;) {
      const int c = byte();
      if (c == 0 || c == 10 || c == 13 || c == 9) break;
      // Characters beyond the limit are dropped but still consumed, so the position always ends up
      // behind the terminator.
      if (static_cast<int>(s.size()) < max) s += static_cast<char>(c);
    }
    return s;
  }
};

bool same10(const std::string& a, const std::string& b) { return a.substr(0, 10) == b.substr(0, 10); }

// Expects the position just behind the mesh chunk's header. Each lookup restarts from there, so
// the child chunks may come in any order.
void read_mesh(Walk& r, long mesh_len, WalkObject& o) {
  const long body = r.pos;
  r.find(0x4110, mesh_len);
  o.vertices = r.s16();
  const long vpos = r.pos;
  r.pos = body;
  const long fl = r.find(0x4120, mesh_len);
  o.faces = r.s16();
  const long fpos = r.pos;
  r.pos = body;
  const long ml = r.find(0x4140, mesh_len);
  o.mapped = ml != 0;
  const long mpos = r.pos + 2;
  r.pos = vpos;
  for (int k = 0; k < 3 * o.vertices; ++k) o.vertex.push_back(r.f32());
  r.pos = fpos;
  for (int f = 0; f < o.faces; ++f) {
    for (int k = 0; k < 3; ++k) o.face.push_back(r.s16());
    r.u16();
  }
  // What is left of the face chunk's length is 8 bytes of header and count plus the group. With
  // 100 faces and a 214-byte group, the length is 1022 and the scope 222; 8 remain after the
  // group, so find does not reject it as an exact fit.
  if (r.find(0x4130, fl - 8L * o.faces)) o.material = r.string(16);
  if (o.mapped) {
    r.pos = mpos;
    for (int k = 0; k < 2 * o.vertices; ++k) o.uv.push_back(r.f32());
  }
  r.pos = body;
  if (r.find(0x4160, mesh_len))
    for (float& m : o.mesh_matrix) m = r.f32();
}

// One track of the node named `name`: its key count, or −1 when not found.
int read_track(Walk& r, const std::string& name, int node_id, int track_id, int values, long scope) {
  // Restored on the way out, so callers can look up several tracks from one starting point.
  const long back = r.pos;
  int count = -1;
  for (;;) {
    const long node = r.find(node_id, scope);
    if (!node) break;
    const long start = r.pos;
    if (!r.find(0xB010, node)) break;
    const std::string n = r.string(10);
    // After a name mismatch the search resumes inside the rejected node: its children are passed
    // over like siblings until the next node header comes up.
    r.pos = start;
    if (!same10(n, name)) {
      scope -= node;
      continue;
    }
    if (!r.find(track_id, node)) break;
    r.s16();
    r.pos += 8;
    const int keys = r.s16();
    // The count was read from its low half; this skips the high half.
    r.pos += 2;
    for (int k = 0; k < keys; ++k) {
      r.s32();
      const std::uint32_t flags = r.u16();
      for (std::uint32_t bit = 1; bit <= 16; bit <<= 1)
        if (flags & bit) r.f32();
      // The values are discarded, but reading them records an error if the track runs outside the
      // file.
      for (int v = 0; v < values; ++v) r.f32();
    }
    count = keys;
    break;
  }
  r.pos = back;
  return count;
}

// The keyframer's node area, positioned just after its header: the scope.
long keyframer_nodes(Walk& r) {
  r.pos = 0;
  const long main = r.expect(0x4D4D);
  const long kf = r.find(0xB000, main);
  const long hdr = r.find(0xB00A, kf);
  if (!main || !kf || !hdr) return 0;
  // The search left the position 6 bytes into the header chunk. For a header of 18 bytes, 12 more
  // lead to the first chunk after it.
  r.pos += hdr - 6;
  return kf - hdr;
}

}  // namespace

WalkResult walk_3ds(const std::vector<std::uint8_t>& file) {
  WalkResult res;
  Walk r(file);
  // A recorded read error takes precedence over the given reason, so callers that know only that a
  // read failed pass an empty text.
  auto fail = [&](const std::string& why) {
    res.error = r.error.empty() ? why : r.error;
    return res;
  };

  // The camera: the first named object with a camera chunk.
  const long main = r.expect(0x4D4D);
  long editor = r.find(0x3D3D, main);
  if (!main || !editor) return fail("no editor");
  for (;;) {
    const long obj = r.find(0x4000, editor);
    if (!obj || !r.error.empty()) return fail("no camera");
    const long start = r.pos;
    const std::string name = r.string(10);
    if (r.find(0x4700, obj)) {
      res.camera = name;
      for (float& v : res.camera_chunk) v = r.f32();
      break;
    }
    // Start lies behind the object's 6-byte header, so this lands on the next chunk, and the
    // budget shrinks by the object just passed.
    r.pos = start + obj - 6;
    editor -= obj;
  }

  // The objects, in keyframer order.
  r.pos = 0;
  r.expect(0x4D4D);
  // Searched again because the camera loop has used up part of the editor's budget.
  editor = r.find(0x3D3D, main);
  const long editor_start = r.pos;
  r.pos = 6;
  const long kf = r.find(0xB000, main);
  const long hdr = r.find(0xB00A, kf);
  if (!kf || !hdr) return fail("no keyframer");
  long scan = r.pos + hdr - 6;
  for (;;) {
    r.pos = scan;
    if (!r.find(0xB002, kf)) break;
    if (!r.error.empty()) return fail("");
    // The next round starts behind this node's header and passes through its children to reach the
    // following node.
    const long node_start = scan = r.pos;
    if (!r.find(0xB010, kf)) return fail("node without header");
    WalkObject o;
    const std::string node_name = r.string(10);
    // Skips the header's two flag words to reach the parent number.
    r.pos += 4;
    o.parent = r.s16();
    r.pos = node_start;
    if (!r.find(0xB013, kf)) return fail("node without pivot");
    long objpos = editor_start;
    for (;;) {
      r.pos = objpos;
      const long obj = r.find(0x4000, editor);
      if (!obj || !r.error.empty()) return fail("no object for node " + node_name);
      const long start = r.pos;
      o.name = r.string(10);
      const long mesh = r.find(0x4100, obj);
      // Both tests are needed: an object with the right name but no mesh, such as a camera or
      // light, is passed over.
      if (mesh && same10(o.name, node_name)) {
        read_mesh(r, mesh, o);
        break;
      }
      objpos = start - 6 + obj;
    }
    if (!r.error.empty()) return fail("");
    res.objects.push_back(std::move(o));
  }
  if (!r.error.empty()) return fail("");

  // The tracks.
  long scope = keyframer_nodes(r);
  // A missing track leaves -1 in the result and does not fail the walk.
  res.cam_pos_keys = read_track(r, res.camera, 0xB003, 0xB020, 3, scope);
  res.cam_roll_keys = read_track(r, res.camera, 0xB003, 0xB024, 1, scope);
  res.cam_target_keys = read_track(r, res.camera, 0xB004, 0xB020, 3, scope);
  if (!r.find(0xB008, scope)) return fail("no frame range");
  res.start = r.s32();
  res.end = r.s32();
  for (WalkObject& o : res.objects) {
    // Set anew for each object, because the frame range search above moved the position.
    scope = keyframer_nodes(r);
    o.pos_keys = read_track(r, o.name, 0xB002, 0xB020, 3, scope);
    o.rot_keys = read_track(r, o.name, 0xB002, 0xB021, 4, scope);
  }
  if (!r.error.empty()) return fail("");
  return res;
}
