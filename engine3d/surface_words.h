#pragma once
// Which attribute words of a polygon record each surface fills.
#include "rasterizer.h"

struct zel_surface_words {
  bool gouraud, texture, env;
};

constexpr zel_surface_words zel_words_of(int surface) {
  return {surface == ZEL_GOURAUD || surface == (ZEL_GOURAUD | ZEL_TEXTURE),
          surface == (ZEL_GOURAUD | ZEL_TEXTURE) || surface == ZEL_TEXTURE ||
              surface == (ZEL_ENV | ZEL_TEXTURE) || surface == ZEL_BUMP,
          surface == (ZEL_ENV | ZEL_TEXTURE) || surface == ZEL_BUMP || surface == ZEL_ENV};
}
