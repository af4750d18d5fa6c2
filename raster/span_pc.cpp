// The perspective-correct span fillers: coordinates divided by depth are
// stepped linearly across the row and divided back every 16 pixels.
#include <cstdint>

#include "span_kernel.h"
#include "spans.h"

using namespace zel_span;

void span8_texture_zp() { perspective_fill<PCoords::texture>(Op8Texture{}); }
void span8_texture_gouraud_zp() { perspective_fill<PCoords::texture_light>(Op8TextureLight{}); }
void span8_texture_env_zp() { perspective_fill<PCoords::texture_env>(Op8TextureEnv{}); }
void span8_bump_zp() { perspective_fill<PCoords::bump>(Op8TextureEnv{}); }

void span32_texture_zp() { perspective_fill<PCoords::texture>(Op32Texture{}); }
void span32_texture_gouraud_zp() { perspective_fill<PCoords::texture_light>(Op32TextureLight{}); }
void span32_texture_multiply_zp() { perspective_fill<PCoords::texture>(Op32TextureMultiply{}); }
void span32_texture_env_zp() { perspective_fill<PCoords::texture_env>(Op32TextureEnv{}); }
void span32_bump_zp() { perspective_fill<PCoords::bump>(Op32Bump{}); }
