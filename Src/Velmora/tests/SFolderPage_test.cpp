// The folder page inside the album on a fake main window, over a private home and a media
// root of its own: going to paths, the back/forward history, the buttons, the photo list's
// entries, photos dropped on folder rows, new folders, favourites and vanished media.
#include "SFolderPage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "GlobalData.h"
#include "SafeMove.h"
#include "support/AlbumTestSupport.h"
#include "support/MenuTestSupport.h"

namespace fs = std::filesystem;

namespace {
class FolderPageTest : public AlbumTest {
 protected:
  void SetUp() override {
    AlbumTest::SetUp();
    char tmpl[] = "/tmp/velmora-media-XXXXXX";
    m_media = std::string(mkdtemp(tmpl)) + "/";
    m_SavedRoots = MediaRootsQuery();
    MediaRootsQuery() = [this] { return std::vector<wxString>{wxString::FromUTF8(m_media)}; };
    m_SavedFavourites = g_Data.m_vFavFolders;
    g_Data.m_vFavFolders.clear();
    g_Data.m_szAlbumFolder[0] = L'\0';
    RenderWindowHooks().GetStringFromUser = [this](wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t*,
                                                   Point, bool fileName) {
      m_rgAsked.push_back({title, buffer, maxLen, fileName});
      if (!m_bAnswer) return false;
      CutCopy(buffer, size_t(maxLen) + 1, m_strAnswer.c_str());
      return true;
    };
  }
  // The album with its folder tree, as the main window's start makes them: the folders a test
  // makes before are listed, later ones once something lists their parent again.
  void Start() {
    CreatePage();
    ASSERT_TRUE(folders().Init());
    wnd.DeliverAll();
  }
  void TearDown() override {
    ForceCopyMovesForTest(false);
    g_Data.m_vFavFolders = m_SavedFavourites;
    MediaRootsQuery() = m_SavedRoots;
    fs::remove_all(m_media);
    AlbumTest::TearDown();
  }
  CSFolderPage& folders() { return page->m_FolderPage; }
  // Goes to a folder as the user does: the tree's selection message arrives afterwards.
  bool Go(const std::string& path) {
    const bool ok = folders().GotoPathAsString(wxString::FromUTF8(path));
    wnd.DeliverAll();
    return ok;
  }
  void Click(unsigned int id) {
    folders().SendMessage(SPM_BTNCLICKED, id, 0, nullptr);
    wnd.DeliverAll();
  }
  std::string Current() {
    wchar_t path[2048];
    folders().GetCurPath(path, 2048);
    return WideToUtf8(path);
  }
  std::vector<std::string> History() {
    std::vector<std::string> history;
    for (const wxString& entry : folders().m_rgHistory) history.push_back(entry.utf8_string());
    return history;
  }
  std::vector<std::wstring> Listed() {
    std::vector<std::wstring> names;
    for (int i = 0; i < page->m_PhotoList.GetItemCount(); ++i) names.push_back(page->m_PhotoList.GetPhotoItem(i)->m_szText);
    std::sort(names.begin(), names.end());
    return names;
  }
  int RowOf(const std::string& path) {
    const CSFolderTree& tree = folders().m_Tree;
    for (int i = 0; i < tree.GetRowCount(); ++i) {
      if (static_cast<CFolderNode*>(tree.m_rgItems[size_t(i)].pNode)->GetPath() == wxString::FromUTF8(path)) return i;
    }
    return -1;
  }
  bool Drop(const std::string& folder, const std::vector<std::string>& files) {
    wxArrayString dropped;
    for (const std::string& file : files) dropped.Add(wxString::FromUTF8(file));
    const int row = RowOf(folder);
    return row >= 0 && folders().m_Tree.OnDropFile(Point(60, folders().m_Tree.GetItemYPos(row) + 5), dropped);
  }

  struct ASKED {
    std::wstring title, initial;
    int maxLen;
    bool fileName;
  };
  std::string m_media;
  std::vector<ASKED> m_rgAsked;
  bool m_bAnswer = true;
  std::wstring m_strAnswer;

 private:
  std::function<std::vector<wxString>()> m_SavedRoots;
  std::vector<_FAV_FOLDER_> m_SavedFavourites;
};

TEST_F(FolderPageTest, TheRootsAreTheHomeAndTheMediaRootsAndPathsOutsideThemAreRefused) {
  const std::string photos = Folder("photos");
  Start();
  ASSERT_EQ(folders().m_RootNode.m_rgpChildren.size(), 2u);
  EXPECT_EQ(static_cast<CFolderNode*>(folders().m_RootNode.m_rgpChildren[0])->GetPath(), wxString::FromUTF8(m_home + "/"));
  EXPECT_EQ(static_cast<CFolderNode*>(folders().m_RootNode.m_rgpChildren[1])->GetPath(), wxString::FromUTF8(m_media));
  ASSERT_TRUE(Go(photos));
  char tmpl[] = "/tmp/velmora-outside-XXXXXX";
  const std::string outside = mkdtemp(tmpl);
  const struct {
    std::string path;
    bool ok;
    std::string current;
  } cases[] = {
      {"", false, photos},
      {m_home + "/missing/", false, photos},
      {outside + "/", false, photos},
      // A media root named without its separator is that root.
      {m_media.substr(0, m_media.size() - 1), true, m_media},
      {m_home + "/photos", true, photos},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> before = History();
    EXPECT_EQ(Go(c.path), c.ok) << c.path;
    EXPECT_EQ(Current(), c.current) << c.path;
    if (!c.ok) {
      EXPECT_EQ(History(), before) << c.path;
    }
  }
  fs::remove_all(outside);
  // The choice is kept for the next start and handed to the watcher.
  EXPECT_EQ(WideToUtf8(g_Data.m_szAlbumFolder), photos);
  EXPECT_EQ(m_Services.m_strWatched, wxString::FromUTF8(photos));
  EXPECT_TRUE(folders().m_Tag.IsVisible(false));
  EXPECT_EQ(folders().m_Tag.GetCurNode(), folders().m_pCurFolder);
}

TEST_F(FolderPageTest, TheHistoryMovesItsIndexInsteadOfRecordingWhatItHoldsAlready) {
  const std::string a = Folder("a"), b = Folder("b"), c = Folder("c"), d = Folder("d");
  Start();
  const auto& back = folders().m_btnBack;
  const auto& forward = folders().m_btnForward;
  const struct {
    std::string step;  // a folder to go to, or a button
    std::vector<std::string> history;
    int index;
    bool back, forward;
  } steps[] = {
      {a, {a}, 0, false, false},
      {b, {a, b}, 1, true, false},
      {c, {a, b, c}, 2, true, false},
      {"back", {a, b, c}, 1, true, true},
      {"backspace", {a, b, c}, 0, false, true},
      {"back", {a, b, c}, 0, false, true},  // nothing before the first
      {c, {a, b, c}, 2, true, false},       // the last entry: the index goes there
      {"back", {a, b, c}, 1, true, true},
      {"back", {a, b, c}, 0, false, true},
      {a, {a, b, c}, 0, false, true},  // the current entry: nothing recorded
      {d, {a, d}, 1, true, false},     // a new folder drops both later entries
      {"forward", {a, d}, 1, true, false},
  };
  for (const auto& s : steps) {
    if (s.step == "back") {
      Click(CSFolderPage::kBackID);
    } else if (s.step == "forward") {
      Click(CSFolderPage::kForwardID);
    } else if (s.step == "backspace") {
      folders().SendMessage(SPM_TREE_KEY, 0, 0, nullptr);
      wnd.DeliverAll();
    } else {
      ASSERT_TRUE(Go(s.step));
    }
    EXPECT_EQ(History(), s.history) << s.step;
    EXPECT_EQ(folders().m_nHistoryIndex, s.index) << s.step;
    EXPECT_EQ(back.IsEnable(), s.back) << s.step;
    EXPECT_EQ(forward.IsEnable(), s.forward) << s.step;
    EXPECT_EQ(Current(), s.history[size_t(s.index)]) << s.step;
  }
}

TEST_F(FolderPageTest, UpStopsAtARootAndTheListShowsDotDotBelowOneOnly) {
  const std::string trip = Folder("trip");
  Folder("trip/day 1");
  std::ofstream(trip + "a.jpg") << "x";
  std::ofstream(trip + "notes.txt") << "x";
  std::ofstream(m_home + "/top.png") << "x";
  Start();
  ASSERT_TRUE(Go(m_home + "/"));
  EXPECT_FALSE(folders().m_btnUp.IsEnable());
  const std::vector<std::wstring> atRoot = Listed();
  EXPECT_EQ(std::count(atRoot.begin(), atRoot.end(), L".."), 0);
  EXPECT_EQ(std::count(atRoot.begin(), atRoot.end(), L"top"), 1);
  Click(CSFolderPage::kUpID);
  EXPECT_EQ(Current(), m_home + "/");

  ASSERT_TRUE(Go(trip));
  EXPECT_TRUE(folders().m_btnUp.IsEnable());
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"..", L"a", L"day 1"}));
  // A refresh keeps the items of entries still there, thumbnails and all.
  CPhotoItem* kept = nullptr;
  for (int i = 0; i < page->m_PhotoList.GetItemCount(); ++i) {
    if (std::wcscmp(page->m_PhotoList.GetPhotoItem(i)->m_szText, L"a") == 0) kept = page->m_PhotoList.GetPhotoItem(i);
  }
  std::ofstream(trip + "b.jpg") << "x";
  folders().UpdateList(false);
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"..", L"a", L"b", L"day 1"}));
  bool reused = false;
  for (int i = 0; i < page->m_PhotoList.GetItemCount(); ++i) reused = reused || page->m_PhotoList.GetPhotoItem(i) == kept;
  EXPECT_TRUE(reused);
  Click(CSFolderPage::kUpID);
  EXPECT_EQ(Current(), m_home + "/");
}

TEST_F(FolderPageTest, EveryListedEntryKeepsTheTimeOfItsOwnFile) {
  // Enough photos that their times are read on several threads where there are processors.
  constexpr int kPhotos = 2500;
  const std::string big = Folder("big");
  Folder("big/sub");
  const time_t now = time(nullptr);
  for (int i = 0; i < kPhotos; ++i) {
    const std::string path = big + "IMG_" + std::to_string(i) + ".jpg";
    std::ofstream(path) << "x";
    // A different minute each, so that a time given to another photo shows.
    const timespec times[2] = {{now - i * 60, 0}, {now - i * 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  Start();
  ASSERT_TRUE(Go(big));
  const CSAlbumPhotoList& list = page->m_PhotoList;
  const auto same = [](const _SYSTEMTIME& a, const _SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
  };
  for (const bool reset : {true, false}) {
    folders().UpdateList(reset);
    // The photos, the sub-folder and "..".
    ASSERT_EQ(list.GetItemCount(), kPhotos + 2) << reset;
    int wrong = 0;
    for (int i = 0; i < list.GetItemCount(); ++i) {
      const CPhotoItem* item = list.GetPhotoItem(i);
      // A new list keeps no folder's time; a refresh keeps every entry's.
      if (reset && item->IsFolder()) {
        wrong += item->m_ExifInfo.m_timeFile.wYear != 0;
      } else {
        wrong += !same(item->m_ExifInfo.m_timeFile, CSPhotoList::GetFileLastModifyTime(item->m_szPath));
      }
    }
    EXPECT_EQ(wrong, 0) << reset;
  }
}

TEST_F(FolderPageTest, ADropMovesOnlyPhotosAndNeverOverAFile) {
  const std::string from = Folder("from"), to = Folder("from/to");
  Start();
  // Its row shows once its folder is open.
  ASSERT_TRUE(Go(to));
  for (const char* name : {"a.jpg", "notes.txt", "same1.jpg", "same2.png"}) std::ofstream(from + name) << "new";
  for (const char* name : {"same1.jpg", "same2.png"}) std::ofstream(to + name) << "old";
  ASSERT_TRUE(Drop(to, {from + "a.jpg", from + "notes.txt"}));
  EXPECT_TRUE(fs::exists(to + "a.jpg"));
  EXPECT_FALSE(fs::exists(from + "a.jpg"));
  EXPECT_TRUE(fs::exists(from + "notes.txt"));
  EXPECT_TRUE(m_rgBoxes.empty());

  ASSERT_TRUE(Drop(to, {from + "same1.jpg", from + "same2.png"}));
  for (const std::string& file : {from + "same1.jpg", from + "same2.png"}) {
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  }
  for (const std::string& file : {to + "same1.jpg", to + "same2.png"}) {
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  }
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], wxString::Format(wxString(Text(L"dropnotmoved")), "same1.jpg, same2.png").ToStdWstring());

  // Another device: copied, synced, then the source goes.
  ForceCopyMovesForTest(true);
  std::ofstream(from + "far.jpg") << "far";
  ASSERT_TRUE(Drop(to, {from + "far.jpg"}));
  EXPECT_FALSE(fs::exists(from + "far.jpg"));
  std::ifstream in(to + "far.jpg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "far");
  // Off the rows nothing is taken.
  wxArrayString files;
  files.Add(wxString::FromUTF8(from + "same1.jpg"));
  EXPECT_FALSE(folders().m_Tree.OnDropFile(Point(60, folders().m_Tree.GetItemYPos(folders().m_Tree.GetRowCount()) + 5), files));
  EXPECT_EQ(m_rgBoxes.size(), 1u);
}

TEST_F(FolderPageTest, NewFoldersRefuseDotNamesAndFavouritesCompareExactly) {
  const std::string trip = Folder("Trip"), lower = Folder("trip");
  Start();
  ASSERT_TRUE(Go(trip));
  const struct {
    std::wstring name;
    bool made;
  } names[] = {{L"..", false}, {L".", false}, {L"", false}, {L"June", true}};
  for (const auto& n : names) {
    m_strAnswer = n.name;
    Click(CSFolderPage::kNewFolderID);
    if (n.made) {
      EXPECT_TRUE(fs::is_directory(trip + WideToUtf8(n.name))) << WideToUtf8(n.name);
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(trip), fs::directory_iterator()), 1);
  ASSERT_FALSE(m_rgAsked.empty());
  EXPECT_EQ(m_rgAsked.back().title, Text(L"New folder"));
  EXPECT_EQ(m_rgAsked.back().maxLen, 31);
  EXPECT_TRUE(m_rgAsked.back().fileName);
  // The tree knows the new folder at once.
  ASSERT_EQ(folders().m_pCurFolder->m_rgpChildren.size(), 1u);
  EXPECT_STREQ(folders().m_pCurFolder->m_rgpChildren[0]->m_strName.c_str(), L"June");

  // Without favourites the button adds one, named as the user typed, the folder's name first.
  m_strAnswer = L"Holidays";
  Click(CSFolderPage::kFavID);
  ASSERT_EQ(g_Data.m_vFavFolders.size(), 1u);
  EXPECT_EQ(m_rgAsked.back().initial, L"Trip");
  EXPECT_STREQ(g_Data.m_vFavFolders[0].szName, L"Holidays");
  EXPECT_EQ(WideToUtf8(g_Data.m_vFavFolders[0].szPath), trip);
  folders().AddFav();
  EXPECT_EQ(g_Data.m_vFavFolders.size(), 1u);
  ASSERT_TRUE(Go(lower));
  folders().AddFav();
  ASSERT_EQ(g_Data.m_vFavFolders.size(), 2u);
  EXPECT_EQ(WideToUtf8(g_Data.m_vFavFolders[1].szPath), lower);

  // With favourites the button opens their menu; a favourite's item goes there.
  Click(CSFolderPage::kFavID);
  const CSMenu& menu = folders().m_FavMenu;
  ASSERT_EQ(menu.GetItemCount(), 5u);
  EXPECT_STREQ(menu.GetItemText(CSFolderPage::kFirstFav), L"Holidays");
  folders().SendMessage(SPM_MENU_COMMAND, CSFolderPage::kFirstFav, 0, nullptr);
  wnd.DeliverAll();
  EXPECT_EQ(Current(), trip);
  folders().SendMessage(SPM_MENU_COMMAND, CSFolderPage::kFirstFav + 2, 0, nullptr);
  wnd.DeliverAll();
  EXPECT_EQ(Current(), trip);
}

TEST_F(FolderPageTest, AVanishedMediumLeavesNoFolderAndNoHistory) {
  fs::create_directories(m_media + "STICK/photos");
  const std::string a = Folder("a");
  Start();
  ASSERT_TRUE(Go(a));
  ASSERT_TRUE(Go(m_media + "STICK/photos/"));
  ASSERT_EQ(History().size(), 2u);
  fs::create_directories(m_media + "CARD");
  fs::remove_all(m_media + "STICK");
  folders().RefreshRoot();
  wnd.DeliverAll();
  EXPECT_TRUE(History().empty());
  EXPECT_EQ(folders().m_nHistoryIndex, -1);
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(folders().m_Tree.GetCurSelIndex(), -1);
  EXPECT_FALSE(folders().m_Tag.IsVisible(false));
  // The media root is listed again: the new card is there, the stick is not.
  EXPECT_GE(RowOf(m_media + "CARD/"), 0);
  EXPECT_EQ(RowOf(m_media + "STICK/"), -1);

  // A medium still there is gone to again, with a history of one.
  ASSERT_TRUE(Go(m_media + "CARD/"));
  folders().RefreshRoot();
  wnd.DeliverAll();
  EXPECT_EQ(Current(), m_media + "CARD/");
  EXPECT_EQ(History(), std::vector<std::string>{m_media + "CARD/"});
}

// A suite named ...Threads: the ThreadSanitizer stage of CI runs these alone of the folder.
class FolderPageThreads : public FolderPageTest {};

TEST_F(FolderPageThreads, GoingToFoldersDeepInTheTreeWhileItIsDrawn) {
  const std::string deep[] = {Folder("a/b/c"), Folder("x/y/z"), Folder("a/q/r")};
  Start();
  CSFolderTree& tree = folders().m_Tree;
  std::atomic<bool> stop = false;
  // The render thread's part: the tree redrawn frame after frame.
  std::thread render([&] {
    for (unsigned int tick = 1; !stop; tick += 20) {
      tree.SetRedrawFlag();
      tree.OnRender(tick);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int round = 0; round < 6; ++round) {
    const std::string& path = deep[size_t(round) % std::size(deep)];
    EXPECT_TRUE(Go(path)) << path;
    EXPECT_EQ(Current(), path);
  }
  stop = true;
  render.join();
}
}  // namespace
