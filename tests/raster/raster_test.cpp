// Scan conversion, selection and the fillers' edge cases, one fact per test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "fixture.h"
#include "rasterizer.h"

namespace {

using fixture::Canvas;

// A vertex at pixel (x, y) with the other words given in their own units
// (texels, light level, depth); stored × 256 as the rasterizer reads them.
zel_vtx vtx(float x, float y, float u = 0, float v = 0, float i = 0, float z = 256, float eu = 0, float ev = 0) {
  // The z argument goes in unscaled, so its default of 256 gives a depth value 256 / z of 1. Mind
  // the argument order: i and z are passed before eu and ev but stored after them.
  return {x * 256, y * 256, u * 256, v * 256, eu * 256, ev * 256, i * 256, z};
}

// The rasterizer keeps its state in globals, so this fixture resets what one test could leave for
// the next. A test that draws must select its own mode and install the textures that mode reads.
class Raster : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::init_tables();
    // Mode 0 is refused, and a refusal puts the current slot at −1, so no selection leaks in from
    // the test before.
    zel_set_filltype(0);
    // Earlier tests install pointers into their own local vectors, which no longer exist by now.
    for (int slot = 1; slot <= 3; ++slot) zel_set_texture(nullptr, slot);
  }
  // A failed ASSERT_EQ returns from this helper alone. The calling test carries on with no filler
  // selected, and the failure is still recorded.
  void select(int mode) { ASSERT_EQ(zel_set_filltype(mode), ZEL_OK) << std::hex << mode; }
};

// Good values are set once, and the refused calls after them must leave all three globals as they
// were. The upper limits are probed one step outside, at 641 and 481, and then 640 × 480 is
// accepted.
TEST_F(Raster, ViewportRejectsOutOfRangeArguments) {
  ASSERT_EQ(zel_set_viewport(320, 240, 32), ZEL_OK);
  EXPECT_EQ(zel_set_viewport(641, 200, 32), ZEL_ERR);
  EXPECT_EQ(zel_set_viewport(320, 0, 32), ZEL_ERR);
  EXPECT_EQ(zel_set_viewport(0, 200, 32), ZEL_ERR);
  EXPECT_EQ(zel_set_viewport(320, 481, 32), ZEL_ERR);
  EXPECT_EQ(zel_set_viewport(320, 240, 7), ZEL_ERR);
  EXPECT_EQ(zel_width, 320);
  EXPECT_EQ(zel_height, 240);
  EXPECT_EQ(zel_bits, 32);
  EXPECT_EQ(zel_set_viewport(640, 480, 8), ZEL_OK);
  EXPECT_EQ(zel_bits, 8);
}

// A null target is refused and the earlier pair of pointers stays. A null z buffer beside a real
// target is accepted, and it replaces the old pointer instead of keeping it.
TEST_F(Raster, BuffersNeedATarget) {
  std::uint8_t target[16];
  float z[16];
  ASSERT_EQ(zel_set_buffers(target, z), ZEL_OK);
  EXPECT_EQ(zel_set_buffers(nullptr, nullptr), ZEL_ERR);
  EXPECT_EQ(zel_target, target);
  EXPECT_EQ(zel_tell_zbuffer(), z);
  ASSERT_EQ(zel_set_buffers(target, nullptr), ZEL_OK);
  EXPECT_EQ(zel_tell_zbuffer(), nullptr);
}

// Slots count from one while the array counts from zero, so slot 3 lands in entry 2. The calls
// with 0 and 4 come last, so a slot number clamped into range would overwrite a with b in entry 0
// and fail the test.
TEST_F(Raster, TextureSlotsOneToThreeOnly) {
  static const std::uint8_t a[1] = {}, b[1] = {};
  zel_set_texture(a, 1);
  zel_set_texture(b, 3);
  zel_set_texture(b, 0);
  zel_set_texture(b, 4);
  EXPECT_EQ(zel_textures[0], a);
  EXPECT_EQ(zel_textures[2], b);
}

// The buffer is first filled with 3, so a cell the clear misses shows up. The 7 × 5 viewport has
// 35 cells, a count that is no multiple of a vector width, which exercises the tail of a wide
// clear.
TEST_F(Raster, ClearZbufferZeroesTheViewport) {
  Canvas c(7, 5, 32);
  std::fill(c.z(), c.z() + 35, 3.0f);
  zel_clear_zbuffer();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(c.z_at(x, y), 0.0f);
  EXPECT_TRUE(c.guards_intact());
}

// Mode → filler at each depth; every other mode is refused at both.
struct Expected {
  // A null filler name means that the mode must be refused at that depth.
  int mode;
  const char* filler8;
  const char* filler32;
};
// Some modes share a filler: 0x004 and 0x008 differ in the vertex words they take, not in the
// pixel loop, and 0x0c1 fills like 0x041 because a flat colour has nothing to correct for
// perspective.
constexpr Expected kSelection[] = {
    {0x001, "span8_flat", "span32_flat"},
    {0x002, "span8_gouraud", "span32_gouraud"},
    {0x004, "span8_texture", "span32_texture"},
    {0x006, "span8_texture_gouraud", "span32_texture_gouraud"},
    {0x008, "span8_texture", "span32_texture"},
    {0x00c, "span8_texture_env", "span32_texture_env"},
    {0x010, "span8_bump", "span32_bump"},
    {0x041, "span8_flat_z", "span32_flat_z"},
    {0x042, "span8_gouraud_z", "span32_gouraud_z"},
    {0x044, "span8_texture_z", "span32_texture_z"},
    {0x048, "span8_texture_z", "span32_texture_z"},
    {0x04c, "span8_texture_env_z", "span32_texture_env_z"},
    {0x050, "span8_bump_z", "span32_bump_z"},
    {0x060, nullptr, "span32_image_z"},
    {0x0c1, "span8_flat_z", "span32_flat_z"},
    {0x0c4, "span8_texture_zp", "span32_texture_zp"},
    {0x0c8, "span8_texture_zp", "span32_texture_zp"},
    {0x0c6, "span8_texture_gouraud_zp", "span32_texture_gouraud_zp"},
    {0x0cc, "span8_texture_env_zp", "span32_texture_env_zp"},
    {0x0d0, "span8_bump_zp", "span32_bump_zp"},
    {0x0e0, nullptr, "span32_image_z"},
    {0x204, nullptr, "span32_texture_multiply"},
    {0x208, nullptr, "span32_texture_multiply"},
    {0x20c, "span8_texture_env_keyed", nullptr},
    {0x241, nullptr, "span32_flat_multiply_z"},
    {0x2c1, nullptr, "span32_flat_multiply_z"},
    {0x2c4, nullptr, "span32_texture_multiply_zp"},
    {0x2c8, nullptr, "span32_texture_multiply_zp"},
};

// The loop runs through all combinations of the low eleven bits, one bit beyond the highest used
// in the table, so unknown bits are tested along with bad combinations of known ones.
TEST_F(Raster, SelectionAtBothDepthsOverEveryMode) {
  for (int bits : {8, 32}) {
    ASSERT_EQ(zel_set_viewport(320, 200, bits), ZEL_OK);
    for (int mode = 0; mode < 0x800; ++mode) {
      const char* want = nullptr;
      for (const Expected& e : kSelection)
        if (e.mode == mode) want = bits <= 8 ? e.filler8 : e.filler32;
      const int result = zel_set_filltype(mode);
      if (want == nullptr) {
        EXPECT_EQ(result, ZEL_ERR) << "mode " << std::hex << mode << " at " << std::dec << bits;
        EXPECT_EQ(zel_current_slot(), -1);
        continue;
      }
      // This has to be an ASSERT: after a refusal the slot is −1, and the next line would index
      // the table with it.
      ASSERT_EQ(result, ZEL_OK) << "mode " << std::hex << mode << " at " << std::dec << bits;
      EXPECT_STREQ(zel_fill_table[zel_current_slot()].name, want) << std::hex << mode;
    }
  }
}

TEST_F(Raster, ImageModeRefusedAtEightBitsTakenAtThirtyTwo) {
  zel_set_viewport(320, 200, 8);
  EXPECT_EQ(zel_set_filltype(0x060), ZEL_ERR);
  zel_set_viewport(320, 200, 32);
  // Another mode goes in between, so the request that follows is not a plain repeat of the last
  // one, which was refused at 8 bits.
  zel_set_filltype(0x001);
  EXPECT_EQ(zel_set_filltype(0x060), ZEL_OK);
  EXPECT_STREQ(zel_fill_table[zel_current_slot()].name, "span32_image_z");
  EXPECT_EQ(zel_current_slot(), 12);
}

// Slots 1 and 2 hold the edge steppers and no filler. The loop compares two truth values, so it
// fails both for a filler in those slots and for a missing one elsewhere.
TEST_F(Raster, FillTableSlots) {
  EXPECT_EQ(zel_fill_table[1].edge, edge_perspective);
  EXPECT_EQ(zel_fill_table[2].edge, edge_affine);
  EXPECT_STREQ(zel_fill_table[0].name, "span8_flat_z");
  EXPECT_STREQ(zel_fill_table[36].name, "span32_gouraud_z");
  for (int s = 0; s < ZEL_FILL_SLOTS; ++s) EXPECT_EQ(zel_fill_table[s].fill == nullptr, s == 1 || s == 2) << s;
}

// After the refusal the polygon call must leave pixel (10, 10) at 0, although the flat filler had
// been selected just before. With level 0 the later flat draw stores colour 9 unchanged.
TEST_F(Raster, RefusedModeStaysRefusedAndDrawsNothing) {
  Canvas c(32, 32, 8);
  const zel_vtx quad[] = {vtx(2, 2), vtx(20, 2), vtx(20, 20), vtx(2, 20)};
  select(ZEL_FLAT);
  EXPECT_EQ(zel_set_filltype(0x060), ZEL_ERR);
  EXPECT_EQ(zel_set_filltype(0x060), ZEL_ERR);  // asked again: still refused
  zel_poly(4, quad, 9);
  EXPECT_EQ(c.at(10, 10), 0u);
  select(ZEL_FLAT);  // a supported mode gets its full selection again
  zel_poly(4, quad, 9);
  EXPECT_EQ(c.at(10, 10), 9u);
}

TEST_F(Raster, ChangeOfDepthForgetsTheSelection) {
  Canvas c32(16, 16, 32);
  select(0x060);
  // Building the second canvas is the one step between the two selections, so the move from 32 to
  // 8 bits that comes with it is what must drop the slot. A kept slot would run a 32-bit filler on
  // an 8-bit target.
  Canvas c8(16, 16, 8);
  EXPECT_EQ(zel_current_slot(), -1);
  EXPECT_EQ(zel_set_filltype(0x060), ZEL_ERR);
  select(ZEL_FLAT);
  EXPECT_STREQ(zel_fill_table[zel_current_slot()].name, "span8_flat");
}

TEST_F(Raster, AttributeListFollowsTheModeBits) {
  zel_set_viewport(320, 200, 32);
  struct {
    int mode;
    // The numbers index the floats of a vertex in storage order: 0 is x, 2 and 3 are u and v, 4
    // and 5 are eu and ev, 6 is i and 7 is z. Word 1, y, is in no list because it decides the rows
    // instead of being stepped. Mode 0x008 takes its texture coordinates from words 4 and 5.
    std::vector<int> words;
  } cases[] = {
      {0x001, {0}},          {0x002, {0, 6}},          {0x008, {0, 4, 5}},       {0x006, {0, 2, 3, 6}},
      {0x00c, {0, 2, 3, 4, 5}}, {0x0c6, {0, 2, 3, 6, 7}}, {0x0c1, {0, 7}},       {0x0e0, {0, 7}},
      {0x204, {0, 2, 3}},    {0x050, {0, 2, 3, 4, 5, 7}},
  };
  for (const auto& k : cases) {
    // Clearing the selection first makes every case build its list anew.
    zel_set_filltype(0);
    select(k.mode);
    EXPECT_EQ(std::vector<int>(zel_attr_list, zel_attr_list + zel_attr_count), k.words) << std::hex << k.mode;
  }
}

TEST_F(Raster, TriangleCoversRowsTenToNineteen) {
  Canvas c(40, 30, 8);
  select(ZEL_FLAT);
  const zel_vtx tri[] = {vtx(10, 10), vtx(20, 10), vtx(10, 20)};
  zel_poly(3, tri, 1);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // Row y takes the slanted edge x = 30 − y at its lower boundary, 29 − y, and the right end
      // is exclusive, so the last column is 28 − y. Row 10 covers 10 to 18, row 18 just column 10,
      // and row 19 has no width left.
      const bool inside = y >= 10 && y <= 19 && x >= 10 && x <= 28 - y;
      EXPECT_EQ(c.at(x, y), inside ? 1u : 0u) << x << "," << y;
    }
  EXPECT_EQ(zel_top_row, 10);
  // The bottom row is exclusive, and the middle row is (10 + 20) >> 1.
  EXPECT_EQ(zel_bottom_row, 20);
  EXPECT_EQ(zel_middle_row, 15);

  c.clear(0);
  // With the winding reversed, the edges go into the opposite tables and no row has a positive
  // width, so nothing is drawn.
  const zel_vtx back[] = {tri[0], tri[2], tri[1]};
  zel_poly(3, back, 1);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) EXPECT_EQ(c.at(x, y), 0u);
}

// Fills both edge tables with a known byte, so a test can see afterwards whether an edge stepper
// wrote to them. A word that was not written reads as 0x5a5a5a5a.
void poison_edges() {
  std::memset(zel_left_edges, 0x5a, sizeof zel_left_edges);
  std::memset(zel_right_edges, 0x5a, sizeof zel_right_edges);
}
// One loop serves both tables and relies on their having the same size.
bool edges_untouched() {
  const auto* l = reinterpret_cast<const std::uint8_t*>(zel_left_edges);
  const auto* r = reinterpret_cast<const std::uint8_t*>(zel_right_edges);
  for (std::size_t k = 0; k < sizeof zel_left_edges; ++k)
    if (l[k] != 0x5a || r[k] != 0x5a) return false;
  return true;
}

TEST_F(Raster, PolygonsOutsideTheViewportStepNoEdge) {
  Canvas c(64, 48, 32);
  select(ZEL_FLAT);
  struct {
    const char* where;
    // Each triangle reaches as close to the viewport as it can without covering a pixel. The
    // lowest y of 0.5 and the rightmost x of 0.9 both fall into row or column 0, and since the
    // ends are exclusive that leaves nothing to draw.
    zel_vtx v[3];
  } cases[] = {
      {"above", {vtx(5, -30), vtx(40, -20), vtx(10, 0.5f)}},
      {"below", {vtx(5, 48), vtx(40, 50), vtx(10, 70)}},
      {"left", {vtx(-30, 5), vtx(0.9f, 10), vtx(-10, 40)}},
      {"right", {vtx(64, 5), vtx(90, 10), vtx(70, 40)}},
  };
  for (const auto& k : cases) {
    // Poisoned again for each case, so a write is blamed on the right triangle. Checking the
    // tables as well as the pixels shows that the polygon was rejected before the edge work.
    poison_edges();
    zel_poly(3, k.v, 0xffffff);
    EXPECT_TRUE(edges_untouched()) << k.where;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(c.at(x, y), 0u) << k.where;
  }
}

// Two vertices give the same line walked down and back up, which encloses no width. The count of 0
// comes last and must draw nothing either.
TEST_F(Raster, OneOrTwoVerticesDrawNothing) {
  Canvas c(32, 32, 8);
  select(ZEL_FLAT);
  const zel_vtx v[] = {vtx(3, 3), vtx(25, 28)};
  zel_poly(1, v, 7);
  zel_poly(2, v, 7);
  zel_poly(0, v, 7);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(c.at(x, y), 0u);
}

TEST_F(Raster, EdgeWithinOneRowWritesNothing) {
  Canvas c(32, 32, 8);
  // The edge stepper reads the attribute list of the selected mode, so a mode has to be selected
  // even when the stepper is called directly.
  select(ZEL_GOURAUD);
  poison_edges();
  // Both ends lie in row 10, so the edge crosses no row boundary and owns no row.
  const zel_vtx a = vtx(3, 10.1f), b = vtx(25, 10.9f);
  edge_affine(&a, &b);
  EXPECT_TRUE(edges_untouched());
}

TEST_F(Raster, ShortEdgeKeepsTopValuesAffinePreStepsPerspective) {
  Canvas c(64, 64, 32);
  // The words of an edge follow the attribute list: word 1 is the light level and word 2 the
  // depth, whatever their places in the vertex. An edge going down, as from a to b, fills the
  // right table.
  select(0x042);  // x, i, depth
  const zel_vtx a = vtx(10, 10.75f, 0, 0, 40, 300), b = vtx(11, 11.25f, 0, 0, 80, 310);
  poison_edges();
  edge_affine(&a, &b);  // 0.5 pixel tall, crosses into row 11: row 10 only
  EXPECT_EQ(zel_right_edges[10].word[0], 10 * 65536);
  EXPECT_EQ(zel_right_edges[10].word[1], 40 * 65536);
  EXPECT_FLOAT_EQ(zel_right_edges[10].f(2), 256.0f / 300.0f);
  // The poison is still there, so the edge wrote no row beyond the one it owns.
  EXPECT_EQ(zel_right_edges[11].word[0], 0x5a5a5a5a);

  select(0x0c6);  // x, u′, v′, s′, w
  poison_edges();
  edge_perspective(&a, &b);
  // Pre-stepped to the row's lower boundary, y = 11: a quarter of the way
  // from 10.75 to 11.25 is half the edge.
  EXPECT_NEAR(zel_right_edges[10].word[0] / 65536.0, 10.5, 1e-3);
  // Perspective edges carry each value multiplied by its depth value w. The light word therefore
  // is halfway between 40 × 256 × 0.8533 and 80 × 256 × 0.8258, about 12825, and not the plain
  // mean level of 60 × 256 times w.
  const float w_top = 256.0f / 300.0f, w_bottom = 256.0f / 310.0f;
  EXPECT_NEAR(zel_right_edges[10].f(4), (w_top + w_bottom) / 2, 1e-6);
  EXPECT_NEAR(zel_right_edges[10].f(3), (40 * 256 * w_top + 80 * 256 * w_bottom) / 2, 0.05);
}

// Edge words at row r of a polygon clipped at the top equal those at r + 100
// of the same polygon 100 rows lower.
TEST_F(Raster, TopClippingEqualsStepping) {
  fixture::Textures tex;
  // One mode for each edge stepper: 0x042 goes through the affine one, 0x0c6 through the
  // perspective one.
  for (int mode : {0x042, 0x0c6}) {
    Canvas c(320, 480, 32);
    tex.install(32);
    select(mode);
    zel_vtx high[] = {vtx(30.5f, -37.25f, 3, 4, 10, 400), vtx(200.75f, 20.5f, 90, 7, 200, 900),
                      vtx(40.25f, 150.5f, 20, 100, 60, 500), {}};
    // A fourth vertex repeating the third keeps these triangles on the edge-table path.
    zel_vtx low[4];
    high[3] = high[2];
    // y is stored × 256, so 100 rows are 100 × 256. The whole shift keeps the fraction of each y,
    // and so the distance to the row boundaries.
    for (int k = 0; k < 4; ++k) low[k] = high[k], low[k].y += 100 * 256;
    zel_poly(4, high, 0x123456);
    // Copies are needed because the second polygon overwrites the same global tables. The lowest
    // vertex, at 150.5, makes 150 the exclusive bottom row, so rows 0 to 149 are the ones to keep.
    zel_edge lh[150], rh[150];
    std::memcpy(lh, zel_left_edges, sizeof lh);
    std::memcpy(rh, zel_right_edges, sizeof rh);
    zel_poly(4, low, 0x123456);
    const bool perspective = mode & ZEL_PCORRECT;
    for (int r = 0; r < 150; ++r)
      for (int j = 0; j < zel_attr_count; ++j)
        for (auto [clipped, stepped] : {std::pair{&lh[r], &zel_left_edges[r + 100]}, std::pair{&rh[r], &zel_right_edges[r + 100]}}) {
          // From row 20 on, the right side comes from the second edge. It starts at y = 20.5,
          // inside the viewport in both draws, so clipping at the top plays no part there.
          if (r >= 20 && clipped == &rh[r]) continue;  // right side: the short edge ends at row 20
          // The depth word, last in the list, is a float in both modes, and with perspective so is
          // everything after x. Integer words must match exactly, while floats may differ by
          // rounding.
          const bool is_float = j == zel_attr_count - 1 || (perspective && j > 0);
          if (!is_float) {
            EXPECT_EQ(clipped->word[j], stepped->word[j]) << std::hex << mode << " row " << r << " word " << j;
          } else {
            EXPECT_NEAR(clipped->f(j), stepped->f(j), std::fabs(stepped->f(j)) * 2e-5 + 1e-6)
                << std::hex << mode << " row " << r << " word " << j;
          }
        }
  }
}

TEST_F(Raster, BigPolygonFillsExactlyTheViewport) {
  for (int bits : {8, 32}) {
    Canvas c(37, 23, bits);
    select(ZEL_FLAT);
    // Level 0 at 8 bits (index unchanged), 256 × 255 / 256 at 32 (0x77 → 0x76).
    const float level = bits <= 8 ? 0 : 255;
    // Flat mode takes its light level from the first vertex, so the others can leave it at 0.
    const zel_vtx v[] = {vtx(-500, -400, 0, 0, level), vtx(900, -300), vtx(800, 700), vtx(-600, 650)};
    zel_poly(4, v, 0x77);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) ASSERT_EQ(c.at(x, y), bits <= 8 ? 0x77u : 0x76u) << bits;
    EXPECT_TRUE(c.guards_intact());
  }
}

TEST_F(Raster, SharedEdgeSplitsRowsWithoutGapOrOverlap) {
  // Both triangles use the diagonal from a to cc, but walk it in opposite directions, so it is the
  // left side of one and the right side of the other. The exclusive right end then gives each
  // pixel on it to a single triangle.
  const zel_vtx a = vtx(5.3f, 4.7f), b = vtx(40.6f, 8.2f), cc = vtx(33.1f, 30.9f), d = vtx(3.4f, 26.5f);
  const zel_vtx first[] = {a, b, cc}, second[] = {a, cc, d}, whole[] = {a, b, cc, d};
  Canvas c1(48, 40, 8), c2(48, 40, 8), c3(48, 40, 8);
  auto draw = [](Canvas& c, const zel_vtx* v, int n) {
    // Three canvases of one size are alive at once, so the target has to be switched back before
    // each draw.
    zel_set_buffers(c.target(), c.z());
    zel_set_filltype(ZEL_FLAT);
    zel_poly(n, v, 1);
  };
  draw(c1, first, 3);
  draw(c2, second, 3);
  draw(c3, whole, 4);
  int covered = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      EXPECT_FALSE(c1.at(x, y) && c2.at(x, y)) << "overlap at " << x << "," << y;
      EXPECT_EQ(c1.at(x, y) | c2.at(x, y), c3.at(x, y)) << x << "," << y;
      covered += c3.at(x, y);
    }
  // Guards against a test that passes because nothing was drawn. The quadrilateral covers roughly
  // 742 pixels.
  EXPECT_GT(covered, 500);
}

// Each channel becomes channel × 128 >> 8: 0xFF gives 0x7F, 0x80 gives 0x40 and 0x40 gives 0x20.
TEST_F(Raster, FlatLightingAtThirtyTwoBits) {
  Canvas c(16, 16, 32);
  select(ZEL_FLAT);
  const zel_vtx v[] = {vtx(2, 2, 0, 0, 128), vtx(12, 2), vtx(12, 12), vtx(2, 12)};
  zel_poly(4, v, 0x00FF8040);
  EXPECT_EQ(zel_flat_colour, 0x007F4020u);
  EXPECT_EQ(c.at(5, 5), 0x007F4020u);
}

TEST_F(Raster, FlatLightingAtEightBitsAddsTheLevel) {
  Canvas c(16, 16, 8);
  select(ZEL_FLAT);
  const zel_vtx v[] = {vtx(2, 2, 0, 0, 5), vtx(12, 2), vtx(12, 12), vtx(2, 12)};
  zel_poly(4, v, 16);
  EXPECT_EQ(c.at(5, 5), 21u);
  zel_poly(4, v, 253);
  EXPECT_EQ(c.at(5, 5), 2u);  // index + level modulo 256
}

TEST_F(Raster, DepthTieDoesNotOverwrite) {
  for (int bits : {8, 32}) {
    Canvas c(16, 16, bits);
    select(ZEL_FLAT | ZEL_ZBUFFER);
    // Unlit at 8 bits; at 32 bits level 255 turns 0x000300 into 0x000200 and so on.
    const float level = bits <= 8 ? 0 : 255;
    const zel_vtx v[] = {vtx(2, 2, 0, 0, level, 700), vtx(12, 2, 0, 0, 0, 700), vtx(12, 12, 0, 0, 0, 700),
                         vtx(2, 12, 0, 0, 0, 700)};
    // Colours 3, 4 and 5 turn into 2, 3 and 4 at level 255, so they can still be told apart.
    const auto lit = [&](unsigned colour) { return bits <= 8 ? colour : (colour * 255) >> 8; };
    zel_poly(4, v, 3);
    // The second polygon has the same depth everywhere, and the test is a strict comparison, so
    // the first colour stays.
    zel_poly(4, v, 4);
    EXPECT_EQ(c.at(6, 6), lit(3));
    EXPECT_FLOAT_EQ(c.z_at(6, 6), 256.0f / 700.0f);
    // The clear sets depth 0, which lies behind 256 / 700, so the colour that lost the tie now
    // gets through.
    zel_clear_zbuffer();
    zel_poly(4, v, 4);
    EXPECT_EQ(c.at(6, 6), lit(4));
    zel_vtx far[4];
    // A larger z is farther away: 256 / 900 is below the stored 256 / 700 and loses, while 256 /
    // 500 further down is above it and wins.
    for (int k = 0; k < 4; ++k) far[k] = v[k], far[k].z = 900;
    zel_poly(4, far, 5);
    EXPECT_EQ(c.at(6, 6), lit(4));
    zel_vtx near[4];
    for (int k = 0; k < 4; ++k) near[k] = v[k], near[k].z = 500;
    zel_poly(4, near, 5);
    EXPECT_EQ(c.at(6, 6), lit(5));
  }
}

// One vertex with z = 0 drops the whole triangle, not just the part near that vertex, since 256 /
// z has no usable value there.
TEST_F(Raster, VertexBehindTheViewerSkipsDepthPolygon) {
  Canvas c(16, 16, 32);
  select(ZEL_FLAT | ZEL_ZBUFFER);
  const zel_vtx v[] = {vtx(2, 2, 0, 0, 0, 300), vtx(12, 2, 0, 0, 0, 0), vtx(12, 12, 0, 0, 0, 300)};
  zel_poly(3, v, 0xabcdef);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(c.at(x, y), 0u);
}

TEST_F(Raster, KeyedTexelZeroLeavesTheTarget) {
  Canvas c(40, 20, 8);
  c.clear(200);
  std::vector<std::uint8_t> t1(65536), t2(65536, 7);
  // Row 0 of the texture holds its column number in odd columns and 0 in even ones, and v stays 0,
  // so drawn and skipped pixels alternate. Column 10 reads texel 11 and becomes 11 + 7 = 18, and
  // column 11 reads texel 12, which is 0, and keeps 200.
  for (int col = 0; col < 256; ++col) t1[col] = col % 2 ? static_cast<std::uint8_t>(col) : 0;
  zel_set_texture(t1.data(), 1);
  zel_set_texture(t2.data(), 2);
  select(0x20c);
  // One texel per pixel: column x reads texel x + 1 (the right end's value).
  const zel_vtx v[] = {vtx(10, 10, 10), vtx(30, 10, 30), vtx(30, 14, 30), vtx(10, 14, 10)};
  zel_poly(4, v, 0);
  for (int y = 10; y < 14; ++y)
    for (int x = 10; x < 30; ++x) {
      const int texel = x + 1;
      EXPECT_EQ(c.at(x, y), texel % 2 ? static_cast<unsigned>(texel + 7) : 200u) << x << "," << y;
    }
}

// u is 300 at every vertex, so each pixel reads column 300 − 256 = 44 and the result does not
// depend on the stepping.
TEST_F(Raster, TextureCoordinatesWrap) {
  Canvas c(16, 16, 8);
  std::vector<std::uint8_t> t(65536);
  for (int col = 0; col < 256; ++col) t[col] = static_cast<std::uint8_t>(col);
  zel_set_texture(t.data(), 1);
  select(ZEL_TEXTURE);
  const zel_vtx v[] = {vtx(2, 2, 300), vtx(12, 2, 300), vtx(12, 12, 300), vtx(2, 12, 300)};
  zel_poly(4, v, 0);
  EXPECT_EQ(c.at(5, 5), 44u);
}

// Lighting is a product shifted by 8, so full level is not neutral: 255 × 255 >> 8 = 254.
TEST_F(Raster, WhiteTexelLitAtLevel255) {
  Canvas c(16, 16, 32);
  std::vector<std::uint32_t> t(65536, 0x00FFFFFF);
  zel_set_texture(t.data(), 1);
  select(ZEL_TEXTURE | ZEL_GOURAUD);
  const zel_vtx v[] = {vtx(2, 2, 0, 0, 255), vtx(12, 2, 0, 0, 255), vtx(12, 12, 0, 0, 255), vtx(2, 12, 0, 0, 255)};
  zel_poly(4, v, 0);
  EXPECT_EQ(c.at(5, 5), 0x00FEFEFEu);
}

TEST_F(Raster, GouraudIndicesSixteenToThirtyOne) {
  Canvas c(40, 16, 8);
  select(ZEL_GOURAUD);
  const zel_vtx v[] = {vtx(10, 2, 0, 0, 0), vtx(26, 2, 0, 0, 15), vtx(26, 6, 0, 0, 15), vtx(10, 6, 0, 0, 0)};
  zel_poly(4, v, 16);
  // The level starts at 15 in column 25 and falls by 15/16 for each pixel to the left: 14.06 in
  // column 24, 0.94 in column 10. Cutting off the fraction gives 15, 14 and so on down to 0.
  for (int x = 10; x < 26; ++x) EXPECT_EQ(c.at(x, 3), static_cast<unsigned>(16 + x - 10)) << x;
  zel_poly(4, v, 250);
  EXPECT_EQ(c.at(25, 3), (250u + 15) & 255);  // the index wraps
}

// The row starts in column 15, the last of 16, and runs past the right edge. The gouraud filler at
// 8 bits needs two columns inside the viewport for such a row, while the flat one draws it with
// one.
TEST_F(Raster, GouraudEightBitsDropsARowStartingInTheLastColumn) {
  for (int mode : {ZEL_FLAT, ZEL_GOURAUD}) {
    Canvas c(16, 8, 8);
    select(mode);
    const zel_vtx v[] = {vtx(15.5f, 2), vtx(20, 2), vtx(20, 4), vtx(15.5f, 4)};
    zel_poly(4, v, 9);
    EXPECT_EQ(c.at(15, 2), mode == ZEL_FLAT ? 9u : 0u) << mode;
  }
}

// A span running past the right edge keeps the values of the columns that
// stay: column W − 1 gets the value stepped left from the right end. Texel
// column c holds c, and u and the light level run with x, so column x reads
// x + 1 (the right end's value at x = 39), clipped to W = 24 or not.
TEST_F(Raster, RightClipKeepsTheValuesOfTheVisibleColumns) {
  std::vector<std::uint8_t> t8(65536);
  std::vector<std::uint32_t> t32(65536);
  for (int col = 0; col < 256; ++col) t8[col] = static_cast<std::uint8_t>(col), t32[col] = static_cast<std::uint32_t>(col);
  struct {
    int mode, bits;
    // The multiply modes read the target, so they start from white; the others start from 0.
    std::uint32_t colour, backdrop;
    unsigned (*pixel)(int x);
  } cases[] = {
      {0x002, 8, 0, 0, [](int x) { return unsigned(x + 1); }},             // gouraud: the level
      {0x004, 8, 0, 0, [](int x) { return unsigned(x + 1); }},             // T8
      {0x006, 8, 0, 0, [](int x) { return unsigned(2 * (x + 1)); }},       // T16 + level
      {0x00c, 8, 0, 0, [](int x) { return unsigned(2 * (x + 1)); }},       // packed texture + env
      {0x044, 8, 0, 0, [](int x) { return unsigned(x + 1); }},             // T16, depth
      {0x0c4, 8, 0, 0, [](int x) { return unsigned(x + 1); }},             // perspective
      {0x002, 32, 0x00FFFFFF, 0, [](int x) { return unsigned(x * 0x010101); }},  // 255 × (x + 1) >> 8
      {0x004, 32, 0, 0, [](int x) { return unsigned(x + 1); }},
      {0x044, 32, 0, 0, [](int x) { return unsigned(x + 1); }},            // sub-pixel corrected
      {0x204, 32, 0, 0x00FFFFFF, [](int x) { return unsigned(x); }},       // 255 × (x + 1) >> 8
      {0x0c4, 32, 0, 0, [](int x) { return unsigned(x + 1); }},
      {0x2c4, 32, 0, 0x00FFFFFF, [](int x) { return unsigned(x); }},
  };
  for (const auto& k : cases) {
    Canvas c(24, 8, k.bits);
    c.clear(k.backdrop);
    zel_set_texture(k.bits <= 8 ? static_cast<const void*>(t8.data()) : t32.data(), 1);
    // Slot 2 can hold the 8-bit texture in all cases because none of the 32-bit modes here reads
    // it.
    zel_set_texture(t8.data(), 2);
    select(k.mode);
    // The right end lies 16 columns outside. Column 39 would read 40, and 16 steps of −1 leave 24
    // for column 23, again x + 1.
    const zel_vtx v[] = {vtx(4, 1, 4, 0, 4, 256, 4), vtx(40, 1, 40, 0, 40, 256, 40), vtx(40, 7, 40, 0, 40, 256, 40),
                         vtx(4, 7, 4, 0, 4, 256, 4)};
    zel_poly(4, v, k.colour);
    for (int x = 4; x < 24; ++x) EXPECT_EQ(c.at(x, 3), k.pixel(x)) << std::hex << k.mode << " at " << std::dec << k.bits << ", x " << x;
    EXPECT_TRUE(c.guards_intact());
  }
}

// The depth value is clipped the same way: 256 / z runs from 1 at x = 4 to 2
// at x = 40, so the z buffer holds 2 − (39 − x) / 36 at column x.
TEST_F(Raster, RightClipKeepsTheDepthOfTheVisibleColumns) {
  // The textures are all 0 since just the z buffer is checked. They still have to be installed for
  // the modes that read them.
  std::vector<std::uint8_t> t8(65536);
  std::vector<std::uint32_t> t32(65536);
  for (const auto& [mode, bits] : {std::pair{0x041, 8}, {0x042, 8}, {0x044, 32}, {0x0c1, 32}, {0x0c4, 8}, {0x060, 32}}) {
    Canvas c(24, 8, bits);
    zel_set_texture(bits <= 8 ? static_cast<const void*>(t8.data()) : t32.data(), 1);
    select(mode);
    // Column 23 for example holds 2 − 16 / 36 = 1.5556.
    const zel_vtx v[] = {vtx(4, 1, 0, 0, 0, 256), vtx(40, 1, 0, 0, 0, 128), vtx(40, 7, 0, 0, 0, 128),
                         vtx(4, 7, 0, 0, 0, 256)};
    zel_poly(4, v, 0);
    for (int x = 4; x < 24; ++x)
      EXPECT_NEAR(c.z_at(x, 3), 2.0f - (39 - x) / 36.0f, 1e-5) << std::hex << mode << " at " << std::dec << bits << ", x " << x;
  }
}

TEST_F(Raster, MultiplyBlend) {
  Canvas c(16, 16, 32);
  c.clear(0x00808080);
  std::vector<std::uint32_t> t(65536, 0x00FF0000);
  zel_set_texture(t.data(), 1);
  select(ZEL_TEXTURE | ZEL_TRANSPARENT);
  const zel_vtx v[] = {vtx(2, 2), vtx(12, 2), vtx(12, 12), vtx(2, 12)};
  zel_poly(4, v, 0);
  // Each channel is target × texel >> 8: 0x80 × 0xFF gives 0x7F, and the zero channels of the
  // texel clear green and blue. Pixel (13, 5) lies outside the square and keeps the backdrop.
  EXPECT_EQ(c.at(5, 5), 0x007F0000u);
  EXPECT_EQ(c.at(13, 5), 0x00808080u);
}

// Bump mapping by hand: u falls one texel per pixel going left and v stays,
// so n = 256, √ → 4096 and (bs, bt) = (−512, 0), two texels along u. Heights
// 3 × column + 5 × row give dx = 3 × 4 = 12 and dy = 5 × −4 = −20 everywhere:
// the environment (100, 50) is read at (112, 30).
TEST_F(Raster, BumpOffsetsMoveTheEnvironmentLookup) {
  std::vector<std::uint8_t> bump(65536), t8(65536), e8(65536, 1);
  std::vector<std::uint32_t> t32(65536, 0x00FFFFFF), e32(65536, 0x00010101);
  for (int row = 0; row < 256; ++row)
    for (int col = 0; col < 256; ++col) {
      // A height is cut to a byte, but the lookups stay within columns 19 to 38 and rows 8 to 12,
      // where the highest is 168. No difference is upset by wrapping.
      bump[row * 256 + col] = static_cast<std::uint8_t>(3 * col + 5 * row);
      t8[row * 256 + col] = static_cast<std::uint8_t>(col);
    }
  // The rest of the environment holds 1, so a lookup that misses (112, 30) gives x + 18 instead of
  // x + 94 at 8 bits, and black at 32.
  e8[30 * 256 + 112] = 77;
  e32[30 * 256 + 112] = 0x00804020;
  for (int bits : {8, 32})
    for (int mode : {0x010, 0x050, 0x0d0}) {
      Canvas c(24, 8, bits);
      zel_set_texture(bits <= 8 ? static_cast<const void*>(t8.data()) : t32.data(), 1);
      zel_set_texture(bits <= 8 ? static_cast<const void*>(e8.data()) : e32.data(), 2);
      zel_set_texture(bump.data(), 3);
      select(mode);
      const zel_vtx v[] = {vtx(4, 2, 20, 10, 0, 256, 100, 50), vtx(20, 2, 36, 10, 0, 256, 100, 50),
                           vtx(20, 6, 36, 10, 0, 256, 100, 50), vtx(4, 6, 20, 10, 0, 256, 100, 50)};
      zel_poly(4, v, 0);
      // Column x reads texel column x + 17; the env texel 0x804020 × 255 >> 8.
      for (int x = 4; x < 20; ++x)
        EXPECT_EQ(c.at(x, 4), bits <= 8 ? static_cast<unsigned>(x + 17 + 77) : 0x007F3F1Fu)
            << std::hex << mode << " at " << std::dec << bits << ", x " << x;
    }
}

TEST_F(Raster, SquareRoot) {
  // Starts at a value the function does not return here, so an exponent left unwritten is noticed.
  int e = -1;
  EXPECT_EQ(zel_sqrt(0, &e), 0);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(zel_sqrt(4, &e), 512);
  EXPECT_EQ(e, 0);
  // The table ends at 4095, so 4096 is divided by 64 and looked up as 64. That gives 8 × 256 =
  // 2048, and the exponent 3 stands for the factor 8 still missing from the root 64.
  EXPECT_EQ(zel_sqrt(4096, &e), 2048);
  EXPECT_EQ(e, 3);
  EXPECT_EQ(zel_sqrt_table[1], 256);
  // Between two squares the table is linear: 2 is a third of the way from 1 to 4, so 256 + 85 =
  // 341. In the same way 4095 is 126/127 of the way from 63² to 64².
  EXPECT_EQ(zel_sqrt_table[2], 341);
  EXPECT_EQ(zel_sqrt_table[3], 426);
  EXPECT_EQ(zel_sqrt_table[4095], 63 * 256 + ((126 * (65536 / 127)) >> 8));
  EXPECT_EQ(zel_sqrt(-5, &e), 0);  // no root of a negative number
  EXPECT_EQ(e, 0);
}

// An entry is the product of its two index bytes >> 8, so 128 × 255 gives 127.
TEST_F(Raster, ShadeTable) {
  EXPECT_EQ(zel_shade_table[255 * 256 + 255], 254);
  EXPECT_EQ(zel_shade_table[128 * 256 + 0xFF], 0x7F);
  EXPECT_EQ(zel_shade_table[0 * 256 + 200], 0);
}

// A 17-pixel row: the leftmost pixel starts a second sub-span from the
// coordinate divided out 16 pixels to the left of the first, not from the
// stepped integer. At constant depth the texel u runs 60 + 76.8 c (8.8).
TEST_F(Raster, SeventeenPixelsMakeTwoSubSpans) {
  Canvas c(40, 20, 32);
  std::vector<std::uint32_t> t(65536);
  for (int col = 0; col < 256; ++col) t[col] = static_cast<std::uint32_t>(col);
  zel_set_texture(t.data(), 1);
  select(0x0c4);
  // Divided by 256 because vtx multiplies by it again. u grows to the left here, against the
  // direction of x.
  const float ul = (60 + 17 * 76.8f) / 256, ur = 60.0f / 256;
  const zel_vtx v[] = {vtx(10, 10, ul), vtx(27, 10, ur), vtx(27, 14, ur), vtx(10, 14, ul)};
  zel_poly(4, v, 0);
  for (int k = 0; k < 16; ++k)  // first sub-span: step (1288 − 60) >> 4 = 76
    EXPECT_EQ(c.at(26 - k, 12), static_cast<unsigned>((60 + 76 * k) >> 8)) << k;
  EXPECT_EQ(c.at(10, 12), 1288u >> 8);  // 5, where stepping on would give 4
  EXPECT_EQ(c.at(9, 12), 0u);
}

TEST_F(Raster, SliverGetsZeroStepsNotLeftovers) {
  Canvas c(64, 64, 8);
  std::vector<std::uint8_t> t(65536);
  // Neighbouring texels differ by 7, so even one texel of unwanted stepping changes the pixel.
  for (int k = 0; k < 65536; ++k) t[k] = static_cast<std::uint8_t>(k * 7 + 3);
  zel_set_texture(t.data(), 1);
  for (int mode : {0x006, 0x044}) {
    select(mode);
    const zel_vtx wide[] = {vtx(0, 30, 0, 0), vtx(60, 30, 250, 9), vtx(60, 60, 250, 90), vtx(0, 60, 0, 90)};
    zel_poly(4, wide, 0);  // a polygon with large steps first
    c.clear(0);
    if (mode & ZEL_ZBUFFER) zel_clear_zbuffer();
    // Middle row under one pixel wide (G16 width 0), other rows two pixels.
    const zel_vtx sliver[] = {vtx(9.9f, 2, 0, 0), vtx(11.1f, 2, 200, 50), vtx(10.5f, 12, 200, 50)};
    zel_poly(3, sliver, 0);
    int pairs = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x + 1 < 64; ++x)
        if (c.at(x, y) && c.at(x + 1, y)) {
          EXPECT_EQ(c.at(x, y), c.at(x + 1, y)) << std::hex << mode << " row " << std::dec << y;
          ++pairs;
        }
    // Without a row of two pixels the comparison above would have checked nothing.
    EXPECT_GT(pairs, 0) << std::hex << mode;
  }
}

}  // namespace
