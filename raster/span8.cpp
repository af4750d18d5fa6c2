// The 8-bit span fillers: palette indices, lighting and combining by index
// addition modulo 256.
#include <cstdint>

#include "span_kernel.h"
#include "spans.h"

using namespace zel_span;

// Each filler fixes at compile time which values a row steps and which operation writes its
// pixels; the polygon, textures and target are read from the zel_ globals on each call.
void span8_flat() { flat_fill<std::uint8_t>(static_cast<std::uint8_t>(zel_flat_colour)); }

// Gouraud rows starting in the last column and running past it are dropped.
void span8_gouraud() { affine_fill<Coords::none, Shade::index_colour, Depth::none, 2>(Op8Light{}); }

void span8_texture() { affine_fill<Coords::t8, Shade::none, Depth::none, 1>(Op8Texture{}); }

void span8_texture_gouraud() {
  affine_fill<Coords::t16, Shade::index, Depth::none, 1>(Op8TextureLight{});
}

void span8_texture_env() { affine_fill<Coords::packed, Shade::none, Depth::none, 1>(Op8TextureEnv{}); }

// The key tests the slot-1 texel, not the sum: 200 + 56 wraps to 0 and is still written.
void span8_texture_env_keyed() {
  affine_fill<Coords::packed, Shade::none, Depth::none, 1>(Op8TextureEnvKeyed{});
}

void span8_bump() { affine_fill<Coords::bump, Shade::none, Depth::none, 1>(Op8TextureEnv{}); }

// Depth steps over the exact width: x from 2.5 to 6.25 divides by 3.75, not 4.
void span8_flat_z() { affine_fill<Coords::none, Shade::none, Depth::exact, 1>(Op8Flat{}); }

// With margin 2 and width 320, a row from column 319 past the edge is dropped.
void span8_gouraud_z() { affine_fill<Coords::none, Shade::index_colour, Depth::whole, 2>(Op8Light{}); }

void span8_texture_z() { affine_fill<Coords::t16, Shade::none, Depth::whole, 1>(Op8Texture{}); }

void span8_texture_env_z() {
  affine_fill<Coords::packed, Shade::none, Depth::whole, 1>(Op8TextureEnv{});
}

// The height map is read only where the new depth exceeds the stored one.
void span8_bump_z() { affine_fill<Coords::bump, Shade::none, Depth::whole, 1>(Op8TextureEnv{}); }
