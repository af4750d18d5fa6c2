#pragma once
// Small IFF pictures built in memory for the decoder tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "iff.h"

namespace iff_fixture {

using Bytes = std::vector<uint8_t>;

struct Chunk {
  std::string name;  // four letters
  Bytes data;
};

inline void put_be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// FORM <type> with the chunks in order, each padded to an even length.
inline Bytes form(const char* type, const std::vector<Chunk>& chunks) {
  Bytes body(type, type + 4);
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.name.begin(), c.name.end());
    put_be32(body, static_cast<uint32_t>(c.data.size()));
    body.insert(body.end(), c.data.begin(), c.data.end());
    if (c.data.size() % 2) body.push_back(0);
  }
  Bytes out{'F', 'O', 'R', 'M'};
  put_be32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The 20 bytes of a BMHD: size, origin 0, planes, no mask, ByteRun1.
inline Bytes bmhd(int width, int height, int planes) {
  return {static_cast<uint8_t>(width >> 8),
          static_cast<uint8_t>(width),
          static_cast<uint8_t>(height >> 8),
          static_cast<uint8_t>(height),
          0,
          0,
          0,
          0,
          static_cast<uint8_t>(planes),
          0,
          1,
          0,
          0,
          0,
          10,
          11,
          static_cast<uint8_t>(width >> 8),
          static_cast<uint8_t>(width),
          static_cast<uint8_t>(height >> 8),
          static_cast<uint8_t>(height)};
}

// A palette of `entries` colours whose bytes differ from each other.
inline Bytes cmap(int entries) {
  Bytes out;
  for (int i = 0; i < entries; ++i) {
    out.push_back(static_cast<uint8_t>(i * 7 + 1));
    out.push_back(static_cast<uint8_t>(255 - i));
    out.push_back(static_cast<uint8_t>(i * 3 + 100));
  }
  return out;
}

// ByteRun1: runs of three or more equal bytes as repeats, the rest literal.
inline Bytes pack(const Bytes& raw) {
  Bytes out;
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t run = 1;
    while (i + run < raw.size() && run < 128 && raw[i + run] == raw[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
      out.push_back(raw[i]);
      i += run;
      continue;
    }
    std::size_t lit = 0;
    while (i + lit < raw.size() && lit < 128) {
      if (i + lit + 2 < raw.size() && raw[i + lit] == raw[i + lit + 1] &&
          raw[i + lit] == raw[i + lit + 2])
        break;
      ++lit;
    }
    out.push_back(static_cast<uint8_t>(lit - 1));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(i),
               raw.begin() + static_cast<std::ptrdiff_t>(i + lit));
    i += lit;
  }
  return out;
}

// A chunky picture with flat areas and detail, values over all 8 bits.
inline Bytes chunky(int width, int height, int planes = 8) {
  Bytes out;
  const int mask = (1 << planes) - 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.push_back(static_cast<uint8_t>((x < width / 4 ? 17 : x * 37 + y * 11 + x * y) & mask));
  return out;
}

// Chunky bytes to ILBM rows: per row, plane 0 first, leftmost pixel in bit 7.
inline Bytes planar(const Bytes& pixels, int width, int height, int planes) {
  const int row_bytes = width / 8;
  Bytes out(static_cast<std::size_t>(row_bytes * planes * height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int p = 0; p < planes; ++p)
        if (pixels[static_cast<std::size_t>(y * width + x)] >> p & 1)
          out[static_cast<std::size_t>((y * planes + p) * row_bytes + x / 8)] |=
              static_cast<uint8_t>(0x80 >> (x % 8));
  return out;
}

inline Bytes pbm_file(int width, int height, const Bytes& pixels) {
  return form("PBM ", {{"BMHD", bmhd(width, height, 8)},
                       {"CMAP", cmap(256)},
                       {"DPPS", Bytes(110, 0)},
                       {"CRNG", {0, 0, 0x0A, 0xAA, 0, 1, 0, 0}},
                       {"BODY", pack(pixels)}});
}

inline Bytes ilbm_file(int width, int height, int planes, const Bytes& pixels) {
  return form("ILBM", {{"BMHD", bmhd(width, height, planes)},
                       {"CMAP", cmap(1 << planes)},
                       {"BODY", pack(planar(pixels, width, height, planes))}});
}

}  // namespace iff_fixture
