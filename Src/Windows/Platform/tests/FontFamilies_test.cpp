// The font families over fontconfig: each family once, the shipped faces as outline fonts of
// the Latin set, and a test's own list in their place.
#include <gtest/gtest.h>

#include <algorithm>

#include "FontFamilies.h"

using namespace win;

TEST(FontFamiliesTest, ListsEachInstalledFamilyOnceWithItsKindAndSet) {
  const std::vector<FONT_FAMILY> families = EnumFontFamilies();
  for (const FONT_FAMILY& family : families) {
    EXPECT_EQ(std::count_if(families.begin(), families.end(),
                            [&](const FONT_FAMILY& f) { return f.strFace == family.strFace; }),
              1);
  }
  const auto dejavu = std::find_if(families.begin(), families.end(),
                                   [](const FONT_FAMILY& f) { return f.strFace == L"DejaVu Sans"; });
  ASSERT_NE(dejavu, families.end()) << "the program ships with DejaVu";
  EXPECT_FALSE(dejavu->bRaster);
  EXPECT_EQ(dejavu->nCharSet, kAnsiCharset);
}

TEST(FontFamiliesTest, ATestListTakesThePlaceOfFontconfig) {
  FontFamilyList() = [] { return std::vector<FONT_FAMILY>{{L"Fixed", true, kAnsiCharset}}; };
  const std::vector<FONT_FAMILY> families = EnumFontFamilies();
  FontFamilyList() = nullptr;
  ASSERT_EQ(families.size(), 1u);
  EXPECT_TRUE(families[0].bRaster);
}
