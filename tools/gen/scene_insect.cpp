// The second scene: a mosquito ("hytty") hovering with beating wings,
// dangling legs and swaying antennae, and a camera circling it once. Thirty
// frames that close on themselves: every track ends where it began. File
// units: the thorax at the origin, head towards +x, Z up. Built part by
// part (body, eyes, feelers, legs, wings, motion, camera), no randomness.
#include <cmath>
#include <cstdio>

#include "scene_model.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kFrames = 30;
constexpr float kDeg = kPi / 180;

struct Builder {
  Scene scene;

  int add(const char* name, const char* material, Mesh mesh, int parent, Vec3 origin) {
    SceneObject o;
    o.name = name;
    o.material = material;
    o.mesh = std::move(mesh);
    o.parent = parent;
    o.origin = origin;
    scene.objects.push_back(std::move(o));
    return static_cast<int>(scene.objects.size()) - 1;
  }
  // Turns object i's mesh (and origin) about a hinge.
  void pose(int i, Vec3 hinge, Vec3 axis, float angle) {
    SceneObject& o = scene.objects[i];
    for (Vec3& v : o.mesh.vertex) v = hinge + rotate_about(v - hinge, axis, angle);
    o.origin = hinge + rotate_about(o.origin - hinge, axis, angle);
  }
  // A rotation track about the object's origin: angle[k] at frame k. The
  // mesh is stored at angle[0]'s pose (posed by the caller).
  void hinge_track(int i, Vec3 axis, const std::vector<float>& angle) {
    SceneObject& o = scene.objects[i];
    o.rot.push_back({0, 0, axis});
    for (std::size_t k = 1; k < angle.size(); ++k)
      o.rot.push_back({static_cast<int>(k), angle[k] - angle[k - 1], axis});
  }
};

// amplitude · sin(2π·(k / period) + phase) for frames 0..30.
std::vector<float> wave(float amplitude, int period, float phase) {
  std::vector<float> a;
  for (int k = 0; k <= kFrames; ++k) a.push_back(amplitude * std::sin(2 * kPi * k / period + phase));
  return a;
}

// A gently curved tube from a to b bowing along bow.
Mesh curved_tube(Vec3 a, Vec3 b, Vec3 bow, float r0, float r1, int rings, int sides) {
  std::vector<Vec3> path;
  std::vector<float> radius;
  for (int i = 0; i <= rings; ++i) {
    const float t = static_cast<float>(i) / rings;
    path.push_back(a + (b - a) * t + bow * (4 * t * (1 - t)));
    radius.push_back(r0 + (r1 - r0) * t);
  }
  return make_tube(path, radius, sides);
}

// A wing: a long rounded blade from root along span, width along chord.
Mesh wing(Vec3 root, Vec3 span, Vec3 chord, float len, float width) {
  Mesh m;
  const int n = 12;
  for (int i = 0; i <= n; ++i) {
    const float s = static_cast<float>(i) / n;
    const float w = width * std::sin(kPi * std::pow(s, 0.7f) * 0.5f + kPi * 0.5f * s) * (i == n ? 0.0f : 1.0f);
    const Vec3 p = root + span * (len * s);
    m.vertex.push_back(p + chord * (w * 0.35f));
    m.vertex.push_back(p - chord * (w * 0.65f + 0.15f));
  }
  for (int i = 0; i < n; ++i) {
    const auto a = static_cast<std::uint16_t>(2 * i);
    m.face.push_back({a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 3)});
    m.face.push_back({a, static_cast<std::uint16_t>(a + 3), static_cast<std::uint16_t>(a + 2)});
  }
  return m;
}

// The abdomen: eight segments tapering to a point, hanging a little.
Mesh abdomen() {
  std::vector<Vec3> path;
  std::vector<float> radius;
  const int n = 40;
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / n;
    path.push_back({-2.5f - 21.0f * t, 0, -0.8f - 3.2f * t * t});
    const float profile = std::sin(kPi * std::min(1.0f, 0.12f + t * 1.05f)) * (1.0f - 0.35f * t);
    const float ridge = 1.0f + 0.10f * std::cos(t * 8 * 2 * kPi);
    radius.push_back(i == n ? 0.0f : 2.7f * profile * ridge + 0.15f);
  }
  return make_tube(path, radius, 14);
}

// ---- The insect by part, each object added in file order: the body (with
// the head's eyes and feelers), the legs, the wings; then the tracks that
// keep the rest alive, and the camera. ----

const Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
const char* const kBody = "HYTTY";

// The objects whose tracks are set after every part is in.
struct Parts {
  int thorax, head, abdomen;
  int antenna[2];
};

void add_eyes(Builder& b, int head) {
  for (int side = 0; side < 2; ++side) {
    const Vec3 c{7.2f, side ? -1.75f : 1.75f, 1.5f};
    b.add(side ? "EyeR" : "EyeL", "BLACK PLSTC", make_ellipsoid(c, X, Y, Z, 1.7f, 1.05f, 1.8f, 7, 10), head, c);
  }
}

// The antennae, with whorls of fine hairs, and the proboscis.
void add_feelers(Builder& b, Parts& parts) {
  for (int side = 0; side < 2; ++side) {
    const float sy = side ? -1.0f : 1.0f;
    const Vec3 root{8.6f, 0.7f * sy, 2.4f};
    Mesh m = curved_tube(root, {15.5f, 4.0f * sy, 8.5f}, {0.6f, 0.4f * sy, 1.2f}, 0.32f, 0.06f, 8, 5);
    for (int w = 1; w <= 6; ++w) {
      const float t = w / 7.0f;
      const Vec3 at = root + (Vec3{15.5f, 4.0f * sy, 8.5f} - root) * t + Vec3{0.6f, 0.4f * sy, 1.2f} * (4 * t * (1 - t));
      for (int h = 0; h < 5; ++h) {
        const float a = h * 2 * kPi / 5 + w;
        const Vec3 d = normalized(Vec3{0.2f, std::cos(a), std::sin(a)});
        append_mesh(m, make_tube({at, at + d * (1.6f - 0.15f * w)}, {0.07f, 0.0f}, 3));
      }
    }
    parts.antenna[side] = b.add(side ? "AntennaR" : "AntennaL", kBody, m, parts.head, root);
  }
  b.add("Proboscis", kBody, curved_tube({8.9f, 0, -0.2f}, {17.5f, 0, -5.0f}, {0.3f, 0, 0.8f}, 0.38f, 0.1f, 8, 6),
        parts.head, {8.9f, 0, -0.2f});
}

// Thorax, neck and head with what the head carries, then the abdomen.
void add_body(Builder& b, Parts& parts) {
  parts.thorax = b.add("Thorax", kBody, make_ellipsoid({0, 0, 0}, X, Y, Z, 4.6f, 3.5f, 4.0f, 12, 18), -1, {0, 0, 0});
  b.add("Neck", kBody, make_ellipsoid({4.6f, 0, 0.6f}, X, Y, Z, 1.5f, 1.2f, 1.2f, 6, 10), parts.thorax,
        {4.6f, 0, 0.6f});
  const Vec3 head_c{6.9f, 0, 1.0f};
  parts.head =
      b.add("Head", kBody, make_ellipsoid(head_c, X, Y, Z, 2.5f, 2.4f, 2.3f, 10, 14), parts.thorax, {5.0f, 0, 0.8f});
  add_eyes(b, parts.head);
  add_feelers(b, parts);
  parts.abdomen = b.add("Abdomen", kBody, abdomen(), parts.thorax, {-2.5f, 0, -0.8f});
}

// Legs: femur from the hip, tibia and foot from the knee, hanging in flight.
void add_legs(Builder& b, int thorax) {
  const char* femur_names[6] = {"FemurL1", "FemurR1", "FemurL2", "FemurR2", "FemurL3", "FemurR3"};
  const char* tibia_names[6] = {"TibiaL1", "TibiaR1", "TibiaL2", "TibiaR2", "TibiaL3", "TibiaR3"};
  const Vec3 femur_dir[3] = {{0.75f, 0.55f, -0.45f}, {0.05f, 0.9f, -0.5f}, {-0.7f, 0.6f, -0.4f}};
  const Vec3 tibia_dir[3] = {{0.55f, 0.25f, -0.85f}, {-0.05f, 0.4f, -0.95f}, {-0.6f, 0.2f, -0.8f}};
  for (int pair = 0; pair < 3; ++pair)
    for (int side = 0; side < 2; ++side) {
      const float sy = side ? -1.0f : 1.0f;
      const Vec3 hip{2.0f - 2.0f * pair, 1.5f * sy, -2.6f};
      const Vec3 fd = normalized({femur_dir[pair].x, femur_dir[pair].y * sy, femur_dir[pair].z});
      const Vec3 knee = hip + fd * 8.5f;
      const Vec3 td = normalized({tibia_dir[pair].x, tibia_dir[pair].y * sy, tibia_dir[pair].z});
      const Vec3 foot = knee + td * 15.0f;
      const int i = pair * 2 + side;
      const int femur = b.add(femur_names[i], kBody, curved_tube(hip, knee, {0, 0, 0.6f}, 0.62f, 0.45f, 6, 7), thorax, hip);
      const int tibia = b.add(tibia_names[i], kBody,
                              curved_tube(knee, foot, fd * 1.2f, 0.45f, 0.12f, 8, 6), femur, knee);
      const std::vector<float> swing = wave(7 * kDeg, 10, pair * 2.1f + side * kPi);
      const std::vector<float> bend = wave(9 * kDeg, 10, pair * 2.1f + side * kPi + 1.2f);
      b.pose(femur, hip, Y, swing[0]);
      b.pose(tibia, hip, Y, swing[0]);
      b.pose(tibia, b.scene.objects[tibia].origin, Y, bend[0]);
      b.hinge_track(femur, Y, swing);
      b.hinge_track(tibia, Y, bend);
    }
}

// Wings beat once every two frames: up on even frames, down on odd ones.
void add_wings(Builder& b, int thorax) {
  for (int side = 0; side < 2; ++side) {
    const float sy = side ? -1.0f : 1.0f;
    const Vec3 root{1.0f, 2.2f * sy, 3.0f};
    const Vec3 span = normalized({-0.45f, sy, 0.05f});
    const Vec3 chord = normalized(cross(span, Z)) * sy * -1.0f;
    const int w = b.add(side ? "WingR" : "WingL", "WHITE GLASS", wing(root, span, chord, 20.0f, 4.4f), thorax, root);
    const Vec3 axis = X * sy;
    std::vector<float> beat;
    for (int k = 0; k <= kFrames; ++k) beat.push_back(k % 2 ? -38 * kDeg : 28 * kDeg);
    b.pose(w, root, axis, beat[0]);
    b.hinge_track(w, axis, beat);
  }
}

// Slow life in the rest of the body: the head turning, the antennae and the
// abdomen swaying, the thorax nodding and bobbing.
void add_slow_life(Builder& b, const Parts& parts) {
  b.hinge_track(parts.head, Z, wave(5 * kDeg, 30, 0));
  b.hinge_track(parts.antenna[0], Z, wave(8 * kDeg, 15, 0));
  b.hinge_track(parts.antenna[1], Z, wave(8 * kDeg, 15, kPi));
  b.hinge_track(parts.abdomen, Y, wave(4 * kDeg, 15, 0));
  b.hinge_track(parts.thorax, Y, wave(3 * kDeg, 30, 0));
  for (int k = 0; k <= kFrames; ++k)
    b.scene.objects[parts.thorax].pos.push_back({k, {0, 0, 0.8f * std::sin(2 * kPi * k / 15)}});
}

// Camera: once round the insect, rising and sinking twice; two lights.
void set_camera_and_lights(Scene& s) {
  s.camera.name = "Camera01";
  for (int k = 0; k <= kFrames; k += 2) {
    const float a = (-55.0f + 360.0f * k / kFrames) * kDeg;
    const float dist = 60.0f - 6.0f * std::cos(4 * kPi * k / kFrames);
    const float h = 6.0f + 9.0f * std::sin(4 * kPi * k / kFrames);
    s.camera.pos.push_back({k, {-3.0f + std::cos(a) * dist, std::sin(a) * dist, h}});
  }
  s.camera.target = {{0, {-3.0f, 0, -6.5f}}};
  s.camera.roll = {{0, 0}};
  s.lights = {{"Light01", {60, -40, 70}, {1, 1, 1}}, {"Light02", {-50, 55, 20}, {0.5f, 0.5f, 0.6f}}};
}

}  // namespace

Scene build_insect_scene() {
  Builder b;
  b.scene.start = 0;
  b.scene.end = kFrames;
  b.scene.materials = {
      {"BLACK PLSTC", {4, 4, 4}, "", "", true},
      {"WHITE GLASS", {162, 160, 162}, "", "", true},
      {kBody, {42, 32, 26}, "", "env2.lbm"},
  };
  Parts parts{};
  add_body(b, parts);
  add_legs(b, parts.thorax);
  add_wings(b, parts.thorax);
  add_slow_life(b, parts);
  set_camera_and_lights(b.scene);
  return std::move(b.scene);
}
