// The instant filter dialog in the real window over the sample photo and the shipped sample
// schemes: a real click previews a scheme, a double click opens the sample folder, and OK
// records the scheme's step. The picture goes to the folder VELMORA_FILTER_DIALOG_DOCS names
// (docs/ keeps it at half size).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InstantFilterDlg.h"
#include "PrivateHome.h"
#include "support/DialogWindowFixture.h"

namespace {

class InstantFilterGuiTest : public DialogWindowFixture {
 protected:
  void SetUp() override {
    // No schemes of the user's: the shipped ones alone.
    m_home = MakePrivateHome("velmora-instant-gui");
    ASSERT_FALSE(m_home.empty());
    DialogWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    EditSamplePhoto(&m_doc, &m_history);
  }
  void TearDown() override {
    DialogWindowFixture::TearDown();
    std::filesystem::remove_all(m_home);
  }
  static int IndexOf(const CInstantFilterDlg& dialog, const wchar_t* name) {
    for (size_t i = 0; i < dialog.m_rgNodes.size(); ++i) {
      if (std::wstring(dialog.m_rgNodes[i]->m_szName) == name) return int(i);
    }
    return -1;
  }
  // clicks clicks of the left button on the list's cell of the entry.
  void ClickEntry(CInstantFilterDlg& dialog, const wchar_t* name, int clicks) {
    const int i = IndexOf(dialog, name);
    ASSERT_GE(i, 0) << WideToUtf8(name);
    CListSprite& list = dialog.m_list;
    Rect cell;
    {
      // The render step moves the rows while they animate.
      CSpriteLock lock(&list);
      cell = list.ClientToTop(list.GetItem(i)->GetItemRect().Offset(Point() - list.m_ptOrigin));
    }
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " +
                        ScreenPoint(m_pWnd, Point(cell.x + cell.width / 2, cell.y + cell.height / 2)) +
                        " click --repeat " + std::to_string(clicks) + " --delay 80 1"));
  }

  std::string m_home;
  CBVDoc m_doc;
  CFakeHistory m_history;
};

TEST_F(InstantFilterGuiTest, TheSamplesAsThumbnailsOnePreviewedAndRecorded) {
  CInstantFilterDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_INSTANT_FILTER", Rect()));
  bool shot = false;
  CTarnholtImage8 picture;
  std::vector<std::wstring> top, folder;
  const auto names = [&dialog] {
    std::vector<std::wstring> list;
    for (const auto& node : dialog.m_rgNodes) list.push_back(node->m_szName);
    return list;
  };
  Later([&] {
    top = names();
    ClickEntry(dialog, L"Soft Focus", 1);
    // Until its preview has run and the screen shows it, with the pointer out of the way.
    When(
        [&] {
          return std::wstring(dialog.m_szChosenName) == L"Soft Focus" &&
                 PreviewShown(dialog, "VELMORA_FILTER_DIALOG_DOCS", "instant-filter-dialog.png", &picture);
        },
        [&] {
          shot = picture.m_nTotalPixel > 0;
          ClickEntry(dialog, L"Black and White", 2);
          When([&] { return IndexOf(dialog, L"Classic") >= 0; },
               [&] {
                 folder = names();
                 dialog.SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdOK, 0, nullptr);
               });
        });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_TRUE(shot);
  EXPECT_EQ(top, (std::vector<std::wstring>{L"Black and White", L"Auto Tone", L"Soft Focus", L"Web Size"}));
  EXPECT_EQ(folder, (std::vector<std::wstring>{L"..", L"Classic"}));
  ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
  const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
  EXPECT_EQ(step.strLabel, L"Soft Focus");
  EXPECT_TRUE(step.bAutomation);
  EXPECT_EQ(step.nStepKind, CAutoSchemeSteps::KIND_NESTED);
  const std::wstring path = std::wstring(g_App.m_szAppPath) + L"Schemes/Soft Focus.bvscm";
  EXPECT_EQ(step.rgParam, NestedSchemeBlock(path));
}

}  // namespace
