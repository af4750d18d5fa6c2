#include "text.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "embedded.h"

std::array<uint8_t, FONT_WIDTH * FONT_HEIGHT> font_pixels{};
Picture font_picture{};

int text_init() {
  font_picture.pixels = font_pixels.data();
  font_picture.length = static_cast<int32_t>(font_iff_size);
  // Check the size first: the decoder writes a whole BODY into font_pixels.
  int result = iff_decode(&font_picture, font_iff, IFF_LENGTH_GIVEN | IFF_HEADER_ONLY);
  if (result != IFF_OK) return result;
  if (font_picture.kind != PICTURE_PBM || font_picture.width != FONT_WIDTH ||
      font_picture.height != FONT_HEIGHT) {
    font_picture.message = iff_status_text[IFF_BAD_DATA];
    return IFF_BAD_DATA;
  }
  result = iff_decode(&font_picture, font_iff, IFF_LENGTH_GIVEN);
  if (result != IFF_OK) font_pixels.fill(0);
  return result;
}

void text_draw(int y, const char* text, FrameBuffer& fb) {
  int x = 0;
  for (; *text; ++text) {
    if (*text == '\n') {
      x = 0;
      y += GLYPH_CELL;
      continue;
    }
    if (*text != ' ') text_glyph(x, y, *text, fb);
    x += GLYPH_CELL;
  }
}

void text_glyph(int x, int y, char ch, FrameBuffer& fb) {
  int c = static_cast<int8_t>(ch);
  if (c == -28) c = 124;  // Latin-1 ä
  if (c == -10) c = 125;  // Latin-1 ö
  const int n = c - 'a';
  if (n < 0 || n >= GLYPH_COUNT) return;
  const int cx = GLYPH_CELL * (n % 13);
  const int cy = GLYPH_CELL * (n / 13);

  const int i0 = std::max(0, -y), i1 = std::min(GLYPH_SIZE, FB_HEIGHT - y);
  const int j0 = std::max(0, -x), j1 = std::min(GLYPH_SIZE, FB_WIDTH - x);
  for (int i = i0; i < i1; ++i) {
    const uint8_t* src = font_pixels.data() + (cy + i) * FONT_WIDTH + cx;
    uint32_t* row = fb.data() + (y + i) * FB_WIDTH;
    int j = j0;
#if defined(__SSE2__)
    // Four pixels at a time: the brightness added to each channel with
    // unsigned saturation is exactly the per-channel limit at 255 while the
    // top bytes are 0 (always, in a frame); any other pixel goes the long way.
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (; j + 4 <= j1; j += 4) {
      auto* p = reinterpret_cast<__m128i*>(row + x + j);
      const __m128i px = _mm_loadu_si128(p);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, top), zero)) != 0xFFFF) break;
      int32_t four;
      std::memcpy(&four, src + j, 4);
      const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
      const __m128i add = _mm_or_si128(_mm_or_si128(v, _mm_slli_epi32(v, 8)), _mm_slli_epi32(v, 16));
      _mm_storeu_si128(p, _mm_adds_epu8(px, add));
    }
#endif
    for (; j < j1; ++j) {
      const uint32_t v = src[j];
      if (v == 0) continue;
      uint32_t& p = row[x + j];
      const uint32_t r = std::min<uint32_t>((p >> 16) + v, 255);
      const uint32_t g = std::min<uint32_t>(((p >> 8) & 0xFF) + v, 255);
      const uint32_t b = std::min<uint32_t>((p & 0xFF) + v, 255);
      p = r << 16 | g << 8 | b;
    }
  }
}
