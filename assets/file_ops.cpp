/*
 * Implements the two FileOps tables, one over stdio and one over registered blocks of bytes, and
 * the pointer that picks the current one. A block is identified by its address: mem_register_block
 * enters it in a fixed array, and each memory operation that takes a name looks that address up
 * there. Opening a block allocates a small cursor record that the read, tell and seek entries then
 * work on. Both read entries share one loop that differs only in the getc passed in.
 */
#include "file_ops.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "iff.h"

namespace {

// Registered memory blocks; a free place has data == nullptr.
struct MemBlock {
  // Doubles as the block's name: lookups compare this address and never the bytes behind it.
  const void* data;
  std::size_t size;
};
std::array<MemBlock, MEM_MAX_BLOCKS> mem_blocks{};

// Null is refused first because free places hold null and would otherwise match.
MemBlock* find_block(const void* data) {
  if (data == nullptr) return nullptr;
  for (MemBlock& b : mem_blocks)
    if (b.data == data) return &b;
  return nullptr;
}

// Shared by both tables: elements assembled from the table's own getc.
int read_elements(int (*next)(FileHandle), void* dst, int size, int count, FileHandle h) {
  auto* out = static_cast<std::uint8_t*>(dst);
  for (int i = 0; i < count; ++i) {
    // Unsigned, so shifting a −1 from next is well defined. With size 2, bytes 0x34 0x12 give
    // 0x1234; if the data ends after 0x34, the sum is 0xFFFFFF34 and 0xFF34 is stored.
    std::uint32_t value = 0;
    for (int j = 0; j < size; ++j) {
      int c = next(h);
      // Bytes past the fourth would shift out of a 32-bit value.
      if (j < 4) value += static_cast<std::uint32_t>(c) << (8 * j);
    }
    // Stored through memcpy, so dst needs no particular alignment.
    if (size == 1) {
      auto v = static_cast<std::uint8_t>(value);
      std::memcpy(out, &v, 1);
    } else if (size == 2) {
      auto v = static_cast<std::uint16_t>(value);
      std::memcpy(out, &v, 2);
    } else if (size == 4) {
      std::memcpy(out, &value, 4);
    }
    out += size;
  }
  return count;
}

// ---- Disk table ----

int disk_getc(FileHandle h) {
  // Unsigned, so a 0xFF byte returns 255 and stays distinct from the −1 end mark.
  unsigned char byte;
  if (std::fread(&byte, 1, 1, static_cast<std::FILE*>(h)) != 1) return -1;
  return byte;
}

int disk_read(void* dst, int size, int count, FileHandle h) {
  return read_elements(disk_getc, dst, size, count, h);
}

FileHandle disk_open(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  return std::fopen(name, mode);
}

void disk_close(FileHandle h) {
  if (h != nullptr) std::fclose(static_cast<std::FILE*>(h));
}

long disk_tell(FileHandle h) { return std::ftell(static_cast<std::FILE*>(h)); }

int disk_seek(FileHandle h, long offset, int whence) {
  int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  return std::fseek(static_cast<std::FILE*>(h), offset, origin) == 0 ? 0 : -1;
}

int disk_picture(const char* name, std::uint8_t* pixels, std::uint8_t* palette) {
  return iff_read_file(name, pixels, palette);
}

// ---- Memory table ----

int mem_getc(FileHandle h) { return mem_file_getc(static_cast<mem_file*>(h)); }

int mem_read(void* dst, int size, int count, FileHandle h) {
  return read_elements(mem_getc, dst, size, count, h);
}

FileHandle mem_open(const char* name, const char*) {
  const MemBlock* b = find_block(name);
  if (b == nullptr) return nullptr;
  // The record copies the block's address and size, so later changes to the registration do not
  // affect an open handle.
  auto* f = static_cast<mem_file*>(std::malloc(sizeof(mem_file)));
  if (f == nullptr) return nullptr;
  *f = {static_cast<const std::uint8_t*>(b->data), 0, b->size};
  return f;
}

void mem_close(FileHandle h) { std::free(h); }

long mem_tell(FileHandle h) { return static_cast<mem_file*>(h)->position; }

// The position is not range-checked here; mem_file_getc tests it on every read and returns −1
// outside the block.
int mem_seek(FileHandle h, long offset, int whence) {
  auto* f = static_cast<mem_file*>(h);
  if (whence == 0)
    f->position = offset;
  else
    f->position += offset;
  return 0;
}

int mem_jpeg_info(const char* name, JpgInfo* info) {
  const MemBlock* b = find_block(name);
  if (b == nullptr) return 0;
  return jpg_info_mem(static_cast<const std::uint8_t*>(b->data), b->size, info);
}

// The decoder gets no size for pixels, so the buffer must already hold the whole image;
// mem_jpeg_info returns that byte count.
int mem_jpeg_load(const char* name, std::uint8_t* pixels) {
  const MemBlock* b = find_block(name);
  if (b == nullptr) return 0;
  return jpg_decode_mem(static_cast<const std::uint8_t*>(b->data), b->size, pixels);
}

int mem_picture(const char* name, std::uint8_t* pixels, std::uint8_t* palette) {
  const MemBlock* b = find_block(name);
  if (b == nullptr) return 0;
  return iff_read_mem(static_cast<const std::uint8_t*>(b->data), b->size, pixels, palette);
}

}  // namespace

// Entries are matched to FileOps members by position, so both tables must follow the member order.
constinit const FileOps fops_disk = {disk_read, disk_getc,     disk_open,
                                     disk_close, disk_tell,    disk_seek,
                                     jpg_info_file, jpg_decode_file, disk_picture};

constinit const FileOps fops_memory = {mem_read,      mem_getc,      mem_open,
                                       mem_close,     mem_tell,      mem_seek,
                                       mem_jpeg_info, mem_jpeg_load, mem_picture};

const FileOps* fops_current = &fops_disk;

// Handles carry no mark of their table: close one before switching, or a FILE would be treated as
// a mem_file or the reverse.
void fops_select(int source) {
  if (source == FOPS_DISK) fops_current = &fops_disk;
  if (source == FOPS_MEMORY) fops_current = &fops_memory;
}

int mem_register_block(const void* data, std::size_t size) {
  if (data == nullptr) return 0;
  // Looked up before any free place is taken, so an address never occupies two places.
  MemBlock* b = find_block(data);
  for (MemBlock& free_place : mem_blocks)
    if (b == nullptr && free_place.data == nullptr) b = &free_place;
  if (b == nullptr) return 0;
  *b = {data, size};
  return 1;
}

void mem_forget_block(const void* data) {
  if (MemBlock* b = find_block(data)) *b = {nullptr, 0};
}

long mem_block_size(const void* data) {
  const MemBlock* b = find_block(data);
  return b == nullptr ? -1 : static_cast<long>(b->size);
}
