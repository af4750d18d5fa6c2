// Any bytes through both picture decoders with their true size: nothing may
// be read outside the data or written outside the buffers the header asks for.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "iff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;

  Picture pic{};
  pic.length = static_cast<int32_t>(size);
  if (iff_decode(&pic, data, IFF_ALLOCATE | IFF_LENGTH_GIVEN) == IFF_OK &&
      pic.kind != PICTURE_PBM) {
    Picture chunky{};
    if (iff_convert(&pic, &chunky, IFF_TO_CHUNKY | IFF_ALLOCATE | IFF_PALETTE_6BIT) == IFF_OK)
      std::free(chunky.pixels);
  }
  std::free(pic.pixels);

  if (iff_read_mem(data, size, nullptr, nullptr) != -1) return 0;
  const int is_pbm = iff_is_pbm;
  // Keep the replayer's memory modest; the decoders' own limit is INT32_MAX.
  const size_t pixels = static_cast<size_t>(iff_width) * static_cast<size_t>(iff_height);
  if (pixels > (size_t{64} << 20)) return 0;
  std::vector<uint8_t> buffer(pixels ? pixels : 1), out(buffer.size());
  uint8_t palette[768];
  iff_read_mem(data, size, buffer.data(), palette);
  if (!is_pbm) iff_planar_to_chunky(buffer.data(), out.data());
  return 0;
}
