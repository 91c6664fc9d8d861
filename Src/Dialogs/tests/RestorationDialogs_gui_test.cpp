// The noise reduction, sketch and shake removal dialogs in the real window over the sample
// photo, driven by real clicks on their mode button, box and OK; OK records the step. The
// pictures go to the folder VELMORA_FILTER_DIALOG_DOCS names (docs/ keeps them at half size).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "AntiShakeBlurDlg.h"
#include "NRDlg.h"
#include "SketchDlg.h"
#include "support/DialogWindowFixture.h"

namespace {

class RestorationDialogsGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    EditSamplePhoto(&m_doc, &m_history);
  }
  bool Shown(const CSprite& dialog, const std::string& name) {
    return PreviewShown(dialog, "VELMORA_FILTER_DIALOG_DOCS", name, &m_shot);
  }
  CTarnholtImage8 m_shot;

  CBVDoc m_doc;
  CFakeHistory m_history;
};

TEST_F(RestorationDialogsGuiTest, NoiseReductionOnColourNoiseOnly) {
  CNRDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_NR", Rect()));
  bool shot = false;
  Later([&] {
    Click(*dialog.GetDlgItem(CNRDlg::kChromaOnlyID));
    When([&] { return dialog.m_nMode == CNRDlg::MODE_CHROMA_ONLY && Shown(dialog, "noise-reduction-dialog.png"); },
         [&] {
           shot = true;
           dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
         });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_EQ(dialog.m_nMode, CNRDlg::MODE_CHROMA_ONLY);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CNRDlg::kStepKind);
}

TEST_F(RestorationDialogsGuiTest, ColourfulSketch) {
  CSketchDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_SKETCH", Rect()));
  bool shot = false;
  Later([&] {
    Click(*dialog.GetDlgItem(CSketchDlg::kColorfulID));
    When([&] { return dialog.m_bColorful == 1u && Shown(dialog, "sketch-dialog.png"); }, [&] {
      shot = true;
      dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_EQ(dialog.m_bColorful, 1u);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CSketchDlg::kStepKind);
}

// The column says what the filter does, and the sample photo, which is not shaken, comes back
// as it was: no stripes, no seams.
TEST_F(RestorationDialogsGuiTest, ShakeRemovalSaysWhatItDoesAndLeavesASharpPhotoAsItWas) {
  CTarnholtImage16 photo;
  ASSERT_TRUE(photo.DuplicateFrom(m_doc.GetCurImage()));
  const auto asThePhoto = [&] {
    const CTarnholtImage16& now = *m_doc.GetCurImage();
    return now.m_nTotalPixel == photo.m_nTotalPixel &&
           std::equal(photo.m_pBuffer, photo.m_pBuffer + photo.m_nTotalPixel, now.m_pBuffer);
  };
  CAntiShakeBlurDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_ANTISHAKEBLUR", Rect()));
  bool shot = false, previewed = false;
  CTarnholtImage8 picture;
  When([&] { return Up(dialog) && !m_pThread->IsBusy(); }, [&] {
    previewed = asThePhoto();
    // Once the preview is on the screen.
    When([&] { return PreviewShown(dialog, "VELMORA_FILTER_DIALOG_DOCS", "shake-removal-dialog.png", &picture); },
         [&] {
           shot = picture.m_nTotalPixel > 0;
           Click(*dialog.GetDlgItem(CDialogSprite::kIdOK));
         });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(previewed);
  EXPECT_TRUE(asThePhoto());
  // The settings column (the left eighth, under the title, left of its icons) holds text:
  // pixels far from the column's own colour, which a blank column has none of.
  const uint32_t w = picture.m_nWidth, h = picture.m_nHeight;
  std::vector<int> greys;
  for (uint32_t y = h / 16; y < h * 3 / 4; ++y)
    for (uint32_t x = 0; x < w / 8; ++x) greys.push_back(picture.GetPixel(x, y).GetGray2());
  std::vector<int> sorted = greys;
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
  const int ground = sorted[sorted.size() / 2];
  const auto ink = std::count_if(greys.begin(), greys.end(), [ground](int g) { return std::abs(g - ground) > 60; });
  EXPECT_GT(ink, 300);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].strLabel, Str(L"hisAntiShake"));
}

}  // namespace
