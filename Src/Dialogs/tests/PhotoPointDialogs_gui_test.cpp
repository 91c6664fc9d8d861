// The skin smoothing, old-photo, descreening and colour fringe dialogs in the real window over
// the sample photo, driven by real clicks: the eyedropper picks the skin colour from the before
// view, a click on the small picture places the dark corners, one on a pattern picks the dot
// size and one on a mode radio the fringe mode; OK records each step. The pictures go to the folder
// VELMORA_FILTER_DIALOG_DOCS names (docs/ keeps them at half size); the screen grab leaves
// the pointer out, so the skin picture gets the eyedropper drawn in where the pointer is.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>

#include <wx/image.h>

#include "AddNoiseDialog.h"
#include "CursorXpm.h"
#include "DescreenDlg.h"
#include "PurpleFringeDlg.h"
#include "SkinCleanDlg.h"
#include "support/DialogWindowFixture.h"

namespace {

constexpr const char* kDocsEnv = "VELMORA_FILTER_DIALOG_DOCS";

class PhotoPointDialogsGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    EditSamplePhoto(&m_doc, &m_history);
  }
  static Point Centre(const CSprite& sprite) {
    const Rect r = sprite.ClientToTop(Rect(0, 0, sprite.m_rectInParent.width, sprite.m_rectInParent.height));
    return Point(r.x + r.width / 2, r.y + r.height / 2);
  }
  bool MoveTo(Point logical) { return RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, logical)); }
  // The dialog's picture with the cursor's image over it, its hot spot at the pointer.
  bool ShootWithCursor(const CSprite& dialog, const std::string& name, CursorKind kind, Point pointer) {
    CTarnholtImage8 shot;
    if (!ShootInto(dialog, kDocsEnv, name, &shot)) return false;
    const std::string path = ShotPath(kDocsEnv, name).string();
    wxImage picture(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
    const char* const* xpm = CursorKindXpm(kind);
    if (!picture.IsOk() || !xpm) return false;
    const wxImage cursor(xpm);
    const Point corner = dialog.ClientToTop(Point(0, 0));
    const Point hot = XpmHotSpot(xpm);
    picture.Paste(cursor, pointer.x - corner.x - hot.x, pointer.y - corner.y - hot.y);
    return picture.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
  }

  CBVDoc m_doc;
  CFakeHistory m_history;
};

TEST_F(PhotoPointDialogsGuiTest, SkinColourPickedWithTheEyedropper) {
  CSkinCleanDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_SKIN", Rect()));
  bool shot = false, picked = false;
  Later([&] {
    Click(dialog.m_panelPick);
    When([&] { return dialog.m_bPicking && dialog.m_viewBefore.IsVisible(true); },
         [&] {
           // A point on the face of the sample photo's left side.
           const Point at = Centre(dialog.m_viewBefore);
           ASSERT_TRUE(MoveTo(at));
           When([&] { return m_pWnd->GetCursorKind() == CursorKind::Eyedropper; },
                [&, at] {
                  shot = ShootWithCursor(dialog, "skin-smoothing-dialog.png", CursorKind::Eyedropper, at);
                  ASSERT_TRUE(RunTool("xdotool click 1"));
                  When([&] { return !dialog.m_bPicking; }, [&] {
                    picked = true;
                    // Once the preview of the picked colour has run.
                    When([&] { return dialog.m_nViewMode == CFilterDialog::VIEW_AFTER && !m_pThread->IsBusy(); },
                         [&] { dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr); });
                  });
                });
         });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_TRUE(picked);
  EXPECT_NE(dialog.m_clrSample, CSkinCleanDlg::kStartColour);
  EXPECT_EQ(dialog.m_nViewMode, CFilterDialog::VIEW_AFTER);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CSkinCleanDlg::kStepKind);
}

TEST_F(PhotoPointDialogsGuiTest, OldPhotoOnFilmWithTheCornersPlaced) {
  CAddNoiseDialog dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_ADDNOICE", Rect()));
  bool shot = false;
  CTarnholtImage8 picture;
  Later([&] {
    Click(*dialog.GetDlgItem(CAddNoiseDialog::kFilmID));
    for (const auto& [id, value] : {std::pair{CAddNoiseDialog::kFadeID, 40}, std::pair{CAddNoiseDialog::kGrainID, 30},
                                    std::pair{CAddNoiseDialog::kScratchID, 50},
                                    std::pair{CAddNoiseDialog::kDarkCornerID, 80}})
      dynamic_cast<CSliderSprite*>(dialog.GetDlgItem(id))->SetValue(value, true);
    When([&] {
      CSpriteLock lock(&dialog);
      return !dialog.m_rectPicture.IsEmpty();
    }, [&] {
      Rect r;
      {
        CSpriteLock lock(&dialog);
        r = dialog.ClientToTop(dialog.m_rectPicture);
      }
      ASSERT_TRUE(MoveTo(Point(r.x + r.width / 3, r.y + r.height / 3)));
      ASSERT_TRUE(RunTool("xdotool click 1"));
      When(
          [&] {
            Point centre;
            {
              CSpriteLock lock(&dialog);
              centre = dialog.m_ptCenter;
            }
            return std::abs(centre.x - 33) <= 2 && std::abs(centre.y - 33) <= 2 &&
                   PreviewShown(dialog, kDocsEnv, "old-photo-dialog.png", &picture);
          },
          [&] {
            shot = picture.m_nTotalPixel > 0;
            dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
          });
    });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_TRUE(dialog.m_bFilm);
  EXPECT_NEAR(dialog.m_ptCenter.x, 33, 2);
  EXPECT_NEAR(dialog.m_ptCenter.y, 33, 2);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CAddNoiseDialog::kStepKind);
}

TEST_F(PhotoPointDialogsGuiTest, DescreenPatternAndFringeModeByClicks) {
  {
    CDescreenDlg dialog;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_DESCREEN", Rect()));
    CTarnholtImage8 picture;
    Later([&] {
      const Rect panel = dialog.m_panelPattern.ClientToTop(Rect(0, 0, dialog.m_panelPattern.m_rectInParent.width,
                                                                dialog.m_panelPattern.m_rectInParent.height));
      // The big pattern, the panel's right third.
      ASSERT_TRUE(MoveTo(Point(panel.GetRight() - panel.width / 6, panel.y + panel.height / 2)));
      ASSERT_TRUE(RunTool("xdotool click 1"));
      When(
          [&] {
            return dialog.m_nPatternSize == CDescreen::PATTERN_BIG &&
                   PreviewShown(dialog, kDocsEnv, "descreen-dialog.png", &picture);
          },
          [&] { dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr); });
    });
    EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
    EXPECT_EQ(dialog.m_nPatternSize, CDescreen::PATTERN_BIG);
  }
  CPurpleFringeDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_PURPLE", Rect()));
  CTarnholtImage8 picture;
  Later([&] {
    Click(*dialog.GetDlgItem(CPurpleFringeDlg::kAberrationID));
    When(
        [&] {
          return dialog.m_nMode == CPurpleFringeDlg::MODE_ABERRATION &&
                 PreviewShown(dialog, kDocsEnv, "colour-fringe-dialog.png", &picture);
        },
        [&] { dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr); });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_EQ(dialog.m_nMode, CPurpleFringeDlg::MODE_ABERRATION);
  ASSERT_EQ(m_history.m_rgSteps.size(), 2u);
  EXPECT_EQ(m_history.m_rgSteps[0].nStepKind, CDescreenDlg::kStepKind);
  EXPECT_EQ(m_history.m_rgSteps[1].nStepKind, CPurpleFringeDlg::kStepKind);
}

}  // namespace
