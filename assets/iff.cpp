#include "iff.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/stat.h>

const char* const iff_status_text[4] = {"OK.", "File not found.", "Out of memory.",
                                        "Bad picture data."};

const char* iff_message = "";
int32_t iff_width = 0;
int32_t iff_height = 0;
int32_t iff_planes = 0;
int32_t iff_is_pbm = 0;

namespace {

constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kFormTypeLastOffset = 17;
constexpr std::size_t kLoaderLastOffset = 64001;
constexpr int32_t kDefaultLength = 32768;
constexpr std::size_t kBmhdBytes = 9;  // width, height, origin, planes
constexpr std::size_t kPaletteBytes = 768;

// The picture bytes a decoder may look at. A chunk name is found only if its
// four bytes end at or before `search_end`; contents are read only before
// `end` (kUnbounded: the data is trusted to be complete).
struct Source {
  const uint8_t* data;
  std::size_t search_end;
  std::size_t end;
};

constexpr std::size_t kNotFound = kUnbounded;

// Offset of the first occurrence of `name` at offsets 0..last, or kNotFound.
std::size_t find_name(const Source& src, const char* name, std::size_t last) {
  if (src.search_end < 4) return kNotFound;
  last = std::min(last, src.search_end - 4);
  for (std::size_t at = 0; at <= last; ++at)
    if (std::memcmp(src.data + at, name, 4) == 0) return at;
  return kNotFound;
}

// Where the contents of the chunk named at `at` start.
constexpr std::size_t contents(std::size_t at) {
  return at + 8;
}

// Bytes of contents available from `offset` on (everything when trusted).
std::size_t available(const Source& src, std::size_t offset) {
  if (src.end == kUnbounded) return kUnbounded;
  return offset < src.end ? src.end - offset : 0;
}

// 3 x 2^planes, 3 for planes <= 0, never more than one 768-byte palette.
std::size_t palette_bytes(int32_t planes) {
  if (planes <= 0) return 3;
  if (planes >= 8) return kPaletteBytes;
  return std::size_t{3} << planes;
}

int64_t body_size(uint8_t kind, int32_t width, int32_t height, int32_t planes) {
  if (width < 0 || height < 0 || planes > 8) return -1;
  const int64_t pixels = int64_t{width} * height;
  if (pixels > std::numeric_limits<int32_t>::max()) return -1;
  if (kind == PICTURE_PBM) return pixels;
  // No planes would be an empty body that converts to width x height bytes.
  if (width % 8 != 0 || planes <= 0) return -1;
  return int64_t{width / 8} * planes * height;
}

// Most output a ByteRun1 stream of n bytes can give: 128 bytes per 2.
bool body_can_fill(std::size_t source_bytes, int64_t size) {
  if (source_bytes == kUnbounded) return true;
  return static_cast<uint64_t>(size) <= static_cast<uint64_t>(source_bytes / 2) * 128;
}

// ByteRun1 from src (n bytes) into dst until `size` bytes are out; runs that
// would pass `size` are cut there. Returns the bytes written, which is less
// than `size` only when the source ran out. The bytes of dst past those
// written may have been changed.
std::size_t unpack_byterun1(const uint8_t* src, std::size_t n, uint8_t* dst, std::size_t size) {
  constexpr std::size_t kShort = 16;
  std::size_t in = 0;
  std::size_t out = 0;
  while (out < size && in < n) {
    const int code = static_cast<int8_t>(src[in++]);
    // Most runs are short: they are written kShort bytes at a time where
    // source and destination have the room, without a call sized per run.
    // What lands past a run is overwritten by the runs after it.
    if (code > -static_cast<int>(kShort) && code < static_cast<int>(kShort) && size - out >= kShort &&
        n != kUnbounded && n - in >= kShort) {
      if (code >= 0) {
        std::memcpy(dst + out, src + in, kShort);
        in += static_cast<std::size_t>(code) + 1;
        out += static_cast<std::size_t>(code) + 1;
      } else {
        std::memset(dst + out, src[in++], kShort);
        out += static_cast<std::size_t>(1 - code);
      }
      continue;
    }
    if (code >= 0) {
      const std::size_t count = std::min({static_cast<std::size_t>(code) + 1, size - out, n - in});
      std::memcpy(dst + out, src + in, count);
      in += count;
      out += count;
    } else if (code != -128) {
      if (in == n) break;
      const std::size_t count = std::min(static_cast<std::size_t>(1 - code), size - out);
      std::memset(dst + out, src[in++], count);
      out += count;
    }
  }
  return out;
}

// Decodes the BODY whose contents start at `offset` into `size` bytes of dst;
// what the data does not reach is set to 0. False when it fell short.
bool decode_body(const Source& src, std::size_t offset, uint8_t* dst, std::size_t size) {
  const std::size_t n = available(src, offset);
  const uint8_t* body = n == 0 ? src.data : src.data + offset;
  const std::size_t got = unpack_byterun1(body, n, dst, size);
  std::memset(dst + got, 0, size - got);  // also what the last runs wrote past got
  return got == size;
}

// A plane byte's 8 bits spread to the low bit of 8 bytes, leftmost pixel in
// the lowest byte.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (int v = 0; v < 256; ++v)
    for (int i = 0; i < 8; ++i)
      if (v & (0x80 >> i)) t[v] |= uint64_t{1} << (8 * i);
  return t;
}();

void planar_to_chunky(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                      int32_t planes) {
  const std::size_t row_bytes = static_cast<std::size_t>(width / 8);
  const int32_t used = std::min(planes, int32_t{8});
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = src + static_cast<std::size_t>(y) * row_bytes * planes;
    uint8_t* out = dst + static_cast<std::size_t>(y) * width;
    // Eight pixels at a time: one table look-up per plane byte.
    for (std::size_t b = 0; b < row_bytes; ++b) {
      uint64_t eight = 0;
      for (int32_t p = 0; p < used; ++p) eight |= kSpread[row[p * row_bytes + b]] << p;
      for (int i = 0; i < 8; ++i) out[8 * b + i] = static_cast<uint8_t>(eight >> (8 * i));
    }
    for (int32_t x = static_cast<int32_t>(8 * row_bytes); x < width; ++x) {
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
      uint8_t value = 0;
      for (int32_t p = 0; p < used; ++p)
        if (row[p * row_bytes + x / 8] & mask) value |= static_cast<uint8_t>(1 << p);
      out[x] = value;
    }
  }
}

void read_header(const uint8_t* bmhd, int32_t& width, int32_t& height, int32_t& planes) {
  width = bmhd[0] * 256 + bmhd[1];
  height = bmhd[2] * 256 + bmhd[3];
  planes = static_cast<int8_t>(bmhd[8]);
}

void* allocate(int64_t bytes) {
  return std::malloc(bytes > 0 ? static_cast<std::size_t>(bytes) : 1);
}

int fail(Picture* pic, int code) {
  pic->message = iff_status_text[code];
  return code;
}

int loader_fail(const char* why) {
  iff_message = why;
  return 0;
}

// A whole file read into a new buffer.
struct FileBytes {
  uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes the file holds
  std::size_t read = 0;  // bytes that arrived
};

}  // namespace

int64_t iff_body_size(const Picture& pic) {
  return body_size(pic.kind, pic.width, pic.height, pic.planes);
}

int iff_decode(Picture* pic, const uint8_t* data, unsigned flags) {
  pic->message = iff_status_text[IFF_OK];
  if (!(flags & IFF_LENGTH_GIVEN)) pic->length = kDefaultLength;
  const std::size_t length = static_cast<std::size_t>(std::max(pic->length, int32_t{0}));
  const Source src{data, length, (flags & IFF_LENGTH_GIVEN) ? length : kUnbounded};

  pic->kind = PICTURE_ILBM;
  if (find_name(src, "ILBM", kFormTypeLastOffset) == kNotFound) {
    pic->kind = PICTURE_PBM;
    if (find_name(src, "PBM ", kFormTypeLastOffset) == kNotFound) {
      pic->kind = PICTURE_NONE;
      return fail(pic, IFF_BAD_DATA);
    }
  }

  const std::size_t bmhd = find_name(src, "BMHD", kUnbounded);
  if (bmhd == kNotFound || available(src, contents(bmhd)) < kBmhdBytes)
    return fail(pic, IFF_BAD_DATA);
  read_header(data + contents(bmhd), pic->width, pic->height, pic->planes);
  const int64_t size = iff_body_size(*pic);
  if (size < 0) return fail(pic, IFF_BAD_DATA);
  if (flags & IFF_HEADER_ONLY) return IFF_OK;

  if (!(flags & IFF_SKIP_PALETTE)) {
    const std::size_t cmap = find_name(src, "CMAP", kUnbounded);
    const std::size_t n = palette_bytes(pic->planes);
    if (cmap == kNotFound || available(src, contents(cmap)) < n) return fail(pic, IFF_BAD_DATA);
    std::memcpy(pic->palette, data + contents(cmap), n);
    if (flags & IFF_STOP_AFTER_PALETTE) return IFF_OK;
  }

  const std::size_t body = find_name(src, "BODY", kUnbounded);
  if (body == kNotFound || !body_can_fill(available(src, contents(body)), size))
    return fail(pic, IFF_BAD_DATA);
  if (flags & IFF_ALLOCATE) {
    auto* pixels = static_cast<uint8_t*>(allocate(size));
    if (!pixels) return fail(pic, IFF_OUT_OF_MEMORY);
    pic->pixels = pixels;
  }
  if (!decode_body(src, contents(body), pic->pixels, static_cast<std::size_t>(size)))
    return fail(pic, IFF_BAD_DATA);
  return IFF_OK;
}

namespace {

// Opens, sizes and reads a whole file. 1 cannot open, 2 cannot allocate.
int slurp(const char* path, FileBytes& file) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 1;
  struct stat info;
  if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode)) {  // a directory opens too
    std::fclose(f);
    return 1;
  }
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::rewind(f);
  if (size < 0) size = 0;
  file.size = static_cast<std::size_t>(size);
  file.data = static_cast<uint8_t*>(allocate(size));
  if (!file.data) {
    std::fclose(f);
    return 2;
  }
  file.read = std::fread(file.data, 1, file.size, f);
  std::fclose(f);
  return 0;
}

}  // namespace

int iff_load_file(Picture* pic, const char* path, unsigned flags) {
  FileBytes file;
  const int opened = slurp(path, file);
  if (opened == 1) return fail(pic, IFF_FILE_NOT_FOUND);
  if (opened == 2) return fail(pic, IFF_OUT_OF_MEMORY);
  if (file.read > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    std::free(file.data);
    return fail(pic, IFF_OUT_OF_MEMORY);
  }
  // A short read decodes what arrived.
  pic->length = static_cast<int32_t>(file.read);
  const int result = iff_decode(pic, file.data, flags | IFF_LENGTH_GIVEN);
  std::free(file.data);
  return result;
}

int iff_convert(Picture* src, Picture* dst, unsigned flags) {
  if (flags & IFF_PALETTE_6BIT) {
    const std::size_t n = palette_bytes(src->planes);
    for (std::size_t i = 0; i < n; ++i)
      dst->palette[i] = static_cast<uint8_t>(src->palette[i] >> 2);
  }
  if (flags & IFF_TO_CHUNKY) {
    if (src->kind == PICTURE_PBM) return fail(src, IFF_BAD_DATA);
    // PICTURE_NONE is converted like an ILBM.
    if (!src->pixels || body_size(PICTURE_ILBM, src->width, src->height, src->planes) < 0)
      return fail(src, IFF_BAD_DATA);
    if (flags & IFF_ALLOCATE) {
      auto* pixels = static_cast<uint8_t*>(allocate(int64_t{src->width} * src->height));
      if (!pixels) return fail(dst, IFF_OUT_OF_MEMORY);
      dst->pixels = pixels;
    }
    dst->kind = PICTURE_PBM;
    dst->planes = 8;
    dst->message = iff_status_text[IFF_OK];
    dst->width = src->width;
    dst->height = src->height;
    std::memcpy(dst->palette, src->palette, kPaletteBytes);
    planar_to_chunky(src->pixels, dst->pixels, src->width, src->height, src->planes);
  }
  src->message = iff_status_text[IFF_OK];
  return IFF_OK;
}

namespace {

int read_mem(const Source& src, uint8_t* pixels, uint8_t* palette) {
  int32_t is_pbm = 0;
  if (find_name(src, "ILBM", kFormTypeLastOffset) == kNotFound) {
    if (find_name(src, "PBM ", kFormTypeLastOffset) == kNotFound)
      return loader_fail("Invalid picture.");
    is_pbm = 1;
  }

  const std::size_t bmhd = find_name(src, "BMHD", kLoaderLastOffset);
  if (bmhd == kNotFound) return loader_fail("BMHD not found.");
  if (available(src, contents(bmhd)) < kBmhdBytes) return loader_fail("Invalid picture.");
  read_header(src.data + contents(bmhd), iff_width, iff_height, iff_planes);
  iff_is_pbm = is_pbm;
  const int64_t size =
      body_size(is_pbm ? PICTURE_PBM : PICTURE_ILBM, iff_width, iff_height, iff_planes);
  if (size < 0) return loader_fail("Invalid picture.");
  if (!pixels) {
    iff_message = "Destination is NULL.";
    return -1;
  }

  const std::size_t cmap = find_name(src, "CMAP", kLoaderLastOffset);
  if (cmap == kNotFound) return loader_fail("CMAP not found.");
  // Always a whole palette, whatever the planes; a small file may end first.
  const std::size_t n = std::min(available(src, contents(cmap)), kPaletteBytes);
  std::memcpy(palette, src.data + contents(cmap), n);
  std::memset(palette + n, 0, kPaletteBytes - n);

  const std::size_t body = find_name(src, "BODY", kLoaderLastOffset);
  if (body == kNotFound) return loader_fail("BODY not found.");
  if (!decode_body(src, contents(body), pixels, static_cast<std::size_t>(size)))
    return loader_fail("Invalid picture.");
  iff_message = "Picture loaded ok.";
  return -1;
}

}  // namespace

int iff_read_mem(const uint8_t* src, uint8_t* pixels, uint8_t* palette) {
  return read_mem(Source{src, kUnbounded, kUnbounded}, pixels, palette);
}

int iff_read_mem(const uint8_t* src, std::size_t size, uint8_t* pixels, uint8_t* palette) {
  return read_mem(Source{src, size, size}, pixels, palette);
}

int iff_read_file(const char* path, uint8_t* pixels, uint8_t* palette) {
  FileBytes file;
  const int opened = slurp(path, file);
  if (opened == 1) return loader_fail("File not found!");
  if (opened == 2) return loader_fail("Out of memory.");
  if (file.read < file.size) {
    std::free(file.data);
    return loader_fail("Disk error.");
  }
  const int result = iff_read_mem(file.data, file.size, pixels, palette);
  std::free(file.data);
  return result != 0 ? -1 : 0;
}

void iff_planar_to_chunky(const uint8_t* src, uint8_t* dst) {
  if (body_size(PICTURE_ILBM, iff_width, iff_height, iff_planes) < 0) return;
  planar_to_chunky(src, dst, iff_width, iff_height, iff_planes);
}
