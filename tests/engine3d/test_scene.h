#pragma once
// The small scene the frame fixtures show: a textured cube turning on a
// rotation track, a Gouraud pyramid beside it and a flat ground strip that
// reaches behind the camera (so polygons are clipped at the near plane),
// seen from a camera flying along a three-key track.
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int FRAME_W = 160;
inline constexpr int FRAME_H = 100;

// Renders the scene at percent of its range into a fresh frame: FRAME_W ×
// FRAME_H pixels, one byte each at depth 8, 0x00RRGGBB words at depth 32.
// Returns the frame's bytes (native order), or empty on failure.
std::vector<std::uint8_t> render_test_frame(int depth, bool zbuffer, float percent);

// The fixture file of one variant, e.g. "frame32z.ppm".
std::string fixture_name(int depth, bool zbuffer);
// Binary PGM (depth 8: palette indices as grey) or PPM (depth 32) of a frame.
std::vector<std::uint8_t> encode_fixture(int depth, const std::vector<std::uint8_t>& frame);

inline constexpr float FIXTURE_PERCENT = 40.0f;
