/*
 * Checks how the fill swatch is painted and how the new-layer dialog carries its name and colour
 * through to OK. PaintFillSwatch is tested alone first, pixel by pixel on a small image. The
 * dialog tests then set the fields between Create and DoModal and read the results from the same
 * object. A press on the colour button runs a picker inside the dialog's own modal loop; both
 * loops call the one pass hook of the window, so the fixture looks at the topmost popup to tell
 * whose turn it is.
 */
#include "NewLayerDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "DialogTestSupport.h"
#include "EditSprite.h"

namespace {

// Makes a copy that can be compared with == and that stays as it was when the dialog repaints its
// swatch.
std::vector<CPixel8> Pixels(const CTarnholtImage8& image) {
  return std::vector<CPixel8>(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel);
}

// The board's cells are 8 pixels wide and high, and a cell is light when its column and row add up
// to an even number: (8, 0) lies in column 1, row 0 and is dark, (9, 9) in column 1, row 1 and is
// light. Half white over a dark cell gives 128 + 63 = 191.
TEST(PaintFillSwatchTest, TheFillCoversTheCheckerboardByItsAlpha) {
  InitImageCore();
  CPixel8 red;
  const CPixel16 opaqueRed(65535, 0, 0);
  // The expected 8-bit red comes from the converter, so the cases don't assume which sRGB values a
  // full 16-bit red turns into.
  CColorSpace::PixelToSRGB8(&opaqueRed, &red, 1);
  const struct {
    const char* what;
    CPixel16 fill;
    Point at;
    CPixel8 expected;
  } kCases[] = {
      {"transparent, light cell", CPixel16(), Point(0, 0), CPixel8(255, 255, 255, 255)},
      {"transparent, dark cell", CPixel16(), Point(8, 0), CPixel8(128, 128, 128, 255)},
      {"transparent, next row of cells", CPixel16(), Point(7, 8), CPixel8(128, 128, 128, 255)},
      {"transparent, diagonal", CPixel16(), Point(9, 9), CPixel8(255, 255, 255, 255)},
      // A transparent colour leaves the board whatever its channels hold.
      {"transparent red", CPixel16(65535, 0, 0, 0), Point(8, 0), CPixel8(128, 128, 128, 255)},
      {"opaque red, light cell", opaqueRed, Point(0, 0), CPixel8(red.r, red.g, red.b, 255)},
      {"opaque red, dark cell", opaqueRed, Point(8, 0), CPixel8(red.r, red.g, red.b, 255)},
      // Alpha 32768 is 128 of 255: each part divided on its own.
      {"half white, dark cell", CPixel16(65535, 65535, 65535, 32768), Point(8, 0),
       CPixel8(255 * 128 / 255 + 128 * 127 / 255, 255 * 128 / 255 + 128 * 127 / 255,
               255 * 128 / 255 + 128 * 127 / 255, 255)},
  };
  CTarnholtImage8 swatch;
  // Neither side is a multiple of 8, so the last column and row of cells are cut short: 20 is 8 +
  // 8 + 4 and 12 is 8 + 4.
  ASSERT_TRUE(swatch.Create(20, 12));
  for (const auto& c : kCases) {
    // One image serves all the cases, so each paint has to replace what the last one left. Half
    // white blended over the red of the case before would give a wrong colour.
    PaintFillSwatch(c.fill, &swatch);
    EXPECT_EQ(swatch.GetPixel(uint32_t(c.at.x), uint32_t(c.at.y)), c.expected) << c.what;
  }
}

// Drives the dialog and the pickers it opens from two separate lists of steps.
class NewLayerDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InitImageCore();
  }
  // Runs the dialog; the outer answers step through the dialog's own passes, the picker's
  // answers through each picker it opens, one per pick.
  int Run(CNewLayerDlg& dialog, std::vector<std::function<void(CNewLayerDlg&)>> outer,
          std::vector<std::function<void(CColorPickerDlg&)>> picks) {
    size_t nextOuter = 0, nextPick = 0;
    wnd.m_fnModalPass = [&] {
      // The picker runs while the outer step that opened it is still on the stack, so this hook is
      // entered again from within itself. Both counters move on before their step is called, which
      // keeps that outer step from starting a second time.
      CPopupSprite* top = wnd.GetPopups().back();
      if (top != &dialog) {
        // When a list runs out, nothing is pressed. Each pick must therefore close its picker, and
        // the last outer step must close the dialog.
        if (nextPick < picks.size()) picks[nextPick++](*static_cast<CColorPickerDlg*>(top));
      } else if (nextOuter < outer.size()) {
        outer[nextOuter++](dialog);
      }
    };
    const int result = dialog.DoModal();
    wnd.m_fnModalPass = nullptr;
    return result;
  }
  // Sends the message a click on the swatch panel sends, then takes the colour with OK.
  static void ChooseSwatch(CColorPickerDlg& picker, unsigned int id) {
    picker.SendMessage(SPM_PANEL_ITEM_CLICKED, id, 0, &picker.m_Swatches);
    Press(picker, CDialogSprite::kIdOK);
  }
};

TEST_F(NewLayerDlgTest, OKWithoutAColourGivesTheNameAndATransparentFill) {
  CNewLayerDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_NEWLAYER", Rect()));
  dialog.m_strName = L"Layer 3";
  std::wstring shown;
  EXPECT_EQ(Run(dialog,
                {[&](CNewLayerDlg& d) {
                  auto* edit = static_cast<CEditSprite*>(d.GetDlgItem(CNewLayerDlg::kNameID));
                  shown = edit->GetString();
                  // The name has the focus from the first pass, so the user can type at once.
                  EXPECT_EQ(wnd.GetFocus(), edit);
                  edit->SetText(L"Sky", false);
                  Press(d, CDialogSprite::kIdOK);
                }},
                {}),
            CDialogSprite::kIdOK);
  EXPECT_EQ(shown, L"Layer 3");
  EXPECT_STREQ(dialog.m_strName.c_str(), L"Sky");
  // A default pixel is the transparent one.
  EXPECT_EQ(dialog.m_pxFill, CPixel16());
}

TEST_F(NewLayerDlgTest, ACancelledSecondChoiceKeepsTheFirstColour) {
  CNewLayerDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_NEWLAYER", Rect()));
  std::vector<CPixel16> fills;
  std::vector<std::vector<CPixel8>> swatches;
  // Press comes back only after the picker has closed, so the fill and the swatch are read once
  // the choice is settled.
  auto chooseColour = [&](CNewLayerDlg& d) {
    Press(d, CNewLayerDlg::kColorButtonID);
    fills.push_back(d.m_pxFill);
    swatches.push_back(Pixels(d.m_imgSwatch));
  };
  EXPECT_EQ(Run(dialog, {chooseColour, chooseColour, [](CNewLayerDlg& d) { Press(d, CDialogSprite::kIdOK); }},
                {[](CColorPickerDlg& p) { ChooseSwatch(p, 2); },
                 [](CColorPickerDlg& p) {
                   // A pick, then Cancel.
                   MouseEvent event;
                   // The click changes the colour inside the picker, so Cancel has something to
                   // throw away.
                   p.OnLButtonDown(p.m_ptCenter, event);
                   Press(p, CDialogSprite::kIdCancel);
                 }}),
            CDialogSprite::kIdOK);
  const CPixel16 red(65535, 0, 0, 65535);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0], red);
  EXPECT_EQ(fills[1], red);
  EXPECT_EQ(dialog.m_pxFill, red);
  // The swatch shows the colour alone, and stays so.
  CTarnholtImage8 expected;
  // The same size gives the same number of pixels, without which the copies could never be equal.
  ASSERT_TRUE(expected.Create(dialog.m_imgSwatch.m_nWidth, dialog.m_imgSwatch.m_nHeight));
  PaintFillSwatch(red, &expected);
  EXPECT_EQ(swatches[0], Pixels(expected));
  EXPECT_EQ(swatches[1], Pixels(expected));
}

TEST_F(NewLayerDlgTest, TheSwatchFillsTheFrameAndIsDrawnThere) {
  CNewLayerDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_NEWLAYER", Rect()));
  // No modal loop runs here, so the set-up step is called by hand; the swatch must have its size
  // once it returns.
  ASSERT_TRUE(dialog.OnInitDialog());
  const Rect frame = dialog.GetCtrlInfo(CNewLayerDlg::kSwatchID)->rect;
  ASSERT_EQ(dialog.m_imgSwatch.m_nWidth, uint32_t(frame.width));
  ASSERT_EQ(dialog.m_imgSwatch.m_nHeight, uint32_t(frame.height));
  dialog.SetRedrawFlag();
  ASSERT_TRUE(clock.Render(dialog));
  // The first two points lie in neighbouring cells, so a picture drawn a cell too far left or
  // right shows up; the last is the far corner, which checks that the whole frame is covered.
  for (const Point p : {Point(0, 0), Point(8, 0), Point(frame.width - 1, frame.height - 1)}) {
    EXPECT_EQ(dialog.m_BmpBase.GetPixel(uint32_t(frame.x + p.x), uint32_t(frame.y + p.y)),
              dialog.m_imgSwatch.GetPixel(uint32_t(p.x), uint32_t(p.y)))
        << p.x << "," << p.y;
  }
}

}  // namespace
