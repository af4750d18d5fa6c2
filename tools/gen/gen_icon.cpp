// The desktop icon: a square cut from the dawn forest painting (the birches
// against the sun over the lake), filtered down to each hicolor size from the
// painting's full 640×480 canvas, so even the 256-pixel icon is reduced,
// never enlarged. Written as PNG files syksy-SIZE.png.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gen.h"
#include "pic_forest.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The cut, in full-size canvas pixels: the sun, the nearest birches and the
// water's glitter, below the title.
constexpr float kCutX = 270, kCutY = 120, kCutSide = 360;

float to_linear(float v) {
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

uint8_t to_byte(float linear) {
  linear = linear < 0 ? 0 : linear > 1 ? 1 : linear;
  const float v = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
  return static_cast<uint8_t>(std::lround(v * 255));
}

// Area-weighted reduction of the cut to side × side, averaged in linear
// light so bright leaves against dark trunks keep their brightness.
std::vector<uint8_t> reduce(const Canvas& c, int side) {
  const float step = kCutSide / static_cast<float>(side);
  std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
  for (int oy = 0; oy < side; ++oy)
    for (int ox = 0; ox < side; ++ox) {
      const float x0 = kCutX + ox * step, x1 = x0 + step, y0 = kCutY + oy * step, y1 = y0 + step;
      float sum[3] = {0, 0, 0}, area = 0;
      for (int y = static_cast<int>(y0); y < static_cast<int>(std::ceil(y1)); ++y) {
        const float wy = std::fmin(y1, y + 1.0f) - std::fmax(y0, static_cast<float>(y));
        for (int x = static_cast<int>(x0); x < static_cast<int>(std::ceil(x1)); ++x) {
          const float w = wy * (std::fmin(x1, x + 1.0f) - std::fmax(x0, static_cast<float>(x)));
          const Rgb& p = c.at(x, y);
          sum[0] += w * to_linear(p.r);
          sum[1] += w * to_linear(p.g);
          sum[2] += w * to_linear(p.b);
          area += w;
        }
      }
      uint8_t* out = &rgb[(static_cast<size_t>(oy) * side + ox) * 3];
      for (int k = 0; k < 3; ++k) out[k] = to_byte(sum[k] / area);
    }
  return rgb;
}

bool write_png(const std::string& path, const std::vector<uint8_t>& rgb, int side) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < side; ++y) png_write_row(png, &rgb[static_cast<size_t>(y) * side * 3]);
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int gen_icon(const std::string& out_dir) {
  std::string err;
  const Canvas forest = paint_forest(ForestLight::dawn, err, true);
  if (forest.px.empty()) {
    std::fprintf(stderr, "syksy-gen: icon: %s\n", err.c_str());
    return 1;
  }
  for (int side : kSizes) {
    const std::string path = out_dir + "/syksy-" + std::to_string(side) + ".png";
    if (!write_png(path, reduce(forest, side), side)) {
      std::fprintf(stderr, "syksy-gen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
