#pragma once
// The compiled-in content: complete files linked in as byte arrays. Each has
// a _size companion with its length in bytes. Only module_mod is writable
// (the module loader converts its patterns in place).
#include <cstddef>
#include <cstdint>

extern "C" {
extern const uint8_t font_iff[];
extern const uint8_t opening_iff[];
extern const uint8_t closing_iff[];
extern const uint8_t mosaic_iff[];
extern const uint8_t ruska_iff[];
extern const uint8_t env2_iff[];
extern const uint8_t env4_iff[];
extern const uint8_t video_clip[];
extern uint8_t module_mod[];
extern const uint8_t scene1_3ds[];
extern const uint8_t scene2_3ds[];
extern const uint8_t material_text[];

extern const std::size_t font_iff_size;
extern const std::size_t opening_iff_size;
extern const std::size_t closing_iff_size;
extern const std::size_t mosaic_iff_size;
extern const std::size_t ruska_iff_size;
extern const std::size_t env2_iff_size;
extern const std::size_t env4_iff_size;
extern const std::size_t video_clip_size;
extern const std::size_t module_mod_size;
extern const std::size_t scene1_3ds_size;
extern const std::size_t scene2_3ds_size;
extern const std::size_t material_text_size;
}

inline constexpr int CLIP_FRAMES = 783;
inline constexpr int CLIP_FRAME_BYTES = 19200;  // 160 x 120 RGB332
