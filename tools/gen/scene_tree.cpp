// The first scene: an autumn tree on a patch of fallen leaves, three grass
// stalks at its foot, and a camera that circles in, flies up through the
// crown and climbs out above it. File units: the tree is about 60 tall, its
// base at the origin, Z up. Built part by part (trunk, limbs, side branches
// and twigs, leaves where they grow, ground, camera) from one random
// generator: the parts' order is the draws' order, and every draw counts.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene_model.h"

namespace {

constexpr float kPi = 3.14159265f;

struct Limb {
  std::vector<Vec3> path;
  std::vector<float> radius;
};

Vec3 bbox_centre(const Mesh& m) {
  Vec3 lo = m.vertex.front(), hi = lo;
  for (const Vec3& v : m.vertex) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  return (lo + hi) * 0.5f;
}

// A limb grown from p along dir, bending towards up and wandering a little.
Limb grow(SceneRng& rng, Vec3 p, Vec3 dir, float len, int segments, float r0, float r1, float lift, float wander) {
  Limb l;
  dir = normalized(dir);
  for (int i = 0; i <= segments; ++i) {
    const float t = static_cast<float>(i) / segments;
    l.path.push_back(p);
    l.radius.push_back(r0 + (r1 - r0) * std::pow(t, 0.8f));
    const Vec3 jitter{rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1)};
    dir = normalized(dir + Vec3{0, 0, lift} + jitter * wander);
    p = p + dir * (len / segments);
  }
  return l;
}

// Position and direction at fraction t of a limb's path.
void along(const Limb& l, float t, Vec3& p, Vec3& d, float& r) {
  const float x = t * static_cast<float>(l.path.size() - 1);
  const int i = std::min(static_cast<int>(x), static_cast<int>(l.path.size()) - 2);
  const float f = x - static_cast<float>(i);
  p = l.path[i] + (l.path[i + 1] - l.path[i]) * f;
  d = normalized(l.path[i + 1] - l.path[i]);
  r = l.radius[i] + (l.radius[i + 1] - l.radius[i]) * f;
}

Vec3 any_perpendicular(Vec3 d) {
  return normalized(std::fabs(d.z) < 0.9f ? cross(d, Vec3{0, 0, 1}) : cross(d, Vec3{1, 0, 0}));
}

// A cluster of pointed leaves around a twig end; outward leans the leaves away
// from the trunk. Textured leaves show one leaf-sized patch of the picture each.
Mesh leaf_cluster(SceneRng& rng, Vec3 centre, Vec3 outward, int leaves, float spread, bool textured) {
  Mesh m;
  for (int k = 0; k < leaves; ++k) {
    Vec3 off;
    do off = {rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1)};
    while (dot(off, off) > 1);
    off = off * spread + outward * rng.range(0.0f, spread * 0.6f);
    off.z *= 0.75f;
    const Vec3 base = centre + off;
    const Vec3 dir =
        normalized(normalized(off + outward * 0.5f) + Vec3{rng.range(-0.6f, 0.6f), rng.range(-0.6f, 0.6f), -0.35f});
    Vec3 side = normalized(cross(dir, Vec3{rng.range(-1, 1), rng.range(-1, 1), rng.range(0.2f, 1.5f)}));
    if (length(cross(dir, side)) < 0.1f) side = any_perpendicular(dir);
    const float len = rng.range(1.5f, 2.3f), wid = len * rng.range(0.55f, 0.75f);
    const auto b = static_cast<std::uint16_t>(m.vertex.size());
    m.vertex.push_back(base);
    m.vertex.push_back(base + dir * (len * 0.38f) + side * (wid * 0.5f));
    m.vertex.push_back(base + dir * len);
    m.vertex.push_back(base + dir * (len * 0.38f) - side * (wid * 0.5f));
    if (textured) {
      const float s = rng.range(0.16f, 0.24f), u = rng.range(0.0f, 1.0f - s), v = rng.range(0.0f, 1.0f - s);
      m.uv.push_back({u + s * 0.5f, v + s});
      m.uv.push_back({u + s, v + s * 0.55f});
      m.uv.push_back({u + s * 0.5f, v});
      m.uv.push_back({u, v + s * 0.55f});
    }
    m.face.push_back({b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2)});
    m.face.push_back({b, static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 3)});
  }
  return m;
}

// A grass stalk: a thin tapering two-sided strip, curving over at the top.
Mesh stalk(Vec3 base, float height, float lean_angle, float width) {
  Mesh m;
  const int n = 7;
  const Vec3 lean{std::cos(lean_angle), std::sin(lean_angle), 0};
  const Vec3 side{-lean.y, lean.x, 0};
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / n;
    const Vec3 p = base + Vec3{0, 0, height * t} + lean * (height * 0.35f * t * t);
    const float w = width * (1 - t) + 0.02f;
    m.vertex.push_back(p - side * w);
    m.vertex.push_back(p + side * w);
  }
  for (int i = 0; i < n; ++i) {
    const auto a = static_cast<std::uint16_t>(2 * i);
    m.face.push_back({a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 3)});
    m.face.push_back({a, static_cast<std::uint16_t>(a + 3), static_cast<std::uint16_t>(a + 2)});
  }
  return m;
}

struct Builder {
  Scene scene;
  SceneRng rng{0x5359'4B53'5931ull};
  int branches = 0, ruska = 0, green = 0;

  int add(std::string name, std::string material, Mesh mesh, int parent, Vec3 origin) {
    SceneObject o;
    o.name = std::move(name);
    o.material = std::move(material);
    o.mesh = std::move(mesh);
    o.parent = parent;
    o.origin = origin;
    scene.objects.push_back(std::move(o));
    return static_cast<int>(scene.objects.size()) - 1;
  }
  // A branch sways in the wind about its base, nodding its tip up and down;
  // what grows on it sways along. The sway starts from rest at frame 0.
  int branch(const Mesh& m, const Limb& l, int parent, float amplitude) {
    char name[16];
    std::snprintf(name, sizeof name, "Oksa%02d", ++branches);
    const int id = add(name, "Material #11", m, parent, l.path.front());
    const Vec3 d = l.path.back() - l.path.front();
    const Vec3 axis = std::fabs(d.x) > std::fabs(d.y) ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    const float period = rng.range(70, 110), phase = rng.range(0, 2 * kPi);
    std::vector<RotKey>& rot = scene.objects[id].rot;
    float last = 0;
    for (int f = 0; f <= 525; f += 15) {
      const float a = amplitude * (std::sin(2 * kPi * f / period + phase) - std::sin(phase));
      rot.push_back({f, f == 0 ? 0 : a - last, axis});
      last = a;
    }
    return id;
  }
  // Most clusters have turned; about one in eight is still green.
  void leaves(Vec3 at, int parent, int count) {
    const Vec3 out = normalized(Vec3{at.x, at.y, 0} + Vec3{0, 0, 0.4f});
    const bool is_green = rng.unit() < 0.12f;
    char name[16];
    if (is_green)
      std::snprintf(name, sizeof name, "Vihrea%03d", ++green);
    else
      std::snprintf(name, sizeof name, "Lehdet%03d", ++ruska);
    add(name, is_green ? "Material #7" : "ruska", leaf_cluster(rng, at, out, count, 3.0f, !is_green), parent, at);
  }
};

// ---- The scene by part, called in the order of the random draws ----

// The trunk: a flared foot, a slight sway, tapering to a leader.
Limb trunk_path() {
  Limb trunk;
  Vec3 p{0, 0, -1.0f};
  const int n = 18;
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / n;
    trunk.path.push_back(p);
    trunk.radius.push_back(0.35f + 2.0f * std::pow(1 - t, 1.1f) + 1.6f * std::exp(-t * 22));
    p = p + Vec3{1.2f * std::sin(t * 5.1f + 0.4f) * 0.25f, 0.9f * std::cos(t * 4.3f) * 0.25f, 58.0f / n};
  }
  return trunk;
}

// The trunk's object, and the leader's own leaves.
int add_trunk(Builder& b, const Limb& trunk) {
  const Mesh trunk_mesh = make_tube(trunk.path, trunk.radius, 12);
  const int trunk_id = b.add("Runko", "Material #11", trunk_mesh, -1, bbox_centre(trunk_mesh));
  for (int k = 0; k < 6; ++k) {
    Vec3 q, d;
    float r;
    along(trunk, 0.86f + 0.028f * k, q, d, r);
    const float a = k * 2.4f;
    b.leaves(q + Vec3{std::cos(a) * 2.2f, std::sin(a) * 2.2f, 1.5f}, trunk_id, 40);
  }
  return trunk_id;
}

// Side branch j of a limb of length len, on alternating sides, with three
// twigs; leaves at its tip and at every twig's.
void add_side_branch(Builder& b, const Limb& limb, int limb_id, float len, int j) {
  SceneRng& rng = b.rng;
  Vec3 q, qd;
  float qr;
  along(limb, 0.30f + 0.16f * j, q, qd, qr);
  const Vec3 side = any_perpendicular(qd);
  const float turn = (j % 2 ? 1.0f : -1.0f) * rng.range(0.7f, 1.1f);
  const Vec3 bd = normalized(qd + rotate_about(side, qd, turn) * 0.9f + Vec3{0, 0, 0.35f});
  const float blen = len * (0.46f - 0.06f * j) + rng.range(-1.0f, 1.0f);
  const Limb sub = grow(rng, q, bd, blen, 5, qr * 0.6f, 0.07f, 0.08f, 0.18f);
  Mesh sm = make_tube(sub.path, sub.radius, 5);
  std::vector<Vec3> tips{sub.path.back()};
  for (int w = 0; w < 3; ++w) {
    Vec3 tp, td;
    float tr;
    along(sub, 0.45f + 0.18f * w, tp, td, tr);
    const Vec3 twd = normalized(td + rotate_about(any_perpendicular(td), td, rng.range(0, 2 * kPi)) * 0.9f +
                                Vec3{0, 0, 0.3f});
    const Limb twig = grow(rng, tp, twd, rng.range(2.5f, 4.0f), 3, std::max(tr * 0.7f, 0.08f), 0.03f, 0.1f, 0.2f);
    append_mesh(sm, make_tube(twig.path, twig.radius, 4));
    tips.push_back(twig.path.back());
  }
  const int sub_id = b.branch(sm, sub, limb_id, 3.5f * kPi / 180);
  for (const Vec3& tp : tips) b.leaves(tp, sub_id, 40);
}

// Limb k of seven around the trunk, on a golden-angle spiral, steeper
// higher up: leaves along its outer end, then four side branches.
void add_limb(Builder& b, const Limb& trunk, int trunk_id, int k) {
  SceneRng& rng = b.rng;
  const float h = 0.30f + 0.075f * k;
  Vec3 p, d;
  float r;
  along(trunk, h, p, d, r);
  const float az = k * 2.3999f + rng.range(-0.2f, 0.2f);
  const float el = 0.45f + 0.07f * k + rng.range(-0.08f, 0.08f);
  const Vec3 dir{std::cos(az) * std::cos(el), std::sin(az) * std::cos(el), std::sin(el)};
  const float len = 27.0f - 2.0f * k;
  const Limb limb = grow(rng, p, dir, len, 9, r * 0.55f, 0.12f, 0.05f, 0.12f);
  Mesh lm = make_tube(limb.path, limb.radius, 8);
  const int limb_id = b.branch(lm, limb, trunk_id, 1.5f * kPi / 180);
  for (float t : {0.72f, 0.86f, 1.0f}) {
    Vec3 q, qd;
    float qr;
    along(limb, t, q, qd, qr);
    b.leaves(q + Vec3{0, 0, 0.8f}, limb_id, 40);
  }
  for (int j = 0; j < 4; ++j) add_side_branch(b, limb, limb_id, len, j);
}

// The patch of fallen leaves the tree stands on, and three stalks of grass.
void add_ground(Builder& b) {
  b.add("Box01", "Material #4", make_box({-24, -24, -1.5f}, {24, 24, 0}), -1, {0, 0, -0.75f});
  const char* mats[3] = {"Material #1", "Material #2", "Material #3"};
  const Vec3 feet[3] = {{4.5f, -3.0f, 0}, {5.2f, -1.8f, 0}, {-3.8f, 4.6f, 0}};
  for (int k = 0; k < 3; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "Line%02d", k + 1);
    const Mesh m = stalk(feet[k], 6.0f + 1.5f * k, 0.8f + 2.1f * k, 0.22f);
    b.add(name, mats[k], m, -1, bbox_centre(m));
  }
}

// The flight: in from afar, round the tree, up through the crown, out above.
void set_camera(SceneCamera& camera) {
  struct Stop {
    int frame;
    float azimuth, distance, height, look;
  };
  const Stop stops[] = {
      {0, -95, 118, 10, 30},  {50, -72, 100, 13, 31},  {100, -45, 84, 17, 32}, {150, -8, 68, 20, 33},
      {200, 32, 54, 18, 34},  {250, 76, 40, 14, 36},   {300, 122, 27, 22, 40}, {350, 168, 15, 31, 46},
      {400, 214, 9, 44, 50},  {450, 262, 28, 62, 40},  {500, 318, 64, 70, 32}, {525, 340, 84, 66, 30},
  };
  camera.name = "Camera01";
  camera.lens = 35;
  for (const Stop& st : stops) {
    const float a = st.azimuth * kPi / 180;
    camera.pos.push_back({st.frame, {std::cos(a) * st.distance, std::sin(a) * st.distance, st.height}});
    // The gaze leads the flight a little.
    const float la = (st.azimuth + 25) * kPi / 180;
    camera.target.push_back({st.frame, {std::cos(la) * 3.0f, std::sin(la) * 3.0f, st.look}});
  }
  camera.roll = {{0, 0}, {250, 4}, {350, -7}, {450, 5}, {525, 0}};
}

}  // namespace

Scene build_tree_scene() {
  Builder b;
  b.scene.start = 0;
  b.scene.end = 525;
  b.scene.materials = {
      {"Material #1", {72, 130, 15}, "", "", true},    {"Material #2", {48, 165, 18}, "", "", true},
      {"Material #3", {48, 150, 15}, "", "", true},    {"Material #4", {55, 150, 15}, "ruska.jpg", "env4.lbm"},
      {"Material #7", {48, 160, 15}, "", "", true},    {"Material #11", {148, 110, 9}, "", ""},
      {"ruska", {48, 160, 15}, "ruska.jpg", "", true},
  };
  const Limb trunk = trunk_path();
  const int trunk_id = add_trunk(b, trunk);
  for (int k = 0; k < 7; ++k) add_limb(b, trunk, trunk_id, k);
  add_ground(b);
  set_camera(b.scene.camera);
  return std::move(b.scene);
}
