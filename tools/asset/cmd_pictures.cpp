// iff2png and clip2png: pictures and footage frames as PNG files.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "commands.h"
#include "display.h"
#include "embedded.h"
#include "fx.h"
#include "iff.h"
#include "tool_io.h"
#include "tool_png.h"

namespace {

// Two subcommands that each turn one image into a PNG file: a picture file, or one frame of the
// compiled-in footage. Each checks its arguments, builds tightly packed pixel rows in memory and
// hands them to write_png, which is the shared last step. The picture command keeps indexed pixels
// and passes their palette; the footage command expands its pixels to RGB bytes and passes none.
// Pixel buffers that come from the picture reader are released with free, so they are held in
// Owned.
struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Owned = std::unique_ptr<uint8_t, FreeDeleter>;

// Writes 8-bit rows: with a palette (256 RGB triplets) one index per pixel,
// without one three bytes (R, G, B) per pixel. Prints why on any libpng or
// file error; the file appears only when complete.
bool write_png(const char* path, int width, int height, const uint8_t* pixels,
               const uint8_t* palette) {
  ToolOutput out;
  if (!tool_output_open(out, path)) {
    std::fprintf(stderr, "syksy-asset: %s\n", tool_output_failure(out).c_str());
    return false;
  }
  std::FILE* f = out.file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng error after this point jumps back here, so this branch handles both a failed creation
  // and a failed write. The null test comes first because setjmp needs a live png. Neither pointer
  // changes after setjmp, so both are still valid after the jump.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    tool_output_commit(out, false);
    std::fprintf(stderr, "syksy-asset: %s\n", tool_output_failure(out).c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  if (palette) {
    for (int i = 0; i < 256; ++i)
      colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    // The palette must be set before png_write_info, which writes it out. All 256 entries are
    // copied, so the caller's palette must hold 768 bytes however few colours are used.
    png_set_PLTE(png, info, colours, 256);
  }
  png_write_info(png, info);
  // Rows have no padding: a width of 320 gives 320 bytes with a palette and 960 without.
  const std::size_t stride = static_cast<std::size_t>(width) * (palette ? 1 : 3);
  for (int y = 0; y < height; ++y)
    png_write_row(png, pixels + static_cast<std::size_t>(y) * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (tool_output_commit(out)) return true;
  std::fprintf(stderr, "syksy-asset: %s\n", tool_output_failure(out).c_str());
  return false;
}

int fail(const char* what, const char* why) {
  std::fprintf(stderr, "syksy-asset: %s: %s\n", what, why);
  return 1;
}

}  // namespace

int asset_iff2png(int argc, char** argv) {
  ToolArgs args;
  if (!tool_split("syksy-asset: iff2png", argc, argv, {}, args)) return TOOL_USAGE;
  if (args.positional.size() != 2) return asset_usage("iff2png");
  const char* in = args.positional[0];
  const char* out = args.positional[1];
  if (!tool_input("syksy-asset", in)) return TOOL_FAILED;
  Picture pic{};
  const int result = iff_load_file(&pic, in, IFF_ALLOCATE);
  // Taken over before the result is checked, so the early returns below free the pixels too.
  Owned own(pic.pixels);
  if (result != IFF_OK) return fail(in, pic.message);
  if (pic.width == 0 || pic.height == 0) return fail(in, "the picture has no pixels");

  // A PBM picture already has one index per pixel and is written as it is. This copy then shares
  // its pixels with pic, and own_chunky stays empty so that they are freed only once.
  Picture chunky = pic;
  Owned own_chunky;
  if (pic.kind != PICTURE_PBM) {
    chunky = Picture{};
    if (iff_convert(&pic, &chunky, IFF_TO_CHUNKY | IFF_ALLOCATE) != IFF_OK)
      return fail(in, chunky.message ? chunky.message : pic.message);
    own_chunky.reset(chunky.pixels);
  }
  if (!write_png(out, chunky.width, chunky.height, chunky.pixels, chunky.palette))
    return TOOL_FAILED;
  std::printf("%s: %dx%d %s, %d planes\n", out, pic.width, pic.height,
              pic.kind == PICTURE_PBM ? "PBM" : "ILBM", pic.planes);
  return TOOL_OK;
}

int asset_clip2png(int argc, char** argv) {
  constexpr const char* kPrefix = "syksy-asset: clip2png";
  ToolArgs args;
  if (!tool_split(kPrefix, argc, argv, {}, args)) return TOOL_USAGE;
  if (args.positional.size() != 2) return asset_usage("clip2png");
  long frame = 0;
  if (!tool_integer(kPrefix, "FRAME", args.positional[0], 0, CLIP_FRAMES - 1, frame)) return TOOL_USAGE;
  const char* out = args.positional[1];
  // Frame numbers start at 0, so frame 5 needs the bytes of six frames.
  if (video_clip_size < static_cast<std::size_t>(frame + 1) * CLIP_FRAME_BYTES)
    return fail("footage", "this build holds no such frame");

  auto fb = std::make_unique<FrameBuffer>();
  fx_clip_frame(static_cast<int>(frame), video_clip, *fb);
  std::vector<uint8_t> rgb(static_cast<std::size_t>(FB_PIXELS) * 3);
  for (int i = 0; i < FB_PIXELS; ++i) {
    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7; the casts drop the rest.
    // 0x00FF8040 becomes 255, 128, 64.
    const uint32_t p = (*fb)[i];
    rgb[3 * i] = static_cast<uint8_t>(p >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(p >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(p);
  }
  if (!write_png(out, FB_WIDTH, FB_HEIGHT, rgb.data(), nullptr)) return TOOL_FAILED;
  std::printf("%s: footage frame %ld, %dx%d\n", out, frame, FB_WIDTH, FB_HEIGHT);
  return TOOL_OK;
}
