#pragma once
// Which attribute words of a polygon record each surface fills: the words
// the rasterizer interpolates for that mode.
#include "rasterizer.h"

struct zel_surface_words {
  bool gouraud, texture, env;
};

constexpr zel_surface_words zel_words_of(int surface) {
  const int words = zel_mode_words(surface);
  return {(words & ZEL_WORD_I) != 0, (words & ZEL_WORD_U1) != 0, (words & ZEL_WORD_U2) != 0};
}

// The surfaces the rasterizer draws fill what their modes ask for.
static_assert(zel_words_of(ZEL_GOURAUD).gouraud && !zel_words_of(ZEL_GOURAUD).texture);
static_assert(zel_words_of(ZEL_ENV).env && !zel_words_of(ZEL_ENV).texture);
static_assert(zel_words_of(ZEL_BUMP).texture && zel_words_of(ZEL_BUMP).env);
static_assert(!zel_words_of(ZEL_IMAGE).texture && !zel_words_of(0).env);
