/*
 * Draws letters with FreeType from one fixed font file, either as a sheet of 29 caption letters in
 * a grid or as a coverage mask of one line of text. Both entry points open a Face of their own,
 * which frees its handles on return, and fetch letters through render(), which copies bitmap and
 * placement into a Glyph because the next load reuses the face's slot. The sheet first searches
 * for a size that fits and then places the letters; the mask first measures the line and then adds
 * them in. On failure both set `err` and return an empty result.
 */
#include "pic_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    // The face must go before the library that made it. Either can still be null when open()
    // failed halfway.
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  bool open(std::string& err) {
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kFontPath, 0, &face) != 0) {
      err = std::string("cannot open ") + kFontPath;
      return false;
    }
    return true;
  }
};

struct Glyph {
  int left, top, width, rows;  // bitmap placement relative to pen and baseline
  int advance;                 // pixels
  std::vector<float> a;
};

// Renders one character; `squeeze` < 1 narrows it.
bool render(FT_Face face, unsigned long code, float squeeze, Glyph& g) {
  // 16.16 fixed point: 1.0 is 65536 and 0.96 about 62915. Only the horizontal scale changes, and
  // it is set again for each letter, so a squeeze does not carry over to the next.
  FT_Matrix m{static_cast<FT_Fixed>(std::lround(squeeze * 65536.0)), 0, 0, 0x10000};
  FT_Set_Transform(face, &m, nullptr);
  if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return false;
  const FT_GlyphSlot s = face->glyph;
  g.left = s->bitmap_left;
  g.top = s->bitmap_top;
  g.width = static_cast<int>(s->bitmap.width);
  g.rows = static_cast<int>(s->bitmap.rows);
  // Advances come in 1/64 pixel.
  g.advance = static_cast<int>(s->advance.x >> 6);
  // Stored without gaps at `width` per row; the source is stepped by its pitch, which may be
  // larger than the width.
  g.a.assign(static_cast<size_t>(g.width) * g.rows, 0);
  for (int y = 0; y < g.rows; ++y)
    for (int x = 0; x < g.width; ++x)
      g.a[static_cast<size_t>(y) * g.width + x] = s->bitmap.buffer[y * s->bitmap.pitch + x] / 255.0f;
  return true;
}

}  // namespace

PicIndexed pic_font_sheet(std::string& err) {
  PicIndexed pic;
  pic.width = 320;
  pic.height = 200;
  pic.pixels.assign(320 * 200, 0);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) pic.palette[static_cast<size_t>(i * 3 + c)] = static_cast<uint8_t>(i);
  Face f;
  if (!f.open(err)) return {};

  constexpr unsigned long kCodes[29] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
                                        'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 0xC5, 0xC4, 0xD6};
  // The largest size at which every letter, rings and dots included, fits
  // the 23×23 drawable part of a cell on one shared baseline.
  constexpr int kCell = 23;
  // Tries sizes downward from 26. The baseline is the tallest letter's rise at the size that fits,
  // so all cells share it.
  int size = 26, baseline = 0;
  std::vector<Glyph> glyphs(29);
  for (; size > 8; --size) {
    FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(size));
    int above = 0, below = 0;
    bool ok = true;
    for (int n = 0; n < 29 && ok; ++n) {
      ok = render(f.face, kCodes[n], 1.0f, glyphs[n]);
      above = std::max(above, glyphs[n].top);
      below = std::max(below, glyphs[n].rows - glyphs[n].top);
    }
    if (!ok) {
      err = "cannot render the caption letters";
      return {};
    }
    // One row to spare: a descender (J) that would reach the grid line is
    // lifted by a row instead.
    if (above + below <= kCell + 1) {
      baseline = above;
      break;
    }
  }
  for (int n = 0; n < 29; ++n) {
    Glyph& g = glyphs[n];
    // Wide letters (W) are narrowed to keep a clear column on either side.
    for (float squeeze = 0.96f; g.width > kCell - 2 && squeeze > 0.6f; squeeze -= 0.04f) render(f.face, kCodes[n], squeeze, g);
    // Centres the letter in the 23 free columns: a width of 15 leaves 4 on the left. Letter 14
    // falls in column 1 of row 1, whose cell starts at 24, 24.
    const int ox = 24 * (n % 13) + (kCell - g.width) / 2;
    // The second term is the lift: with baseline 19, a letter with top 18 and 23 rows would start
    // at row 1 and end on the grid line, so it starts at 0.
    const int oy = 24 * (n / 13) + std::min(baseline - g.top, kCell - g.rows);
    auto cov = [&](int x, int y) {
      return x < 0 || y < 0 || x >= g.width || y >= g.rows ? 0.0f : g.a[static_cast<size_t>(y) * g.width + x];
    };
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x) {
        const float a = cov(x, y);
        // Position inside the cell; the test below keeps ink off the grid lines and out of the
        // next cell.
        const int cx = ox + x - 24 * (n % 13), cy = oy + y - 24 * (n / 13);
        if (a <= 0 || cx < 0 || cy < 0 || cx >= kCell || cy >= kCell) continue;
        // A bevel: edges that face up-left catch light, the others fall off.
        const float lit = std::max(0.0f, a - cov(x - 1, y - 1));
        // Inside a stroke the up-left neighbour is just as covered, so lit is 0 and the value 243;
        // a full pixel on an up-left edge reaches 243 + 12 = 255.
        const float v = std::min(255.0f, 243.0f * a + 12.0f * lit);
        pic.pixels[static_cast<size_t>(oy + y) * 320 + ox + x] = static_cast<uint8_t>(std::lround(v));
      }
  }
  // The grid: the last column and row of every cell.
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 312; ++x)
      if (x % 24 == 23 || y % 24 == 23) pic.pixels[static_cast<size_t>(y) * 320 + x] = 255;
  return pic;
}

Coverage pic_text_coverage(const char* text, int pixel_size, int spacing, int margin, std::string& err) {
  Face f;
  if (!f.open(err)) return {};
  FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixel_size));
  std::vector<Glyph> glyphs;
  std::vector<int> pens;
  // `left` and `right` start beyond any real position so that the first letter sets them. The text
  // must hold at least one character, or the width below makes no sense.
  int pen = 0, top = 0, bottom = 0, left = 1 << 30, right = -(1 << 30);
  for (const char* p = text; *p; ++p) {
    Glyph g;
    // The cast keeps Latin-1 codes above 127 from turning negative.
    if (!render(f.face, static_cast<unsigned char>(*p), 1.0f, g)) {
      err = "cannot render text";
      return {};
    }
    pens.push_back(pen);
    top = std::max(top, g.top);
    bottom = std::max(bottom, g.rows - g.top);
    left = std::min(left, pen + g.left);
    right = std::max(right, pen + g.left + g.width);
    pen += g.advance + spacing;
    glyphs.push_back(std::move(g));
  }
  Coverage c;
  c.width = right - left + 2 * margin;
  c.height = top + bottom + 2 * margin;
  c.a.assign(static_cast<size_t>(c.width) * c.height, 0);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    // Shifts the leftmost bitmap column and the highest row onto the margin.
    const int ox = pens[i] + g.left - left + margin, oy = top - g.top + margin;
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x) {
        float& d = c.a[static_cast<size_t>(oy + y) * c.width + ox + x];
        // Neighbouring letters may overlap when spacing is tight, so coverage is summed and capped
        // at 1.
        d = std::min(1.0f, d + g.a[static_cast<size_t>(y) * g.width + x]);
      }
  }
  return c;
}
