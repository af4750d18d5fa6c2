#include "fx.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "embedded.h"

std::array<uint32_t, 256> palette_lut{};
Picture mosaic_picture{};
std::array<uint32_t, MOSAIC_PIXELS> mosaic_colours{};

namespace {
constexpr int kClipWidth = 160;
constexpr int kClipHeight = 120;
constexpr int kCellTexels = 120;  // footage columns and rows shown in one mosaic cell
// A cell's 16.16 fraction divided by this is the footage column, 0..119.
constexpr int kCellFractionPerTexel = (65536 + kCellTexels - 1) / kCellTexels;  // 547
// A footage texel's brightness is its byte's low five bits (green and blue
// of RGB332), each step 8 levels of the cell's colour.
constexpr int kShades = 32;
constexpr uint32_t kShadeMask = kShades - 1;
constexpr uint32_t kShadeStep = 256 / kShades;
// Every cell plays the footage at its own phase: the next cell along a
// picture row this many frames further on, the next picture row this many.
constexpr int kFramesPerCell = 64;
constexpr int kFramesPerPictureRow = 32;
// A run of at least this many columns in one cell reads its shades from a
// copy on the stack: from the table it took a quarter longer.
constexpr int kLongRun = 64;

// The shades of a cell's colour a footage texel can give, kept for the
// colour they were made from: a cell spans many rows and frames.
struct CellShades {
  uint32_t colour;
  bool made;
  std::array<uint32_t, kShades> shade;
};
std::array<CellShades, MOSAIC_PIXELS> cell_shades{};

const uint32_t* shades_of(int k) {
  CellShades& c = cell_shades[k];
  const uint32_t colour = mosaic_colours[k];
  if (!c.made || c.colour != colour) {
    const uint32_t red = colour >> 16 & 0xFF, green = colour >> 8 & 0xFF, blue = colour & 0xFF;
    for (uint32_t i = 0; i < kShades; ++i) {
      const uint32_t lum = i * kShadeStep;
      c.shade[i] = ((red * lum) >> 8) << 16 | ((green * lum) >> 8) << 8 | ((blue * lum) >> 8);
    }
    c.colour = colour;
    c.made = true;
  }
  return c.shade.data();
}

}  // namespace

void fx_clip_frame(int f, const uint8_t* clip, FrameBuffer& fb) {
  const uint8_t* src = clip + static_cast<std::ptrdiff_t>(f) * CLIP_FRAME_BYTES;
  for (int r = 0; r < kClipHeight; ++r) {
    uint32_t* top = fb.data() + 2 * r * FB_WIDTH;
    uint32_t* bottom = top + FB_WIDTH;
    for (int c = 0; c < kClipWidth; ++c) {
      const uint32_t b = *src++;
      const uint32_t full = ((b << 16) & 0xE00000) | ((b << 11) & 0xE000) | ((b << 6) & 0xC0);
      const uint32_t half = (full >> 1) & 0x7F7F7F;
      top[2 * c] = full;
      top[2 * c + 1] = half;
      bottom[2 * c] = half;
      bottom[2 * c + 1] = half;
    }
  }
}

void fx_palette_blit(const uint8_t* pixels, const uint8_t* palette, uint32_t* dst, unsigned count) {
  for (int i = 0; i < 256; ++i)
    palette_lut[i] =
        uint32_t{palette[3 * i]} << 16 | uint32_t{palette[3 * i + 1]} << 8 | palette[3 * i + 2];
  for (unsigned i = 0; i < count; ++i) dst[i] = palette_lut[pixels[i]];
}

void fx_mosaic_init() {
  // Called once per run; a second run in the same process lets go of the first's pixels.
  std::free(mosaic_picture.pixels);
  mosaic_picture.pixels = nullptr;
  mosaic_picture.length = static_cast<int32_t>(mosaic_iff_size);
  const int result = iff_decode(&mosaic_picture, mosaic_iff, IFF_ALLOCATE | IFF_LENGTH_GIVEN);
  // Anything but a whole 128x48 PBM would be read out of bounds below.
  if (result != IFF_OK || mosaic_picture.kind != PICTURE_PBM ||
      mosaic_picture.width != MOSAIC_WIDTH || mosaic_picture.height != MOSAIC_HEIGHT) {
    mosaic_colours.fill(0);
    return;
  }
  fx_palette_blit(mosaic_picture.pixels, mosaic_picture.palette, mosaic_colours.data(),
                  MOSAIC_PIXELS);
}

void fx_mosaic(int t, int n, const uint8_t* clip, FrameBuffer& fb) {
  // The zoom eases in for 1450 ticks, then holds (at 1449, one tick short).
  const double x = t <= 1450 ? t : 1449;
  const double s = x * x * x * 4.4444444444444444e-7;
  const double hx = s * 0.021333333333333333 + 0.5;
  const double hy = s * 0.016 + 0.5;
  const double left = (32 - hx) - 0.5;
  const double top = (24 - hy) - 0.5;
  const double step_x = (2 * hx) * 0.003125;              // picture pixels per column
  const double step_y = (2 * hy) * 0.004166666666666667;  // picture pixels per row
  const int phase = t / 3;
  const int32_t du = static_cast<int32_t>(step_x * 65536);

  // Each screen row reads one footage row in a different frame for every
  // cell it crosses, a cache miss each: the rows of the next screen row are
  // prefetched while this one is drawn.
  double v = top;
  int last_iy = 0, last_fy = 0;
  for (int y = 0; y < FB_HEIGHT; ++y) {
    const int iy = static_cast<int>(v);
    const int fy = static_cast<int>((v - iy) * kCellTexels);
    const double v_next = v + step_y;
    uint32_t* dst = fb.data() + y * FB_WIDTH;
    // Zoomed far out, several screen rows show the same footage row of the
    // same cells: everything a row is made from is the last row's.
    if (y > 0 && iy == last_iy && fy == last_fy) {
      std::copy(dst - FB_WIDTH, dst, dst);
      v = v_next;
      continue;
    }
    last_iy = iy, last_fy = fy;
    const uint8_t* cell_row = clip + fy * kClipWidth;
    const int iy_next = static_cast<int>(v_next);
    const std::ptrdiff_t ahead =
        (static_cast<int>((v_next - iy_next) * kCellTexels) - fy) * kClipWidth +
        static_cast<std::ptrdiff_t>(kFramesPerPictureRow) * (iy_next - iy) * CLIP_FRAME_BYTES;
    // 16.16 index into the picture flattened to one row: u >> 16 is the pixel.
    int32_t u = static_cast<int32_t>((left + MOSAIC_WIDTH * iy) * 65536);
    // A row crosses the picture a cell at a time (du is at least 204 for
    // every t >= 0): colour and footage frame are the cell's, looked up once
    // per run of its columns.
    const int base = kFramesPerPictureRow * iy + phase;
    int k = u >> 16;
    int frame = (kFramesPerCell * k + base) % n;
    for (int col = 0; col < FB_WIDTH;) {
      const uint32_t* shade = shades_of(k);
      const uint8_t* texels = cell_row + frame * CLIP_FRAME_BYTES;
      const int64_t edge = (int64_t{k} + 1) * 65536;  // where the next cell begins
      // A long run: the zoom's first seconds.
      std::array<uint32_t, kShades> near;
      if (edge - u >= int64_t{kLongRun} * du) {
        std::copy_n(shade, kShades, near.begin());
        shade = near.data();
      }
      const int first = (u & 0xFFFF) / kCellFractionPerTexel;
      int sx = first;
      for (; col < FB_WIDTH && u < edge; ++col) {
        sx = (u & 0xFFFF) / kCellFractionPerTexel;
        dst[col] = shade[texels[sx] & kShadeMask];
        u += du;
      }
      if (y + 1 < FB_HEIGHT && frame >= 0 && frame + kFramesPerPictureRow * (iy_next - iy) < n) {
        __builtin_prefetch(texels + ahead + first);
        __builtin_prefetch(texels + ahead + sx);
      }
      const int k_next = u >> 16;
      const bool next_cell = k_next == k + 1 && kFramesPerCell * k + base >= 0 && frame + kFramesPerCell < n;
      frame = next_cell ? frame + kFramesPerCell : (kFramesPerCell * k_next + base) % n;
      k = k_next;
    }
    v = v_next;
  }
}

void fx_invert(FrameBuffer& fb) {
  for (uint32_t& p : fb) p ^= 0xFFFFFF;
}

void fx_clear(FrameBuffer& fb) {
  fb.fill(0);
}

void fx_mask(FrameBuffer& fb, uint32_t mask) {
  for (uint32_t& p : fb) p &= mask;
}

void fx_grey_from_green(FrameBuffer& fb) {
  for (uint32_t& p : fb) p = ((p >> 8) & 0xFF) * 0x010101;
}
