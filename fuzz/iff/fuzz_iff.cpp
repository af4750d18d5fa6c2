// Any bytes through both picture decoders with their true size, with every
// flag of the record decoder: nothing may be read outside the data or written
// outside the buffers the header asks for.
//
// Pictures are decoded only when the input could plausibly hold them (a few
// kilobytes of pixels, or 16 per input byte), so that one input costs little;
// ByteRun1 could give up to 64 per byte, but the code paths are the same.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "iff.h"

namespace {

bool input_can_fill(int64_t bytes, size_t size) {
  return bytes >= 0 && static_cast<uint64_t>(bytes) <= 4096 + static_cast<uint64_t>(size) * 16;
}

// The record decoder into a buffer of the caller's, as the font is decoded.
void decode_into_own_buffer(const uint8_t* data, int32_t length, size_t size, unsigned flags) {
  Picture pic{};
  pic.length = length;
  if (iff_decode(&pic, data, IFF_HEADER_ONLY | IFF_LENGTH_GIVEN) != IFF_OK) return;
  const int64_t bytes = iff_body_size(pic);
  if (!input_can_fill(bytes, size)) return;
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes ? bytes : 1));
  pic.pixels = pixels.data();
  iff_decode(&pic, data, flags | IFF_LENGTH_GIVEN);
}

// The record decoder allocating, then both conversions.
void decode_and_convert(const uint8_t* data, int32_t length, size_t size) {
  Picture pic{};
  pic.length = length;
  if (iff_decode(&pic, data, IFF_HEADER_ONLY | IFF_LENGTH_GIVEN) != IFF_OK ||
      !input_can_fill(int64_t{pic.width} * pic.height, size))
    return;
  if (iff_decode(&pic, data, IFF_ALLOCATE | IFF_LENGTH_GIVEN) == IFF_OK) {
    Picture chunky{};
    if (iff_convert(&pic, &chunky, IFF_TO_CHUNKY | IFF_ALLOCATE | IFF_PALETTE_6BIT) == IFF_OK)
      std::free(chunky.pixels);
    Picture palette_only{};
    iff_convert(&pic, &palette_only, IFF_PALETTE_6BIT);
  }
  std::free(pic.pixels);
}

// The loader decoder as the texture loader calls it: header, then buffers.
void read_mem(const uint8_t* data, size_t size) {
  if (iff_read_mem(data, size, nullptr, nullptr) != -1) return;
  const int is_pbm = iff_is_pbm;
  const int64_t pixels = int64_t{iff_width} * iff_height;
  if (!input_can_fill(pixels, size)) return;
  std::vector<uint8_t> buffer(static_cast<size_t>(pixels ? pixels : 1)), out(buffer.size());
  uint8_t palette[768];
  iff_read_mem(data, size, buffer.data(), palette);
  if (!is_pbm) iff_planar_to_chunky(buffer.data(), out.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  const auto length = static_cast<int32_t>(size);
  decode_into_own_buffer(data, length, size, 0);
  decode_into_own_buffer(data, length, size, IFF_SKIP_PALETTE);
  decode_into_own_buffer(data, length, size, IFF_STOP_AFTER_PALETTE);
  decode_and_convert(data, length, size);
  read_mem(data, size);
  return 0;
}
