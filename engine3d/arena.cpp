// The arena's runs: 2 MB stretches of anonymous memory, advised as huge pages.
#include "arena.h"

#include <cstdint>
#include <cstdlib>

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

void* zel_arena_alloc(int kind, std::size_t bytes, std::size_t align) {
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

void zel_arena_free(void* p) {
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

void* zel_arena_alloc(int, std::size_t, std::size_t) { return nullptr; }
void zel_arena_free(void* p) { std::free(p); }

#endif
