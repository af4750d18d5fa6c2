// Texture blocks and the registry that shares them by reference count.
#include "zel_mtrl.h"

#include <cstdlib>
#include <cstring>

#include "arena.h"

namespace {

// Allocates texel blocks aligned to ALIGN, each with a hidden header just in front of the texels,
// and keeps a linked list of reference counts for them. Callers hold only the texel pointer; name,
// depth and the block's real start are found by stepping back from it. Counting and releasing are
// separate: when zel_del_texture returns 0, the caller still has to call zel_free_texture.
constexpr std::uintptr_t ALIGN = 1024;
constexpr std::size_t HEADER_ROOM = 2048;  // texels start this far past the aligned base
constexpr std::size_t TEXELS = ZEL_TEXTURE_SIZE * ZEL_TEXTURE_SIZE;

struct Header {
  void* start;  // what the allocator returned
  int depth;
  char name[ZEL_TEXNAME];
};
static_assert(sizeof(Header) <= ALIGN, "header must fit in front of the texels");

zel_texref* registry;  // in order of first registration

Header* header_of(Texture t) {
  return reinterpret_cast<Header*>(static_cast<std::uint8_t*>(t) - sizeof(Header));
}

}  // namespace

Texture zel_alloc_texture(int depth) {
  if (depth < 1 || depth > 32) return nullptr;
  // Rounds up to whole bytes per texel: depth 15 takes 2.
  const std::size_t bytes = static_cast<std::size_t>((depth + 7) / 8);
  std::size_t size = bytes * TEXELS + HEADER_ROOM;
  if (depth == 8) size += ZEL_PALETTE_BYTES;
  void* start = zel_arena_alloc(ZEL_ARENA_TEXTURE, size, ALIGN);
  if (!start) start = std::malloc(size);
  if (!start) return nullptr;
  // base ≤ start, so base + 2048 + texels (+ palette) stays inside the block,
  // and the texels are at least 1024 bytes past start: room for the header.
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(start) & ~(ALIGN - 1);
  // A block at address 5000 has base 4096, so its texels start at 6144, a multiple of 1024 and
  // 1144 bytes past the start.
  auto* texels = static_cast<std::uint8_t*>(start) + (base + HEADER_ROOM - reinterpret_cast<std::uintptr_t>(start));
  Header* h = header_of(texels);
  h->start = start;
  h->depth = depth;
  std::memset(h->name, 0, sizeof h->name);
  return texels;
}

void zel_free_texture(Texture t) {
  if (!t) return;
  // The allocator knows the block by its start, not by the texel pointer.
  zel_arena_free(header_of(t)->start);
}

int zel_add_texture(Texture t) {
  if (!t) return -1;
  zel_texref** link = &registry;
  for (; *link; link = &(*link)->next) {
    // Adding a known texture again only raises its count, so each add needs its own
    // zel_del_texture.
    if ((*link)->texture == t) return ++(*link)->count;
  }
  auto* entry = static_cast<zel_texref*>(std::malloc(sizeof(zel_texref)));
  if (!entry) return -1;
  *entry = {nullptr, t, 1};
  *link = entry;
  return 1;
}

int zel_del_texture(Texture t) {
  if (!t) return -1;
  for (zel_texref** link = &registry; *link; link = &(*link)->next) {
    zel_texref* entry = *link;
    if (entry->texture != t) continue;
    if (--entry->count > 0) return entry->count;
    *link = entry->next;
    std::free(entry);
    return 0;
  }
  return -1;
}

Texture zel_find_texture(const char* name, int depth) {
  if (!name) return nullptr;
  for (const zel_texref* e = registry; e; e = e->next) {
    const Header* h = header_of(e->texture);
    // Only registered textures can be found; among equal names at the same depth the earliest
    // registered wins.
    if (h->depth == depth && std::strncmp(h->name, name, ZEL_TEXNAME) == 0) return e->texture;
  }
  return nullptr;
}

char* zel_texture_name(Texture t) { return header_of(t)->name; }
int zel_texture_depth(Texture t) { return header_of(t)->depth; }
// The palette follows the one-byte texels, so this holds only for depth 8, where zel_alloc_texture
// reserved the room.
std::uint8_t* zel_texture_palette(Texture t) { return static_cast<std::uint8_t*>(t) + TEXELS; }
const zel_texref* zel_texture_registry() { return registry; }
