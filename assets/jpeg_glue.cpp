#include "jpeg_glue.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>  // WARNMS and the end-of-file warning code

// libjpeg returns through longjmp: the entry points below keep no objects with
// destructors alive between setjmp and the calls that may jump.

namespace {

struct JpgErrorMgr {
  jpeg_error_mgr pub;
  std::jmp_buf back;
};

struct JpgMemorySource {
  jpeg_source_mgr pub;
  const JOCTET* data;
  std::size_t size;  // bytes at data; nothing past them is read
  JOCTET* buffer;    // JPG_BLOCK bytes
  int start_of_file;
};

constexpr std::size_t JPG_BLOCK = 4096;
// Whole-image buffers (progressive images) beyond this fail as libjpeg errors
// instead of asking the allocator for whatever a header claims.
constexpr long JPG_MAX_MEMORY = 256L << 20;

std::size_t jpg_mem_offset = 0;  // next byte of the data to copy; one decode at a time
std::uint8_t* jpg_out = nullptr;
std::size_t jpg_out_pos = 0;

void jpg_error_exit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<JpgErrorMgr*>(cinfo->err)->back, 1);
}

void init_source(j_decompress_ptr cinfo) {
  reinterpret_cast<JpgMemorySource*>(cinfo->src)->start_of_file = 1;
}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpgMemorySource*>(cinfo->src);
  if (src->start_of_file) jpg_mem_offset = 0;
  src->start_of_file = 0;
  std::size_t n = 0;
  if (jpg_mem_offset < src->size) {
    n = src->size - jpg_mem_offset;
    if (n > JPG_BLOCK) n = JPG_BLOCK;
    std::memcpy(src->buffer, src->data + jpg_mem_offset, n);
    jpg_mem_offset += n;
  } else {
    // Past the data: an end-of-image marker ends whatever libjpeg was reading.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long n) {
  auto* src = reinterpret_cast<JpgMemorySource*>(cinfo->src);
  if (n <= 0) return;
  auto count = static_cast<std::size_t>(n);
  if (count <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= count;
    return;
  }
  // Skip straight through the data rather than block by block.
  count -= src->pub.bytes_in_buffer;
  std::size_t left = jpg_mem_offset < src->size ? src->size - jpg_mem_offset : 0;
  jpg_mem_offset += count < left ? count : left;
  src->pub.bytes_in_buffer = 0;
}

void term_source(j_decompress_ptr) {}

void jpg_memory_src(j_decompress_ptr cinfo, const std::uint8_t* data, std::size_t size) {
  if (cinfo->src == nullptr) {
    auto* src = static_cast<JpgMemorySource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT,
                                   sizeof(JpgMemorySource)));
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, JPG_BLOCK));
    cinfo->src = &src->pub;
  }
  auto* src = reinterpret_cast<JpgMemorySource*>(cinfo->src);
  src->pub.init_source = init_source;
  src->pub.fill_input_buffer = fill_input_buffer;
  src->pub.skip_input_data = skip_input_data;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = term_source;
  src->data = data;
  src->size = size;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
}

// Packs one decoded row at jpg_out: colour pixels reversed to blue, green,
// red; other component counts copied as they are.
void jpg_store_row(const JSAMPLE* row, std::size_t count, int components) {
  if (components == 3) {
    for (std::size_t i = 0; i + 2 < count; i += 3) {
      jpg_out[jpg_out_pos] = row[i + 2];
      jpg_out[jpg_out_pos + 1] = row[i + 1];
      jpg_out[jpg_out_pos + 2] = row[i];
      jpg_out_pos += 3;
    }
  } else {
    std::memcpy(jpg_out + jpg_out_pos, row, count);
    jpg_out_pos += count;
  }
}

std::FILE* open_or_say(const char* path) {
  std::FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (f == nullptr) std::fprintf(stderr, "can't open %s\n", path != nullptr ? path : "(null)");
  return f;
}

void start(jpeg_decompress_struct* cinfo) {
  cinfo->mem->max_memory_to_use = JPG_MAX_MEMORY;
  jpeg_read_header(cinfo, TRUE);
  jpeg_start_decompress(cinfo);
}

int info_result(const jpeg_decompress_struct& cinfo, JpgInfo* info) {
  long long product = static_cast<long long>(cinfo.output_width) * cinfo.output_height *
                      cinfo.output_components;
  if (product > INT_MAX) return 0;
  info->width = static_cast<int>(cinfo.output_width);
  info->height = static_cast<int>(cinfo.output_height);
  info->components = cinfo.output_components;
  return static_cast<int>(product);
}

void decode_rows(jpeg_decompress_struct* cinfo) {
  std::size_t stride = static_cast<std::size_t>(cinfo->output_width) * cinfo->output_components;
  JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(stride), 1);
  while (cinfo->output_scanline < cinfo->output_height) {
    jpeg_read_scanlines(cinfo, row, 1);
    jpg_store_row(row[0], stride, cinfo->output_components);
  }
  jpeg_finish_decompress(cinfo);
}

// One decompression from a file (f) or a memory block: the size query when
// info is given, otherwise the decode into jpg_out. 0 when libjpeg gives up.
int run(std::FILE* f, const std::uint8_t* data, std::size_t size, JpgInfo* info) {
  jpeg_decompress_struct cinfo;
  JpgErrorMgr err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpg_error_exit;
  if (setjmp(err.back)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  if (f != nullptr)
    jpeg_stdio_src(&cinfo, f);
  else
    jpg_memory_src(&cinfo, data, size);
  start(&cinfo);
  int result = 1;
  if (info != nullptr)
    result = info_result(cinfo, info);
  else
    decode_rows(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return result;
}

int run_file(const char* path, JpgInfo* info) {
  std::FILE* f = open_or_say(path);
  if (f == nullptr) return 0;
  const int result = run(f, nullptr, 0, info);
  std::fclose(f);
  return result;
}

}  // namespace

int jpg_info_file(const char* path, JpgInfo* info) {
  if (info == nullptr) return 0;
  return run_file(path, info);
}

int jpg_info_mem(const std::uint8_t* data, std::size_t size, JpgInfo* info) {
  if (info == nullptr || data == nullptr) return 0;
  return run(nullptr, data, size, info);
}

int jpg_decode_file(const char* path, std::uint8_t* out) {
  if (out == nullptr) return 0;
  jpg_out = out;
  jpg_out_pos = 0;
  return run_file(path, nullptr);
}

int jpg_decode_mem(const std::uint8_t* data, std::size_t size, std::uint8_t* out) {
  if (out == nullptr || data == nullptr) return 0;
  jpg_out = out;
  jpg_out_pos = 0;
  return run(nullptr, data, size, nullptr);
}
