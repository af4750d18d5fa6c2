// Sample synthesis for the song: drums from swept sines and filtered noise,
// tones from band-limited oscillators through a resonant low-pass. Looped
// tones are built so their loop repeats exactly: every partial completes a
// whole number of cycles over the loop.
#include "song_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "module.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Typed access to one instrument's key=value pairs. It borrows both the spec and the error string,
// so it must not outlive them. A number with trailing junk records an error but still returns what
// was read, and rendering carries on; song_synth looks at the error afterwards.
struct Params {
  const InstrumentSpec& inst;
  std::string* error;
  double num(const char* key, double fallback) const {
    auto it = inst.params.find(key);
    if (it == inst.params.end()) return fallback;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    if (*end != 0) bad(key);
    return v;
  }
  std::string text(const char* key, const char* fallback) const {
    auto it = inst.params.find(key);
    return it == inst.params.end() ? fallback : it->second;
  }
  std::vector<double> list(const char* key, const char* fallback) const {
    std::vector<double> out;
    std::stringstream ss(text(key, fallback));
    std::string item;
    while (std::getline(ss, item, ',')) out.push_back(std::atof(item.c_str()));
    return out;
  }
  void bad(const char* key) const {
    if (error->empty()) *error = "line " + std::to_string(inst.line) + ": bad value for " + key;
  }
};

// Deterministic white noise in -1..1.
struct Noise {
  // Must not start at zero: the shifts map zero to itself, and every output would then be -1. The
  // same seed repeats the same sequence.
  uint32_t s;
  double next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<double>(s) / 2147483648.0 - 1.0;
  }
};

// Topology-preserving state-variable filter: low, band and high outputs.
struct Svf {
  // ic1 and ic2 carry the filter's memory from frame to frame, so each signal needs its own Svf
  // and one run call per frame, in order.
  double ic1 = 0, ic2 = 0, low = 0, band = 0, high = 0;
  void run(double x, double cutoff_hz, double q, double rate) {
    // The tangent grows without bound as the cutoff nears half the rate, so the cutoff is held at
    // 0.45 of the rate.
    const double g = std::tan(kPi * std::min(cutoff_hz, rate * 0.45) / rate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double v3 = x - ic2;
    const double v1 = a1 * ic1 + g * a1 * v3;
    const double v2 = ic2 + g * v1;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    low = v2;
    band = v1;
    high = x - k * v1 - v2;
  }
};

// Correction that rounds off an upward jump from -1 to 1 at phase 0, within one frame on either
// side. t is the phase in 0..1 and dt its step per frame. At t = 0 the result is -1, which turns a
// square's 1 into 0, the middle of the jump.
double poly_blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// One band-limited oscillator; phase in cycles.
double oscillator(const std::string& wave, double phase, double dt, double width) {
  const double t = phase - std::floor(phase);
  if (wave == "sine") return std::sin(2 * kPi * t);
  if (wave == "tri") return 1.0 - 4.0 * std::fabs(t - 0.5);
  if (wave == "square" || wave == "pulse") {
    const double w = wave == "square" ? 0.5 : width;
    double v = t < w ? 1.0 : -1.0;
    v += poly_blep(t, dt);
    double t2 = t - w;
    if (t2 < 0) t2 += 1.0;
    v -= poly_blep(t2, dt);
    return v;
  }
  // A saw drops from 1 to -1 at the wrap, hence the minus. A wave name not matched above ends up
  // here too.
  return 2.0 * t - 1.0 - poly_blep(t, dt);  // saw
}

// Equal temperament around 440 Hz: index 33 (A-1) gives 33 + 36 - 69 = 0 semitones, so 440 Hz, and
// 12 more doubles it.
double note_hz(int index, double transpose) { return 440.0 * std::pow(2.0, (index + 36 + transpose - 69) / 12.0); }

double rate_of(int index) { return 3546836.0 / pt_period(0, index); }

// Swept sine with a click: kick drums, toms, drops.
std::vector<double> kick(const Params& p, double rate) {
  const int n = static_cast<int>(p.num("seconds", 0.3) * rate);
  const double f0 = p.num("start_hz", 180), f1 = p.num("end_hz", 45), sweep = p.num("sweep", 0.04);
  const double decay = p.num("decay", 0.12), click = p.num("click", 0.5), drive = p.num("drive", 2.0);
  const double noise_level = p.num("noise", 0.0), noise_decay = p.num("noise_decay", 0.05);
  Noise noise{static_cast<uint32_t>(p.num("seed", 1))};
  Svf lp;
  std::vector<double> out(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    const double f = f1 + (f0 - f1) * std::exp(-t / sweep);
    // Phase is summed step by step because the pitch moves; multiplying t by a changing f would
    // give the wrong frequency. With the defaults, f falls from 180 Hz to about 95 Hz after 0.04
    // s.
    phase += f / rate;
    double v = std::sin(2 * kPi * phase) * std::exp(-t / decay);
    lp.run(noise.next(), 4000, 0.7, rate);
    v += lp.low * (click * std::exp(-t / 0.004) + noise_level * std::exp(-t / noise_decay));
    // Soft clipping, divided by tanh(drive) so that v = 1 still comes out as 1. drive must not be
    // 0, which would make this 0 / 0.
    out[i] = std::tanh(drive * v) / std::tanh(drive);
  }
  return out;
}

// Tone and noise: snares and claps.
std::vector<double> snare(const Params& p, double rate) {
  const int n = static_cast<int>(p.num("seconds", 0.25) * rate);
  const double tone_hz = p.num("tone_hz", 190), tone_decay = p.num("tone_decay", 0.05);
  const double tone = p.num("tone", 0.6), noise_level = p.num("noise", 1.0);
  const double noise_decay = p.num("noise_decay", 0.09), hp = p.num("hp_hz", 800), lp_hz = p.num("lp_hz", 9000);
  const int bursts = static_cast<int>(p.num("bursts", 1));
  const double spacing = p.num("spacing", 0.011);
  Noise noise{static_cast<uint32_t>(p.num("seed", 2))};
  Svf hpf, lpf;
  std::vector<double> out(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    phase += (tone_hz * (1.0 + 0.5 * std::exp(-t / 0.01))) / rate;
    // With bursts = 3 and spacing = 0.011, the envelope restarts every 11 ms for 33 ms; after that
    // this decay takes over, counted from the start of the sample.
    double env = std::exp(-t / noise_decay);
    // A clap is a few quick bursts before the tail.
    if (bursts > 1 && t < bursts * spacing) env = std::exp(-std::fmod(t, spacing) / (spacing * 0.3));
    hpf.run(noise.next(), hp, 0.7, rate);
    lpf.run(hpf.high, lp_hz, 0.7, rate);
    out[i] = tone * std::sin(2 * kPi * phase) * std::exp(-t / tone_decay) + noise_level * lpf.low * env;
  }
  return out;
}

// Metallic squares and high noise: hats and cymbals.
std::vector<double> metal(const Params& p, double rate) {
  const int n = static_cast<int>(p.num("seconds", 0.1) * rate);
  const double decay = p.num("decay", 0.04), hp = p.num("hp_hz", 7000), metal_level = p.num("metal", 0.5);
  const double attack = p.num("attack", 0.0);
  constexpr double kRatios[6] = {1.0, 1.4471, 1.6170, 1.9265, 2.5028, 2.6637};
  const double base = p.num("base_hz", 410);
  Noise noise{static_cast<uint32_t>(p.num("seed", 3))};
  Svf hpf, hpf2;
  std::vector<double> out(n);
  double phase[6] = {};
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    double m = 0;
    for (int k = 0; k < 6; ++k) {
      phase[k] += base * kRatios[k] / rate;
      m += phase[k] - std::floor(phase[k]) < 0.5 ? 1.0 : -1.0;
    }
    // Six squares sum to between -6 and 6, so dividing by 3 keeps the metal part within twice
    // metal_level.
    const double x = noise.next() + metal_level * m / 3.0;
    hpf.run(x, hp, 0.8, rate);
    hpf2.run(hpf.high, hp, 0.8, rate);
    double env = std::exp(-t / decay);
    if (attack > 0 && t < attack) env *= t / attack;
    out[i] = hpf2.high * env;
  }
  return out;
}

// Filtered noise sweeping upwards with a rising tone: the build-up's riser.
std::vector<double> riser(const Params& p, double rate) {
  const double seconds = p.num("seconds", 5.0);
  const int n = static_cast<int>(seconds * rate);
  const double f0 = p.num("start_hz", 200), f1 = p.num("end_hz", 3000), tone = p.num("tone", 0.3);
  Noise noise{static_cast<uint32_t>(p.num("seed", 4))};
  Svf bp;
  std::vector<double> out(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / n;
    // Equal ratios in equal times, heard as an even rise: 200 to 3000 Hz passes about 775 Hz
    // halfway. Both ends must be positive.
    const double f = f0 * std::pow(f1 / f0, u);
    bp.run(noise.next(), f, 3.0, rate);
    phase += f * 0.5 / rate;
    const double fade = std::min(1.0, (n - i) / (0.02 * rate));
    // The oscillator's dt has to match the step just added to phase, or its edge correction no
    // longer fits the jump.
    out[i] = (bp.band + tone * oscillator("saw", phase, f * 0.5 / rate, 0.5)) * (0.15 + 0.85 * u * u) * fade;
  }
  return out;
}

// Two-operator FM: bells.
std::vector<double> bell(const Params& p, double rate, double hz) {
  const int n = static_cast<int>(p.num("seconds", 1.5) * rate);
  const double ratio = p.num("ratio", 3.5), index = p.num("index", 3.0), decay = p.num("decay", 0.6);
  const double index_decay = p.num("index_decay", 0.3);
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    // The modulation depth has its own decay, by default faster than the loudness, so the bell
    // starts bright and ends close to a plain sine.
    const double mod = index * std::exp(-t / index_decay) * std::sin(2 * kPi * hz * ratio * t);
    const double fade = std::min(1.0, (n - i) / (0.01 * rate));
    out[i] = std::sin(2 * kPi * hz * t + mod) * std::exp(-t / decay) * std::min(1.0, t / 0.002) * fade;
  }
  return out;
}

// Oscillators (chord tones x unison voices, plus a second wave) through an
// enveloped low-pass. With loop > 0, the sample is the attack followed by one
// loop that repeats seamlessly.
std::vector<double> tone(const Params& p, double rate, double hz, int& loop_start, int& loop_length) {
  const double loop_s = p.num("loop", 0.0);
  const double hold_s = p.num("hold", 0.3);  // the attack before the loop, or the whole length
  // The loop and the part before it are both rounded down to even frame counts, as SongSample
  // wants: 1001 frames become 1000.
  const int loop = loop_s > 0 ? 2 * static_cast<int>(loop_s * rate / 2) : 0;
  const int start = 2 * static_cast<int>(hold_s * rate / 2);
  const int n = start + loop;
  const std::vector<double> chord = p.list("chord", "0");
  const int voices = static_cast<int>(p.num("voices", 1));
  const double spread = p.num("detune", 0.0);  // cents between the outer voices
  const std::string wave = p.text("wave", "saw"), wave2 = p.text("wave2", "none");
  const double level2 = p.num("level2", 0.5), octave2 = p.num("octave2", -1), width = p.num("width", 0.5);
  const double cutoff = p.num("cutoff", 4000), cutoff_start = p.num("cutoff_start", cutoff);
  const double cutoff_decay = p.num("cutoff_decay", 0.1), q = p.num("resonance", 0.8);
  const double attack = p.num("attack", 0.005), decay = p.num("decay", 0.2), sustain = p.num("sustain", 1.0);
  const double release = p.num("release", 0.0);  // fade over the end of an unlooped sample, seconds

  struct Osc {
    double dt;  // cycles per frame
    double level;
    // Points at tone's own wave or wave2, so add must not be given a temporary string.
    const std::string* wave;
    double phase;
  };
  std::vector<Osc> oscs;
  // With loop = 1000 at 8000 Hz, 441 Hz makes 55.125 cycles, is rounded to 55 and so becomes 440
  // Hz. Possible pitches lie rate / loop apart, here 8 Hz, so a short loop can merge finely
  // detuned voices.
  auto add = [&](double f, double level, const std::string& w, double phase) {
    // Whole cycles over the loop, so the loop closes on itself.
    if (loop > 0) f = std::max(1.0, std::round(f * loop / rate)) * rate / loop;
    oscs.push_back({f / rate, level, &w, phase});
  };
  for (double c : chord) {
    for (int v = 0; v < voices; ++v) {
      // Spreads the voices evenly about the centre: three voices with detune 20 get -10, 0 and 10
      // cents. A single voice is handled apart because voices - 1 would be zero.
      const double cents = voices > 1 ? spread * (static_cast<double>(v) / (voices - 1) - 0.5) : 0.0;
      const double f = hz * std::pow(2.0, c / 12.0 + cents / 1200.0);
      const double phase = voices > 1 ? 0.37 * v : 0.0;
      add(f, 1.0, wave, phase);
      if (wave2 != "none") add(f * std::pow(2.0, octave2), level2, wave2, phase);
    }
  }
  Svf lp;
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    double x = 0;
    for (Osc& o : oscs) {
      x += o.level * oscillator(*o.wave, o.phase, o.dt, width);
      o.phase += o.dt;
      if (o.phase >= 1.0) o.phase -= 1.0;
    }
    // Glides from cutoff_start to cutoff. A looped sample needs a hold well longer than
    // cutoff_decay, attack and decay, as movement left over when the loop begins would spoil its
    // join.
    const double fc = cutoff + (cutoff_start - cutoff) * std::exp(-t / cutoff_decay);
    lp.run(x, fc, q, rate);
    double env = t < attack ? t / attack : sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
    // Looped samples get no release, because a fade at the end would break the join back to
    // loop_start.
    if (loop == 0 && release > 0) env *= std::min(1.0, (n - i) / (release * rate));
    out[i] = lp.low * env;
  }
  if (loop > 0) {
    // By the loop the envelopes have settled: the loop repeats exactly.
    loop_start = start;
    loop_length = loop;
  }
  return out;
}

std::vector<double> render(const InstrumentSpec& inst, const std::vector<InstrumentSpec>& all, double rate,
                           double hz, int& loop_start, int& loop_length, std::string& error, int depth);

// The first match wins when names repeat. The pointer refers into all, so it lasts only while that
// vector is left unchanged.
const InstrumentSpec* find(const std::vector<InstrumentSpec>& all, const std::string& name) {
  for (const InstrumentSpec& s : all)
    if (s.name == name) return &s;
  return nullptr;
}

std::vector<double> render(const InstrumentSpec& inst, const std::vector<InstrumentSpec>& all, double rate,
                           double hz, int& loop_start, int& loop_length, std::string& error, int depth) {
  const Params p{inst, &error};
  const std::string kind = p.text("kind", "");
  if (kind == "kick") return kick(p, rate);
  if (kind == "snare") return snare(p, rate);
  if (kind == "metal") return metal(p, rate);
  if (kind == "riser") return riser(p, rate);
  if (kind == "bell") return bell(p, rate, hz);
  if (kind == "tone") return tone(p, rate, hz, loop_start, loop_length);
  // The depth limit ends chains that refer back to themselves: mixes may nest at depths 0 to 3,
  // and one at depth 4 falls through to the unknown kind error below.
  if ((kind == "mix" || kind == "reverse") && depth < 4) {
    // Parts are rendered at this sample's rate, then summed (or reversed).
    std::stringstream ss(p.text("of", ""));
    const std::vector<double> gains = p.list("gains", "1,1,1,1");
    std::vector<double> sum;
    std::string name;
    for (size_t k = 0; std::getline(ss, name, ','); ++k) {
      const InstrumentSpec* part = find(all, name);
      if (!part) {
        error = "line " + std::to_string(inst.line) + ": no instrument " + name;
        return {};
      }
      // A part's loop points are dropped, so a mix or reverse comes out unlooped. The part's own
      // note, transpose, peak and volume are not applied either; it takes this sample's rate and
      // pitch.
      int ls = 0, ll = 0;
      const std::vector<double> v = render(*part, all, rate, hz, ls, ll, error, depth + 1);
      if (v.size() > sum.size()) sum.resize(v.size(), 0.0);
      const double g = k < gains.size() ? gains[k] : 1.0;
      for (size_t i = 0; i < v.size(); ++i) sum[i] += g * v[i];
    }
    if (kind == "reverse") std::reverse(sum.begin(), sum.end());
    return sum;
  }
  error = "line " + std::to_string(inst.line) + ": unknown kind " + kind;
  return {};
}

}  // namespace

std::string song_strip_comment(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  return line;
}

// The name is a two-character pitch and an octave digit: "A-2" gives 12 * (2 + 1) + 9 = 45. The
// table has sharps only, so a flat gives -1.
int song_note_index(const std::string& name) {
  static const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (name.size() != 3 || name[2] < '0' || name[2] > '5') return -1;
  for (int s = 0; s < 12; ++s)
    if (name.compare(0, 2, kNames[s]) == 0) {
      const int index = 12 * (name[2] - '0' + 1) + s;
      return index < NO_NOTE ? index : -1;
    }
  return -1;
}

bool song_parse_instruments(const std::string& text, std::vector<InstrumentSpec>& out, std::string& error) {
  std::stringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = song_strip_comment(line);
    std::stringstream words(line);
    InstrumentSpec inst;
    inst.line = number;
    if (!(words >> inst.number)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      error = "line " + std::to_string(number) + ": expected a sample number";
      return false;
    }
    if (inst.number < 1 || inst.number > 31 || !(words >> inst.name) || inst.name.size() > 22) {
      error = "line " + std::to_string(number) + ": expected NUMBER (1-31) NAME (up to 22 characters)";
      return false;
    }
    std::string word;
    while (words >> word) {
      const size_t eq = word.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "line " + std::to_string(number) + ": expected key=value, got " + word;
        return false;
      }
      // A repeated key keeps its last value. Values stay text here, so a bad number is noticed
      // only when song_synth reads it.
      inst.params[word.substr(0, eq)] = word.substr(eq + 1);
    }
    out.push_back(inst);
  }
  return true;
}

// error must be empty on entry: Params keeps only the first message, and text found there after
// rendering counts as failure.
bool song_synth(const InstrumentSpec& inst, const std::vector<InstrumentSpec>& all, SongSample& out,
                std::string& error) {
  const Params p{inst, &error};
  const int note = song_note_index(p.text("note", "C-3"));
  if (note < 0) {
    error = "line " + std::to_string(inst.line) + ": bad note " + p.text("note", "");
    return false;
  }
  const double rate = rate_of(note);
  const double hz = note_hz(note, p.num("transpose", 0));
  int loop_start = 0, loop_length = 0;
  std::vector<double> v = render(inst, all, rate, hz, loop_start, loop_length, error, 0);
  if (!error.empty()) return false;
  if (v.size() < 2 || v.size() > 131070) {
    error = "line " + std::to_string(inst.line) + ": sample length out of range";
    return false;
  }
  // Pads to an even length. A looped tone is even already, so its loop still ends on the last
  // byte, and the limit above is even, so padding cannot pass it.
  if (v.size() % 2) v.push_back(0.0);
  // The last frame is multiplied by 0 and earlier ones by steadily more, over 4 ms or an eighth of
  // the sample, whichever is shorter. Below 8 frames fade is 0 and the loop is skipped, so nothing
  // is divided by zero.
  if (loop_length == 0) {
    // A voice that runs out jumps to the first byte (0): end there already.
    const size_t fade = std::min<size_t>(v.size() / 8, static_cast<size_t>(0.004 * rate));
    for (size_t i = 0; i < fade; ++i) v[v.size() - 1 - i] *= static_cast<double>(i) / fade;
  }
  // The tiny starting value keeps an all-silent sample from dividing by zero below.
  double peak = 1e-9;
  for (double x : v) peak = std::max(peak, std::fabs(x));
  // Levels out the generators: a measured peak of 2.0 gives 124 / 2 = 62, which maps 2.0 to 124.
  const double scale = p.num("peak", 124) / peak;
  out.name = inst.name;
  out.volume = static_cast<int>(p.num("volume", 64));
  out.loop_start = loop_start;
  out.loop_length = loop_length;
  out.data.resize(v.size());
  for (size_t i = 0; i < v.size(); ++i)
    out.data[i] = static_cast<int8_t>(std::clamp(std::lround(v[i] * scale), -128L, 127L));
  // A voice that has run out rests on the first byte: keep it silent.
  out.data[0] = 0;
  // peak and volume are read after the earlier error check, so a bad value there is caught only
  // here, with out already filled.
  return error.empty();
}
