// The text tool's font list in the Windows front end: which families are left out, the
// character set kept with each face, the sample as a mask, the UTF-16 order and the list
// filled only while empty.
#include <gtest/gtest.h>

#include "FontFamilies.h"
#include "WindowsFonts.h"

using namespace win;

class WindowsFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FontFamilyList() = [this] {
      ++m_nEnumerations;
      return m_rgFamilies;
    };
  }
  void TearDown() override { FontFamilyList() = nullptr; }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const auto& f : m_Tool.m_rgpFonts) names.push_back(f->szFaceName);
    return names;
  }
  std::vector<FONT_FAMILY> m_rgFamilies = {
      {L"Liberation Sans", false, kAnsiCharset},  {L"@DejaVu Sans", false, kAnsiCharset},
      {L"OpenSymbol", false, kSymbolCharset},      {L"Fixed", true, kAnsiCharset},
      {L"\U00010400 Deseret", false, 1},           {L"\uFF21 Fullwidth", false, 1},
      {L"DejaVu Sans", false, kAnsiCharset}};
  int m_nEnumerations = 0;
  CTextTool m_Tool;
};

TEST_F(WindowsFontsTest, LeavesOutVerticalSymbolAndRasterFacesAndSortsByUtf16Units) {
  ASSERT_TRUE(PrepareTextToolFonts(m_Tool));
  // U+10400 is a surrogate pair, D801 DC00, which comes before U+FF21 in UTF-16 units.
  const std::vector<std::wstring> expected = {L"DejaVu Sans", L"Liberation Sans", L"\U00010400 Deseret",
                                              L"\uFF21 Fullwidth"};
  EXPECT_EQ(Names(), expected);
  EXPECT_EQ(m_Tool.m_rgpFonts[2]->nCharSet, 1);
  for (const auto& font : m_Tool.m_rgpFonts) {
    const CTarnholtImage8& sample = font->preview;
    ASSERT_TRUE(sample.m_pBuffer);
    // A quarter of a sample at most 200 pixels wide.
    EXPECT_LE(sample.m_nWidth, 50u);
    bool inked = false;
    for (uint32_t i = 0; i < sample.m_nTotalPixel; ++i) {
      EXPECT_EQ(sample.m_pBuffer[i].r, 0);
      EXPECT_EQ(sample.m_pBuffer[i].b, 0);
      inked = inked || sample.m_pBuffer[i].a > 0;
    }
    EXPECT_TRUE(inked) << "the coverage is the alpha";
  }
}

TEST_F(WindowsFontsTest, TheListIsFilledOnceAndTheToolWaitsForAnyFont) {
  ASSERT_TRUE(PrepareTextToolFonts(m_Tool));
  ASSERT_TRUE(PrepareTextToolFonts(m_Tool));
  EXPECT_EQ(m_nEnumerations, 1);
  CTextTool empty;
  m_rgFamilies = {{L"@Vertical", false, kAnsiCharset}, {L"Fixed", true, kAnsiCharset}};
  EXPECT_FALSE(PrepareTextToolFonts(empty));
  EXPECT_FALSE(PrepareTextToolFonts(empty));
  EXPECT_EQ(m_nEnumerations, 3) << "an empty list is asked again at the next activation";
}
