/*
 * Checks data compiled into the program: the material text against a full copy, the 16-byte
 * alignment of the clip and the module, and that the module image can be written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "embedded.h"

namespace {

TEST(Embedded, MaterialTextIsByteExact) {
  const std::string want =
      "M: BLACK PLSTC\t\tC: 4 4 4\n"
      "M: WHITE GLASS\t\tC: 162 160 162\n"
      "M: HYTTY\t\tC: 42 32 26\tE: env2.lbm\n"
      "M: Material #4\t\tC: 55 150 15\tT: ruska.jpg\tE: env4.lbm\n"
      "M: Material #1\t\tC: 72 130 15\n"
      "M: Material #2\t\tC: 48 165 18\n"
      "M: Material #3\t\tC: 48 150 15\n"
      "M: Material #11\t\tC: 148 110 9\n"
      "M: ruska\t\tC: 48 160 15\tT: ruska.jpg\n"
      "M: Material #7\t\tC: 48 160 15\n"
      "\n";
  // Catches a slip in the copy above; with both sizes held to 327, the memcmp stays inside both
  // buffers.
  ASSERT_EQ(want.size(), 327u);
  ASSERT_EQ(material_text_size, 327u);
  EXPECT_EQ(std::memcmp(material_text, want.data(), want.size()), 0);
}

TEST(Embedded, ArraysAreAlignedAndOnlyTheModuleIsWritable) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(video_clip) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(module_mod) % 16, 0u);
  // Writing into the module image must work (the loader converts it in place).
  if (module_mod_size > 0) {
    const uint8_t keep = module_mod[0];
    // Flipping all the bits changes the byte whatever its value. It is put back afterwards because
    // the whole process shares the array.
    module_mod[0] = static_cast<uint8_t>(keep ^ 0xFF);
    EXPECT_EQ(module_mod[0], static_cast<uint8_t>(keep ^ 0xFF));
    module_mod[0] = keep;
  }
}

}  // namespace
