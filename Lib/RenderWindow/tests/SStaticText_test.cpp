// The label: separators by thinness, centred text, escapes, value exchange.
#include "SStaticText.h"
#include "WidgetTestSupport.h"

namespace {
// Checks what a label paints and what text it gives back. The text is turned into its own bitmap,
// m_bmpText, as soon as the label is created, and rendering copies the part that fits into the
// label's picture. The tests compare the two to find the vertical offset. Labels only a few pixels
// thin paint separator lines instead of the text.
class StaticTextTest : public WidgetTest {
 protected:
  // Rows (or columns) that hold any opaque-ish pixel.
  static int InkedRows(const CSprite& s) {
    int rows = 0;
    for (uint32_t y = 0; y < s.m_BmpBase.m_nHeight; ++y) {
      for (uint32_t x = 0; x < s.m_BmpBase.m_nWidth; ++x) {
        if (s.m_BmpBase.GetPixel(x, y).a > 0) {
          ++rows;
          break;
        }
      }
    }
    return rows;
  }
};

TEST_F(StaticTextTest, ThinLabelsBecomeSeparators) {
  // The shorter side decides the direction, and a square counts as horizontal. There are two lines
  // where the thickness allows, otherwise one.
  const struct {
    Rect rect;
    bool horizontal;
    int lines;
  } cases[] = {
      {Rect(0, 0, 60, 3), true, 2}, {Rect(0, 0, 60, 1), true, 1},  {Rect(0, 0, 3, 3), true, 2},
      {Rect(0, 0, 1, 40), false, 1}, {Rect(0, 0, 2, 40), false, 2},
  };
  for (const auto& c : cases) {
    CSStaticText label;
    ASSERT_TRUE(label.Create(&parent, nullptr, 5, c.rect, 2, L"never drawn", 0, 0));
    ASSERT_TRUE(clock.Render(label));
    const int along = c.horizontal ? c.rect.width : c.rect.height;
    for (int line = 0; line < c.lines; ++line) {
      const CPixel8 p = c.horizontal ? At(label, along / 2, line) : At(label, line, along / 2);
      EXPECT_NEAR(p.r, 80, 2) << c.rect.width << "x" << c.rect.height << " line " << line;
      EXPECT_GT(p.a, 0);
    }
    // Nothing besides the lines: the text is not drawn.
    if (c.horizontal && c.rect.height > c.lines) {
      // Only a label thicker than its lines has a further row to look at, such as row 2 of the 60
      // x 3 one.
      EXPECT_EQ(At(label, along / 2, c.lines).a, 0);
    }
    if (!c.horizontal && c.rect.width > c.lines) {
      EXPECT_EQ(At(label, c.lines, along / 2).a, 0);
    }
  }
}

TEST_F(StaticTextTest, TextIsCentredVerticallyAndEscapesBreakLines) {
  CSStaticText one, two;
  ASSERT_TRUE(one.Create(&parent, nullptr, 5, Rect(0, 0, 200, 60), 2, L"Feather", 0, 0));
  // The text holds a backslash and an n, two characters, which the label itself turns into a line
  // break.
  ASSERT_TRUE(two.Create(&parent, nullptr, 6, Rect(0, 0, 200, 60), 2, L"Feather\\nRadius", 0, 0));
  EXPECT_GT(two.m_bmpText.m_nHeight, one.m_bmpText.m_nHeight * 3 / 2);
  ASSERT_TRUE(clock.Render(one));
  const int h = int(one.m_bmpText.m_nHeight);
  int top = -1, bottom = -1;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (At(one, x, y).a) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  // Letters need not fill their bitmap, so the ink is only bounded. With a bitmap 20 high it has
  // to lie in rows 20 to 39.
  ASSERT_GE(top, (60 - h) / 2);
  EXPECT_LT(bottom, (60 - h) / 2 + h);
  EXPECT_EQ(At(one, 0, 0).a, 0);
  // A text taller than the label loses rows at both ends alike.
  std::wstring tall;
  for (int i = 0; i < 8; ++i) tall += L"Line\\n";
  CSStaticText cut;
  ASSERT_TRUE(cut.Create(&parent, nullptr, 7, Rect(0, 0, 200, 30), 2, tall.c_str(), 0, 0));
  ASSERT_GT(int(cut.m_bmpText.m_nHeight), 30);
  ASSERT_TRUE(clock.Render(cut));
  // The offset is negative here. For a bitmap 90 high it is -30, so label row 0 shows text row 30
  // and 30 rows are lost at each end.
  const int bh = int(cut.m_bmpText.m_nHeight), offset = (30 - bh) / 2;
  for (int y = 0; y < 30; ++y) {
    bool textInk = false, shown = false;
    for (int x = 0; x < 200; ++x) {
      // Past the text's width column 0 is read again, which keeps the index in range and cannot
      // change the result for the row.
      textInk |= cut.m_bmpText.GetPixel(uint32_t(x < int(cut.m_bmpText.m_nWidth) ? x : 0), uint32_t(y - offset)).a > 0;
      shown |= At(cut, x, y).a > 0;
    }
    EXPECT_EQ(shown, textInk) << y;
  }
}

TEST_F(StaticTextTest, EmptyTextDrawsNothingAndSetTextRedraws) {
  CSStaticText label;
  // A null text is allowed and gives an empty label, not a failed Create.
  ASSERT_TRUE(label.Create(&parent, nullptr, 5, Rect(0, 0, 120, 30), 2, nullptr, 0, 0));
  ASSERT_TRUE(clock.Render(label));
  EXPECT_EQ(InkedRows(label), 0);
  EXPECT_FALSE(clock.Render(label));  // no redraw pending
  ASSERT_TRUE(label.SetText(L"Sensitivity"));
  ASSERT_TRUE(clock.Render(label));
  EXPECT_GT(InkedRows(label), 3);
}

TEST_F(StaticTextTest, ValueExchangeIsTheText) {
  CSStaticText label;
  ASSERT_TRUE(label.Create(&parent, nullptr, 5, Rect(0, 0, 120, 30), 2, L"abcdef", 0, 0));
  // The length includes the terminator. At 7 the six letters are already shortened: four letters,
  // two dots and the terminator fill it. At 2 or less there is no room for a letter and the dots,
  // so the result is empty.
  const struct {
    int length;
    const wchar_t* expected;
  } cases[] = {{16, L"abcdef"}, {7, L"abcd.."}, {4, L"a.."}, {2, L""}, {1, L""}};
  for (const auto& c : cases) {
    // Filled beforehand, so the empty results prove that the call wrote a terminator.
    wchar_t out[16] = L"junk";
    label.GetValueString(out, c.length, 0);
    EXPECT_STREQ(out, c.expected) << c.length;
  }
  label.SetValue(L"new");
  wchar_t out[16];
  label.GetValueString(out, 16, 0);
  EXPECT_STREQ(out, L"new");
  CSStaticText none;
  ASSERT_TRUE(none.Create(&parent, nullptr, 6, Rect(0, 0, 120, 30), 2, nullptr, 0, 0));
  // A label without text still writes an empty string over the "new" left in the buffer.
  none.GetValueString(out, 16, 0);
  EXPECT_STREQ(out, L"");
}
}  // namespace
