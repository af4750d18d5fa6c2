// Vector helpers, the generator and the mesh builders of the scenes.
#include <algorithm>
#include <cmath>
#include <utility>

#include "scene_model.h"

// Provides vector arithmetic, a seeded generator and builders that turn simple shapes into indexed
// triangle meshes. The builders rest on the vector helpers and keep no state between calls;
// append_mesh joins their results by shifting face indices. Those indices are 16-bit, so a mesh,
// joined parts included, must stay within 65536 vertices. SceneRng does hold state: each draw
// advances it, so the order of calls decides the values.
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 normalized(Vec3 a) {
  const float l = length(a);
  return l > 0 ? a * (1.0f / l) : Vec3{0, 0, 1};
}

// Rodrigues' formula, which needs a unit axis. With v = (1, 0, 0), the z axis and a quarter turn,
// c is 0 and s is 1, leaving cross(axis, v) = (0, 1, 0).
Vec3 rotate_about(Vec3 v, Vec3 axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return v * c + cross(axis, v) * s + axis * (dot(axis, v) * (1 - c));
}

void append_mesh(Mesh& dst, const Mesh& src) {
  // Decided before the vertices are inserted, since an empty dst has no uv yet still takes src's.
  const bool uv = !src.uv.empty() && (dst.vertex.empty() || !dst.uv.empty());
  if (!uv) dst.uv.clear();
  // Taken before the insert: with 4 vertices in dst, src's face {0, 1, 2} becomes {4, 5, 6}.
  const auto base = static_cast<std::uint16_t>(dst.vertex.size());
  dst.vertex.insert(dst.vertex.end(), src.vertex.begin(), src.vertex.end());
  if (uv) dst.uv.insert(dst.uv.end(), src.uv.begin(), src.uv.end());
  for (const auto& f : src.face)
    dst.face.push_back({static_cast<std::uint16_t>(f[0] + base), static_cast<std::uint16_t>(f[1] + base),
                        static_cast<std::uint16_t>(f[2] + base)});
}

std::uint32_t SceneRng::next() {
  // The output comes from the old state; the multiplication wraps modulo 2^64 by design.
  const std::uint64_t old = state;
  state = old * 6364136223846793005ull + 1442695040888963407ull;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
  const auto rot = static_cast<std::uint32_t>(old >> 59);
  // Rotates right by the top five state bits. The mask turns the left shift for rot = 0 into 0, as
  // shifting 32 bits by 32 is undefined.
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}
// Keeps 24 bits, which a float holds exactly, so the largest result is 16777215/16777216 and never
// rounds up to 1.
float SceneRng::unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
float SceneRng::range(float lo, float hi) { return lo + (hi - lo) * unit(); }

// Needs a radius for each path point. Five points, six sides and a zero last radius give 4 rings
// and an apex: 25 vertices, 42 faces. The start stays open.
Mesh make_tube(const std::vector<Vec3>& path, const std::vector<float>& radius, int sides) {
  Mesh m;
  const int n = static_cast<int>(path.size());
  if (n < 2) return m;
  // Frames carried along the path without twisting.
  Vec3 t0 = normalized(path[1] - path[0]);
  // A nearly vertical tangent is almost parallel to z and would give a vanishing cross product, so
  // x takes over.
  Vec3 nrm = std::fabs(t0.z) < 0.9f ? normalized(cross(t0, Vec3{0, 0, 1})) : normalized(cross(t0, Vec3{1, 0, 0}));
  const bool tip = radius[n - 1] <= 0;
  const int rings = tip ? n - 1 : n;
  for (int i = 0; i < rings; ++i) {
    const Vec3 t = normalized(path[std::min(i + 1, n - 1)] - path[std::max(i - 1, 0)]);
    // Removes only the part of the previous normal that lies along the new tangent, so vertex j
    // stays lined up from ring to ring.
    nrm = normalized(nrm - t * dot(nrm, t));
    const Vec3 b = cross(t, nrm);
    for (int j = 0; j < sides; ++j) {
      const float a = 6.2831853f * j / sides;
      m.vertex.push_back(path[i] + (nrm * std::cos(a) + b * std::sin(a)) * radius[i]);
    }
  }
  // The modulo joins the last side to vertex 0 of the same ring, without a duplicate seam vertex.
  auto at = [&](int r, int j) { return static_cast<std::uint16_t>(r * sides + (j % sides)); };
  for (int r = 0; r + 1 < rings; ++r)
    for (int j = 0; j < sides; ++j) {
      m.face.push_back({at(r, j), at(r, j + 1), at(r + 1, j + 1)});
      m.face.push_back({at(r, j), at(r + 1, j + 1), at(r + 1, j)});
    }
  if (tip) {
    const auto apex = static_cast<std::uint16_t>(m.vertex.size());
    m.vertex.push_back(path[n - 1]);
    for (int j = 0; j < sides; ++j) m.face.push_back({at(rings - 1, j), at(rings - 1, j + 1), apex});
  }
  return m;
}

// Needs at least 2 rings, as both poles connect to ring 1 or ring rings - 1. Four rings and six
// segments give 3 circles of 6 plus two poles, 20 vertices.
Mesh make_ellipsoid(Vec3 c, Vec3 ax, Vec3 ay, Vec3 az, float rx, float ry, float rz, int rings, int segments) {
  Mesh m;
  m.vertex.push_back(c + az * rz);
  for (int r = 1; r < rings; ++r) {
    const float th = 3.14159265f * r / rings;
    for (int j = 0; j < segments; ++j) {
      const float ph = 6.2831853f * j / segments;
      m.vertex.push_back(c + ax * (rx * std::sin(th) * std::cos(ph)) + ay * (ry * std::sin(th) * std::sin(ph)) +
                         az * (rz * std::cos(th)));
    }
  }
  m.vertex.push_back(c - az * rz);
  const auto bottom = static_cast<std::uint16_t>(m.vertex.size() - 1);
  // Index 0 is the top pole, so ring 1 starts at 1 and, with six segments, ring 2 at 7.
  auto at = [&](int r, int j) { return static_cast<std::uint16_t>(1 + (r - 1) * segments + (j % segments)); };
  for (int j = 0; j < segments; ++j) m.face.push_back({0, at(1, j), at(1, j + 1)});
  for (int r = 1; r + 1 < rings; ++r)
    for (int j = 0; j < segments; ++j) {
      m.face.push_back({at(r, j), at(r + 1, j), at(r + 1, j + 1)});
      m.face.push_back({at(r, j), at(r + 1, j + 1), at(r, j + 1)});
    }
  for (int j = 0; j < segments; ++j) m.face.push_back({at(rings - 1, j), bottom, at(rings - 1, j + 1)});
  // A left-handed frame mirrors the surface: turn the faces back outwards.
  if (dot(cross(ax, ay), az) < 0)
    for (auto& f : m.face) std::swap(f[1], f[2]);
  return m;
}

// Corners are repeated per side, 24 vertices in all, because each side needs its own uv. lo must
// be below hi on each axis for the faces to look outwards.
Mesh make_box(Vec3 lo, Vec3 hi) {
  Mesh m;
  const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                     {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  // Each side counter-clockwise seen from outside.
  const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& s : sides) {
    const auto b = static_cast<std::uint16_t>(m.vertex.size());
    for (int k = 0; k < 4; ++k) {
      m.vertex.push_back(c[s[k]]);
      m.uv.push_back({uv[k][0], uv[k][1]});
    }
    m.face.push_back({b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2)});
    m.face.push_back({b, static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 3)});
  }
  return m;
}
