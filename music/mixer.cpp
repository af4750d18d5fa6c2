#include "mixer.h"

#include <algorithm>
#include <cmath>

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

void mix_render_voice(MixVoice& v, int32_t* acc, int n, uint32_t e) {
  // Hot loop: one add with carry, one byte load, one multiply-add per frame.
  // The record is copied into locals: acc may alias its fields.
  const int8_t* const data = v.data;
  const int32_t gain = static_cast<int32_t>(e);
  uint32_t pos = v.pos, pos_frac = v.pos_frac, step = static_cast<uint32_t>(v.step), step_frac = v.step_frac;
  const uint32_t length = v.length, loop_start = v.loop_start, loop_end = v.loop_end;
  if (v.looping) {
    for (int i = 0; i < n; ++i) {
      const uint32_t before = pos_frac;
      pos_frac += step_frac;
      pos += step + (pos_frac < before);
      if (pos > loop_end) pos = loop_start + 1;
      // A loop that ends on the last byte reaches the position just past the
      // data: that byte is the loop's first again.
      acc[i] += (pos < length ? data[pos] : data[loop_start]) * gain;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const uint32_t before = pos_frac;
      pos_frac += step_frac;
      pos += step + (pos_frac < before);
      if (pos >= length) pos = 0, step = 0, step_frac = 0;
      acc[i] += data[pos] * gain;
    }
  }
  v.pos = pos;
  v.pos_frac = pos_frac;
  v.step = static_cast<int>(step);
  v.step_frac = step_frac;
}

void mix_block(uint8_t* out, int n) {
  const int voices = std::clamp(mixer.voices, 0, MIX_VOICES);
  for (int v = 0; v < voices; ++v) mix_sync_voice(mix_live[v], mix_render[v]);
  const uint32_t master = static_cast<uint32_t>(mixer.master);
  // Long requests are mixed a block of the accumulator at a time.
  for (int done = 0; done < n;) {
    const int count = std::min(n - done, MIX_MAX_BLOCK);
    std::fill_n(mix_accumulator.begin(), count, 0);
    for (int v = 0; v < voices; ++v) {
      MixVoice& r = mix_render[v];
      const uint32_t e = ((static_cast<uint32_t>(r.vol) * (master * 255)) >> 7) / 63;
      if (r.length != 0 && r.vol != 0) mix_render_voice(r, mix_accumulator.data(), count, e);
    }
    for (int i = 0; i < count; ++i) {
      const int32_t s = std::clamp(mix_accumulator[i] >> 9, -128, 127);
      out[done + i] = static_cast<uint8_t>(s + 128);
    }
    done += count;
  }
}
