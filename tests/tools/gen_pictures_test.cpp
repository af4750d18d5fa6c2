// The generator's picture files: ByteRun1, the IFF chunk layout the demo's
// decoders rely on, the font sheet, the footage, and same bytes every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gen.h"
#include "pic_font.h"
#include "pic_iff.h"
#include "pic_paint.h"

// The generator writes through these; here they keep the files in memory.
namespace {
// Runs the picture and footage generators in memory and takes their output apart byte by byte. The
// three functions below serve as the generator's file access, so whatever gen_pictures and
// gen_footage write lands in this map under its bare file name. Small readers here walk chunks and
// control bytes on their own, so that a mistake shared by packer and unpacker can still show. The
// Generated fixture keeps a copy of the first run, because the repeat test clears this map and
// fills it again.
std::map<std::string, std::vector<uint8_t>> g_files;
}
// Only the part after the last slash becomes the key: "mem/a.lbm" is kept as "a.lbm". Without a
// slash, npos + 1 wraps to 0 and the whole path is the key. A second write under the same name
// replaces the first.
bool gen_write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  g_files[path.substr(path.find_last_of('/') + 1)] = bytes;
  return true;
}
// Every read reports failure and leaves the vector alone, so no file on the machine can influence
// the bytes under test.
bool gen_read_file(const std::string&, std::vector<uint8_t>&) { return false; }
std::string gen_source_path(const std::string& name) { return name; }

namespace {

// Big-endian, as IFF stores its numbers. The top byte is widened before the shift because a byte
// of 128 or more shifted by 24 would not fit a signed int. There is no bounds check: at + 3 must
// lie inside d.
uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint32_t>(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
}
unsigned be16(const std::vector<uint8_t>& d, size_t at) { return static_cast<unsigned>(d[at] << 8 | d[at + 1]); }

// The data starts at at + 8. The size counts data only, neither the 8-byte header nor the pad byte
// after an odd length.
struct Chunk {
  std::string name;
  size_t at;  // offset of the name
  uint32_t size;
};

// Walks the FORM as a chunk reader would (the decoders themselves scan).
std::vector<Chunk> chunks(const std::vector<uint8_t>& d) {
  std::vector<Chunk> out;
  // Skips "FORM", its size and the form type, four bytes each.
  size_t p = 12;
  while (p + 8 <= d.size()) {
    const uint32_t n = be32(d, p + 4);
    out.push_back({std::string(reinterpret_cast<const char*>(&d[p]), 4), p, n});
    // Chunks start at even offsets: a size of 5 moves on by 8 + 5 + 1 = 14.
    p += 8 + n + (n & 1);
  }
  // Fails both when bytes are left over and when the last chunk claims more than the file holds.
  EXPECT_EQ(p, d.size());
  return out;
}

std::vector<uint8_t> noise_row(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  Rng r(seed);
  for (auto& b : v) b = static_cast<uint8_t>(r.below(5) * 60);  // plenty of short repeats
  return v;
}

TEST(ByteRun1, PacksAndUnpacksEveryShapeOfRow) {
  struct Case {
    const char* what;
    std::vector<uint8_t> row;
  };
  // The long runs sit around 128, the most copies one control byte can ask for; 129 and 300 have
  // to be split.
  std::vector<Case> cases = {
      {"empty", {}},
      {"one byte", {7}},
      {"a pair", {7, 7}},
      {"128 alike", std::vector<uint8_t>(128, 9)},
      {"129 alike", std::vector<uint8_t>(129, 9)},
      {"300 alike", std::vector<uint8_t>(300, 0)},
      {"literals then a run", {1, 2, 3, 4, 4, 4, 4, 5}},
      {"noise", noise_row(1000, 3)},
  };
  // No two neighbours are equal, even where the value wraps from 255 to 0, so there is no run to
  // pack. A literal block holds at most 128 bytes, so 400 need at least four.
  std::vector<uint8_t> ramp(400);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
  cases.push_back({"400 distinct", ramp});
  for (const Case& c : cases) {
    std::vector<uint8_t> packed;
    pic_byterun1_pack(c.row, packed);
    EXPECT_EQ(pic_byterun1_unpack(packed, c.row.size()), c.row) << c.what;
    // Walk the control bytes: never the no-op −128, never a run past the row.
    size_t p = 0, out = 0;
    // A control byte n of 0 or more is followed by n + 1 literals; a negative one repeats the next
    // byte 1 - n times. So 0xFD, which is -3, takes two bytes and yields four. For the empty row
    // the sums below only work out if nothing was packed at all.
    while (p < packed.size()) {
      const int n = static_cast<int8_t>(packed[p]);
      ASSERT_NE(n, -128) << c.what;
      out += n >= 0 ? static_cast<size_t>(n) + 1 : static_cast<size_t>(1 - n);
      p += n >= 0 ? static_cast<size_t>(n) + 2 : 2;
    }
    // A last literal block that promises more bytes than follow would carry p past the end.
    EXPECT_EQ(p, packed.size()) << c.what;
    EXPECT_EQ(out, c.row.size()) << c.what;
  }
  std::vector<uint8_t> packed;
  pic_byterun1_pack(std::vector<uint8_t>(128, 5), packed);
  EXPECT_EQ(packed, (std::vector<uint8_t>{0x81, 5}));  // −127: 128 copies
}

TEST(ByteRun1, UnpackSkipsNoOpsAndCutsAtTheSize) {
  const std::vector<uint8_t> in = {0x80, 0xFD, 7, 0x01, 1, 2};  // no-op, 4 × 7, literal 1 2
  EXPECT_EQ(pic_byterun1_unpack(in, 6), (std::vector<uint8_t>{7, 7, 7, 7, 1, 2}));
  // The cut falls inside the run of four, and the literals after it are not reached.
  EXPECT_EQ(pic_byterun1_unpack(in, 3), (std::vector<uint8_t>{7, 7, 7}));
}

// Pixels climb by 13 every seven pixels with a little noise on top, which mixes runs and literals.
// Both pixels and palette wrap at 256: palette byte 7 is 259 - 256 = 3. Neighbouring palette bytes
// differ, so a palette written one byte off is noticed.
PicIndexed test_picture(int w, int h) {
  PicIndexed p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<size_t>(w) * h);
  Rng r(11);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>((i / 7) * 13 + r.below(3));
  for (int i = 0; i < 768; ++i) p.palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37);
  return p;
}

TEST(IffWriter, PbmHasThePaintProgramsChunksBeforeAnEarlyBody) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{320, 240}, {320, 200}, {128, 48}, {100, 100}}) {
    const PicIndexed pic = test_picture(w, h);
    const std::vector<uint8_t> f = pic_write_pbm(pic);
    // Stops here on an empty result, since the reads below do not check bounds.
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(std::memcmp(f.data(), "FORM", 4), 0);
    // The FORM size leaves out its own name and size field, hence the 8.
    EXPECT_EQ(be32(f, 4), f.size() - 8);
    EXPECT_EQ(std::memcmp(f.data() + 8, "PBM ", 4), 0);
    const std::vector<Chunk> c = chunks(f);
    // One each of BMHD, CMAP, DPPS, TINY and BODY, plus sixteen CRNG. The indexing below relies on
    // this count.
    ASSERT_EQ(c.size(), 21u);
    EXPECT_EQ(c[0].name, "BMHD");
    EXPECT_EQ(c[0].size, 20u);
    EXPECT_EQ(c[1].name, "CMAP");
    EXPECT_EQ(c[1].size, 768u);
    EXPECT_EQ(c[2].name, "DPPS");
    for (int i = 3; i < 19; ++i) EXPECT_EQ(c[static_cast<size_t>(i)].name, "CRNG");
    EXPECT_EQ(c[19].name, "TINY");
    EXPECT_EQ(c[20].name, "BODY");
    EXPECT_LT(c[20].at + 8, 4600u);  // every chunk header early in the file
    // The decoders search by name: each must first turn up at its chunk.
    EXPECT_EQ(pic_find_name(f, "BMHD"), static_cast<long>(c[0].at));
    EXPECT_EQ(pic_find_name(f, "CMAP"), static_cast<long>(c[1].at));
    // Palette or thumbnail bytes that happened to spell BODY would be found first and fail here.
    EXPECT_EQ(pic_find_name(f, "BODY"), static_cast<long>(c[20].at));
    const size_t bmhd = c[0].at + 8;
    EXPECT_EQ(be16(f, bmhd), static_cast<unsigned>(w));
    EXPECT_EQ(be16(f, bmhd + 2), static_cast<unsigned>(h));
    EXPECT_EQ(f[bmhd + 8], 8);   // planes
    EXPECT_EQ(f[bmhd + 10], 1);  // ByteRun1
    EXPECT_TRUE(std::equal(pic.palette.begin(), pic.palette.end(), f.begin() + static_cast<long>(c[1].at + 8)));
    // The span uses the chunk's own size, so a pad byte never reaches the unpacker.
    const std::span<const uint8_t> body(f.data() + c[20].at + 8, c[20].size);
    EXPECT_EQ(pic_byterun1_unpack(body, pic.pixels.size()), pic.pixels);
    // The thumbnail chunk opens with its own width and height. 320 x 240 shrinks by 5 to 64 x 48,
    // and 100 x 100 by 4 to 25 x 25.
    const size_t tiny = c[19].at + 8;
    const int step = w >= 320 ? 5 : 4;
    EXPECT_EQ(be16(f, tiny), static_cast<unsigned>(w / step));
    EXPECT_EQ(be16(f, tiny + 2), static_cast<unsigned>(h / step));
  }
}

TEST(IffWriter, IlbmHasOnlyHeaderPaletteAndInterleavedBody) {
  const PicIndexed pic = test_picture(320, 240);
  const std::vector<uint8_t> f = pic_write_ilbm(pic);
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(std::memcmp(f.data() + 8, "ILBM", 4), 0);
  const std::vector<Chunk> c = chunks(f);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].name, "BMHD");
  EXPECT_EQ(c[1].name, "CMAP");
  EXPECT_EQ(c[2].name, "BODY");
  EXPECT_EQ(pic_find_name(f, "BODY"), static_cast<long>(c[2].at));
  // Each row is eight planes of 320 / 8 = 40 bytes, one plane after another, before the next row
  // begins.
  const std::vector<uint8_t> planes =
      pic_byterun1_unpack(std::span<const uint8_t>(f.data() + c[2].at + 8, c[2].size), 40u * 8 * 240);
  ASSERT_EQ(planes.size(), 40u * 8 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      // Rebuilds the pixel from one bit per plane, plane 0 lowest and the leftmost pixel in the
      // top bit. For x = 10 that is byte 1 of each plane row, mask 0x20.
      int v = 0;
      for (int p = 0; p < 8; ++p)
        if (planes[static_cast<size_t>(y * 320 + p * 40 + x / 8)] & (0x80 >> (x % 8))) v |= 1 << p;
      ASSERT_EQ(v, pic.pixels[static_cast<size_t>(y) * 320 + x]) << x << "," << y;
    }
  EXPECT_TRUE(pic_write_ilbm(test_picture(100, 100)).empty());  // planes need whole bytes
}

TEST(FontSheet, GlyphsSitInsideTheirCellsOnTheGrid) {
  std::string err;
  const PicIndexed font = pic_font_sheet(err);
  ASSERT_TRUE(err.empty()) << err;
  ASSERT_EQ(font.width, 320);
  ASSERT_EQ(font.height, 200);
  // Checks the green byte of each colour: entry i has green i.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(font.palette[static_cast<size_t>(i * 3 + 1)], i);
  auto px = [&](int x, int y) { return font.pixels[static_cast<size_t>(y) * 320 + x]; };
  std::map<int, int> counts;
  // Thirteen cells across and eight down, 24 pixels apart, fill 312 x 192. Cell 14 starts at (24,
  // 24).
  for (int n = 0; n < 104; ++n) {
    const int cx = 24 * (n % 13), cy = 24 * (n / 13);
    int ink = 0, edge = 0;
    // The last column and last row of every cell are ruled in 255, in empty cells too. The ink
    // count below therefore covers only the 23 x 23 pixels inside.
    for (int i = 0; i < 24; ++i) {
      EXPECT_EQ(px(cx + 23, cy + i), 255) << "cell " << n;
      EXPECT_EQ(px(cx + i, cy + 23), 255) << "cell " << n;
    }
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 23; ++x) {
        const int v = px(cx + x, cy + y);
        ink += v > 0;
        if (v > 0) ++counts[v];
        if (v > 0 && (x == 0 || x == 22)) ++edge;
      }
    // The first 29 cells hold glyphs; the remaining 75 must be blank between their rules.
    if (n < 29) {
      EXPECT_GT(ink, 40) << "glyph " << n;
      EXPECT_EQ(edge, 0) << "glyph " << n << " runs into its neighbours";
    } else {
      EXPECT_EQ(ink, 0) << "cell " << n;
    }
  }
  // Strokes are mostly 243.
  const auto most = std::max_element(counts.begin(), counts.end(), [](auto a, auto b) { return a.second < b.second; });
  EXPECT_EQ(most->first, 243);
  for (int y = 192; y < 200; ++y)
    for (int x = 0; x < 320; ++x) EXPECT_EQ(px(x, y), 0);
}

struct Expect {
  const char* name;
  const char* form;
  int width, height;
};
constexpr Expect kPictures[] = {
    {"font.lbm", "PBM ", 320, 200},   {"opening.lbm", "PBM ", 320, 240}, {"closing.lbm", "ILBM", 320, 240},
    {"mosaic.lbm", "PBM ", 128, 48},  {"ruska.lbm", "PBM ", 100, 100},   {"env4.lbm", "PBM ", 320, 200},
    {"env2.lbm", "PBM ", 320, 200},
};

class Generated : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the costly generation is shared. The copy is needed because
  // g_files changes later.
  static void SetUpTestSuite() {
    g_files.clear();
    ASSERT_EQ(gen_pictures("mem"), 0);
    ASSERT_EQ(gen_footage("mem"), 0);
    first = new std::map<std::string, std::vector<uint8_t>>(g_files);
  }
  static void TearDownTestSuite() { delete first; }
  static std::map<std::string, std::vector<uint8_t>>* first;
};
std::map<std::string, std::vector<uint8_t>>* Generated::first = nullptr;

TEST_F(Generated, EveryPictureHasItsFormAndSize) {
  for (const Expect& e : kPictures) {
    // Must stop the test when a file is missing, or the lookup after it would throw.
    ASSERT_TRUE(first->count(e.name)) << e.name;
    const std::vector<uint8_t>& f = first->at(e.name);
    EXPECT_EQ(std::memcmp(f.data() + 8, e.form, 4), 0) << e.name;
    const std::vector<Chunk> c = chunks(f);
    ASSERT_GE(c.size(), 3u) << e.name;
    EXPECT_EQ(be16(f, c[0].at + 8), static_cast<unsigned>(e.width)) << e.name;
    EXPECT_EQ(be16(f, c[0].at + 10), static_cast<unsigned>(e.height)) << e.name;
    // The picture's form decides the layout: three chunks for ILBM, the full 21 for PBM.
    EXPECT_EQ(c.size(), std::strcmp(e.form, "ILBM") == 0 ? 3u : 21u) << e.name;
    EXPECT_EQ(c.back().name, "BODY") << e.name;
    EXPECT_LT(c.back().at + 8, 4600u) << e.name;
  }
}

TEST_F(Generated, SameBytesOnEveryRun) {
  g_files.clear();
  ASSERT_EQ(gen_pictures("mem"), 0);
  ASSERT_EQ(gen_footage("mem"), 0);
  // Equal counts rule out an extra file in the second run, which the loop over the first would
  // miss.
  ASSERT_EQ(g_files.size(), first->size());
  for (const auto& [name, bytes] : *first) EXPECT_TRUE(g_files.at(name) == bytes) << name;
}

TEST_F(Generated, FootageIsGreenAndMovesSmoothly) {
  const std::vector<uint8_t>& clip = first->at("footage.rgb332");
  constexpr size_t kFrame = 19200;
  ASSERT_EQ(clip.size(), 783 * kFrame);
  double r = 0, g = 0, b = 0;
  // A pixel is three bits red, three green and two blue, so 0x1C is full green. The sums are
  // divided below by 7 or 3 to bring the channels to one scale.
  for (uint8_t p : clip) r += p >> 5, g += p >> 2 & 7, b += p & 3;
  EXPECT_GT(g / 7, 1.3 * r / 7) << "mostly green";
  EXPECT_GT(g / 7, 1.3 * b / 3);
  // The mosaic's brightness (the low five bits) must vary within a frame.
  int lo = 31, hi = 0;
  for (size_t i = 0; i < kFrame; ++i) lo = std::min(lo, clip[i] & 31), hi = std::max(hi, clip[i] & 31);
  EXPECT_GE(hi - lo, 16);
  // Neighbouring frames differ far less than frames a second apart.
  auto diff = [&](size_t a, size_t b2) {
    double s = 0;
    // Mean difference per pixel, on the green bits alone.
    for (size_t i = 0; i < kFrame; ++i) s += std::abs((clip[a * kFrame + i] >> 2 & 7) - (clip[b2 * kFrame + i] >> 2 & 7));
    return s / kFrame;
  };
  // Frame 781 is compared with 782, the last one, and with (781 + 30) % 783 = 28, so the far frame
  // wraps to the start. The first check fails on a frozen picture, the second on one that jumps.
  for (size_t f : {0u, 200u, 400u, 781u}) {
    EXPECT_GT(diff(f, f + 1), 0.0) << f;
    EXPECT_LT(diff(f, f + 1) * 3, diff(f, (f + 30) % 783)) << f;
  }
}

}  // namespace
