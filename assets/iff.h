#pragma once
// IFF picture decoders for paint-program pictures: FORM ILBM (interleaved bit
// planes) and FORM PBM (one byte per pixel), ByteRun1-compressed BODY, 8 planes
// at most, with a palette of up to 256 RGB triplets.
//
// Chunks are not walked: each one is found by scanning the data byte by byte
// for its four-letter name; its contents start 8 bytes after the name. The
// first occurrence wins, wherever it lies. Multi-byte numbers are big-endian.
//
// Two independent decoders:
//  - the record decoder (iff_decode, iff_load_file, iff_convert) fills a
//    Picture and reports a result code 0-3 with a status text in the record;
//  - the loader decoder (iff_read_mem, iff_read_file, iff_planar_to_chunky)
//    writes into caller buffers, returns -1 for success and 0 for failure and
//    leaves the header values and a status text in module-level variables.
//
// Headers that cannot be decoded safely are refused as bad data: more than 8
// planes, an ILBM width that is not a multiple of 8 or an ILBM plane count
// below 1, more than INT32_MAX pixels. Given the size of the data, neither
// decoder reads outside it, and a BODY that ends before the picture is complete
// is bad data (the pixels it did not reach are set to 0).
#include <cstddef>
#include <cstdint>

inline constexpr uint8_t PICTURE_NONE = 0;
inline constexpr uint8_t PICTURE_ILBM = 1;
inline constexpr uint8_t PICTURE_PBM = 2;

struct Picture {
  int32_t width;         // pixels, from BMHD (0-65535)
  int32_t height;        // pixels, from BMHD (0-65535)
  int32_t planes;        // bit planes, BMHD byte 8 read as a signed byte
  uint8_t kind;          // PICTURE_NONE, PICTURE_ILBM or PICTURE_PBM
  const char* message;   // status text of the last operation on this record
  uint8_t* pixels;       // PBM: one byte per pixel; ILBM: raw interleaved plane rows
  uint8_t palette[768];  // 256 RGB triplets as stored in CMAP
  int32_t length;        // bytes of source data the decoder may read
};

// Result codes of the record decoder; iff_status_text[code] is the status text.
inline constexpr int IFF_OK = 0;
inline constexpr int IFF_FILE_NOT_FOUND = 1;
inline constexpr int IFF_OUT_OF_MEMORY = 2;
inline constexpr int IFF_BAD_DATA = 3;
extern const char* const iff_status_text[4];  // "OK.", "File not found.", ...

// Flags of iff_decode and iff_convert.
inline constexpr unsigned IFF_ALLOCATE = 0x01;            // allocate the output pixels (malloc)
inline constexpr unsigned IFF_STOP_AFTER_PALETTE = 0x02;  // decode: return after CMAP
inline constexpr unsigned IFF_SKIP_PALETTE = 0x04;        // decode: do not read CMAP
inline constexpr unsigned IFF_HEADER_ONLY = 0x08;         // decode: return after BMHD
inline constexpr unsigned IFF_LENGTH_GIVEN = 0x10;        // decode: `length` is the data's size
inline constexpr unsigned IFF_PALETTE_6BIT = 0x20;        // convert: palette components >> 2
inline constexpr unsigned IFF_TO_CHUNKY = 0x40;           // convert: ILBM planes to bytes

// Decodes the picture at `data` into *pic. Result IFF_OK, IFF_OUT_OF_MEMORY or
// IFF_BAD_DATA; on failure the fields already read stay set.
// With IFF_LENGTH_GIVEN, pic->length is the size of the data and nothing at or
// past it is read. Without it, length becomes 32768: the chunk searches cover
// that many bytes and the chunk contents are trusted, so the data must be a
// complete picture.
// Without IFF_ALLOCATE, pic->pixels must hold iff_body_size(*pic) bytes (learn
// it with IFF_HEADER_ONLY first); with it, a new buffer of that size is
// allocated and belongs to the caller, even when the BODY turns out short.
int iff_decode(Picture* pic, const uint8_t* data, unsigned flags);

// Reads the whole file at `path` and decodes it with its size as the length.
// Result 0-3 (IFF_FILE_NOT_FOUND if it cannot be opened).
int iff_load_file(Picture* pic, const char* path, unsigned flags);

// Copies src into dst as asked by `flags` (IFF_PALETTE_6BIT, IFF_TO_CHUNKY,
// IFF_ALLOCATE). To chunky: dst becomes a PBM of src's size with src's
// unshifted palette; a PBM src is refused with IFF_BAD_DATA (text in src), as
// is a src without pixels or with an invalid header. IFF_OUT_OF_MEMORY puts
// its text in dst. IFF_OK puts "OK." in src.
int iff_convert(Picture* src, Picture* dst, unsigned flags);

// Decoded BODY size of a picture with pic's header: width x height bytes for a
// PBM, (width / 8) x planes x height for an ILBM (or PICTURE_NONE); -1 if the
// header is one the decoders refuse.
int64_t iff_body_size(const Picture& pic);

// Loader decoder state, overwritten by every iff_read_mem / iff_read_file.
extern const char* iff_message;  // status text of the last call
extern int32_t iff_width;        // pixels
extern int32_t iff_height;       // pixels
extern int32_t iff_planes;       // signed byte from BMHD
extern int32_t iff_is_pbm;       // 1 PBM, 0 ILBM

// Decodes the picture at `src`: -1 on success ("Picture loaded ok."), 0 on
// failure ("Invalid picture.", "BMHD not found.", "CMAP not found.",
// "BODY not found."). A null `pixels` only reads the header: -1 with
// "Destination is NULL.", `palette` untouched. Otherwise `palette` receives 768
// bytes of CMAP whatever the planes, and `pixels` the decoded BODY, which
// never exceeds iff_width x iff_height bytes.
// This form trusts the data: searches try offsets 0 to 64001 and the chunk
// contents are read as they say. The sized form reads nothing at or past
// src + size (palette bytes past the data become 0).
int iff_read_mem(const uint8_t* src, uint8_t* pixels, uint8_t* palette);
int iff_read_mem(const uint8_t* src, std::size_t size, uint8_t* pixels, uint8_t* palette);

// iff_read_mem on the whole file at `path`, bounded by its size. -1 / 0;
// extra failures "File not found!", "Out of memory.", "Disk error.".
int iff_read_file(const char* path, uint8_t* pixels, uint8_t* palette);

// Converts an ILBM body of iff_width x iff_height pixels and iff_planes planes
// (as left by the last read) into iff_width x iff_height bytes at dst. Does
// nothing when those values are not a valid ILBM header.
void iff_planar_to_chunky(const uint8_t* src, uint8_t* dst);
