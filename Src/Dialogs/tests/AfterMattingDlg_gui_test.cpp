// The after-extraction page and the masking wizard in the real window over the sample photo,
// on the screen. The pictures go into the folder VELMORA_AFTERMAT_DOCS names (docs/ when they
// are made for it).
#include "AfterMattingDlg.h"

#include <gtest/gtest.h>

#include <vector>

#include <wx/filename.h>

#include "BVDoc.h"
#include "BVLayer.h"
#include "GlobalData.h"
#include "MatWizardDlg.h"
#include "support/DialogWindowFixture.h"

namespace {

class AfterMattingDlgGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenSamplePhoto(&m_doc);
    // The cut-out on a layer of its own: all six tiles.
    CTarnholtImage16 object;
    ASSERT_TRUE(object.DuplicateFrom(&m_doc.GetLayer(0)->m_Bmp));
    ASSERT_GT(m_doc.AddImageLayer(&object, L"object", -1), 1);
    m_services.m_pDoc = &m_doc;
  }
  // How many pixels of the rectangle are lighter than the tiles: their drawn titles.
  static int LightPixels(const CTarnholtImage8& shot, Rect r) {
    int light = 0;
    for (int y = r.y; y < r.GetBottom(); ++y) {
      for (int x = r.x; x < r.GetRight(); ++x) light += shot.GetPixel(x, y).GetGray2() > 180;
    }
    return light;
  }
  CBVDoc m_doc;
};

TEST_F(AfterMattingDlgGuiTest, TheSixTilesShow) {
  CAfterMattingDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_AFTERMAT", Rect()));
  dialog.m_pDoc = &m_doc;
  dialog.m_pImage = m_doc.GetCurImage();
  CTarnholtImage8 shot;
  bool six = false;
  // The first tile's title.
  const auto title = [&] {
    const Rect panel = dialog.m_Panel.m_rectInParent;
    const int H = panel.height / 3;
    return LightPixels(shot, Rect(panel.x + 90, panel.y + (H - 85) / 2, 200, 30));
  };
  When(
      [&] {
        return Up(dialog) && ShootSettled(dialog, "VELMORA_AFTERMAT_DOCS", "after-extraction-dialog.png", &shot) &&
               title() > 40;
      },
      [&] {
        six = dialog.m_Panel.GetItem(CAfterMattingDlg::kSeparate) != nullptr;
        // Escape asks first; the hook answers Yes.
        Keys("Escape");
      });
  RenderWindowHooks().MessageBox = [](const std::wstring&, MessageIcon, MessageButtons, bool) {
    return int(CDialogSprite::kIdYes);
  };
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_GT(shot.m_nTotalPixel, 0u);
  EXPECT_GT(title(), 40);
  EXPECT_TRUE(six);
}

// "Save the cut-out..." proposes a PNG name of its own beside the photo, never the photo's.
TEST_F(AfterMattingDlgGuiTest, SavingTheCutOutProposesAFreeNameBesideThePhoto) {
  g_Data.WriteProfileString(L"Last Path", L"SaveLayer", wxString(), true);
  std::vector<CFileChooserRequest> requests;
  RenderWindowHooks().ChooseFile = [&](const CFileChooserRequest& request, std::vector<std::wstring>&) {
    requests.push_back(request);
    return false;
  };
  RenderWindowHooks().MessageBox = [](const std::wstring&, MessageIcon, MessageButtons, bool) {
    return int(CDialogSprite::kIdYes);
  };
  CAfterMattingDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_AFTERMAT", Rect()));
  dialog.m_pDoc = &m_doc;
  dialog.m_pImage = m_doc.GetCurImage();
  When([&] { return Up(dialog); }, [&] {
    Click(*dialog.GetDlgItem(CAfterMattingDlg::kSaveButton));
    When([&] { return !requests.empty(); }, [&] { Keys("Escape"); });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_EQ(requests.size(), 1u);
  const std::wstring program = g_App.m_szAppPath;
  EXPECT_EQ(requests[0].folder, wxFileName(program + L"samples/sample.jpg").GetPath().ToStdWstring());
  EXPECT_EQ(requests[0].name, L"sample-cutout.png");
}

TEST_F(AfterMattingDlgGuiTest, TheWizardsThreeMethodsShow) {
  CMatWizardDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_MATWIZARD", Rect()));
  CTarnholtImage8 shot;
  const auto title = [&] {
    const Rect panel = dialog.m_Panel.m_rectInParent;
    return LightPixels(shot, Rect(panel.x + 15, panel.y + 5, 200, 26));
  };
  When(
      [&] {
        return Up(dialog) && ShootSettled(dialog, "VELMORA_AFTERMAT_DOCS", "masking-wizard.png", &shot) &&
               title() > 40;
      },
      [&] { Keys("Escape"); });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  ASSERT_GT(shot.m_nTotalPixel, 0u);
  EXPECT_GT(title(), 40);
}

}  // namespace
