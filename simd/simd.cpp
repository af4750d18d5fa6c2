/*
 * Picks the instruction-set level once and keeps it in file-level state: the level in force and
 * its ceiling. simd_init sets both to the lower of the machine's level and the environment's.
 * simd_level runs it on first use if no program did, and simd_cap and simd_set_level go through
 * that.
 */
#include "simd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Indexed by SimdLevel's value, so the order must follow the enum.
constexpr const char* kNames[] = {"plain", "sse2", "avx2"};

// Written before any other thread starts (start-up) or between runs (tests);
// the audio thread only reads it.
bool g_ready = false;
SimdLevel g_level = SimdLevel::plain;
SimdLevel g_cap = SimdLevel::plain;

SimdLevel detect() {
#if SYKSY_SIMD_AVX2
  if (__builtin_cpu_supports("avx2")) return SimdLevel::avx2;
#endif
#if SYKSY_SIMD_SSE2
  return SimdLevel::sse2;
#else
  return SimdLevel::plain;
#endif
}

SimdLevel lower(SimdLevel a, SimdLevel b) { return a < b ? a : b; }

}  // namespace

const char* simd_name(SimdLevel level) { return kNames[static_cast<int>(level)]; }

bool simd_parse(const char* text, SimdLevel& level) {
  for (int k = 0; k < 3; ++k)
    if (std::strcmp(text, kNames[k]) == 0) {
      level = static_cast<SimdLevel>(k);
      return true;
    }
  return false;
}

SimdLevel simd_machine_level() {
  static const SimdLevel machine = detect();
  return machine;
}

void simd_init(const char* program) {
  SimdLevel level = simd_machine_level();
  if (const char* cap = std::getenv("SYKSY_SIMD")) {
    SimdLevel wanted;
    if (!simd_parse(cap, wanted)) {
      std::fprintf(stderr, "%s: SYKSY_SIMD '%s': expected plain, sse2 or avx2\n", program, cap);
      std::exit(2);
    }
    level = lower(level, wanted);
  }
  g_level = g_cap = level;
  g_ready = true;
}

SimdLevel simd_level() {
  if (!g_ready) [[unlikely]]
    simd_init("syksy");
  return g_level;
}

SimdLevel simd_cap() {
  simd_level();
  return g_cap;
}

SimdLevel simd_set_level(SimdLevel level) {
  // simd_cap runs first and forces initialisation; otherwise a later lazy simd_init would
  // overwrite the level set here.
  g_level = lower(level, simd_cap());
  return g_level;
}
