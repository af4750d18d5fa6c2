/*
 * Checks the texture store from the outside: block layout, reference counts and lookup by name and
 * depth, then the run allocator with raw blocks. The registry is shared by the whole process, so a
 * test that registers textures drops every reference before it frees them; a leftover entry could
 * be found by a later test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "arena.h"
#include "zel_mtrl.h"

namespace {

// Walks the registry comparing pointers, so it can tell apart textures that share a name and
// depth, which zel_find_texture cannot.
bool registered(Texture t) {
  for (const zel_texref* e = zel_texture_registry(); e; e = e->next) {
    if (e->texture == t) return true;
  }
  return false;
}

}  // namespace

TEST(TextureStore, TexelsAreAlignedAndHeaderFilled) {
  for (int depth : {8, 16, 32}) {
    Texture t[4];
    for (auto& x : t) {
      x = zel_alloc_texture(depth);
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(x) % 1024, 0u) << "depth " << depth;
      EXPECT_EQ(zel_texture_depth(x), depth);
      const char* name = zel_texture_name(x);
      for (int k = 0; k < ZEL_TEXNAME; k++) EXPECT_EQ(name[k], 0);
      // Every texel (and at 8 bits the palette) is writable.
      std::memset(x, 0x5a, 65536 * ((depth + 7) / 8));
      if (depth == 8) std::memset(zel_texture_palette(x), 0xa5, ZEL_PALETTE_BYTES);
    }
    for (auto& x : t) zel_free_texture(x);
  }
  zel_free_texture(nullptr);
}

// More blocks than one run of the store holds, released out of order and
// allocated again: no block overlaps another or loses its contents.
TEST(TextureStore, ManyBlocksKeepTheirOwnTexels) {
  constexpr int kCount = 20;
  constexpr int kDepths[] = {32, 8, 16};
  // Whole bytes per texel times 65536 texels: 262144 at depth 32, 65536 at 8 and 131072 at 16.
  const auto bytes = [&](int k) { return 65536 * ((kDepths[k % 3] + 7) / 8); };
  Texture t[kCount];
  // The fill value k + 1 differs for each block and is not zero, so both an overlap and a cleared
  // block show up in check. A failed ASSERT leaves just this lambda, not the test.
  const auto fill = [&](int k) {
    ASSERT_NE(t[k] = zel_alloc_texture(kDepths[k % 3]), nullptr);
    std::memset(t[k], k + 1, bytes(k));
    std::strcpy(zel_texture_name(t[k]), "t");
  };
  const auto check = [&](int k) {
    const auto* p = static_cast<const std::uint8_t*>(t[k]);
    // Mismatches are counted so that a damaged block reports one failure instead of thousands.
    int wrong = 0;
    for (int i = 0; i < bytes(k); i++) wrong += p[i] != k + 1;
    EXPECT_EQ(wrong, 0) << "block " << k;
    EXPECT_EQ(zel_texture_depth(t[k]), kDepths[k % 3]);
    EXPECT_STREQ(zel_texture_name(t[k]), "t");
  };
  for (int k = 0; k < kCount; k++) fill(k);
  // Even k run through all three depths (0 is 32 bits, 2 is 16, 4 is 8), so holes of every size
  // are opened and refilled while the odd blocks stay in use.
  for (int k = 0; k < kCount; k += 2) zel_free_texture(t[k]);
  for (int k = 0; k < kCount; k += 2) fill(k);
  for (int k = 0; k < kCount; k++) check(k);
  for (int k = kCount - 1; k >= 0; k--) zel_free_texture(t[k]);
}

TEST(TextureStore, AllocRefusesImpossibleDepth) {
  EXPECT_EQ(zel_alloc_texture(-8), nullptr);
  EXPECT_EQ(zel_alloc_texture(0), nullptr);
}

TEST(TextureStore, ReferenceCounts) {
  Texture t = zel_alloc_texture(32);
  EXPECT_EQ(zel_add_texture(t), 1);
  EXPECT_EQ(zel_add_texture(t), 2);
  EXPECT_EQ(zel_del_texture(t), 1);
  EXPECT_TRUE(registered(t));
  // At zero the texture leaves the registry but keeps its block, which is still freed separately
  // at the end. A further release then returns -1.
  EXPECT_EQ(zel_del_texture(t), 0);
  EXPECT_FALSE(registered(t));
  EXPECT_EQ(zel_del_texture(t), -1);
  EXPECT_EQ(zel_add_texture(nullptr), -1);
  EXPECT_EQ(zel_del_texture(nullptr), -1);
  zel_free_texture(t);
}

TEST(TextureStore, RegistryKeepsOrderOfFirstRegistration) {
  Texture a = zel_alloc_texture(8), b = zel_alloc_texture(8);
  std::strcpy(zel_texture_name(a), "same");
  std::strcpy(zel_texture_name(b), "same");
  zel_add_texture(a);
  zel_add_texture(b);
  // Adding a again raises its count and does not move it behind b, so two releases are needed
  // before the lookup reaches b.
  zel_add_texture(a);
  EXPECT_EQ(zel_find_texture("same", 8), a);
  EXPECT_EQ(zel_del_texture(a), 1);
  EXPECT_EQ(zel_del_texture(a), 0);
  EXPECT_EQ(zel_find_texture("same", 8), b);
  EXPECT_EQ(zel_del_texture(b), 0);
  EXPECT_EQ(zel_find_texture("same", 8), nullptr);
  zel_free_texture(a);
  zel_free_texture(b);
}

TEST(TextureStore, FindDistinguishesDepth) {
  Texture t = zel_alloc_texture(32);
  std::strcpy(zel_texture_name(t), "ruska.jpg");
  zel_add_texture(t);
  EXPECT_EQ(zel_find_texture("ruska.jpg", 32), t);
  EXPECT_EQ(zel_find_texture("ruska.jpg", 8), nullptr);
  EXPECT_EQ(zel_find_texture("ruska.jp", 32), nullptr);
  EXPECT_EQ(zel_find_texture(nullptr, 32), nullptr);
  EXPECT_EQ(zel_del_texture(t), 0);
  zel_free_texture(t);
}

TEST(TextureStore, NamesCompareOverThirteenCharacters) {
  Texture t = zel_alloc_texture(16);
  std::memcpy(zel_texture_name(t), "abcdefghijklm", ZEL_TEXNAME);  // a full field, no zero
  zel_add_texture(t);
  EXPECT_EQ(zel_find_texture("abcdefghijklmXYZ", 16), t);
  // Differs in the 13th character, the last one compared; the lookup above succeeds because its
  // XYZ lies beyond that.
  EXPECT_EQ(zel_find_texture("abcdefghijklX", 16), nullptr);
  EXPECT_EQ(zel_del_texture(t), 0);
  zel_free_texture(t);
}

// The runs behind texture blocks and scenes, of both kinds: blocks of any
// size and alignment come zeroed and apart, survive the release of their
// neighbours, and a run emptied and given back leaves nothing stale for the
// next blocks.
TEST(TextureRuns, BlocksAreZeroedAlignedAndApart) {
  constexpr int kCount = 400;
  struct Block {
    std::uint8_t* p;
    std::size_t bytes;
  };
  std::vector<Block> blocks;
  const auto take = [&](int k) {
    // Sizes run from 1 to 40000 in a scattered order: k = 0 gives 1, k = 1 gives 7920, k = 6 gives
    // 7515.
    const std::size_t bytes = 1 + (static_cast<std::size_t>(k) * 7919) % 40000;
    // Alignments cycle from 16 to 4096. The cycle of nine and the two alternating kinds share no
    // factor, so each kind meets each alignment.
    const std::size_t align = std::size_t{16} << (k % 9);
    const int kind = k % 2 ? ZEL_ARENA_TEXTURE : ZEL_ARENA_SCENE;
    auto* p = static_cast<std::uint8_t*>(zel_arena_alloc(kind, bytes, align));
    if (p == nullptr) return false;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
    EXPECT_EQ(std::count(p, p + bytes, 0), static_cast<long>(bytes)) << "block " << k;
    // The pattern lies between 1 and 255 and so cannot pass for zeroed memory; it repeats after
    // 255 blocks.
    std::memset(p, k % 255 + 1, bytes);
    blocks.push_back({p, bytes});
    return true;
  };
  // The first request doubles as a probe: null here skips the test, while null later on is a
  // failure. Its block stays as number 0, so the first round continues from 1.
  if (!take(0)) GTEST_SKIP() << "no runs in this build";
  for (int round = 0; round < 2; round++) {
    for (int k = static_cast<int>(blocks.size()); k < kCount; k++) ASSERT_TRUE(take(k));
    for (std::size_t k = 0; k < blocks.size(); k++) {
      const Block& b = blocks[k];
      ASSERT_EQ(std::count(b.p, b.p + b.bytes, k % 255 + 1), static_cast<long>(b.bytes)) << "block " << k;
    }
    // Every other block released, then all: runs empty out and go back.
    for (std::size_t k = 0; k < blocks.size(); k += 2) zel_arena_free(blocks[k].p);
    // Even k are the scene blocks, so that kind is now completely released and the texture blocks
    // must be untouched.
    for (std::size_t k = 1; k < blocks.size(); k += 2) {
      const Block& b = blocks[k];
      ASSERT_EQ(std::count(b.p, b.p + b.bytes, k % 255 + 1), static_cast<long>(b.bytes)) << "block " << k;
    }
    for (std::size_t k = 1; k < blocks.size(); k += 2) zel_arena_free(blocks[k].p);
    // Emptying the list makes the second round start at 0, where the zero check in take would
    // catch bytes left from the first.
    blocks.clear();
  }
}

TEST(TextureRuns, RefusesWhatTheCallerMustAllocateItself) {
  EXPECT_EQ(zel_arena_alloc(ZEL_ARENA_SCENE, 0, 16), nullptr);
  EXPECT_EQ(zel_arena_alloc(ZEL_ARENA_SCENE, 64, 24), nullptr);    // not a power of two
  EXPECT_EQ(zel_arena_alloc(ZEL_ARENA_SCENE, 64, 8192), nullptr);  // beyond a page
  EXPECT_EQ(zel_arena_alloc(ZEL_ARENA_SCENE, std::size_t{3} << 20, 16), nullptr);
  EXPECT_EQ(zel_arena_alloc(7, 64, 16), nullptr);  // no such kind
  // What did not come from a run goes back to the C allocator.
  zel_arena_free(std::malloc(100));
  zel_arena_free(nullptr);
}
