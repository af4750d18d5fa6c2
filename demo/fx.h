#pragma once
// Whole-frame 2D effects on the frame buffer: footage frames enlarged with a
// dot pattern, palette pictures, the zooming footage mosaic and per-pixel
// colour operations. Each overwrites every pixel of the frame.
#include <array>
#include <cstdint>

#include "display.h"
#include "iff.h"

inline constexpr int MOSAIC_WIDTH = 128;
inline constexpr int MOSAIC_HEIGHT = 48;
inline constexpr int MOSAIC_PIXELS = MOSAIC_WIDTH * MOSAIC_HEIGHT;

// Scratch table of fx_palette_blit: palette index -> 0x00RRGGBB.
extern std::array<uint32_t, 256> palette_lut;
// The decoded mosaic picture (128x48 PBM) and its pixels as 0x00RRGGBB, row by
// row; black until fx_mosaic_init succeeds.
extern Picture mosaic_picture;
extern std::array<uint32_t, MOSAIC_PIXELS> mosaic_colours;

// Draws footage frame f (0 to CLIP_FRAMES - 1) of `clip` (160x120 RGB332 per
// frame) over the whole frame: each source byte becomes a 2x2 block, its full
// colour (channel bits at the top, lower bits 0) at the top left and half of
// it at the other three pixels.
void fx_clip_frame(int f, const uint8_t* clip, FrameBuffer& fb);

// dst[i] = palette colour of pixels[i] for i < count; palette is 256 RGB
// triplets. Rebuilds palette_lut even when count is 0.
void fx_palette_blit(const uint8_t* pixels, const uint8_t* palette, uint32_t* dst, unsigned count);

// Decodes mosaic_iff and fills mosaic_colours; once, before fx_mosaic. A
// mosaic picture that does not decode to 128x48 leaves the colours black.
void fx_mosaic_init();

// The footage mosaic at t ticks (t >= 0) into the scene: a window onto the
// mosaic picture that opens from the single pixel (31, 23) until t = 1450;
// every picture pixel is a cell playing 120x120 of a footage frame tinted with
// its colour. n is the number of frames in `clip` (CLIP_FRAMES).
void fx_mosaic(int t, int n, const uint8_t* clip, FrameBuffer& fb);

void fx_invert(FrameBuffer& fb);               // p XOR 0xFFFFFF
void fx_clear(FrameBuffer& fb);                // 0
void fx_mask(FrameBuffer& fb, uint32_t mask);  // p AND mask
void fx_grey_from_green(FrameBuffer& fb);      // green copied to all channels
