#pragma once
// The arena for everything that lives as long as a scene (or a texture in the
// registry): 2 MB runs of memory advised as huge pages, from which the blocks
// built at start-up are carved: texture blocks, the meshes' arrays, nodes and
// key tracks, the depth buffer. Every 4 KB page first written costs a page
// fault of its own, several microseconds each (more under virtualisation); a
// run backed by one huge page costs one. Space is handed out in order and not reused within a run; a run
// goes back to the system when its last block is released.
#include <cstddef>

// Blocks of different lifetimes come from runs of their own: a texture kept in
// the registry does not hold on to the run of a scene that is gone.
inline constexpr int ZEL_ARENA_SCENE = 0;    // objects, their arrays, nodes, keys, depth buffer
inline constexpr int ZEL_ARENA_TEXTURE = 1;  // texture blocks

// bytes of zeroed memory at a multiple of align (a power of two, at most
// 4096) from a run of the kind given, or null when runs are not available
// for it (no support on this system, a sanitizer build, a block too large, an
// unknown kind, no memory): the caller then takes its memory from the C
// allocator.
void* zel_arena_alloc(int kind, std::size_t bytes, std::size_t align);
// Releases a block of zel_arena_alloc; any other pointer goes to std::free.
void zel_arena_free(void* p);
