#pragma once
// A tiny 3D Studio chunk writer for the reader's tests, and a registered
// heap block holding exactly a file's bytes (so the sanitizer sees any read
// past its end).
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "file_ops.h"

namespace tds_fixture {

using Bytes = std::vector<std::uint8_t>;

inline Bytes le(std::uint32_t v, int n) {
  Bytes b;
  for (int i = 0; i < n; i++) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return b;
}
inline Bytes u8(int v) { return le(static_cast<std::uint32_t>(v), 1); }
inline Bytes u16(int v) { return le(static_cast<std::uint32_t>(v), 2); }
inline Bytes u32(std::uint32_t v) { return le(v, 4); }
inline Bytes f32(float v) { return le(std::bit_cast<std::uint32_t>(v), 4); }
inline Bytes zeros(int n) { return Bytes(static_cast<std::size_t>(n), 0); }
inline Bytes str(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
inline Bytes cat(const std::vector<Bytes>& parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
inline Bytes floats(std::initializer_list<float> v) {
  Bytes b;
  for (float x : v) {
    const Bytes f = f32(x);
    b.insert(b.end(), f.begin(), f.end());
  }
  return b;
}

// A chunk: id, length counting the 6 header bytes, body.
inline Bytes chunk(int id, const Bytes& body) {
  return cat({u16(id), u32(static_cast<std::uint32_t>(body.size() + 6)), body});
}
inline Bytes chunk(int id, std::initializer_list<Bytes> parts) { return chunk(id, cat(parts)); }

using Vec3 = std::array<float, 3>;
using Face = std::array<int, 4>;  // three vertex indices and the face flags

inline Bytes vertex_list(const std::vector<Vec3>& v) {
  Bytes b = u16(static_cast<int>(v.size()));
  for (const Vec3& p : v) b = cat({b, floats({p[0], p[1], p[2]})});
  return chunk(0x4110, b);
}
// Face list with an optional material group.
inline Bytes face_list(const std::vector<Face>& faces, const std::string& material = "") {
  Bytes b = u16(static_cast<int>(faces.size()));
  for (const Face& f : faces) b = cat({b, u16(f[0]), u16(f[1]), u16(f[2]), u16(f[3])});
  if (!material.empty()) b = cat({b, chunk(0x4130, {str(material), u16(0)})});
  return chunk(0x4120, b);
}
inline Bytes mapping(const std::vector<std::array<float, 2>>& uv) {
  Bytes b = u16(static_cast<int>(uv.size()));
  for (const auto& t : uv) b = cat({b, floats({t[0], t[1]})});
  return chunk(0x4140, b);
}
inline Bytes mesh_matrix(const std::array<float, 12>& m) {
  Bytes b;
  for (float x : m) b = cat({b, f32(x)});
  return chunk(0x4160, b);
}
inline Bytes named_object(const std::string& name, std::initializer_list<Bytes> parts) {
  return chunk(0x4000, cat({str(name), cat(parts)}));
}
inline Bytes camera(Vec3 pos, Vec3 target, float bank, float lens = 50.0f) {
  return chunk(0x4700, floats({pos[0], pos[1], pos[2], target[0], target[1], target[2], bank, lens}));
}

inline Bytes node_header(const std::string& name, int parent) {
  return chunk(0xB010, {str(name), u16(0x4000), u16(0), u16(parent)});
}
inline Bytes pivot(Vec3 p) { return chunk(0xB013, floats({p[0], p[1], p[2]})); }
inline Bytes instance(const std::string& name) { return chunk(0xB011, str(name)); }

// One track key: spline flag bits 1..16 each followed by a float, in order.
struct Key {
  int frame;
  int spline;                 // bits 1 tension, 2 continuity, 4 bias, 8 ease to, 16 ease from
  std::vector<float> extras;  // one per set bit
  std::vector<float> value;   // 3 position, 1 roll (degrees), 4 rotation (radians, axis)
};
inline Bytes track(int id, int flags, const std::vector<Key>& keys, int count = -1) {
  Bytes b = cat({u16(flags), zeros(8), u32(static_cast<std::uint32_t>(count < 0 ? keys.size() : count))});
  for (const Key& k : keys) {
    b = cat({b, u32(static_cast<std::uint32_t>(k.frame)), u16(k.spline)});
    for (float e : k.extras) b = cat({b, f32(e)});
    for (float v : k.value) b = cat({b, f32(v)});
  }
  return chunk(id, b);
}
inline Bytes position_track(const std::vector<Key>& keys, int flags = 0) { return track(0xB020, flags, keys); }
inline Bytes rotation_track(const std::vector<Key>& keys, int flags = 0) { return track(0xB021, flags, keys); }
inline Bytes roll_track(const std::vector<Key>& keys, int flags = 0) { return track(0xB024, flags, keys); }

inline Bytes kf_header() { return chunk(0xB00A, {u16(5), str("MAXSCENE"), u16(100)}); }
inline Bytes frame_range(int start, int end) {
  return chunk(0xB008, {u32(static_cast<std::uint32_t>(start)), u32(static_cast<std::uint32_t>(end))});
}

// The bytes copied into a heap block of exactly their size and registered
// with the memory table for the block's life.
struct Block {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size;
  explicit Block(const Bytes& b) : data(new std::uint8_t[b.empty() ? 1 : b.size()]), size(b.size()) {
    if (!b.empty()) std::memcpy(data.get(), b.data(), b.size());
    mem_register_block(data.get(), size);
  }
  ~Block() { mem_forget_block(data.get()); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  const char* name() const { return reinterpret_cast<const char*>(data.get()); }
};

}  // namespace tds_fixture
