#include "texture_loader.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "file_ops.h"
#include "iff.h"

namespace {

struct KindCode {
  std::uint16_t value;  // first two bytes, little-endian
  int kind;
};
constexpr std::array<KindCode, 7> kind_codes = {{
    {0x4F46, ZEL_FILE_IFF},
    {0xD8FF, ZEL_FILE_JPEG},
    {0x3A4D, ZEL_FILE_MATERIAL},
    {0x4D4D, ZEL_FILE_3DS},
    {0x3DAA, ZEL_FILE_3DS_MLI},
    {0x3DFF, ZEL_FILE_3DS_MAT},
    {0x3DC2, ZEL_FILE_3DS_PRJ},
}};

bool picture_size_ok(long w, long h) {
  return w > 0 && h > 0 && w <= ZEL_MAX_PICTURE_PIXELS / h;
}

// Palette indices of the IFF picture `name` in a new w × h buffer (null on
// failure); its palette goes to `palette`.
std::uint8_t* load_iff(const char* name, std::uint8_t* palette, int* w, int* h) {
  if (fops_current->picture_load(name, nullptr, nullptr) == 0) return nullptr;
  *w = iff_width;
  *h = iff_height;
  if (!picture_size_ok(*w, *h)) return nullptr;
  auto pixels = static_cast<std::size_t>(*w) * static_cast<std::size_t>(*h);
  // Zeroed: what a failing decode does not reach stays 0.
  auto* first = static_cast<std::uint8_t*>(std::calloc(pixels, 1));
  if (first == nullptr) return nullptr;
  fops_current->picture_load(name, first, palette);
  if (iff_is_pbm != 0) return first;
  auto* chunky = static_cast<std::uint8_t*>(std::calloc(pixels, 1));
  if (chunky != nullptr) iff_planar_to_chunky(first, chunky);
  std::free(first);
  return chunky;
}

// JPEG pixels in a new buffer of w × h × 4 bytes (null on failure): colour
// images as 0x00RRGGBB words, grey ones as one byte per pixel.
std::uint8_t* load_jpeg(const char* name, int* w, int* h, int* components) {
  JpgInfo info{};
  if (fops_current->jpeg_info(name, &info) == 0) return nullptr;
  if (info.components != 1 && info.components != 3) return nullptr;
  if (!picture_size_ok(info.width, info.height)) return nullptr;
  auto pixels = static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height);
  auto* buffer = static_cast<std::uint8_t*>(std::calloc(pixels, 4));
  if (buffer == nullptr) return nullptr;
  fops_current->jpeg_load(name, buffer);
  if (info.components == 3) {
    // Backwards, so the words never overwrite bytes not yet widened.
    for (std::size_t i = pixels; i-- > 0;) {
      const std::uint8_t* p = buffer + 3 * i;
      std::uint32_t word = p[2] * 65536u + p[1] * 256u + p[0];
      std::memcpy(buffer + 4 * i, &word, 4);
    }
  }
  *w = info.width;
  *h = info.height;
  *components = info.components;
  return buffer;
}

// The 16- or 32-bit texel of each of the palette's 256 entries.
void palette_texels(const std::uint8_t* palette, int depth, std::array<std::uint32_t, 256>& table) {
  for (int e = 0; e < 256; ++e) {
    std::uint32_t r = palette[3 * e], g = palette[3 * e + 1], b = palette[3 * e + 2];
    table[e] = depth == 16 ? ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)
                           : r * 65536 + g * 256 + b;
  }
}

// One texel row of palette colours: texel c gets the colour of the index at
// column (c·sx) >> 8 of line.
template <class Texel>
void place_row(Texel* out, const std::uint8_t* line, int sx, const std::array<std::uint32_t, 256>& colours) {
  if (sx == ZEL_TEXTURE_SIZE) {
    for (int c = 0; c < ZEL_TEXTURE_SIZE; ++c) out[c] = static_cast<Texel>(colours[line[c]]);
  } else {
    for (int c = 0; c < ZEL_TEXTURE_SIZE; ++c) out[c] = static_cast<Texel>(colours[line[(c * sx) >> 8]]);
  }
}

void grey_ramp(std::uint8_t* palette) {
  for (int k = 0; k < ZEL_PALETTE_BYTES; ++k) palette[k] = static_cast<std::uint8_t>(k / 3);
}

std::uint32_t colour_texel(std::uint32_t p, int depth) {
  if (depth == 32) return p;
  if (depth == 16) return ((p >> 3) & 0x1F) | ((p >> 5) & 0x7E0) | ((p >> 8) & 0xF800);
  return (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
}

void store_texel(Texture t, int i, std::uint32_t value, int depth) {
  auto* base = static_cast<std::uint8_t*>(t);
  if (depth == 32) {
    std::memcpy(base + 4 * i, &value, 4);
  } else if (depth == 16) {
    auto v = static_cast<std::uint16_t>(value);
    std::memcpy(base + 2 * i, &v, 2);
  } else {
    base[i] = static_cast<std::uint8_t>(value);
  }
}

}  // namespace

int zel_file_kind(const char* name) {
  FileHandle h = fops_current->open(name, "rb");
  if (h == nullptr) return ZEL_FILE_UNKNOWN;
  std::uint16_t value = 0;
  fops_current->read(&value, 2, 1, h);
  fops_current->close(h);
  for (const KindCode& k : kind_codes)
    if (k.value == value) return k.kind;
  return ZEL_FILE_UNKNOWN;
}

Texture zel_load_texture(const char* name, int depth) {
  if (depth != 8 && depth != 16 && depth != 32) return nullptr;
  // What cannot become a texture (a missing file, above all) costs no texture.
  const int kind = zel_file_kind(name);
  if (kind != ZEL_FILE_IFF && kind != ZEL_FILE_JPEG) return nullptr;
  Texture t = zel_alloc_texture(depth);
  if (t == nullptr) return nullptr;
  std::uint8_t* palette = zel_texture_palette(t);

  int w = 0, h = 0;
  bool indices = true;
  std::uint8_t* source = nullptr;
  if (kind == ZEL_FILE_IFF) {
    source = load_iff(name, palette, &w, &h);
  } else if (kind == ZEL_FILE_JPEG) {
    int components = 0;
    source = load_jpeg(name, &w, &h, &components);
    indices = components == 1;
    if (source != nullptr && (indices || depth == 8)) grey_ramp(palette);
  }
  if (source == nullptr) {
    zel_free_texture(t);
    return nullptr;
  }

  // Steps in 8.8 fixed point: min(size, 256) / 256 source pixels per texel.
  int sx = w < ZEL_TEXTURE_SIZE ? w : ZEL_TEXTURE_SIZE;
  int sy = h < ZEL_TEXTURE_SIZE ? h : ZEL_TEXTURE_SIZE;
  auto* texels = static_cast<std::uint8_t*>(t);
  // Palette indices above 8 bits become their colours as they are placed:
  // the texels zel_expand_texture would make of them, without the pass over
  // the indices. The palette (inside the texel array then) is read first.
  const bool widen = indices && depth > 8;
  std::array<std::uint32_t, 256> colours;
  if (widen) palette_texels(palette, depth, colours);
  for (int r = 0; r < ZEL_TEXTURE_SIZE; ++r) {
    std::size_t row = static_cast<std::size_t>((r * sy) >> 8) * static_cast<std::size_t>(w);
    const int first = r * ZEL_TEXTURE_SIZE;
    if (widen) {
      if (depth == 32)
        place_row(reinterpret_cast<std::uint32_t*>(texels) + first, source + row, sx, colours);
      else
        place_row(reinterpret_cast<std::uint16_t*>(texels) + first, source + row, sx, colours);
      continue;
    }
    if (indices && sx == ZEL_TEXTURE_SIZE) {  // one source pixel per texel: the row as it is
      std::memcpy(texels + first, source + row, ZEL_TEXTURE_SIZE);
      continue;
    }
    for (int c = 0; c < ZEL_TEXTURE_SIZE; ++c) {
      std::size_t at = row + static_cast<std::size_t>((c * sx) >> 8);
      int i = first + c;
      if (indices) {
        texels[i] = source[at];
      } else {
        std::uint32_t p;
        std::memcpy(&p, source + 4 * at, 4);
        store_texel(t, i, colour_texel(p, depth), depth);
      }
    }
  }
  std::free(source);

  if (fops_current == &fops_disk) {
    char* tname = zel_texture_name(t);
    std::strncpy(tname, name, ZEL_TEXNAME - 1);
    tname[ZEL_TEXNAME - 1] = 0;
  }
  return t;
}

Texture zel_get_texture(const char* name, int depth) {
  if (name == nullptr) return nullptr;
  if (Texture found = zel_find_texture(name, depth)) return found;
  const FileOps* before = fops_current;
  fops_current = &fops_disk;
  Texture t = zel_load_texture(name, depth);
  fops_current = before;
  return t;
}

void zel_expand_texture(const std::uint8_t* indices, const std::uint8_t* palette, void* texels,
                        int count, int depth) {
  static std::array<std::uint32_t, 256> table;
  if (depth != 16 && depth != 32) return;
  palette_texels(palette, depth, table);
  auto* out = static_cast<std::uint8_t*>(texels);
  // Backwards: texel i covers index bytes i and above, all already read.
  for (int i = count - 1; i >= 0; --i) {
    std::uint32_t v = table[indices[i]];
    if (depth == 32) {
      std::memcpy(out + 4 * i, &v, 4);
    } else {
      auto v16 = static_cast<std::uint16_t>(v);
      std::memcpy(out + 2 * i, &v16, 2);
    }
  }
}

Texture mem_load_texture(const void* block, std::size_t size, int depth) {
  const long before = mem_block_size(block);
  if (mem_register_block(block, size) == 0) return nullptr;
  fops_select(FOPS_MEMORY);
  Texture t = zel_load_texture(static_cast<const char*>(block), depth);
  fops_select(FOPS_DISK);
  if (before < 0)
    mem_forget_block(block);
  else
    mem_register_block(block, static_cast<std::size_t>(before));
  return t;
}
