// The paper-size presets: their order, the sizes a file may hold, and the shipped presets.
#include "PaperSize.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

#include "StructFile.h"

namespace {
// Copies at most kNameChars - 1 characters into a zeroed struct, so even a name that is too long
// keeps its terminator.
PAPER_SIZE Paper(const wchar_t* name, double w, double h) {
  PAPER_SIZE p = {};
  p.m_dWidth = w;
  p.m_dHeight = h;
  std::wcsncpy(p.m_szName, name, PAPER_SIZE::kNameChars - 1);
  return p;
}
}  // namespace

// Only the area counts: 4 x 6 and 3 x 8 are both 24 and compare equal, while 5 x 7 is 35 and comes
// after them.
TEST(PaperSize, ComparedByArea) {
  struct Case { double aw, ah, bw, bh; int sign; };
  const Case cases[] = {{4, 6, 5, 7, -1}, {5, 7, 4, 6, 1}, {4, 6, 6, 4, 0}, {3, 8, 4, 6, 0}, {8, 10, 2.5, 3.5, 1}};
  for (const Case& c : cases) {
    const PAPER_SIZE a = Paper(L"a", c.aw, c.ah), b = Paper(L"b", c.bw, c.bh);
    const int result = ComparePaper(&a, &b);
    // Reduces the result to -1, 0 or 1, as only its sign matters.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.aw << "x" << c.ah << " : " << c.bw << "x" << c.bh;
  }
}

// Infinity is above 0, and NaN makes every ordering comparison false, so a test for "not below or
// equal to 0" would let both through.
TEST(PaperSize, OnlyFinitePositiveSizesAreUsable) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { double w, h; bool usable; };
  const Case cases[] = {{4, 6, true}, {0.01, 0.01, true}, {0, 6, false},  {4, -1, false},
                        {inf, 6, false}, {4, nan, false}, {-inf, -inf, false}};
  for (const Case& c : cases) EXPECT_EQ(IsUsablePaperSize(Paper(L"p", c.w, c.h)), c.usable) << c.w << "x" << c.h;
}

TEST(PaperSize, ShippedPresetsAreTheCommonPrintSizes) {
  FILE* file = std::fopen((ProgramDir() + "/papersize_mac.set").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<PAPER_SIZE> presets;
  const bool read = CStructFile<PAPER_SIZE>::Read(file, &presets);
  // Closed before the result is checked, since a failed ASSERT returns at once.
  std::fclose(file);
  ASSERT_TRUE(read);
  struct Expected { const wchar_t* name; double w, h; };
  const std::vector<Expected> expected = {
      {L"2.5 x 3.5", 2.5, 3.5}, {L"3.5 x 5", 3.5, 5}, {L"4 x 6", 4, 6}, {L"5 x 7", 5, 7}, {L"8 x 10", 8, 10}};
  ASSERT_EQ(presets.size(), expected.size());
  for (size_t i = 0; i < presets.size(); ++i) {
    EXPECT_STREQ(presets[i].m_szName, expected[i].name);
    // Exact comparison works here because whole and half inches have exact doubles.
    EXPECT_EQ(presets[i].m_dWidth, expected[i].w);
    EXPECT_EQ(presets[i].m_dHeight, expected[i].h);
    EXPECT_TRUE(IsUsablePaperSize(presets[i]));
    if (i > 0) {
      // Strictly below 0, so no two areas may be equal: 8.75, 17.5, 24, 35 and 80.
      EXPECT_LT(ComparePaper(&presets[i - 1], &presets[i]), 0);  // already in area order
    }
  }
}
