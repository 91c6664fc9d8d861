// The favourite-folder manager in the real window: a click on Delete removes the selected row's
// favourite, OK closes.
#include "FavManageDlg.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <vector>

#include "GlobalData.h"
#include "support/DialogScreenTest.h"

namespace {

class FavManageDlgGuiTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    m_saved = g_Data.m_vFavFolders;
  }
  void TearDown() override {
    g_Data.m_vFavFolders = m_saved;
    DialogScreenTest::TearDown();
  }
  std::vector<_FAV_FOLDER_> m_saved;
};

TEST_F(FavManageDlgGuiTest, DeleteRemovesTheSelectedFavourite) {
  g_Data.m_vFavFolders.clear();
  for (const wchar_t* name : {L"Holidays 2025", L"Family", L"Scans"}) {
    _FAV_FOLDER_ fav = {};
    std::wcscpy(fav.szName, name);
    std::wcscpy(fav.szPath, L"/photos");
    g_Data.m_vFavFolders.push_back(fav);
  }
  CFavManageDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_FAV", Rect()));
  CTarnholtImage8 shot;
  Later([&] {
    EXPECT_TRUE(Shoot(dialog, "VELMORA_FAVOURITES_PNG", "favourites.png", &shot));
    Click(*dialog.GetDlgItem(CFavManageDlg::kDeleteID));
    // The pressed button keeps the focus, so Enter would press it again: OK by the mouse.
    Later([&] { Click(*dialog.GetDlgItem(CDialogSprite::kIdOK)); });
  });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  ASSERT_EQ(g_Data.m_vFavFolders.size(), 2u);
  EXPECT_STREQ(g_Data.m_vFavFolders[0].szName, L"Family");
  EXPECT_GT(shot.m_nTotalPixel, 0u);
}

}  // namespace
