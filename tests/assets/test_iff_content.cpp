// The compiled-in pictures, and pictures written by netpbm, through both decoders.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "embedded.h"
#include "iff.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pixels allocated by the decoders come from malloc, so they are given back with free.
struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Owned = std::unique_ptr<uint8_t, FreeDeleter>;

// One picture decoded both ways, as chunky pixels and palette.
struct Decoded {
  int width = 0, height = 0;
  bool pbm = false;
  Bytes record_pixels, loader_pixels;
  Bytes record_palette, loader_palette;
};

// The ASSERT macros need a function returning void, hence the out parameter. A failed one leaves
// only this function: the caller carries on with out partly filled, and its own comparisons then
// run on that.
void decode_both(const uint8_t* data, std::size_t size, Decoded& out) {
  Picture pic{};
  pic.length = static_cast<int32_t>(size);
  ASSERT_EQ(iff_decode(&pic, data, IFF_ALLOCATE | IFF_LENGTH_GIVEN), IFF_OK) << pic.message;
  Owned own(pic.pixels);
  EXPECT_EQ(pic.planes, 8);
  out.width = pic.width;
  out.height = pic.height;
  out.pbm = pic.kind == PICTURE_PBM;
  const std::size_t n = static_cast<std::size_t>(pic.width) * pic.height;
  // Palette and pixels are copied out, as pic and the buffers held by the Owned objects end with
  // their scopes.
  out.record_palette.assign(pic.palette, pic.palette + 768);
  if (out.pbm) {
    out.record_pixels.assign(pic.pixels, pic.pixels + n);
  } else {
    Picture chunky{};
    ASSERT_EQ(iff_convert(&pic, &chunky, IFF_TO_CHUNKY | IFF_ALLOCATE), IFF_OK);
    Owned own_chunky(chunky.pixels);
    out.record_pixels.assign(chunky.pixels, chunky.pixels + n);
  }

  ASSERT_EQ(iff_read_mem(data, size, nullptr, nullptr), -1);
  // These must be ASSERTs: buffer is sized from the record decoder's dimensions while the loader
  // writes according to its own, so a mismatch would overrun it.
  ASSERT_EQ(iff_width, out.width);
  ASSERT_EQ(iff_height, out.height);
  EXPECT_EQ(iff_planes, 8);
  EXPECT_EQ(iff_is_pbm, out.pbm ? 1 : 0);
  Bytes buffer(n);
  out.loader_palette.resize(768);
  ASSERT_EQ(iff_read_mem(data, size, buffer.data(), out.loader_palette.data()), -1);
  EXPECT_STREQ(iff_message, "Picture loaded ok.");
  if (out.pbm) {
    out.loader_pixels = buffer;
  } else {
    out.loader_pixels.resize(n);
    // Takes its dimensions from what the last iff_read_mem left behind, so no other read may come
    // in between.
    iff_planar_to_chunky(buffer.data(), out.loader_pixels.data());
  }
}

// size holds an address, so the value is read when a test runs and not when the table is set up.
struct Compiled {
  const char* name;
  const uint8_t* data;
  const std::size_t* size;
  int width, height;
  uint8_t kind;
};

// closing_iff is the one ILBM in the table, so it alone takes the planar path in decode_both; the
// others are chunky already.
const Compiled kCompiled[] = {
    {"font_iff", font_iff, &font_iff_size, 320, 200, PICTURE_PBM},
    {"env2_iff", env2_iff, &env2_iff_size, 320, 200, PICTURE_PBM},
    {"env4_iff", env4_iff, &env4_iff_size, 320, 200, PICTURE_PBM},
    {"opening_iff", opening_iff, &opening_iff_size, 320, 240, PICTURE_PBM},
    {"closing_iff", closing_iff, &closing_iff_size, 320, 240, PICTURE_ILBM},
    {"mosaic_iff", mosaic_iff, &mosaic_iff_size, 128, 48, PICTURE_PBM},
    {"ruska_iff", ruska_iff, &ruska_iff_size, 100, 100, PICTURE_PBM},
};

TEST(CompiledPictures, BothDecodersGiveTheSamePixels) {
  for (const Compiled& c : kCompiled) {
    SCOPED_TRACE(c.name);
    // 12 bytes cover the form name, its length and its type, so the reads of c.data[4] to
    // c.data[7] below stay in range.
    ASSERT_GE(*c.size, 12u) << "picture not generated";
    // The whole file: FORM length + 8 bytes.
    const uint32_t form_length = uint32_t{c.data[4]} << 24 | uint32_t{c.data[5]} << 16 |
                                 uint32_t{c.data[6]} << 8 | c.data[7];
    EXPECT_EQ(std::memcmp(c.data, "FORM", 4), 0);
    EXPECT_EQ(form_length + 8u, *c.size);

    Decoded d;
    decode_both(c.data, *c.size, d);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.pbm, c.kind == PICTURE_PBM);
    EXPECT_EQ(d.record_pixels, d.loader_pixels);
    EXPECT_EQ(d.record_palette, d.loader_palette);
  }
}

// The decoders' own limits without a size: the searches cover 32,768 bytes
// (record) or offsets up to 64,001 (loader), so every chunk must lie early.
TEST(CompiledPictures, DecodeWithoutTheirSizes) {
  for (const Compiled& c : kCompiled) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(*c.size, 12u) << "picture not generated";
    Picture sized{};
    sized.length = static_cast<int32_t>(*c.size);
    ASSERT_EQ(iff_decode(&sized, c.data, IFF_ALLOCATE | IFF_LENGTH_GIVEN), IFF_OK);
    Owned own_sized(sized.pixels);
    Picture unsized{};
    ASSERT_EQ(iff_decode(&unsized, c.data, IFF_ALLOCATE), IFF_OK);
    Owned own_unsized(unsized.pixels);
    // Both pictures come from the same data and keep its native layout, planar or chunky, so the
    // bytes are compared without converting.
    const std::size_t n = static_cast<std::size_t>(iff_body_size(sized));
    EXPECT_EQ(std::memcmp(sized.pixels, unsized.pixels, n), 0);
    // For the loader this is only a header query: it shows that BMHD is found without a size, not
    // that the pixels decode.
    EXPECT_EQ(iff_read_mem(c.data, nullptr, nullptr), -1);
  }
}

// The shell's && makes the status 0 only if both programs are found. The tests that need them are
// skipped otherwise, not failed.
bool have_netpbm() {
  return std::system(
             "command -v ppmtoilbm >/dev/null 2>&1 && "
             "command -v ilbmtoppm >/dev/null 2>&1") == 0;
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may fail to reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

// A binary PPM (P6, maxval 255) into RGB bytes.
bool read_ppm(const std::string& path, int& width, int& height, Bytes& rgb) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Reads one decimal header field after skipping white space and # comments, and gives 0 if no
  // digit follows. It also consumes the character that ends the number. After the maxval that is
  // the single white space the format puts before the pixels, so the stream then stands on the
  // first pixel byte.
  auto number = [f]() {
    int c = std::fgetc(f);
    while (c == '#' || std::isspace(c)) {
      if (c == '#')
        while (c != '\n' && c != EOF) c = std::fgetc(f);
      c = std::fgetc(f);
    }
    int v = 0;
    while (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      c = std::fgetc(f);
    }
    return v;
  };
  // A failed check skips the later reads through ok, but the function still runs to fclose.
  bool ok = std::fgetc(f) == 'P' && std::fgetc(f) == '6';
  width = number();
  height = number();
  ok = ok && number() == 255;
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  ok = ok && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
  std::fclose(f);
  return ok;
}

Bytes to_rgb(const Bytes& pixels, const Bytes& palette) {
  Bytes rgb;
  // Index p selects bytes 3p to 3p + 2: 2 gives 6 to 8, and 255 gives 765 to 767. The palette must
  // therefore hold all 768 bytes.
  for (const uint8_t p : pixels) rgb.insert(rgb.end(), &palette[p * 3u], &palette[p * 3u] + 3);
  return rgb;
}

TEST(NetpbmPictures, PpmtoilbmOutputDecodesAsIlbmtoppmSees) {
  if (!have_netpbm()) GTEST_SKIP() << "netpbm is not installed";
  // 256 colours, so that ppmtoilbm needs all 8 planes.
  constexpr int w = 64, h = 32;
  Bytes ppm;
  const std::string head = "P6\n64 32\n255\n";
  ppm.assign(head.begin(), head.end());
  Bytes rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // i takes 208 different values: 192 from the right-hand columns and 16 more from the left.
      // 37 is odd, so i * 37 + 11 differs modulo 256 for each of them. That makes 208 colours,
      // more than the 128 that 7 planes can address.
      const int i = (x < 16 ? y : x + y * w) % 256;  // flat columns on the left compress
      rgb.push_back(static_cast<uint8_t>(i * 37 + 11));
      rgb.push_back(static_cast<uint8_t>(i * 91 + 5));
      rgb.push_back(static_cast<uint8_t>(i * 13 + 200));
    }
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());
  const std::string dir = testing::TempDir();
  const std::string in = dir + "netpbm_in.ppm", lbm = dir + "netpbm.lbm",
                    back = dir + "netpbm_back.ppm";
  ASSERT_TRUE(write_file(in, ppm));
  // The two commands are joined by &&, so the status is 0 only if both succeed.
  ASSERT_EQ(std::system(("ppmtoilbm -fixplanes 8 -compress " + in + " > " + lbm +
                         " 2>/dev/null && ilbmtoppm " + lbm + " > " + back + " 2>/dev/null")
                            .c_str()),
            0);
  int bw = 0, bh = 0;
  Bytes netpbm_rgb;
  ASSERT_TRUE(read_ppm(back, bw, bh, netpbm_rgb));
  ASSERT_EQ(bw, w);
  ASSERT_EQ(bh, h);
  // netpbm's own round trip must return the input first, or it could not serve as the reference
  // below.
  EXPECT_EQ(netpbm_rgb, rgb);

  Picture pic{};
  ASSERT_EQ(iff_load_file(&pic, lbm.c_str(), IFF_ALLOCATE), IFF_OK);
  Owned own(pic.pixels);
  EXPECT_EQ(pic.kind, PICTURE_ILBM);
  EXPECT_EQ(pic.planes, 8);
  Picture chunky{};
  ASSERT_EQ(iff_convert(&pic, &chunky, IFF_TO_CHUNKY | IFF_ALLOCATE), IFF_OK);
  Owned own_chunky(chunky.pixels);
  const Bytes record(chunky.pixels, chunky.pixels + w * h);
  // Compared as colours and not as indices, because ppmtoilbm chooses the order of the palette
  // itself.
  EXPECT_EQ(to_rgb(record, Bytes(chunky.palette, chunky.palette + 768)), netpbm_rgb);

  ASSERT_EQ(iff_read_file(lbm.c_str(), nullptr, nullptr), -1);
  // The sizes come from the globals set by the query just above, so the two statements cannot be
  // swapped.
  Bytes planes(static_cast<std::size_t>(iff_width * iff_height)), loader(planes.size());
  Bytes palette(768);
  ASSERT_EQ(iff_read_file(lbm.c_str(), planes.data(), palette.data()), -1);
  iff_planar_to_chunky(planes.data(), loader.data());
  EXPECT_EQ(to_rgb(loader, palette), netpbm_rgb);
  for (const std::string& p : {in, lbm, back}) std::remove(p.c_str());
}

TEST(NetpbmPictures, CompiledPicturesAsIlbmtoppmSeesThem) {
  if (!have_netpbm()) GTEST_SKIP() << "netpbm is not installed";
  const std::string dir = testing::TempDir();
  for (const Compiled& c : kCompiled) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(*c.size, 12u) << "picture not generated";
    const std::string lbm = dir + c.name + ".lbm", ppm = dir + c.name + ".ppm";
    ASSERT_TRUE(write_file(lbm, Bytes(c.data, c.data + *c.size)));
    ASSERT_EQ(std::system(("ilbmtoppm " + lbm + " > " + ppm + " 2>/dev/null").c_str()), 0);
    int w = 0, h = 0;
    Bytes netpbm_rgb;
    ASSERT_TRUE(read_ppm(ppm, w, h, netpbm_rgb));
    Decoded d;
    decode_both(c.data, *c.size, d);
    EXPECT_EQ(w, d.width);
    EXPECT_EQ(h, d.height);
    // Only the record decoder's output is checked here; BothDecodersGiveTheSamePixels ties the
    // loader's to it.
    EXPECT_TRUE(to_rgb(d.record_pixels, d.record_palette) == netpbm_rgb);
    std::remove(lbm.c_str());
    std::remove(ppm.c_str());
  }
}

}  // namespace
