#pragma once
// JPEG decoding over libjpeg: size queries and decodes from a file or from a
// block of memory. Results: the size entries give width × height × components
// (0 on failure), the decode entries 1 (decoded) or 0 (failed). libjpeg's own
// messages and "can't open <path>" go to standard error.
//
// Decoded pixels are packed rows with no gap between them: for 3 components
// each pixel is blue, green, red (in that order); for any other count the
// pixels are libjpeg's bytes unchanged (1 component: one grey byte each). The
// output buffer must hold width × height × components bytes.
//
// The memory entries never read outside [data, data + size): a stream that
// ends early reads as if it ended with an end-of-image marker (libjpeg warns,
// and the missing rows come out as it pads them).
// Not re-entrant: one decode at a time.
#include <cstddef>
#include <cstdint>

struct JpgInfo {
  int width;       // pixels
  int height;      // pixels
  int components;  // bytes per output pixel: 1 (grey) or 3 (colour), 4 for CMYK
};

// Fills *info and returns width × height × components; 0 when info is null,
// the file cannot be opened, the data is not a decodable JPEG, or the product
// does not fit in an int.
int jpg_info_file(const char* path, JpgInfo* info);
int jpg_info_mem(const std::uint8_t* data, std::size_t size, JpgInfo* info);

// Decodes into out: 1, or 0 when out is null, the file cannot be opened or
// libjpeg fails (rows already written stay in out).
int jpg_decode_file(const char* path, std::uint8_t* out);
int jpg_decode_mem(const std::uint8_t* data, std::size_t size, std::uint8_t* out);
