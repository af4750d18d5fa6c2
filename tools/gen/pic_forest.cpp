/*
 * Paints an autumn lake in code, at dawn or at night, and returns it as a Canvas. A Look carries
 * the colours and the position of the light, and the painting steps work back to front on one
 * enlarged canvas. Their order matters: the lake mirrors what stands above it, so sky, far shore
 * and cabin come first, while mist, near shore and trees go on top of the water. Random details
 * come from generators with fixed seeds, so adding or moving a draw changes what follows it. The
 * dawn picture also gets the title; darkened corners and the optional reduction come last.
 */
#include "pic_forest.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pic_font.h"

namespace {

// Layout numbers are in picture units, 320×240, and are multiplied by S where they meet the
// canvas. Going back, canvas column x has its centre at (x + 0.5) / S, so column 0 lies at 0.25.
constexpr int S = 2;             // painted at twice the size
constexpr int W = 320 * S, H = 240 * S;
// Sky, hill, trees, cabin, lake and mist all take their place from this row. It must be a whole
// number, since it is cast to int before being scaled: 152 becomes canvas row 304.
constexpr float kWater = 152;    // the far shore's water line, picture rows
constexpr float kPi = 3.14159265f;

struct Look {
  bool night;
  Rgb sky[5];       // top to horizon
  float light_x, light_y;  // the sun or the moon, picture pixels
  Rgb key;          // its light
  Rgb haze;         // what distance fades to
  Rgb deep_water;
  Rgb mist;
};

// Anything but dawn gets the night look. The initialisers go by position and must follow the field
// order of Look.
Look look_for(ForestLight l) {
  if (l == ForestLight::dawn)
    return {false,
            {rgb_hex(0x1d2150), rgb_hex(0x463a78), rgb_hex(0x9c4f7e), rgb_hex(0xe9825e), rgb_hex(0xffc583)},
            206, 127, rgb_hex(0xffb060), rgb_hex(0xc98a8a), rgb_hex(0x2b2146), rgb_hex(0xf3b9a2)};
  return {true,
          {rgb_hex(0x020409), rgb_hex(0x050b1c), rgb_hex(0x0a1631), rgb_hex(0x12254a), rgb_hex(0x1b3560)},
          254, 44, rgb_hex(0xb8c8f0), rgb_hex(0x1a2a48), rgb_hex(0x03060e), rgb_hex(0x6c84b0)};
}

// The weights add up to 1, so a grey keeps its value.
float luma(Rgb c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// How a lit surface of colour `base` looks: `light` 0 (turned away) to 1.
Rgb shade(Rgb base, float light, const Look& k) {
  // By day a surface turned away keeps 0.32 of its colour, and a fully lit one gets 1.10 of it
  // plus a tenth of the light's colour.
  if (!k.night) return base * (0.32f + 0.78f * light) + k.key * (0.10f * light * light);
  const float y = luma(base);
  // At night colours lose most of their hue and drop to 7%, over a faint blue floor that keeps
  // shadows from going black.
  const Rgb dim = mix(base, Rgb{y, y, y}, 0.6f) * 0.07f + Rgb{0.008f, 0.016f, 0.038f};
  // The fourth power leaves moonlight to surfaces that face it: light 0.5 gets only 1/16 of the
  // full amount. The added 0.15 lets dark materials catch some too.
  return dim + k.key * (0.38f * std::pow(light, 4.0f) * (0.15f + y));
}

Rgb sky_gradient(const Look& k, float y) {
  // Five colours make four intervals: row 76 gives t = 2, exactly sky[2]. At the water line t is
  // 4, and the cap of 3 on the index keeps i + 1 inside the array while the fraction becomes 1.
  const float t = std::clamp(y / kWater, 0.0f, 1.0f) * 4;
  const int i = std::min(3, static_cast<int>(t));
  return mix(k.sky[i], k.sky[i + 1], smoothstep(0, 1, t - static_cast<float>(i)));
}

void paint_sky(Canvas& c, const Look& k) {
  const float lx = k.light_x * S, ly = k.light_y * S;
  for (int y = 0; y < static_cast<int>(kWater) * S; ++y) {
    const float py = (static_cast<float>(y) + 0.5f) / S;
    const Rgb grad = sky_gradient(k, py);
    for (int x = 0; x < W; ++x) {
      const float px = (static_cast<float>(x) + 0.5f) / S;
      Rgb col = grad;
      // Streaks of cloud, lit from below by the low sun or silvered by the moon.
      const float band = smoothstep(18, 48, py) * (1 - smoothstep(112, 138, py));
      // Stretched about 64 to 7.5, so noise blobs turn into long flat streaks; the small row term
      // slants them.
      const float n = fbm2(px / 64.0f + py / 300.0f, py / 7.5f, 11, 5);
      const float cover = smoothstep(0.50f, 0.70f, n) * band;
      if (cover > 0) {
        const float dl = std::hypot(static_cast<float>(x) - lx, static_cast<float>(y) - ly) / S;
        // Falls to about a third 150 picture units from the light.
        const float lit = std::exp(-dl / 150.0f);
        Rgb cloud;
        if (!k.night) {
          const float under = smoothstep(40, 130, py);
          cloud = mix(rgb_hex(0x5a3d72), rgb_hex(0xf79a7a), 0.35f + 0.5f * under);
          cloud = mix(cloud, rgb_hex(0xffd2a0), lit * 0.8f);
        } else {
          cloud = mix(rgb_hex(0x0b1424), rgb_hex(0x5c6c90), lit * 1.2f);
        }
        col = mix(col, cloud, cover * (k.night ? 0.7f : 0.85f));
      }
      c.at(x, y) = col;
    }
  }
}

void paint_sun(Canvas& c, const Look& k) {
  const float lx = k.light_x * S, ly = k.light_y * S;
  // From wide and dim to narrow and bright, so the light builds up toward the disc.
  add_glow(c, lx, ly, 95 * S, rgb_hex(0xff8a4a), 0.45f);
  add_glow(c, lx, ly, 30 * S, rgb_hex(0xffc88a), 0.55f);
  add_glow(c, lx, ly, 11 * S, rgb_hex(0xfff0c8), 0.8f);
  paint_disc(c, lx, ly, 7.5f * S, rgb_hex(0xfff8e4), 1.0f, 1.5f);
}

void paint_night_sky(Canvas& c, const Look& k) {
  // Northern lights over the left of the lake: curtains of rays hanging from
  // a wavering lower edge, green below and violet at the top.
  for (int y = 0; y < static_cast<int>(kWater) * S; ++y)
    for (int x = 0; x < W; ++x) {
      const float px = (static_cast<float>(x) + 0.5f) / S, py = (static_cast<float>(y) + 0.5f) / S;
      const float ray = noise1(px / 2.3f + py / 40.0f, 43);
      // The lower edge folds like a hanging cloth and frays into the rays.
      const float edge = 80 + 22 * (fbm1(px / 70.0f, 41, 3) - 0.5f) * 2 + 8 * std::sin(px / 31.0f) + 5 * ray;
      // Rows count downward, so this is positive over the curtain's lower edge. Only 8 rows below
      // to 95 above it are painted.
      const float above = edge - py;
      if (above < -8 || above > 95) continue;
      const float rays = 0.3f + 0.7f * ray * ray;
      // Rises over 13 rows at the lower edge, then fades upward by a factor of e every 40 rows.
      const float curtain = smoothstep(-8, 5, above) * std::exp(-std::max(0.0f, above) / 40.0f);
      const float span = smoothstep(75, 130, px) * (1 - smoothstep(200, 250, px)) * (0.5f + 0.7f * fbm1(px / 45.0f, 47, 2));
      const float i = curtain * rays * span;
      const Rgb col = mix(rgb_hex(0x2cf59a), rgb_hex(0x8a4fd0), smoothstep(8, 70, above));
      // Added to the sky rather than mixed over it, so the sky colour stays beneath.
      c.at(x, y) = c.at(x, y) + col * (0.95f * i);
    }
  // Stars, thinning toward the horizon glow.
  Rng r(707);
  for (int i = 0; i < 900; ++i) {
    const float x = r.range(0, 320), y = r.range(0, kWater - 10);
    // The fifth power makes bright stars rare: a draw of 0.5 gives only 0.03.
    const float b = std::pow(r.unit(), 5.0f);
    // At the top the limit is 1.1 and no star is dropped; at row 142 it is about 0.26, so roughly
    // three in four faint ones go. Those with b of 0.5 or more stay anywhere.
    if (r.unit() > 1.1f - y / kWater * 0.9f && b < 0.5f) continue;
    const Rgb tint = mix(rgb_hex(0xaec6ff), rgb_hex(0xfff0d8), r.unit());
    const float dm = std::hypot(x - k.light_x, y - k.light_y);
    // Stars fade out from 40 to 14 units from the moon, where its glow would drown them.
    const float a = (0.25f + 0.75f * b) * smoothstep(14, 40, dm);
    paint_disc(c, x * S, y * S, (0.45f + 0.9f * b) * S * 0.5f, tint, a, 0.8f);
    if (b > 0.85f) add_glow(c, x * S, y * S, 2.0f * S, tint, 0.3f * b);
  }
  // The moon with its halo; the grey seas come from noise.
  const float mx = k.light_x * S, my = k.light_y * S, mr = 9.5f * S;
  add_glow(c, mx, my, 60 * S, rgb_hex(0x5e78b0), 0.30f);
  add_glow(c, mx, my, 18 * S, rgb_hex(0xb0c4f0), 0.35f);
  for (int y = static_cast<int>(my - mr) - 2; y <= static_cast<int>(my + mr) + 2; ++y)
    for (int x = static_cast<int>(mx - mr) - 2; x <= static_cast<int>(mx + mr) + 2; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - mx, dy = static_cast<float>(y) + 0.5f - my;
      const float d = std::hypot(dx, dy);
      // Soft edge one pixel wide: half covered where d equals the radius.
      const float a = clamp01(mr - d + 0.5f);
      if (a <= 0) continue;
      const float seas = smoothstep(0.45f, 0.7f, fbm2(dx / 7.0f, dy / 7.0f, 53, 3));
      // Darkens the disc from 1.0 at the centre to 0.82 at the rim, so it reads as a ball.
      const float limb = 0.82f + 0.18f * std::sqrt(clamp01(1 - (d / mr) * (d / mr)));
      const Rgb surf = mix(rgb_hex(0xfbf6e6), rgb_hex(0xb9b8b0), seas * 0.6f) * limb;
      c.at(x, y) = mix(c.at(x, y), surf, a);
    }
}

// A spruce: stacked tiers, each wider at its foot, so the outline saws.
void paint_spruce(Canvas& c, float x, float base, float h, float w, Rgb col, float alpha, Rng& r) {
  // One tier for about 2.2 rows of height, at least three: height 12 gives 5.
  const int tiers = std::max(3, static_cast<int>(h / 2.2f));
  const float jag = r.range(0.25f, 0.45f);
  const float y0 = (base - h) * S, y1 = base * S;
  // From the first row at or below the tip: above it t < 0 and the width a NaN.
  for (int y = static_cast<int>(std::ceil(y0)); y <= static_cast<int>(y1); ++y) {
    if (y < 0 || y >= H) continue;
    const float t = (static_cast<float>(y) - y0) / (y1 - y0);
    const float tier = t * static_cast<float>(tiers);
    const float saw = tier - std::floor(tier);
    // `saw` climbs from 0 to 1 within a tier and drops back at the next. With jag 0.4 the width
    // runs from 60% to 100% of the cone, then jumps in again. The constant keeps the tip from
    // vanishing.
    const float hw = w * S * std::pow(t, 0.9f) * (1 - jag + jag * saw) + 0.35f * S;
    const float cx = x * S;
    for (int px = static_cast<int>(cx - hw) - 1; px <= static_cast<int>(cx + hw) + 1; ++px) {
      if (px < 0 || px >= W) continue;
      const float a = clamp01(hw - std::fabs(static_cast<float>(px) + 0.5f - cx) + 0.5f);
      if (a > 0) c.at(px, y) = mix(c.at(px, y), col, a * alpha);
    }
  }
}

// Cranes flying south in a V, dark against the dawn.
void paint_cranes(Canvas& c) {
  Rng r(1201);
  const float lead_x = 150, lead_y = 88;
  for (int i = 0; i < 11; ++i) {
    // Bird 0 leads, then birds pair up: 1 and 2 have rank 1, 9 and 10 rank 5. Odd ones take the
    // upper arm, and higher ranks trail to the right.
    const int rank = (i + 1) / 2;
    const float side = i % 2 ? -1.0f : 1.0f;
    const float bx = lead_x + static_cast<float>(rank) * 6.0f + r.range(-0.6f, 0.6f);
    const float by = lead_y + side * static_cast<float>(rank) * (side < 0 ? 2.1f : 1.6f) + r.range(-0.5f, 0.5f);
    const float flap = r.range(-1.0f, 0.7f);  // wing tips up (−) or down (+)
    const Rgb col = rgb_hex(0x2a1830);
    // A wing is two strokes joined at a raised elbow, the outer one tapering to the tip.
    for (int w = -1; w <= 1; w += 2) {
      const float ex = bx + static_cast<float>(w) * 1.1f, ey = by - 0.25f;
      const float tx = bx + static_cast<float>(w) * 2.6f, ty = by + flap;
      paint_stroke(c, bx * S, by * S, ex * S, ey * S, 0.35f * S, 0.3f * S, col, 0.9f);
      paint_stroke(c, ex * S, ey * S, tx * S, ty * S, 0.3f * S, 0.12f * S, col, 0.9f);
    }
    paint_stroke(c, (bx - 1.0f) * S, by * S, (bx + 0.9f) * S, (by + 0.1f) * S, 0.25f * S, 0.15f * S, col, 0.9f);  // neck to legs
  }
}

// A red cabin with white corners at the water's edge over the lake, and its
// jetty; at night a lamp burns in the window.
void paint_cabin(Canvas& c, const Look& k) {
  // Gives eave 148 and ridge 144.8. The base reaches half a row below the water line, and
  // paint_water then overwrites that strip, so no gap is left at the shore.
  const float x0 = 157, x1 = 168, base = kWater + 0.5f, eave = base - 4.5f, ridge = eave - 3.2f;
  const float haze = k.night ? 0.0f : 0.12f;
  auto col = [&](uint32_t hex, float light) { return k.night ? shade(rgb_hex(hex), light, k) : mix(rgb_hex(hex) * light, k.haze, haze); };
  for (int y = static_cast<int>(ridge * S); y < static_cast<int>(base * S); ++y)
    for (int x = static_cast<int>((x0 - 1) * S); x <= static_cast<int>((x1 + 1) * S); ++x) {
      const float px = (static_cast<float>(x) + 0.5f) / S, py = (static_cast<float>(y) + 0.5f) / S;
      Rgb p;
      if (py < eave) {
        const float half = (x1 - x0) / 2 + 0.9f;
        const float mid = (x0 + x1) / 2;
        // Roof triangle: its half width grows from 0 at the ridge to 6.4 at the eave, 0.9 past the
        // walls.
        if (std::fabs(px - mid) > half * (py - ridge) / (eave - ridge)) continue;
        p = col(0x3a3438, px < mid ? 0.7f : 0.95f);  // roof
      } else {
        if (px < x0 || px > x1) continue;
        const bool corner = px < x0 + 0.7f || px > x1 - 0.7f;
        p = corner ? col(0xe8e0d0, 0.9f) : col(0x9a2c1e, 0.85f);
        const bool window = px > x0 + 2 && px < x0 + 4.2f && py > eave + 1 && py < eave + 2.9f;
        // The lamp colour skips shade(), since the window is itself a light. Painted before the
        // lake, it is mirrored there with its glow.
        if (window) p = k.night ? rgb_hex(0xffc870) : col(0x3a3040, 0.9f);
      }
      c.at(x, y) = p;
    }
  if (k.night) add_glow(c, (x0 + 3.1f) * S, (eave + 2) * S, 4.0f * S, rgb_hex(0xff9a40), 0.35f);
}

// Runs after paint_water, which would otherwise paint over the planks and posts.
void paint_jetty(Canvas& c, const Look& k) {
  const Rgb wood = k.night ? shade(rgb_hex(0x5a4636), 0.3f, k) : mix(rgb_hex(0x4a3a34), k.haze, 0.25f);
  paint_stroke(c, 160 * S, (kWater + 1.0f) * S, 152 * S, (kWater + 2.2f) * S, 0.45f * S, 0.5f * S, wood, 1.0f);
  for (float x : {153.5f, 156.5f}) paint_stroke(c, x * S, (kWater + 2.0f) * S, x * S, (kWater + 3.6f) * S, 0.2f * S, 0.2f * S, wood * 0.6f, 1.0f);
}

void paint_far_shore(Canvas& c, const Look& k) {
  // A low hill across the lake.
  const Rgb hill = k.night ? rgb_hex(0x0c1628) : mix(rgb_hex(0x4a3656), k.haze, 0.35f);
  for (int x = 0; x < W; ++x) {
    const float px = (static_cast<float>(x) + 0.5f) / S;
    // The hill's top edge: noise raises it by up to 16 rows from row 131, and it sinks by 6 toward
    // the right.
    const float top = 131 - 16 * fbm1(px / 90.0f + 3, 61, 4) + 6 * smoothstep(120, 260, px);
    for (int y = static_cast<int>(top * S); y < static_cast<int>(kWater) * S; ++y) {
      const float a = clamp01(static_cast<float>(y) - top * S + 0.5f);
      c.at(x, y) = mix(c.at(x, y), mix(hill, sky_gradient(k, static_cast<float>(y) / S), 0.25f), a);
    }
  }
  // The forest on the far shore: spruce spires with birches and aspens in
  // their autumn colours between them, softened by the morning air.
  Rng r(97);
  const Rgb spruce = k.night ? rgb_hex(0x050a14) : mix(rgb_hex(0x14202a), k.haze, 0.32f);
  // Positions are drawn before any tree, so the number of draws a tree takes does not move the
  // others. They start and end outside the picture to cover its edges.
  std::vector<float> xs;
  for (float x = -6; x < 326; x += r.range(1.2f, 3.6f)) xs.push_back(x);
  for (float x : xs) {
    const float hill_h = 0.6f + 0.9f * fbm1(x / 55.0f, 71, 3);
    const float h = r.range(5, 14) * hill_h + 2;
    const float base = kWater + 0.5f;
    if (r.unit() < 0.3f) {
      const float u = r.unit();
      // Of the three in ten that are leaf trees, 45% are yellow, 35% orange and 20% red.
      Rgb leaf = u < 0.45f ? rgb_hex(0xe0a030) : u < 0.8f ? rgb_hex(0xd8682a) : rgb_hex(0xa8302a);
      leaf = k.night ? shade(leaf, 0.1f, k) : mix(leaf, k.haze, 0.45f);
      const float rr = r.range(2.0f, 4.0f) * hill_h;
      paint_ellipse(c, x * S, (base - rr * 1.4f) * S, rr * S * 1.1f, rr * S * 1.4f, 0, leaf, 1.0f);
    } else {
      paint_spruce(c, x, base, h, h * r.range(0.18f, 0.26f), spruce, 1.0f, r);
    }
  }
}

// The lake: the world above mirrored in rippled water, with the sun's (or
// the moon's) glitter path.
void paint_water(Canvas& c, const Look& k) {
  const int top = static_cast<int>(kWater) * S;
  // A snapshot of the finished scene to mirror. The source row is clamped to stay above the shore
  // line, so the lake does not reflect itself.
  const Canvas above = c;
  for (int y = top; y < H; ++y) {
    const float d = (static_cast<float>(y - top) + 0.5f) / S;  // picture rows below the shore line
    // About 6.5 at the shore and 0.22 at the bottom edge, which stretches ripples sideways as they
    // come nearer.
    const float persp = 1.0f / (0.15f + d * 0.05f);            // ripples crowd toward the far shore
    for (int x = 0; x < W; ++x) {
      const float px = (static_cast<float>(x) + 0.5f) / S;
      const float wave = fbm2(px / 18.0f * persp * 0.2f, d * 0.9f, 83, 3) - 0.5f;
      // Without a wave, lake row top + n reads row top - n - 1, so the first one, 304, reads 303.
      // The wave moves the source further the nearer the water is to the viewer.
      const float sy = static_cast<float>(top) - (static_cast<float>(y - top) + 0.5f) + wave * (1.5f + d * 0.22f) * S;
      const float sx = static_cast<float>(x) + wave * (0.5f + d * 0.15f) * S;
      const int ix = std::clamp(static_cast<int>(sx), 0, W - 1), iy = std::clamp(static_cast<int>(sy), 0, top - 1);
      Rgb col = above.at(ix, iy) * 0.8f;
      // The deep colour takes over gradually, reaching 55% at 90 rows from the shore.
      col = mix(col, k.deep_water, clamp01(d / 90.0f) * 0.55f);
      // Calm lanes mirror the sky more brightly.
      const float lane = smoothstep(0.55f, 0.7f, fbm2(px / 120.0f, d / 5.0f, 89, 2));
      col = col + sky_gradient(k, 110) * (lane * 0.06f);
      // Glitter below the light.
      const float spread = 4 + d * 0.9f;
      const float dx = (px - k.light_x) / spread;
      const float path = std::exp(-dx * dx);
      if (path > 0.01f) {
        // The sixth power keeps only the noise peaks: 0.9 gives 0.53, but 0.5 just 0.016. That
        // breaks the path into sparks.
        const float sparkle = std::pow(noise2(px / 1.6f, d * 1.3f / (0.3f + d * 0.02f), 91), 6.0f);
        const Rgb g = k.night ? rgb_hex(0xd8e4ff) : rgb_hex(0xffe2a8);
        // The sun's path fades toward the viewer; the moon's keeps its strength all the way.
        col = col + g * (path * sparkle * (k.night ? 1.4f : 2.2f) * (k.night ? 1.0f : std::exp(-d / 60.0f)));
      }
      c.at(x, y) = col;
    }
  }
}

void paint_mist(Canvas& c, const Look& k) {
  for (int y = 0; y < H; ++y) {
    const float py = (static_cast<float>(y) + 0.5f) / S;
    // A bell curve around row 154; rows more than about 19 away fall under the 1% cut and are
    // skipped.
    const float band = std::exp(-std::pow((py - (kWater + 2)) / 9.0f, 2.0f));
    if (band < 0.01f) continue;
    for (int x = 0; x < W; ++x) {
      const float px = (static_cast<float>(x) + 0.5f) / S;
      const float n = fbm2(px / 55.0f, py / 5.0f, 101, 4);
      const float a = band * smoothstep(0.3f, 0.75f, n) * (k.night ? 0.28f : 0.6f);
      // Mist in the sun's column turns warm, with the tint fading out sideways over about 80
      // units.
      const float near_light = std::exp(-std::pow((px - k.light_x) / 80.0f, 2.0f));
      const Rgb col = k.night ? k.mist : mix(k.mist, rgb_hex(0xffdca8), near_light);
      c.at(x, y) = mix(c.at(x, y), col, a);
    }
  }
}

// The row where the near ground begins. It is lowest in the picture at x = 150, about row 203, and
// climbs to about 173 at x = 320, with noise of 2.5 rows at most. The ground and the grass both
// use it, so blades root where the earth is drawn.
float shore_line(float x) { return 203 - 30 * std::pow(std::fabs(x - 150) / 170.0f, 2.0f) + 5 * (fbm1(x / 40.0f, 111, 3) - 0.5f); }

// Declared ahead because paint_near_shore calls it on both sides of painting the stones.
void paint_grass(Canvas& c, const Look& k, bool behind);

// Two fly agarics in the grass: red caps with white flecks on pale stems.
void paint_mushrooms(Canvas& c, const Look& k) {
  struct Cap {
    float x, ground, r, lean;
  };
  constexpr Cap kCaps[] = {{86, 231, 5.2f, -0.1f}, {97.5f, 233, 3.3f, 0.15f}};
  Rng r(1301);
  // Picks the cap side that is lit; 90 lies between the two mushrooms.
  const float side = k.light_x > 90 ? 1.0f : -1.0f;
  for (const Cap& m : kCaps) {
    const float top = m.ground - m.r * 2.2f;  // where the cap's rim sits
    const float tx = m.x + m.lean * m.r * 2;
    paint_stroke(c, m.x * S, m.ground * S, tx * S, top * S, m.r * 0.3f * S, m.r * 0.24f * S, shade(rgb_hex(0xe6dcc8), 0.45f, k), 1.0f);
    paint_stroke(c, (m.x - m.r * 0.32f) * S, (m.ground - m.r) * S, (m.x + m.r * 0.32f) * S, (m.ground - m.r) * S, 0.35f * S,
                 0.35f * S, shade(rgb_hex(0xf0e8d8), 0.6f, k), 0.9f);  // the ring
    for (int y = static_cast<int>((top - m.r) * S) - 1; y <= static_cast<int>((top + 0.6f) * S); ++y)
      for (int x = static_cast<int>((tx - m.r) * S) - 1; x <= static_cast<int>((tx + m.r) * S) + 1; ++x) {
        // Cap coordinates in units of its radius, with v squeezed to 0.8 for a flatter dome. The
        // rim is v = 0 and the dome above it negative; the cut at 0.15 leaves a thin strip below,
        // painted darker as the underside.
        const float u = ((static_cast<float>(x) + 0.5f) / S - tx) / m.r, v = ((static_cast<float>(y) + 0.5f) / S - top) / (m.r * 0.8f);
        if (v > 0.15f) continue;
        const float d = std::sqrt(u * u + v * v);
        const float a = clamp01((1 - d) * m.r * S * 0.8f + 0.5f) * clamp01((0.15f - v) * m.r * S * 0.8f);
        if (a <= 0) continue;
        const float lit = clamp01(0.55f + 0.4f * u * side - 0.3f * v);
        c.at(x, y) = mix(c.at(x, y), shade(rgb_hex(v > 0 ? 0x8a1a10 : 0xd8281a), lit, k), a);
      }
    // Radius 5.2 gets 13 flecks, 3.3 gets 8.
    for (int i = 0; i < static_cast<int>(m.r * 2.5f); ++i) {
      // Rows count downward, so these negative angles point up and keep the flecks on the dome.
      const float a = r.range(-2.6f, -0.5f), d = r.range(0.2f, 0.85f);
      const float fx = tx + std::cos(a) * d * m.r, fy = top + std::sin(a) * d * m.r * 0.8f;
      paint_disc(c, fx * S, fy * S, r.range(0.25f, 0.45f) * S, shade(rgb_hex(0xf6f0e4), 0.8f, k), 1.0f);
    }
  }
  for (int i = 0; i < 30; ++i) {  // grass in front of the stems
    const float x = r.range(78, 104), y = r.range(231, 238), len = r.range(3, 7);
    const Rgb base = r.unit() < 0.6f ? rgb_hex(0xb08a48) : rgb_hex(0x9a4a26);
    const float light = r.range(0.3f, 0.9f);
    const float lean = r.range(-1.5f, 2.5f);
    paint_stroke(c, x * S, y * S, (x + lean) * S, (y - len) * S, 0.4f * S, 0.08f * S, shade(base, light, k), 0.9f);
  }
}

void paint_near_shore(Canvas& c, const Look& k) {
  // Ground: dark earth under blueberry and heather gone red, dry grass.
  for (int x = 0; x < W; ++x) {
    const float px = (static_cast<float>(x) + 0.5f) / S;
    const float top = shore_line(px) * S;
    // Starts a row early so the soft edge of the ground is not cut off.
    for (int y = std::max(0, static_cast<int>(top) - 1); y < H; ++y) {
      const float py = (static_cast<float>(y) + 0.5f) / S;
      const float a = clamp01(static_cast<float>(y) + 0.5f - top + 0.5f);
      const float red = smoothstep(0.5f, 0.7f, fbm2(px / 14.0f, py / 6.0f, 113, 4));
      const float gold = smoothstep(0.55f, 0.75f, fbm2(px / 30.0f, py / 4.0f, 117, 3));
      Rgb g = mix(rgb_hex(0x2a1a16), rgb_hex(0x7a2a1c), red);
      g = mix(g, rgb_hex(0x8a6a34), gold * 0.7f);
      // Brightest at the shore edge, down to about a third 3 rows below it.
      const float rim = std::exp(-(py - top / S) / 3.0f);  // the edge facing the light
      const float light = 0.35f + 0.4f * rim + 0.25f * fbm2(px / 6.0f, py / 3.0f, 119, 2);
      c.at(x, y) = mix(c.at(x, y), shade(g, light, k), a);
    }
  }
  paint_grass(c, k, true);
  // Granite boulders on the shore, lit from the light's side.
  struct Stone {
    float x, y, rx, ry;
  };
  constexpr Stone kStones[] = {{118, 214, 17, 9}, {146, 219, 8, 5}, {203, 222, 12, 7}, {92, 226, 6, 4}};
  for (const Stone& s : kStones) {
    const float cx = s.x * S, cy = s.y * S, rx = s.rx * S, ry = s.ry * S;
    // Direction from the stone to the light, with a fixed 0.8 toward the viewer, so the front gets
    // light even when the sun or moon is far to the side.
    const float lx = (k.light_x - s.x) / 120.0f, ly = (k.light_y - s.y) / 120.0f;
    const float ln = std::hypot(lx, ly, 0.8f);
    // Stops half a radius below the centre, which gives the stone a flat foot.
    for (int y = static_cast<int>(cy - ry) - 2; y <= static_cast<int>(cy + ry * 0.5f); ++y)
      for (int x = static_cast<int>(cx - rx) - 2; x <= static_cast<int>(cx + rx) + 2; ++x) {
        if (x < 0 || y < 0 || x >= W || y >= H) continue;
        const float u = (static_cast<float>(x) + 0.5f - cx) / rx, v = (static_cast<float>(y) + 0.5f - cy) / ry;
        const float rr = u * u + v * v;
        // Shifts the outline by up to 4% of the radius either way, so it is not a clean ellipse.
        const float bump = 0.08f * (fbm2(u * 3, v * 3, 131, 3) - 0.5f);
        const float a = clamp01((1 + bump - std::sqrt(rr)) * std::min(rx, ry) + 0.5f);
        if (a <= 0) continue;
        // Treats the stone as half a ball: u, v and nz form the surface normal, and the next line
        // takes its dot product with the light direction. Past the ideal outline nz is held at 0.
        const float nz = std::sqrt(clamp01(1 - rr));
        const float lit = clamp01((u * lx + v * ly + nz * 0.8f) / ln);
        const float grain = fbm2(static_cast<float>(x) / 3.0f, static_cast<float>(y) / 3.0f, 137, 3);
        Rgb stone = mix(rgb_hex(0x5d5458), rgb_hex(0x8a7b76), grain);
        stone = mix(stone, rgb_hex(0x7d8a5a), smoothstep(0.62f, 0.7f, fbm2(u * 4, v * 4, 139, 2)) * 0.6f);  // lichen
        c.at(x, y) = mix(c.at(x, y), shade(stone, lit * 0.9f + 0.1f * grain, k), a);
      }
  }
  paint_grass(c, k, false);
  paint_mushrooms(c, k);
}

// Grass and reeds along the water and in front, their tips lit from behind.
// Blades rooted above row 216 stand behind the stones, the rest in front.
void paint_grass(Canvas& c, const Look& k, bool behind) {
  Rng r(151);
  for (int i = 0; i < 3200; ++i) {
    const float x = r.range(-4, 324);
    const float ground = shore_line(x);
    // The exponent crowds roots toward the shore line: a draw of 0.5 lands 35% of the way down.
    // Row 244 lies below the picture, so blades also rise from its lower edge.
    const float y = ground + std::pow(r.unit(), 1.5f) * (244 - ground);
    // Blades grow with nearness: the factor is 0.6 at row 190 and 1.6 at row 240.
    const float len = r.range(3, 10) * (0.6f + (y - 190) / 50.0f);
    const float lean = r.range(-0.5f, 0.5f) + 0.25f;
    const float u = r.unit();
    const Rgb base = u < 0.5f ? rgb_hex(0xb08a48) : u < 0.8f ? rgb_hex(0x9a4a26) : rgb_hex(0x6a7a38);
    const float light = r.range(0.15f, 0.7f);
    if ((y < 216) != behind) continue;
    const float tx = x + lean * len, ty = y - len;
    paint_stroke(c, x * S, y * S, tx * S, ty * S, 0.45f * S, 0.08f * S, shade(base, light, k), 0.9f);
    if (r.unit() < 0.55f) {
      // A second, thinner and brighter stroke over the outer 45% of the blade, for light shining
      // through its tip.
      const Rgb lit = base * 1.25f + rgb_hex(0x3a2200);
      const float mx = x + lean * len * 0.55f, my = y - len * 0.55f;
      paint_stroke(c, mx * S, my * S, tx * S, ty * S, 0.28f * S, 0.06f * S, shade(lit, std::min(1.0f, light + 0.45f), k), 0.85f);
    }
  }
}

struct Leaf {
  float x, y, rx, ry, angle;
  Rgb col;
  // Painting order: depth times 10 plus light. Depth decides between clusters far apart, and
  // within one cluster the brighter leaves land on top.
  float order;
};

struct TreeStyle {
  Rgb bark_dark, bark_light;
  bool birch;
  // Points at a colour table that is not copied, and `leaf_colours` must be its length, since
  // paint_crown picks an index below it.
  const uint32_t* leaf_hex;
  int leaf_colours;
  float droop;  // how much twigs hang
};

constexpr uint32_t kBirchLeaves[] = {0xffd43c, 0xf7bc2c, 0xeea21e, 0xf4c848, 0xd88a18, 0xc9b43a, 0xffe070};
constexpr uint32_t kRowanLeaves[] = {0xe0361c, 0xc0221a, 0xf05a22, 0xf58a2c, 0x9a1616, 0xe84818, 0xffa83a};

// Spine entries are x, y and width, with the root first; the side facing the light is judged from
// the root.
void paint_trunk(Canvas& c, const std::vector<std::array<float, 3>>& spine, const TreeStyle& st, const Look& k, Rng& r) {
  // Three passes: the shadowed body, the lit side, a highlight.
  const float side = k.light_x > spine[0][0] ? 1.0f : -1.0f;
  const Rgb dark = shade(st.bark_dark, 0.25f, k), mid = shade(st.bark_light, 0.55f, k), hi = shade(st.bark_light, 1.0f, k);
  for (int pass = 0; pass < 3; ++pass)
    for (size_t i = 0; i + 1 < spine.size(); ++i) {
      const auto& a = spine[i];
      const auto& b = spine[i + 1];
      // The passes narrow to 62% and 25% of the width, and the freed room shifts them toward the
      // light. With width 4 the second pass is 2.48 wide and moved by 1.37, which leaves the
      // shadow on the far side.
      const float wa = a[2] * (pass == 0 ? 1.0f : pass == 1 ? 0.62f : 0.25f), wb = b[2] * (pass == 0 ? 1.0f : pass == 1 ? 0.62f : 0.25f);
      const float oa = (a[2] - wa) * side * 0.9f, ob = (b[2] - wb) * side * 0.9f;
      const Rgb col = pass == 0 ? dark : pass == 1 ? mid : hi;
      paint_stroke(c, (a[0] + oa) * S, a[1] * S, (b[0] + ob) * S, b[1] * S, wa * S, wb * S, col, pass == 2 ? 0.6f : 1.0f);
    }
  if (!st.birch) return;
  // Birch bark: dark lenticels across the white, and the black cracked foot.
  for (size_t i = 0; i + 1 < spine.size(); ++i) {
    const auto& a = spine[i];
    const auto& b = spine[i + 1];
    // One candidate mark for about 2.2 rows of trunk; 45% of them are dropped below.
    const int marks = static_cast<int>(std::fabs(b[1] - a[1]) / 2.2f) + 1;
    for (int m = 0; m < marks; ++m) {
      const float t = r.unit();
      const float x = a[0] + (b[0] - a[0]) * t, y = a[1] + (b[1] - a[1]) * t, w = a[2] + (b[2] - a[2]) * t;
      if (r.unit() < 0.45f) continue;
      const float from = r.range(-1.0f, 0.2f), to = from + r.range(0.3f, 1.1f);
      // Drawn into locals before the call: the order in which call arguments are evaluated is
      // unspecified, and swapped draws would alter the picture.
      const float w1 = r.range(0.15f, 0.4f);
      const float w0 = r.range(0.25f, 0.6f);
      const float tilt = r.range(-0.4f, 0.4f);
      paint_stroke(c, (x + from * w) * S, y * S, (x + std::min(to, 1.0f) * w) * S, (y + tilt) * S, w0 * S, w1 * S,
                   shade(rgb_hex(0x1c1816), 0.3f, k), 0.9f);
    }
  }
  const auto& foot = spine[0];
  for (int m = 0; m < 40; ++m) {
    // The exponent gathers the cracks near the root, within 30 rows of it.
    const float y = foot[1] - std::pow(r.unit(), 1.6f) * 30;
    const float x = foot[0] + r.range(-1, 1) * foot[2];
    const float w0 = r.range(0.6f, 1.6f);
    const float len = r.range(2, 6);
    const float lean = r.range(-1, 1);
    paint_stroke(c, x * S, y * S, (x + lean) * S, (y - len) * S, w0 * S, 0.3f * S, shade(rgb_hex(0x16120f), 0.2f, k), 0.9f);
  }
}

// Draws one branch and then its children, with depth counting down to 0 at the twigs. Angles are
// in radians, 0 to the right and growing upward. Points near the ends go into `tips`, where
// paint_crown later hangs the leaves, so no leaf is painted here.
void grow(Canvas& c, float x, float y, float angle, float len, float width, int depth, const TreeStyle& st, const Look& k,
          Rng& r, std::vector<std::array<float, 2>>& tips) {
  // A branch bends a little along its length.
  const int steps = 5;
  float px = x, py = y, a = angle;
  // The droop term turns the branch toward the ground on either side, because the cosine changes
  // sign between left and right. It is strongest on the two thinnest levels and almost gone on the
  // limbs.
  const float bend = r.range(-0.12f, 0.12f) - st.droop * (depth <= 1 ? 0.18f : 0.04f) * std::cos(angle);
  // Birch limbs are white where they leave the trunk, the twigs dark brown.
  const Rgb limb = st.birch ? (depth >= 3 ? mix(st.bark_dark, st.bark_light, 0.5f) : rgb_hex(0x4a3834)) : st.bark_dark;
  const Rgb bark = shade(limb, 0.35f, k);
  for (int s = 0; s < steps; ++s) {
    const float nx = px + std::cos(a) * len / steps, ny = py - std::sin(a) * len / steps;
    // Tapers to half the width over the five steps.
    const float w0 = width * (1 - 0.5f * static_cast<float>(s) / steps), w1 = width * (1 - 0.5f * static_cast<float>(s + 1) / steps);
    paint_stroke(c, px * S, py * S, nx * S, ny * S, w0 * S, w1 * S, bark, 1.0f);
    px = nx, py = ny;
    a += bend;
    // A twig gives four points, its parent branch only the last two, so foliage stays on the
    // outside of the crown.
    if ((depth == 0 && s >= 1) || (depth == 1 && s >= 3)) tips.push_back({px, py});
  }
  if (depth == 0) return;
  const int kids = 2 + (r.unit() < 0.4f ? 1 : 0);
  for (int i = 0; i < kids; ++i) {
    // Children alternate between the two sides, and start somewhere from 45% of the way out to the
    // very end.
    const float spread = r.range(0.3f, 0.8f) * (i % 2 ? 1.0f : -1.0f);
    const float t = r.range(0.45f, 1.0f);
    // Measured on the straight line between the branch's ends, not on its bend; the bend is
    // slight, so the joint hardly shows.
    const float bx = x + (px - x) * t, by = y + (py - y) * t;
    grow(c, bx, by, a + spread, len * r.range(0.55f, 0.75f), width * 0.6f, depth - 1, st, k, r, tips);
  }
}

// Leaves in small clusters round the twig tips, birch leaves also hanging
// in strands. The light falls across the whole crown, so its sunward side
// glows; clusters far back are darker and painted first.
void paint_crown(Canvas& c, const std::vector<std::array<float, 2>>& tips, float density, const TreeStyle& st, const Look& k,
                 Rng& r) {
  // The centre of the tips. The lower limits of 1 here, on `reach` and on `ll` guard the
  // divisions, so a tree without tips passes through with no leaves.
  float cx = 0, cy = 0;
  for (const auto& t : tips) cx += t[0], cy += t[1];
  cx /= static_cast<float>(std::max<size_t>(1, tips.size()));
  cy /= static_cast<float>(std::max<size_t>(1, tips.size()));
  float reach = 1;
  for (const auto& t : tips) reach = std::max(reach, std::hypot(t[0] - cx, t[1] - cy));
  const float ll = std::max(1.0f, std::hypot(k.light_x - cx, k.light_y - cy));
  const float lx = (k.light_x - cx) / ll, ly = (k.light_y - cy) / ll;
  std::vector<Leaf> leaves;
  auto add = [&](float x, float y, float light, float depth) {
    const Rgb base = rgb_hex(st.leaf_hex[r.below(st.leaf_colours)]);
    const float size = r.range(0.9f, 1.5f);
    // Members of a braced list are evaluated left to right, so the two draws in it keep their
    // order.
    leaves.push_back({x, y, size, size * r.range(0.5f, 0.8f), r.range(0, kPi), shade(base, clamp01(light), k), depth * 10 + light});
  };
  for (const auto& t : tips) {
    // `density` is the share of tips that get leaves: 0.55 keeps about 55%.
    if (r.unit() > density) continue;
    const float depth = r.unit();
    const float radius = r.range(2.0f, 4.8f);
    // Leaf count follows the cluster's area: radius 3 gives 15 leaves, 4.8 gives 39.
    const int n = static_cast<int>(radius * radius * 1.7f);
    // Where the tip lies along the light's direction, from -1 on the far side of the crown to 1 on
    // the near side. At middle depth that makes the base light run from 0.18 to 0.82.
    const float across = ((t[0] - cx) * lx + (t[1] - cy) * ly) / reach;
    const float base_light = 0.5f + 0.32f * across + 0.3f * (depth - 0.5f);
    for (int i = 0; i < n; ++i) {
      // The square root spreads leaves evenly over the disc; without it they would bunch in the
      // middle.
      const float ang = r.range(0, 2 * kPi), rad = radius * std::sqrt(r.unit());
      const float ox = std::cos(ang) * rad, oy = std::sin(ang) * rad * 0.8f + radius * 0.3f * st.droop;
      const float local = (ox * lx + oy * ly) / radius;
      add(t[0] + ox, t[1] + oy, base_light + 0.18f * local + r.range(-0.15f, 0.15f), depth);
    }
    // Only a droop above 0.5 gives strands, so birches have them and rowans do not. A strand holds
    // 4 to 11 leaves, each 1 to 1.6 rows below the last.
    if (st.droop > 0.5f && r.unit() < 0.45f) {
      float x = t[0], y = t[1];
      const float drift = r.range(-0.3f, 0.3f);
      for (int j = static_cast<int>(r.range(4, 12)); j > 0; --j) {
        x += drift + r.range(-0.4f, 0.4f);
        y += r.range(1.0f, 1.6f);
        add(x, y, base_light + r.range(-0.15f, 0.15f), depth);
      }
    }
  }
  std::vector<size_t> order(leaves.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // std::sort does not keep the order of equal keys, so the index breaks ties and the result stays
  // the same on any library.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return leaves[a].order < leaves[b].order || (leaves[a].order == leaves[b].order && a < b);
  });
  for (size_t i : order) {
    const Leaf& l = leaves[i];
    paint_ellipse(c, l.x * S, l.y * S, l.rx * S, l.ry * S, l.angle, l.col, 1.0f, 0.9f);
  }
}

void paint_tree(Canvas& c, float root_x, float root_y, float top_x, float top_y, float w_root, const TreeStyle& st,
                float crown_from, float density, const Look& k, uint64_t seed) {
  // A seed for each tree, so changing one does not disturb the others.
  Rng r(seed);
  std::vector<std::array<float, 3>> spine;
  const int n = 24;
  const float sway = r.range(-6, 6);
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / n;
    // The sway is zero at both ends, so root and top stay where they were asked for. The width
    // tapers to 30%.
    spine.push_back({root_x + (top_x - root_x) * t + sway * std::sin(t * kPi), root_y + (top_y - root_y) * t,
                     w_root * (1 - 0.7f * t)});
  }
  std::vector<std::array<float, 2>> tips;
  // Branches first, so the trunk covers their roots.
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / n;
    // With 0.3 the first branches leave at point 8 of 24.
    if (t < crown_from) continue;
    for (int side = -1; side <= 1; side += 2) {
      if (r.unit() < 0.35f) continue;
      const float up = r.range(0.35f, 1.0f);
      // The left side mirrors the right, and both point upward. The next line shortens branches
      // toward the top: the factor is 1.0 at t = 0.3 and 0.65 at the end.
      const float angle = side < 0 ? kPi - up : up;
      grow(c, spine[i][0], spine[i][1], angle, r.range(22, 48) * (1.15f - t * 0.5f), spine[i][2] * 0.45f, 3, st, k, r, tips);
    }
  }
  paint_trunk(c, spine, st, k, r);
  paint_crown(c, tips, density, st, k, r);
}

void paint_trees(Canvas& c, const Look& k) {
  const TreeStyle birch{rgb_hex(0x8c8a86), rgb_hex(0xf2ede2), true, kBirchLeaves, 7, 1.0f};
  const TreeStyle rowan{rgb_hex(0x2a221e), rgb_hex(0x6a5a4e), false, kRowanLeaves, 7, 0.2f};
  // Later trees cover earlier ones. Roots at 250 and 252 lie below the picture, and the top at -20
  // above it, so the near trunks run out of the frame.
  paint_tree(c, 70, 236, 60, 20, 3.2f, birch, 0.3f, 0.55f, k, 1001);
  paint_tree(c, 290, 250, 272, 10, 5.5f, rowan, 0.25f, 0.75f, k, 1003);
  paint_tree(c, 26, 252, 44, -20, 6.5f, birch, 0.28f, 0.7f, k, 1002);
  // A few leaves on their way down.
  Rng r(1009);
  for (int i = 0; i < 36; ++i) {
    const float x = r.range(0, 320), y = r.range(60, 235);
    const float u = r.unit();
    const Rgb base = u < 0.5f ? rgb_hex(kBirchLeaves[r.below(7)]) : rgb_hex(kRowanLeaves[r.below(7)]);
    const float light = r.range(0.5f, 1.0f);
    const float angle = r.range(0, kPi);
    const float ry = r.range(0.4f, 0.8f);
    const float rx = r.range(1.0f, 1.6f);
    paint_ellipse(c, x * S, y * S, rx * S, ry * S, angle, shade(base, light, k), 1.0f, 0.9f);
  }
}

// Averages along rows into `tmp`, then down columns back into `out`; doing the directions apart
// costs two short sums a pixel instead of a square. Repeated passes approach a bell shape. Outside
// the mask counts as 0, so edges need a margin to fade into.
Coverage blur(const Coverage& m, int radius, int passes) {
  Coverage out = m, tmp = m;
  for (int p = 0; p < passes; ++p) {
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x) {
        float s = 0;
        for (int i = -radius; i <= radius; ++i) s += out.at(x + i, y);
        tmp.a[static_cast<size_t>(y) * m.width + x] = s / static_cast<float>(2 * radius + 1);
      }
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x) {
        float s = 0;
        for (int i = -radius; i <= radius; ++i) s += tmp.at(x, y + i);
        out.a[static_cast<size_t>(y) * m.width + x] = s / static_cast<float>(2 * radius + 1);
      }
  }
  return out;
}

bool paint_title(Canvas& c, std::string& err) {
  // 48 canvas pixels. The glow spreads 3 passes of 10, so 30, and fits without a hard edge.
  const int margin = 24 * S;
  const Coverage ink = pic_text_coverage("SYKSY", 50 * S, 5 * S, margin, err);
  // Failure is told by the text alone, so `err` must be empty when paint_forest is called.
  if (!err.empty()) return false;
  const Coverage glow = blur(ink, 5 * S, 3);
  const Coverage shadow = blur(ink, 1 * S, 2);
  // Takes the margin back out so the letters start at picture row 14. That makes oy negative, -20,
  // hence the bounds test in the loop.
  const int ox = (W - ink.width) / 2, oy = 14 * S - margin;
  // First and last rows of real ink, so the colour gradient spans the letters and not the margin.
  int top = ink.height, bottom = 0;
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x)
      if (ink.at(x, y) > 0.5f) top = std::min(top, y), bottom = std::max(bottom, y);
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) {
      const int px = ox + x, py = oy + y;
      if (px < 0 || py < 0 || px >= W || py >= H) continue;
      Rgb& p = c.at(px, py);
      // Glow, shadow, then letter, in that order: the shadow darkens the glow, and the fill covers
      // both. The shadow is shifted one picture unit right and down.
      p = p + rgb_hex(0xff7a30) * (glow.at(x, y) * 0.9f);
      p = mix(p, rgb_hex(0x2a0c08), shadow.at(x - S, y - S) * 0.55f);
      const float t = clamp01(static_cast<float>(y - top) / static_cast<float>(std::max(1, bottom - top)));
      Rgb fill = mix(rgb_hex(0xfff6dc), rgb_hex(0xffb03c), smoothstep(0.1f, 1.0f, t));
      fill = mix(fill, rgb_hex(0xe8782a), smoothstep(0.75f, 1.0f, t) * 0.6f);
      p = mix(p, fill, ink.at(x, y));
    }
  return true;
}

void grade(Canvas& c, const Look& k) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float dx = (static_cast<float>(x) / W - 0.5f) * 2, dy = (static_cast<float>(y) / H - 0.5f) * 2;
      // The centre keeps its full value, the middle of an edge about 92% and the corners 78%.
      // Night is taken down 5% more throughout.
      const float v = 1 - 0.22f * std::pow(clamp01((dx * dx + dy * dy) * 0.5f), 1.5f);
      Rgb& p = c.at(x, y);
      p = p * (k.night ? v * 0.95f : v);
    }
}

}  // namespace

// Returns W×H with `full_size`, otherwise the canvas reduced by S. Only the dawn title needs the
// font, so only dawn can fail; the result is then an empty canvas with `err` set.
Canvas paint_forest(ForestLight light, std::string& err, bool full_size) {
  const Look k = look_for(light);
  Canvas c(W, H);
  paint_sky(c, k);
  if (k.night) {
    paint_night_sky(c, k);
  } else {
    paint_sun(c, k);
    paint_cranes(c);
  }
  paint_far_shore(c, k);
  paint_cabin(c, k);
  // The far trees have covered the disc's surroundings by now, so the glow is laid over them
  // again, and before the water, so that the lake mirrors it.
  if (!k.night) add_glow(c, k.light_x * S, k.light_y * S, 22 * S, rgb_hex(0xffb070), 0.5f);  // the sun through the spires
  paint_water(c, k);
  paint_jetty(c, k);
  paint_mist(c, k);
  paint_near_shore(c, k);
  paint_trees(c, k);
  // After the trees, so no crown hides the letters, and before grade(), so they darken with the
  // rest of the picture.
  if (!k.night && !paint_title(c, err)) return {};
  grade(c, k);
  return full_size ? c : downsample(c, S);
}
