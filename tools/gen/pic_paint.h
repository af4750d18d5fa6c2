#pragma once
// A small painter for the generated pictures: float RGB canvases, seeded
// noise, soft anti-aliased shapes, and reduction to 256 dithered colours.
#include <cstdint>
#include <vector>

#include "pic_iff.h"

struct Rgb {
  float r = 0, g = 0, b = 0;  // display values, 0–1 (may overshoot while painting)
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
Rgb rgb_hex(uint32_t rrggbb);

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<Rgb> px;
  Canvas() = default;
  Canvas(int w, int h, Rgb fill = {}) : width(w), height(h), px(static_cast<size_t>(w) * h, fill) {}
  Rgb& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
  const Rgb& at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// PCG32: the one source of randomness, seeded per picture.
struct Rng {
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) { next(); }
  uint32_t next();
  float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
  float range(float a, float b) { return a + (b - a) * unit(); }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

float smoothstep(float e0, float e1, float x);
float clamp01(float x);

// Value noise on the integer lattice, smooth, in [0, 1]. With a period the
// lattice wraps (period in lattice cells, 0 = none) so textures tile.
float noise2(float x, float y, uint32_t seed, int period_x = 0, int period_y = 0);
// Fractal sum of `octaves` noise layers, each twice the frequency and `gain`
// times the weight of the one before, normalised to [0, 1].
float fbm2(float x, float y, uint32_t seed, int octaves, float gain = 0.5f, int period_x = 0, int period_y = 0);
float noise1(float x, uint32_t seed);
float fbm1(float x, uint32_t seed, int octaves, float gain = 0.5f);

// Soft shapes blended over the canvas with opacity `alpha`; edges fade
// over `soft` pixels (≥ ~0.7 gives clean anti-aliasing). `wrap` tiles.
void paint_disc(Canvas& c, float cx, float cy, float r, Rgb col, float alpha, float soft = 0.8f, bool wrap = false);
void paint_ellipse(Canvas& c, float cx, float cy, float rx, float ry, float angle, Rgb col, float alpha, float soft = 0.8f,
                   bool wrap = false);
// A stroke from (x0, y0) to (x1, y1) whose half-width goes from w0 to w1.
void paint_stroke(Canvas& c, float x0, float y0, float x1, float y1, float w0, float w1, Rgb col, float alpha,
                  float soft = 0.8f);
// Adds a radial glow: col × strength × exp(−(d / radius)²).
void add_glow(Canvas& c, float cx, float cy, float radius, Rgb col, float strength);

// Box-filters the canvas down by an integer factor.
Canvas downsample(const Canvas& c, int factor);

// A palette of `colours` entries fitted to the canvas (median cut, then a few
// rounds of k-means), and the canvas error-diffused onto it.
PicIndexed quantise(const Canvas& c, int colours = 256);
