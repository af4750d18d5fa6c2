#include "mixer.h"

#include <algorithm>
#include <cmath>

#include "simd.h"
#if SYKSY_SIMD_SSE2
#include <emmintrin.h>
#endif

Mixer mixer;
std::array<MixSample, MIX_VOICES> mix_samples;
std::array<MixVoice, MIX_VOICES> mix_live;
std::array<MixVoice, MIX_VOICES> mix_render;
std::array<int32_t, MIX_MAX_BLOCK> mix_accumulator;
MixOps mix_ops = MIX_TABLE;

void mix_init(int rate) {
  mixer.rate = rate;
  MixVoice fresh;
  fresh.step_changed = 1;
  fresh.pos_set = 1;
  mix_live.fill(fresh);
  mix_render.fill(fresh);
  // The length goes too: a stale length over a null pointer would be played.
  mix_samples.fill(MixSample{});
}

int mix_load_sample(int slot, const int8_t* data, uint32_t length, uint32_t loop_start, uint32_t loop_end,
                    int looping) {
  mix_samples[slot] = {data, length, loop_start, loop_end, looping};
  return 1;
}

void mix_set_voices(int n) { mixer.voices = n; }

void mix_set_master_volume(int v) { mixer.master = std::min(v, 252); }

void mix_select_voice(int voice) { mixer.current = voice; }

void mix_set_sample(int slot) {
  MixVoice& v = mix_live[mixer.current];
  const MixSample& s = mix_samples[slot];
  v.data = s.data;
  v.loop_start = s.loop_start;
  v.loop_end = s.loop_end;
  v.looping = s.looping;
  v.length = s.length;
}

void mix_set_period(int period) {
  MixVoice& v = mix_live[mixer.current];
  if (period == 0) {
    v.step = 0;
    v.step_frac = 0;
  } else {
    v.step = static_cast<int>(AMIGA_CLOCK / static_cast<uint32_t>(period)) / mixer.rate;
    double whole;
    const double frac = std::modf(3546836.0 / (static_cast<double>(period) * mixer.rate), &whole);
    // 24 significant fraction bits, in the top of the 32-bit fraction.
    v.step_frac = static_cast<uint32_t>(frac * 16777216.0) << 8;
  }
  v.step_changed = 1;
}

void mix_set_volume(int v) { mix_live[mixer.current].vol = v; }

void mix_set_position(uint32_t offset) {
  MixVoice& v = mix_live[mixer.current];
  if (offset > v.loop_end) v.looping = 0;
  if (offset >= v.length) return;
  v.pos = offset;
  v.pos_frac = 0;
  v.pos_set = 1;
}

namespace {
void mix_sync_voice(MixVoice& live, MixVoice& render) {
  const uint32_t pos = render.pos, pos_frac = render.pos_frac;
  const int step = render.step;
  const uint32_t step_frac = render.step_frac;
  render = live;
  if (live.pos_set) {
    live.pos_set = 0;
  } else {
    render.pos = pos;
    render.pos_frac = pos_frac;
  }
  if (live.step_changed) {
    live.step_changed = 0;
  } else {
    render.step = step;
    render.step_frac = step_frac;
  }
  render.pos_set = render.step_changed = 0;
}
}  // namespace

namespace {
// acc += value, or acc = value for the first voice of a block (no clearing pass).
template <bool Add>
void put(int32_t& acc, int32_t value) {
  if constexpr (Add) acc += value;
  else acc = value;
}

// Mixes data[position >> 32] * gain into k frames, the position advancing by
// step before each read. The caller has made sure that no frame of the run
// leaves [0, limit), so the positions are independent of each other.
template <bool Add>
uint64_t mix_run(const int8_t* data, uint64_t p, uint64_t step, int32_t gain, int32_t* acc, int k) {
  int32_t* const end = acc + k;
  for (; end - acc >= 4; acc += 4) {
    const uint64_t p1 = p + step, p2 = p1 + step, p3 = p2 + step, p4 = p3 + step;
    put<Add>(acc[0], data[p1 >> 32] * gain);
    put<Add>(acc[1], data[p2 >> 32] * gain);
    put<Add>(acc[2], data[p3 >> 32] * gain);
    put<Add>(acc[3], data[p4 >> 32] * gain);
    p = p4;
  }
  for (; acc < end; ++acc) {
    p += step;
    put<Add>(*acc, data[p >> 32] * gain);
  }
  return p;
}

// Frames (at most `left`) whose positions all stay below `limit` (a whole
// byte offset); 0 when the next frame may not.
int frames_below(uint64_t p, uint64_t step, uint64_t limit, int left) {
  const uint64_t end = limit << 32;
  if (p >= end) return 0;
  if (step == 0) return left;
  const uint64_t room = (end - 1 - p) / step;
  return room < static_cast<uint64_t>(left) ? static_cast<int>(room) : left;
}

template <bool Add>
void render_voice(MixVoice& v, int32_t* acc, int n, uint32_t e) {
  // The position is one 32.32 number: pos in the top half, pos_frac below,
  // so the add with carry is a 64-bit add. Between the frames where the loop
  // wraps or the sample ends, every position is start + i * step, and the
  // frames are mixed as independent runs; only those boundary frames take
  // the step-by-step path. The record is copied into locals: acc may alias
  // its fields.
  const int8_t* const data = v.data;
  const int32_t gain = static_cast<int32_t>(e);
  uint64_t p = uint64_t{v.pos} << 32 | v.pos_frac;
  uint64_t step = uint64_t{static_cast<uint32_t>(v.step)} << 32 | v.step_frac;
  const uint32_t length = v.length, loop_start = v.loop_start, loop_end = v.loop_end;
  if (v.looping) {
    // Positions up to loop_end, and never the byte past the data (below).
    const uint64_t limit = std::min(uint64_t{loop_end} + 1, uint64_t{length});
    for (int i = 0; i < n;) {
      const int k = frames_below(p, step, limit, n - i);
      p = mix_run<Add>(data, p, step, gain, acc + i, k);
      i += k;
      if (i == n) break;
      p += step;
      uint32_t pos = static_cast<uint32_t>(p >> 32);
      if (pos > loop_end) pos = loop_start + 1;
      p = uint64_t{pos} << 32 | static_cast<uint32_t>(p);
      // A loop that ends on the last byte reaches the position just past the
      // data: that byte is the loop's first again.
      put<Add>(acc[i++], (pos < length ? data[pos] : data[loop_start]) * gain);
    }
  } else {
    for (int i = 0; i < n;) {
      const int k = frames_below(p, step, length, n - i);
      p = mix_run<Add>(data, p, step, gain, acc + i, k);
      i += k;
      if (i == n) break;
      p += step;
      // The voice stands on its first byte; the fraction stays.
      if (static_cast<uint32_t>(p >> 32) >= length) p = static_cast<uint32_t>(p), step = 0;
      put<Add>(acc[i++], data[p >> 32] * gain);
    }
  }
  v.pos = static_cast<uint32_t>(p >> 32);
  v.pos_frac = static_cast<uint32_t>(p);
  v.step = static_cast<int>(static_cast<uint32_t>(step >> 32));
  v.step_frac = static_cast<uint32_t>(step);
}
}  // namespace

void mix_render_voice(MixVoice& v, int32_t* acc, int n, uint32_t e) { render_voice<true>(v, acc, n, e); }

namespace {
// out[i] = clamp(acc[i] >> 9, -128, 127) + 128 for i in [from, n).
void mix_output_rest(const int32_t* acc, uint8_t* out, int from, int n) {
  for (int i = from; i < n; ++i) out[i] = static_cast<uint8_t>(std::clamp(acc[i] >> 9, -128, 127) + 128);
}

#if SYKSY_SIMD_SSE2
// mix_output_rest sixteen frames at a time; returns the frames done.
// Saturating packs to 16 and then to 8 bits are exactly that limit.
int mix_output_sixteens(const int32_t* acc, uint8_t* out, int n) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const auto* a = reinterpret_cast<const __m128i*>(acc + i);
    const __m128i lo = _mm_packs_epi32(_mm_srai_epi32(_mm_loadu_si128(a), 9),
                                       _mm_srai_epi32(_mm_loadu_si128(a + 1), 9));
    const __m128i hi = _mm_packs_epi32(_mm_srai_epi32(_mm_loadu_si128(a + 2), 9),
                                       _mm_srai_epi32(_mm_loadu_si128(a + 3), 9));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(_mm_packs_epi16(lo, hi), bias));
  }
  return i;
}
#endif

void mix_output(const int32_t* acc, uint8_t* out, int n) {
  int done = 0;
#if SYKSY_SIMD_SSE2
  if (simd_sse2()) done = mix_output_sixteens(acc, out, n);
#endif
  mix_output_rest(acc, out, done, n);
}
}  // namespace

void mix_block(uint8_t* out, int n) {
  const int voices = std::clamp(mixer.voices, 0, MIX_VOICES);
  for (int v = 0; v < voices; ++v) mix_sync_voice(mix_live[v], mix_render[v]);
  const uint32_t master = static_cast<uint32_t>(mixer.master);
  // Long requests are mixed a block of the accumulator at a time.
  for (int done = 0; done < n;) {
    const int count = std::min(n - done, MIX_MAX_BLOCK);
    bool first = true;  // the first voice mixed writes the sums, the others add
    for (int v = 0; v < voices; ++v) {
      MixVoice& r = mix_render[v];
      const uint32_t e = ((static_cast<uint32_t>(r.vol) * (master * 255)) >> 7) / 63;
      if (r.length == 0 || r.vol == 0) continue;
      if (first) render_voice<false>(r, mix_accumulator.data(), count, e);
      else render_voice<true>(r, mix_accumulator.data(), count, e);
      first = false;
    }
    if (first) std::fill_n(mix_accumulator.begin(), count, 0);
    mix_output(mix_accumulator.data(), out + done, count);
    done += count;
  }
}
