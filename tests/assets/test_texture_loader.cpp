/*
 * Feeds pictures to the texture loader and compares the 256 × 256 texels it returns with values
 * worked out from the source pixels. The first bytes of a file choose the decoder, the picture is
 * stretched or cropped to size, and the texels are stored at 8, 16 or 32 bits. Further tests cover
 * names, the register that zel_get_texture searches, and widening palette indices in place. Loaded
 * textures belong to the test, which frees them; a registered one is taken out of the register
 * first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "file_ops.h"
#include "iff_fixture.h"
#include "jpeg_fixture.h"
#include "jpeg_glue.h"
#include "texture_loader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A texture is used as a plain pointer to its texels, row after row of 256. memcpy reads the word
// without any demand on alignment.
std::uint32_t texel32(Texture t, int c, int r) {
  std::uint32_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(t) + 4 * (r * 256 + c), 4);
  return v;
}
std::uint16_t texel16(Texture t, int c, int r) {
  std::uint16_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(t) + 2 * (r * 256 + c), 2);
  return v;
}
std::uint8_t texel8(Texture t, int c, int r) {
  return static_cast<const std::uint8_t*>(t)[r * 256 + c];
}

// The fixture palette's entry e: (e·7 + 1, 255 − e, e·3 + 100), bytes.
std::uint32_t palette_rgb(int e) {
  // The masks wrap the sums as storing them in bytes does. Entry 40 has red 281 − 256 = 25, green
  // 215 and blue 220.
  std::uint32_t r = (e * 7 + 1) & 0xFF, g = (255 - e) & 0xFF, b = (e * 3 + 100) & 0xFF;
  return r << 16 | g << 8 | b;
}
// Keeps the top 5, 6 and 5 bits and drops the rest without rounding: 0xFF840F becomes 0xF800 +
// 0x420 + 1 = 0xFC21.
std::uint16_t rgb565(std::uint32_t p) {
  return static_cast<std::uint16_t>(((p >> 16 & 0xF8) << 8) | ((p >> 8 & 0xFC) << 3) | (p & 0xFF) >> 3);
}

Texture load(const Bytes& block, int depth) { return mem_load_texture(block.data(), block.size(), depth); }

TEST(FileKind, FirstTwoBytesChooseTheKind) {
  struct Case {
    Bytes bytes;
    int kind;
  };
  const Case cases[] = {
      {{'F', 'O', 'R', 'M'}, ZEL_FILE_IFF},   {{0xFF, 0xD8, 0xFF}, ZEL_FILE_JPEG},
      {{'M', ':', ' '}, ZEL_FILE_MATERIAL},    {{0x4D, 0x4D, 0, 0}, ZEL_FILE_3DS},
      {{0xAA, 0x3D}, ZEL_FILE_3DS_MLI},        {{0xFF, 0x3D}, ZEL_FILE_3DS_MAT},
      {{0xC2, 0x3D}, ZEL_FILE_3DS_PRJ},        {{0x3D, 0x4D}, ZEL_FILE_UNKNOWN},
      {{'F'}, ZEL_FILE_UNKNOWN},               {{}, ZEL_FILE_UNKNOWN},
  };
  for (const Case& c : cases) {
    // An exactly sized block: one-byte and empty blocks must not be read past.
    std::vector<std::uint8_t> block(c.bytes);
    // The data pointer of an empty vector may be null, so an empty block borrows the address of
    // this byte while its size stays 0.
    std::uint8_t empty_place = 0;
    const std::uint8_t* data = block.empty() ? &empty_place : block.data();
    // Once registered, the block's address serves as its file name, which is why the pointer is
    // cast to a string below. It is forgotten before the vector dies, as a later block may get the
    // same address.
    ASSERT_EQ(mem_register_block(data, block.size()), 1);
    fops_select(FOPS_MEMORY);
    EXPECT_EQ(zel_file_kind(reinterpret_cast<const char*>(data)), c.kind) << c.bytes.size();
    fops_select(FOPS_DISK);
    mem_forget_block(data);
  }
  jpeg_fixture::ScratchDir dir;
  EXPECT_EQ(zel_file_kind("missing.lbm"), ZEL_FILE_UNKNOWN);
  jpeg_fixture::write_file("scene.3ds", {0x4D, 0x4D, 0x10, 0, 0, 0});
  EXPECT_EQ(zel_file_kind("scene.3ds"), ZEL_FILE_3DS);
}

TEST(LoadTexture, SmallPictureIsStretchedByNearestTexel) {
  const Bytes pixels = iff_fixture::chunky(100, 100);
  Texture t = load(iff_fixture::pbm_file(100, 100, pixels), 32);
  ASSERT_NE(t, nullptr);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      // Scaling by 100 / 256 and cutting the fraction: texels 0 to 2 show pixel 0, texel 3 shows
      // pixel 1, and texel 255 shows 25,500 >> 8 = 99, the last one.
      const int px = (c * 100) >> 8, py = (r * 100) >> 8;
      ASSERT_EQ(texel32(t, c, r), palette_rgb(pixels[static_cast<std::size_t>(py * 100 + px)]))
          << c << "," << r;
    }
  EXPECT_EQ(texel32(t, 255, 255), palette_rgb(pixels[99 * 100 + 99]));
  EXPECT_STREQ(zel_texture_name(t), "");  // from memory: unnamed
  zel_free_texture(t);
}

// Each axis is treated by itself. The 320 columns are enough, so the first 256 are taken as they
// are, while the 200 rows are stretched: texel row 255 shows row 51,000 >> 8 = 199.
TEST(LoadTexture, InterleavedPictureStretchesRowsOnlyAt16Bits) {
  constexpr int W = 320, H = 200;
  const Bytes pixels = iff_fixture::chunky(W, H);
  Texture t = load(iff_fixture::ilbm_file(W, H, 8, pixels), 16);
  ASSERT_NE(t, nullptr);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      const int py = (r * 200) >> 8;
      ASSERT_EQ(texel16(t, c, r), rgb565(palette_rgb(pixels[static_cast<std::size_t>(py * W + c)])))
          << c << "," << r;
    }
  zel_free_texture(t);
}

TEST(LoadTexture, LargePictureKeepsItsTopLeftAt8BitsWithItsPalette) {
  constexpr int W = 640, H = 480;
  const Bytes pixels = iff_fixture::chunky(W, H);
  Texture t = load(iff_fixture::pbm_file(W, H, pixels), 8);
  ASSERT_NE(t, nullptr);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c)
      ASSERT_EQ(texel8(t, c, r), pixels[static_cast<std::size_t>(r * W + c)]) << c << "," << r;
  // All 256 entries of 3 bytes must match the file's colour map unchanged.
  const Bytes cmap = iff_fixture::cmap(256);
  EXPECT_EQ(0, std::memcmp(zel_texture_palette(t), cmap.data(), 768));
  zel_free_texture(t);
}

TEST(LoadTexture, RefusesDepthsOtherThan8_16_32) {
  const Bytes picture = iff_fixture::pbm_file(8, 8, iff_fixture::chunky(8, 8));
  for (int depth : {0, 1, 12, 24, 64, -8}) EXPECT_EQ(load(picture, depth), nullptr) << depth;
}

// The glue's own decode of the block, exactly as the loader sees it.
Bytes decoded(const Bytes& jpeg) {
  // The info call returns the size of the decoded picture in bytes, so it has to come before the
  // buffer and the decode. JPEG loses detail, so expected texels are taken from this result and
  // not from the pixels that were compressed.
  JpgInfo info{};
  Bytes out(static_cast<std::size_t>(jpg_info_mem(jpeg.data(), jpeg.size(), &info)));
  jpg_decode_mem(jpeg.data(), jpeg.size(), out.data());
  return out;
}

TEST(LoadTexture, ColourJpegAtEachDepth) {
  // 16 × 8: texel column c shows pixel column c / 16, texel row r pixel row r / 32.
  Bytes px;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      px.insert(px.end(), {static_cast<std::uint8_t>(x * 15), static_cast<std::uint8_t>(200 - y * 20),
                           static_cast<std::uint8_t>(90 + x * y)});
  const Bytes jpeg = jpeg_fixture::compress(px, 16, 8, 3);
  const Bytes bgr = decoded(jpeg);
  ASSERT_EQ(bgr.size(), 16u * 8u * 3u);
  Texture t8 = load(jpeg, 8), t16 = load(jpeg, 16), t32 = load(jpeg, 32);
  ASSERT_TRUE(t8 && t16 && t32);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      // The decoded bytes run blue, green, red, so p[2] is red and goes to the top of the word.
      const std::uint8_t* p = &bgr[static_cast<std::size_t>(((r * 8 >> 8) * 16 + (c * 16 >> 8)) * 3)];
      const std::uint32_t word = p[2] * 65536u + p[1] * 256u + p[0];
      ASSERT_EQ(texel32(t32, c, r), word);
      ASSERT_EQ(texel16(t16, c, r), rgb565(word));
      // The plain mean of the three, cut to a whole number: 10, 20 and 31 give 20.
      ASSERT_EQ(texel8(t8, c, r), (p[0] + p[1] + p[2]) / 3);
    }
  // Depth 8 gets the grey ramp: entry e is (e, e, e).
  for (int k = 0; k < 768; ++k) ASSERT_EQ(zel_texture_palette(t8)[k], k / 3);
  for (Texture t : {t8, t16, t32}) zel_free_texture(t);
}

TEST(LoadTexture, GreyJpegBecomesGreyWords) {
  Bytes px;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) px.push_back(static_cast<std::uint8_t>(40 * x + 10 * y));
  // One component only. With 5 columns the steps aren't even: pixel column 0 covers 52 texels, and
  // texel 52 is the first to show column 1.
  const Bytes jpeg = jpeg_fixture::compress(px, 5, 4, 1);
  const Bytes grey = decoded(jpeg);
  Texture t = load(jpeg, 32);
  ASSERT_NE(t, nullptr);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      const std::uint32_t e = grey[static_cast<std::size_t>((r * 4 >> 8) * 5 + (c * 5 >> 8))];
      // The multiplication copies the grey value into all three colour bytes: 0x28 becomes
      // 0x282828.
      ASSERT_EQ(texel32(t, c, r), e * 0x010101u) << c << "," << r;
    }
  zel_free_texture(t);
}

TEST(LoadTexture, OnlyPicturesBecomeTextures) {
  // 65,535 × 65,535 is 4,294,836,225 pixels, more than a signed 32-bit int holds, while the
  // picture was built with only 64.
  Bytes big_header = iff_fixture::pbm_file(8, 8, iff_fixture::chunky(8, 8));
  // BMHD width and height (bytes 20..23 of the file) raised to 65,535.
  for (int k = 20; k < 24; ++k) big_header[static_cast<std::size_t>(k)] = 0xFF;
  Bytes zero_width = iff_fixture::form("PBM ", {{"BMHD", iff_fixture::bmhd(0, 8, 8)},
                                                {"CMAP", iff_fixture::cmap(256)},
                                                {"BODY", {}}});
  // The first 40 bytes keep the start marker, so the cut copy is still recognised as a JPEG and
  // has to fail in the decoder.
  const Bytes jpeg = jpeg_fixture::compress(jpeg_fixture::flat_rgb(8, 8, 1, 2, 3), 8, 8, 3);
  struct Case {
    const char* what;
    Bytes data;
  };
  const Case cases[] = {
      {"3D Studio data", {0x4D, 0x4D, 0x3D, 0x3D, 0x0A, 0, 0, 0}},
      {"material text", {'M', ':', ' ', 'x', '\n'}},
      {"FORM alone", {'F', 'O', 'R', 'M'}},
      {"zero width", zero_width},
      {"too many pixels", big_header},
      {"JPEG start only", {0xFF, 0xD8}},
      {"JPEG cut in its header", Bytes(jpeg.begin(), jpeg.begin() + 40)},
  };
  for (const Case& c : cases) {
    Bytes exact(c.data);
    EXPECT_EQ(load(exact, 32), nullptr) << c.what;
  }
}

TEST(LoadTexture, DiskLoadsAreNamedWithTwelveCharacters) {
  jpeg_fixture::ScratchDir dir;
  const Bytes picture = iff_fixture::pbm_file(8, 8, iff_fixture::chunky(8, 8));
  jpeg_fixture::write_file("abcdefghijklmnop.lbm", picture);
  jpeg_fixture::write_file("env2.lbm", picture);
  Texture long_name = zel_load_texture("abcdefghijklmnop.lbm", 8);
  Texture short_name = zel_load_texture("env2.lbm", 8);
  ASSERT_TRUE(long_name && short_name);
  EXPECT_STREQ(zel_texture_name(long_name), "abcdefghijkl");
  EXPECT_STREQ(zel_texture_name(short_name), "env2.lbm");
  zel_free_texture(long_name);
  zel_free_texture(short_name);
  EXPECT_EQ(zel_load_texture("missing.lbm", 8), nullptr);
}

// zel_get_texture doesn't register what it loads: two calls give two textures, and the caller owns
// both. Once one is registered, it is returned for the same name and depth, while another depth is
// still loaded afresh.
TEST(GetTexture, DecodesOnceWhenTheFirstResultWasRegistered) {
  jpeg_fixture::ScratchDir dir;
  jpeg_fixture::write_file("leaf.jpg",
                           jpeg_fixture::compress(jpeg_fixture::flat_rgb(8, 8, 9, 8, 7), 8, 8, 3));
  Texture unregistered = zel_get_texture("leaf.jpg", 32);
  Texture again = zel_get_texture("leaf.jpg", 32);
  ASSERT_TRUE(unregistered && again);
  EXPECT_NE(unregistered, again);
  zel_free_texture(again);

  ASSERT_EQ(zel_add_texture(unregistered), 1);
  EXPECT_EQ(zel_get_texture("leaf.jpg", 32), unregistered);
  Texture other_depth = zel_get_texture("leaf.jpg", 8);
  EXPECT_NE(other_depth, unregistered);
  zel_free_texture(other_depth);
  // Taken out before it is freed, so the register keeps no pointer to freed memory.
  EXPECT_EQ(zel_del_texture(unregistered), 0);
  zel_free_texture(unregistered);
}

TEST(GetTexture, LoadsFromDiskAndRestoresTheMemoryTable) {
  jpeg_fixture::ScratchDir dir;
  jpeg_fixture::write_file("pic.lbm", iff_fixture::pbm_file(8, 8, iff_fixture::chunky(8, 8)));
  fops_select(FOPS_MEMORY);
  Texture t = zel_get_texture("pic.lbm", 16);
  EXPECT_EQ(fops_current, &fops_memory);
  // The disk table returns before the ASSERT, so a failed load doesn't leave the memory table
  // selected for the tests that follow.
  fops_select(FOPS_DISK);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(zel_texture_name(t), "pic.lbm");
  zel_free_texture(t);
}

TEST(ExpandTexture, PaletteIndicesToWordsInPlace) {
  std::uint8_t palette[768] = {};
  palette[3 * 1 + 0] = 0xFF;  // entry 1: (255, 0x84, 0x0F)
  palette[3 * 1 + 1] = 0x84;
  palette[3 * 1 + 2] = 0x0F;
  palette[3 * 2 + 2] = 0x08;  // entry 2: (0, 0, 8)
  // Four indices sit in the first 4 of 16 bytes, and the words grow over them. The first word
  // covers all four indices, so the work has to run from the last texel to the first or they would
  // be lost.
  alignas(4) std::uint8_t buf[16] = {1, 2, 0, 1};
  zel_expand_texture(buf, palette, buf, 4, 32);
  std::uint32_t w[4];
  std::memcpy(w, buf, 16);
  EXPECT_EQ(w[0], 0xFF840Fu);
  EXPECT_EQ(w[1], 0x000008u);
  EXPECT_EQ(w[2], 0u);
  EXPECT_EQ(w[3], 0xFF840Fu);

  // At 16 bits four texels fill 8 bytes, and the first one already covers indices 0 and 1.
  alignas(2) std::uint8_t buf16[8] = {1, 2, 0, 1};
  zel_expand_texture(buf16, palette, buf16, 4, 16);
  std::uint16_t h[4];
  std::memcpy(h, buf16, 8);
  EXPECT_EQ(h[0], 0xF800 | (0x84 & 0xFC) << 3 | 0x0F >> 3);
  EXPECT_EQ(h[1], 0x0001);
  EXPECT_EQ(h[2], 0);

  // At depth 8 the texels stay palette indices, so the buffer keeps its contents.
  std::uint8_t untouched[4] = {1, 2, 3, 4};
  zel_expand_texture(untouched, palette, untouched, 4, 8);
  EXPECT_EQ(untouched[2], 3);
}

}  // namespace
