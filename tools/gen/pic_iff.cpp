#include "pic_iff.h"

#include <algorithm>
#include <cstring>

void pic_byterun1_pack(std::span<const uint8_t> row, std::vector<uint8_t>& out) {
  const size_t n = row.size();
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // Literal stretch: stop where a run of three begins, or at 128 bytes.
    size_t end = i;
    while (end < n && end - i < 128) {
      if (end + 2 < n && row[end] == row[end + 1] && row[end] == row[end + 2]) break;
      ++end;
    }
    if (end == i) end = i + 1;
    out.push_back(static_cast<uint8_t>(end - i - 1));
    out.insert(out.end(), row.begin() + static_cast<long>(i), row.begin() + static_cast<long>(end));
    i = end;
  }
}

std::vector<uint8_t> pic_byterun1_unpack(std::span<const uint8_t> in, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  size_t p = 0;
  while (out.size() < size && p < in.size()) {
    const int n = static_cast<int8_t>(in[p++]);
    if (n >= 0) {
      for (int k = 0; k <= n && p < in.size() && out.size() < size; ++k) out.push_back(in[p++]);
    } else if (n != -128) {
      if (p >= in.size()) break;
      const uint8_t v = in[p++];
      for (int k = 0; k < 1 - n && out.size() < size; ++k) out.push_back(v);
    }
  }
  return out;
}

long pic_find_name(std::span<const uint8_t> data, const char* name) {
  for (size_t i = 0; i + 4 <= data.size(); ++i)
    if (std::memcmp(data.data() + i, name, 4) == 0) return static_cast<long>(i);
  return -1;
}

namespace {

void put16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x >> 16);
  put16(v, x & 0xFFFF);
}

void chunk(std::vector<uint8_t>& file, const char* name, const std::vector<uint8_t>& body) {
  file.insert(file.end(), name, name + 4);
  put32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  if (body.size() & 1) file.push_back(0);  // chunks start on even offsets
}

std::vector<uint8_t> bmhd(const PicIndexed& pic) {
  std::vector<uint8_t> b;
  put16(b, static_cast<unsigned>(pic.width));
  put16(b, static_cast<unsigned>(pic.height));
  put16(b, 0);  // origin
  put16(b, 0);
  b.push_back(8);  // planes
  b.push_back(0);  // no mask
  b.push_back(1);  // ByteRun1
  b.push_back(0);
  put16(b, 0);  // transparent colour
  // Pixel aspect and page as the paint program had them: low-res pages are
  // 320 wide, and a 200-line page has the PAL 10:11 pixels.
  const bool tall = pic.height > 200;
  b.push_back(tall ? 1 : 10);
  b.push_back(tall ? 1 : 11);
  put16(b, static_cast<unsigned>(std::max(pic.width, 320)));
  put16(b, static_cast<unsigned>(std::max(pic.height, 200)));
  return b;
}

std::vector<uint8_t> chunky_body(const uint8_t* pixels, int width, int height) {
  std::vector<uint8_t> body;
  for (int y = 0; y < height; ++y)
    pic_byterun1_pack(std::span<const uint8_t>(pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width)), body);
  return body;
}

// The paint program's page state; we have nothing to say in it but its size.
std::vector<uint8_t> dpps() {
  std::vector<uint8_t> b(110, 0);
  b[1] = 1;     // version
  b[5] = 0x0E;  // page mode
  return b;
}

// Colour cycling ranges, all inactive, at the paint program's default speed.
std::vector<uint8_t> crng() {
  std::vector<uint8_t> b;
  put16(b, 0);
  put16(b, 2730);  // 16384 is 60 steps a second: this is 10
  put16(b, 0);     // not cycling
  b.push_back(0);  // first and last colour of the range
  b.push_back(0);
  return b;
}

// A thumbnail a quarter (full-screen pictures: a fifth) of the size, so that
// all chunks stay within the first 4,600 bytes; each cell takes the palette
// colour nearest the cell's mean.
int tiny_step(const PicIndexed& pic) { return pic.width >= 320 ? 5 : 4; }

std::vector<uint8_t> tiny(const PicIndexed& pic) {
  const int step = tiny_step(pic);
  const int tw = std::max(1, pic.width / step), th = std::max(1, pic.height / step);
  std::vector<uint8_t> thumb(static_cast<size_t>(tw) * th);
  for (int ty = 0; ty < th; ++ty)
    for (int tx = 0; tx < tw; ++tx) {
      int sum[3] = {0, 0, 0}, n = 0;
      for (int y = ty * step; y < std::min(ty * step + step, pic.height); ++y)
        for (int x = tx * step; x < std::min(tx * step + step, pic.width); ++x) {
          const uint8_t i = pic.pixels[static_cast<size_t>(y) * pic.width + x];
          for (int c = 0; c < 3; ++c) sum[c] += pic.palette[i * 3 + c];
          ++n;
        }
      int best = 0, best_d = 1 << 30;
      for (int i = 0; i < 256; ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) {
          const int e = pic.palette[i * 3 + c] * n - sum[c];
          d += (e / n) * (e / n);
        }
        if (d < best_d) best_d = d, best = i;
      }
      thumb[static_cast<size_t>(ty) * tw + tx] = static_cast<uint8_t>(best);
    }
  std::vector<uint8_t> b;
  put16(b, static_cast<unsigned>(tw));
  put16(b, static_cast<unsigned>(th));
  const std::vector<uint8_t> packed = chunky_body(thumb.data(), tw, th);
  b.insert(b.end(), packed.begin(), packed.end());
  return b;
}

std::vector<uint8_t> finish(std::vector<uint8_t> file) {
  const uint32_t len = static_cast<uint32_t>(file.size() - 8);
  for (int k = 0; k < 4; ++k) file[4 + k] = static_cast<uint8_t>(len >> (24 - 8 * k));
  return file;
}

// The decoders find chunks by scanning for their names, so each name must
// first appear where its chunk is.
bool names_in_place(const std::vector<uint8_t>& file, long bmhd_at, long cmap_at, long body_at) {
  return pic_find_name(file, "BMHD") == bmhd_at && pic_find_name(file, "CMAP") == cmap_at &&
         pic_find_name(file, "BODY") == body_at;
}

}  // namespace

std::vector<uint8_t> pic_write_pbm(const PicIndexed& pic) {
  std::vector<uint8_t> f;
  f.insert(f.end(), {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'P', 'B', 'M', ' '});
  const long bmhd_at = static_cast<long>(f.size());
  chunk(f, "BMHD", bmhd(pic));
  const long cmap_at = static_cast<long>(f.size());
  chunk(f, "CMAP", std::vector<uint8_t>(pic.palette.begin(), pic.palette.end()));
  chunk(f, "DPPS", dpps());
  for (int i = 0; i < 16; ++i) chunk(f, "CRNG", crng());
  chunk(f, "TINY", tiny(pic));
  const long body_at = static_cast<long>(f.size());
  chunk(f, "BODY", chunky_body(pic.pixels.data(), pic.width, pic.height));
  f = finish(std::move(f));
  if (!names_in_place(f, bmhd_at, cmap_at, body_at)) return {};
  return f;
}

std::vector<uint8_t> pic_write_ilbm(const PicIndexed& pic) {
  if (pic.width % 8 != 0) return {};
  std::vector<uint8_t> f;
  f.insert(f.end(), {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M'});
  const long bmhd_at = static_cast<long>(f.size());
  chunk(f, "BMHD", bmhd(pic));
  const long cmap_at = static_cast<long>(f.size());
  chunk(f, "CMAP", std::vector<uint8_t>(pic.palette.begin(), pic.palette.end()));
  const int bpr = pic.width / 8;
  std::vector<uint8_t> body, plane(static_cast<size_t>(bpr));
  for (int y = 0; y < pic.height; ++y) {
    const uint8_t* row = pic.pixels.data() + static_cast<size_t>(y) * pic.width;
    for (int p = 0; p < 8; ++p) {
      std::fill(plane.begin(), plane.end(), 0);
      for (int x = 0; x < pic.width; ++x)
        if (row[x] >> p & 1) plane[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      pic_byterun1_pack(plane, body);
    }
  }
  const long body_at = static_cast<long>(f.size());
  chunk(f, "BODY", body);
  f = finish(std::move(f));
  if (!names_in_place(f, bmhd_at, cmap_at, body_at)) return {};
  return f;
}
