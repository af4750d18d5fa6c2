/*
 * Feeds material text to the reader and checks what lands on the scene's objects: colour, type,
 * and the texture, env and bump pointers. Each text line starts with "M: " and a name, and its C,
 * T, E and B parts apply to objects carrying that material name. Pictures are looked up by name in
 * the global texture registry, which counts references, so SetUp registers four of them before a
 * test and TearDown empties the registry after it. Objects have to be in the scene before the text
 * is read. A result of 0 means all was applied, and 1 means something could not be opened or
 * found.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "embedded.h"
#include "file_ops.h"
#include "iff_fixture.h"
#include "jpeg_fixture.h"
#include "material.h"
#include "texture_loader.h"
#include "zelsys.h"

namespace {

// Compares by pointer, not by name. A texture that is not in the registry counts as 0.
int registered_count(Texture t) {
  for (const zel_texref* e = zel_texture_registry(); e != nullptr; e = e->next)
    if (e->texture == t) return e->count;
  return 0;
}

// Drops every remaining registry reference and releases the textures.
void clear_registry() {
  // The head is fetched anew on each turn because its entry goes away with the last reference. The
  // texture pointer is copied out first, as the entry must not be read after that, and the texture
  // is freed only when no references remain.
  while (const zel_texref* e = zel_texture_registry()) {
    Texture t = e->texture;
    while (zel_del_texture(t) > 0) {
    }
    zel_free_texture(t);
  }
}

// A small picture decoded from memory, named and registered like the demo's.
Texture registered_picture(const char* name, int depth) {
  const auto picture = iff_fixture::pbm_file(8, 8, iff_fixture::chunky(8, 8));
  Texture t = mem_load_texture(picture.data(), picture.size(), depth);
  if (t == nullptr) return nullptr;
  // The name has to be set, since material lines find the texture by it. Registering then gives
  // the count of 1 that later tests include in their sums.
  std::strncpy(zel_texture_name(t), name, ZEL_TEXNAME - 1);
  zel_add_texture(t);
  return t;
}

// The members are public because a case table below takes pointers to them as &M::ruska. With
// protected members a derived test class could not form these through the base class name.
class MaterialText : public testing::Test {
 public:
  zel_scene scene{};
  Texture ruska = nullptr, env4 = nullptr, env2 = nullptr, bump = nullptr;

  void SetUp() override {
    ASSERT_EQ(zel_scene_init(&scene), ZEL_OK);
    ruska = registered_picture("ruska.jpg", 32);
    env4 = registered_picture("env4.lbm", 32);
    env2 = registered_picture("env2.lbm", 32);
    bump = registered_picture("bump.lbm", 8);
    ASSERT_TRUE(ruska && env4 && env2 && bump);
  }
  void TearDown() override {
    // Objects go before the textures they point to. Selecting the disk functions last undoes a
    // switch to memory that a failed assertion may have left in place.
    zel_scene_release(&scene);
    zel_scene_free(&scene);
    clear_registry();
    fops_select(FOPS_DISK);
  }

  zel_obj* add(const char* material) {
    zel_obj* o = zel_alloc_object(0, 0, 0);
    // Initialising gives the defaults that tests read back when a line sets nothing: colour
    // 0x808080 and type ZEL_FLAT.
    zel_init_object(o);
    std::snprintf(o->material, ZEL_MTLNAME, "%s", material);
    zel_scene_add(&scene, o, -1);
    return o;
  }

  // The text in an exactly sized block, so no read past it goes unseen.
  int read_text(const std::string& text) {
    std::unique_ptr<char[]> block(new char[text.size() + 1]);
    std::memcpy(block.get(), text.data(), text.size());
    return mem_read_materials(block.get(), text.size(), &scene);
  }
};

TEST_F(MaterialText, DemoTextGivesTenMaterials) {
  struct Expect {
    const char* material;
    std::uint32_t colour;
    int type;
    Texture* texture;
    Texture* env;
  };
  // The table holds addresses of the fixture's fields, and a null address stands for an expected
  // null map. An object's type combines ZEL_TEXTURE and ZEL_ENV when both maps are there.
  const Expect expect[] = {
      {"BLACK PLSTC", 0x040404, ZEL_FLAT, nullptr, nullptr},
      {"WHITE GLASS", 0xA2A0A2, ZEL_FLAT, nullptr, nullptr},
      {"HYTTY", 0x2A201A, ZEL_ENV, nullptr, &env2},
      {"Material #4", 0x37960F, ZEL_TEXTURE | ZEL_ENV, &ruska, &env4},
      {"Material #1", 0x48820F, ZEL_FLAT, nullptr, nullptr},
      {"Material #2", 0x30A512, ZEL_FLAT, nullptr, nullptr},
      {"Material #3", 0x30960F, ZEL_FLAT, nullptr, nullptr},
      {"Material #11", 0x946E09, ZEL_FLAT, nullptr, nullptr},
      {"ruska", 0x30A00F, ZEL_TEXTURE, &ruska, nullptr},
      {"Material #7", 0x30A00F, ZEL_FLAT, nullptr, nullptr},
      {"Material #5", 0x808080, ZEL_FLAT, nullptr, nullptr},  // named in no line
  };
  std::vector<zel_obj*> objects;
  for (const Expect& e : expect) objects.push_back(add(e.material));
  // The copy in data/ and the compiled-in block are the same text.
  EXPECT_EQ(mem_read_materials(material_text, material_text_size, &scene), 0);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const Expect& e = expect[i];
    SCOPED_TRACE(e.material);
    EXPECT_EQ(objects[i]->colour, e.colour);
    EXPECT_EQ(objects[i]->type, e.type);
    EXPECT_EQ(objects[i]->texture, e.texture ? *e.texture : nullptr);
    EXPECT_EQ(objects[i]->env, e.env ? *e.env : nullptr);
    EXPECT_EQ(objects[i]->bump, nullptr);
  }
  EXPECT_EQ(registered_count(ruska), 3);  // its own and two objects'
  EXPECT_EQ(registered_count(env2), 2);
  EXPECT_EQ(fops_current, &fops_disk);
}

TEST_F(MaterialText, LinesGiveColourAndMaps) {
  struct Case {
    const char* line;
    std::uint32_t colour;
    int type;
    Texture MaterialText::*texture;
    Texture MaterialText::*env;
    Texture MaterialText::*bump_map;
  };
  using M = MaterialText;
  // Colour parts combine as (r × 256 + g) × 256 + b without clamping, so 1 256 0 carries into red
  // and gives 0x020000. A part takes at most three digits: 1234 counts as 123, or 0x7B. Parts that
  // are not there count as 0, so "C: 9" gives 0x090000. ZEL_BUMP needs all three maps. With B and
  // just one other map, the bump pointer is still set but the type follows the other map. The
  // order of T and E on the line makes no difference.
  const Case cases[] = {
      {"C: 48 160 15\tT: ruska.jpg", 0x30A00F, ZEL_TEXTURE, &M::ruska, nullptr, nullptr},
      {"T: ruska.jpg\tE: env4.lbm", 0x808080, ZEL_TEXTURE | ZEL_ENV, &M::ruska, &M::env4, nullptr},
      {"E: env4.lbm\tT: ruska.jpg", 0x808080, ZEL_TEXTURE | ZEL_ENV, &M::ruska, &M::env4, nullptr},
      {"T: ruska.jpg\tE: env4.lbm\tB: bump.lbm", 0x808080, ZEL_BUMP, &M::ruska, &M::env4, &M::bump},
      {"B: bump.lbm\tT: ruska.jpg", 0x808080, ZEL_TEXTURE, &M::ruska, nullptr, &M::bump},
      {"B: bump.lbm\tE: env2.lbm", 0x808080, ZEL_ENV, nullptr, &M::env2, &M::bump},
      {"C: 1 256 0", 0x020000, ZEL_FLAT, nullptr, nullptr, nullptr},
      {"C: 1234 5 6", 0x7B0506, ZEL_FLAT, nullptr, nullptr, nullptr},
      // "x" ends an empty run (0), the space after it another.
      {"C: x 7 8", 0x000007, ZEL_FLAT, nullptr, nullptr, nullptr},
      {"noise T: ruska.jpg\tmore", 0x808080, ZEL_TEXTURE, &M::ruska, nullptr, nullptr},
      {"C: 9", 0x090000, ZEL_FLAT, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    zel_obj* o = add("a");
    // The line for b carries its own map and colour, so reading on past the end of a's line would
    // show up in the object.
    EXPECT_EQ(read_text(std::string("M: a\t\t") + c.line + "\nM: b\t\tE: env2.lbm\tC: 3 3 3\n\n"), 0);
    EXPECT_EQ(o->colour, c.colour);
    EXPECT_EQ(o->type, c.type);
    EXPECT_EQ(o->texture, c.texture ? this->*c.texture : nullptr);
    EXPECT_EQ(o->env, c.env ? this->*c.env : nullptr);
    EXPECT_EQ(o->bump, c.bump_map ? this->*c.bump_map : nullptr);
    // Each case needs a fresh object, because one that already has a map is left alone by later
    // reads. Once removed from the scene, the object is no longer covered by TearDown and is freed
    // here.
    zel_scene_remove(&scene, o);
    zel_free_object(o);
  }
}

TEST_F(MaterialText, NamesEndAtTabCarriageReturnOrTheEndAndCompareOver16) {
  zel_obj* crlf = add("crlf");
  zel_obj* last = add("last");
  zel_obj* longer = add("ABCDEFGHIJKLMNOP");
  zel_obj* prefix = add("Material #1");
  // Material #11 comes first to show that a name which merely begins with the object's name is no
  // match: prefix must get 2 2 2, not 1 1 1. The 19-letter name does match, as its first 16
  // letters equal the object's.
  EXPECT_EQ(read_text("M: Material #11\tC: 1 1 1\n"
                      "M: crlf\r\n"
                      "M: ABCDEFGHIJKLMNOPQRS\tC: 5 5 5\n"
                      "M: Material #1\tC: 2 2 2\n"
                      "M: last"),
            0);
  EXPECT_EQ(crlf->colour, 0x808080u);  // matched, nothing to apply
  EXPECT_EQ(last->colour, 0x808080u);
  EXPECT_EQ(longer->colour, 0x050505u);
  EXPECT_EQ(prefix->colour, 0x020202u);
}

TEST_F(MaterialText, ListEndsAtTheFirstLineNotStartingWithTheTag) {
  zel_obj* after_empty = add("a");
  zel_obj* after_other = add("b");
  // The empty line ends the list here. In the next text "M:b" does so, since the tag includes the
  // space after the colon.
  EXPECT_EQ(read_text("M: x\tC: 1 1 1\n\nM: a\tC: 2 2 2\n"), 0);
  EXPECT_EQ(read_text("M: x\tC: 1 1 1\nM:b\nM: b\tC: 2 2 2\n"), 0);
  for (zel_obj* o : {after_empty, after_other}) {
    EXPECT_EQ(o->colour, 0x808080u);
    EXPECT_EQ(o->type, ZEL_FLAT);
  }
}

TEST_F(MaterialText, LineEndingInsideAColourDoesNotReadTheNextLine) {
  zel_obj* o = add("a");
  EXPECT_EQ(read_text("M: a\tC: 7\nM: b\tT: ruska.jpg\n"), 0);
  // Green and blue stay 0 because the line is over, and the T part belongs to b.
  EXPECT_EQ(o->colour, 0x070000u);
  EXPECT_EQ(o->texture, nullptr);
  EXPECT_EQ(o->type, ZEL_FLAT);
}

TEST_F(MaterialText, FirstMatchingLineOnlyAndMappedObjectsUntouched) {
  zel_obj* a = add("a");
  zel_obj* mapped = add("a");
  // The env map is set by hand, and the registry count is raised with it so that it matches the
  // extra pointer. One existing map is enough to make the reader skip the object, colour included.
  mapped->env = env2;
  zel_add_texture(env2);
  EXPECT_EQ(read_text("M: a\tC: 1 2 3\nM: a\tC: 4 5 6\tT: ruska.jpg\n"), 0);
  EXPECT_EQ(a->colour, 0x010203u);
  EXPECT_EQ(a->texture, nullptr);
  EXPECT_EQ(mapped->colour, 0x808080u);
  EXPECT_EQ(mapped->type, ZEL_FLAT);
}

TEST_F(MaterialText, ASecondMapOfTheSameLetterGivesTheFirstBack) {
  zel_obj* o = add("a");
  EXPECT_EQ(read_text("M: a\tT: ruska.jpg\tT: env4.lbm\n"), 0);
  EXPECT_EQ(o->texture, env4);
  // Only the registration made in SetUp is left: the reference taken for the first T was returned
  // when the second replaced it.
  EXPECT_EQ(registered_count(ruska), 1);
  EXPECT_EQ(registered_count(env4), 2);
}

TEST_F(MaterialText, MissingPictureSetsResultButAppliesTheRest) {
  jpeg_fixture::ScratchDir dir;
  zel_obj* o = add("a");
  zel_obj* other = add("b");
  // The missing picture turns the result to 1, yet the E part after it and the whole next line
  // still take effect.
  EXPECT_EQ(read_text("M: a\tC: 1 2 3\tT: nothere.jpg\tE: env4.lbm\nM: b\tC: 4 4 4\n"), 1);
  EXPECT_EQ(o->colour, 0x010203u);
  EXPECT_EQ(o->texture, nullptr);
  EXPECT_EQ(o->env, env4);
  EXPECT_EQ(o->type, ZEL_ENV);
  EXPECT_EQ(other->colour, 0x040404u);
}

TEST_F(MaterialText, ObjectsOfOneMaterialShareOneTextureLoadedFromDisk) {
  jpeg_fixture::ScratchDir dir;
  jpeg_fixture::write_file("leaf.lbm", iff_fixture::pbm_file(8, 8, iff_fixture::chunky(8, 8)));
  jpeg_fixture::write_file("mat.txt", {'M', ':', ' ', 'l', '\t', 'T', ':', ' ', 'l', 'e', 'a', 'f',
                                       '.', 'l', 'b', 'm', '\n'});
  zel_obj* first = add("l");
  zel_obj* second = add("l");
  EXPECT_EQ(mtl_read("mat.txt", &scene), 0);
  ASSERT_NE(first->texture, nullptr);
  EXPECT_EQ(first->texture, second->texture);
  // Both references belong to the objects. The first object's line loads the picture and the
  // second finds it by name, so nothing is loaded twice.
  EXPECT_EQ(registered_count(first->texture), 2);
  EXPECT_STREQ(zel_texture_name(first->texture), "leaf.lbm");
}

TEST_F(MaterialText, UnopenableTextOrNullSceneFails) {
  jpeg_fixture::ScratchDir dir;
  EXPECT_EQ(mtl_read("missing.txt", &scene), 1);
  EXPECT_EQ(mtl_read("missing.txt", nullptr), 1);
  static const char text[] = "M: a\tC: 1 1 1\n";
  // With the memory functions selected, the name argument stands for a registered block, so a
  // plain pointer to text cannot be opened.
  fops_select(FOPS_MEMORY);
  EXPECT_EQ(mtl_read(text, &scene), 1);  // a block never registered
  fops_select(FOPS_DISK);
  EXPECT_EQ(mem_read_materials(text, sizeof text - 1, nullptr), 1);
  EXPECT_EQ(fops_current, &fops_disk);
}

TEST_F(MaterialText, EveryCutOfATextReadsInsideIt) {
  const std::string text =
      "M: a\t\tC: 12 345 6789\tT: ruska.jpg\tE: env4.lbm\tB: bump.lbm\r\n"
      "M: b\tT: a-very-long-picture-name.lbm\tC: 1 2 3\n";
  zel_obj* a = add("a");
  zel_obj* b = add("b");
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    // Objects that still had maps would be skipped on the next pass, and longer cuts would go
    // untested.
    a->texture = a->env = a->bump = nullptr;  // references are dropped with the registry below
    b->texture = b->env = b->bump = nullptr;
    // The result is ignored, as a cut inside a picture name asks for a picture that does not
    // exist.
    read_text(text.substr(0, cut));
  }
  // The last pass reads the whole text, so its colours remain. 12 × 256 + 345 is 3,417, and 3,417
  // × 256 + 678 is 875,430, or 0x0D5BA6.
  EXPECT_EQ(a->colour, (12u * 256 + 345) * 256 + 678);  // 345 and 678 carry
  EXPECT_EQ(b->colour, 0x010203u);
}

}  // namespace
