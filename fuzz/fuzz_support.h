#pragma once
// Helpers the fuzz targets share.
#include <cstddef>
#include <cstdint>

#include "zelsys.h"

// The engine builds its square-root and shade tables whenever its first scene
// is set up after the last one was freed. A scene that lives for the whole
// run keeps that from happening once per input.
inline void keep_engine_started() {
  static zel_scene resident{};
  static const bool started = zel_scene_init(&resident) == ZEL_OK;
  (void)started;
}

// The input as a compiled-in block: the memory table opens nothing at a null
// address, so empty input gets a byte of its own.
inline const char* as_block(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t none = 0;
  return reinterpret_cast<const char*>(size ? data : &none);
}
