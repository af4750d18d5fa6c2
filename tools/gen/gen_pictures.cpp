// The demo's pictures: the caption font, the opening and closing pictures,
// the mosaic's photograph, the leaf texture and two environment maps.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gen.h"
#include "pic_font.h"
#include "pic_forest.h"
#include "pic_iff.h"
#include "pic_paint.h"

namespace {

constexpr float kPi = 3.14159265f;

struct Vec3 {
  float x, y, z;
};
Vec3 normalise(Vec3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// One leaf, drawn in its own frame: the stem at v = +1, the tip at v = −1.
enum class LeafShape { maple, birch, rowan };

float leaf_radius(LeafShape s, float theta) {  // theta 0 at the tip
  switch (s) {
    case LeafShape::maple: {
      const float lobes = 0.58f + 0.42f * std::pow(std::fabs(std::cos(2.5f * theta)), 0.7f);
      const float stem = 1 - 0.55f * std::exp(-std::pow((std::fabs(theta) - kPi) / 0.5f, 2.0f));
      return lobes * stem;
    }
    case LeafShape::birch: {  // ovate, pointed, toothed
      const float co = std::cos(theta), si = std::sin(theta);
      return (0.62f + 0.38f * co) / std::sqrt(co * co + si * si * 1.8f) * (1 + 0.05f * std::sin(22 * theta));
    }
    case LeafShape::rowan:
      break;
  }
  const float co = std::cos(theta), si = std::sin(theta);  // an ellipse a third as wide as long
  return 1.0f / std::sqrt(co * co + si * si * 9.0f) * (1 + 0.05f * std::sin(26 * theta));
}

void paint_leaf(Canvas& c, float cx, float cy, float size, float angle, LeafShape shape, Rgb base, Rgb tip, float light,
                uint32_t seed, bool wrap) {
  const float ca = std::cos(angle), sa = std::sin(angle);
  const int reach = static_cast<int>(size) + 2;
  for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y)
    for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      const float u = (dx * ca + dy * sa) / size, v = (-dx * sa + dy * ca) / size;
      const float r = std::sqrt(u * u + v * v);
      const float theta = std::atan2(u, -v);
      const float edge = leaf_radius(shape, theta);
      const float a = clamp01((edge - r) * size + 0.5f);
      if (a <= 0) continue;
      // Colour runs from the stem to the tips, blotched; veins are lighter.
      const float along = clamp01(r / std::max(edge, 0.01f));
      const float blot = fbm2(u * 3 + static_cast<float>(seed % 97), v * 3, seed, 3);
      Rgb col = mix(base, tip, smoothstep(0.2f, 1.0f, along) * 0.8f + (blot - 0.5f) * 0.6f);
      float vein = std::exp(-std::pow(u / 0.04f, 2.0f)) * (v < 0.9f ? 1.0f : 0.0f);
      if (shape == LeafShape::maple) {
        for (int k = -2; k <= 2; ++k) {  // a vein out to each lobe's tip
          const float t = static_cast<float>(k) * 2 * kPi / 5;
          const float off = std::fabs(u * std::cos(t) + v * std::sin(t));
          if (u * std::sin(t) - v * std::cos(t) > 0) vein = std::max(vein, std::exp(-std::pow(off / 0.035f, 2.0f)));
        }
      } else {
        const float side = std::fabs(std::fmod(std::fabs(v + std::fabs(u) * 0.9f) * 5.0f, 1.0f) - 0.5f);
        vein = std::max(vein, std::exp(-std::pow(side / 0.08f, 2.0f)) * 0.5f * smoothstep(0.05f, 0.15f, std::fabs(u)));
      }
      col = mix(col, col * 1.35f + Rgb{0.05f, 0.04f, 0.0f}, vein * 0.5f);
      const float shade = light * (0.85f + 0.15f * (1 - along)) * (0.9f + 0.2f * blot);
      int px = x, py = y;
      if (wrap) {
        px = ((px % c.width) + c.width) % c.width;
        py = ((py % c.height) + c.height) % c.height;
      } else if (px < 0 || py < 0 || px >= c.width || py >= c.height) {
        continue;
      }
      Rgb& p = c.at(px, py);
      p = mix(p, col * shade, a);
    }
}

constexpr uint32_t kReds[] = {0xc8281a, 0xa81c16, 0xe04a1e, 0x8c1212, 0xd8401a};
constexpr uint32_t kOranges[] = {0xf07a22, 0xe8621c, 0xf49a2e, 0xd86a18};
constexpr uint32_t kYellows[] = {0xf8c838, 0xf0b020, 0xffd84a, 0xe0a01c};

Rgb ruska_colour(Rng& r) {
  const float u = r.unit();
  if (u < 0.38f) return rgb_hex(kReds[r.below(5)]);
  if (u < 0.7f) return rgb_hex(kOranges[r.below(4)]);
  return rgb_hex(kYellows[r.below(4)]);
}

// A tile of fallen leaves, seamless on all four sides.
Canvas paint_ruska() {
  constexpr int S = 2, N = 100 * S;
  Canvas c(N, N);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      const float n = fbm2(static_cast<float>(x) / 25.0f, static_cast<float>(y) / 25.0f, 201, 4, 0.5f, 8, 8);
      c.at(x, y) = mix(rgb_hex(0x2a0e08), rgb_hex(0x6a2410), n);
    }
  Rng r(203);
  // One leaf per cell of a jittered 13 × 13 grid covers the tile evenly;
  // the cells are visited in a shuffled order so no leaf row lies on top.
  constexpr int kGrid = 13;
  std::vector<int> cells(kGrid * kGrid);
  for (int i = 0; i < kGrid * kGrid; ++i) cells[static_cast<size_t>(i)] = i;
  for (int i = kGrid * kGrid - 1; i > 0; --i) std::swap(cells[static_cast<size_t>(i)], cells[static_cast<size_t>(r.below(i + 1))]);
  for (int i = 0; i < kGrid * kGrid; ++i) {
    const float cell = static_cast<float>(N) / kGrid;
    const float x = (static_cast<float>(cells[static_cast<size_t>(i)] % kGrid) + r.unit()) * cell;
    const float y = (static_cast<float>(cells[static_cast<size_t>(i)] / kGrid) + r.unit()) * cell;
    const float u = r.unit();
    const LeafShape shape = u < 0.45f ? LeafShape::maple : u < 0.8f ? LeafShape::birch : LeafShape::rowan;
    const float size = (shape == LeafShape::maple ? r.range(11, 17) : shape == LeafShape::birch ? r.range(8, 12) : r.range(9, 13)) * S / 2;
    const float angle = r.range(0, 2 * kPi);
    Rgb base = ruska_colour(r), tip = ruska_colour(r);
    if (shape == LeafShape::birch) base = rgb_hex(kYellows[r.below(4)]), tip = rgb_hex(kOranges[r.below(4)]);
    const float light = r.range(0.7f, 1.05f);
    // A soft shadow first, then the leaf.
    paint_leaf(c, x + 1.5f * S, y + 2.0f * S, size * 1.05f, angle, shape, rgb_hex(0x1a0604), rgb_hex(0x1a0604), 0.6f, 1, true);
    paint_leaf(c, x, y, size, angle, shape, base, tip, light, static_cast<uint32_t>(i) * 7 + 11, true);
  }
  return downsample(c, S);
}

// The edge of a wood in the afternoon sun: crowded crowns of birch, maple
// and aspen among dark spruces, a strip of sky, a meadow below. Only the
// left half is ever seen, so the brightest trees crowd there.
Canvas paint_mosaic() {
  constexpr int S = 4, W = 128 * S, H = 48 * S;
  Canvas c(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float py = static_cast<float>(y) / S, px = static_cast<float>(x) / S;
      const Rgb sky = mix(rgb_hex(0x2f6cc8), rgb_hex(0x9cc8f0), py / 30.0f);
      const float cloud = smoothstep(0.5f, 0.75f, fbm2(px / 16.0f, py / 6.0f, 301, 4));
      c.at(x, y) = mix(sky, rgb_hex(0xf2f4f8), cloud * 0.85f);
    }
  for (int y = 36 * S; y < H; ++y)  // meadow
    for (int x = 0; x < W; ++x) {
      const float py = static_cast<float>(y) / S, px = static_cast<float>(x) / S;
      const float n = fbm2(px / 4.0f, py / 1.5f, 307, 3);
      Rgb g = mix(rgb_hex(0x6a8a28), rgb_hex(0xc8a23a), smoothstep(0.35f, 0.65f, n));
      g = mix(g, rgb_hex(0xb8341c), smoothstep(0.62f, 0.72f, fbm2(px / 3.0f, py / 2.0f, 309, 2)));
      c.at(x, y) = g * (0.75f + 0.3f * (py - 36) / 12);
    }
  Rng r(311);
  // Back to front: farther trees are smaller, higher and paler.
  for (int i = 0; i < 34; ++i) {
    const float depth = static_cast<float>(i) / 34;  // 0 far, 1 near
    // Tree 29 is a maple right where the mosaic opens, at pixel (31, 23).
    const float x = i == 29 ? 31.5f : i % 3 == 0 ? r.range(-6, 134) : r.range(-6, 70);
    const float size = 3.5f + 5.5f * depth + r.range(0, 2);
    const float cy = i == 29 ? 22.0f : 20 + 8 * (1 - depth) + r.range(-4, 3) - size * 0.5f;
    const float base = 38 + 8 * depth;
    const int kind = i == 29 ? 2 : r.below(7);  // 0–1 birch, 2–3 maple, 4 aspen, 5–6 spruce
    const float haze = (1 - depth) * 0.35f;
    const Rgb haze_col = rgb_hex(0x9ab8d8);
    if (kind >= 5) {
      for (int y = static_cast<int>((cy - size * 1.2f) * S); y < static_cast<int>(base * S); ++y) {
        const float t = (static_cast<float>(y) / S - (cy - size * 1.2f)) / (base - cy + size * 1.2f);
        const float hw = size * 0.55f * t * (0.75f + 0.25f * std::fabs(std::sin(t * 18)));
        for (int px = static_cast<int>((x - hw) * S); px <= static_cast<int>((x + hw) * S); ++px) {
          if (px < 0 || px >= W || y < 0) continue;
          const float lit = 0.6f + 0.4f * (static_cast<float>(px) / S < x ? 1.0f : 0.3f);
          c.at(px, y) = mix(rgb_hex(0x1e4a24) * lit * (0.8f + 0.4f * r.unit()), haze_col, haze);
        }
      }
      continue;
    }
    const bool birch = kind <= 1;
    paint_stroke(c, x * S, base * S, x * S, cy * S, (0.5f + 0.6f * depth) * S, 0.3f * S,
                 mix(birch ? rgb_hex(0xe8e2d8) : rgb_hex(0x3c2c22), haze_col, haze), 1.0f);
    const uint32_t* pal = birch ? kYellows : kind <= 3 ? kReds : kOranges;
    const int np = birch ? 4 : kind <= 3 ? 5 : 4;
    // A crown of a few lumps, lit from the upper left as a whole.
    std::vector<std::array<float, 4>> blobs;
    const int lumps = 3 + r.below(4);
    for (int l = 0; l < lumps; ++l) {
      const float lx = r.range(-0.6f, 0.6f) * size, ly = r.range(-0.7f, 0.5f) * size;
      const float lr = size * r.range(0.4f, 0.65f);
      const int n = static_cast<int>(lr * lr * 28);
      for (int j = 0; j < n; ++j) {
        const float a = r.range(0, 2 * kPi), d = std::sqrt(r.unit());
        const float ox = lx + std::cos(a) * d * lr, oy = ly + std::sin(a) * d * lr;
        const float light = clamp01(0.5f + 0.45f * (-ox / size * 0.6f - oy / size * 0.7f) + 0.2f * (-std::cos(a) - std::sin(a)) * d +
                                    r.range(-0.2f, 0.2f));
        blobs.push_back({ox, oy, light, static_cast<float>(r.below(np))});
      }
    }
    std::sort(blobs.begin(), blobs.end(), [](const auto& p, const auto& q) { return p[2] < q[2] || (p[2] == q[2] && p[0] < q[0]); });
    for (const auto& bl : blobs) {
      const Rgb col = rgb_hex(pal[static_cast<int>(bl[3])]) * (0.35f + 0.8f * bl[2]);
      paint_disc(c, (x + bl[0]) * S, (cy + bl[1]) * S, r.range(0.5f, 0.9f) * S, mix(col, haze_col, haze), 1.0f, 1.0f);
    }
  }
  return downsample(c, S);
}

// Sphere maps: picture pixel (128, 100) faces the viewer, the rim lies
// 121 pixels across and 94 down. Just outside it the rim's colours run on
// for a few pixels (the engine's lookups reach the rim) before the backdrop.
template <class Env>
Canvas paint_sphere_map(Env env, Rgb backdrop_top, Rgb backdrop_bottom) {
  constexpr int S = 2;
  Canvas c(320 * S, 200 * S);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      float nx = ((static_cast<float>(x) + 0.5f) / S - 128) / 121.0f;
      float ny = -((static_cast<float>(y) + 0.5f) / S - 100) / 94.0f;
      const float rr = nx * nx + ny * ny;
      float beyond = 0;  // pixels outside the rim, roughly
      if (rr > 0.998f) {
        const float k = std::sqrt(0.998f / rr);
        beyond = (1 / k - 1) * 105;
        nx *= k, ny *= k;
      }
      const float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
      // The viewer looks down −z; the reflected ray:
      const Vec3 n{nx, ny, nz};
      const Vec3 refl{2 * nz * nx, 2 * nz * ny, 2 * nz * nz - 1};
      const Rgb back = mix(backdrop_top, backdrop_bottom, static_cast<float>(y) / static_cast<float>(c.height));
      const float fade = smoothstep(4, 10, beyond);
      c.at(x, y) = fade > 0.999f ? back : mix(env(n, refl), back, fade);
    }
  return downsample(c, S);
}

// Blue sky with a sun and fair-weather clouds over a ring of autumn forest.
Rgb autumn_world(Vec3 d) {
  const Vec3 sun = normalise({-0.45f, 0.55f, 0.7f});
  const float az = std::atan2(d.x, d.z);
  const float treeline = 0.05f + 0.10f * fbm1(az * 6 + 10, 401, 4) + 0.05f * std::pow(noise1(az * 40, 403), 3.0f);
  if (d.y > treeline) {
    const float h = d.y;
    Rgb sky = mix(rgb_hex(0xe6eef6), rgb_hex(0x4a84d0), std::pow(clamp01(h), 0.55f));
    sky = mix(sky, rgb_hex(0x1e4aa0), smoothstep(0.6f, 1.0f, h) * 0.6f);
    const float px = d.x / (h + 0.15f), pz = d.z / (h + 0.15f);
    const float cloud = smoothstep(0.5f, 0.72f, fbm2(px * 1.6f + 3, pz * 1.6f, 405, 5)) * smoothstep(0.05f, 0.3f, h);
    sky = mix(sky, mix(rgb_hex(0xb8c0d0), rgb_hex(0xffffff), clamp01(0.6f + 0.6f * fbm2(px * 3, pz * 3, 407, 2))), cloud * 0.9f);
    const float s = std::max(0.0f, dot(d, sun));
    return sky + rgb_hex(0xfff4d8) * (std::pow(s, 900.0f) * 3 + std::pow(s, 40.0f) * 0.35f + std::pow(s, 6.0f) * 0.12f);
  }
  if (d.y > 0) {
    // The forest's edge: ruska colours patched by noise, dark spruces.
    const float n = fbm2(az * 30, d.y * 40, 409, 3);
    const float u = noise1(az * 55, 411);
    Rgb col = u < 0.35f ? rgb_hex(0x1e3222) : u < 0.55f ? rgb_hex(0xd0501e) : u < 0.8f ? rgb_hex(0xf0a428) : rgb_hex(0xa82418);
    col = col * (0.55f + 0.6f * n) * (0.65f + 0.35f * d.y / treeline);
    return mix(col, rgb_hex(0xc8d4e0), 0.15f);
  }
  // Ground: a meadow and forest floor, darker below.
  const float g = -d.y;
  const float px = d.x / (g + 0.05f), pz = d.z / (g + 0.05f);
  const float n = fbm2(px * 2, pz * 2, 413, 4);
  Rgb col = mix(rgb_hex(0x4a5a22), rgb_hex(0x9a6a2a), smoothstep(0.4f, 0.65f, n));
  col = mix(col, rgb_hex(0xa83a1c), smoothstep(0.62f, 0.75f, fbm2(px * 5, pz * 5, 415, 2)) * 0.7f);
  return col * (0.85f - 0.55f * std::pow(g, 0.6f));
}

Canvas paint_env4() {
  return paint_sphere_map([](Vec3 n, Vec3 refl) {
    Rgb c = autumn_world(refl);
    // Chrome: a touch darker face-on, brighter toward the rim.
    const float fres = 0.78f + 0.3f * std::pow(1 - n.z, 3.0f);
    return c * fres;
  }, rgb_hex(0x2a3442), rgb_hex(0x0c0e12));
}

// Thin-film colour: a rainbow walk whose phase grows toward the rim.
Rgb film(float t) {
  return {0.5f + 0.5f * std::cos(2 * kPi * (t + 0.00f)), 0.5f + 0.5f * std::cos(2 * kPi * (t + 0.33f)),
          0.5f + 0.5f * std::cos(2 * kPi * (t + 0.67f))};
}

Canvas paint_env2() {
  return paint_sphere_map([](Vec3 n, Vec3 refl) {
    const float swirl = fbm2(n.x * 3.5f + 5, n.y * 3.5f, 501, 4);
    const float phase = 0.48f + 1.15f * std::pow(1 - n.z, 1.3f) + 0.4f * (swirl - 0.5f);
    const Rgb hue = mix(film(phase), Rgb{0.2f, 0.3f, 0.45f}, 0.2f);
    // A dim studio: brighter above, a soft horizon band, dark below.
    const float up = refl.y;
    float env = 0.32f + 0.5f * smoothstep(-0.3f, 0.9f, up) + 0.18f * std::exp(-std::pow(up / 0.15f, 2.0f));
    env *= 0.85f + 0.3f * fbm2(refl.x * 3, refl.z * 3 + refl.y, 503, 2);
    const Vec3 key = normalise({-0.5f, 0.65f, 0.58f}), rim = normalise({0.7f, -0.3f, 0.4f});
    const float s1 = std::pow(std::max(0.0f, dot(refl, key)), 60.0f), s2 = std::pow(std::max(0.0f, dot(refl, rim)), 12.0f);
    Rgb c = hue * (0.06f + 1.0f * env * env * 1.2f) * Rgb{0.85f, 0.95f, 1.0f};
    const float soft = std::pow(std::max(0.0f, dot(refl, key)), 8.0f);
    c = c + rgb_hex(0xfffaf0) * (s1 * 1.6f) + mix(hue, Rgb{1, 1, 1}, 0.3f) * (s2 * 0.5f + soft * 0.35f);
    return c;
  }, rgb_hex(0x140a22), rgb_hex(0x040208));
}

bool write_pbm(const std::string& dir, const char* name, const PicIndexed& pic) {
  const std::vector<uint8_t> file = pic_write_pbm(pic);
  if (file.empty() || !gen_write_file(dir + "/" + name, file)) {
    std::fprintf(stderr, "syksy-gen: cannot write %s\n", name);
    return false;
  }
  return true;
}

}  // namespace

int gen_pictures(const std::string& out_dir) {
  std::string err;
  const PicIndexed font = pic_font_sheet(err);
  if (!err.empty()) {
    std::fprintf(stderr, "syksy-gen: font: %s\n", err.c_str());
    return 1;
  }
  if (!write_pbm(out_dir, "font.lbm", font)) return 1;

  const Canvas dawn = paint_forest(ForestLight::dawn, err);
  if (!err.empty()) {
    std::fprintf(stderr, "syksy-gen: opening picture: %s\n", err.c_str());
    return 1;
  }
  if (!write_pbm(out_dir, "opening.lbm", quantise(dawn))) return 1;

  const Canvas night = paint_forest(ForestLight::night, err);
  const std::vector<uint8_t> closing = pic_write_ilbm(quantise(night));
  if (closing.empty() || !gen_write_file(out_dir + "/closing.lbm", closing)) {
    std::fprintf(stderr, "syksy-gen: cannot write closing.lbm\n");
    return 1;
  }

  if (!write_pbm(out_dir, "mosaic.lbm", quantise(paint_mosaic()))) return 1;
  if (!write_pbm(out_dir, "ruska.lbm", quantise(paint_ruska()))) return 1;
  if (!write_pbm(out_dir, "env4.lbm", quantise(paint_env4()))) return 1;
  if (!write_pbm(out_dir, "env2.lbm", quantise(paint_env2()))) return 1;
  return 0;
}
