/*
 * Loads a counted list of packed objects into a scene through the current FileOps table. One
 * Reader carries the handle, offset and sticky error flag through the whole load; its limit is
 * measured before the first number is taken. Each record is checked against the bytes left, built
 * as a detached object, then added to the scene and initialised. The first failure ends the loop,
 * and the file is closed either way.
 */
#include "packed_objects.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "file_ops.h"

namespace {

constexpr int FLAG_MESH = 1;
constexpr int FLAG_TCOORDS = 2;
constexpr int FLAG_NORMALS = 4;
constexpr int FLAG_EXTRA1 = 8;
constexpr int FLAG_EXTRA6 = 16;
constexpr int NAME_BYTES = 10;

struct Reader {
  FileHandle h;
  long pos;    // offset of the next byte
  long limit;  // the data's size, LONG_MAX when unknown
  bool bad;    // the data ended inside a read
};

// Little-endian, low byte first: 34 12 gives 0x1234. Once bad is set every later call returns 0
// without reading, so callers may read a whole run and test bad once.
std::uint32_t take(Reader& r, int size) {
  std::uint32_t v = 0;
  for (int j = 0; j < size && !r.bad; j++) {
    const int c = fops_current->getc(r.h);
    if (c < 0) {
      r.bad = true;
      return 0;
    }
    v |= static_cast<std::uint32_t>(c) << (8 * j);
    r.pos++;
  }
  return r.bad ? 0 : v;
}

// Must run before the first take: the disk branch measures by seeking to the end and leaves the
// handle at offset 0, matching pos.
long data_size(const char* name, FileHandle h) {
  if (fops_current == &fops_memory) {
    const long size = mem_block_size(name);
    return size < 0 ? LONG_MAX : size;
  }
  if (fops_current->seek(h, 0, 2) != 0) return LONG_MAX;
  const long size = fops_current->tell(h);
  fops_current->seek(h, 0, 0);
  return size < 0 ? LONG_MAX : size;
}

// Reads one record into a new object (not yet in a scene); null for bad data,
// bad flags or no memory.
zel_obj* read_record(Reader& r, int index) {
  const int got_index = static_cast<int>(take(r, 2));
  char name[NAME_BYTES];
  for (char& c : name) c = static_cast<char>(take(r, 1));
  const int flags = static_cast<int>(take(r, 2));
  const int vc = static_cast<int>(take(r, 2));
  const int fc = static_cast<int>(take(r, 2));
  if (r.bad || got_index != index || !(flags & (FLAG_MESH | FLAG_EXTRA1))) return nullptr;

  // Refuse before allocating when the data cannot hold the record.
  long need = 12L * vc + 8L * fc;
  // With flags 3, 8 vertices and 12 faces: 96 + 96 + 32 = 224 bytes.
  if (flags & FLAG_TCOORDS) need += 4L * vc;
  if (flags & FLAG_NORMALS) need += 2 + 6L * vc;
  if (flags & FLAG_EXTRA1) need += vc;
  if (flags & FLAG_EXTRA6) need += 6L * vc;
  if (need > r.limit - r.pos) return nullptr;

  zel_obj* o = zel_alloc_object(vc, fc, flags & FLAG_TCOORDS);
  if (!o) return nullptr;
  if (flags & FLAG_NORMALS) {
    // The extra element keeps the request above zero bytes for an empty mesh, where calloc may
    // return null and look like exhausted memory.
    o->normal = static_cast<zel_fp*>(std::calloc(3 * static_cast<std::size_t>(vc) + 1, sizeof(zel_fp)));
    o->ncoord = static_cast<zel_fp*>(std::calloc(3 * static_cast<std::size_t>(vc) + 1, sizeof(zel_fp)));
    if (!o->normal || !o->ncoord) {
      zel_free_object(o);
      return nullptr;
    }
  }

  for (int i = 0; i < 3 * vc; i++) {
    o->vertex[i] = static_cast<zel_fp>(static_cast<std::int32_t>(take(r, 4))) * 256.0f;
  }
  if (flags & FLAG_TCOORDS) {
    for (int c = 0; c < 2; c++) {
      // All u values precede all v values in the file but interleave in memory: with c = 1, i = 2
      // lands in tcoord[5].
      for (int i = 0; i < vc; i++) {
        const int t = static_cast<std::int16_t>(take(r, 2));
        o->tcoord[2 * i + c] = static_cast<zel_fp>(t * 256);
      }
    }
  }
  if (flags & FLAG_NORMALS) {
    const int scale = static_cast<int>(take(r, 2));
    for (int i = 0; i < 3 * vc; i++) {
      const int n = static_cast<std::int16_t>(take(r, 2));
      // Unconverted with a zero scale; zel_init_object recomputes them anyway.
      if (scale != 0) o->normal[i] = static_cast<zel_fp>(n * 126 / scale);
    }
  }
  long extra = 0;
  if (flags & FLAG_EXTRA1) extra += vc;
  if (flags & FLAG_EXTRA6) extra += 6L * vc;
  if (extra > 0) {
    fops_current->seek(r.h, extra, 1);
    // Keeps pos in step with the seek, which bypasses take.
    r.pos += extra;
  }
  for (int f = 0; f < fc; f++) {
    int* s = o->face + f * ZEL_MAX_VPF;
    for (int k = 0; k < 4; k++) s[k] = static_cast<int>(take(r, 2));
    if (s[3] == s[2]) s[3] = -1;
  }
  if (r.bad) {
    zel_free_object(o);
    return nullptr;
  }
  std::memcpy(o->name, name, NAME_BYTES);
  return o;
}

}  // namespace

int pack_read_objects(const char* file, zel_scene* scene) {
  if (!file || !scene) return ZEL_ERR;
  Reader r{fops_current->open(file, "rb"), 0, LONG_MAX, false};
  if (!r.h) return ZEL_ERR;
  r.limit = data_size(file, r.h);
  const int count = static_cast<int>(take(r, 2));
  int result = r.bad ? ZEL_ERR : ZEL_OK;
  for (int i = 0; i < count && result == ZEL_OK; i++) {
    zel_obj* o = read_record(r, i);
    if (!o) {
      result = ZEL_ERR;
    } else if (zel_scene_add(scene, o, -1) != ZEL_OK) {
      // A refused object still belongs to this function.
      zel_free_object(o);
      result = ZEL_ERR;
    } else {
      zel_init_object(o);
    }
  }
  fops_current->close(r.h);
  return result;
}
