// The tooltip: line splitting, reuse, sizes and placement for both looks, image tips.
#include "STip.h"
#include "WidgetTestSupport.h"

namespace {
class TipTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_TRUE(tip.Create(nullptr, &wnd, CRenderWindow::kTipID, Rect(0, 0, 64, 16), CRenderWindow::kTipZ));
    // Hidden from the start; the tests that draw the tip size it and show it themselves.
    tip.ShowSprite(false);
  }
  CSTip tip;
};

TEST_F(TipTest, IsPassive) { EXPECT_EQ(tip.m_nClassID, 0u); }

TEST_F(TipTest, LinesSplitAtBreaksAndEscapesGiveTheSameTip) {
  ASSERT_TRUE(tip.CreateFromText(L"Zoom", false));
  // Heights are compared as multiples of one line, so the test does not depend on the font's size.
  const uint32_t oneLine = tip.m_bmpText.m_nHeight;
  // A run of breaks counts as one, and breaks at the start or end add no line: "\nZoom\n" is one
  // line high.
  const struct {
    const wchar_t* text;
    uint32_t lines;
  } cases[] = {
      {L"Zoom\nin", 2}, {L"Zoom\\nin", 2}, {L"Zoom\r\n\n\rin", 2}, {L"\nZoom\n", 1}, {L"a\nb\nc", 3},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(tip.CreateFromText(c.text, false));
    EXPECT_EQ(tip.m_bmpText.m_nHeight, oneLine * c.lines) << tip.m_szText;
  }
  // Two tips, so that the second text cannot simply keep the bitmap made for the first.
  CSTip real, escaped;
  ASSERT_TRUE(real.Create(nullptr, &wnd, 2, Rect(0, 0, 64, 16), 1));
  ASSERT_TRUE(escaped.Create(nullptr, &wnd, 3, Rect(0, 0, 64, 16), 1));
  ASSERT_TRUE(real.CreateFromText(L"Zoom\nin", false));
  ASSERT_TRUE(escaped.CreateFromText(L"Zoom\\nin", false));
  EXPECT_STREQ(real.m_szText, escaped.m_szText);
  EXPECT_EQ(real.m_bmpText.m_nWidth, escaped.m_bmpText.m_nWidth);
}

TEST_F(TipTest, EscapesAndTheSameTextAgain) {
  ASSERT_TRUE(tip.CreateFromText(L"a\\tb", false));
  EXPECT_STREQ(tip.m_szText, L"a b");
  // A lone backslash at the end is dropped. The stored text is then "cut", which the plain "cut"
  // below matches.
  ASSERT_TRUE(tip.CreateFromText(L"cut\\", false));
  EXPECT_STREQ(tip.m_szText, L"cut");
  // The same text keeps its bitmap.
  const CPixel8* before = tip.m_bmpText.m_pBuffer;
  ASSERT_TRUE(tip.CreateFromText(L"cut", true));
  EXPECT_EQ(tip.m_bmpText.m_pBuffer, before);
  EXPECT_TRUE(tip.m_bPointer);
  // An empty text has no lines and draws nothing.
  ASSERT_TRUE(tip.CreateFromText(L"", false));
  EXPECT_EQ(tip.m_bmpText.m_pBuffer, nullptr);
  EXPECT_EQ(tip.GetTextSize(), Size(0, 0));
}

TEST_F(TipTest, BothLooksDrawTheirFrameAndTheText) {
  // The text is the same in both rounds, so the second one changes the look over a kept bitmap.
  for (bool pointer : {false, true}) {
    ASSERT_TRUE(tip.CreateFromText(L"Best fit", pointer));
    const Size text = tip.GetTextSize();
    tip.m_bOpaque = true;
    // Both looks need 8 pixels more than the text in width; in height the pointer look needs 14
    // instead of 8, six rows more.
    tip.MoveSprite(Rect(0, 0, text.width + 8, text.height + (pointer ? 14 : 8)));
    tip.ShowSprite(true);
    ASSERT_TRUE(clock.Render(tip)) << pointer;
    EXPECT_EQ(At(tip, 3, tip.m_rectInParent.height / 2).a, 255) << pointer;
  }
}

TEST_F(TipTest, ImageTipReplacesTheText) {
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(30, 20));
  std::fill(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, CPixel8(10, 20, 30, 255));
  ASSERT_TRUE(tip.CreateFromText(L"text", false));
  ASSERT_TRUE(tip.CreateFromImage(&image));
  // A tip holds either a text or an image: making one kind frees the bitmap of the other.
  EXPECT_EQ(tip.m_bmpText.m_pBuffer, nullptr);
  // Exactly the image's size, so the pixel read below comes straight from the image.
  tip.MoveSprite(Rect(0, 0, 30, 20));
  tip.ShowSprite(true);
  ASSERT_TRUE(clock.Render(tip));
  EXPECT_EQ(At(tip, 5, 5), CPixel8(10, 20, 30, 255));
  // A text tip after it drops the image.
  ASSERT_TRUE(tip.CreateFromText(L"text", false));
  EXPECT_EQ(tip.m_bmpImage.m_pBuffer, nullptr);
}
}  // namespace
