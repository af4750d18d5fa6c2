// Any bytes as a compiled-in block through the JPEG memory entries and the
// texture loader (IFF or JPEG by the first two bytes), at one of the three
// depths: nothing may be read outside the block or written outside the
// buffers, and libjpeg's errors must come back as failures.
//
// Pictures are decoded only when the input could plausibly hold them, so a
// header that claims thousands of rows does not cost a full decode per input.
#include <array>
#include <cstdint>
#include <vector>

#include "iff.h"
#include "jpeg_glue.h"
#include "texture_loader.h"
#include "zel_mtrl.h"

namespace {

bool worth_decoding(int64_t pixels, size_t size) {
  return pixels >= 0 && static_cast<uint64_t>(pixels) <= 4096 + 16 * static_cast<uint64_t>(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool load = true;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    JpgInfo info{};
    const int bytes = jpg_info_mem(data, size, &info);
    load = bytes > 0 && worth_decoding(int64_t{info.width} * info.height, size);
    if (load) {
      std::vector<uint8_t> out(static_cast<size_t>(bytes));
      jpg_decode_mem(data, size, out.data());
    }
  } else if (size >= 2 && data[0] == 'F' && data[1] == 'O') {
    load = iff_read_mem(data, size, nullptr, nullptr) == -1 &&
           worth_decoding(int64_t{iff_width} * iff_height, size);
  }
  if (load) {
    constexpr std::array<int, 3> kDepths = {8, 16, 32};
    zel_free_texture(mem_load_texture(data, size, kDepths[size % 3]));
  }
  return 0;
}
