#pragma once
// The instruction-set level: the one place that says which code runs.
//
// Every fast path has a plain twin that draws and mixes the same bytes. The
// level is detected once (the first call of simd_level or simd_init) and can
// be capped by the environment variable SYKSY_SIMD=plain|sse2|avx2, for the
// program, the tools and the tests alike.
//
//   plain  portable C++ only
//   sse2   128-bit lanes: SSE2 on x86-64, WebAssembly SIMD through
//          Emscripten's SSE headers (-msimd128)
//   avx2   256-bit lanes: x86-64 processors that report AVX2
//
// Compile time: SYKSY_SIMD_SSE2 / SYKSY_SIMD_AVX2 say whether this target can
// build the wider paths at all (the files that hold them include the
// intrinsics headers only under these). Run time: simd_level() says which one
// a call takes. No other file tests __SSE2__, __wasm_simd128__ or CPU
// features.
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define SYKSY_SIMD_SSE2 1
#define SYKSY_SIMD_AVX2 1
// AVX2 routines are compiled for that level alone, beside the baseline code.
#define SYKSY_TARGET_AVX2 __attribute__((target("avx2")))
#elif defined(__wasm_simd128__)
#define SYKSY_SIMD_SSE2 1
#define SYKSY_SIMD_AVX2 0
#else
#define SYKSY_SIMD_SSE2 0
#define SYKSY_SIMD_AVX2 0
#endif

enum class SimdLevel : std::uint8_t { plain = 0, sse2 = 1, avx2 = 2 };

// The level the calls take now: what the processor has, capped by SYKSY_SIMD.
// An unknown SYKSY_SIMD ends the process as simd_init does.
SimdLevel simd_level();

inline bool simd_sse2() { return SYKSY_SIMD_SSE2 && simd_level() >= SimdLevel::sse2; }
inline bool simd_avx2() { return SYKSY_SIMD_AVX2 && simd_level() >= SimdLevel::avx2; }

// What this processor and build can run, before any cap.
SimdLevel simd_machine_level();

// Detects the level and reads SYKSY_SIMD. An unknown value prints one line on standard error,
// prefixed by program, naming the allowed values, and exits with status 2.
// Programs call it before they open anything.
void simd_init(const char* program);

// The highest level this run may take: the machine's, capped by SYKSY_SIMD.
SimdLevel simd_cap();

// For the tests and benchmarks: run at `level`, capped by simd_cap();
// returns the level now in force.
SimdLevel simd_set_level(SimdLevel level);

// "plain", "sse2" or "avx2".
const char* simd_name(SimdLevel level);

// Parses a level's name; false for anything else.
bool simd_parse(const char* text, SimdLevel& level);
