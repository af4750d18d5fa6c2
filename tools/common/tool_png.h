#pragma once
// libpng's error and warning handlers for the tools: no message of libpng's
// own; an error returns to the writer's setjmp, and the writer says which
// file could not be written.
#include <png.h>

[[noreturn]] inline void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void png_warned(png_structp, png_const_charp) {}
