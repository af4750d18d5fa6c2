#pragma once
// Type rendered with FreeType from the system's DejaVu Sans Bold.
#include <string>
#include <vector>

#include "pic_iff.h"

// Coverage, 0–1, row by row.
struct Coverage {
  int width = 0;
  int height = 0;
  std::vector<float> a;
  float at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : a[static_cast<size_t>(y) * width + x];
  }
};

// The caption font sheet: A–Z, Å, Ä, Ö in 24×24 cells, 13 to a row, on a
// 320×200 grey-ramp picture; strokes about 243, the grid lines 255.
// Empty `err` on success.
PicIndexed pic_font_sheet(std::string& err);

// `text` (Latin-1) set in one line at `pixel_size`, with `spacing` extra
// pixels between letters, cropped to its ink plus `margin` on every side.
Coverage pic_text_coverage(const char* text, int pixel_size, int spacing, int margin, std::string& err);
