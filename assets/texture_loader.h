#pragma once
// Texture loader: an IFF picture or a JPEG image of any size, read through the
// current FileOps table, becomes a 256 × 256 Texture at 8, 16 or 32 bits.
// The picture is resampled by nearest texel: texel (c, r) is pixel
// ((c · min(w, 256)) >> 8, (r · min(h, 256)) >> 8), so smaller pictures are
// stretched and larger ones keep their top-left 256 × 256 pixels.
// Depth 8 keeps palette indices (JPEG: grey levels with a grey-ramp palette);
// 16 gives RGB565, 32 gives 0x00RRGGBB. Nothing is printed on failure.
#include <cstddef>
#include <cstdint>

#include "zel_mtrl.h"

// File kinds, from the first two bytes read as one little-endian number.
inline constexpr int ZEL_FILE_IFF = 0;        // "FO"
inline constexpr int ZEL_FILE_JPEG = 1;       // FF D8
inline constexpr int ZEL_FILE_MATERIAL = 2;   // "M:"
inline constexpr int ZEL_FILE_3DS = 3;        // "MM"
inline constexpr int ZEL_FILE_3DS_MLI = 4;    // AA 3D, material library
inline constexpr int ZEL_FILE_3DS_MAT = 5;    // FF 3D, material file
inline constexpr int ZEL_FILE_3DS_PRJ = 6;    // C2 3D, project file
inline constexpr int ZEL_FILE_UNKNOWN = 7;    // anything else, or not openable

// Pictures with more pixels than this are refused (bounds the work buffers).
inline constexpr long ZEL_MAX_PICTURE_PIXELS = 1L << 24;

// Kind 0..7 of the file or block `name`, opened through the current table.
int zel_file_kind(const char* name);

// A new texture from the picture `name` (current table), or null: depth not
// 8, 16 or 32, not an IFF or JPEG, an unreadable header, an empty or too large
// picture, a JPEG of other than 1 or 3 components, or no memory. A decode that
// fails after a good header still gives a texture (of what was decoded, the
// rest 0). With the disk table current, t's name is the first 12 characters
// of `name`; pictures from memory blocks are left unnamed.
Texture zel_load_texture(const char* name, int depth);

// The registered texture of that name and depth, else zel_load_texture from
// disk (the disk table is current only around the load). Null on failure.
// The result is not registered here.
Texture zel_get_texture(const char* name, int depth);

// Converts count palette indices to 16- or 32-bit texels through the 768-byte
// palette (R, G, B per entry); other depths do nothing. Works from the last
// index to the first, so texels may start at the same address as indices.
void zel_expand_texture(const std::uint8_t* indices, const std::uint8_t* palette, void* texels,
                        int count, int depth);

// zel_load_texture on the size bytes at block through the memory table. The
// block is registered with that size for the call only (an earlier
// registration of the address comes back afterwards); the disk table is
// current afterwards.
Texture mem_load_texture(const void* block, std::size_t size, int depth);
