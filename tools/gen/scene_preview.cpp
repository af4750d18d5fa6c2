// syksy-scene-preview DATA_DIR SCENE OUT.png T...: sets up scene 1 or 2 from
// the generated files the way the demo does, draws it at each time value T
// (the values the demo passes to its scene frame calls) over a footage frame
// tinted like the demo's, and writes the frames side by side, four to a row.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "material.h"
#include "tds_reader.h"
#include "texture_loader.h"
#include "zelsys.h"

namespace {

// Loads one scene and its pictures, then for each requested time fills a shared 320 × 240 buffer
// with footage, poses the scene, renders over it and copies the result into a contact sheet that
// is written as a PNG. The buffer is the render target throughout, so each frame must be copied
// out before the next background overwrites it. Scene setup happens once; only the animation time,
// the background and, for scene 1, the shade range are set again per frame.
constexpr int W = 320, H = 240;

// A file that cannot be opened and an empty one both give an empty vector, so callers learn of a
// missing file only from what they do with the bytes.
std::vector<std::uint8_t> slurp(const std::string& path) {
  std::vector<std::uint8_t> b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  return b;
}

// Takes pixels packed as 0xRRGGBB, row by row from the top. Returns false if the file cannot be
// opened or libpng reports an error.
bool write_png(const std::string& path, const std::vector<std::uint32_t>& px, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng's default error handler jumps back here, so this must be set before the calls that
  // write.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = px[static_cast<std::size_t>(y) * w + x];
      // The casts keep the low byte of each shift: 0x102030 is written as 10, 20, 30 in
      // hexadecimal, and the top byte is dropped.
      row[x * 3] = static_cast<png_byte>(p >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// Registers a picture under the name given here rather than its file name: ruska.lbm becomes
// ruska.jpg, as the tree's materials call it. A picture that does not load is skipped and the run
// goes on.
Texture named_texture(const std::vector<std::uint8_t>& pic, const char* name) {
  Texture t = mem_load_texture(pic.data(), pic.size(), 32);
  if (t) {
    std::strncpy(zel_texture_name(t), name, ZEL_TEXNAME - 1);
    zel_add_texture(t);
  }
  return t;
}

// A footage frame doubled to 320 × 240: blue only (scene 1) or grey from green (scene 2).
void background(const std::vector<std::uint8_t>& clip, int frame, int scene, std::uint32_t* fb) {
  // A frame is 160 × 120 pixels of one byte each, 19200 bytes.
  const std::size_t base = static_cast<std::size_t>(frame) * 19200;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // A frame that does not fit wholly in the clip is drawn black. Halving x and y makes each
      // source pixel a 2 × 2 block.
      const std::uint8_t b = base + 19200 <= clip.size() ? clip[base + (y / 2) * 160 + x / 2] : 0;
      // Stretches the 3, 3 and 2 bit fields to 0..255. A byte of 0x93 has green 4 and blue 3, so
      // scene 1 gets 0x0000FF and scene 2 the grey 0x919191.
      const std::uint32_t r8 = (b >> 5) * 255 / 7, g8 = ((b >> 2) & 7) * 255 / 7, b8 = (b & 3) * 255 / 3;
      fb[y * W + x] = scene == 1 ? b8 : (g8 << 16 | g8 << 8 | g8);
      (void)r8;
    }
}

}  // namespace

int main(int argc, char** argv) {
  static const char kUsage[] =
      "usage: syksy-scene-preview DATA_DIR 1|2 OUT.png T...\n"
      "  draws scene 1 (the tree) or 2 (the insect) from DATA_DIR at each time T\n"
      "  (ticks of 1/70 s) into one contact sheet, four frames a row\n";
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    // Flushing first lets a failed write of the help text show in the exit code.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  if (argc < 5) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const int which = std::atoi(argv[2]);
  const auto file = slurp(dir + (which == 1 ? "/scene1.3ds" : "/scene2.3ds"));
  const auto material = slurp(dir + "/material.txt");
  const auto clip = slurp(dir + "/footage.rgb332");
  static std::uint32_t fb[W * H];
  zel_scene master{}, work{};
  zel_scene_init(&master);
  zel_scene_copy(&work, &master);
  zel_scene_set_viewport(&work, W, H, 32);
  work.target = fb;
  // The comma expression prints which step failed and returns 1.
  if (mem_read_camera(file.data(), file.size(), 1, &work) != ZEL_OK) return std::puts("camera"), 1;
  // Replaces the value left there by the camera read, so it has to come after it.
  work.camera[2] = 390.0f;
  if (mem_load_objects(file.data(), file.size(), &master) != ZEL_OK) return std::puts("objects"), 1;
  if (mem_read_keyframes(file.data(), file.size(), &work) != ZEL_OK) return std::puts("keyframes"), 1;
  if (which == 1) {
    named_texture(slurp(dir + "/ruska.lbm"), "ruska.jpg");
    named_texture(slurp(dir + "/env4.lbm"), "env4.lbm");
  } else {
    named_texture(slurp(dir + "/env2.lbm"), "env2.lbm");
  }
  mem_read_materials(material.data(), material.size(), &master);
  zel_scene_rewind(&work);
  int objects = 0, faces = 0;
  while (zel_obj* o = zel_scene_next(&work)) {
    ++objects;
    faces += o->faces;
    if (which == 1) {
      // The trunk and branches carry this material; as Gouraud objects they miss the addition
      // below, which matches the plain texture and flat types only.
      if (std::strcmp(o->material, "Material #11") == 0) o->type = ZEL_GOURAUD;
      if (o->type == ZEL_TEXTURE || o->type == ZEL_FLAT) o->type += ZEL_ANATAUS;
    } else if (o->type == ZEL_FLAT) {
      o->type = ZEL_FLAT + ZEL_ANATAUS + ZEL_TRANSPARENT;
    }
  }
  if (which == 2) {
    zel_scene_depth_buffer(&work, 1);
    zel_set_shade_range(160, 96);
  }
  std::printf("%d objects, %d faces, frames %d..%d\n", objects, faces, work.tracks.start, work.tracks.end);

  // Six times give 4 columns and 2 rows, a sheet of 1280 × 480; cells without a frame stay zero,
  // which is black.
  const int n = argc - 4, cols = std::min(n, 4), rows = (n + 3) / 4;
  std::vector<std::uint32_t> sheet(static_cast<std::size_t>(cols) * W * rows * H);
  for (int k = 0; k < n; ++k) {
    const int t = std::atoi(argv[4 + k]);
    // The footage repeats after 783 frames. At t = 300 scene 1 shows frame 900 % 783 = 117, while
    // scene 2 shows 1275 % 783 = 492.
    background(clip, which == 1 ? (t * 3) % 783 : (t * 17 / 4) % 783, which, fb);
    if (which == 1) {
      zel_set_shade_range(96, 160);
      // Ten ticks make one keyframe, so t = 100 poses the tree at keyframe 10.
      zel_scene_animate(&work, static_cast<float>(t) * 0.1f);
    } else {
      // Three ticks make one keyframe here and the motion restarts every 300 ticks, so t = 330
      // looks like t = 30, keyframe 10.
      zel_scene_animate(&work, static_cast<float>(t % 300) * 0.33333334f);
    }
    zel_scene_render(&work);
    std::printf("t=%d: %d faces listed\n", t, viz_face);
    // Copied row by row because a sheet row spans all columns: frame k = 5 starts at row 240,
    // column 320.
    for (int y = 0; y < H; ++y)
      std::memcpy(&sheet[(static_cast<std::size_t>(k / 4) * H + y) * cols * W + (k % 4) * W], &fb[y * W],
                  W * sizeof(std::uint32_t));
  }
  return write_png(argv[3], sheet, cols * W, rows * H) ? 0 : 1;
}
