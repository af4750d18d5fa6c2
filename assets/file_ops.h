#pragma once
// File access for the scene readers (3D Studio, material text, textures):
// they call the operations of the current FileOps table, never stdio, so one
// reader works on a disk file (the name is a path) or on a block of bytes
// compiled into the program (the name is the block's address).
//
// Memory blocks have a known size: a block must be registered with
// mem_register_block before the memory table can open it, and nothing at or
// past data + size is ever read. The end of a block behaves like the end of a
// file: getc gives −1 and the position stays put.
//
// Multi-byte numbers are little-endian; `read` assembles them into native
// integers (a 4-byte float gets its bit pattern this way).
// Single-threaded; readers restore the disk table before they return.
#include <cstddef>
#include <cstdint>
#include <cstdio>  // makes getc a function, not a macro, before FileOps names it

#include "jpeg_glue.h"

using FileHandle = void*;

struct FileOps {
  // count elements of size bytes each (first byte lowest), stored as native
  // 8-, 16- or 32-bit integers for size 1, 2 or 4; other sizes consume their
  // bytes and store nothing. dst advances by size per element. Returns count:
  // the end of the data is not detected, a −1 from getc is added like a byte.
  int (*read)(void* dst, int size, int count, FileHandle h);
  // Next byte 0..255, or −1 at the end of the data (position unchanged).
  int (*getc)(FileHandle h);
  // Handle, or null when the file cannot be opened (disk), the address is not
  // a registered block or no record can be allocated (memory; mode ignored).
  FileHandle (*open)(const char* name, const char* mode);
  // Closes the handle; a memory close releases the record, never the block.
  void (*close)(FileHandle h);
  // Offset of the next byte.
  long (*tell)(FileHandle h);
  // whence 0: from the start, 1: from the current position, 2: from the end.
  // Memory: whence 0 sets the position, any other whence adds the offset (so
  // whence 2 with offset 0 changes nothing). 0, or −1 when fseek fails.
  int (*seek)(FileHandle h, long offset, int whence);
  // JPEG size query (jpg_info_*): width × height × components, or 0.
  int (*jpeg_info)(const char* name, JpgInfo* info);
  // JPEG decode (jpg_decode_*): 1, or 0.
  int (*jpeg_load)(const char* name, std::uint8_t* pixels);
  // IFF picture (iff_read_file / sized iff_read_mem): −1 success, 0 failure;
  // null pixels reads only the header.
  int (*picture_load)(const char* name, std::uint8_t* pixels, std::uint8_t* palette);
};

// An open memory file.
struct mem_file {
  const std::uint8_t* data;  // first byte of the block
  long position;             // offset of the next byte; may lie outside the block
  std::size_t size;          // bytes in the block
};

extern const FileOps fops_disk;    // stdio, JPEG and IFF file entries
extern const FileOps fops_memory;  // registered blocks
extern const FileOps* fops_current;  // the current table; fops_disk at start

// A memory file's next byte, or −1 at the end (position unchanged).
inline int mem_file_getc(mem_file* f) {
  if (f->position < 0 || static_cast<std::size_t>(f->position) >= f->size) return -1;
  return f->data[f->position++];
}
// The current table's getc; a memory file is read in place, without a call
// per byte (the readers' byte loops are most of a scene's set-up).
inline int fops_getc(FileHandle h) {
  if (fops_current != &fops_memory) return fops_current->getc(h);
  return mem_file_getc(static_cast<mem_file*>(h));
}

inline constexpr int FOPS_DISK = 0;
inline constexpr int FOPS_MEMORY = 1;

// FOPS_DISK or FOPS_MEMORY makes that table current; other values change nothing.
void fops_select(int source);

// Records that the size bytes at data form a block the memory table may open
// (re-registering an address replaces its size). 1, or 0 when data is null or
// all MEM_MAX_BLOCKS places are taken.
inline constexpr int MEM_MAX_BLOCKS = 16;
int mem_register_block(const void* data, std::size_t size);
// Removes the block's registration; an unknown address does nothing.
void mem_forget_block(const void* data);
// Size of a registered block, or −1 when data is not registered.
long mem_block_size(const void* data);
