#pragma once
// Material description text: one line per material,
//   "M: " name { tab+ field } newline
// with the fields "C: r g b" (colour, decimal), "T: picture" (texture map),
// "E: picture" (environment map) and "B: picture" (bump map). The list ends at
// the first line not starting with "M: " (by convention an empty line).
// Names compare over 16 characters; picture names keep 13 characters.
//   C: colour = ((r·256) + g)·256 + b, numbers of at most 3 digits that
//      count, not clipped (1 256 0 gives 0x020000)
//   T: texture, 32 bits; type = (type AND ZEL_ENV) OR ZEL_TEXTURE
//   E: env, 32 bits;     type = (type AND ZEL_TEXTURE) OR ZEL_ENV
//   B: bump, 8 bits;     type = ZEL_BUMP
// Pictures come from zel_get_texture: the registry first, else a disk file.
#include <cstddef>

#include "zelsys.h"

// Applies to every object of scene that has no map yet the first line naming
// its material; an object named in no line keeps its colour and type. Each
// map an object takes holds one registry reference (a replaced map of the same
// letter gives its reference back). The text is opened through the current
// FileOps table. 0 when every named picture was available; 1 when scene is
// null, the text cannot be opened, or some picture could not be loaded or
// registered (that object lacks the map, the rest is still applied).
int mtl_read(const char* text, zel_scene* scene);

// mtl_read on the size bytes at text through the memory table. The block is
// registered with that size for the call only (an earlier registration of
// the address comes back afterwards); the disk table is current afterwards.
int mem_read_materials(const void* text, std::size_t size, zel_scene* scene);
