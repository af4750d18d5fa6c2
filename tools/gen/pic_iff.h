#pragma once
// IFF picture writing as a paint program saves it: ByteRun1 rows, FORM PBM
// with the paint program's extra chunks, or a bare FORM ILBM.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using PicPalette = std::array<uint8_t, 768>;  // 256 RGB triplets, 8 bits each

// A chunky 8-bit picture: width × height indices, row by row.
struct PicIndexed {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  PicPalette palette{};
};

// Appends the ByteRun1 packing of `row`. Never emits the no-op byte −128.
void pic_byterun1_pack(std::span<const uint8_t> row, std::vector<uint8_t>& out);

// Unpacks until `size` bytes are out or the input ends; a run that passes
// `size` is cut there. Returns the bytes produced.
std::vector<uint8_t> pic_byterun1_unpack(std::span<const uint8_t> in, size_t size);

// FORM PBM: BMHD, CMAP, DPPS, sixteen CRNG, TINY (a thumbnail a quarter of
// the size, a fifth from 320 wide), BODY. Rows are packed one by one. Empty result if a chunk name would
// also turn up earlier in the data, where a byte-wise search would stop.
std::vector<uint8_t> pic_write_pbm(const PicIndexed& pic);

// FORM ILBM with only BMHD, CMAP and BODY: 8 interleaved planes, each plane
// row packed on its own. The width must be a multiple of 8. Empty result on
// a chunk-name clash, as above.
std::vector<uint8_t> pic_write_ilbm(const PicIndexed& pic);

// Offset of the first occurrence of `name` (4 bytes) in `data`, or −1.
long pic_find_name(std::span<const uint8_t> data, const char* name);
