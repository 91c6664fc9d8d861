// The album page on a fake main window: the stored view mode and sort order and their cycle
// buttons, the toolbar's two layouts and enabling, the program menu and the menu bar's item
// states, the command routing, opening folders and photos, and pasting a new photo.
#include "SAlbumPage.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Clipboard.h"
#include "PhotoCache.h"
#include "PrivateHome.h"
#include "CommandIDs.h"
#include "DialogSprite.h"
#include "GlobalData.h"
#include "support/AlbumTestSupport.h"
#include "support/MenuTestSupport.h"
#include "support/RecordingFileOps.h"

namespace {
// A clipboard holding a picture or a list of files, installed for as long as it lives.
class CAlbumClipboard : public IClipboardBackend {
 public:
  // Installation is process-wide, and the destructor sets the backend to null rather than to the
  // one before it. Two of these must therefore not overlap: the first to go would uninstall the
  // other.
  CAlbumClipboard() { SetClipboardBackend(this); }
  ~CAlbumClipboard() override { SetClipboardBackend(nullptr); }
  // A copy's destructor would uninstall the backend while the original is still in use.
  CAlbumClipboard(const CAlbumClipboard&) = delete;
  CAlbumClipboard& operator=(const CAlbumClipboard&) = delete;

  // A format is on offer once its field holds something, so a fresh object offers nothing and
  // paste finds an empty clipboard.
  bool Offers(ClipboardFormat format) override {
    return (format == ClipboardFormat::Bitmap && m_Picture.m_pBuffer) ||
           (format == ClipboardFormat::FileNames && !m_Files.empty());
  }
  // Writing is refused throughout; the tests set the contents through the two public fields
  // instead.
  bool SetText(const wxString&) override { return false; }
  bool SetFileNames(const wxArrayString&) override { return false; }
  bool SetBitmap(const CTarnholtImage8&) override { return false; }
  bool GetText(wxString*) override { return false; }
  // The caller's list is overwritten even when there are no files; the return value tells the two
  // cases apart.
  bool GetFileNames(wxArrayString* files) override {
    *files = m_Files;
    return !m_Files.empty();
  }
  // Without a picture the && stops before the copy, so the caller's image stays as it was.
  bool GetBitmap(CTarnholtImage8* image) override { return m_Picture.m_pBuffer && image->DuplicateFrom(&m_Picture); }
  bool Clear() override { return false; }

  CTarnholtImage8 m_Picture;
  wxArrayString m_Files;
};

// Whether a toolbar item shows that icon of the page's icon list; false for an item without one.
bool ShowsIcon(const CSAlbumPage& page, unsigned int item, int icon) {
  // The pixel counts are compared before the pixels, since std::equal reads as many pixels from
  // the item's icon as the wanted one has. An item without an icon fails earlier, on its null
  // buffer.
  const wxSharedPtr<_PANEL_ITEM_> it = page.m_ToolBar.GetItem(item);
  const CTarnholtImage8* want = page.m_ToolIcons[icon];
  return it && it->imgIcon.m_pBuffer && it->imgIcon.m_nTotalPixel == want->m_nTotalPixel &&
         std::equal(want->m_pBuffer, want->m_pBuffer + want->m_nTotalPixel, it->imgIcon.m_pBuffer);
}

// The default of -100 is no mode or sort order used here, so getting it back means that the key
// was never written.
int Stored(const wchar_t* key) { return g_Data.GetProfileInt(L"Album", key, -100, true); }

// Drives the page by messages instead of a pointer. The helpers that send straight to the page
// need no delivery; those that go through the folder tree call DeliverAll, because part of that
// work waits in the fake window's queue.
class AlbumPageTest : public AlbumTest {
 protected:
  // Names the toolbar as the sender, as a real click on one of its items would arrive.
  void Click(unsigned int item) { page->SendMessage(SPM_PANEL_ITEM_CLICKED, item, 0, &page->m_ToolBar); }
  // Builds the menu message by hand and gives it to ProcessMessage directly, so the command has
  // run when this returns.
  bool Command(unsigned int id) {
    wxSharedPtr<SPRITE_MES> mes(new SPRITE_MES);
    mes->nMsg = SPM_MENU_COMMAND;
    mes->wParam = id;
    mes->pTarget = page.get();
    return page->ProcessMessage(mes);
  }
  // The item must exist: the pointer from GetItem is used unchecked.
  bool Enabled(unsigned int item) { return page->m_ToolBar.GetItem(item)->bEnabled; }
  // Puts an entry in the list without reading a folder, so the path need not name an existing
  // file. Subfolders are added with CPhotoItem::kFolder as the kind instead of 1.
  CPhotoItem* AddPhoto(const std::string& path) {
    return page->m_PhotoList.AddPhotoItem(1, Utf8ToWide(path).c_str());
  }
  // The folder tree as the main window's start makes it, over the private home.
  void InitFolders() {
    // A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_TRUE(page->m_FolderPage.Init());
    wnd.DeliverAll();
  }
  // The return value is the tree's answer to the path itself; the queue is delivered in either
  // case, so that the list and the current path have settled when the caller looks.
  bool GoTo(const std::string& path) {
    const bool ok = page->m_FolderPage.GotoPathAsString(wxString::FromUTF8(path));
    wnd.DeliverAll();
    return ok;
  }
  wxString CurPath() const {
    wchar_t path[CPhotoItem::kPathLength];
    page->m_FolderPage.GetCurPath(path, CPhotoItem::kPathLength);
    return path;
  }
};

TEST_F(AlbumPageTest, AFirstStartShowsThumbnailsByNameWithTheirIcons) {
  CreatePage();
  EXPECT_EQ(page->m_PhotoList.GetShowMode(), CListSprite::kThumbs);
  EXPECT_EQ(page->m_PhotoList.GetSortType(), CSPhotoList::kByName);
  // In these tests the size icon is 9 minus the mode, so thumbnails, mode 3, give icon 6. The sort
  // icon is 8 plus the sort order, so by name, 0, gives 8.
  EXPECT_TRUE(ShowsIcon(*page, CSAlbumPage::kListSizeItem, 6));
  EXPECT_TRUE(ShowsIcon(*page, CSAlbumPage::kSortItem, 8));
  // The notice item waits hidden for news, which only the Windows build has.
  EXPECT_TRUE(ShowsIcon(*page, CSAlbumPage::kNoticeItem, CSAlbumPage::kNoticeIcon));
  EXPECT_FALSE(page->m_ToolBar.GetItem(CSAlbumPage::kNoticeItem)->bVisible);
  // Nothing is written until a button asks for it.
  EXPECT_EQ(Stored(L"ViewMode"), -100);
  EXPECT_EQ(Stored(L"Sort"), -100);
}

TEST_F(AlbumPageTest, TheCycleButtonsStepAndStoreWhileMenuCommandsOnlyChangeTheList) {
  CreatePage();
  // Each row is the state after one more click, so the order matters. The size button goes from
  // mode 3 to 4, 2 and back to 3; the sort button goes from 0 to 1, 2 and back to 0.
  const struct {
    unsigned int item;
    int mode, sort, icon;
  } steps[] = {{CSAlbumPage::kListSizeItem, 4, 0, 5}, {CSAlbumPage::kListSizeItem, 2, 0, 7},
               {CSAlbumPage::kListSizeItem, 3, 0, 6}, {CSAlbumPage::kSortItem, 3, 1, 9},
               {CSAlbumPage::kSortItem, 3, 2, 10},    {CSAlbumPage::kSortItem, 3, 0, 8}};
  for (const auto& s : steps) {
    Click(s.item);
    EXPECT_EQ(page->m_PhotoList.GetShowMode(), s.mode);
    EXPECT_EQ(page->m_PhotoList.GetSortType(), s.sort);
    // One click stores both values, not just the one it changed: after the first click on the size
    // button the sort order reads 0 and no longer -100.
    EXPECT_EQ(Stored(L"ViewMode"), s.mode);
    EXPECT_EQ(Stored(L"Sort"), s.sort);
    EXPECT_TRUE(ShowsIcon(*page, s.item, s.icon)) << s.item << " " << s.icon;
  }

  // The mode is the command minus 1001 and the sort order is the command minus 1008: 1005 gives
  // mode 4, 1010 gives sort 2. Rows build on each other, as a command leaves the other value
  // alone.
  const struct {
    unsigned int command;
    int mode, sort;
  } commands[] = {{1005, 4, 0}, {1003, 2, 0}, {1004, 3, 0}, {1009, 3, 1}, {1010, 3, 2}, {1008, 3, 0}};
  // Known values put in the profile behind the page's back; they must survive every command below,
  // although the list itself moves on to other modes and orders.
  g_Data.WriteProfileInt(L"Album", L"ViewMode", 2, true);
  g_Data.WriteProfileInt(L"Album", L"Sort", 1, true);
  for (const auto& c : commands) {
    Command(c.command);
    EXPECT_EQ(page->m_PhotoList.GetShowMode(), c.mode) << c.command;
    EXPECT_EQ(page->m_PhotoList.GetSortType(), c.sort) << c.command;
    EXPECT_EQ(Stored(L"ViewMode"), 2);
    EXPECT_EQ(Stored(L"Sort"), 1);
  }
  // The button's icon follows a menu command too: mode 4 shows icon 5.
  Command(1005);
  EXPECT_TRUE(ShowsIcon(*page, CSAlbumPage::kListSizeItem, 5));
}

TEST_F(AlbumPageTest, StoredValuesOutsideTheirRangesStayAndLeaveTheIcons) {
  // Written before the page is made, because the page takes the stored order over at its creation.
  // The valid orders are 0 to 2.
  g_Data.WriteProfileInt(L"Album", L"Sort", 7, true);
  CreatePage();
  EXPECT_EQ(page->m_PhotoList.GetSortType(), 7);
  EXPECT_FALSE(page->m_ToolBar.GetItem(CSAlbumPage::kSortItem)->imgIcon.m_pBuffer);
  // The click does not bring 7 back into the cycle, yet it still stores both values, which is why
  // ViewMode appears in the profile with its default of 3.
  Click(CSAlbumPage::kSortItem);
  EXPECT_EQ(page->m_PhotoList.GetSortType(), 7);
  EXPECT_EQ(Stored(L"Sort"), 7);
  EXPECT_EQ(Stored(L"ViewMode"), 3);
  EXPECT_FALSE(page->m_ToolBar.GetItem(CSAlbumPage::kSortItem)->imgIcon.m_pBuffer);
}

TEST_F(AlbumPageTest, TheToolbarStacksTwoHalfButtonsWhenItIsAtMostAHundredWiderThanHigh) {
  CreatePage();
  const int H = CSAlbumPage::kToolBarHeight, L = CSAlbumPage::kLeftWidth;
  const auto rect = [&](unsigned int id) { return page->m_ToolBar.GetItem(id)->rect; };

  // The toolbar gets the page's width less the folder column, so it is H + 101 wide here, one
  // pixel past the limit for stacking. The large buttons then stand in one row at 0, 70, 140 and
  // 210.
  page->MoveSprite(0, 0, L + H + 101, 500);
  const int W = H + 101;
  EXPECT_EQ(page->m_ToolBar.m_rectInParent, Rect(L, 0, W, H));
  EXPECT_EQ(rect(0), Rect(0, 0, 70, 70));
  EXPECT_EQ(rect(1), Rect(70, 0, 70, 70));
  EXPECT_EQ(rect(7), Rect(140, 0, 70, 70));
  EXPECT_EQ(rect(2), Rect(210, 0, 70, 70));
  // Items 26 and 25 are a pair of half-height buttons at the right edge, one above the other: 35
  // and 35 fill the 70 of a large button.
  EXPECT_EQ(rect(26), Rect(W - 35, 0, 35, 35));
  EXPECT_EQ(rect(25), Rect(W - 35, 35, 35, 35));

  // At exactly 100 wider than high the buttons stack: items 0 and 1 share the first 70 pixels at
  // half height, and item 2 moves up from 210 to 70.
  page->MoveSprite(0, 0, L + H + 100, 500);
  EXPECT_EQ(rect(0), Rect(0, 0, 70, 35));
  EXPECT_EQ(rect(1), Rect(0, 35, 70, 35));
  EXPECT_EQ(rect(2), Rect(70, 0, 70, 70));
  // The others stay where the wide strip put them.
  EXPECT_EQ(rect(7), Rect(140, 0, 70, 70));
  // W is still the earlier width, H + 101, although the toolbar is now one pixel narrower: this
  // item is not placed again in the stacked layout.
  EXPECT_EQ(rect(26), Rect(W - 35, 0, 35, 35));

  // The rest of the page: folders on the left, the list under the toolbar.
  page->MoveSprite(0, 0, 1000, 600);
  EXPECT_EQ(page->m_FolderFrame.m_rectInParent, Rect(0, 0, L, 600));
  EXPECT_EQ(page->m_PhotoList.m_rectInParent, Rect(L, H, 1000 - L, 600 - H));
}

TEST_F(AlbumPageTest, ViewEditAndExtractNeedExactlyOneSelectedPhoto) {
  CreatePage();
  const std::string folder = Folder("photos");
  CPhotoItem* a = AddPhoto(folder + "a.jpg");
  CPhotoItem* b = AddPhoto(folder + "b.jpg");
  CPhotoItem* sub = page->m_PhotoList.AddPhotoItem(CPhotoItem::kFolder, Utf8ToWide(folder + "sub/").c_str());
  ASSERT_TRUE(a && b && sub);
  // Folders do not count towards the selection: a lone folder leaves the buttons disabled, while
  // one photo together with a folder enables them.
  const struct {
    bool a, b, sub, enabled;
  } cases[] = {{false, false, false, false}, {true, false, false, true}, {true, true, false, false},
               {false, false, true, false}, {false, true, true, true}};
  for (const auto& c : cases) {
    a->Select(c.a);
    b->Select(c.b);
    sub->Select(c.sub);
    // Sent by hand with the list as its sender, so that the page works out the buttons again for
    // the selection just set.
    page->SendMessage(SPM_LIST_SELCHANGE, 0, 0, &page->m_PhotoList);
    for (unsigned int item : {CSAlbumPage::kViewItem, CSAlbumPage::kDevelopItem, CSAlbumPage::kWizardItem}) {
      EXPECT_EQ(Enabled(item), c.enabled) << c.a << c.b << c.sub << " item " << item;
    }
    // The menu button does not depend on the selection, not even on an empty one.
    EXPECT_TRUE(Enabled(CSAlbumPage::kMenuItem));
  }
}

TEST_F(AlbumPageTest, TheProgramMenuListsItsItemsWithTheListsStateAndThePasteRule) {
  CreatePage();
  SetLanguageFiles({L"Deutsch"});
  CAlbumClipboard clipboard;
  Command(1005);
  Command(1010);
  page->PreparePopupMenu();
  std::vector<MENU_ROW> want = {Row(1006, nullptr, L"albumphotomenu"),
                                Row(1007, nullptr, L"albumsysmenu"),
                                Separator(),
                                Row(1101, nullptr, L"menuPasteEdit"),
                                Row(1102, nullptr, L"menuLoadProj"),
                                Separator(),
                                Row(1003, nullptr, L"menuViewList"),
                                Row(1004, nullptr, L"menuViewThumb"),
                                Row(1005, nullptr, L"menuViewThumbBig"),
                                Separator(),
                                Row(1008, nullptr, L"menuSortName"),
                                Row(1009, nullptr, L"menuSortDate"),
                                Row(1010, nullptr, L"menuSortModify"),
                                Separator(),
                                Row(21002, L"X", L"menuExit")};
  // The indices are positions in the list above with the separators counted: 0 and 1 are the
  // submenus, 3 is paste, 6 to 8 the view modes and 10 to 12 the sort orders.
  want[0].submenu = want[1].submenu = true;
  want[3].enabled = false;
  for (int i : {6, 7, 8, 10, 11, 12}) want[size_t(i)].radio = true;
  // Commands 1005 and 1010 were given before the menu was made, so the large thumbnails at 8 and
  // the modified date at 12 carry the marks.
  want[8].checked = want[12].checked = true;
  EXPECT_EQ(Rows(page->m_Menu), want);
  // The system submenu is the shared program menu.
  EXPECT_NE(FindItem(page->m_SystemMenu, cmd::kHelp), nullptr);
  // The first language file's entry; 21500 is the choice of no language file, and the files follow
  // from 21501.
  EXPECT_NE(FindItem(page->m_SystemMenu, 21501), nullptr);

  // The paste state is worked out when the menu is prepared, so each change of the clipboard needs
  // a new PreparePopupMenu before it shows.
  clipboard.m_Picture.Create(4, 4);
  page->PreparePopupMenu();
  EXPECT_TRUE(FindItem(page->m_Menu, 1101)->bEnabled);
  // With the picture gone, the file list alone must enable paste. The file it names need not
  // exist, as the rule looks only at what is on offer.
  clipboard.m_Picture.Free();
  clipboard.m_Files.Add("/nowhere/a.jpg");
  page->PreparePopupMenu();
  EXPECT_TRUE(FindItem(page->m_Menu, 1101)->bEnabled);

  // Becoming current puts the menu on the menu bar mirror; a window that shows no bar has no
  // menu made and nothing appended (the menu button makes it each time it pops).
  page->AfterChangeToCurPage();
  EXPECT_EQ(wnd.m_rgMenuBar, std::vector<std::wstring>{Text(L"menuProgram")});
  wnd.m_bShowsMenuBar = false;
  wnd.m_rgMenuBar.clear();
  // Emptied first, so that a count of 0 afterwards shows that the page did not make the menu
  // again.
  page->m_Menu.Free(false);
  page->AfterChangeToCurPage();
  EXPECT_EQ(page->m_Menu.GetItemCount(), 0u);
  EXPECT_TRUE(wnd.m_rgMenuBar.empty());
}

TEST_F(AlbumPageTest, TheMenuBarsItemStatesFollowTheListTheClipboardAndTheLanguage) {
  CreatePage();
  SetLanguageFiles({L"Deutsch", L"Francais", L"Italiano"});
  // Lower case on purpose: the entry for "Francais", 21502, must still be found as the current
  // language.
  g_Data.m_Localize.m_strLanguage = L"francais";
  CAlbumClipboard clipboard;
  Command(1003);
  Command(1009);
  // What one update request should leave in the event. The enabled and checked values count only
  // where the matching set flag is true.
  struct Case {
    int id;
    bool handled;
    bool enableSet, enabled, checkSet, checked;
  };
  // The two flags are compared in every case, the values behind them only when set, since a value
  // that was not set says nothing about the item.
  const auto run = [&](const Case& c) {
    UpdateMenuEvent event;
    event.id = c.id;
    EXPECT_EQ(page->OnUpdateMenu(event), c.handled) << c.id;
    EXPECT_EQ(event.enableSet, c.enableSet) << c.id;
    if (c.enableSet) {
      EXPECT_EQ(event.enabled, c.enabled) << c.id;
    }
    EXPECT_EQ(event.checkSet, c.checkSet) << c.id;
    if (c.checkSet) {
      EXPECT_EQ(event.checked, c.checked) << c.id;
    }
  };
  // Three language files give the ids 21501 to 21503, so 21504 is not handled, just as the unknown
  // 4242 is not. The mode and sort items report a check but no enabling; paste and 122 do the
  // reverse.
  for (const Case& c : {Case{21500, true, false, false, true, false}, Case{21501, true, false, false, true, false},
                        Case{21502, true, false, false, true, true}, Case{21503, true, false, false, true, false},
                        Case{21504, false, false, false, false, false}, Case{1101, true, true, false, false, false},
                        Case{1003, true, false, false, true, true}, Case{1004, true, false, false, true, false},
                        Case{1005, true, false, false, true, false}, Case{1008, true, false, false, true, false},
                        Case{1009, true, false, false, true, true}, Case{1010, true, false, false, true, false},
                        Case{122, true, true, true, false, false}, Case{4242, false, false, false, false, false}}) {
    run(c);
  }
  clipboard.m_Files.Add("/nowhere/a.jpg");
  // An empty language name moves the check from the file's entry, 21502, to 21500.
  g_Data.m_Localize.m_strLanguage.clear();
  run({1101, true, true, true, false, false});
  run({21500, true, false, false, true, true});
  run({21502, true, false, false, true, false});
}

TEST_F(AlbumPageTest, AlbumCommandsReachThePhotoListAndLanguageCommandsStayInRange) {
  CreatePage();
  // Commands 101 to 198 and the refresh are the list's; the list hands them on.
  CRecordingFileOps recorder;
  page->m_PhotoList.SetFileOperations(&recorder);
  // Five commands leave two recorded operations, in this order; the others must pass without
  // starting one.
  for (unsigned int id : {106u, 150u, 198u, 1011u, 199u}) Command(id);
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"AutoRotateAll", "Refresh"}));
  // The page belongs to the fixture and outlives the local recorder, so the list must let go of it
  // before the test ends.
  page->m_PhotoList.SetFileOperations(nullptr);

  SetLanguageFiles({L"Deutsch", L"Francais", L"Italiano"});
  // The value starts as "(none)", so an empty result can only have come from the read.
  const auto language = [] {
    wxString value = "(none)";
    g_Data.GetProfileString(L"Program", L"Language", wxEmptyString, value, true);
    return value;
  };
  Command(21503);
  EXPECT_EQ(language(), "Italiano");
  // Both ids lie past the third and last file, 21503, and must leave the stored language and the
  // one in use at Italiano.
  Command(21599);
  Command(21504);
  EXPECT_EQ(language(), "Italiano");
  EXPECT_EQ(g_Data.m_Localize.m_strLanguage, "Italiano");
  Command(21500);
  EXPECT_EQ(language(), "");
  EXPECT_TRUE(g_Data.m_Localize.m_strLanguage.empty());
  // Four language commands have run, but only 21503 and 21500 changed the language: a message for
  // each of those and none for the ids out of range.
  EXPECT_EQ(m_rgBoxes.size(), 2u);
  page->PreparePopupMenu();
  // The check mark is set while the menu is prepared, hence the call just before.
  EXPECT_TRUE(FindItem(page->m_SystemMenu, 21500)->bChecked);

  // The close request goes to the window, which may refuse; help reaches it too.
  Command(21002);
  EXPECT_EQ(wnd.m_nCloseRequests, 1);
  Command(21004);
  EXPECT_EQ(wnd.HelpRequests(), 1);
}

TEST_F(AlbumPageTest, FolderCommandsShowTheFolderPageAndPluginRevealChangesNothing) {
  CreatePage();
  EXPECT_EQ(page->GetFolderMode(), 0);
  // The folder page first, then the search page.
  ASSERT_EQ(page->m_FolderFrame.GetPageCount(), 2);
  EXPECT_EQ(page->m_FolderFrame.m_rgpPages[1], &page->m_SearchPage);
  Command(1001);
  EXPECT_EQ(page->m_FolderFrame.GetCurPage(), &page->m_FolderPage);
  // Taken after the folder command, which may post messages of its own, so that the comparison
  // covers 21007 alone.
  const size_t posted = wnd.Posted().size();
  Command(21007);
  EXPECT_EQ(wnd.Posted().size(), posted);
  EXPECT_TRUE(wnd.m_rgOpened.empty());
  EXPECT_EQ(wnd.m_nCloseRequests, 0);
}

TEST_F(AlbumPageTest, OpeningAFolderItsParentAndAPhoto) {
  CreatePage();
  const std::string top = Folder("pictures"), inner = Folder("pictures/trip");
  std::ofstream(inner + "a.jpg") << "x";
  std::ofstream(inner + "b.png") << "x";
  Folder("pictures/trip/day 1");
  InitFolders();
  ASSERT_TRUE(GoTo(inner));
  // Going to a folder also moves the folder watch there.
  EXPECT_EQ(m_Services.m_strWatched, wxString::FromUTF8(inner));
  CSAlbumPhotoList& list = page->m_PhotoList;
  ASSERT_EQ(list.GetItemCount(), 4);  // "..", "day 1", a, b
  // Looks an item up by its shown text, which has no extension: "b" finds b.png. Indices are asked
  // for again after each change of folder, because the list is filled anew; -1 means that there is
  // no such item and must not reach GetPhotoItem.
  const auto find = [&](const wchar_t* name) {
    for (int i = 0; i < list.GetItemCount(); ++i) {
      if (std::wcscmp(list.GetPhotoItem(i)->m_szText, name) == 0) return i;
    }
    return -1;
  };
  ASSERT_GE(find(L".."), 0);
  page->ProcessPhotoClick(find(L".."), list.GetPhotoItem(find(L"..")));
  wnd.DeliverAll();
  EXPECT_EQ(CurPath(), wxString::FromUTF8(top));
  ASSERT_GE(find(L"trip"), 0);
  page->ProcessPhotoClick(find(L"trip"), list.GetPhotoItem(find(L"trip")));
  wnd.DeliverAll();
  EXPECT_EQ(CurPath(), wxString::FromUTF8(inner));

  // A photo fills the preview with the listing's photos and pops it up.
  int seen = 0;
  // The files hold a single "x" and could not be decoded, so this gives a blank 40 by 30 picture
  // instead and counts the calls.
  CPreviewDecoderOverride decoder([&seen](const wchar_t*, CTarnholtImage8* image) {
    ++seen;
    return image->Create(40, 30);
  });
  const int b = find(L"b");
  page->ProcessPhotoClick(b, list.GetPhotoItem(b));
  const std::vector<std::wstring> photos = {Utf8ToWide(inner + "a.jpg"), Utf8ToWide(inner + "b.png")};
  // The preview takes only the photos: "..", and "day 1" drop out of the four entries. Its indices
  // therefore differ from the list's, and b is number 1 of 0 and 1.
  EXPECT_EQ(page->m_Preview.GetItems(), photos);
  EXPECT_EQ(page->m_Preview.GetCurIndex(), 1);
  // Only the photo that was opened is decoded at this point, not its neighbour.
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(page->m_Preview.IsVisible(false));
  EXPECT_EQ(page->m_Preview.GetState(), CSAlbumPreview::kPopping);
  // The pop-up grows out of the thumbnail, in page coordinates.
  Rect thumb = list.GetPhotoItem(b)->GetItemRect();
  // An item's rectangle is in the list's scrolled content. Taking off the scroll origin gives the
  // place in the list, and adding the list's own corner gives the place in the page.
  thumb.Offset(list.m_rectInParent.x - list.m_ptOrigin.x, list.m_rectInParent.y - list.m_ptOrigin.y);
  EXPECT_EQ(page->m_Preview.m_rcPopup, thumb);
  // One timer step at a time through the whole animation; the preview counts as showing only after
  // the last of them.
  for (int i = 0; i < CSAlbumPreview::kPopupSteps; ++i) wnd.AdvanceTimers(CSAlbumPreview::kStepMs);
  EXPECT_EQ(page->m_Preview.GetState(), CSAlbumPreview::kShowing);
}

TEST_F(AlbumPageTest, PasteMakesAOneLayerDocumentUnderANameOfNoFile) {
  CreatePage();
  const std::string folder = Folder("album");
  InitFolders();
  ASSERT_TRUE(GoTo(folder));
  const std::wstring base = Utf8ToWide(folder) + Text(L"pastelayer");
  {
    CAlbumClipboard clipboard;
    Command(1101);  // nothing there
    // A file that is no picture is offered by the clipboard and so passes the menu's rule, but the
    // paste must still open nothing.
    clipboard.m_Files.Add(wxString::FromUTF8(folder + "notes.txt"));
    std::ofstream(folder + "notes.txt") << "not a picture";
    Command(1101);
    EXPECT_TRUE(wnd.m_rgOpened.empty());

    clipboard.m_Files.Clear();
    clipboard.m_Picture.Create(6, 4);
    std::fill_n(clipboard.m_Picture.m_pBuffer, clipboard.m_Picture.m_nTotalPixel, CPixel8(10, 20, 30, 255));
    // Pasting opens a document without writing its file, so the test makes each file itself. The
    // first paste gets the plain name; with that taken the second gets " 2", and with both taken
    // the third gets " 3".
    Command(1101);
    std::ofstream(WideToUtf8(base + L".jpg")) << "x";
    Command(1101);
    std::ofstream(WideToUtf8(base + L" 2.jpg")) << "x";
    Command(1101);
  }
  // An ASSERT, since the loop below indexes three entries.
  ASSERT_EQ(wnd.m_rgOpened.size(), 3u);
  const std::wstring names[] = {base + L".jpg", base + L" 2.jpg", base + L" 3.jpg"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(wnd.m_rgOpened[i].path, names[i]);
    EXPECT_EQ(wnd.m_rgOpened[i].kind, 1);
    EXPECT_EQ(wnd.m_rgOpened[i].layers, 1);
    EXPECT_EQ(wnd.m_rgOpened[i].action, 0u);
  }
}

TEST_F(AlbumPageTest, PasteEndsWithAMessageWhenNoNameCanBeChecked) {
  CreatePage();
  const std::string folder = Folder("album");
  InitFolders();
  ASSERT_TRUE(GoTo(folder));
  // The folder shown became a loop of links: every name in it fails with ELOOP, not "none".
  std::filesystem::remove_all(folder);
  // The trailing slash goes because the link itself has to be created under this name.
  const std::string plain = folder.substr(0, folder.size() - 1);
  // The link points to itself, so resolving any path through it ends in ELOOP. A search for a free
  // name that took each error for a taken name would never finish.
  std::filesystem::create_symlink(plain, plain);
  CAlbumClipboard clipboard;
  clipboard.m_Picture.Create(6, 4);
  std::fill_n(clipboard.m_Picture.m_pBuffer, clipboard.m_Picture.m_nTotalPixel, CPixel8(10, 20, 30, 255));
  Command(1101);
  EXPECT_TRUE(wnd.m_rgOpened.empty());
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  // The message names the folder and the system's own reason, and it is the only box shown.
  const wxString told = wxString::Format(Text(L"pastenamefailed").c_str(), wxString::FromUTF8(folder), strerror(ELOOP));
  EXPECT_EQ(m_rgBoxes[0], told.ToStdWstring());
}

TEST_F(AlbumPageTest, OpenProjectStartsInTheLastProjectFolderElseInPictures) {
  CreatePage();
  const std::string home = std::getenv("HOME");
  std::filesystem::create_directories(home + "/Pictures");
  std::filesystem::create_directories(home + "/projects");
  std::vector<std::wstring> folders;
  // Answers the file dialog with a project in the projects folder and notes where each dialog
  // would have started. The first has no earlier project and starts in Pictures; the second starts
  // beside the file chosen in the first.
  RenderWindowHooks().ChooseFile = [&](const CFileChooserRequest& request, std::vector<std::wstring>& paths) {
    folders.push_back(request.folder);
    paths = {Utf8ToWide(home + "/projects/a.bvoc")};
    return true;
  };
  Command(CSAlbumPage::kLoadProject);
  Command(CSAlbumPage::kLoadProject);
  // The hook holds references to locals of this test and must be gone before they are.
  RenderWindowHooks().ChooseFile = nullptr;
  EXPECT_EQ(folders, (std::vector<std::wstring>{Utf8ToWide(home + "/Pictures"), Utf8ToWide(home + "/projects")}));
  EXPECT_EQ(wnd.m_rgProjects.size(), 2u);
}

TEST_F(AlbumPageTest, TheFolderWatchersMessagesReadTheFolderAgain) {
  CreatePage();
  const std::string folder = Folder("watched"), before = Folder("before");
  InitFolders();
  // A first stop elsewhere, so that the history has an entry to lose when the volumes change.
  ASSERT_TRUE(GoTo(before));
  ASSERT_TRUE(GoTo(folder));
  EXPECT_EQ(page->m_PhotoList.GetItemCount(), 1);  // ".."
  std::ofstream(folder + "new.jpg") << "x";
  // No file event is waited for: the message is sent as the watcher would send it, and the list is
  // already read again when the call returns.
  page->SendMessage(SPM_ALBUM_DIR_CHANGED, 0, 0, nullptr);
  EXPECT_EQ(page->m_PhotoList.GetItemCount(), 2);
  // New volumes: the roots are read again and the folder gone to afresh, its history forgotten.
  page->SendMessage(SPM_ALBUM_VOLUMES_CHANGED, 0, 0, nullptr);
  // Unlike the plain folder change, this one needs the queued messages delivered before the tree
  // has settled on the folder again.
  wnd.DeliverAll();
  EXPECT_EQ(page->m_FolderPage.m_rgHistory, std::vector<wxString>{wxString::FromUTF8(folder)});
  // A path that is no folder, or that lies outside every root, changes nothing.
  EXPECT_FALSE(GoTo(folder + "new.jpg/"));
  EXPECT_FALSE(GoTo(std::string(1100, '/')));
  EXPECT_EQ(CurPath(), wxString::FromUTF8(folder));
}

// The search tab shown: the first time without search folders it asks for them; once there are
// some, it scans them into the photo database (a stopped scan goes on at the next showing), and
// the tree then lists the photos found by date.
TEST_F(AlbumPageTest, TheSearchTabAsksForItsFoldersScansThemAndListsThePhotosByDate) {
  const std::string pictures = Folder("Pictures"), nested = Folder("Pictures/2013/May");
  std::filesystem::copy_file(TestDataPath("untagged.jpg"), nested + "dated.jpg");
  std::filesystem::copy_file(TestDataPath("nodate.jpg"), pictures + "undated.jpg");
  int scans = 0;
  bool stop = true;
  const auto saved = CSAlbumPage::ScanRunner();
  // Runs the scan on this thread, or reports it as stopped without starting it while stop is true.
  // The flag is captured by reference, so changing it below affects the next showing.
  CSAlbumPage::ScanRunner() = [&](CAlgorithm* scan, const wchar_t* title) {
    ++scans;
    EXPECT_EQ(std::wstring(title), Text(L"scanphotos"));
    return !stop && scan->RunSynchronously(nullptr, nullptr, nullptr);
  };
  g_Data.m_vSearchPaths.clear();
  CreatePage();
  EXPECT_EQ(page->m_PhotoList.GetSearchPage(), &page->m_SearchPage);
  EXPECT_EQ(page->m_SearchPage.GetPhotoList(), &page->m_PhotoList);
  // The messages are delivered after the switch, so that whatever the showing sets off has
  // happened by the time this returns.
  auto show = [&](CSTabPage* tab) {
    page->m_FolderFrame.SetCurPage(tab, true);
    wnd.DeliverAll();
  };

  // No folders yet: the user is told and asked; a cancel scans nothing.
  wnd.m_fnModalPass = [&] {
    // Takes the topmost popup and cancels it while its result is still 0, that is, not yet
    // answered. With no popup the cast gets a null pointer and yields null, so the pass does
    // nothing.
    auto* dialog = dynamic_cast<CDialogSprite*>(wnd.GetPopups().empty() ? nullptr : wnd.GetPopups().back());
    if (dialog && dialog->GetResult() == 0) dialog->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdCancel, 0, nullptr);
  };
  show(&page->m_SearchPage);
  wnd.m_fnModalPass = nullptr;
  ASSERT_FALSE(m_rgBoxes.empty());
  EXPECT_EQ(m_rgBoxes[0], Text(L"Firsttimesearching"));
  EXPECT_EQ(scans, 0);

  _SEARCH_PATH_ path = {};
  std::wcscpy(path.szPath, Utf8ToWide(pictures).c_str());
  g_Data.m_vSearchPaths = {path};
  const std::wstring dated = Utf8ToWide(nested + "dated.jpg");
  // A stopped scan leaves the search to be scanned again the next time.
  show(&page->m_FolderPage);
  // The folder page comes in between each time so that the search tab is really shown anew.
  show(&page->m_SearchPage);
  EXPECT_EQ(scans, 1);
  // From here the scan runs to its end, which is what marks the search as done; the stopped one
  // before it did not.
  stop = false;
  show(&page->m_FolderPage);
  show(&page->m_SearchPage);
  EXPECT_EQ(scans, 2);
  EXPECT_TRUE(g_PhotoDB.GetPhotoData(dated.c_str()));
  EXPECT_TRUE(g_PhotoDB.GetPhotoData(Utf8ToWide(pictures + "undated.jpg").c_str()));
  // Scanned to its end: not again in this run.
  show(&page->m_FolderPage);
  show(&page->m_SearchPage);
  EXPECT_EQ(scans, 2);

  CSearchNode* year = nullptr;
  for (CTreeNode* node : page->m_SearchPage.m_pTimeRoot->m_rgpChildren) {
    if (std::wstring(static_cast<CSearchNode*>(node)->m_strName.c_str()) == L"2013") year = static_cast<CSearchNode*>(node);
  }
  ASSERT_TRUE(year);
  // Called directly with the year's node, in place of a selection in the tree.
  page->m_SearchPage.OnFolderChange(year);
  bool listed = false;
  for (int i = 0; i < page->m_PhotoList.GetItemCount(); ++i) {
    const CPhotoItem* item = page->m_PhotoList.GetPhotoItem(i);
    listed = listed || (item && dated == item->m_szPath);
  }
  EXPECT_TRUE(listed);
  // The replacement refers to locals of this test, so the saved runner goes back before they end.
  CSAlbumPage::ScanRunner() = saved;
  g_Data.m_vSearchPaths.clear();
}

// The program's own folders (here under the home, as the test's roots put them, the history
// copies named as the history names them) and hidden folders give no records; a record of one
// taken before (by a tag edit) goes at the next scan, and a tag edit there adds none.
TEST(PhotoScanTest, TheProgramsOwnAndHiddenFoldersGiveNoRecords) {
  const std::string home = MakePrivateHome("velmora-scan-own");
  ASSERT_FALSE(home.empty());
  const std::string temp = PrivateTempFolder(), data = UserDataFolder();
  ASSERT_FALSE(temp.empty());
  ASSERT_FALSE(data.empty());
  // The run folder is claimed first, and its path is asked for afterwards.
  ASSERT_TRUE(ClaimRunFolder(true));
  const std::string run = RunTempFolder();
  const struct {
    std::string path;
    // Whether a scan of the home should leave a record for this path. A dot counts only at the
    // start of a folder's name, at whatever depth: ".hidden/deep" is left out, "not.hidden" is
    // not.
    bool listed;
  } cases[] = {
      {home + "/Pictures/one.jpg", true},
      {home + "/Pictures/.thumbnails/two.jpg", false},
      {home + "/.hidden/deep/three.jpg", false},
      {temp + "/photo2926-37-1798184305", false},
      {run + "/photo2926-38-1798184306", false},
      {data + "/four.jpg", false},
      {home + "/Pictures/not.hidden/five.jpg", true},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(std::filesystem::path(c.path).parent_path());
    std::filesystem::copy_file(TestDataPath("iso100.jpg"), c.path);
  }
  CPhotoCache db;
  // Taken before, as a tag edit of a hidden folder's photo took it.
  std::vector<unsigned char> record(CPhotoCache::kMaxRecord);
  // Builds the record for the photo under ".hidden" directly, so the database starts with an entry
  // that the scan has to remove.
  ASSERT_TRUE(CPhotoScanThread::FillPhotoData(Utf8ToWide(cases[2].path).c_str(), record.data()));
  ASSERT_TRUE(db.PushBack(record.data()));
  CPhotoScan scan(&db, {Utf8ToWide(home)});
  ASSERT_TRUE(scan.RunSynchronously(nullptr, nullptr, nullptr));
  // The two added are "one.jpg" and "five.jpg"; the one dropped is the record put in by hand for
  // "three.jpg".
  EXPECT_EQ(scan.m_nAdded, 2u);
  EXPECT_EQ(scan.m_nDropped, 1u);
  for (const auto& c : cases) {
    EXPECT_EQ(db.GetPhotoData(Utf8ToWide(c.path).c_str()) != nullptr, c.listed) << c.path;
  }
  // The tag edit's way into the database refuses a history copy in the temporary folder and must
  // not leave a record behind either.
  EXPECT_FALSE(db.ReplacePhotoData(Utf8ToWide(cases[3].path).c_str()));
  EXPECT_FALSE(db.GetPhotoData(Utf8ToWide(cases[3].path).c_str()));
  ReleaseRunFolder(false);
  std::filesystem::remove_all(home);
}

// A record for every photo below the folders, once: a second scan adds nothing.
TEST(PhotoScanTest, EveryPhotoBelowTheFoldersGetsOneRecord) {
  const std::string home = MakePrivateHome("velmora-scan");
  ASSERT_FALSE(home.empty());
  std::filesystem::create_directories(home + "/a/b");
  std::filesystem::copy_file(TestDataPath("untagged.jpg"), home + "/a/b/one.jpg");
  // The extension in capitals must count as a photo's too.
  std::filesystem::copy_file(TestDataPath("iso100.jpg"), home + "/a/two.JPG");
  std::ofstream(home + "/a/notes.txt") << "not a photo";
  CPhotoCache db;
  // The second folder does not exist; it must neither fail the scan nor keep the first from being
  // read.
  CPhotoScan scan(&db, {Utf8ToWide(home + "/a"), Utf8ToWide(home + "/missing")});
  ASSERT_TRUE(scan.RunSynchronously(nullptr, nullptr, nullptr));
  EXPECT_EQ(scan.m_nAdded, 2u);
  EXPECT_TRUE(db.GetPhotoData(Utf8ToWide(home + "/a/b/one.jpg").c_str()));
  EXPECT_TRUE(db.GetPhotoData(Utf8ToWide(home + "/a/two.JPG").c_str()));
  ASSERT_TRUE(scan.RunSynchronously(nullptr, nullptr, nullptr));
  // The count belongs to one run: the same scan object starts again from 0 and does not keep the 2
  // of its first run.
  EXPECT_EQ(scan.m_nAdded, 0u);
  std::filesystem::remove_all(home);
}
}  // namespace
