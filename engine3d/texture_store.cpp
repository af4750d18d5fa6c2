// Texture blocks and the registry that shares them by reference count; the
// runs of huge pages that texture blocks and scenes are carved from.
#include "zel_mtrl.h"

#include <cstdlib>
#include <cstring>

#include "texture_runs.h"

namespace {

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
  const std::size_t bytes = static_cast<std::size_t>((depth + 7) / 8);
  std::size_t size = bytes * TEXELS + HEADER_ROOM;
  if (depth == 8) size += ZEL_PALETTE_BYTES;
  void* start = zel_run_alloc(ZEL_RUN_TEXTURE, size, ALIGN);
  if (!start) start = std::malloc(size);
  if (!start) return nullptr;
  // base ≤ start, so base + 2048 + texels (+ palette) stays inside the block,
  // and the texels are at least 1024 bytes past start: room for the header.
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(start) & ~(ALIGN - 1);
  auto* texels = static_cast<std::uint8_t*>(start) + (base + HEADER_ROOM - reinterpret_cast<std::uintptr_t>(start));
  Header* h = header_of(texels);
  h->start = start;
  h->depth = depth;
  std::memset(h->name, 0, sizeof h->name);
  return texels;
}

void zel_free_texture(Texture t) {
  if (!t) return;
  zel_run_free(header_of(t)->start);
}

int zel_add_texture(Texture t) {
  if (!t) return -1;
  zel_texref** link = &registry;
  for (; *link; link = &(*link)->next) {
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
    if (h->depth == depth && std::strncmp(h->name, name, ZEL_TEXNAME) == 0) return e->texture;
  }
  return nullptr;
}

char* zel_texture_name(Texture t) { return header_of(t)->name; }
int zel_texture_depth(Texture t) { return header_of(t)->depth; }
std::uint8_t* zel_texture_palette(Texture t) { return static_cast<std::uint8_t*>(t) + TEXELS; }
const zel_texref* zel_texture_registry() { return registry; }

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SYKSY_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SYKSY_SANITIZED 1
#endif

// Under a sanitizer every block stays an allocation of its own, so that
// reading or writing past one is caught.
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && !defined(SYKSY_SANITIZED)
#include <sys/mman.h>

namespace {

constexpr std::uintptr_t RUN = std::uintptr_t{2} << 20;

struct Run {  // at the start of its run
  Run* next;
  std::size_t used;  // bytes handed out, this record included
  long blocks;       // blocks not yet released
};
constexpr std::size_t RECORD = 64;
static_assert(sizeof(Run) <= RECORD);

constexpr int KINDS = 2;
Run* runs[KINDS];  // per kind, the newest first: blocks are carved from it

Run* new_run(Run*& list) {
  // Twice the size, then the ends trimmed away: a run starts on a 2 MB boundary.
  void* raw = mmap(nullptr, 2 * RUN, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t base = (start + RUN - 1) & ~(RUN - 1);
  if (base > start) munmap(raw, base - start);
  munmap(reinterpret_cast<void*>(base + RUN), start + RUN - base);
  madvise(reinterpret_cast<void*>(base), RUN, MADV_HUGEPAGE);  // a hint: may fail
  auto* r = reinterpret_cast<Run*>(base);
  *r = {list, RECORD, 0};
  list = r;
  return r;
}

std::size_t fit(const Run* r, std::size_t bytes, std::size_t align) {
  const std::size_t at = (r->used + align - 1) & ~(align - 1);
  return at <= RUN && bytes <= RUN - at ? at : 0;
}

}  // namespace

void* zel_run_alloc(int kind, std::size_t bytes, std::size_t align) {
  if (align < 16) align = 16;
  if (kind < 0 || kind >= KINDS || align > 4096 || (align & (align - 1)) != 0 || bytes == 0 ||
      bytes > RUN / 2)
    return nullptr;
  Run*& list = runs[kind];
  std::size_t at = list ? fit(list, bytes, align) : 0;
  if (at == 0) {
    if (!new_run(list)) return nullptr;
    at = fit(list, bytes, align);
  }
  list->used = at + bytes;
  list->blocks++;
  return reinterpret_cast<std::uint8_t*>(list) + at;
}

void zel_run_free(void* p) {
  if (!p) return;
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  for (Run*& list : runs) {
    for (Run** link = &list; *link; link = &(*link)->next) {
      Run* r = *link;
      if (a - reinterpret_cast<std::uintptr_t>(r) >= RUN) continue;
      if (--r->blocks == 0) {
        *link = r->next;
        munmap(r, RUN);
      }
      return;
    }
  }
  std::free(p);
}

#else

void* zel_run_alloc(int, std::size_t, std::size_t) { return nullptr; }
void zel_run_free(void* p) { std::free(p); }

#endif
