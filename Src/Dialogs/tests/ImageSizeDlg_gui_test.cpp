// The image size dialog in the real window over the sample photo, at its full width with the
// advanced method's controls; the picture goes where VELMORA_IMAGE_SIZE_PNG says.
#include "ImageSizeDlg.h"

#include <gtest/gtest.h>

#include "BVDoc.h"
#include "EditSprite.h"
#include "support/DialogWindowFixture.h"

namespace {

using ImageSizeDlgGuiTest = DialogWindowFixture;

TEST_F(ImageSizeDlgGuiTest, TheFullDialogShowsTheCanvasSize) {
  CBVDoc doc;
  ASSERT_NO_FATAL_FAILURE(OpenSamplePhoto(&doc));
  m_services.m_pDoc = &doc;
  CImageSizeDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_IMAGESIZE", Rect()));
  CTarnholtImage8 shot;
  std::wstring width;
  Later([&] {
    width = dialog.m_pEditWidth->GetString();
    EXPECT_TRUE(ShootInto(dialog, "VELMORA_IMAGE_SIZE_DOCS", "image-size-dialog.png", &shot));
    Click(*dialog.GetDlgItem(CDialogSprite::kIdCancel));
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  EXPECT_EQ(width, std::to_wstring(doc.m_sizeCavas.width));
  EXPECT_GT(shot.m_nTotalPixel, 0u);
}

}  // namespace
