// The canvas size dialog in the real window over the sample photo: the size, the anchor grid
// with its arrows and the fill swatch; the picture goes where VELMORA_CANVAS_SIZE_DOCS says.
#include "CavasSizeDlg.h"

#include <gtest/gtest.h>

#include "BVDoc.h"
#include "support/DialogWindowFixture.h"

namespace {

using CavasSizeDlgGuiTest = DialogWindowFixture;

TEST_F(CavasSizeDlgGuiTest, TheAnchorGridAndTheSwatchShow) {
  CBVDoc doc;
  ASSERT_NO_FATAL_FAILURE(OpenSamplePhoto(&doc));
  CCavasSizeDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_CAVAS", Rect()));
  dialog.m_nWidth = doc.m_sizeCavas.width;
  dialog.m_nHeight = doc.m_sizeCavas.height;
  dialog.m_pDoc = &doc;
  CTarnholtImage8 shot;
  Later([&] {
    EXPECT_TRUE(ShootInto(dialog, "VELMORA_CANVAS_SIZE_DOCS", "canvas-size-dialog.png", &shot));
    Click(*dialog.GetDlgItem(CDialogSprite::kIdCancel));
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_GT(shot.m_nTotalPixel, 0u);
  // The swatch's middle is the black fill.
  const Rect swatch = dialog.m_panelColor.m_rectInParent;
  const CPixel8 middle = shot.GetPixel(uint32_t(swatch.x + 20), uint32_t(swatch.y + 20));
  EXPECT_LT(middle.GetGray2(), 20);
}

}  // namespace
