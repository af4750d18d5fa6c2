// The footage: a slow handheld drift through tall grass at the edge of a
// wood, blades swaying in gusts, sun flecks sliding over them. Three layers
// at different depths are painted once and then moved for every frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "gen.h"
#include "pic_paint.h"

namespace {

constexpr int kFrames = 783, kW = 160, kH = 120;
constexpr int kLayerH = 140;  // taller than the frame, room for the bob
constexpr float kPi = 3.14159265f;

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;  // premultiplied
};

struct Layer {
  int w = 0, h = 0;
  std::vector<Rgba> px;
  Layer(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {}
  Rgba& at(int x, int y) { return px[static_cast<size_t>(y) * w + ((x % w) + w) % w]; }
  // Bilinear, wrapping across, clamped down.
  Rgba sample(float x, float y) const {
    const float fx = std::floor(x), fy = std::floor(y);
    const float tx = x - fx, ty = y - fy;
    const int x0 = ((static_cast<int>(fx) % w) + w) % w, x1 = (x0 + 1) % w;
    const int y0 = std::clamp(static_cast<int>(fy), 0, h - 1), y1 = std::min(y0 + 1, h - 1);
    const Rgba& a = px[static_cast<size_t>(y0) * w + x0];
    const Rgba& b = px[static_cast<size_t>(y0) * w + x1];
    const Rgba& c = px[static_cast<size_t>(y1) * w + x0];
    const Rgba& d = px[static_cast<size_t>(y1) * w + x1];
    const float wa = (1 - tx) * (1 - ty), wb = tx * (1 - ty), wc = (1 - tx) * ty, wd = tx * ty;
    return {a.r * wa + b.r * wb + c.r * wc + d.r * wd, a.g * wa + b.g * wb + c.g * wc + d.g * wd,
            a.b * wa + b.b * wb + c.b * wc + d.b * wd, a.a * wa + b.a * wb + c.a * wc + d.a * wd};
  }
};

void over(Rgba& dst, Rgb col, float a) {
  dst.r = col.r * a + dst.r * (1 - a);
  dst.g = col.g * a + dst.g * (1 - a);
  dst.b = col.b * a + dst.b * (1 - a);
  dst.a = a + dst.a * (1 - a);
}

void soft_disc(Layer& l, float cx, float cy, float r, float soft, Rgb col, float alpha) {
  for (int y = std::max(0, static_cast<int>(cy - r - soft)); y <= std::min(l.h - 1, static_cast<int>(cy + r + soft)); ++y)
    for (int x = static_cast<int>(cx - r - soft); x <= static_cast<int>(cx + r + soft); ++x) {
      const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
      const float a = clamp01((r - d) / soft + 0.5f) * alpha;
      if (a > 0) over(l.at(x, y), col, a);
    }
}

// A blade of grass from its root up to its tip, bending as it goes; drawn
// row by row with anti-aliased edges, darker at the root, lit along one edge.
void blade(Layer& l, float root_x, float root_y, float height, float width, float curve, Rgb base, Rgb tip, float lit) {
  const int lumatop = static_cast<int>(root_y - height);
  for (int y = std::max(0, lumatop); y <= std::min(l.h - 1, static_cast<int>(root_y)); ++y) {
    const float t = (root_y - (static_cast<float>(y) + 0.5f)) / height;  // 0 root, 1 tip
    if (t < 0 || t > 1) continue;
    const float cx = root_x + curve * t * t * height;
    const float hw = width * (1 - t * 0.92f) * 0.5f + 0.15f;
    const Rgb col = mix(base, tip, t);
    for (int x = static_cast<int>(cx - hw) - 1; x <= static_cast<int>(cx + hw) + 1; ++x) {
      const float off = static_cast<float>(x) + 0.5f - cx;
      const float a = clamp01(hw - std::fabs(off) + 0.5f);
      if (a <= 0) continue;
      const float edge = off * (curve >= 0 ? -1.0f : 1.0f) / std::max(hw, 0.3f);
      over(l.at(x, y), col * (0.8f + lit * 0.45f * clamp01(edge)), a);
    }
  }
}

// A lance-shaped leaf from its stalk end at (x, y) along `angle` (radians,
// 0 = right, counter-clockwise, y down), lit through from behind: lighter
// toward the middle, with a pale midrib.
void leaf(Layer& l, float x, float y, float angle, float length, float width, Rgb col) {
  const float ca = std::cos(angle), sa = -std::sin(angle);
  const int reach = static_cast<int>(length) + 2;
  for (int py = std::max(0, static_cast<int>(y) - reach); py <= std::min(l.h - 1, static_cast<int>(y) + reach); ++py)
    for (int px = static_cast<int>(x) - reach; px <= static_cast<int>(x) + reach; ++px) {
      const float dx = static_cast<float>(px) + 0.5f - x, dy = static_cast<float>(py) + 0.5f - y;
      const float u = (dx * ca + dy * sa) / length, v = -dx * sa + dy * ca;
      if (u <= 0 || u >= 1) continue;
      const float hw = width * std::pow(std::sin(kPi * u), 0.8f) * (1 - 0.35f * u);
      const float a = clamp01(hw - std::fabs(v) + 0.5f);
      if (a <= 0) continue;
      const float across = std::fabs(v) / std::max(hw, 0.5f);
      const float rib = std::exp(-v * v / 0.5f);
      const Rgb c = col * (1.15f - 0.45f * across) + Rgb{0.08f, 0.12f, 0.03f} * rib;
      over(l.at(px, py), c, a);
    }
}

Rgb jitter(Rgb c, Rng& r, float amount) {
  const float k = 1 + r.range(-amount, amount);
  return {c.r * k * (1 + r.range(-0.1f, 0.1f)), c.g * k, c.b * k * (1 + r.range(-0.15f, 0.15f))};
}

// Far: out-of-focus leaves with sky showing through as soft discs.
Layer paint_far() {
  Layer l(512, kLayerH);
  for (int y = 0; y < l.h; ++y)
    for (int x = 0; x < l.w; ++x) {
      const float n = fbm2(static_cast<float>(x) / 40.0f, static_cast<float>(y) / 40.0f, 601, 4, 0.5f, 13, 0);
      const float up = 1 - static_cast<float>(y) / l.h;
      const Rgb c = mix(rgb_hex(0x081a12), rgb_hex(0x2e5a26), clamp01(n * 0.9f + up * 0.4f - 0.1f));
      l.at(x, y) = {c.r, c.g, c.b, 1};
    }
  Rng r(603);
  for (int i = 0; i < 420; ++i) {
    const float y = r.range(-10, kLayerH * 0.9f);
    const float up = 1 - y / kLayerH;
    const Rgb c = jitter(mix(rgb_hex(0x123a22), rgb_hex(0x5a8a34), r.unit() * (0.4f + 0.6f * up)), r, 0.2f);
    const float alpha = r.range(0.4f, 0.8f);
    const float soft = r.range(4, 9);
    const float radius = r.range(6, 18);
    const float x = r.range(0, 512);
    soft_disc(l, x, y, radius, soft, c, alpha);
  }
  for (int i = 0; i < 120; ++i) {  // light through the canopy
    const float y = std::pow(r.unit(), 1.6f) * kLayerH * 0.75f;
    const Rgb c = mix(rgb_hex(0xb8d87a), rgb_hex(0xeef4c8), r.unit());
    const float alpha = r.range(0.35f, 0.8f);
    const float soft = r.range(1.5f, 3);
    const float radius = r.range(2.5f, 7);
    const float x = r.range(0, 512);
    soft_disc(l, x, y, radius, soft, c, alpha);
  }
  return l;
}

constexpr uint32_t kGrass[] = {0x2e8a1e, 0x3e9a22, 0x228030, 0x58a82a, 0x2a7e3a, 0x4a9a1a, 0x6ab036};

// Middle: the grass the camera looks at, in focus.
Layer paint_mid() {
  Layer l(640, kLayerH);
  Rng r(607);
  for (int i = 0; i < 1300; ++i) {
    const float x = r.range(0, 640);
    const float tall = r.range(35, 125);
    const float h = tall * (0.7f + 0.3f * r.unit());
    const Rgb base = jitter(rgb_hex(kGrass[r.below(7)]), r, 0.25f);
    const float curve = r.unit() < 0.15f ? r.range(-0.8f, 0.8f) : r.range(-0.3f, 0.3f);
    const float lit = r.range(0.3f, 1.0f);
    const float width = r.range(1.4f, 3.2f);
    const float root = kLayerH + r.range(0, 12);
    blade(l, x, root, h, width, curve, base * 0.4f, base * 1.3f + Rgb{0.04f, 0.08f, 0.0f}, lit);
  }
  // Some tall blades in full sun, the ones the eye follows.
  for (int i = 0; i < 45; ++i) {
    const Rgb base = jitter(rgb_hex(kGrass[r.below(7)]), r, 0.15f);
    const float curve = r.range(-0.45f, 0.45f);
    const float width = r.range(3.0f, 4.5f);
    const float h = r.range(90, 135);
    const float x = r.range(0, 640);
    blade(l, x, kLayerH + 4, h, width, curve, base * 0.5f, base * 1.6f + Rgb{0.1f, 0.15f, 0.02f}, 1.0f);
  }
  // Seed heads on some stalks.
  for (int i = 0; i < 90; ++i) {
    const float x = r.range(0, 640), y = r.range(15, 70);
    const Rgb c = jitter(rgb_hex(0x9aa65a), r, 0.2f);
    for (int k = 0; k < 7; ++k) {
      const float light = r.range(0.7f, 1.2f);
      const float sway = r.range(-1.2f, 1.2f);
      soft_disc(l, x + sway, y + static_cast<float>(k) * 1.6f, 1.1f, 0.8f, c * light, 1);
    }
    blade(l, x, y + 70, 70, 0.9f, r.range(-0.1f, 0.1f), c * 0.55f, c * 0.9f, 0.5f);
  }
  return l;
}

// Near: a few broad blades and leaves just in front of the lens, soft.
Layer paint_near() {
  Layer l(640, kLayerH);
  Rng r(611);
  for (int i = 0; i < 60; ++i) {
    const float x = r.range(0, 640);
    const Rgb base = jitter(rgb_hex(kGrass[r.below(7)]), r, 0.2f) * 0.75f;
    const float lit = r.range(0.5f, 1.0f);
    const float curve = r.range(-0.4f, 0.4f);
    const float width = r.range(6, 12);
    const float h = r.range(40, 120);
    blade(l, x, kLayerH + 10, h, width, curve, base * 0.35f, base * 1.1f, lit);
  }
  for (int i = 0; i < 22; ++i) {  // a plant's leaves, low in the frame
    const float x = r.range(0, 640), y = r.range(100, 150);
    const Rgb c = jitter(rgb_hex(0x3a7a1e), r, 0.25f);
    const float tilt = r.range(0.5f, 2.6f);
    const float len = r.range(18, 34);
    blade(l, x, kLayerH + 8, kLayerH + 8 - y, 1.6f, 0, c * 0.3f, c * 0.6f, 0.3f);
    leaf(l, x, y, tilt, len, len * r.range(0.22f, 0.3f), c);
    if (r.unit() < 0.6f) leaf(l, x, y, tilt + r.range(0.6f, 1.2f) * (tilt < 1.57f ? 1.0f : -1.0f), len * 0.8f, len * 0.24f, c * 0.85f);
  }
  // Soften: the lens focuses beyond.
  Layer out = l;
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < l.h; ++y)
      for (int x = 0; x < l.w; ++x) {
        Rgba s;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const Rgba& p = out.at(x + dx, std::clamp(y + dy, 0, l.h - 1));
            s.r += p.r, s.g += p.g, s.b += p.b, s.a += p.a;
          }
        l.at(x, y) = {s.r / 9, s.g / 9, s.b / 9, s.a / 9};
      }
    out = l;
  }
  return out;
}

// Sun flecks: bright patches with soft edges, tiling.
std::vector<float> paint_flecks(int n) {
  std::vector<float> m(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float v = fbm2(static_cast<float>(x) / 32.0f, static_cast<float>(y) / 32.0f, 613, 4, 0.55f, n / 32, n / 32);
      m[static_cast<size_t>(y) * n + x] = smoothstep(0.5f, 0.62f, v);
    }
  return m;
}

// A film-like shoulder: highlights roll off instead of clipping.
float tone(float v) { return v < 0.75f ? std::max(v, 0.0f) : 0.75f + 0.25f * (1 - std::exp(-(v - 0.75f) / 0.25f)); }

constexpr std::array<std::array<uint8_t, 4>, 4> kBayer = {{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};

uint8_t rgb332(Rgb c, int x, int y) {
  const float d = (static_cast<float>(kBayer[y & 3][x & 3]) + 0.5f) / 16.0f;
  const int r = std::clamp(static_cast<int>(clamp01(c.r) * 7 + d), 0, 7);
  const int g = std::clamp(static_cast<int>(clamp01(c.g) * 7 + d), 0, 7);
  const int b = std::clamp(static_cast<int>(clamp01(c.b) * 3 + d), 0, 3);
  return static_cast<uint8_t>(r << 5 | g << 2 | b);
}

}  // namespace

int gen_footage(const std::string& out_dir) {
  const Layer far = paint_far(), mid = paint_mid(), near = paint_near();
  constexpr int kFleck = 256;
  const std::vector<float> flecks = paint_flecks(kFleck);
  std::vector<uint8_t> out(static_cast<size_t>(kFrames) * kW * kH);
  std::array<float, kW> swalumamid{}, swalumanear{};
  for (int f = 0; f < kFrames; ++f) {
    const float t = static_cast<float>(f);
    // The camera: a slow walk to the right, a handheld bob.
    const float cam = 0.42f * t + 5 * std::sin(t * 0.011f);
    const float bob = 3.0f * std::sin(t * 0.017f + 1) + 1.2f * std::sin(t * 0.047f);
    const float gust = 0.35f + 0.9f * fbm1(t / 80.0f, 617, 3);
    for (int x = 0; x < kW; ++x) {
      const float xm = static_cast<float>(x) + cam;
      swalumamid[x] = gust * (5.0f * std::sin(t * 0.075f + xm * 0.021f) + 2.0f * std::sin(t * 0.19f + xm * 0.067f + 1.7f));
      const float xn = static_cast<float>(x) + cam * 1.8f;
      swalumanear[x] = gust * (7.0f * std::sin(t * 0.06f + xn * 0.013f + 0.5f) + 2.5f * std::sin(t * 0.16f + xn * 0.04f));
    }
    const float fleck_dx = t * 0.25f + 4 * gust, fleck_dy = 6 * std::sin(t * 0.02f);
    // Exposed bright: the demo shows only the top bits of each channel, and
    // the mosaic takes its brightness from green and blue.
    const float exposure = 1.4f + 0.08f * (gust - 0.8f);
    uint8_t* frame = out.data() + static_cast<size_t>(f) * kW * kH;
    for (int y = 0; y < kH; ++y) {
      const float ly = static_cast<float>(y) + 10 + bob;  // row in the layers
      const float b = std::pow(clamp01((kLayerH - ly) / kLayerH), 1.6f);
      const float vy = (static_cast<float>(y) - kH / 2) / (kH / 2);
      for (int x = 0; x < kW; ++x) {
        const Rgba bg = far.sample(static_cast<float>(x) + cam * 0.3f + swalumamid[x] * 0.15f, ly * 0.9f + 5);
        Rgb c{bg.r, bg.g, bg.b};
        const Rgba m = mid.sample(static_cast<float>(x) + cam + swalumamid[x] * b, ly);
        const Rgba n = near.sample(static_cast<float>(x) + cam * 1.8f + swalumanear[x] * b, ly * 1.05f - 4 + bob * 0.6f);
        // Sun flecks brighten the grass they fall on.
        const int fx = (static_cast<int>(static_cast<float>(x) + cam + fleck_dx + swalumamid[x] * 0.5f) % kFleck + kFleck) % kFleck;
        const int fy = (static_cast<int>(ly + fleck_dy) % kFleck + kFleck) % kFleck;
        const float fleck = flecks[static_cast<size_t>(fy) * kFleck + fx];
        const float light = 0.55f + 0.95f * fleck;
        // Sunlight is warmer than the green shade around it.
        c = Rgb{c.r * (1 - m.a) + m.r * (light + 0.35f * fleck), c.g * (1 - m.a) + m.g * light, c.b * (1 - m.a) + m.b * (light - 0.2f * fleck)};
        const float nl = 0.7f + 0.3f * light;
        c = Rgb{c.r * (1 - n.a) + n.r * nl, c.g * (1 - n.a) + n.g * nl, c.b * (1 - n.a) + n.b * nl};
        const float vx = (static_cast<float>(x) - kW / 2) / (kW / 2);
        const float vignette = 1 - 0.18f * (vx * vx + vy * vy);
        Rgb e = c * (exposure * vignette);
        const float luma = 0.3f * e.r + 0.59f * e.g + 0.11f * e.b;
        e = Rgb{luma, luma, luma} + (e - Rgb{luma, luma, luma}) * 1.3f;  // livelier greens
        frame[y * kW + x] = rgb332(Rgb{tone(e.r), tone(e.g), tone(e.b)}, x, y);
      }
    }
  }
  if (!gen_write_file(out_dir + "/footage.rgb332", out)) {
    std::fprintf(stderr, "syksy-gen: cannot write footage.rgb332\n");
    return 1;
  }
  return 0;
}
