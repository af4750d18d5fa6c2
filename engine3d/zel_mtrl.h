#pragma once
// Texture store. A Texture is the address of its texel array: 256 rows of 256
// texels, texel (u, v) at element v·256 + u, the array on a 1024-byte
// boundary. Depth 8: bytes (palette index or grey level), followed by a
// 768-byte palette (256 × red, green, blue); 16: RGB565 words; 32: 0x00RRGGBB
// words. A hidden header in front of the texels holds the allocation start,
// the depth and a 13-byte name. Textures are shared through one registry of
// reference counts, searched by name and depth.
#include <cstdint>

#include "rasterizer.h"  // ZEL_TEXTURE_SIZE: texels per row and per column

using Texture = void*;

inline constexpr int ZEL_TEXNAME = 13;         // name bytes, terminating zero included
inline constexpr int ZEL_PALETTE_BYTES = 768;  // 8-bit textures only

// One registry entry.
struct zel_texref {
  zel_texref* next;
  Texture texture;
  int count;  // references, ≥ 1 while listed
};

// A new texture of depth bits per texel (8, 16 or 32): (depth + 7) / 8 bytes
// per texel; texels and palette uncleared, name all zero. Null on failure.
Texture zel_alloc_texture(int depth);
// Releases t's block; null does nothing.
void zel_free_texture(Texture t);
// Registers t with one reference, or adds one if already registered.
// The new count, or −1 for null or a failed allocation.
int zel_add_texture(Texture t);
// Drops one reference: the new count; 0 when it was the last (the entry is
// gone and the caller releases the texture); −1 for null or an unregistered
// texture (the caller must not release it).
int zel_del_texture(Texture t);
// The first registered texture whose name equals name over at most 13
// characters and whose depth is depth; null if none.
Texture zel_find_texture(const char* name, int depth);

// The hidden header's fields. t must come from zel_alloc_texture.
char* zel_texture_name(Texture t);  // ZEL_TEXNAME bytes, writable
int zel_texture_depth(Texture t);   // 8, 16 or 32
// The 768 bytes at texel offset 65,536: the palette at depth 8. At 16 and 32
// bits this area lies inside the texel array (the loader decodes into it).
std::uint8_t* zel_texture_palette(Texture t);

// The registry's first entry (null when empty), for inspection.
const zel_texref* zel_texture_registry();
