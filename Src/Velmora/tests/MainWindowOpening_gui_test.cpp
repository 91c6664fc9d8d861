// The main window opening photos and projects on a real display, and its strip of tabs.
#include <memory>

#include "CxImage.h"
#include "DocumentRecord.h"
#include "FilmFilter.h"
#include "PhotoCache.h"
#include "SEditPage.h"
#include "SMenu.h"
#include "StatusFile.h"
#include "support/JpegFixtures.h"
#include "support/MainWindowTest.h"
#include "support/TestFiles.h"
#include "TestPaths.h"

namespace {
using namespace std::chrono_literals;

TEST_F(MainWindowTest, OpeningAPhotoTwiceBringsItsPageForward) {
  ASSERT_TRUE(StartAndWait(0));
  const std::string a = Photo("a.jpg"), upper = Photo("A.jpg"), other = Photo("b.jpg");
  ASSERT_TRUE(g_PhotoDB.ReplacePhotoData(Utf8ToWide(a).c_str()));
  CSEditPage* page = Open(a);
  ASSERT_TRUE(page);
  EXPECT_EQ(ViewCount(a), 2u);
  ASSERT_TRUE(Open(other));
  // The same file by another spelling of its path: the page comes forward, nothing loads.
  EXPECT_EQ(Open(m_root + "/./a.jpg"), page);
  EXPECT_EQ(m_pWnd->m_TabFrame.GetCurPage(), page);
  EXPECT_EQ(m_pWnd->EditPages().size(), 2u);
  EXPECT_EQ(ViewCount(a), 2u);
  EXPECT_EQ(page->m_History.m_rgSteps.size(), 1u);
  // Another letter case is another file.
  CSEditPage* second = Open(upper);
  EXPECT_NE(second, page);
  EXPECT_EQ(m_pWnd->EditPages().size(), 3u);
  EXPECT_STREQ(second->GetName(), L"A.jpg");
  EXPECT_STREQ(second->m_History.m_rgSteps[0].szLabel, Str(L"hisopen"));
  EXPECT_FALSE(second->m_bPluginPage);
  // A ready document (kind 1) always makes a page of its own.
  EXPECT_NE(Open(a, 1, &page->m_Doc), page);

  const std::string longName = Photo("a photo with a name far longer than any tab.jpg");
  CSEditPage* cut = Open(longName);
  ASSERT_TRUE(cut);
  // 31 characters, which the tab shows as 29 and "..".
  EXPECT_EQ(std::wstring(cut->GetName()), L"a photo with a name far longe..");
  EXPECT_STREQ(Open("", 1, &page->m_Doc)->GetName(), Str(L"Unknown"));
  EXPECT_TRUE(m_asked.empty());

  // An unreadable file opens nothing and says so.
  const std::string broken = m_root + "/broken.jpg";
  WriteAll(broken, "not a photo");
  const size_t pages = m_pWnd->EditPages().size();
  EXPECT_EQ(Open(broken), nullptr);
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"Cannotopenfile")});
  EXPECT_EQ(m_pWnd->EditPages().size(), pages);
}

TEST_F(MainWindowTest, WhatIsNoPhotoOrTooLargeOpensNothingAndSaysWhich) {
  const testfiles::CFifo fifo("fifo.jpg");
  ASSERT_TRUE(fifo.Made());
  const std::string folder = m_root + "/folder.jpg";
  fs::create_directories(folder);
  // A header claiming more pixels than a layer holds.
  const testfiles::CTempFile large("large.jpg", testfiles::JpegClaimingSide(16500));

  // The string table is read by the start.
  ASSERT_TRUE(StartAndWait(0));
  const std::wstring tooLarge =
      wxString::Format(Str(L"phototoolarge"), int(CxImage::kMaxPixels / 1000000), 20000).ToStdWstring();
  const struct {
    std::string path;
    std::wstring told;
  } kCases[] = {{fifo.Path(), Str(L"Cannotopenfile")}, {folder, Str(L"Cannotopenfile")}, {large.Path(), tooLarge}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    m_asked.clear();
    EXPECT_EQ(Open(c.path), nullptr);
    EXPECT_EQ(m_asked, std::vector<std::wstring>{c.told});
  }
  EXPECT_TRUE(m_pWnd->EditPages().empty());
  CloseWindow();

  // From the command line alike.
  m_asked.clear();
  ASSERT_TRUE(StartAndWait(CBrenvikDlg::kModeOpenFile, fifo.Path(), true));
  EXPECT_TRUE(Pump([this] { return !m_asked.empty(); }, 5s));
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"Cannotopenfile")});
  EXPECT_FALSE(fifo.Waited());
}

TEST_F(MainWindowTest, TheStartActionRunsInTheNormalModeOnly) {
  const std::string raw = SourceDir() + "/Lib/ImageCore/tests/data/bare.dng";
  const struct {
    long mode;
    bool filmLook;
  } cases[] = {{0, true}, {10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(StartAndWait(c.mode, c.mode ? m_sample : "", c.mode != 0));
    fs::remove(StatusFile());
    ASSERT_TRUE(g_PhotoDB.ReplacePhotoData(Utf8ToWide(raw).c_str()));
    const unsigned int views = ViewCount(raw);
    const std::shared_ptr<bool> filmShown = AnswerFilmLook();
    CSEditPage* page = Open(raw);
    ASSERT_TRUE(page);
    EXPECT_EQ(HasLine(ReadLog(m_log), "Dialog CFilmFilter"), c.filmLook);
    EXPECT_EQ(*filmShown, c.filmLook);
    // Its OK left the film look's step on the new page.
    if (c.filmLook) {
      EXPECT_EQ(page->m_History.m_rgSteps.back().Label(), Str(L"hisFilmAdjust"));
    }
    EXPECT_FALSE(page->m_bPluginPage);
    // Both modes keep the status file.
    EXPECT_TRUE(fs::exists(StatusFile()));
    EXPECT_EQ(ViewCount(raw) - views, c.mode ? 0u : 2u);
    CloseWindow();
    m_lock.reset();
    fs::remove(m_log);
  }
  // Without the setting no film look opens.
  ASSERT_TRUE(g_Data.WriteProfileInt("Editor", "FilmForRAW", 0, true));
  ASSERT_TRUE(StartAndWait(0));
  const std::shared_ptr<bool> filmShown = AnswerFilmLook();
  ASSERT_TRUE(Open(raw) != nullptr);
  EXPECT_FALSE(HasLine(ReadLog(m_log), "Dialog CFilmFilter"));
  EXPECT_FALSE(*filmShown);
}

TEST_F(MainWindowTest, ProjectsOpenWithTheirMetadataAndNeverSaveOverTheirStoredName) {
  ASSERT_TRUE(StartAndWait(0));
  const std::string exif = SourceDir() + "/Lib/ImageCore/tests/data/exif_le.jpg";
  const std::string link = m_root + "/link.jpg";
  fs::create_symlink(exif, link);
  CBVDoc source;
  ASSERT_EQ(source.LoadFromFlatFile(Utf8ToWide(exif).c_str()), 1);
  CMetaData meta;
  ASSERT_TRUE(meta.FromFile(Utf8ToWide(exif).c_str()));
  ASSERT_GT(CMetaDataRecords(&meta).GetItemCount(), 0u);
  // The page's metadata comes from the project, else from the stored name when that is a
  // regular file.
  const struct {
    const char* name;
    std::string storedName;
    bool withMetadata;
    bool result;
    bool items;
  } cases[] = {
      {"with metadata", exif, true, true, true},
      {"without metadata", exif, false, false, true},
      {"stored name a folder", m_root, false, false, false},
      {"stored name a link", link, false, false, false},
      {"stored name a link, with metadata", link, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string project = m_root + "/" + c.name + ".bvoc";
    const std::wstring stored = Utf8ToWide(c.storedName);
    std::copy(stored.begin(), stored.end() + 1, source.m_szFileName);
    CMetaDataRecords records(&meta);
    ASSERT_TRUE(SaveProjectFile(Utf8ToWide(project).c_str(), &source, c.withMetadata ? &records : nullptr));
    const size_t pages = m_pWnd->EditPages().size();
    EXPECT_EQ(m_pWnd->LoadProject(wxString::FromUTF8(project)), c.result);
    ASSERT_EQ(m_pWnd->EditPages().size(), pages + 1);
    CSEditPage* page = m_pWnd->EditPages().back();
    EXPECT_EQ(page->m_Doc.m_sizeCavas, source.m_sizeCavas);
    EXPECT_EQ(!page->m_MetaData.m_rgpItems.empty(), c.items);
    // The tab names the project; the stored name is kept nowhere, so the save asks where to write.
    // (A long name is cut to what a tab holds.)
    const std::wstring file = wxFileName(wxString::FromUTF8(project)).GetFullName().ToStdWstring();
    EXPECT_EQ(std::wstring(page->GetName()).substr(0, 20), file.substr(0, 20));
    EXPECT_EQ(page->m_Doc.m_szFileName[0], 0);
  }
  // A damaged project opens no page and says it could not be opened, from the album's open
  // as from the command line.
  const std::string damaged = m_root + "/damaged.bvoc";
  const std::string whole = ReadAll(m_root + "/with metadata.bvoc");
  WriteAll(damaged, whole.substr(0, whole.size() / 2));
  const size_t pages = m_pWnd->EditPages().size();
  EXPECT_TRUE(m_asked.empty());
  EXPECT_FALSE(m_pWnd->LoadProject(wxString::FromUTF8(damaged)));
  EXPECT_EQ(m_pWnd->EditPages().size(), pages);
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"Cannotopenfile")});
  // Closed as the user closes it, so that the next start has no work to offer back.
  m_answers = {CDialogSprite::kIdYes};
  ASSERT_TRUE(AskToClose());
  m_lock.reset();
  m_asked.clear();
  ASSERT_TRUE(StartAndWait(10, damaged, true));
  EXPECT_TRUE(m_pWnd->EditPages().empty());
  EXPECT_EQ(m_asked, std::vector<std::wstring>{Str(L"Cannotopenfile")});
}

TEST_F(MainWindowTest, TheRegisteredInterfacesFollowTheCurrentPage) {
  ASSERT_TRUE(StartAndWait(0));
  ASSERT_EQ(MainWindowServices(), static_cast<IMainWindowServices*>(m_pWnd));
  EXPECT_EQ(MaskPageHost(), static_cast<IMaskPageHost*>(m_pWnd));
  EXPECT_EQ(MainWindowServices()->GetMainTabFrame(), &m_pWnd->m_TabFrame);
  EXPECT_EQ(MainWindowServices()->GetCurEditingDoc(), nullptr);
  EXPECT_EQ(MainWindowServices()->GetCurHistory(), nullptr);
  CSEditPage* page = Open(Photo("a.jpg"));
  ASSERT_TRUE(page);
  EXPECT_EQ(MainWindowServices()->GetCurEditingDoc(), &page->m_Doc);
  // The blend-mode menu takes the place of what the menu held.
  CSMenu menu;
  ASSERT_TRUE(menu.AddMenuItem(nullptr, 1, L"left over", nullptr, nullptr, nullptr, wxITEM_NORMAL));
  MainWindowServices()->PrepareMenu(&menu, 25, nullptr, &page->m_Doc);
  std::vector<unsigned int> ids;
  for (size_t i = 0; i < menu.GetItemCount(); ++i) ids.push_back(menu.GetItem(int(i))->nID);
  EXPECT_EQ(ids, (std::vector<unsigned int>{23000, 23001, 23002, 23005, 23006, 23007, 23008, 23009, 23010}));
  // The edit menu follows the current page's history: one step, nothing to undo.
  MainWindowServices()->PrepareMenu(&menu, 21, nullptr, &page->m_Doc);
  EXPECT_FALSE(menu.GetItem(0)->bEnabled);
  EXPECT_EQ(MainWindowServices()->GetCurHistory(), static_cast<IDocumentHistory*>(&page->m_History));
  // The selection is kept under a name, cropped to its selected bytes, once per name whatever
  // its case.
  CBVDoc& doc = page->m_Doc;
  EXPECT_FALSE(MainWindowServices()->AddMaskWithName(L"Last"));
  ASSERT_TRUE(doc.m_Selection.Create(uint32_t(doc.m_sizeCavas.width), uint32_t(doc.m_sizeCavas.height)));
  std::fill_n(doc.m_Selection.m_pBuffer, doc.m_Selection.m_nTotalPixel, 0);
  doc.m_Selection.Set(5, 7, 255);
  doc.m_Selection.Set(9, 8, 128);
  const size_t saved = doc.m_rgpSelMasks.size();
  EXPECT_TRUE(MainWindowServices()->AddMaskWithName(L"Last"));
  EXPECT_TRUE(MainWindowServices()->AddMaskWithName(L"LAST"));
  ASSERT_EQ(doc.m_rgpSelMasks.size(), saved + 1);
  const SEL_MASK& mask = *doc.m_rgpSelMasks.back();
  EXPECT_EQ(mask.m_ptOffset, Point(5, 7));
  EXPECT_EQ(mask.m_Mask.m_nWidth, 5u);
  EXPECT_EQ(mask.m_Mask.m_nHeight, 2u);
  EXPECT_EQ(mask.m_Mask.Get(4, 1), 128);
  EXPECT_EQ(mask.m_Mask.Get(0, 0), 255);
  doc.m_Selection.Free();
  ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(m_pWnd->m_pAlbumPage, false));
  EXPECT_EQ(MainWindowServices()->GetCurEditingDoc(), nullptr);
  EXPECT_EQ(m_pWnd->GetCurHistory(), nullptr);
  // The album is no page to close.
  EXPECT_TRUE(m_pWnd->OnClosePage(m_pWnd->m_pAlbumPage));
  EXPECT_EQ(m_pWnd->m_TabFrame.GetPageCount(), 2);
  CloseWindow();
  EXPECT_EQ(MainWindowServices(), nullptr);
  EXPECT_EQ(MaskPageHost(), nullptr);
}
// With many photos open the strip scrolls: the current page's tab always shows whole, after
// each opening, after a click on a tab cut at the strip's end and after a project opens, whose
// tab names the project, not the photo it was made from.
TEST_F(MainWindowTest, TheCurrentTabAlwaysShowsWholeAndNamesItsDocument) {
  ASSERT_TRUE(StartAndWait(0));
  ASSERT_TRUE(TakeKeyboard("Velmora tabs"));
  CSMainTabFrame& frame = m_pWnd->m_TabFrame;
  // Whether the current tab lies wholly inside the strip, as wide as its title makes it.
  const auto currentShows = [&] {
    const int index = frame.GetCurPageIndex();
    int l = 0, r = 0;
    frame.GetPageTitlePos(index, &l, &r);
    const Rect tab = frame.GetTabRect(index);
    return index >= 0 && tab.width == r - l && tab.x >= frame.m_nTitleLeft && tab.GetRight() <= frame.m_nTitleRight;
  };
  // Where the strip is drawn once its easing ends.
  const auto settled = [&] { return Pump([&] { return frame.m_nScrollShow == frame.m_nScrollPos; }); };
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    CSEditPage* page = Open(Photo("photo number " + std::to_string(i) + ".jpg"));
    ASSERT_TRUE(page);
    ASSERT_EQ(frame.GetCurPage(), page);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(currentShows());
  }
  ASSERT_GT(frame.m_nScrollPos, 0) << "the strip never had to scroll";

  // The tab cut at the strip's left end, clicked where it shows.
  int cut = -1;
  for (int i = 0; i < frame.GetPageCount() && cut < 0; ++i) {
    const Rect tab = frame.GetTabRect(i);
    if (tab.width >= 12 && tab.x == frame.m_nTitleLeft) cut = i;
  }
  ASSERT_GE(cut, 0);
  const Rect tab = frame.ClientToTop(frame.GetTabRect(cut));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, Point(tab.x + 6, tab.y + tab.height / 2))));
  Pause(std::chrono::milliseconds(300));
  ASSERT_TRUE(RunTool("xdotool click 1"));
  ASSERT_TRUE(Pump([&] { return frame.GetCurPageIndex() == cut; }));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(currentShows());

  // A project made from one of the photos, opened beside it.
  CBVDoc doc;
  ASSERT_GT(doc.LoadFromFlatFile(Utf8ToWide(Photo("chelsea.jpg")).c_str()), 0);
  const std::string project = m_root + "/chelsea project.bvoc";
  ASSERT_TRUE(SaveProjectFile(Utf8ToWide(project).c_str(), &doc, nullptr));
  m_pWnd->LoadProject(wxString::FromUTF8(project));
  ASSERT_EQ(m_pWnd->EditPages().size(), 12u);
  CSEditPage* opened = m_pWnd->EditPages().back();
  EXPECT_EQ(frame.GetCurPage(), opened);
  EXPECT_STREQ(opened->GetName(), L"chelsea project.bvoc");
  ASSERT_TRUE(settled());
  EXPECT_TRUE(currentShows());
}
}  // namespace
