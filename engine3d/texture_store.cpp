// Texture blocks and the registry that shares them by reference count.
#include "zel_mtrl.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SYKSY_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SYKSY_SANITIZED 1
#endif
// Under a sanitizer every block stays a malloc of its own, so that reading or
// writing past one is caught.
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && !defined(SYKSY_SANITIZED)
#define SYKSY_TEXTURE_RUNS 1
#include <sys/mman.h>
#endif

namespace {

constexpr std::uintptr_t ALIGN = 1024;
constexpr std::size_t HEADER_ROOM = 2048;  // texels start this far past the aligned base
constexpr std::size_t TEXELS = ZEL_TEXTURE_SIZE * ZEL_TEXTURE_SIZE;

struct Header {
  void* start;  // what the allocator returned
  bool in_run;  // start is a slot of a run, not a malloc
  int depth;
  char name[ZEL_TEXNAME];
};
static_assert(sizeof(Header) <= ALIGN, "header must fit in front of the texels");

zel_texref* registry;  // in order of first registration

Header* header_of(Texture t) {
  return reinterpret_cast<Header*>(static_cast<std::uint8_t*>(t) - sizeof(Header));
}

#ifdef SYKSY_TEXTURE_RUNS
// Blocks are slots of 2 MB runs that the kernel may back with one huge page:
// the first write into a fresh block then costs one page fault instead of 65,
// and each fault is slow (several microseconds, more under virtualisation).
constexpr std::size_t RUN = std::size_t{2} << 20;
constexpr std::size_t SLOT = 4 * TEXELS + HEADER_ROOM;  // the largest block
constexpr int SLOTS = static_cast<int>(RUN / SLOT);
static_assert(SLOT % ALIGN == 0 && SLOTS >= 1 && SLOTS <= 32);

struct Run {  // kept in the run's unused tail
  Run* next;
  std::uint32_t used;  // one bit per slot
};
static_assert(SLOTS * SLOT + sizeof(Run) <= RUN);
constexpr std::uint32_t FULL = SLOTS == 32 ? ~0u : (1u << SLOTS) - 1;

Run* runs;  // runs with blocks in use

std::uintptr_t run_base(const void* p) { return reinterpret_cast<std::uintptr_t>(p) & ~(RUN - 1); }
Run* run_record(std::uintptr_t base) { return reinterpret_cast<Run*>(base + SLOTS * SLOT); }

Run* new_run() {
  // Twice the size, then the ends trimmed away: a run starts on a 2 MB boundary.
  void* raw = mmap(nullptr, 2 * RUN, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t base = (start + RUN - 1) & ~(RUN - 1);
  if (base > start) munmap(raw, base - start);
  munmap(reinterpret_cast<void*>(base + RUN), start + RUN - base);
  madvise(reinterpret_cast<void*>(base), RUN, MADV_HUGEPAGE);  // only a hint: may fail
  Run* r = run_record(base);
  *r = {runs, 0};
  runs = r;
  return r;
}

void* run_slot() {
  Run* r = runs;
  while (r && r->used == FULL) r = r->next;
  if (!r && !(r = new_run())) return nullptr;
  const int k = std::countr_one(r->used);
  r->used |= 1u << k;
  return reinterpret_cast<void*>(run_base(r) + static_cast<std::size_t>(k) * SLOT);
}

void release_slot(void* p) {
  const std::uintptr_t base = run_base(p);
  Run* r = run_record(base);
  r->used &= ~(1u << ((reinterpret_cast<std::uintptr_t>(p) - base) / SLOT));
  if (r->used != 0) return;
  Run** link = &runs;
  while (*link != r) link = &(*link)->next;
  *link = r->next;
  munmap(reinterpret_cast<void*>(base), RUN);
}
#else
void* run_slot() { return nullptr; }
void release_slot(void*) {}
#endif

}  // namespace

Texture zel_alloc_texture(int depth) {
  if (depth < 1 || depth > 32) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>((depth + 7) / 8);
  std::size_t size = bytes * TEXELS + HEADER_ROOM;
  if (depth == 8) size += ZEL_PALETTE_BYTES;
  void* start = run_slot();
  const bool in_run = start != nullptr;
  if (!in_run) start = std::malloc(size);
  if (!start) return nullptr;
  // base ≤ start, so base + 2048 + texels (+ palette) stays inside the block,
  // and the texels are at least 1024 bytes past start: room for the header.
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(start) & ~(ALIGN - 1);
  auto* texels = static_cast<std::uint8_t*>(start) + (base + HEADER_ROOM - reinterpret_cast<std::uintptr_t>(start));
  Header* h = header_of(texels);
  h->start = start;
  h->in_run = in_run;
  h->depth = depth;
  std::memset(h->name, 0, sizeof h->name);
  return texels;
}

void zel_free_texture(Texture t) {
  if (!t) return;
  const Header* h = header_of(t);
  if (h->in_run)
    release_slot(h->start);
  else
    std::free(h->start);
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
