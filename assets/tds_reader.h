#pragma once
// 3D Studio reader: the objects named in the keyframer with their meshes, one
// camera, and the keyframe tracks of the camera and of every object, read
// through the current FileOps table (a path on disk, or a registered memory
// block). mtl_write turns a file's material definitions into material text.
//
// A chunk is a 2-byte id and a 4-byte length that counts its 6 header bytes,
// then the body; numbers are little-endian, floats 4-byte IEEE, strings end
// with a zero byte. Coordinates are stored × 256, texture coordinates
// × 65,536, camera roll × 1024/360 (degrees to engine units).
//
// Lengths are checked, never trusted: a chunk must lie inside its parent and
// inside the data (the main chunk no longer than the file), counts must fit
// in their chunk before anything is allocated, and the end of the data
// (getc −1) stops every read. A length below 6, a negative count, a count the
// chunk cannot hold or a truncated file is bad data: the reader fails
// (ZEL_ERR, null or 0) after closing its handle. Single-threaded, not
// re-entrant.
#include <cstddef>

#include "file_ops.h"
#include "zelsys.h"

// Chunk ids.
inline constexpr int TDS_MAIN = 0x4D4D;
inline constexpr int TDS_EDITOR = 0x3D3D;
inline constexpr int TDS_OBJECT = 0x4000;      // name string, then sub-chunks
inline constexpr int TDS_MESH = 0x4100;
inline constexpr int TDS_VERTICES = 0x4110;    // 2-byte count, count × 3 floats
inline constexpr int TDS_FACES = 0x4120;       // 2-byte count, count × 4 words, sub-chunks
inline constexpr int TDS_FACE_MATERIAL = 0x4130;
inline constexpr int TDS_MAPPING = 0x4140;     // 2-byte count, vertex count × 2 floats
inline constexpr int TDS_MESH_MATRIX = 0x4160; // x, y, z axes and origin: 12 floats
inline constexpr int TDS_CAMERA = 0x4700;      // position, target, bank in degrees
inline constexpr int TDS_KEYFRAMER = 0xB000;
inline constexpr int TDS_KF_HEADER = 0xB00A;
inline constexpr int TDS_KF_RANGE = 0xB008;    // start frame, end frame (4-byte ints)
inline constexpr int TDS_NODE_OBJECT = 0xB002;
inline constexpr int TDS_NODE_CAMERA = 0xB003;
inline constexpr int TDS_NODE_TARGET = 0xB004;
inline constexpr int TDS_NODE_HEADER = 0xB010; // name, 2 flag words, signed parent
inline constexpr int TDS_NODE_INSTANCE = 0xB011;
inline constexpr int TDS_NODE_PIVOT = 0xB013;
inline constexpr int TDS_TRACK_POSITION = 0xB020;
inline constexpr int TDS_TRACK_ROTATION = 0xB021;
inline constexpr int TDS_TRACK_ROLL = 0xB024;
inline constexpr int TDS_MATERIAL_LIBRARY = 0x3DAA;
inline constexpr int TDS_MATERIAL = 0xAFFF;
inline constexpr int TDS_MATERIAL_NAME = 0xA000;
inline constexpr int TDS_AMBIENT = 0xA010;
inline constexpr int TDS_COLOUR_24 = 0x0012;
inline constexpr int TDS_TEXTURE_MAP = 0xA200;
inline constexpr int TDS_BUMP_MAP = 0xA230;
inline constexpr int TDS_REFLECTION_MAP = 0xA220;
inline constexpr int TDS_MAP_FILE = 0xA300;

// tds_read_track kinds: node chunk, track chunk, key record.
inline constexpr int TDS_CAMERA_POSITION = 0;  // 0xB003, 0xB020, zel_pos_key
inline constexpr int TDS_CAMERA_ROLL = 1;      // 0xB003, 0xB024, zel_roll_key
inline constexpr int TDS_TARGET_POSITION = 2;  // 0xB004, 0xB020, zel_pos_key
inline constexpr int TDS_OBJECT_POSITION = 3;  // 0xB002, 0xB020, zel_pos_key
inline constexpr int TDS_OBJECT_ROTATION = 4;  // 0xB002, 0xB021, zel_rot_key

// Nodes whose name starts with this are dummies, named by their 0xB011 chunk.
inline constexpr char TDS_DUMMY[] = "$$$DUMMY";

// ---- Chunk access (h open through the current table) ----

// Reads a 2-byte id; if it is id, reads and returns the chunk's length (the
// handle just past the header). 0 for another id (its 2 bytes stay consumed),
// a length below 6 or the end of the data.
long tds_expect_chunk(FileHandle h, int id);

// Walks the sibling chunks that start at the handle's position, never into
// their bodies, looking for id. scope is the parent's full length, header
// included, with the handle just inside the parent: the walk covers its
// scope − 6 remaining bytes. Returns the length of the first match, the handle
// just past its header; 0 when none, or when a chunk's length is below 6 or
// reaches past the scope (the walk stops there).
long tds_find_chunk(FileHandle h, int id, long scope);

// Reads a string into buf, which holds max + 1 bytes: at most max characters
// are stored, the rest read and dropped, and buf is always terminated. A zero
// byte ends the string and is consumed; a newline, carriage return or tab
// ends it and is left unread; the end of the data ends it.
void tds_read_string(FileHandle h, char* buf, int max);

// The track of kind 0–4 of the first node (of that kind's node chunk) named
// name (over 10 characters; a dummy by its instance name), searched among the
// sibling chunks in scope (as tds_find_chunk). Returns a new key array
// (std::malloc) of zel_pos_key, zel_roll_key or zel_rot_key records with the
// track's flags and key count in *flags and *count; a track of 0 keys gives a
// one-record array of zeros. Null (outputs untouched) when no such node or
// track exists, the key count is negative or more than the track holds, or
// memory runs out. The handle returns to where it was.
//   position keys: x, y, z × 256; roll: angle × 1024/360;
//   rotation: angle a (radians) about (x, y, z) becomes the angles
//   −a·x·512/π, −a·y·512/π, −a·z·512/π with the cumulative matrix of keys
//   1..this (key 0: identity). Tension, continuity and bias are kept, ease
//   values dropped.
void* tds_read_track(FileHandle h, const char* name, int* flags, int* count, int kind, long scope);

// ---- Readers (file: a path, or a block address with the memory table) ----

// tds_read_objects; if it fails, pack_read_objects.
int zel_load_objects(const char* file, zel_scene* scene);

// Appends to scene, in keyframer order, one object per object node (0xB002):
// the editor's named object of the node's name (first 10 characters) that has
// a mesh, or for a dummy node an object without geometry named by its
// instance. Each gets the node's parent number as hierarchy number, its pivot
// × 256 and zel_init_object. ZEL_ERR for a null scene, no editor or keyframer
// header, a node whose object is missing, bad data or no memory; objects added
// before stay in the scene.
int tds_read_objects(const char* file, zel_scene* scene);

// The which-th named object (from 1) with a camera chunk: its name into the
// scene's camera name, position and target × 256, roll × 1024/360. ZEL_ERR for
// which ≤ 0, a null scene, no editor or bad data; when the file has no such
// camera the scene is freed (zel_scene_free) as well.
int tds_read_camera(const char* file, int which, zel_scene* scene);

// Reads the camera's position, roll and target tracks (by the scene's camera
// name) and the frame range into the scene; ZEL_ERR when one of them is
// missing (the camera tracks are then left empty). Then gives every node of
// the scene's list its object's position and rotation tracks (releasing any
// it had); a node whose tracks cannot be read is left with none (counts 0, no
// arrays), silently. The camera's earlier arrays are not released: a scene
// copy may share them.
int tds_read_keyframes(const char* file, zel_scene* scene);

// Writes one material text line per material (0xAFFF) of a material library
// (0x3DAA) or of a 3D Studio file's editor to the file at path, or to standard
// output when path is null (left open):
//   "M: " name, tabs up to column 24, "C: r g b" (ambient colour as 24-bit),
//   then "\tT: ", "\tB: ", "\tE: " with the texture, bump and reflection map
//   file names, found only in that order; a missing field is left out.
// Returns the number of lines written; 0 when the source or the output cannot
// be opened or holds no materials; −1 when writing the output failed. Bad data ends the list (a line is written
// whole or not at all).
int mtl_write(const char* source, const char* path);

// ---- Memory entry points ----

// The readers above on the size bytes at block through the memory table; the
// block is registered for the call only (an earlier registration is put
// back). The disk table is current afterwards. ZEL_ERR when the block cannot
// be registered.
int mem_load_objects(const void* block, std::size_t size, zel_scene* scene);
int mem_read_camera(const void* block, std::size_t size, int which, zel_scene* scene);
int mem_read_keyframes(const void* block, std::size_t size, zel_scene* scene);
