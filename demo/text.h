#pragma once
// Captions: a fixed-pitch font of 29 capitals taken from the compiled-in font
// picture, added onto the frame with saturation so it brightens what is below.
// Text is written in lower case: 'a'-'z' draw A-Z, '{' draws Å, '|' or Latin-1
// ä (0xE4) draws Ä, '}' or Latin-1 ö (0xF6) draws Ö.
#include <array>
#include <cstdint>

#include "display.h"
#include "iff.h"

inline constexpr int FONT_WIDTH = 320;
inline constexpr int FONT_HEIGHT = 200;
inline constexpr int GLYPH_CELL = 24;   // pen advance across and down, pixels
inline constexpr int GLYPH_SIZE = 23;   // drawn part of a cell; the rest is grid
inline constexpr int GLYPH_COUNT = 29;  // A-Z, Å, Ä, Ö; 13 cells to a font row

// The decoded font picture, one brightness byte per pixel (0 = nothing).
extern std::array<uint8_t, FONT_WIDTH * FONT_HEIGHT> font_pixels;
// Its record; pixels points at font_pixels, the palette is not used.
extern Picture font_picture;

// Decodes font_iff into font_pixels; once, before any caption. A font picture
// that is not 320x200 leaves font_pixels empty (captions then draw nothing).
// Returns the decoder's result code.
int text_init();

// Draws a zero-terminated string with its top row at y, starting at x = 0:
// line feed moves the pen to x = 0 and 24 rows down, every other byte moves it
// 24 pixels right; a space draws nothing.
void text_draw(int y, const char* text, FrameBuffer& fb);

// Adds the glyph of `ch` with its top-left corner at (x, y): each channel of
// every covered pixel gets the font brightness added, limited to 255. A byte
// without a glyph draws nothing; the parts of a glyph outside the frame are
// clipped.
void text_glyph(int x, int y, char ch, FrameBuffer& fb);
