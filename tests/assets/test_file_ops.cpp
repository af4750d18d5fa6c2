/*
 * Checks that the disk and memory file tables behave alike where callers depend on it, and pins
 * down where they differ. The parameterised tests run once for each table through Source, which
 * puts the same bytes in a scratch file or a registered block and opens them. The rest cover one
 * table's own rules, the block registry and the choice of the current table. The registry and
 * fops_current are shared by the whole process, so tests undo what they change there.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_ops.h"
#include "iff.h"
#include "iff_fixture.h"
#include "jpeg_fixture.h"
#include "texture_loader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The same bytes opened through either table: a scratch file or a registered
// heap block of exactly their size (so the sanitizer sees any read past it).
struct Source {
  const FileOps* ops;
  FileHandle h = nullptr;
  std::unique_ptr<std::uint8_t[]> block;
  std::unique_ptr<jpeg_fixture::ScratchDir> dir;

  Source(const FileOps* table, const Bytes& bytes) : ops(table) {
    if (table == &fops_disk) {
      // Must come before the write: it changes the current directory, so the relative name lands
      // in the scratch directory.
      dir = std::make_unique<jpeg_fixture::ScratchDir>();
      jpeg_fixture::write_file("data.bin", bytes);
      h = ops->open("data.bin", "rb");
    } else {
      block.reset(new std::uint8_t[bytes.size()]);
      if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
      mem_register_block(block.get(), bytes.size());
      // The memory table takes the block's address as the file name, so the block has to be
      // registered before the open.
      h = ops->open(reinterpret_cast<const char*>(block.get()), "rb");
    }
  }
  ~Source() {
    // The handle is closed while its bytes still exist; the scratch directory and the block are
    // destroyed only after this body has run.
    if (h != nullptr) ops->close(h);
    mem_forget_block(block.get());
  }
};

class BothTables : public testing::TestWithParam<const FileOps*> {};

INSTANTIATE_TEST_SUITE_P(FileOps, BothTables, testing::Values(&fops_disk, &fops_memory),
                         [](const auto& p) {
                           // Gives each run a readable suffix in place of a parameter index.
                           return std::string(p.param == &fops_disk ? "Disk" : "Memory");
                         });

TEST_P(BothTables, ReadAssemblesLittleEndianElements) {
  // Both ids read the same in either byte order. The length is what shows it: 0A 00 00 00 is 10
  // only when the low byte comes first.
  Source s(GetParam(), {0x4D, 0x4D, 0x3D, 0x3D, 0x0A, 0x00, 0x00, 0x00});
  ASSERT_NE(s.h, nullptr);
  std::uint16_t main_id = 0, editor_id = 0;
  std::uint32_t length = 0;
  EXPECT_EQ(s.ops->read(&main_id, 2, 1, s.h), 1);
  EXPECT_EQ(main_id, 0x4D4D);
  EXPECT_EQ(s.ops->read(&editor_id, 2, 1, s.h), 1);
  EXPECT_EQ(s.ops->read(&length, 4, 1, s.h), 1);
  EXPECT_EQ(editor_id, 0x3D3D);
  EXPECT_EQ(length, 10u);
}

TEST_P(BothTables, ReadGivesFloatsTheirBitPattern) {
  // 1.5f is 0x3FC00000; two bytes then one single byte after it.
  Source s(GetParam(), {0x00, 0x00, 0xC0, 0x3F, 0x21});
  float f = 0;
  std::uint8_t b = 0;
  s.ops->read(&f, 4, 1, s.h);
  // Reading 0x21 here shows that the float took exactly four bytes.
  s.ops->read(&b, 1, 1, s.h);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(b, 0x21);
}

TEST_P(BothTables, OtherSizesConsumeBytesButStoreNothing) {
  Source s(GetParam(), {1, 2, 3, 4, 5, 6, 7});
  std::uint8_t dst[8];
  // A fill value that does not occur in the source makes any stored byte visible.
  std::memset(dst, 0xEE, sizeof dst);
  // Two elements of 3 bytes move the position by 6, so the seventh byte is next.
  EXPECT_EQ(s.ops->read(dst, 3, 2, s.h), 2);
  for (std::uint8_t v : dst) EXPECT_EQ(v, 0xEE);
  EXPECT_EQ(s.ops->tell(s.h), 6);
  EXPECT_EQ(s.ops->getc(s.h), 7);
}

TEST_P(BothTables, ReadPastTheEndStillReturnsCountAndAddsMinusOne) {
  Source s(GetParam(), {0x11, 0x22, 0x33, 0x44, 0x55});
  std::uint32_t v[3] = {};
  // The return value is the count asked for, though only five bytes exist, so a caller cannot
  // detect the end from it.
  EXPECT_EQ(s.ops->read(v, 4, 3, s.h), 3);
  EXPECT_EQ(v[0], 0x44332211u);
  // 0x55 + (−1 << 8) + (−1 << 16) + (−1 << 24), in 32-bit wrap-around.
  EXPECT_EQ(v[1], 0x55u + 0xFFFFFF00u + 0xFFFF0000u + 0xFF000000u);
  // Every missing byte is added as -1 in its place, not combined by OR: this element comes to
  // 0xFEFEFEFF and the one before it to 0xFEFEFF55.
  EXPECT_EQ(v[2], 0xFFFFFFFFu + 0xFFFFFF00u + 0xFFFF0000u + 0xFF000000u);
}

TEST_P(BothTables, GetcAtTheEndGivesMinusOneAndKeepsThePosition) {
  Source s(GetParam(), {0xFF, 0x00});
  // A stored 0xFF comes back as 255, distinct from the -1 that marks the end.
  EXPECT_EQ(s.ops->getc(s.h), 0xFF);
  EXPECT_EQ(s.ops->getc(s.h), 0x00);
  EXPECT_EQ(s.ops->getc(s.h), -1);
  EXPECT_EQ(s.ops->getc(s.h), -1);
  EXPECT_EQ(s.ops->tell(s.h), 2);
  // Pushing back the last character works as after any other read.
  s.ops->seek(s.h, -1, 1);
  EXPECT_EQ(s.ops->getc(s.h), 0x00);
}

TEST_P(BothTables, SeekFromStartAndFromCurrent) {
  Source s(GetParam(), {10, 11, 12, 13, 14, 15});
  EXPECT_EQ(s.ops->seek(s.h, 4, 0), 0);
  EXPECT_EQ(s.ops->getc(s.h), 14);
  // The getc moved the position from 4 to 5, so three back is 2.
  s.ops->seek(s.h, -3, 1);
  EXPECT_EQ(s.ops->tell(s.h), 2);
  EXPECT_EQ(s.ops->getc(s.h), 12);
}

TEST(MemoryTable, SeekFromTheEndLeavesThePositionAlone) {
  Source s(&fops_memory, {1, 2, 3, 4, 5, 6, 7, 8});
  s.ops->seek(s.h, 3, 0);
  s.ops->seek(s.h, 0, 2);
  EXPECT_EQ(s.ops->tell(s.h), 3);
  // Origin 2 acts as an offset from the current position in this table: 3 + 2 = 5, not a place
  // counted from the end.
  s.ops->seek(s.h, 2, 2);
  EXPECT_EQ(s.ops->tell(s.h), 5);
}

TEST(DiskTable, SeekFromTheEndGoesToTheEnd) {
  Source s(&fops_disk, {1, 2, 3, 4, 5, 6, 7, 8});
  // The same call that leaves the memory table's position unchanged moves this one to 8, the
  // file's length.
  s.ops->seek(s.h, 0, 2);
  EXPECT_EQ(s.ops->tell(s.h), 8);
}

TEST(MemoryTable, NothingOutsideTheBlockIsRead) {
  // The block is the first 4 bytes of a larger buffer: the rest is never seen.
  std::uint8_t buffer[8] = {1, 2, 3, 4, 99, 99, 99, 99};
  ASSERT_EQ(mem_register_block(buffer, 4), 1);
  FileHandle h = fops_memory.open(reinterpret_cast<const char*>(buffer), "rb");
  ASSERT_NE(h, nullptr);
  fops_memory.seek(h, 4, 0);
  EXPECT_EQ(fops_memory.getc(h), -1);
  // The failed read left the position at 4, so this makes it -6. The seek is accepted and the read
  // refuses; an absolute seek then makes the handle usable again.
  fops_memory.seek(h, -10, 1);
  EXPECT_EQ(fops_memory.getc(h), -1);  // before the block
  fops_memory.seek(h, 3, 0);
  EXPECT_EQ(fops_memory.getc(h), 4);
  EXPECT_EQ(fops_memory.getc(h), -1);
  fops_memory.close(h);
  mem_forget_block(buffer);
}

TEST(MemoryTable, OpensOnlyRegisteredBlocks) {
  static const std::uint8_t block[4] = {'a', 'b', 'c', 'd'};
  const char* name = reinterpret_cast<const char*>(block);
  EXPECT_EQ(mem_block_size(block), -1);
  EXPECT_EQ(fops_memory.open(name, "rb"), nullptr);
  EXPECT_EQ(fops_memory.open(nullptr, "rb"), nullptr);
  ASSERT_EQ(mem_register_block(block, 4), 1);
  // Registering a known address again succeeds and updates its entry, here from 4 bytes to 3.
  EXPECT_EQ(mem_register_block(block, 3), 1);  // replaces the size
  EXPECT_EQ(mem_block_size(block), 3);
  // The mode string plays no part in opening a block.
  FileHandle h = fops_memory.open(name, "anything");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fops_memory.getc(h), 'a');
  fops_memory.close(h);
  mem_forget_block(block);
  EXPECT_EQ(fops_memory.open(name, "rb"), nullptr);
  EXPECT_EQ(mem_register_block(nullptr, 4), 0);
}

TEST(MemoryTable, RegistryHasSixteenPlaces) {
  static std::uint8_t blocks[MEM_MAX_BLOCKS + 1];
  // Filling every place works only if the registry starts empty, so a block left behind by an
  // earlier test would make this fail.
  for (int i = 0; i < MEM_MAX_BLOCKS; ++i) EXPECT_EQ(mem_register_block(&blocks[i], 1), 1);
  EXPECT_EQ(mem_register_block(&blocks[MEM_MAX_BLOCKS], 1), 0);
  // Freeing any one place, not just the last, lets the refused block in.
  mem_forget_block(&blocks[3]);
  EXPECT_EQ(mem_register_block(&blocks[MEM_MAX_BLOCKS], 1), 1);
  // Block 3 is forgotten a second time here, which has no effect; the registry ends up empty for
  // the tests that follow.
  for (std::uint8_t& b : blocks) mem_forget_block(&b);
}

TEST(DiskTable, OpenOfAMissingFileIsNull) {
  // An empty directory guarantees that no file of that name exists.
  jpeg_fixture::ScratchDir dir;
  EXPECT_EQ(fops_disk.open("missing.bin", "rb"), nullptr);
  EXPECT_EQ(fops_disk.open(nullptr, "rb"), nullptr);
}

TEST(FopsSelect, ZeroAndOneChooseOtherValuesKeep) {
  struct Case {
    int source;
    const FileOps* before;
    const FileOps* after;
  };
  // Values other than the two constants must keep whichever table was current, so 2 is tried from
  // both.
  const Case cases[] = {
      {FOPS_MEMORY, &fops_disk, &fops_memory}, {FOPS_DISK, &fops_memory, &fops_disk},
      {2, &fops_memory, &fops_memory},         {-1, &fops_disk, &fops_disk},
      {2, &fops_disk, &fops_disk},
  };
  for (const Case& c : cases) {
    fops_current = c.before;
    fops_select(c.source);
    EXPECT_EQ(fops_current, c.after) << c.source;
  }
  // Leaves the disk table current for later tests.
  fops_select(FOPS_DISK);
}

TEST(FopsSelect, DiskIsCurrentAfterAMemoryLoadWhateverCameBefore) {
  const Bytes picture = iff_fixture::pbm_file(8, 4, iff_fixture::chunky(8, 4));
  // Starting from each table shows that the load sets disk itself and does not just restore what
  // was there.
  for (const FileOps* before : {&fops_disk, &fops_memory}) {
    fops_current = before;
    Texture t = mem_load_texture(picture.data(), picture.size(), 8);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(fops_current, &fops_disk);
    zel_free_texture(t);
    // The block was registered for that call only.
    EXPECT_EQ(mem_block_size(picture.data()), -1);
  }
  // An earlier registration of the same address survives the call.
  ASSERT_EQ(mem_register_block(picture.data(), 5), 1);
  zel_free_texture(mem_load_texture(picture.data(), picture.size(), 8));
  // The size 5 differs from the picture's own, so finding it again shows that the earlier entry
  // was put back.
  EXPECT_EQ(mem_block_size(picture.data()), 5);
  mem_forget_block(picture.data());
}

TEST(MemoryTable, PictureSlotStaysInsideTheBlock) {
  const Bytes full = iff_fixture::pbm_file(16, 8, iff_fixture::chunky(16, 8));
  // Cut inside the BODY: an exactly sized copy, so any read past it is caught.
  const std::size_t cut = full.size() - 20;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[cut]);
  std::memcpy(block.get(), full.data(), cut);
  ASSERT_EQ(mem_register_block(block.get(), cut), 1);
  const char* name = reinterpret_cast<const char*>(block.get());
  // Without buffers the call returns -1 but still sets the picture's dimensions, which lets a
  // caller size its buffers first.
  EXPECT_EQ(fops_memory.picture_load(name, nullptr, nullptr), -1);
  EXPECT_EQ(iff_width, 16);
  std::vector<std::uint8_t> pixels(16 * 8), palette(768);
  // A cut BODY still gives 0. So does the call after the block is forgotten, so 0 alone does not
  // show that a picture was decoded.
  EXPECT_EQ(fops_memory.picture_load(name, pixels.data(), palette.data()), 0);
  mem_forget_block(block.get());
  EXPECT_EQ(fops_memory.picture_load(name, pixels.data(), palette.data()), 0);
}

TEST(MemoryTable, JpegSlotsUseTheRegisteredSize) {
  const Bytes jpeg = jpeg_fixture::compress(jpeg_fixture::flat_rgb(8, 8, 200, 100, 50), 8, 8, 3);
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[jpeg.size()]);
  std::memcpy(block.get(), jpeg.data(), jpeg.size());
  const char* name = reinterpret_cast<const char*>(block.get());
  JpgInfo info{};
  EXPECT_EQ(fops_memory.jpeg_info(name, &info), 0);  // not registered
  ASSERT_EQ(mem_register_block(block.get(), jpeg.size()), 1);
  // Success returns the decoded size in bytes, 8 · 8 · 3 = 192, which is what the output buffer
  // below must hold; 0 is the failure value seen above.
  EXPECT_EQ(fops_memory.jpeg_info(name, &info), 8 * 8 * 3);
  std::vector<std::uint8_t> out(8 * 8 * 3);
  EXPECT_EQ(fops_memory.jpeg_load(name, out.data()), 1);
  mem_forget_block(block.get());
}

}  // namespace
