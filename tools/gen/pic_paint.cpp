/*
 * Paints soft-edged shapes, glows and repeatable noise on a float RGB canvas and reduces the
 * result to an indexed picture. Shapes blend over what is already there, so the order of calls
 * decides what covers what, while glows add light and may push channels past 1 until quantise
 * clamps them. The noise functions hash lattice coordinates with a seed and keep no state; Rng
 * does keep state, so its numbers depend on the order of calls. quantise comes last: its histogram
 * feeds median_cut, and the resulting palette drives the dithering.
 */
#include "pic_paint.h"

#include <algorithm>
#include <array>
#include <cmath>

// Takes 0xRRGGBB: 0xFF8000 gives 1, about 0.502 and 0.
Rgb rgb_hex(uint32_t v) {
  return {static_cast<float>(v >> 16 & 255) / 255.0f, static_cast<float>(v >> 8 & 255) / 255.0f,
          static_cast<float>(v & 255) / 255.0f};
}

// A PCG step: the output is mixed from the old state, whose top five bits choose the rotation. The
// mask on the left shift matters when rot is 0, since shifting a 32-bit value by 32 is undefined.
uint32_t Rng::next() {
  const uint64_t old = state;
  state = old * 6364136223846793005ull + 1442695040888963407ull;
  const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  const uint32_t rot = static_cast<uint32_t>(old >> 59);
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

float clamp01(float x) { return x < 0 ? 0 : x > 1 ? 1 : x; }
// The edges must differ, as their difference is the divisor. With e0 above e1 the ramp falls:
// edges 1 and 0 with x = 0.25 give t = 0.75 and a result of about 0.84.
float smoothstep(float e0, float e1, float x) {
  const float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

namespace {

// The casts to unsigned let negative coordinates wrap in a defined way.
uint32_t hash3(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}
// Keeps the top 24 bits, which a float holds exactly, and scales them to 0..1.
float lattice(int32_t x, int32_t y, uint32_t seed) { return static_cast<float>(hash3(x, y, seed) >> 8) * (1.0f / 16777215.0f); }
// The % operator keeps the sign of v, hence the second step: −1 with period 8 gives −1, then 7. A
// period of 0 or less turns wrapping off.
int wrap_i(int v, int p) { return p > 0 ? ((v % p) + p) % p : v; }
// Slope and curvature are zero at 0 and 1, so neighbouring noise cells join without creases.
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

// Blends the four lattice values around the point. floor keeps cells right for negative
// coordinates, and both corners are wrapped after the +1: with px = 4, x = 3.5 blends columns 3
// and 0, so the noise tiles.
float noise2(float x, float y, uint32_t seed, int px, int py) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = fade(x - fx), ty = fade(y - fy);
  const int x0 = wrap_i(ix, px), x1 = wrap_i(ix + 1, px), y0 = wrap_i(iy, py), y1 = wrap_i(iy + 1, py);
  const float a = lattice(x0, y0, seed), b = lattice(x1, y0, seed);
  const float c = lattice(x0, y1, seed), d = lattice(x1, y1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// The periods double along with the coordinates, so each octave still tiles over the original
// period. Dividing by the summed weights keeps the result in the range of noise2 for a
// non-negative gain; octaves must be at least 1 or that sum is zero.
float fbm2(float x, float y, uint32_t seed, int octaves, float gain, int px, int py) {
  float sum = 0, weight = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += weight * noise2(x, y, seed + static_cast<uint32_t>(o) * 101u, px, py);
    total += weight;
    weight *= gain;
    x *= 2, y *= 2, px *= 2, py *= 2;
  }
  return sum / total;
}

float noise1(float x, uint32_t seed) { return noise2(x, 0.5f, seed); }
float fbm1(float x, uint32_t seed, int octaves, float gain) { return fbm2(x, 0.5f, seed, octaves, gain); }

namespace {

// Without wrap, pixels off the canvas are dropped, so paint_ellipse can scan its whole box
// unclipped.
void blend(Canvas& c, int x, int y, Rgb col, float a, bool wrap) {
  if (wrap) {
    x = wrap_i(x, c.width), y = wrap_i(y, c.height);
  } else if (x < 0 || y < 0 || x >= c.width || y >= c.height) {
    return;
  }
  Rgb& p = c.at(x, y);
  p = mix(p, col, a);
}

}  // namespace

void paint_disc(Canvas& c, float cx, float cy, float r, Rgb col, float alpha, float soft, bool wrap) {
  paint_ellipse(c, cx, cy, r, r, 0, col, alpha, soft, wrap);
}

// Turns each pixel centre into the ellipse's own axes, scaled so that the rim lies at length 1.
// rx, ry and soft are divisors and must not be zero.
void paint_ellipse(Canvas& c, float cx, float cy, float rx, float ry, float angle, Rgb col, float alpha, float soft,
                   bool wrap) {
  const float reach = std::max(rx, ry) + soft;
  const int x0 = static_cast<int>(std::floor(cx - reach)), x1 = static_cast<int>(std::ceil(cx + reach));
  const int y0 = static_cast<int>(std::floor(cy - reach)), y1 = static_cast<int>(std::ceil(cy + reach));
  const float ca = std::cos(angle), sa = std::sin(angle);
  const float rmin = std::min(rx, ry);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      const float u = (dx * ca + dy * sa) / rx, v = (-dx * sa + dy * ca) / ry;
      // Distance to the rim in pixels, approximated through the shorter axis.
      const float d = (std::sqrt(u * u + v * v) - 1) * rmin;
      // Coverage is one half on the rim and fades over soft pixels in all: with soft = 2, a pixel
      // 0.5 outside gets 0.25.
      const float a = clamp01(0.5f - d / soft);
      if (a > 0) blend(c, x, y, col, a * alpha, wrap);
    }
}

// w0 and w1 are half-widths at the two ends. Clamping t to the segment gives round ends, and the
// half-width is interpolated along it: from 4 to 2 it is 3 halfway.
void paint_stroke(Canvas& c, float x0, float y0, float x1, float y1, float w0, float w1, Rgb col, float alpha,
                  float soft) {
  const float reach = std::max(w0, w1) + soft;
  const int bx0 = static_cast<int>(std::floor(std::min(x0, x1) - reach)), bx1 = static_cast<int>(std::ceil(std::max(x0, x1) + reach));
  const int by0 = static_cast<int>(std::floor(std::min(y0, y1) - reach)), by1 = static_cast<int>(std::ceil(std::max(y0, y1) + reach));
  const float dx = x1 - x0, dy = y1 - y0;
  // The floor keeps a zero-length stroke from dividing by zero; t is then 0 and a disc of radius
  // w0 results.
  const float len2 = std::max(dx * dx + dy * dy, 1e-6f);
  for (int y = std::max(by0, 0); y <= std::min(by1, c.height - 1); ++y)
    for (int x = std::max(bx0, 0); x <= std::min(bx1, c.width - 1); ++x) {
      const float px = static_cast<float>(x) + 0.5f - x0, py = static_cast<float>(y) + 0.5f - y0;
      const float t = clamp01((px * dx + py * dy) / len2);
      const float ex = px - t * dx, ey = py - t * dy;
      const float d = std::sqrt(ex * ex + ey * ey) - (w0 + (w1 - w0) * t);
      const float a = clamp01(0.5f - d / soft);
      if (a > 0) blend(c, x, y, col, a * alpha, false);
    }
}

// Adds a Gaussian falloff. The cut-off solves strength · exp(−d²/radius²) = 1e-4 for d: at
// strength 1 that is about 3.03 radii. The max with 0 keeps very weak glows from taking the root
// of a negative number.
void add_glow(Canvas& c, float cx, float cy, float radius, Rgb col, float strength) {
  const float inv = 1.0f / (radius * radius);
  // Out to where the glow falls below 1e-4.
  const float reach = radius * std::sqrt(std::max(0.0f, std::log(strength * 1e4f)));
  const int x0 = std::max(0, static_cast<int>(cx - reach)), x1 = std::min(c.width - 1, static_cast<int>(cx + reach));
  const int y0 = std::max(0, static_cast<int>(cy - reach)), y1 = std::min(c.height - 1, static_cast<int>(cy + reach));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      const float k = std::exp(-(dx * dx + dy * dy) * inv) * strength;
      if (k > 1e-4f) c.at(x, y) = c.at(x, y) + col * k;
    }
}

// Averages f×f blocks. Columns and rows left over when the size is no multiple of f are dropped.
Canvas downsample(const Canvas& c, int f) {
  Canvas out(c.width / f, c.height / f);
  const float k = 1.0f / static_cast<float>(f * f);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      Rgb s;
      for (int j = 0; j < f; ++j)
        for (int i = 0; i < f; ++i) s = s + c.at(x * f + i, y * f + j);
      out.at(x, y) = s * k;
    }
  return out;
}

namespace {

// One occupied histogram cell: its mean colour on the 0..255 scale and its pixel count.
struct Bin {
  std::array<float, 3> mean;
  float count;
};

// Perceptual weights for colour distances (green matters most, blue least).
constexpr float kW[3] = {3.0f, 4.0f, 2.0f};

// Left squared, since callers only compare distances.
float dist(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  float d = 0;
  for (int c = 0; c < 3; ++c) d += kW[c] * (a[c] - b[c]) * (a[c] - b[c]);
  return d;
}

// Each box is a half-open range of bins, and together the boxes cover them all. Needs at least one
// bin; returns fewer colours than asked when there are too few bins to split.
std::vector<std::array<float, 3>> median_cut(std::vector<Bin> bins, int colours) {
  struct Box {
    size_t begin, end;
    float score;
    int axis;
  };
  // Picks the axis with the widest weighted spread: red 30 scores 52, green 28 scores 56, so green
  // wins. The root of the pixel count favours busy boxes without letting them swamp small,
  // distinct ones. A score of −1 marks a single bin.
  auto measure = [&](Box& b) {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f}, n = 0;
    for (size_t i = b.begin; i < b.end; ++i) {
      for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], bins[i].mean[c]), hi[c] = std::max(hi[c], bins[i].mean[c]);
      n += bins[i].count;
    }
    b.axis = 0;
    float best = -1;
    for (int c = 0; c < 3; ++c) {
      const float r = (hi[c] - lo[c]) * std::sqrt(kW[c]);
      if (r > best) best = r, b.axis = c;
    }
    b.score = b.end - b.begin > 1 ? best * best * std::sqrt(n) : -1;
  };
  std::vector<Box> boxes{{0, bins.size(), 0, 0}};
  measure(boxes[0]);
  while (static_cast<int>(boxes.size()) < colours) {
    size_t pick = 0;
    for (size_t i = 1; i < boxes.size(); ++i)
      if (boxes[i].score > boxes[pick].score) pick = i;
    Box b = boxes[pick];
    // The best score is negative only when no box can be split further.
    if (b.score < 0) break;
    const int axis = b.axis;
    // Sorts just this box's range, so the other boxes stay valid. The tie-breaks fix the order of
    // bins that are equal on the axis.
    std::sort(bins.begin() + static_cast<long>(b.begin), bins.begin() + static_cast<long>(b.end),
              [axis](const Bin& p, const Bin& q) { return p.mean[axis] < q.mean[axis] || (p.mean[axis] == q.mean[axis] && (p.mean[0] < q.mean[0] || (p.mean[0] == q.mean[0] && (p.mean[1] < q.mean[1] || (p.mean[1] == q.mean[1] && p.mean[2] < q.mean[2]))))); });
    float total = 0;
    for (size_t i = b.begin; i < b.end; ++i) total += bins[i].count;
    float acc = 0;
    // Finds the median by pixels, not bins, leaving at least one bin on each side. Counts 5, 1, 1
    // stop at once on the first bin, and the step below moves the cut behind it.
    size_t mid = b.begin;
    while (mid < b.end - 1 && acc + bins[mid].count < total / 2) acc += bins[mid++].count;
    if (mid == b.begin) ++mid;
    Box lo{b.begin, mid, 0, 0}, hi{mid, b.end, 0, 0};
    measure(lo);
    measure(hi);
    boxes[pick] = lo;
    boxes.push_back(hi);
  }
  std::vector<std::array<float, 3>> pal;
  for (const Box& b : boxes) {
    std::array<float, 3> s{0, 0, 0};
    float n = 0;
    for (size_t i = b.begin; i < b.end; ++i) {
      for (int c = 0; c < 3; ++c) s[c] += bins[i].mean[c] * bins[i].count;
      n += bins[i].count;
    }
    for (int c = 0; c < 3; ++c) s[c] /= n;
    pal.push_back(s);
  }
  // k-means over the bins sharpens the median-cut boxes.
  for (int round = 0; round < 5; ++round) {
    std::vector<std::array<double, 4>> acc(pal.size(), {0, 0, 0, 0});
    for (const Bin& bin : bins) {
      size_t best = 0;
      float bd = 1e30f;
      for (size_t k = 0; k < pal.size(); ++k) {
        const float d = dist(bin.mean, pal[k]);
        if (d < bd) bd = d, best = k;
      }
      for (int c = 0; c < 3; ++c) acc[best][c] += static_cast<double>(bin.mean[c]) * bin.count;
      acc[best][3] += bin.count;
    }
    // An entry that attracted no bins keeps its colour, which avoids dividing by zero.
    for (size_t k = 0; k < pal.size(); ++k)
      if (acc[k][3] > 0)
        for (int c = 0; c < 3; ++c) pal[k][c] = static_cast<float>(acc[k][c] / acc[k][3]);
  }
  return pal;
}

}  // namespace

// colours must lie in 1..256, since pixels are stored as bytes and the palette has 256 entries.
PicIndexed quantise(const Canvas& img, int colours) {
  // Histogram at 5 bits a channel, keeping each bin's true mean.
  std::vector<std::array<double, 4>> hist(32768, {0, 0, 0, 0});
  std::vector<std::array<float, 3>> src(img.px.size());
  for (size_t i = 0; i < img.px.size(); ++i) {
    const Rgb p = img.px[i];
    src[i] = {clamp01(p.r) * 255.0f, clamp01(p.g) * 255.0f, clamp01(p.b) * 255.0f};
    // Clamping above keeps each part within 0..31: 200, 100, 50 become 25, 12, 6 and key 25990.
    const int key = (static_cast<int>(src[i][0]) >> 3) << 10 | (static_cast<int>(src[i][1]) >> 3) << 5 |
                    (static_cast<int>(src[i][2]) >> 3);
    for (int c = 0; c < 3; ++c) hist[static_cast<size_t>(key)][c] += src[i][c];
    hist[static_cast<size_t>(key)][3] += 1;
  }
  std::vector<Bin> bins;
  for (const auto& h : hist)
    if (h[3] > 0)
      bins.push_back({{static_cast<float>(h[0] / h[3]), static_cast<float>(h[1] / h[3]), static_cast<float>(h[2] / h[3])},
                      static_cast<float>(h[3])});
  std::vector<std::array<float, 3>> pal = median_cut(std::move(bins), colours);

  PicIndexed out;
  out.width = img.width;
  out.height = img.height;
  out.pixels.resize(img.px.size());
  // Holds the rounded palette, so the dithering measures its error against the colours actually
  // stored.
  std::vector<std::array<float, 3>> entries(pal.size());
  for (size_t k = 0; k < pal.size(); ++k)
    for (int c = 0; c < 3; ++c) {
      const uint8_t v = static_cast<uint8_t>(std::lround(std::clamp(pal[k][c], 0.0f, 255.0f)));
      out.palette[k * 3 + static_cast<size_t>(c)] = v;
      entries[k][c] = v;
    }

  // Serpentine Floyd–Steinberg; errors are damped a little so flat areas
  // do not crawl with worms.
  const int w = img.width;
  // One spare cell at each end takes the error pushed past the row's edges, hence the +1 in the
  // indices.
  std::vector<std::array<float, 3>> cur(static_cast<size_t>(w) + 2, {0, 0, 0}), nxt = cur;
  for (int y = 0; y < img.height; ++y) {
    const bool rtl = y & 1;
    for (int i = 0; i < w; ++i) {
      const int x = rtl ? w - 1 - i : i;
      const int dir = rtl ? -1 : 1;
      std::array<float, 3> want;
      for (int c = 0; c < 3; ++c)
        want[c] = std::clamp(src[static_cast<size_t>(y) * w + x][c] + cur[static_cast<size_t>(x) + 1][c], 0.0f, 255.0f);
      size_t best = 0;
      float bd = 1e30f;
      for (size_t k = 0; k < entries.size(); ++k) {
        const float d = dist(want, entries[k]);
        if (d < bd) bd = d, best = k;
      }
      out.pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(best);
      for (int c = 0; c < 3; ++c) {
        // An error of 10 passes on 9: about 3.94 ahead, then 1.69, 2.81 and 0.56 to the row below.
        // dir mirrors the pattern on right-to-left rows.
        const float e = (want[c] - entries[best][c]) * 0.9f;
        cur[static_cast<size_t>(x + dir) + 1][c] += e * 7 / 16;
        nxt[static_cast<size_t>(x - dir) + 1][c] += e * 3 / 16;
        nxt[static_cast<size_t>(x) + 1][c] += e * 5 / 16;
        nxt[static_cast<size_t>(x + dir) + 1][c] += e * 1 / 16;
      }
    }
    // The errors gathered for the row below become current; the used row must be cleared or its
    // errors would count again.
    cur.swap(nxt);
    std::fill(nxt.begin(), nxt.end(), std::array<float, 3>{0, 0, 0});
  }
  return out;
}
