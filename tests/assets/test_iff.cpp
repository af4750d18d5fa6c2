/*
 * Runs two IFF picture decoders over files built in memory by the fixture helpers and compares the
 * pixels, palettes and status texts with what went in. The record decoder fills a Picture and
 * returns a status, and iff_convert turns its planes into one byte per pixel. The loader returns
 * -1 on success and 0 on failure, and leaves its dimensions and message in globals. A loader call
 * with null destinations must therefore come first, to size the buffers for the call that decodes.
 * iff_planar_to_chunky is given no dimensions, so it has to follow the read that produced its
 * planes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "iff.h"
#include "iff_fixture.h"

namespace {

using namespace iff_fixture;

// Pixels obtained through IFF_ALLOCATE are released with free, not delete[]. A unique_ptr does not
// call its deleter on null, so an Owned may also wrap the pixels of a failed decode.
struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Owned = std::unique_ptr<uint8_t, FreeDeleter>;

// A record decode with the data's true size.
int decode_sized(Picture& pic, const Bytes& data, unsigned flags) {
  // With IFF_LENGTH_GIVEN the length field is an input, so it must be set before the call.
  pic.length = static_cast<int32_t>(data.size());
  return iff_decode(&pic, data.data(), flags | IFF_LENGTH_GIVEN);
}

// Copies into a vector so that gtest compares contents instead of addresses; p must point to at
// least n readable bytes.
Bytes bytes_of(const uint8_t* p, std::size_t n) {
  return Bytes(p, p + n);
}

// At 8 planes a row of 32 pixels takes 4 bytes per plane, so the planar picture is 4 * 8 * 6 = 192
// bytes, the same as W * H chunky ones. Tests that use pixels.size() for both layouts depend on
// this.
constexpr int W = 32;
constexpr int H = 6;

TEST(IffDecode, PbmGivesKindTwoAndOneBytePerPixel) {
  const Bytes pixels = chunky(W, H);
  const Bytes file = pbm_file(W, H, pixels);
  Picture pic{};
  ASSERT_EQ(iff_decode(&pic, file.data(), IFF_ALLOCATE), IFF_OK);
  Owned own(pic.pixels);
  EXPECT_EQ(pic.kind, PICTURE_PBM);
  EXPECT_EQ(pic.width, W);
  EXPECT_EQ(pic.height, H);
  EXPECT_EQ(pic.planes, 8);
  // No length was given, so the field comes back as the default search range and not as the size
  // of this much smaller file.
  EXPECT_EQ(pic.length, 32768);
  EXPECT_STREQ(pic.message, "OK.");
  EXPECT_EQ(bytes_of(pic.pixels, pixels.size()), pixels);
  EXPECT_EQ(bytes_of(pic.palette, 768), cmap(256));
}

TEST(IffDecode, IlbmKeepsPlanesUntilConverted) {
  const Bytes pixels = chunky(W, H);
  const Bytes file = ilbm_file(W, H, 8, pixels);
  Picture ilbm{};
  ASSERT_EQ(decode_sized(ilbm, file, IFF_ALLOCATE), IFF_OK);
  Owned own(ilbm.pixels);
  EXPECT_EQ(ilbm.kind, PICTURE_ILBM);
  // The record decoder leaves an ILBM as bit planes; nothing is chunky until iff_convert runs.
  EXPECT_EQ(bytes_of(ilbm.pixels, pixels.size()), planar(pixels, W, H, 8));

  Picture pbm{};
  // The result gets a buffer of its own, so source and destination each need an owner.
  ASSERT_EQ(iff_convert(&ilbm, &pbm, IFF_TO_CHUNKY | IFF_ALLOCATE), IFF_OK);
  Owned own_pbm(pbm.pixels);
  EXPECT_EQ(pbm.kind, PICTURE_PBM);
  EXPECT_EQ(pbm.planes, 8);
  EXPECT_EQ(pbm.width, W);
  EXPECT_EQ(pbm.height, H);
  EXPECT_STREQ(pbm.message, "OK.");
  EXPECT_STREQ(ilbm.message, "OK.");
  EXPECT_EQ(bytes_of(pbm.pixels, pixels.size()), pixels);
  EXPECT_EQ(bytes_of(pbm.palette, 768), bytes_of(ilbm.palette, 768));
}

// With 3 planes the indices stay within 0 to 7, and the missing upper planes must read as zero
// bits. The planar source is 4 * 3 * 6 = 72 bytes while the chunky result is 192, so the output
// cannot be sized from the input.
TEST(IffDecode, FewerPlanesConvertToSmallIndices) {
  const Bytes pixels = chunky(W, H, 3);
  const Bytes file = ilbm_file(W, H, 3, pixels);
  Picture ilbm{};
  ASSERT_EQ(decode_sized(ilbm, file, IFF_ALLOCATE), IFF_OK);
  Owned own(ilbm.pixels);
  Picture out{};
  ASSERT_EQ(iff_convert(&ilbm, &out, IFF_TO_CHUNKY | IFF_ALLOCATE), IFF_OK);
  Owned own_out(out.pixels);
  EXPECT_EQ(bytes_of(out.pixels, pixels.size()), pixels);
}

// The form type normally follows the 8 bytes of FORM and its length. Inserting 0, 9 or 10 zeros
// puts it at 8, 17 or 18: the first two must be found and the last must be missed by both
// decoders.
TEST(IffDecode, FormTypeMustStartByOffset17) {
  for (const int offset : {8, 17, 18}) {
    Bytes file = pbm_file(W, H, chunky(W, H));
    // Move the form type (and everything after it) to `offset`.
    file.insert(file.begin() + 8, static_cast<std::size_t>(offset - 8), 0);
    const bool found = offset <= 17;
    Picture pic{};
    EXPECT_EQ(decode_sized(pic, file, IFF_HEADER_ONLY), found ? IFF_OK : IFF_BAD_DATA) << offset;
    EXPECT_EQ(pic.kind, found ? PICTURE_PBM : PICTURE_NONE);
    if (!found) {
      EXPECT_STREQ(pic.message, "Bad picture data.");
    }
    // Null destinations make the loader a header query, whose success value is -1.
    EXPECT_EQ(iff_read_mem(file.data(), file.size(), nullptr, nullptr), found ? -1 : 0);
    if (!found) {
      EXPECT_STREQ(iff_message, "Invalid picture.");
    }
  }
}

TEST(IffDecode, HeaderOnlyLeavesPaletteAndPixels) {
  const Bytes file = pbm_file(W, H, chunky(W, H));
  uint8_t buffer[W * H];
  // The 0xAA fill makes a stray write visible, which a zeroed buffer would hide if zeros were
  // written.
  std::memset(buffer, 0xAA, sizeof buffer);
  Picture pic{};
  std::memset(pic.palette, 0xAA, sizeof pic.palette);
  pic.pixels = buffer;
  ASSERT_EQ(decode_sized(pic, file, IFF_HEADER_ONLY), IFF_OK);
  EXPECT_EQ(pic.width, W);
  EXPECT_EQ(pic.height, H);
  EXPECT_EQ(pic.planes, 8);
  EXPECT_EQ(bytes_of(pic.palette, 768), Bytes(768, 0xAA));
  EXPECT_EQ(bytes_of(buffer, sizeof buffer), Bytes(sizeof buffer, 0xAA));
  // The body size follows from the header alone: 32 * 6 pixels at 8 bits each give 192 bytes.
  EXPECT_EQ(iff_body_size(pic), W * H);
}

TEST(IffDecode, PaletteFlags) {
  const Bytes pixels = chunky(W, H);
  const Bytes file = pbm_file(W, H, pixels);
  uint8_t buffer[W * H];

  std::memset(buffer, 0xAA, sizeof buffer);
  Picture stop{};
  stop.pixels = buffer;
  // The palette is filled and the decode still returns IFF_OK, although the buffer at hand stays
  // untouched.
  ASSERT_EQ(decode_sized(stop, file, IFF_STOP_AFTER_PALETTE), IFF_OK);
  EXPECT_EQ(bytes_of(stop.palette, 768), cmap(256));
  EXPECT_EQ(bytes_of(buffer, sizeof buffer), Bytes(sizeof buffer, 0xAA));

  // Without CMAP at all, skipping the palette still decodes.
  const Bytes no_cmap = form("PBM ", {{"BMHD", bmhd(W, H, 8)}, {"BODY", pack(pixels)}});
  Picture skip{};
  std::memset(skip.palette, 0xAA, sizeof skip.palette);
  skip.pixels = buffer;
  // Without IFF_ALLOCATE the pixels go into the caller's buffer, which must already hold the whole
  // picture.
  ASSERT_EQ(decode_sized(skip, no_cmap, IFF_SKIP_PALETTE), IFF_OK);
  EXPECT_EQ(bytes_of(skip.palette, 768), Bytes(768, 0xAA));
  EXPECT_EQ(bytes_of(buffer, sizeof buffer), pixels);
}

TEST(IffDecode, FourPlanesCopy48PaletteBytesButTheLoader768) {
  const Bytes file = ilbm_file(W, H, 4, chunky(W, H, 4));
  Picture pic{};
  std::memset(pic.palette, 0xAA, sizeof pic.palette);
  ASSERT_EQ(decode_sized(pic, file, IFF_STOP_AFTER_PALETTE), IFF_OK);
  // 4 planes address 16 colours of 3 bytes, so 48 bytes are copied and the other 720 keep their
  // fill.
  EXPECT_EQ(bytes_of(pic.palette, 48), cmap(16));
  EXPECT_EQ(bytes_of(pic.palette + 48, 720), Bytes(720, 0xAA));

  // The loader copies 768 bytes whatever the planes: CMAP and what follows it.
  const std::size_t cmap_at = 12 + 8 + 20;
  uint8_t palette[768];
  Bytes pixels(W * H);
  ASSERT_EQ(iff_read_mem(file.data(), file.size(), pixels.data(), palette), -1);
  // CMAP starts at 40, after 12 bytes of form header, 8 of chunk header and 20 of BMHD, so its
  // colours start at 48. n is what the file holds from there, capped at 768, which keeps the
  // comparison inside the file. The loader zeroes the palette bytes for which the file has no
  // data.
  const std::size_t n = std::min<std::size_t>(768, file.size() - (cmap_at + 8));
  EXPECT_EQ(bytes_of(palette, n), bytes_of(file.data() + cmap_at + 8, n));
  EXPECT_EQ(bytes_of(palette + n, 768 - n), Bytes(768 - n, 0));
}

TEST(IffDecode, ConvertPaletteTo6Bits) {
  Picture src{};
  src.planes = 2;
  for (int i = 0; i < 768; ++i) src.palette[i] = static_cast<uint8_t>(i);
  Picture dst{};
  std::memset(dst.palette, 0xAA, sizeof dst.palette);
  // The source has no pixels, which is fine while only the palette is converted. 2 planes mean 4
  // colours, so 12 bytes are shifted: 0 to 11 become 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2. Byte 12
  // lies outside the range and keeps its fill.
  ASSERT_EQ(iff_convert(&src, &dst, IFF_PALETTE_6BIT), IFF_OK);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(dst.palette[i], i >> 2);
  EXPECT_EQ(dst.palette[12], 0xAA);

  // To chunky as well: the unshifted palette replaces the shifted one.
  const Bytes file = ilbm_file(W, H, 8, chunky(W, H));
  Picture ilbm{};
  ASSERT_EQ(decode_sized(ilbm, file, IFF_ALLOCATE), IFF_OK);
  Owned own(ilbm.pixels);
  Picture out{};
  ASSERT_EQ(iff_convert(&ilbm, &out, IFF_PALETTE_6BIT | IFF_TO_CHUNKY | IFF_ALLOCATE), IFF_OK);
  Owned own_out(out.pixels);
  EXPECT_EQ(bytes_of(out.palette, 768), bytes_of(ilbm.palette, 768));
}

TEST(IffDecode, ConvertRefusesPbmAndMissingPixels) {
  const Bytes file = pbm_file(W, H, chunky(W, H));
  Picture pbm{};
  ASSERT_EQ(decode_sized(pbm, file, IFF_ALLOCATE), IFF_OK);
  Owned own(pbm.pixels);
  Picture out{};
  EXPECT_EQ(iff_convert(&pbm, &out, IFF_TO_CHUNKY | IFF_ALLOCATE), IFF_BAD_DATA);
  // The source said "OK." after its decode, so this text shows that iff_convert writes its status
  // into the source picture too.
  EXPECT_STREQ(pbm.message, "Bad picture data.");
  EXPECT_EQ(out.pixels, nullptr);

  // A failed decode leaves no pixels: converting it must not read through null.
  Picture failed{};
  const Bytes junk(64, 'x');
  EXPECT_EQ(decode_sized(failed, junk, IFF_ALLOCATE), IFF_BAD_DATA);
  EXPECT_EQ(iff_convert(&failed, &out, IFF_TO_CHUNKY | IFF_ALLOCATE), IFF_BAD_DATA);
  EXPECT_EQ(out.pixels, nullptr);
}

TEST(IffDecode, FirstOccurrenceOfANameWins) {
  // A BMHD name inside an earlier chunk's data is taken for the header.
  Bytes decoy{'B', 'M', 'H', 'D', 0, 0, 0, 20};
  const Bytes fake = bmhd(16, 2, 8);
  decoy.insert(decoy.end(), fake.begin(), fake.end());
  // The search matches names byte by byte, without walking from chunk to chunk, so the decoy
  // inside ANNO comes first. BODY packs only the 32 bytes of a 16x2 picture; the later 32x6 header
  // would need 192.
  const Bytes file = form("PBM ", {{"ANNO", decoy},
                                   {"BMHD", bmhd(W, H, 8)},
                                   {"CMAP", cmap(256)},
                                   {"BODY", pack(chunky(16, 2))}});
  Picture pic{};
  ASSERT_EQ(decode_sized(pic, file, IFF_ALLOCATE), IFF_OK);
  Owned own(pic.pixels);
  EXPECT_EQ(pic.width, 16);
  EXPECT_EQ(pic.height, 2);
  EXPECT_EQ(bytes_of(pic.pixels, 32), chunky(16, 2));
}

TEST(IffDecode, ByteRun1SkipsNoOpAndCutsOvershootingRuns) {
  // 8x2 PBM: -128 (no-op), a 12-byte repeat, then a literal of 6 where 4 fit.
  const Bytes body{0x80, static_cast<uint8_t>(1 - 12), 7, 5, 1, 2, 3, 4, 5, 6};
  const Bytes file = form("PBM ", {{"BMHD", bmhd(8, 2, 8)}, {"CMAP", cmap(256)}, {"BODY", body}});
  // The last 8 bytes are a guard area behind the 16 pixels, filled so that a write past the
  // picture shows.
  uint8_t buffer[16 + 8];
  std::memset(buffer, 0xEE, sizeof buffer);
  Picture pic{};
  pic.pixels = buffer;
  ASSERT_EQ(decode_sized(pic, file, 0), IFF_OK);
  // The control byte 1 - 12 = -11 repeats 7 twelve times, leaving room for 4 of the 16 pixels.
  // Control byte 5 announces 6 literals, of which 1 to 4 are kept and 5 and 6 dropped, and the
  // decode still counts as complete.
  const Bytes want{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 1, 2, 3, 4};
  EXPECT_EQ(bytes_of(buffer, 16), want);
  EXPECT_EQ(bytes_of(buffer + 16, 8), Bytes(8, 0xEE));

  // A repeat that overshoots the end fills exactly.
  const Bytes long_run{static_cast<uint8_t>(-127), 9};
  const Bytes file2 =
      form("PBM ", {{"BMHD", bmhd(8, 2, 8)}, {"CMAP", cmap(256)}, {"BODY", long_run}});
  std::memset(buffer, 0xEE, sizeof buffer);
  // pic is reused and its pixels still point at buffer; only the length is set anew.
  ASSERT_EQ(decode_sized(pic, file2, 0), IFF_OK);
  EXPECT_EQ(bytes_of(buffer, 16), Bytes(16, 9));
  EXPECT_EQ(bytes_of(buffer + 16, 8), Bytes(8, 0xEE));
}

// Runs of every length up to 20, literal and repeated, then a short literal
// after which only no-ops follow: every pixel as its run wrote it, and zeros
// where the body ended, whatever a run may write past its own end.
TEST(IffDecode, ByteRun1RunsOfEveryLengthThenAnEarlyEnd) {
  // body collects the packed input while want collects the pixels it must give. Literal values
  // stay at or below 20 * 7 + 19 = 159 and repeated ones run from 202 to 220, so a byte from the
  // wrong kind of run cannot pass unnoticed.
  Bytes body, want;
  for (int len = 1; len <= 20; len++) {
    body.push_back(static_cast<uint8_t>(len - 1));
    for (int k = 0; k < len; k++) {
      body.push_back(static_cast<uint8_t>(len * 7 + k));
      want.push_back(static_cast<uint8_t>(len * 7 + k));
    }
    // A repeat of 1 would need control byte 0, which already means one literal byte.
    if (len < 2) continue;
    body.push_back(static_cast<uint8_t>(1 - len));
    body.push_back(static_cast<uint8_t>(200 + len));
    want.insert(want.end(), static_cast<std::size_t>(len), static_cast<uint8_t>(200 + len));
  }
  body.push_back(0);
  body.push_back(0xAB);
  want.push_back(0xAB);
  // The no-ops keep the input going without producing pixels, so bytes that an earlier run wrote
  // too far are not covered up by later ones.
  body.insert(body.end(), 20, 0x80);
  // The runs give 210 literal, 209 repeated and 1 final byte, 420 in all. The single row is 460
  // wide, so its last 40 pixels get no data and must be zero.
  const int width = static_cast<int>(want.size()) + 40;
  want.resize(static_cast<std::size_t>(width), 0);
  const Bytes file = form("PBM ", {{"BMHD", bmhd(width, 1, 8)}, {"CMAP", cmap(256)}, {"BODY", body}});
  Picture pic{};
  // The early end is reported as bad data, yet the allocated pixels are still handed over and have
  // to be freed.
  ASSERT_EQ(decode_sized(pic, file, IFF_ALLOCATE), IFF_BAD_DATA);
  Owned own(pic.pixels);
  ASSERT_NE(pic.pixels, nullptr);
  EXPECT_EQ(bytes_of(pic.pixels, want.size()), want);
}

// A PBM form whose only BMHD name lies at `at` (8x2, 8 planes), in 70,000 bytes.
Bytes bmhd_at(std::size_t at) {
  // 70,000 bytes reach beyond both decoders' search limits, so a miss comes from the limit and not
  // from the end of the data.
  Bytes data(70000, 0);
  const Bytes head = form("PBM ", {});
  std::copy(head.begin(), head.end(), data.begin());
  const Bytes header = bmhd(8, 2, 8);
  // The chunk's length field at at + 4 stays zero, and the tests still expect the header at at + 8
  // to be read.
  std::memcpy(data.data() + at, "BMHD", 4);
  std::copy(header.begin(), header.end(), data.begin() + static_cast<std::ptrdiff_t>(at + 8));
  return data;
}

TEST(IffSearch, RecordSearchesCover32768Bytes) {
  // Without a length the names must lie within the first 32,768 bytes.
  for (const std::size_t at : {32764u, 32765u}) {
    const Bytes data = bmhd_at(at);
    Picture pic{};
    // The whole 4-byte name must fit: 32764 + 4 = 32768 is the last position that does. The limit
    // covers the name only, since the header fields found there lie beyond it.
    const bool found = at + 4 <= 32768;
    EXPECT_EQ(iff_decode(&pic, data.data(), IFF_HEADER_ONLY), found ? IFF_OK : IFF_BAD_DATA)
        << at;
    EXPECT_EQ(pic.width, found ? 8 : 0);
    EXPECT_STREQ(pic.message, found ? "OK." : "Bad picture data.");
  }
}

TEST(IffSearch, LoaderTriesOffsetsUpTo64001) {
  for (const std::size_t at : {64001u, 64002u}) {
    const Bytes data = bmhd_at(at);
    // Here the limit applies to the offset where the name starts, not to where it ends.
    const bool found = at <= 64001;
    // The global keeps its value between calls, so it is cleared to tell a fresh header from the
    // previous one.
    iff_width = 0;
    EXPECT_EQ(iff_read_mem(data.data(), nullptr, nullptr), found ? -1 : 0) << at;
    EXPECT_STREQ(iff_message, found ? "Destination is NULL." : "BMHD not found.");
    EXPECT_EQ(iff_width, found ? 8 : 0);
    iff_width = 0;
    // Giving the true size does not widen the search; the same offset limit holds.
    EXPECT_EQ(iff_read_mem(data.data(), data.size(), nullptr, nullptr), found ? -1 : 0) << at;
    EXPECT_EQ(iff_width, found ? 8 : 0);
  }
}

TEST(IffReadMem, HeaderQueryThenDecode) {
  const Bytes pixels = chunky(W, H);
  const Bytes file = pbm_file(W, H, pixels);
  // A value that no header here yields shows that the query sets all four globals.
  iff_width = iff_height = iff_planes = iff_is_pbm = -5;
  EXPECT_EQ(iff_read_mem(file.data(), nullptr, nullptr), -1);
  EXPECT_STREQ(iff_message, "Destination is NULL.");
  EXPECT_EQ(iff_width, W);
  EXPECT_EQ(iff_height, H);
  EXPECT_EQ(iff_planes, 8);
  EXPECT_EQ(iff_is_pbm, 1);

  // The buffer is sized from the globals that the query has just set, so the query must come
  // first.
  Bytes out(static_cast<std::size_t>(iff_width * iff_height));
  uint8_t palette[768];
  EXPECT_EQ(iff_read_mem(file.data(), out.data(), palette), -1);
  EXPECT_STREQ(iff_message, "Picture loaded ok.");
  EXPECT_EQ(out, pixels);
  EXPECT_EQ(bytes_of(palette, 768), cmap(256));
}

TEST(IffReadMem, IlbmThroughPlanarToChunky) {
  const Bytes pixels = chunky(W, H);
  const Bytes file = ilbm_file(W, H, 8, pixels);
  ASSERT_EQ(iff_read_mem(file.data(), file.size(), nullptr, nullptr), -1);
  EXPECT_EQ(iff_is_pbm, 0);
  Bytes planes(static_cast<std::size_t>(iff_width * iff_height));
  uint8_t palette[768];
  ASSERT_EQ(iff_read_mem(file.data(), file.size(), planes.data(), palette), -1);
  // The loader also hands an ILBM over as planes; making it chunky is a separate step for the
  // caller.
  EXPECT_EQ(planes, planar(pixels, W, H, 8));
  Bytes out(planes.size());
  iff_planar_to_chunky(planes.data(), out.data());
  EXPECT_EQ(out, pixels);
}

// One damaged input with the outcome expected of each decoder. record is also used as an index
// into iff_status_text.
struct Malformed {
  const char* what;
  Bytes data;
  int record;           // iff_decode result with the true size
  int loader;           // iff_read_mem (sized) result with a buffer
  const char* message;  // iff_message after it
};

std::vector<Malformed> malformed_cases() {
  const Bytes pixels = chunky(W, H);
  const Bytes body = pack(pixels);
  const Bytes pal = cmap(256);
  const Bytes good_header = bmhd(W, H, 8);
  Bytes cut_body = body;
  cut_body.resize(body.size() / 2);
  Bytes cut_bmhd = bmhd(W, H, 8);
  // 6 of the 20 header bytes remain: width and height are there, but the plane count is not.
  cut_bmhd.resize(6);
  // Each case spoils one part of an otherwise usable file. The loader's texts show its order of
  // checks: "BMHD cut" has neither CMAP nor BODY and still gives "Invalid picture.", so the header
  // is judged before those chunks are searched for. In the 4096x4096 case 16,777,216 pixels are
  // claimed; two packed bytes yield at most 128, so a body of a few hundred bytes can never fill
  // them.
  return {
      {"empty", {}, IFF_BAD_DATA, 0, "Invalid picture."},
      {"not IFF", Bytes(200, 'A'), IFF_BAD_DATA, 0, "Invalid picture."},
      {"no BMHD", form("PBM ", {{"CMAP", pal}, {"BODY", body}}), IFF_BAD_DATA, 0,
       "BMHD not found."},
      {"no CMAP", form("PBM ", {{"BMHD", good_header}, {"BODY", body}}), IFF_BAD_DATA, 0,
       "CMAP not found."},
      {"no BODY", form("PBM ", {{"BMHD", good_header}, {"CMAP", pal}}), IFF_BAD_DATA, 0,
       "BODY not found."},
      {"BMHD cut", form("PBM ", {{"BMHD", cut_bmhd}}), IFF_BAD_DATA, 0, "Invalid picture."},
      {"BODY short", form("PBM ", {{"BMHD", good_header}, {"CMAP", pal}, {"BODY", cut_body}}),
       IFF_BAD_DATA, 0, "Invalid picture."},
      {"9 planes", form("ILBM", {{"BMHD", bmhd(W, H, 9)}, {"CMAP", pal}, {"BODY", body}}),
       IFF_BAD_DATA, 0, "Invalid picture."},
      {"PBM 9 planes", form("PBM ", {{"BMHD", bmhd(W, H, 9)}, {"CMAP", pal}, {"BODY", body}}),
       IFF_BAD_DATA, 0, "Invalid picture."},
      {"ILBM width 12", form("ILBM", {{"BMHD", bmhd(12, H, 8)}, {"CMAP", pal}, {"BODY", body}}),
       IFF_BAD_DATA, 0, "Invalid picture."},
      {"ILBM planes -1", form("ILBM", {{"BMHD", bmhd(W, H, -1)}, {"CMAP", pal}, {"BODY", body}}),
       IFF_BAD_DATA, 0, "Invalid picture."},
      // An empty body would convert to 2 GiB of chunky pixels.
      {"ILBM no planes", form("ILBM", {{"BMHD", bmhd(65528, 32767, 0)}, {"CMAP", pal}, {"BODY", body}}),
       IFF_BAD_DATA, 0, "Invalid picture."},
      {"65535x65535",
       form("PBM ", {{"BMHD", bmhd(65535, 65535, 8)}, {"CMAP", pal}, {"BODY", body}}), IFF_BAD_DATA,
       0, "Invalid picture."},
      {"4096x4096 from a tiny BODY",
       form("PBM ", {{"BMHD", bmhd(4096, 4096, 8)}, {"CMAP", pal}, {"BODY", body}}), IFF_BAD_DATA,
       0, "Invalid picture."},
  };
}

TEST(IffMalformed, FailsCleanlyWithTheStatusTexts) {
  for (const Malformed& m : malformed_cases()) {
    SCOPED_TRACE(m.what);
    const Bytes data = m.data;  // exactly its size, so any over-read is caught
    Picture pic{};
    EXPECT_EQ(decode_sized(pic, data, IFF_ALLOCATE), m.record);
    Owned own(pic.pixels);
    EXPECT_STREQ(pic.message, iff_status_text[m.record]);
    // The loader gets a buffer as large as the header says, if it says anything sane.
    std::size_t pixels = 1;
    if (iff_read_mem(data.data(), data.size(), nullptr, nullptr) == -1)
      pixels = static_cast<std::size_t>(iff_width) * iff_height;
    // At least one byte, because data() of an empty vector may be null and the loader would take
    // that for a header query.
    Bytes buffer(std::max<std::size_t>(pixels, 1));
    uint8_t palette[768];
    EXPECT_EQ(iff_read_mem(data.data(), data.size(), buffer.data(), palette), m.loader);
    EXPECT_STREQ(iff_message, m.message);
  }
}

TEST(IffMalformed, EveryTruncationFails) {
  for (const bool ilbm : {false, true}) {
    const Bytes pixels = chunky(W, H);
    const Bytes file = ilbm ? ilbm_file(W, H, 8, pixels) : pbm_file(W, H, pixels);
    // BODY comes last; only its pad byte may go.
    const std::size_t pad = (ilbm ? pack(planar(pixels, W, H, 8)) : pack(pixels)).size() % 2;
    // With a pad byte the loop stops one byte earlier, since losing only the pad leaves all the
    // picture data in place.
    for (std::size_t n = 0; n + pad < file.size(); ++n) {
      SCOPED_TRACE(n);
      // A copy of exactly n bytes lets a sanitizer catch reads beyond the cut, which would go
      // unseen inside the full file.
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
      Picture pic{};
      EXPECT_EQ(decode_sized(pic, cut, IFF_ALLOCATE), IFF_BAD_DATA);
      // A cut within BODY can fail after the pixels were allocated, so they are owned even though
      // the decode failed.
      Owned own(pic.pixels);
      Bytes buffer(pixels.size());
      uint8_t palette[768];
      EXPECT_EQ(iff_read_mem(cut.data(), cut.size(), buffer.data(), palette), 0);
    }
  }
}

TEST(IffMalformed, ShortBodyLeavesZerosWhereItEnds) {
  // 16 bytes of 0x5A, then two no-ops: enough data to fill 192 bytes in
  // principle, so the buffer is allocated, but it ends early.
  const Bytes body{static_cast<uint8_t>(1 - 16), 0x5A, 0x80, 0x80};
  const Bytes file = form("PBM ", {{"BMHD", bmhd(W, H, 8)}, {"CMAP", cmap(256)}, {"BODY", body}});
  Picture pic{};
  ASSERT_EQ(decode_sized(pic, file, IFF_ALLOCATE), IFF_BAD_DATA);
  Owned own(pic.pixels);
  ASSERT_NE(pic.pixels, nullptr);
  EXPECT_EQ(bytes_of(pic.pixels, 16), Bytes(16, 0x5A));
  EXPECT_EQ(bytes_of(pic.pixels + 16, W * H - 16), Bytes(W * H - 16, 0));
}

// Every single-byte corruption of a small picture: whatever it decodes to, no
// read or write leaves the data or the buffers (the sanitizer build checks).
TEST(IffMalformed, SingleByteCorruptionsStayInBounds) {
  for (const bool ilbm : {false, true}) {
    const Bytes pixels = chunky(16, 3);
    const Bytes file = ilbm ? ilbm_file(16, 3, 8, pixels) : pbm_file(16, 3, pixels);
    for (std::size_t at = 0; at < file.size(); ++at) {
      // As run control bytes these are the extremes: 0x00 is a literal of 1, 0x7F a literal of
      // 128, 0x80 the no-op, 0x81 a repeat of 128 and 0xFF a repeat of 2. In size fields they give
      // zero, huge or negative values.
      for (const uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFF}) {
        Bytes data = file;
        data[at] = value;
        Picture pic{};
        const int result = decode_sized(pic, data, IFF_ALLOCATE);
        Owned own(pic.pixels);
        EXPECT_TRUE(result == IFF_OK || result == IFF_BAD_DATA);
        // iff_convert refuses a PBM, so only other kinds are worth passing on.
        if (result == IFF_OK && pic.kind != PICTURE_PBM) {
          Picture out{};
          if (iff_convert(&pic, &out, IFF_TO_CHUNKY | IFF_ALLOCATE) == IFF_OK)
            std::free(out.pixels);
        }
        // Without a readable header there are no dimensions from which to size the buffers.
        if (iff_read_mem(data.data(), data.size(), nullptr, nullptr) != -1) continue;
        const std::size_t n = static_cast<std::size_t>(iff_width) * iff_height;
        Bytes buffer(std::max<std::size_t>(n, 1)), chunky_out(buffer.size());
        uint8_t palette[768];
        const int is_pbm = iff_is_pbm;
        // The result is ignored because either outcome is acceptable. The planes are converted
        // even after a failure, when the buffer may be only partly filled.
        iff_read_mem(data.data(), data.size(), buffer.data(), palette);
        if (!is_pbm) iff_planar_to_chunky(buffer.data(), chunky_out.data());
      }
    }
  }
}

TEST(IffFiles, LoadFromDisk) {
  const Bytes pixels = chunky(W, H);
  const Bytes file = ilbm_file(W, H, 8, pixels);
  const std::string path = testing::TempDir() + "iff_files_test.lbm";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);

  Picture pic{};
  ASSERT_EQ(iff_load_file(&pic, path.c_str(), IFF_ALLOCATE), IFF_OK);
  Owned own(pic.pixels);
  // No length was passed in; iff_load_file sets it to the size of the file.
  EXPECT_EQ(pic.length, static_cast<int32_t>(file.size()));
  EXPECT_EQ(bytes_of(pic.pixels, pixels.size()), planar(pixels, W, H, 8));

  ASSERT_EQ(iff_read_file(path.c_str(), nullptr, nullptr), -1);
  EXPECT_STREQ(iff_message, "Destination is NULL.");
  Bytes out(pixels.size());
  uint8_t palette[768];
  ASSERT_EQ(iff_read_file(path.c_str(), out.data(), palette), -1);
  EXPECT_STREQ(iff_message, "Picture loaded ok.");
  EXPECT_EQ(out, planar(pixels, W, H, 8));
  std::remove(path.c_str());
}

TEST(IffFiles, MissingFileOrDirectory) {
  // On Linux a directory can be opened for reading and only the read fails, so checking the open
  // alone would not be enough. Both decoders must report it like a missing file.
  for (const std::string& path : {std::string("/nonexistent/picture.lbm"), testing::TempDir()}) {
    Picture pic{};
    EXPECT_EQ(iff_load_file(&pic, path.c_str(), IFF_ALLOCATE), IFF_FILE_NOT_FOUND);
    EXPECT_STREQ(pic.message, "File not found.");
    EXPECT_EQ(iff_read_file(path.c_str(), nullptr, nullptr), 0);
    EXPECT_STREQ(iff_message, "File not found!");
  }
}

}  // namespace
