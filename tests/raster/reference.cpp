/*
 * Draws a polygon with plain scalar code, one pixel at a time, so that the fillers have something
 * to be compared with. A mode and depth are first turned into a plan, which both the support query
 * and the drawing use. Drawing checks its input, sets the row range and flat colour, lets the
 * shared edge steppers fill the edge tables, and hands these to an affine or a perspective filler.
 * Both go from right to left and store through one pixel routine. Target, z buffer, textures and
 * viewport are the rasterizer's globals and must be set beforehand; a polygon turned down by the
 * checks changes none of them.
 */
#include "reference.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace reference {
namespace {

// Float → int32 toward zero, clamped; NaN → INT32_MIN.
int32_t trunc32(double f) {
  // NaN fails every comparison, so it needs its own test. The range tests come before the cast
  // because converting a value out of range is undefined.
  if (std::isnan(f) || f <= -2147483648.0) return INT32_MIN;
  if (f >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(f);
}
// Keeps the low 32 bits, as a 32-bit register would. Going through unsigned types avoids signed
// overflow.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// The 64-bit division makes INT32_MIN / −1 wrap instead of trapping. b must not be 0, so the
// callers test the width first.
int32_t quot(int32_t a, int32_t b) { return wrap(static_cast<int64_t>(a) / b); }
int32_t diff(int32_t a, int32_t b) { return wrap(int64_t{a} - b); }

// How one filler steps its values.
enum Coords { kNone, kT8, kT16, kT16Sub, kPacked, kBump, kPerspective };
// What is done to a pixel once its coordinates are known. It is kept apart from the stepping
// because one operation can go with several kinds of coordinates.
enum Op { kFlat, kGouraud, kTexture, kTextureLight, kTextureEnv, kKeyed, kBumpOp, kMultiply, kFlatMultiply, kImage };
struct Plan {
  bool ok = false;
  // kT8 steps 8.8 values and kT16 steps 16.16. kT16Sub also corrects for the fraction of the right
  // edge. kPacked and kBump hold the texture coordinate in the low half of a word and the
  // environment coordinate in the high half.
  Coords coords = kNone;
  bool shade = false;
  int depth = 0;  // 0 none, 1 exact width, 2 whole pixels
  // A row clipped on the right is dropped when it starts beyond width − margin, so 2 also drops
  // one that starts in the last column.
  int margin = 1;
  Op op = kFlat;
};

Plan plan(int mode, int bits) {
  Plan p;
  const bool b8 = bits <= 8;
  const int base = mode & 0x03f;
  const bool z = mode & 0x040, pc = mode & 0x080, blend = mode & 0x200;
  // Refuses bit 0x100 and everything from 0x400 up, before the known bits are looked at.
  if (mode & ~0x2ff) return p;
  // Perspective needs the depth word to divide by, so it is refused without the depth bit.
  if (pc && !z) return p;
  p.ok = true;
  if (!z) {
    if (pc) p.ok = false;
    if (blend) {
      if (b8 && base == 0x0c) p.coords = kPacked, p.op = kKeyed;
      else if (!b8 && (base == 0x04 || base == 0x08)) p.coords = kT8, p.op = kMultiply;
      else p.ok = false;
      return p;
    }
    switch (base) {
      case 0x01: p.op = kFlat; break;
      case 0x02: p.op = kGouraud, p.shade = true, p.margin = b8 ? 2 : 1; break;
      case 0x04: case 0x08: p.coords = kT8, p.op = kTexture; break;
      case 0x06: p.coords = b8 ? kT16 : kT8, p.shade = true, p.op = kTextureLight; break;
      case 0x0c: p.coords = kPacked, p.op = kTextureEnv; break;
      case 0x10: p.coords = kBump, p.op = kBumpOp; break;
      default: p.ok = false;
    }
    return p;
  }
  if (blend) {
    if (b8) p.ok = false;
    else if (base == 0x01) p.depth = 1, p.op = kFlatMultiply;
    else if (pc && (base == 0x04 || base == 0x08)) p.coords = kPerspective, p.op = kMultiply;
    else p.ok = false;
    return p;
  }
  if (pc) {
    switch (base) {
      // A flat colour has no coordinates to divide, so this goes to the affine filler in spite of
      // the perspective bit.
      case 0x01: p.depth = 1, p.op = kFlat; break;
      case 0x04: case 0x08: p.coords = kPerspective, p.op = kTexture; break;
      case 0x06: p.coords = kPerspective, p.shade = true, p.op = kTextureLight; break;
      case 0x0c: p.coords = kPerspective, p.op = kTextureEnv; break;
      case 0x10: p.coords = kPerspective, p.op = kBumpOp; break;
      case 0x20: if (b8) p.ok = false; else p.depth = 1, p.op = kImage; break;
      default: p.ok = false;
    }
    return p;
  }
  // Texture with light, 0x06, has no case here: with depth it exists in the perspective form
  // alone.
  switch (base) {
    case 0x01: p.depth = 1, p.op = kFlat; break;
    case 0x02: p.depth = 2, p.op = kGouraud, p.shade = true, p.margin = b8 ? 2 : 1; break;
    case 0x04: case 0x08: p.depth = 2, p.coords = b8 ? kT16 : kT16Sub, p.op = kTexture; break;
    case 0x0c: p.depth = 2, p.coords = kPacked, p.op = kTextureEnv; break;
    case 0x10: p.depth = 2, p.coords = kBump, p.op = kBumpOp; break;
    case 0x20: if (b8) p.ok = false; else p.depth = 1, p.op = kImage; break;
    default: p.ok = false;
  }
  return p;
}

// The arguments are not interchangeable, as the top byte comes from a. White is not neutral
// either: 0x80 × 0xFF >> 8 is 0x7F.
uint32_t channel_product(uint32_t a, uint32_t b) {  // top byte of a; (a × b) >> 8 per channel
  uint32_t out = a & 0xff000000;
  for (int sh = 0; sh < 24; sh += 8) out |= ((((a >> sh) & 255) * ((b >> sh) & 255)) >> 8) << sh;
  return out;
}
uint32_t level_times(uint32_t c, uint32_t level) {
  uint32_t out = c & 0xff000000;
  for (int sh = 0; sh < 24; sh += 8) out |= ((((c >> sh) & 255) * level) >> 8) << sh;
  return out;
}

// Bump offsets from 8.8 per-pixel texture steps.
void offsets(int32_t du, int32_t dv, int32_t& bs, int32_t& bt) {
  // Cleared first, so each early return below means no offset.
  bs = bt = 0;
  const int64_t sum = int64_t{du} * du + int64_t{dv} * dv;
  if (sum > INT32_MAX) return;
  int e = 0;
  // The table has entries up to 4095. Each division by 64 makes the root 8 times smaller, which
  // the 3 added to e records.
  int64_t n = sum >> 8;
  while (n > 4095) n >>= 6, e += 3;
  const int32_t r = zel_sqrt_table[n];
  // A step too small to give a root would otherwise divide by zero.
  if (r == 0) return;
  bs = wrap(int64_t{du} * (int64_t{1} << (13 + e))) / r;
  bt = wrap(int64_t{dv} * (int64_t{1} << (13 + e))) / r;
}

// a is the column and b the row, in 8.8. Bits 16 and up are masked away, so packed words can be
// passed whole, and the map repeats every 256 texels.
int bump_height(uint32_t a, uint32_t b) {
  const auto* map = static_cast<const uint8_t*>(zel_textures[2]);
  return map[((b >> 8) & 255) * 256 + ((a >> 8) & 255)];
}

// Texel coordinates (column, row) the pixel operations read.
struct Lookup {
  uint32_t tc, tr, ec, er;
  uint32_t light;  // 8-bit: index to add; 32-bit: level 0..255
};

// i is the pixel's index in the target, and both textures are 256 texels wide. Channels of 8-bit
// results wrap modulo 256 rather than saturate.
void put(const Plan& p, bool b8, int i, const Lookup& k) {
  const uint32_t ti = k.tr * 256 + k.tc, ei = k.er * 256 + k.ec;
  if (b8) {
    auto* t = static_cast<uint8_t*>(zel_target);
    const auto* t1 = static_cast<const uint8_t*>(zel_textures[0]);
    const auto* t2 = static_cast<const uint8_t*>(zel_textures[1]);
    switch (p.op) {
      case kFlat: t[i] = zel_flat_colour & 255; break;
      case kGouraud: t[i] = k.light & 255; break;
      case kTexture: t[i] = t1[ti]; break;
      case kTextureLight: t[i] = (t1[ti] + k.light) & 255; break;
      case kTextureEnv: case kBumpOp: t[i] = (t1[ti] + t2[ei]) & 255; break;
      case kKeyed: if (t1[ti] != 0) t[i] = (t1[ti] + t2[ei]) & 255; break;
      default: break;
    }
    return;
  }
  auto* t = static_cast<uint32_t*>(zel_target);
  const auto* t1 = static_cast<const uint32_t*>(zel_textures[0]);
  const auto* t2 = static_cast<const uint32_t*>(zel_textures[1]);
  switch (p.op) {
    case kFlat: t[i] = zel_flat_colour; break;
    case kGouraud: t[i] = level_times(zel_flat_colour, k.light); break;
    case kTexture: t[i] = t1[ti]; break;
    case kTextureLight: t[i] = level_times(t1[ti], k.light); break;
    case kTextureEnv: t[i] = channel_product(t1[ti], t2[ei]); break;
    // The environment goes first so that its top byte is the one stored, unlike in the line above.
    case kBumpOp: t[i] = channel_product(t2[ei], t1[ti]); break;
    case kMultiply: t[i] = channel_product(t[i], t1[ti]); break;
    case kFlatMultiply: t[i] = channel_product(t[i], zel_flat_colour); break;
    // The picture is read at the target's own index, not at texture coordinates, so its rows must
    // be as long as the viewport's.
    case kImage: t[i] = t1[i]; break;
    default: break;
  }
}

bool depth_passes(int i, float w) {
  // A larger w is nearer. Equal depth fails, and so does NaN, because the comparison is negated
  // rather than reversed.
  if (!(zel_zbuffer[i] < w)) return false;
  zel_zbuffer[i] = w;
  return true;
}

void fill_affine(const Plan& p, bool b8) {
  const int W = zel_width;
  const int cw = (p.coords == kPacked || p.coords == kBump) ? 4 : (p.coords == kNone ? 0 : 2);
  // An edge holds x in word 0, then the coordinates, the light and last the depth. Gouraud with
  // depth has light in word 1 and depth in word 2; packed coordinates with depth put it in word 5.
  const int sw = 1 + cw, zw = sw + (p.shade ? 1 : 0);
  const zel_edge& lm = zel_left_edges[zel_middle_row];
  const zel_edge& rm = zel_right_edges[zel_middle_row];
  int32_t du = 0, dv = 0, bs = 0, bt = 0;
  if (p.coords == kT8 || p.coords == kPacked || p.coords == kBump) {
    // Shifting by 8 leaves the width in 8.8, and a 16.16 difference divided by that is an 8.8
    // step. 36 texels over 36 pixels give −36 × 65536 / 9216 = −256, one texel back per pixel to
    // the left. The middle row's steps serve the whole polygon.
    const int32_t width = diff(rm.word[0], lm.word[0]) >> 8;
    if (width != 0) {
      du = quot(diff(lm.word[1], rm.word[1]), width);
      dv = quot(diff(lm.word[2], rm.word[2]), width);
      // Must run before the environment steps are added, since it needs the bare texture steps.
      if (p.coords == kBump) offsets(du, dv, bs, bt);
      if (p.coords != kT8) {
        // Added, not or-ed, so that a negative low half borrows from the high one. With −256 and
        // no environment step the sum is 0xFFFFFF00; added to 0x1400 it gives 0x1300, and the
        // carry cancels the high half.
        du = wrap(du + int64_t{quot(diff(lm.word[3], rm.word[3]), width)} * 65536);
        dv = wrap(dv + int64_t{quot(diff(lm.word[4], rm.word[4]), width)} * 65536);
      }
    }
  } else if (p.coords == kT16 || p.coords == kT16Sub) {
    const int32_t width = diff(rm.word[0], lm.word[0]) >> 16;
    if (width != 0) {
      du = quot(diff(lm.word[1], rm.word[1]), width);
      dv = quot(diff(lm.word[2], rm.word[2]), width);
    }
  }
  for (int y = zel_bottom_row - 1; y >= zel_top_row; --y) {
    const zel_edge& L = zel_left_edges[y];
    const zel_edge& R = zel_right_edges[y];
    int xl = L.word[0] >> 16, xr = R.word[0] >> 16;
    // Taken before clipping, because the light and depth steps below span the full row. Zero or
    // negative length is an empty or back-facing row.
    const int len = xr - xl;
    if (len <= 0) continue;
    const float frac = static_cast<float>(R.word[0] & 0xffff) / 65536.0f;
    int32_t u = 0, v = 0, s = 0, ds = 0;
    switch (p.coords) {
      case kT8: u = R.word[1] >> 8, v = R.word[2] >> 8; break;
      case kT16: u = R.word[1], v = R.word[2]; break;
      case kT16Sub:
        u = trunc32(static_cast<float>(R.word[1]) + frac * static_cast<float>(du));
        v = trunc32(static_cast<float>(R.word[2]) + frac * static_cast<float>(dv));
        break;
      case kPacked: case kBump:
        u = wrap((R.word[1] >> 8) + int64_t{R.word[3] >> 8} * 65536);
        v = wrap((R.word[2] >> 8) + int64_t{R.word[4] >> 8} * 65536);
        break;
      default: break;
    }
    if (p.shade) {
      ds = quot(diff(L.word[sw], R.word[sw]), len);
      if (b8) {
        s = R.word[sw];
        // The base colour goes into the whole part once, so the loop need not add it to each
        // pixel.
        if (p.op == kGouraud) s = wrap(int64_t{s} + int64_t{zel_flat_colour} * 65536);
      } else {
        ds >>= 8;
        s = R.word[sw] >> 8;
      }
    }
    float w = 0, dw = 0;
    // The exact width keeps the fractions: edges at 4.5 and 8.25 are 3.75 pixels apart here, but 4
    // for the whole-pixel form in the next line.
    if (p.depth == 1) dw = (L.f(zw) - R.f(zw)) * (65536.0f / static_cast<float>(diff(R.word[0], L.word[0])));
    if (p.depth == 2) dw = (L.f(zw) - R.f(zw)) / static_cast<float>(len);
    if (p.depth) w = R.f(zw) + frac * dw;

    // Clipping on the left needs no stepping, as the values start at the right end.
    if (xl < 0) {
      if (xr <= 0) continue;
      xl = 0;
    }
    if (xr > W) {
      if (xl > W - p.margin) continue;
      // The values must move before xr is overwritten. The 64-bit count keeps the products from
      // overflowing ahead of the wrap.
      const int64_t over = xr - W;
      u = wrap(u + over * du), v = wrap(v + over * dv), s = wrap(s + over * ds);
      if (p.depth) w += static_cast<float>(xr - W) * dw;
      xr = W;
    }
    if (p.op == kFlat && !p.depth) {
      for (int x = xl; x < xr; ++x) put(p, b8, y * W + x, {});
      continue;
    }
    for (int x = xr - 1; x >= xl; --x) {
      const int i = y * W + x;
      Lookup k{};
      const uint32_t U = static_cast<uint32_t>(u), V = static_cast<uint32_t>(v);
      if (p.coords == kT16 || p.coords == kT16Sub) k.tc = (U >> 16) & 255, k.tr = (V >> 16) & 255;
      if (p.coords == kT8 || p.coords == kPacked || p.coords == kBump) k.tc = (U >> 8) & 255, k.tr = (V >> 8) & 255;
      if (p.coords == kPacked) k.ec = U >> 24, k.er = V >> 24;
      if (p.coords == kBump) {
        const int dx = bump_height(U - bs, V - bt) - bump_height(U + bs, V + bt);
        const int dy = bump_height(U - bt, V + bs) - bump_height(U + bt, V - bs);
        k.ec = ((U >> 24) + dx) & 255;
        // The high half of v is the environment row in 8.8, so dy is multiplied by 256 to match.
        k.er = (((v >> 16) + dy * 256) >> 8) & 255;
      }
      if (p.shade) k.light = b8 ? static_cast<uint32_t>(s >> 16) : (static_cast<uint32_t>(s) >> 8) & 255;
      // A pixel that fails the depth test still takes the steps below, or the rest of the row
      // would shift.
      if (!p.depth || depth_passes(i, w)) put(p, b8, i, k);
      u = wrap(int64_t{u} + du), v = wrap(int64_t{v} + dv), s = wrap(int64_t{s} + ds);
      w += dw;
    }
  }
}

void fill_perspective(const Plan& p, bool b8) {
  const int W = zel_width;
  // The count of values stored multiplied by w: u and v, then either the light or the two
  // environment coordinates. w itself follows them as the last word.
  const int n = (p.op == kTexture || p.op == kMultiply) ? 2 : p.op == kTextureLight ? 3 : 4;
  const int zw = n + 1;
  int32_t bs = 0, bt = 0;
  if (p.op == kBumpOp) {
    const zel_edge& lm = zel_left_edges[zel_middle_row];
    const zel_edge& rm = zel_right_edges[zel_middle_row];
    const int32_t width = diff(rm.word[0], lm.word[0]) >> 8;
    // The steps here come from divided coordinates, so both depth values must be positive as well
    // as the width. Otherwise the offsets stay 0.
    if (width > 0 && lm.f(zw) > 0 && rm.f(zw) > 0) {
      const float scale = 256.0f / static_cast<float>(width);
      offsets(trunc32((lm.f(1) / lm.f(zw) - rm.f(1) / rm.f(zw)) * scale),
              trunc32((lm.f(2) / lm.f(zw) - rm.f(2) / rm.f(zw)) * scale), bs, bt);
    }
  }
  for (int y = zel_bottom_row - 1; y >= zel_top_row; --y) {
    const zel_edge& L = zel_left_edges[y];
    const zel_edge& R = zel_right_edges[y];
    int xl = L.word[0] >> 16, xr = R.word[0] >> 16;
    if (xr - xl <= 0) continue;
    // Written as negations so that NaN skips the row too.
    if (!(L.f(zw) > 0) || !(R.f(zw) > 0)) continue;
    const float k = 65536.0f / static_cast<float>(diff(R.word[0], L.word[0]));
    const float frac = static_cast<float>(R.word[0] & 0xffff) / 65536.0f;
    float q[5], dq[5];
    int32_t start[4];
    for (int j = 1; j <= zw; ++j) {
      // Edge word j goes to entry j − 1, since x is not stepped here. That leaves w in entry n.
      dq[j - 1] = (L.f(j) - R.f(j)) * k;
      q[j - 1] = R.f(j) + frac * dq[j - 1];
    }
    for (int j = 0; j < n; ++j) start[j] = trunc32(q[j] * (1.0f / R.f(zw)));
    if (xl < 0) {
      if (xr <= 0) continue;
      xl = 0;
    }
    if (xr > W) {
      if (xl > W - 1) continue;
      // Runs up to n inclusive so that w moves along. The start values are then divided out again
      // at the new right end.
      for (int j = 0; j <= n; ++j) q[j] += static_cast<float>(xr - W) * dq[j];
      for (int j = 0; j < n; ++j) start[j] = trunc32(q[j] * (1.0f / q[n]));
      xr = W;
    }
    float w = q[n];
    const float dw = dq[n];
    int32_t cur[4] = {}, step[4] = {};
    for (int x = xr - 1, c = 0; x >= xl; --x, ++c) {
      // The exact division happens once per 16 pixels, at the far end, with straight steps
      // between. A new sub-span begins from that divided value, so the rounding of the steps does
      // not add up. The distance is always a full 16, even when fewer pixels remain.
      if (c % 16 == 0) {
        const float r = 1.0f / (w + 16.0f * dw);
        for (int j = 0; j < n; ++j) {
          cur[j] = start[j];
          q[j] += 16.0f * dq[j];
          start[j] = trunc32(q[j] * r);
          step[j] = diff(start[j], cur[j]) >> 4;
        }
      }
      const int i = y * W + x;
      if (depth_passes(i, w)) {
        Lookup lk{};
        const uint32_t u = cur[0], v = cur[1];
        lk.tc = (u >> 8) & 255, lk.tr = (v >> 8) & 255;
        if (p.op == kTextureLight) lk.light = b8 ? static_cast<uint32_t>(cur[2]) >> 8 : (static_cast<uint32_t>(cur[2]) >> 8) & 255;
        if (p.op == kTextureEnv) lk.ec = (static_cast<uint32_t>(cur[2]) >> 8) & 255, lk.er = (static_cast<uint32_t>(cur[3]) >> 8) & 255;
        if (p.op == kBumpOp) {
          const int dx = bump_height(u - bs, v - bt) - bump_height(u + bs, v + bt);
          const int dy = bump_height(u - bt, v + bs) - bump_height(u + bt, v - bs);
          lk.ec = ((cur[2] >> 8) + dx) & 255;
          lk.er = (wrap(int64_t{cur[3]} + dy * 256) >> 8) & 255;
        }
        put(p, b8, i, lk);
      }
      for (int j = 0; j < n; ++j) cur[j] = wrap(int64_t{cur[j]} + step[j]);
      w += dw;
    }
  }
}

}  // namespace

bool supported(int mode, int bits) { return plan(mode, bits).ok; }

void poly(int mode, int count, const zel_vtx* v, uint32_t colour) {
  const Plan p = plan(mode, zel_bits);
  // A count below 1 must stop here: v[0] is read below and the edge loop takes a remainder by
  // count.
  if (!p.ok || zel_target == nullptr || count < 1) return;
  const bool z = mode & ZEL_ZBUFFER, pc = mode & ZEL_PCORRECT;
  if (z && zel_zbuffer == nullptr) return;
  // Any of the bits 0x04 to 0x20 reads slot 1, 0x04 and 0x08 together or 0x10 read slot 2, and
  // 0x10 also reads slot 3.
  const bool t1 = mode & 0x3c, t2 = ((mode & 0x0c) == 0x0c) || (mode & 0x10), t3 = mode & 0x10;
  if ((t1 && !zel_textures[0]) || (t2 && !zel_textures[1]) || (t3 && !zel_textures[2])) return;
  for (int k = 0; k < count; ++k) {
    if (!std::isfinite(v[k].x) || !std::isfinite(v[k].y)) return;
    // Depth is 256 / z, so z matters in depth modes alone. The negation catches NaN as well.
    if (z && !(v[k].z > 0)) return;
  }
  int32_t x0 = trunc32(v[0].x), x1 = x0, y0 = trunc32(v[0].y), y1 = y0;
  for (int k = 1; k < count; ++k) {
    const int32_t x = trunc32(v[k].x), y = trunc32(v[k].y);
    x0 = x < x0 ? x : x0, x1 = x > x1 ? x : x1, y0 = y < y0 ? y : y0, y1 = y > y1 ? y : y1;
  }
  int top = y0 >> 8, bottom = y1 >> 8;
  const int left = x0 >> 8, right = x1 >> 8;
  if (top < 0) {
    // The bottom row is exclusive, so a polygon ending in row 0 covers nothing.
    if (bottom <= 0) return;
    top = 0;
  }
  if (bottom > zel_height) {
    if (top > zel_height - 1) return;
    bottom = zel_height;
  }
  // Columns are tested for rejection but not clipped, since each row is clipped by the filler.
  if ((left < 0 && right <= 0) || (right > zel_width && left > zel_width - 1)) return;
  // The middle comes from the clipped range: rows −38 to 150 become 0 to 150 with 75 in the
  // middle.
  zel_top_row = top, zel_bottom_row = bottom, zel_middle_row = (top + bottom) >> 1;
  if (mode & 3) {
    zel_flat_colour = colour;
    // The multiply form keeps the colour unlit. At 8 bits the level is added to the index, at 32
    // it scales the channels.
    if ((mode & ZEL_FLAT) && !(mode & ZEL_TRANSPARENT)) {
      const int32_t s = trunc32(v[0].i);
      if (zel_bits <= 8) zel_flat_colour = colour + static_cast<uint32_t>(s >> 8);
      else zel_flat_colour = level_times(colour, (s >> 8) & 255);
    }
  }

  // The edge steppers read the mode and its attribute list.
  const int saved_mode = zel_filltype, saved_count = zel_attr_count;
  // Saved and put back below, so a selection made before this call is still in force after it.
  int saved_list[8];
  std::memcpy(saved_list, zel_attr_list, sizeof saved_list);
  // Bit k of an entry stands for vertex word k. Mode 0x0c6 joins 0x41, 0x0d and 0x80 into 0xcd,
  // which is words 0, 2, 3, 6 and 7.
  static const int words_of_bit[10] = {0x01, 0x41, 0x0d, 0x31, 0x3d, 0x01, 0x80, 0x80, 0, 0};
  int words = 0;
  for (int b = 0; b < 9; ++b)
    if (mode & (1 << b)) words |= words_of_bit[b];
  zel_filltype = mode;
  zel_attr_count = 0;
  for (int k = 0; k < 8; ++k)
    if (words & (1 << k)) zel_attr_list[zel_attr_count++] = k;
  for (int k = 0; k < count; ++k) {
    const zel_vtx* a = &v[k];
    // The remainder closes the polygon from the last vertex back to the first.
    const zel_vtx* b = &v[(k + 1) % count];
    pc ? edge_perspective(a, b) : edge_affine(a, b);
  }
  zel_filltype = saved_mode, zel_attr_count = saved_count;
  std::memcpy(zel_attr_list, saved_list, sizeof saved_list);

  // Chosen by the plan and not by the perspective bit. Flat and image modes may have perspective
  // edges, but their one word after x is the float depth in both forms, so the affine filler can
  // read it.
  if (p.coords == kPerspective) fill_perspective(p, zel_bits <= 8);
  else fill_affine(p, zel_bits <= 8);
}

}  // namespace reference
