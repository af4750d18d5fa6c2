/*
 * Builds small JPEG images in memory, hands them to the jpg_ functions, and checks the returned
 * numbers and the decoded bytes. The parameterised tests run twice, once through a file on disk
 * and once through a memory block, with info and decode choosing the entry point so that both
 * paths meet the same expectations. Info calls return the byte count of the decoded picture and
 * decode calls return 1, while 0 means failure in both. Output buffers are filled with GUARD first
 * where a test looks for writes past the picture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "jpeg_fixture.h"
#include "jpeg_glue.h"

namespace {

using jpeg_fixture::Bytes;
using jpeg_fixture::compress;

// A fill value for output buffers. Bytes after the picture must still hold it once the decoder has
// returned.
constexpr std::uint8_t GUARD = 0xAB;

// Left half (200, 100, 50), right half (20, 40, 250): flat 8 × 8 blocks.
Bytes two_colour_pixels() {
  // Row by row, three bytes a pixel, 384 bytes in all. Pixel 0 goes in as 200, 100, 50 and is
  // expected back near 50, 100, 200, because the decoder writes blue first.
  Bytes px;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      px.insert(px.end(), x < 8 ? std::initializer_list<std::uint8_t>{200, 100, 50}
                                : std::initializer_list<std::uint8_t>{20, 40, 250});
  return px;
}

// An exactly sized heap copy, so the sanitizer catches any read past the data.
std::unique_ptr<std::uint8_t[]> exact_copy(const Bytes& data, std::size_t n) {
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[n]);
  std::memcpy(block.get(), data.data(), n);
  return block;
}

// Gives the index of the 0xFF byte in front of the marker, or data.size() when the pair is absent,
// so a caller must check the result before using it as an offset.
std::size_t find_marker(const Bytes& data, std::uint8_t marker) {
  for (std::size_t i = 0; i + 1 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == marker) return i;
  return data.size();
}

// A decode through the file or the memory entries.
int decode(bool from_file, const Bytes& jpeg, std::uint8_t* out) {
  if (from_file) {
    jpeg_fixture::write_file("image.jpg", jpeg);
    return jpg_decode_file("image.jpg", out);
  }
  // The block must outlive the call, so it is held in a local and not passed as a temporary
  // pointer of unknown size.
  auto block = exact_copy(jpeg, jpeg.size());
  return jpg_decode_mem(block.get(), jpeg.size(), out);
}

int info(bool from_file, const Bytes& jpeg, JpgInfo* result) {
  if (from_file) {
    jpeg_fixture::write_file("image.jpg", jpeg);
    return jpg_info_file("image.jpg", result);
  }
  auto block = exact_copy(jpeg, jpeg.size());
  return jpg_info_mem(block.get(), jpeg.size(), result);
}

class FileOrMemory : public testing::TestWithParam<bool> {
 protected:
  // Held for the whole test, since info and decode write image.jpg under a relative name.
  jpeg_fixture::ScratchDir dir;
};

INSTANTIATE_TEST_SUITE_P(JpgGlue, FileOrMemory, testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "File" : "Memory"); });

TEST_P(FileOrMemory, ColourImageDecodesToBlueGreenRedRows) {
  const Bytes jpeg = compress(two_colour_pixels(), 16, 8, 3);
  JpgInfo i{};
  EXPECT_EQ(info(GetParam(), jpeg, &i), 16 * 8 * 3);
  EXPECT_EQ(i.width, 16);
  EXPECT_EQ(i.height, 8);
  EXPECT_EQ(i.components, 3);

  // Sixteen spare bytes follow the 384 of the picture, so a decoder that pads rows or runs on
  // overwrites a guard.
  Bytes out(16 * 8 * 3 + 16, GUARD);
  EXPECT_EQ(decode(GetParam(), jpeg, out.data()), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // Rows follow each other without padding: x = 8, y = 1 starts at (16 + 8) × 3 = 72.
      const std::uint8_t* p = &out[static_cast<std::size_t>((y * 16 + x) * 3)];
      const int b = x < 8 ? 50 : 250, g = x < 8 ? 100 : 40, r = x < 8 ? 200 : 20;
      EXPECT_NEAR(p[0], b, 3) << x << "," << y;
      EXPECT_NEAR(p[1], g, 3) << x << "," << y;
      EXPECT_NEAR(p[2], r, 3) << x << "," << y;
    }
  for (std::size_t k = 16 * 8 * 3; k < out.size(); ++k) EXPECT_EQ(out[k], GUARD);
}

TEST_P(FileOrMemory, GreyImageOfOddWidthKeepsItsPixelsInOrder) {
  // 10 wide: not a multiple of 3; a ramp so any reordering shows.
  constexpr int W = 10, H = 3;
  // The largest value is 20 × 9 + 5 × 2 = 190, which fits a byte. Neighbours in a row differ by
  // 20, well over the tolerance of 6, so swapped pixels fail.
  Bytes px;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) px.push_back(static_cast<std::uint8_t>(20 * x + 5 * y));
  const Bytes jpeg = compress(px, W, H, 1);
  JpgInfo i{};
  EXPECT_EQ(info(GetParam(), jpeg, &i), W * H);
  EXPECT_EQ(i.components, 1);
  Bytes out(W * H + 16, GUARD);
  EXPECT_EQ(decode(GetParam(), jpeg, out.data()), 1);
  for (int k = 0; k < W * H; ++k) EXPECT_NEAR(out[static_cast<std::size_t>(k)], px[static_cast<std::size_t>(k)], 6) << k;
  for (std::size_t k = W * H; k < out.size(); ++k) EXPECT_EQ(out[k], GUARD);
}

TEST_P(FileOrMemory, BadDataFailsWithZero) {
  const Bytes good = compress(two_colour_pixels(), 16, 8, 3);
  Bytes not_jpeg(64, 0x42);
  Bytes header_cut(good.begin(), good.begin() + 30);
  struct Case {
    const char* what;
    const Bytes* data;
  };
  const Case cases[] = {{"not a JPEG", &not_jpeg}, {"cut in the header", &header_cut}};
  for (const Case& c : cases) {
    JpgInfo i{};
    Bytes out(16 * 8 * 3, GUARD);
    EXPECT_EQ(info(GetParam(), *c.data, &i), 0) << c.what;
    EXPECT_EQ(decode(GetParam(), *c.data, out.data()), 0) << c.what;
  }
}

TEST_P(FileOrMemory, NullRecordOrBufferFailsAtOnce) {
  const Bytes jpeg = compress(two_colour_pixels(), 16, 8, 3);
  // The JPEG itself is good, so the null pointer is the one reason for the 0.
  EXPECT_EQ(info(GetParam(), jpeg, nullptr), 0);
  EXPECT_EQ(decode(GetParam(), jpeg, nullptr), 0);
}

TEST_P(FileOrMemory, SizeThatDoesNotFitAnIntFails) {
  Bytes jpeg = compress(two_colour_pixels(), 16, 8, 3);
  // SOF0: FF C0, length, precision, height, width (big-endian).
  std::size_t sof = find_marker(jpeg, 0xC0);
  // If the marker was not found, sof equals the size and this stops the test before the writes
  // below.
  ASSERT_LT(sof + 9, jpeg.size());
  jpeg[sof + 5] = 0xFF;  // height 65,500
  jpeg[sof + 6] = 0xDC;
  jpeg[sof + 7] = 0xFF;  // width 65,500
  jpeg[sof + 8] = 0xDC;
  // 65,500 × 65,500 × 3 is 12,870,750,000, far above the largest 32-bit int. Only the header is
  // asked for, so no buffer of that size is needed.
  JpgInfo i{};
  EXPECT_EQ(info(GetParam(), jpeg, &i), 0);
}

TEST(JpgGlue, MissingFileFails) {
  jpeg_fixture::ScratchDir dir;
  JpgInfo i{};
  std::uint8_t out[3];
  EXPECT_EQ(jpg_info_file("missing.jpg", &i), 0);
  EXPECT_EQ(jpg_decode_file("missing.jpg", out), 0);
}

TEST(JpgGlue, StreamCutInsideTheImageDecodesWithinItsData) {
  // Large enough for several 4096-byte blocks; noise keeps it from compressing.
  constexpr int W = 96, H = 96;
  Bytes px;
  std::uint32_t seed = 1;
  for (int k = 0; k < W * H * 3; ++k) {
    // Unsigned arithmetic wraps, so the noise is the same on each run. Starting from 1, the first
    // byte is 198.
    seed = seed * 1103515245u + 12345u;
    px.push_back(static_cast<std::uint8_t>(seed >> 16));
  }
  const Bytes jpeg = compress(px, W, H, 3, 90);
  ASSERT_GT(jpeg.size(), 3u * 4096u);
  // With more than 12,288 bytes in the stream, two thirds leave at least 8,192, so the cut comes
  // after the header and well into the image data.
  const std::size_t cut = jpeg.size() * 2 / 3;
  auto block = exact_copy(jpeg, cut);
  JpgInfo i{};
  EXPECT_EQ(jpg_info_mem(block.get(), cut, &i), W * H * 3);
  Bytes out(W * H * 3, GUARD);
  // Success is expected although the data ends early, unlike a cut in the header, which gives 0.
  EXPECT_EQ(jpg_decode_mem(block.get(), cut, out.data()), 1);
}

TEST(JpgGlue, EachMemoryDecodeStartsAtItsOwnData) {
  constexpr int W = 64, H = 64;
  Bytes noise;
  std::uint32_t seed = 7;
  for (int k = 0; k < W * H * 3; ++k) {
    seed = seed * 1103515245u + 12345u;
    noise.push_back(static_cast<std::uint8_t>(seed >> 16));
  }
  const Bytes big = compress(noise, W, H, 3, 90);
  const Bytes small = compress(two_colour_pixels(), 16, 8, 3);
  Bytes out_big(W * H * 3), first(16 * 8 * 3), second(16 * 8 * 3);
  // The same small image is decoded before and after a larger one. Read position or buffered bytes
  // left over from the big decode would make the two results differ.
  EXPECT_EQ(jpg_decode_mem(small.data(), small.size(), first.data()), 1);
  EXPECT_EQ(jpg_decode_mem(big.data(), big.size(), out_big.data()), 1);
  EXPECT_EQ(jpg_decode_mem(small.data(), small.size(), second.data()), 1);
  EXPECT_EQ(first, second);
  // Equality alone would also hold for two equally wrong pictures, so one known blue value is
  // checked too.
  EXPECT_NEAR(second[0], 50, 3);
}

}  // namespace
