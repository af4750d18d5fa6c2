#pragma once
// A slow reference rasterizer: the same polygon set-up and pixel arithmetic
// as the real one, written as one plain loop per row with a decision per
// pixel, multiplications instead of the shade table, and the perspective
// sub-spans recomputed by pixel count. It shares only the edge steppers.
#include <cstdint>

#include "rasterizer.h"

namespace reference {

// Whether the mode can be drawn at this depth.
bool supported(int mode, int bits);

// Draws the polygon with `mode` at the current depth into zel_target and
// zel_zbuffer, reading the same state as zel_poly. Leaves the edge tables
// and zel_top_row etc. as zel_poly would.
void poly(int mode, int count, const zel_vtx* v, std::uint32_t colour);

}  // namespace reference
