// The vivid-colour chooser and the visual variant grid in the real window over the sample
// photo: a real click on a candidate puts the check mark on it and OK records its step; a real
// click on a variant of the grid moves it into the middle, in exposure and in colour mode. The
// pictures go to the folder VELMORA_VARIANT_DIALOG_DOCS names.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "CompareDlg.h"
#include "VisualDlg.h"
#include "support/DialogWindowFixture.h"

namespace {

class VariantDialogsGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    EditSamplePhoto(&m_doc, &m_history);
  }
  bool ClickAt(const CSprite& sprite, Point client) {
    return RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, sprite.ClientToTop(client)) + " click 1");
  }
  bool Shown(const CSprite& dialog, const std::string& name) {
    return PreviewShown(dialog, "VELMORA_VARIANT_DIALOG_DOCS", name, &m_shot);
  }
  CTarnholtImage8 m_shot;

  CBVDoc m_doc;
  CFakeHistory m_history;
};

TEST_F(VariantDialogsGuiTest, AClickChoosesTheSaturationCandidateAndOKRecordsIt) {
  // On the heap, as every sprite the render thread reaches: a stack slot the thread's start
  // read reads as racing with the dialog's fields under ThreadSanitizer.
  const auto owned = std::make_unique<CColorEnhanceDlg>();
  CColorEnhanceDlg& dialog = *owned;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_OKCANCEL", Rect()));
  bool shot = false;
  // The three candidates take the thread one after the other; a quiet second ends the chain.
  std::function<void()> choose;
  std::function<void()> whenComputed = [&] {
    if (m_pThread->IsBusy()) {
      m_pWnd->CallAfterDelay(1000, whenComputed);
      return;
    }
    m_pWnd->CallAfterDelay(1000, [&] {
      if (m_pThread->IsBusy()) {
        whenComputed();
        return;
      }
      choose();
    });
  };
  choose = [&] {
    const CSPicView& view = dialog.m_viewCandidate[2];
    const Rect draw = view.GetRectDraw();
    ASSERT_TRUE(ClickAt(view, Point(draw.x + draw.width / 2, draw.y + draw.height / 2)));
    When([&] { return dialog.m_nSelect == 2 && Shown(dialog, "vivid-colour-dialog.png"); }, [&] {
      shot = true;
      dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
    });
  };
  m_pWnd->CallAfterDelay(1000, whenComputed);
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  EXPECT_EQ(m_history.m_rgSteps[0].strLabel, Str(L"SaturateImprove"));
}

TEST_F(VariantDialogsGuiTest, AClickOnAVariantMovesItIntoTheMiddleInBothModes) {
  const struct {
    int mode;
    const char* file;
  } kModes[] = {{0, "visual-exposure-dialog.png"}, {1, "visual-colour-dialog.png"}};
  for (const auto& m : kModes) {
    SCOPED_TRACE(m.mode);
    CVisualDlg dialog;
    dialog.m_nMode = m.mode;
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_OKCANCEL", Rect()));
    bool shot = false;
    _CLICK_MAP_ target;
    const auto drawn = [&] {
      wxCriticalSectionLocker lock(dialog.m_csGrid);
      return !dialog.m_clickMap.empty();
    };
    When(drawn, [&] {
      {
        wxCriticalSectionLocker lock(dialog.m_csGrid);
        target = dialog.m_clickMap.front();
      }
      ASSERT_TRUE(ClickAt(dialog, RectCenterPoint(target.rcCell)));
      const auto arrived = [&] {
        CSpriteLock lock(&dialog);
        return dialog.m_nAnimation == CVisualDlg::ANIMATION_NONE && dialog.m_dState[0] == target.nContrast &&
               dialog.m_dState[1] == target.nExposure && dialog.m_dState[2] == target.nRed &&
               dialog.m_dState[3] == target.nGreen && dialog.m_dState[4] == target.nBlue;
      };
      When([&, arrived] { return arrived() && Shown(dialog, m.file); },
           [&] {
             shot = true;
             dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdCancel, 0, nullptr);
           });
    });
    EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
    EXPECT_TRUE(shot);
  }
  EXPECT_TRUE(m_history.m_rgSteps.empty());
}

}  // namespace
