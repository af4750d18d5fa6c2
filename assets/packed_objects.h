#pragma once
// Packed object format: a counted list of objects with integer vertices,
// optional texture coordinates and normals and four-index faces; no keyframe
// data. The fallback of zel_load_objects when a file is no 3D Studio data.
// All numbers little-endian:
//   N                     2 bytes, unsigned: object count
//   N records:
//     index               2 bytes, must equal the record's number (0, 1, …)
//     name                10 bytes
//     flags               2 bytes: 1 or 8 must be set; 2 texture coordinates;
//                         4 normals; 8 one extra byte per vertex; 16 six
//     V, F                2 bytes each, unsigned: vertex and face counts
//     vertices            V × 3 signed 4-byte integers (stored × 256)
//     flag 2: V × 2 bytes of u, then V × 2 bytes of v, signed texels (× 256)
//     flag 4: scale S (2 bytes), V × 3 signed 2-byte normals (n·126/S)
//     extra bytes         V (flag 8) + 6·V (flag 16), skipped
//     faces               F × 4 unsigned 2-byte indices; a triangle repeats
//                         its third index in the fourth place (stored −1)
#include "zelsys.h"

// Appends every object of the file (current FileOps table) to scene with
// hierarchy number −1, through zel_init_object; mmatr stays all zero. ZEL_ERR
// when the file cannot be opened, scene is null, an index is out of order,
// flags have neither 1 nor 8, the data ends inside a record, or memory runs
// out; objects added before stay in the scene.
int pack_read_objects(const char* file, zel_scene* scene);
