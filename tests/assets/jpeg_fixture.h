#pragma once
// JPEG images made at test time with libjpeg's compressor, and a scratch
// directory for files the disk readers open.
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace jpeg_fixture {

using Bytes = std::vector<std::uint8_t>;

// Compresses w × h pixels of `components` (1 grey, 3 RGB) bytes each at the
// given quality (100 keeps flat colours within a step or two).
inline Bytes compress(const Bytes& pixels, int w, int h, int components, int quality = 100) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // No chroma subsampling: flat colour blocks decode close to their values.
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  auto stride = static_cast<std::size_t>(w * components);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(pixels.data() + c.next_scanline * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes result(out, out + size);
  std::free(out);
  return result;
}

// A w × h image of one flat RGB colour.
inline Bytes flat_rgb(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Bytes px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b});
  return px;
}

inline void write_file(const std::string& path, const Bytes& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// A fresh directory made current for the test's life; the old one comes back
// and the directory goes away afterwards.
struct ScratchDir {
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::path dir;
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "syksy-assets-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) dir = tmpl;
    std::filesystem::current_path(dir);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

}  // namespace jpeg_fixture
