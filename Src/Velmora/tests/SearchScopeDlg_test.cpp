// The search scope dialog on a fake main window over a private home: stored paths opening
// checked below expanded folders, the check rules of a click, what OK stores (the topmost
// checked folders in tree order, never nothing), Cancel, stored paths that are not found, and
// the album page's first-search run writing the settings file.
#include "SearchScopeDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "support/AlbumTestSupport.h"

namespace {

// Runs the dialog without a real screen: Open, Click, Expand and Press act on it directly and then
// deliver the fake window's waiting messages, so each result can be checked on the next line.
// Folders are named by full path with a closing slash, the form GetPath returns.
class SearchScopeDlgTest : public AlbumTest {
 protected:
  void SetUp() override {
    // The base comes first because it sets up m_home, which the path of the settings file below is
    // built from.
    AlbumTest::SetUp();
    m_SavedRoots = MediaRootsQuery();
    MediaRootsQuery() = [] { return std::vector<wxString>(); };
    m_SavedPaths = g_Data.m_vSearchPaths;
    g_Data.m_vSearchPaths.clear();
    std::wcscpy(m_szSavedConfig, g_Data.m_szConfigFile);
    // An OK that writes the settings then writes into the private home and not over the configured
    // file.
    CutCopy(g_Data.m_szConfigFile, Utf8ToWide(m_home + "/config.dat").c_str());
  }
  void TearDown() override {
    g_Data.m_vSearchPaths = m_SavedPaths;
    std::wcscpy(g_Data.m_szConfigFile, m_szSavedConfig);
    MediaRootsQuery() = m_SavedRoots;
    AlbumTest::TearDown();
  }
  // Replaces the stored list and does not add to it; each record starts zeroed.
  static void Store(const std::vector<std::string>& paths) {
    g_Data.m_vSearchPaths.clear();
    for (const std::string& path : paths) {
      _SEARCH_PATH_ record = {};
      CutCopy(record.szPath, Utf8ToWide(path).c_str());
      g_Data.m_vSearchPaths.push_back(record);
    }
  }
  static std::vector<std::string> Stored() {
    std::vector<std::string> paths;
    for (const _SEARCH_PATH_& record : g_Data.m_vSearchPaths) paths.push_back(WideToUtf8(record.szPath));
    return paths;
  }
  // Takes the place of DoModal by calling OnInitDialog itself. An ASSERT in a helper like this one
  // leaves only the helper; the calling test runs on with the failure recorded.
  void Open(CSearchScopeDlg& dialog) {
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_DBFOLDER", Rect()));
    ASSERT_TRUE(dialog.OnInitDialog());
    wnd.DeliverAll();
  }
  // Gives -1 for a folder below a collapsed parent just as for one that does not exist, because
  // only listed rows are searched.
  static int Row(CSearchScopeDlg& dialog, const std::string& path) {
    const auto& rows = dialog.m_Tree.m_rgItems;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (static_cast<CFolderNode*>(rows[i].pNode)->GetPath() == wxString::FromUTF8(path)) return int(i);
    }
    return -1;
  }
  static CFolderNode* Node(CSearchScopeDlg& dialog, const std::string& path) {
    const int row = Row(dialog, path);
    return row < 0 ? nullptr : static_cast<CFolderNode*>(dialog.m_Tree.m_rgItems[size_t(row)].pNode);
  }
  // Opens the collapsed folders above a folder of the home, as the user does to reach its row.
  void Reveal(CSearchScopeDlg& dialog, const std::string& path) {
    // Walks the path one slash at a time. For home "/h/" and path "/h/Pictures/2024/" end is 3,
    // then 12, then 17, so "/h/" and "/h/Pictures/" are opened and the folder itself is not. The
    // path must end in a slash: otherwise find gives npos, the + 1 wraps to 0 and the loop never
    // ends.
    for (size_t end = Home().length(); end < path.length(); end = path.find('/', end) + 1) {
      const CFolderNode* above = Node(dialog, path.substr(0, end));
      // Expand calls Reveal again with this shorter path. The recursion ends because the folders
      // above it were opened in earlier turns, and for the home itself the loop has no turn at
      // all.
      if (above && !above->m_bExpanded) Expand(dialog, path.substr(0, end));
    }
  }
  // A click on a folder's row as the tree tells of it.
  void Click(CSearchScopeDlg& dialog, const std::string& path) {
    Reveal(dialog, path);
    CTreeNode* node = Node(dialog, path);
    ASSERT_NE(node, nullptr) << path;
    // Selecting the node stands for the mouse click; the check state is to be read only after the
    // messages below are delivered.
    dialog.m_Tree.SelectItem(node, false);
    wnd.DeliverAll();
  }
  void Expand(CSearchScopeDlg& dialog, const std::string& path) {
    Reveal(dialog, path);
    // Looked up after Reveal, which may have inserted rows above this one.
    const int row = Row(dialog, path);
    ASSERT_GE(row, 0) << path;
    dialog.m_Tree.ExpandItem(row);
    wnd.DeliverAll();
  }
  void Press(CSearchScopeDlg& dialog, unsigned int id) {
    dialog.SendMessage(SPM_BTNCLICKED, id, 0, nullptr);
    wnd.DeliverAll();
  }
  // A missing row returns false but also fails the test, so an EXPECT_FALSE on the result cannot
  // pass merely because the folder is not listed.
  static bool Checked(CSearchScopeDlg& dialog, const std::string& path) {
    const CFolderNode* node = Node(dialog, path);
    EXPECT_NE(node, nullptr) << path;
    return node && node->IsChecked();
  }

  std::string Home() const { return m_home + "/"; }

  std::function<std::vector<wxString>()> m_SavedRoots;
  std::vector<_SEARCH_PATH_> m_SavedPaths;
  wchar_t m_szSavedConfig[1024] = {};
};

TEST_F(SearchScopeDlgTest, AStoredPathTwoLevelsDownOpensCheckedBelowExpandedFolders) {
  const std::string summer = Folder("Pictures/2024/Summer"), pictures = Home() + "Pictures/";
  const std::string year = pictures + "2024/";
  Folder("Pictures/2024/Summer/Beach");
  Folder("Pictures/2023");
  const std::string documents = Folder("Documents");
  // Only the middle folder of the chain is stored, so there are folders above, beside and below it
  // to compare.
  Store({year});
  CSearchScopeDlg dialog;
  Open(dialog);
  EXPECT_TRUE(m_rgBoxes.empty());
  const CFolderNode* home = Node(dialog, Home());
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->m_bExpanded);
  EXPECT_TRUE(Node(dialog, pictures)->m_bExpanded);
  ASSERT_NE(Node(dialog, year), nullptr);
  // Opening stops at the stored folder: those above it are expanded so that its row shows, but it
  // stays closed itself.
  EXPECT_FALSE(Node(dialog, year)->m_bExpanded);
  EXPECT_TRUE(Checked(dialog, year));
  // The check does not spread upwards or sideways: the parents, the sibling year and the unrelated
  // folder stay clear.
  for (const std::string& path : {Home(), pictures, pictures + "2023/", documents})
    EXPECT_FALSE(Checked(dialog, path)) << path;
  // Listed one level ahead: the sub-folder shows checked once its row opens.
  Expand(dialog, year);
  EXPECT_TRUE(Checked(dialog, summer));
  Expand(dialog, summer);
  EXPECT_TRUE(Checked(dialog, summer + "Beach/"));
  // The tree lies between the tip and the buttons.
  const Rect tip = dialog.GetCtrlInfo(CSearchScopeDlg::kTipID)->rect, tree = dialog.m_Tree.m_rectInParent;
  EXPECT_EQ(tree.x, tip.x);
  EXPECT_EQ(tree.width, tip.width);
  EXPECT_GT(tree.y, tip.GetBottom());
  EXPECT_LT(tree.GetBottom(), dialog.GetDlgItem(CDialogSprite::kIdOK)->m_rectInParent.y);
}

TEST_F(SearchScopeDlgTest, AFolderInsideACheckedOneStaysCheckedAndUncheckingTheOuterClearsItsSubtree) {
  const std::string pictures = Folder("Pictures"), year = Folder("Pictures/2024");
  const std::string summer = Folder("Pictures/2024/Summer"), documents = Folder("Documents");
  Store({pictures});
  CSearchScopeDlg dialog;
  Open(dialog);
  // Reveal opens Pictures on the way, and opening the year lists Summer, so all three levels have
  // rows to read.
  Expand(dialog, year);
  ASSERT_TRUE(Checked(dialog, summer));
  // The inner folder cannot be unchecked by itself, however often it is clicked.
  Click(dialog, year);
  EXPECT_TRUE(Checked(dialog, year));
  Click(dialog, year);
  EXPECT_TRUE(Checked(dialog, year));
  Click(dialog, pictures);
  for (const std::string& path : {pictures, year, summer}) {
    EXPECT_FALSE(Checked(dialog, path)) << path;
    // Reads each node's own flag besides IsChecked, to show that none is left set inside the
    // subtree after the outer folder is cleared.
    EXPECT_FALSE(Node(dialog, path)->m_bChecked) << path;
  }
  // A second click on the same row tells the dialog again: no selection band holds it.
  Click(dialog, documents);
  EXPECT_TRUE(Checked(dialog, documents));
  Click(dialog, documents);
  EXPECT_FALSE(Checked(dialog, documents));
}

TEST_F(SearchScopeDlgTest, OKStoresTheTopmostCheckedFoldersInTreeOrder) {
  const std::string pictures = Folder("Pictures"), year = Folder("Pictures/2024");
  Folder("Documents");
  Folder("Music");
  {
    CSearchScopeDlg dialog;
    Open(dialog);
    Click(dialog, pictures);
    // The year already counts as checked through Pictures, so this click must change nothing and
    // must not add a second path to the stored list.
    Click(dialog, year);
    Press(dialog, CDialogSprite::kIdOK);
    EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdOK);
    EXPECT_EQ(Stored(), std::vector<std::string>{pictures});
    EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"restartneed")});
  }
  // The first and the last folder of the home, clicked last first.
  g_Data.m_vSearchPaths.clear();
  CSearchScopeDlg dialog;
  Open(dialog);
  std::vector<std::string> rows;
  // The expected order is read from the tree itself, so the test does not depend on how the
  // folders are sorted.
  for (const CTreeNode* child : Node(dialog, Home())->m_rgpChildren)
    rows.push_back(static_cast<const CFolderNode*>(child)->GetPath().utf8_string());
  ASSERT_EQ(rows.size(), 3u);
  // Clicking in reverse sets click order against tree order; the middle folder stays unchecked, so
  // the result is two separate paths and not the home.
  Click(dialog, rows[2]);
  Click(dialog, rows[0]);
  Press(dialog, CDialogSprite::kIdOK);
  EXPECT_EQ(Stored(), (std::vector<std::string>{rows[0], rows[2]}));
}

TEST_F(SearchScopeDlgTest, OKWithNothingCheckedSaysSoAndStaysOpenAndCancelKeepsThePaths) {
  const std::string pictures = Folder("Pictures");
  Store({pictures});
  CSearchScopeDlg dialog;
  Open(dialog);
  Click(dialog, pictures);
  ASSERT_FALSE(Checked(dialog, pictures));
  Press(dialog, CDialogSprite::kIdOK);
  // A result of 0 means that the dialog has not been closed.
  EXPECT_EQ(dialog.GetResult(), 0);
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"nopathset")});
  EXPECT_EQ(Stored(), std::vector<std::string>{pictures});
  // Gives Cancel a pending change to throw away: the home is now checked, yet the stored list must
  // still hold only Pictures.
  Click(dialog, Home());
  Press(dialog, CDialogSprite::kIdCancel);
  EXPECT_EQ(dialog.GetResult(), CDialogSprite::kIdCancel);
  EXPECT_EQ(Stored(), std::vector<std::string>{pictures});
}

TEST_F(SearchScopeDlgTest, AStoredPathNotFoundIsToldWithForwardSlashesAndDroppedOnOK) {
  const std::string pictures = Folder("Pictures");
  const std::string longPath = "/" + std::string(600, 'x') + "/";
  // Each stored path is paired with the text its message should show. Backslashes are turned
  // round, an empty path is still reported, and the 602-character path is cut to kShownPathChars.
  const struct {
    std::string stored;
    std::string shown;
  } kMissing[] = {
      {"C:\\Photos\\Summer\\", "C:/Photos/Summer/"},
      {Home() + "Gone/", Home() + "Gone/"},
      {"/elsewhere/", "/elsewhere/"},
      {"", ""},
      {longPath, longPath.substr(0, CSearchScopeDlg::kShownPathChars)},
  };
  std::vector<std::string> stored{pictures};
  std::vector<std::wstring> expected;
  for (const auto& m : kMissing) {
    stored.push_back(m.stored);
    // Built from the same string resource that the dialog uses, so the check does not depend on
    // the wording.
    expected.push_back(wxString::Format(wxString(Str(L"pathnotfind")), wxString::FromUTF8(m.shown)).ToStdWstring());
  }
  Store(stored);
  CSearchScopeDlg dialog;
  Open(dialog);
  // Comparing whole vectors also checks that there is one message for each missing path, in stored
  // order, and none for Pictures.
  EXPECT_EQ(m_rgBoxes, expected);
  EXPECT_TRUE(Checked(dialog, pictures));
  m_rgBoxes.clear();
  Press(dialog, CDialogSprite::kIdOK);
  // OK builds the list anew from the checked folders, so a path without a node in the tree cannot
  // survive it.
  EXPECT_EQ(Stored(), std::vector<std::string>{pictures});
}

TEST_F(SearchScopeDlgTest, TheFirstSearchRunTellsTheUserAndWritesTheSettingsOnlyAfterOK) {
  const std::string pictures = Folder("Pictures");
  const std::string config = m_home + "/config.dat";
  CreatePage();
  // Cancel has to come first: the OK turn leaves a stored path behind, and the Cancel turn expects
  // the list to be empty.
  for (const int answer : {CDialogSprite::kIdCancel, CDialogSprite::kIdOK}) {
    SCOPED_TRACE(answer);
    // Removed before each turn, so that a file found afterwards can only have been written in this
    // turn.
    std::remove(config.c_str());
    m_rgBoxes.clear();
    // SelectSearchScope does not return until the dialog is closed, so the dialog is answered from
    // inside the modal loop through this hook.
    wnd.m_fnModalPass = [&] {
      auto* dialog = dynamic_cast<CSearchScopeDlg*>(wnd.GetPopups().empty() ? nullptr : wnd.GetPopups().back());
      // The hook can run before the dialog is up or after it has been answered; a result other
      // than 0 means a button was already pressed.
      if (!dialog || dialog->GetResult() != 0) return;
      if (answer == CDialogSprite::kIdOK) Click(*dialog, pictures);
      Press(*dialog, unsigned(answer));
    };
    page->SelectSearchScope();
    // The lambda holds references to this turn's variables, so it must not stay installed beyond
    // the turn.
    wnd.m_fnModalPass = nullptr;
    ASSERT_FALSE(m_rgBoxes.empty());
    EXPECT_EQ(m_rgBoxes[0], Str(L"Firsttimesearching"));
    FILE* file = std::fopen(config.c_str(), "rb");
    if (answer == CDialogSprite::kIdCancel) {
      EXPECT_EQ(file, nullptr);
      EXPECT_TRUE(g_Data.m_vSearchPaths.empty());
      if (file) std::fclose(file);
      continue;
    }
    ASSERT_NE(file, nullptr);
    // Read back from the file and not from g_Data, which would hold the path even if nothing had
    // been written.
    const CONFIG_CONTENT content = ReadConfig(file);
    std::fclose(file);
    ASSERT_EQ(content.vSearchPaths.size(), 1u);
    EXPECT_EQ(WideToUtf8(content.vSearchPaths[0].szPath), pictures);
  }
}

}  // namespace
