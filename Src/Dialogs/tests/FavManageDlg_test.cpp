/*
 * Runs the favourite-folder manager through its modal loop on a test window and checks what it
 * does to g_Data.m_vFavFolders. A test fills that global list, hands Run one step for each pass of
 * the loop, and reads the list back once DoModal has returned. The prompt for a new name is
 * replaced by a hook that records its arguments in m_rgAsked and answers as m_bAnswer says. SetUp
 * copies the global list and TearDown puts it back, so a test may overwrite it freely.
 */
#include "FavManageDlg.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "FlatSimpleList.h"
#include "GlobalData.h"

namespace {

_FAV_FOLDER_ Favourite(const wchar_t* name, const wchar_t* path) {
  _FAV_FOLDER_ fav = {};
  std::wcscpy(fav.szName, name);
  std::wcscpy(fav.szPath, path);
  return fav;
}

class FavManageDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    m_saved = g_Data.m_vFavFolders;
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t* title,
                                                   const wchar_t* hint, Point, bool) {
      m_rgAsked.push_back({buffer, maxLen, title ? title : L"", hint ? hint : L""});
      // False stands for a cancelled prompt, and the buffer then stays as the dialog passed it.
      if (!m_bAnswer) return false;
      std::wcscpy(buffer, L"Renamed");
      return true;
    };
  }
  void TearDown() override {
    g_Data.m_vFavFolders = m_saved;
    DialogTest::TearDown();
  }
  // Runs the manager; pass i of its loop runs steps[i], and OK follows the last.
  int Run(std::vector<std::function<void(CFavManageDlg&)>> steps) {
    CFavManageDlg dialog;
    if (!dialog.Create(L"IDD_DLG_FAV", Rect())) return -1;
    size_t next = 0;
    // The hook refers to locals of Run, so it is cleared as soon as DoModal returns.
    wnd.m_fnModalPass = [&] {
      if (next < steps.size()) {
        // next moves on before the step's body runs, so a pass started from inside a step would
        // take the following one.
        steps[next++](dialog);
      } else {
        Press(dialog, CDialogSprite::kIdOK);
      }
    };
    const int result = dialog.DoModal();
    wnd.m_fnModalPass = nullptr;
    return result;
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const _FAV_FOLDER_& fav : g_Data.m_vFavFolders) names.push_back(fav.szName);
    return names;
  }

  struct ASKED {
    wchar_t* buffer;
    int maxLen;
    std::wstring title, hint;
  };
  std::vector<ASKED> m_rgAsked;
  bool m_bAnswer = true;
  std::vector<_FAV_FOLDER_> m_saved;
};

TEST_F(FavManageDlgTest, TheListShowsTheNamesInOrderWithTheFirstSelected) {
  g_Data.m_vFavFolders = {Favourite(L"Photos", L"/p"), Favourite(L"Trips", L"/t")};
  std::vector<std::wstring> rows;
  // -2 is neither a row nor the -1 of no selection, so a step that did not run shows up in the
  // check.
  int selected = -2;
  EXPECT_EQ(Run({[&](CFavManageDlg& d) {
              for (CTreeNode* node : d.m_pList->m_Root.m_rgpChildren) rows.push_back(node->m_strName.c_str());
              selected = d.m_pList->GetCurSelIndex();
            }}),
            CDialogSprite::kIdOK);
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"Photos", L"Trips"}));
  EXPECT_EQ(selected, 0);
}

// Row 1, photos, differs from row 0 only in case: a lookup by name that ignored case would change
// Photos instead.
TEST_F(FavManageDlgTest, RenameAndDeleteActOnTheSelectedRowEvenWhenNamesDifferInCase) {
  const struct {
    const char* what;
    unsigned int button;
    bool answer;
    std::vector<std::wstring> names;
  } kCases[] = {
      {"rename", CFavManageDlg::kRenameID, true, {L"Photos", L"Renamed", L"Trips"}},
      {"rename cancelled", CFavManageDlg::kRenameID, false, {L"Photos", L"photos", L"Trips"}},
      {"delete", CFavManageDlg::kDeleteID, true, {L"Photos", L"Trips"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    g_Data.m_vFavFolders = {Favourite(L"Photos", L"/a"), Favourite(L"photos", L"/b"), Favourite(L"Trips", L"/c")};
    m_bAnswer = c.answer;
    m_rgAsked.clear();
    EXPECT_EQ(Run({[&](CFavManageDlg& d) {
                d.m_pList->SelectItem(1, true, false);
                Press(d, c.button);
              }}),
              CDialogSprite::kIdOK);
    EXPECT_EQ(Names(), c.names);
    // The paths stay with their favourites.
    EXPECT_STREQ(g_Data.m_vFavFolders.back().szPath, L"/c");
    // A cancelled rename goes through the checks below too, since the prompt has been shown by
    // then.
    if (c.button != CFavManageDlg::kRenameID) continue;
    ASSERT_EQ(m_rgAsked.size(), 1u);
    EXPECT_EQ(m_rgAsked[0].maxLen, 31);
    EXPECT_EQ(m_rgAsked[0].title, Str(L"AddFav2"));
    EXPECT_EQ(m_rgAsked[0].hint, Str(L"AddFavTip"));
  }
}

// The second step presses both buttons with no row selected; m_rgAsked being empty at the end
// shows that Rename gave up before prompting.
TEST_F(FavManageDlgTest, DeletingTheLastLeavesAnEmptyListAndOKStillCloses) {
  g_Data.m_vFavFolders = {Favourite(L"Only", L"/o")};
  int rows = -1, selected = -2;
  EXPECT_EQ(Run({[&](CFavManageDlg& d) { Press(d, CFavManageDlg::kDeleteID); },
                 [&](CFavManageDlg& d) {
                   rows = d.m_pList->GetRowCount();
                   selected = d.m_pList->GetCurSelIndex();
                   // Nothing left to act on.
                   Press(d, CFavManageDlg::kRenameID);
                   Press(d, CFavManageDlg::kDeleteID);
                 }}),
            CDialogSprite::kIdOK);
  EXPECT_TRUE(g_Data.m_vFavFolders.empty());
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(selected, -1);
  EXPECT_TRUE(m_rgAsked.empty());
}

}  // namespace
