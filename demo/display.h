#pragma once
// Display and frame presentation: one 320x240 frame buffer of 0x00RRGGBB
// words (top byte always 0), shown on a 640x480 surface with every pixel
// doubled horizontally and every second surface row left black.
// Two backends: display_sdl.cpp (SDL 1.2) and display_offline.cpp.
#include <array>
#include <cstdint>

inline constexpr int FB_WIDTH = 320;
inline constexpr int FB_HEIGHT = 240;
inline constexpr int FB_PIXELS = FB_WIDTH * FB_HEIGHT;

using FrameBuffer = std::array<uint32_t, FB_PIXELS>;
extern FrameBuffer frame_buffer;

// windowed != 0 asks for a window, 0 for full screen. 0 on success, 1 on failure.
int gfx_open(int windowed);
// Shows fb; always 0.
int gfx_present(const FrameBuffer& fb);
// 1 if a quit event is pending or Escape / the left mouse button is held.
int gfx_quit_requested(int unused = 0);
void gfx_close();

// Copies fb onto a 640x480 surface of 32-bit pixels whose rows are `pitch`
// bytes apart: frame-buffer pixel (x, y) goes to surface pixels (2x, 2y) and
// (2x+1, 2y); odd rows are not touched. Channels are placed at the given bit
// shifts (16, 8, 0 for 0x00RRGGBB); `opaque` is set in every pixel written
// (an alpha channel the surface wants full).
void gfx_copy_doubled(const FrameBuffer& fb, uint8_t* pixels, int pitch, int rshift, int gshift,
                      int bshift, uint32_t opaque = 0);

// The program-name rule: a window when the name is non-empty and ends in 'w'.
int gfx_wants_window(const char* program_name);
