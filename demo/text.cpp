#include "text.h"

#include <algorithm>
#include <cstring>

#include "simd.h"
#if SYKSY_SIMD_SSE2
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

namespace {

// Adds count glyph pixels src[k] to frame pixels dst[k] from k on: each
// channel plus the brightness, limited at 255.
void add_pixels_rest(const uint8_t* src, uint32_t* dst, int k, int count) {
  for (; k < count; ++k) {
    const uint32_t v = src[k];
    if (v == 0) continue;
    uint32_t& p = dst[k];
    const uint32_t r = std::min<uint32_t>((p >> 16) + v, 255);
    const uint32_t g = std::min<uint32_t>(((p >> 8) & 0xFF) + v, 255);
    const uint32_t b = std::min<uint32_t>((p & 0xFF) + v, 255);
    p = r << 16 | g << 8 | b;
  }
}

#if SYKSY_SIMD_SSE2
// add_pixels_rest four pixels at a time: the brightness added to each
// channel with unsigned saturation is exactly the per-channel limit at 255
// while the top bytes are 0 (always, in a frame). It stops before any other
// pixel; returns the pixels done.
int add_pixel_fours(const uint8_t* src, uint32_t* dst, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    auto* p = reinterpret_cast<__m128i*>(dst + k);
    const __m128i px = _mm_loadu_si128(p);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, top), zero)) != 0xFFFF) break;
    int32_t four;
    std::memcpy(&four, src + k, 4);
    const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
    const __m128i add = _mm_or_si128(_mm_or_si128(v, _mm_slli_epi32(v, 8)), _mm_slli_epi32(v, 16));
    _mm_storeu_si128(p, _mm_adds_epu8(px, add));
  }
  return k;
}
#endif

}  // namespace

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
  if (j0 >= j1) return;
  [[maybe_unused]] const bool wide = simd_sse2();
  for (int i = i0; i < i1; ++i) {
    const uint8_t* src = font_pixels.data() + (cy + i) * FONT_WIDTH + cx + j0;
    uint32_t* dst = fb.data() + (y + i) * FB_WIDTH + x + j0;
    int k = 0;
#if SYKSY_SIMD_SSE2
    if (wide) k = add_pixel_fours(src, dst, j1 - j0);
#endif
    add_pixels_rest(src, dst, k, j1 - j0);
  }
}
