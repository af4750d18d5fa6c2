/*
 * Shared by the display backends: holds the one frame buffer, expands it to double size in the
 * channel order a surface wants, and picks window or full screen from the last letter of the
 * program name.
 */
#include "display.h"

#include <cctype>
#include <cstring>

FrameBuffer frame_buffer{};

void gfx_copy_doubled(const FrameBuffer& fb, uint8_t* pixels, int pitch, int rshift, int gshift,
                      int bshift, uint32_t opaque) {
  // The source words already have this layout, so they can be copied whole; a non-zero opaque has
  // to go through the slower path to be merged in.
  const bool native = rshift == 16 && gshift == 8 && bshift == 0 && opaque == 0;
  for (int y = 0; y < FB_HEIGHT; ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(pixels + static_cast<std::ptrdiff_t>(2 * y) * pitch);
    const uint32_t* src = fb.data() + y * FB_WIDTH;
    if (native) {
      for (int x = 0; x < FB_WIDTH; ++x) dst[2 * x] = dst[2 * x + 1] = src[x];
    } else {
      for (int x = 0; x < FB_WIDTH; ++x) {
        const uint32_t p = src[x];
        // With shifts 0, 8, 16 and opaque 0xFF000000, 0x00112233 becomes 0xFF332211.
        const uint32_t q = ((p >> 16 & 0xFF) << rshift) | ((p >> 8 & 0xFF) << gshift) |
                           ((p & 0xFF) << bshift) | opaque;
        dst[2 * x] = dst[2 * x + 1] = q;
      }
    }
  }
}

int gfx_wants_window(const char* program_name) {
  if (!program_name) return 0;
  std::size_t n = std::strlen(program_name);
#ifdef _WIN32
  // syksyw.exe: the name before Windows' program suffix, in any case.
  if (n > 4 && program_name[n - 4] == '.' && std::tolower(program_name[n - 3]) == 'e' &&
      std::tolower(program_name[n - 2]) == 'x' && std::tolower(program_name[n - 1]) == 'e')
    n -= 4;
#endif
  return n > 0 && program_name[n - 1] == 'w';
}
