// The search scope dialog in the real window over a private home: the stored folder opens
// checked below its expanded parents, a click on another row checks it, and OK stores both.
// Its picture is kept when VELMORA_SCOPE_DIALOG_PNG names a file.
#include "SearchScopeDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "DialogScreenTest.h"
#include "PrivateHome.h"

namespace {

namespace fs = std::filesystem;

// Fixes everything the folder tree depends on: a private home with known folders, no media roots,
// and message boxes that answer themselves. The helpers find a row by its folder path and read its
// pixels from the tree's own bitmap, so the test can wait for what was drawn and not only for
// changed state.
class SearchScopeDlgGuiTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    // Before the window starts the threads that read the environment.
    m_home = MakePrivateHome("velmora-scope");
    ASSERT_FALSE(m_home.empty());
    for (const char* folder : {"Desktop", "Documents", "Music", "Pictures/2023", "Pictures/2024/Summer",
                               "Pictures/2024/Winter", "Pictures/Holidays", "Videos"})
      fs::create_directories(m_home + "/" + folder);
    // The query and the stored paths are globals that outlive the test, so both are saved here and
    // put back in TearDown. Returning no roots keeps the media of the machine running the test out
    // of the tree.
    m_SavedRoots = MediaRootsQuery();
    MediaRootsQuery() = [] { return std::vector<wxString>(); };
    m_SavedPaths = g_Data.m_vSearchPaths;
    DialogScreenTest::SetUp();
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      return int(CDialogSprite::kIdOK);
    };
  }
  void TearDown() override {
    // The window goes down first, the reverse of SetUp, while the home and the replaced globals
    // are still in place.
    DialogScreenTest::TearDown();
    g_Data.m_vSearchPaths = m_SavedPaths;
    MediaRootsQuery() = m_SavedRoots;
    fs::remove_all(m_home);
  }
  // Gives the row's place in the flat list of shown rows, or -1 when the folder is not listed.
  // Opening a folder shifts the rows below it, so callers ask again each time and keep no index.
  static int Row(const CSearchScopeDlg& dialog, const std::string& path) {
    const auto& rows = dialog.m_Tree.m_rgItems;
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const TREE_ITEM_FLAT& row) {
      return static_cast<const CFolderNode*>(row.pNode)->GetPath() == wxString::FromUTF8(path);
    });
    return it == rows.end() ? -1 : int(it - rows.begin());
  }
  // The tree's drawn pixels where a row's check box goes.
  static std::vector<uint32_t> BoxPixels(CSearchScopeDlg& dialog, int row) {
    CSCheckFolderTree& tree = dialog.m_Tree;
    CSpriteLock lock(&tree);
    if (!tree.m_BmpBase.m_pBuffer) return {};  // not drawn yet
    // The row must be a valid index: a -1 from Row would turn into a huge size_t here.
    const int x0 = tree.m_rgItems[size_t(row)].nIconX, top = tree.GetItemYPos(row);
    std::vector<uint32_t> pixels;
    for (int y = top; y < top + tree.m_nItemHeight; ++y) {
      for (int x = x0; x < x0 + CSCheckFolderTree::kFrameWidth; ++x) {
        const CPixel8 p = tree.m_BmpBase.GetPixelSafe(x, y);
        // Packs one pixel into one word, so r 1, g 2, b 3, a 4 becomes 0x01020304, and two boxes
        // compare as plain vectors.
        pixels.push_back(uint32_t(p.r) << 24 | uint32_t(p.g) << 16 | uint32_t(p.b) << 8 | p.a);
      }
    }
    return pixels;
  }
  void ClickRow(CSearchScopeDlg& dialog, int row) {
    const CSCheckFolderTree& tree = dialog.m_Tree;
    // Ten pixels into the text and ten below the row's top puts the pointer on the label and not
    // on the box. The tree's own coordinates go through the top window's to the screen's, which
    // xdotool needs.
    const Point at = tree.ClientToTop(Point(tree.m_rgItems[size_t(row)].nTextX + 10, tree.GetItemYPos(row) + 10));
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, at) + " click 1"));
  }

  std::string m_home;
  std::function<std::vector<wxString>()> m_SavedRoots;
  std::vector<_SEARCH_PATH_> m_SavedPaths;
  std::vector<std::wstring> m_rgBoxes;
};

TEST_F(SearchScopeDlgGuiTest, TheStoredFolderOpensCheckedAndAClickedRowIsStoredBesideIt) {
  const std::string year = m_home + "/Pictures/2024/", documents = m_home + "/Documents/";
  _SEARCH_PATH_ stored = {};
  CutCopy(stored.szPath, Utf8ToWide(year).c_str());
  g_Data.m_vSearchPaths = {stored};
  CSearchScopeDlg dialog;
  ASSERT_TRUE(dialog.Create(L"IDD_DLG_DBFOLDER", Rect()));
  CTarnholtImage8 shot;
  std::vector<uint32_t> checked, unchecked, clicked;
  // Until the render thread has drawn the rows' boxes, and again until it has drawn the click.
  When(
      [&] {
        // Both rows must exist before BoxPixels indexes them. While nothing is drawn both vectors
        // are empty and therefore equal, so the comparison below keeps waiting.
        if (!Up(dialog) || Row(dialog, year) < 0 || Row(dialog, documents) < 0) return false;
        checked = BoxPixels(dialog, Row(dialog, year));
        unchecked = BoxPixels(dialog, Row(dialog, documents));
        return checked != unchecked;
      },
      [&] {
        ASSERT_GE(Row(dialog, documents), 0);
        ClickRow(dialog, Row(dialog, documents));
        When(
            [&] {
              clicked = BoxPixels(dialog, Row(dialog, documents));
              // The selected index can change before the row is drawn again, so the pixels must
              // match the checked box as well.
              return dialog.m_Tree.GetCurSelIndex() == Row(dialog, documents) && clicked == checked;
            },
            [&] {
              EXPECT_TRUE(Shoot(dialog, "VELMORA_SCOPE_DIALOG_PNG", "search-scope-dialog.png", &shot));
              Click(*dialog.GetDlgItem(CDialogSprite::kIdOK));
            });
      });
  EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdOK);
  EXPECT_GT(shot.m_nTotalPixel, 0u);
  // This also fails if the steps above never ran, since both vectors would then still be empty.
  EXPECT_NE(checked, unchecked);
  EXPECT_EQ(clicked, checked);
  std::vector<std::string> paths;
  for (const _SEARCH_PATH_& record : g_Data.m_vSearchPaths) paths.push_back(WideToUtf8(record.szPath));
  // Only the set of stored paths matters here; sorting puts Documents before Pictures.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{documents, year}));
}

}  // namespace
