// The album's photo list on a fake main window, with a recording stand-in for the file
// operations: the context menu and the menu bar's enabling by what is selected, the routing of
// every command, right-click selection, the keys, the double-click rule, Ctrl+wheel sizes, the
// EXIF tip's text and place, the EXIF dialog, dragging out, the preview's list and the corner
// mark.
#include "SAlbumPhotoList.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ExifDlg.h"
#include "GlobalData.h"
#include "MemIDList.h"
#include "support/AlbumTestSupport.h"
#include "support/MenuTestSupport.h"
#include "SSearchPage.h"
#include "support/PhotoRecords.h"
#include "support/RecordingFileOps.h"

namespace {
// The search page in the folder frame: while it is current the album shows search results.
class CSearchPageOfOne : public CSSearchPage {
 public:
  CSearchPageOfOne() { SetName(L"Search"); }
};

using Calls = std::vector<std::string>;

// Each test gets a fresh page, and the list's file operations go to ops, which only writes down
// the calls. A test drives the list through its handlers or messages and then compares what
// ops.Take() hands back. Take also empties the record, so every comparison covers just the step
// before it.
class AlbumPhotoListTest : public AlbumTest {
 protected:
  // CreatePage has to come before the first call of list(), which reaches through page.
  void SetUp() override {
    AlbumTest::SetUp();
    CreatePage();
    page->MoveSprite(0, 0, kFrameRect.width, kFrameRect.height);
    list().SetFileOperations(&ops);
    // Centre reads the item rectangles right after a refill, with no time passing, so the items
    // must not still be gliding to their places.
    list().DisablePosAnimation();
  }
  void TearDown() override {
    // A test may install a pass that captures its own locals by reference. Those are gone by now,
    // so the pass is dropped before the base class takes the window down.
    wnd.m_fnModalPass = nullptr;
    AlbumTest::TearDown();
  }
  CSAlbumPhotoList& list() { return page->m_PhotoList; }

  // photos photos named p0.jpg ... under /album/, after folders folders.
  void Fill(int folders, int photos) {
    // Fill(1, 3) gives the folder at index 0 and the photos at 1 to 3, which is the numbering the
    // case tables use. A refill replaces the items, so a CPhotoItem pointer taken earlier must not
    // be followed afterwards.
    list().ResetList();
    for (int i = 0; i < folders; ++i) {
      list().AddPhotoItem(CPhotoItem::kFolder, (L"/album/sub" + std::to_wstring(i) + L"/").c_str());
    }
    for (int i = 0; i < photos; ++i) list().AddPhotoItem(1, (L"/album/p" + std::to_wstring(i) + L".jpg").c_str());
    list().Sort();
  }
  // Selects exactly the items at these indexes.
  void Select(std::initializer_list<int> indexes) {
    // Everything is cleared first, so no selection of an earlier case survives into this one.
    for (int i = 0; i < list().GetItemCount(); ++i) list().GetPhotoItem(i)->Select(false);
    for (int i : indexes) list().GetPhotoItem(i)->Select(true);
  }
  // Walks the list from the front, so the indexes come out ascending and can be compared with a
  // plain literal.
  std::vector<int> Selected() {
    std::vector<int> out;
    for (int i = 0; i < list().GetItemCount(); ++i) {
      if (list().GetPhotoItem(i)->m_bSelected) out.push_back(i);
    }
    return out;
  }
  // The middle of an item, in list coordinates.
  Point Centre(int index) {
    // Item rectangles count from the top of the whole content, mouse handlers from the visible
    // corner. With the list scrolled down by 100, an item whose middle is at y 250 is clicked at y
    // 150.
    Rect r = list().GetPhotoItem(index)->GetItemRect();
    r.Offset(-list().m_ptOrigin.x, -list().m_ptOrigin.y);
    return Point(r.x + r.width / 2, r.y + r.height / 2);
  }
  // Sent, not posted: the command has run by the time this returns, so ops can be read at once
  // without DeliverAll.
  void Command(unsigned int id) { list().SendMessage(SPM_MENU_COMMAND, id, 0, nullptr); }
  void ShowSearchResults() {
    // A failing ASSERT in a helper leaves only the helper; the calling test is marked as failed
    // but runs on.
    ASSERT_GE(page->m_FolderFrame.AddPage(&m_Search), 0);
    page->m_FolderFrame.SetCurPage(&m_Search, true);
    ASSERT_EQ(page->GetFolderMode(), 1);
  }
  // The list's search page, in the folder frame, with its first keyword node or nothing
  // selected.
  void SelectSearchNode(bool keyword) {
    // One test calls this for every row of its table, so AddPage must also give a valid index for
    // a page the frame already holds.
    ASSERT_GE(page->m_FolderFrame.AddPage(&m_Search), 0);
    list().SetSearchPage(&m_Search);
    // The flag is set directly on the node, so the tree's table is brought up to date by hand
    // before a node below it is selected.
    m_Search.m_pTagRoot->m_bExpanded = true;
    m_Search.m_Tree.UpdateTable();
    if (keyword) {
      ASSERT_FALSE(m_Search.GetTagNode()->m_rgpChildren.empty());
      m_Search.m_Tree.SelectItem(m_Search.GetTagNode()->m_rgpChildren[0], false);
    } else {
      // The parent of the keyword nodes is selected here, so the tree does have a selection, but
      // one that must not count as a keyword.
      m_Search.m_Tree.SelectItem(m_Search.GetTagNode(), false);
    }
  }
  std::vector<SPRITE_MES> PostedTo(const CMessageSprite* target, unsigned int msg, size_t from) {
    // The window keeps a running record of posted messages. A caller notes the count before its
    // action and passes it as from: with 2 before and 3 now, the one new message comes back. The
    // clamp keeps the start within the record if it has become shorter meanwhile, and the result
    // is then empty.
    const std::vector<SPRITE_MES> all = wnd.PostedTo(target, msg);
    return std::vector<SPRITE_MES>(all.begin() + std::min(from, all.size()), all.end());
  }
  // Null when the window's tip sprite is of another type or there is none; the tests use the
  // result directly.
  CSTip* Tip() { return dynamic_cast<CSTip*>(wnd.GetTipSprite()); }

  CRecordingFileOps ops;
  CSearchPageOfOne m_Search;
};

// The selections of the enabling tables: (P, F) and the items selected, one folder first.
struct SELECTION {
  int P, F;
  // Indexes into the list made by Fill(1, 3). An initializer_list does not own its numbers: copies
  // of a SELECTION refer to the arrays behind kSelections, which last as long as that table does.
  std::initializer_list<int> items;
};
// Both two and three photos are here because a command may be meant for exactly two, as 2003 is in
// the table below.
const SELECTION kSelections[] = {{0, 0, {}}, {1, 0, {1}}, {0, 1, {0}}, {2, 0, {1, 2}}, {3, 0, {1, 2, 3}}};

TEST_F(AlbumPhotoListTest, TheContextMenuListsTheAlbumCommandsInOrderWithTheirIcons) {
  Fill(1, 3);
  CFormatClipboard clipboard;
  // One selected photo together with file names on the clipboard is the state in which every row
  // of the folder's menu is enabled.
  clipboard.m_Formats = {ClipboardFormat::FileNames};
  Select({1});
  // Emptied first, so that the rows compared come from this one call.
  list().m_Menu.Free(false);
  list().PreparePopupMenu(&list().m_Menu);
  std::vector<MENU_ROW> want = {Row(101, nullptr, L"AlbumView"),
                                Row(132, nullptr, L"albumVelmora"),
                                Row(102, nullptr, L"AlbumEdit"),
                                Row(103, nullptr, L"AlbumBatch"),
                                Row(131, nullptr, L"AlbumBatchPrint"),
                                Separator(),
                                Row(104, nullptr, L"LLRL"),
                                Row(105, nullptr, L"LLRR"),
                                Row(106, nullptr, L"Rotate as Exif"),
                                Separator(),
                                Row(107, nullptr, L"AlbumRename"),
                                Row(108, nullptr, L"AlbumDelete"),
                                Row(109, nullptr, L"FileCopy"),
                                Row(110, nullptr, L"FileCut"),
                                Row(111, nullptr, L"FilePaste"),
                                Separator(),
                                Row(112, nullptr, L"Property"),
                                Row(113, nullptr, L"AlbumTags"),
                                Row(122, nullptr, L"menuNewFolder"),
                                Row(1011, nullptr, L"Refresh")};
  want.back().shortcut = L"F5";
  std::vector<MENU_ROW> rows = Rows(list().m_Menu);
  ASSERT_EQ(rows.size(), want.size());
  // Copy, cut and paste carry the skin's pictures.
  const struct {
    // The position counts separators too: the two above push FileCopy to row 12.
    size_t row;
    const wchar_t* file;
  } kIcons[] = {{12, L"menucopy.png"}, {13, L"menucut.png"}, {14, L"menupaste.png"}};
  for (const auto& icon : kIcons) {
    // Hides the outer want for the length of this loop; the comparison of rows after it uses the
    // outer one again.
    CTarnholtImage8 want;
    ASSERT_TRUE(g_App.m_ImageRes.LoadIcon(icon.file, &want));
    const CTarnholtImage8& got = list().m_Menu.GetItem(int(icon.row))->bmpIcon;
    // This must stop the test on a difference, because std::equal below reads as many pixels from
    // got as want has.
    ASSERT_EQ(got.m_nTotalPixel, want.m_nTotalPixel) << icon.row;
    EXPECT_TRUE(std::equal(want.m_pBuffer, want.m_pBuffer + want.m_nTotalPixel, got.m_pBuffer)) << icon.row;
    // The pixels have been compared by now, so the icon is set to what a row built with a null
    // icon holds, and the whole rows can then be compared.
    rows[icon.row].icon = -1;
  }
  EXPECT_EQ(rows, want);

  // Search results: their paste in place of the folder's, no new folder.
  ShowSearchResults();
  list().m_Menu.Free(false);
  list().PreparePopupMenu(&list().m_Menu);
  const std::vector<unsigned int> ids = Ids(list().m_Menu);
  // A 0 stands for a separator. 121 takes the very place of 111, and 122 is missing before 1011.
  EXPECT_EQ(ids, (std::vector<unsigned int>{101, 132, 102, 103, 131, 0, 104, 105, 106, 0, 107, 108, 109, 110, 121, 0,
                                            112, 113, 1011}));
}

TEST_F(AlbumPhotoListTest, TheContextMenuAndTheMenuBarEnableBySelectedPhotosAndFolders) {
  Fill(1, 3);
  // The rows shown in both, the menu's "always" rows, then those only the menu bar asks for.
  const unsigned int kIds[] = {101, 132, 102, 131, 104,  105, 107, 108,  109,  110,
                               112, 113, 106, 122, 1011, 103, 133, 2001, 2002, 2003};
  struct Case {
    SELECTION selection;
    std::vector<bool> enabled;  // in the order of kIds
  };
  // Read across, a folder alone leaves only 107 to 110 on among the first twelve. Two photos turn
  // off 101, 132, 102, 112 and 113 but turn on 2001 to 2003. A third photo turns 2003 off again
  // and keeps 2001 and 2002.
  const Case cases[] = {
      //                 101 132 102 131 104 105 107 108 109 110 112 113 106 122 1011 103 133 2001 2002 2003
      {kSelections[0], {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0}},
      {kSelections[1], {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}},
      {kSelections[2], {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0}},
      {kSelections[3], {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1}},
      {kSelections[4], {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    Select(c.selection.items);
    // Confirms the counts the enabling is based on, so a wrong selection stops the test here and
    // is not mistaken for wrong menu rules.
    ASSERT_EQ(list().GetSelectedPhotoNumber(CSAlbumPhotoList::kPhotos), c.selection.P);
    ASSERT_EQ(list().GetSelectedPhotoNumber(CSAlbumPhotoList::kFolders), c.selection.F);
    list().m_Menu.Free(false);
    list().PreparePopupMenu(&list().m_Menu);
    for (size_t i = 0; i < std::size(kIds); ++i) {
      const unsigned int id = kIds[i];
      const std::string where =
          "P " + std::to_string(c.selection.P) + " F " + std::to_string(c.selection.F) + " id " + std::to_string(id);
      // 103 stands at position 15 but is in the context menu, so its state is still compared; only
      // the ids after it are let off by the other branch.
      if (const SPRITE_MENU_ITEM* item = FindItem(list().m_Menu, id)) {
        EXPECT_EQ(item->bEnabled, c.enabled[i]) << "menu " << where;
      } else {
        EXPECT_GE(i, 15u) << "missing from the menu: " << where;
      }
      // The menu's rows that are always on, and 122 (the page's), are not the list's to answer.
      UpdateMenuEvent event;
      event.id = int(id);
      const bool answers = i < 12 || i >= 15;
      EXPECT_EQ(list().OnUpdateMenu(event), answers) << "menu bar " << where;
      if (answers) {
        // A handler that returned true without setting anything could otherwise pass wherever the
        // expected value happens to equal the event's default.
        EXPECT_TRUE(event.enableSet) << "menu bar " << where;
        EXPECT_EQ(event.enabled, c.enabled[i]) << "menu bar " << where;
      }
    }
  }
}

TEST_F(AlbumPhotoListTest, PasteNeedsFileNamesAndForSearchResultsASelectedKeywordNode) {
  Fill(0, 2);
  CFormatClipboard clipboard;
  // A database of one photo tagged "sea" gives the search page one keyword node.
  EmptyPhotoDatabase(g_PhotoDB);
  ASSERT_TRUE(g_PhotoDB.PushBack(PhotoRecord(PHOTO_DATA{}, L"/p/sea.jpg", L"sea").data()));
  // Prepares the menu afresh, because the clipboard and the tree have changed since the last time,
  // and checks that the context menu and the menu bar agree. A row missing from the context menu
  // counts as off: in folder mode 121 is not shown, and the menu bar must answer false for it.
  const auto enabled = [&](unsigned int id) {
    list().m_Menu.Free(false);
    list().PreparePopupMenu(&list().m_Menu);
    const SPRITE_MENU_ITEM* item = FindItem(list().m_Menu, id);
    UpdateMenuEvent event;
    event.id = int(id);
    EXPECT_TRUE(list().OnUpdateMenu(event));
    // The menu bar answers for a command the menu does not show: off.
    EXPECT_EQ(item != nullptr && item->bEnabled, event.enabled) << id;
    return event.enabled;
  };
  struct Case {
    bool search, files, tagNode;
    bool paste, pasteTag;
  };
  // The folder cases must come first: once the search page is current, nothing in the loop
  // switches back. The third case has files and a keyword node but shows a folder, so only 111 is
  // on; the last has the same with search results, and only 121 is on.
  const Case cases[] = {
      {false, false, false, false, false}, {false, true, false, true, false}, {false, true, true, true, false},
      {true, true, false, false, false},   {true, false, true, false, false}, {true, true, true, false, true},
  };
  for (const Case& c : cases) {
    if (c.search && page->GetFolderMode() == 0) ShowSearchResults();
    clipboard.m_Formats.clear();
    if (c.files) clipboard.m_Formats.insert(ClipboardFormat::FileNames);
    // A picture on the clipboard is no file list.
    clipboard.m_Formats.insert(ClipboardFormat::Bitmap);
    SelectSearchNode(c.tagNode);
    EXPECT_EQ(enabled(111), c.paste) << c.search << c.files << c.tagNode;
    EXPECT_EQ(enabled(121), c.pasteTag) << c.search << c.files << c.tagNode;
  }
  // Without a search page no keyword node is selected.
  list().SetSearchPage(nullptr);
  // The last case left file names on the clipboard and a keyword node selected, which had 121 on.
  // The missing search page is thus the only thing that can turn it off.
  EXPECT_FALSE(enabled(121));
  EmptyPhotoDatabase(g_PhotoDB);
}

TEST_F(AlbumPhotoListTest, EveryCommandReachesItsOperation) {
  Fill(1, 3);
  struct Case {
    unsigned int id;
    std::initializer_list<int> selected;
    // The exact calls expected, in order; an empty list means that no operation may be reached.
    Calls calls;
  };
  // The handler routes by the selection and does not ask whether the menu row is enabled. 102 is
  // greyed for two photos and for none, yet sent directly it goes to BatchProcess for {1, 2} and
  // to Develop for an empty selection. 132 with two photos, 133 with only a folder and the unknown
  // 150 do nothing.
  const Case cases[] = {
      {102, {1}, {"Develop"}},
      {102, {}, {"Develop"}},
      {102, {1, 2}, {"BatchProcess"}},
      {102, {0, 1, 2, 3}, {"BatchProcess"}},
      {103, {1}, {"BatchProcess"}},
      {104, {1}, {"LosslessRotate(left)"}},
      {105, {1}, {"LosslessRotate(right)"}},
      {106, {}, {"AutoRotateAll"}},
      {107, {0}, {"Rename"}},
      {108, {1}, {"Delete(trash)"}},
      {109, {1}, {"Copy"}},
      {110, {1}, {"Cut"}},
      {111, {}, {"Paste"}},
      {113, {2, 3}, {"AddEditTags(2)"}},
      {121, {}, {"PasteTag"}},
      {131, {1, 2}, {"BatchPrint"}},
      {132, {1}, {"MaskFile(1)"}},
      {132, {1, 2}, {}},
      {133, {2}, {"OnMatWizard"}},
      {133, {0}, {}},
      {1011, {}, {"Refresh"}},
      {150, {1}, {}},
  };
  for (const Case& c : cases) {
    Select(c.selected);
    Command(c.id);
    EXPECT_EQ(ops.Take(), c.calls) << c.id;
  }

  // Through the page too, as its menus and toolbar send them.
  Select({1});
  for (unsigned int id : {104u, 1011u}) page->SendMessage(SPM_MENU_COMMAND, id, 0, nullptr);
  page->SendMessage(SPM_PANEL_ITEM_CLICKED, CSAlbumPage::kDevelopItem, 0, &page->m_ToolBar);
  // Runs whatever is still queued, so a command the page passes on by posting is counted as well.
  wnd.DeliverAll();
  EXPECT_EQ(ops.Take(), (Calls{"LosslessRotate(left)", "Refresh", "Develop"}));

  // Without the operations nothing happens.
  list().SetFileOperations(nullptr);
  // Photo 1 is still selected, so with operations in place this would call Delete.
  Command(108);
  list().SetFileOperations(&ops);
  EXPECT_TRUE(ops.Take().empty());
}

TEST_F(AlbumPhotoListTest, ViewNewFolderAndTheMergesAreMessagesToThePage) {
  Fill(1, 3);
  struct Case {
    unsigned int id;
    std::initializer_list<int> selected;
    const CMessageSprite* target;
    unsigned int msg;
    unsigned long long wParam;
  };
  CMessageSprite* const album = page.get();
  CMessageSprite* const folders = &page->m_FolderPage;
  // View carries the index of the first selected item: {2, 3} gives 2. The three 2001 to 2003
  // commands go to the page under their own ids.
  const Case cases[] = {
      {101, {2, 3}, album, SPM_LIST_ACTIVATE, 2},    {122, {}, folders, SPM_BTNCLICKED, 18},
      {2001, {1, 2}, album, SPM_MENU_COMMAND, 2001}, {2002, {1, 2}, album, SPM_MENU_COMMAND, 2002},
      {2003, {1, 2}, album, SPM_MENU_COMMAND, 2003},
  };
  for (const Case& c : cases) {
    Select(c.selected);
    // Three cases post the same message to the same page and nothing is delivered in between, so
    // only messages beyond this count belong to the current case.
    const size_t before = wnd.PostedTo(c.target, c.msg).size();
    Command(c.id);
    const std::vector<SPRITE_MES> posted = PostedTo(c.target, c.msg, before);
    ASSERT_EQ(posted.size(), 1u) << c.id;
    EXPECT_EQ(posted[0].wParam, c.wParam) << c.id;
    if (c.msg == SPM_LIST_ACTIVATE) {
      EXPECT_EQ(posted[0].lParam, reinterpret_cast<long long>(list().GetPhotoItem(2)));
    }
  }
  // View needs a photo first in the selection.
  for (std::initializer_list<int> selected : {std::initializer_list<int>{}, {0, 1}}) {
    Select(selected);
    // With {0, 1} the folder comes first, so photo 1 is not viewed although it is selected too.
    const size_t before = wnd.PostedTo(album, SPM_LIST_ACTIVATE).size();
    Command(101);
    EXPECT_EQ(wnd.PostedTo(album, SPM_LIST_ACTIVATE).size(), before);
  }
  EXPECT_TRUE(ops.Take().empty());
}

TEST_F(AlbumPhotoListTest, ARightClickSelectsAnUnselectedPhotoAloneAndKeepsASelectionItHits) {
  Fill(0, 5);
  MouseEvent event;
  Select({0, 1, 2});
  list().OnRButtonDown(Centre(3), event);
  EXPECT_EQ(Selected(), (std::vector<int>{3}));
  // Must stop the test when no popup opened, since back() on an empty vector is undefined.
  ASSERT_FALSE(wnd.GetPopups().empty());
  EXPECT_EQ(wnd.GetPopups().back(), &list().m_Menu);
  EXPECT_EQ(list().m_Menu.m_pOwner, &list());
  // 102 works as a probe for the new selection: it is on for the one photo clicked here and off
  // for the three kept below, so the menu was prepared after the selection changed.
  EXPECT_TRUE(FindItem(list().m_Menu, 102)->bEnabled);
  // The menu stays open after the handler returns, so it is taken away by hand before the next
  // click.
  wnd.RemovePopup(&list().m_Menu);

  Select({0, 1, 2});
  list().OnRButtonDown(Centre(1), event);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(FindItem(list().m_Menu, 102)->bEnabled);
  EXPECT_TRUE(FindItem(list().m_Menu, 2001) == nullptr);
  wnd.RemovePopup(&list().m_Menu);

  // Ctrl adds the clicked photo; a click beside every item clears the selection.
  event.modifiers.control = true;
  list().OnRButtonDown(Centre(4), event);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 4}));
  wnd.RemovePopup(&list().m_Menu);
  // A new event, because the earlier one still has Ctrl set and this click must be a plain one.
  MouseEvent plain;
  list().OnRButtonDown(Point(list().m_rectInParent.width - 30, list().m_rectInParent.height - 5), plain);
  EXPECT_TRUE(Selected().empty());
  EXPECT_FALSE(FindItem(list().m_Menu, 108)->bEnabled);
}

TEST_F(AlbumPhotoListTest, TheKeysOfTheList) {
  Fill(1, 3);
  struct Case {
    int key;
    bool ctrl, shift;
    Calls calls;
  };
  // The letters act only with Ctrl, and Shift changes what Delete is told. The table runs with a
  // folder selected, so none of these keys requires a photo, and Escape reaches no operation.
  const Case cases[] = {
      {'C', true, false, {"Copy"}},
      {'V', true, false, {"Paste"}},
      {'X', true, false, {"Cut"}},
      {'C', false, false, {}},
      {'V', false, false, {}},
      {'X', false, false, {}},
      {WXK_DELETE, false, false, {"Delete(trash)"}},
      {WXK_DELETE, false, true, {"Delete(shift)"}},
      {WXK_F2, false, false, {"Rename"}},
      {WXK_F5, false, false, {"Refresh"}},
      {WXK_ESCAPE, false, false, {}},
  };
  long time = 0;
  for (const Case& c : cases) {
    Select({0});
    KeyEvent e;
    e.keyCode = c.key;
    e.modifiers.control = c.ctrl;
    e.modifiers.shift = c.shift;
    // Every press gets a later time of its own, so none can pass for a repeat of the one before.
    e.timestamp = time += 1000;
    list().OnKeyDown(e);
    EXPECT_EQ(ops.Take(), c.calls) << c.key << " ctrl " << c.ctrl << " shift " << c.shift;
    EXPECT_EQ(Selected(), (std::vector<int>{0})) << c.key;
  }
  // Ctrl+A takes the photos and leaves the folder; A alone selects nothing.
  KeyEvent a;
  a.keyCode = 'A';
  list().OnKeyDown(a);
  EXPECT_EQ(Selected(), (std::vector<int>{0}));
  a.modifiers.control = true;
  list().OnKeyDown(a);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));
  // Selecting by key must also be reported to the page, as the message shows.
  EXPECT_FALSE(wnd.PostedTo(page.get(), SPM_LIST_SELCHANGE).empty());
  // Other keys move the keyboard cursor as the base list does.
  KeyEvent right;
  right.keyCode = WXK_RIGHT;
  list().OnKeyDown(right);
  // The first arrow press lands on the first item instead of stepping past it.
  EXPECT_EQ(list().GetHoverItem(), 0);
}

TEST_F(AlbumPhotoListTest, EscapeF2AndF5AreHotkeysThatActOncePerPressWithTheFocusOnTheList) {
  Fill(0, 2);
  using Key = CRenderWindow::_REG_HOT_KEY_;
  const std::vector<Key>& keys = wnd.GetHotkeys();
  for (int code : {WXK_ESCAPE, WXK_F2, WXK_F5}) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), Key{&list(), unsigned(code), false, false, false}), keys.end())
        << code;
  }
  long time = 0;
  // With the focus on the list a key could arrive twice, once as a hotkey and once as an ordinary
  // key. The exact comparison below would show that as a second Rename or Refresh.
  for (CMessageSprite* focus : {static_cast<CMessageSprite*>(&list()), static_cast<CMessageSprite*>(nullptr)}) {
    wnd.Focus(focus, false);
    for (int code : {WXK_F2, WXK_F5}) {
      KeyEvent e;
      e.keyCode = code;
      e.timestamp = time += 1000;
      wnd.OnKeyDown(e);
      // The release ends the press, so the next key starts as a new one.
      wnd.OnKeyUp(e);
    }
    EXPECT_EQ(ops.Take(), (Calls{"Rename", "Refresh"})) << (focus ? "focus on the list" : "no focus");
  }
  // Letters are not hotkeys: without the focus the list hears none.
  KeyEvent copy;
  copy.keyCode = 'C';
  copy.modifiers.control = true;
  copy.timestamp = time += 1000;
  // The focus is still nowhere from the last round of the loop above.
  wnd.OnKeyDown(copy);
  EXPECT_TRUE(ops.Take().empty());
}

TEST_F(AlbumPhotoListTest, TheDoubleClickRule) {
  // Enough rows for the scroll bar.
  Fill(1, 80);
  // The files under /album/ are only names. When an activation is delivered and the page wants a
  // picture, it gets an 8 by 8 one from here and no file has to be read.
  CPreviewDecoderOverride decoder([](const wchar_t*, CTarnholtImage8* image) { return image->Create(8, 8); });
  ASSERT_TRUE(list().m_ScrollBar.IsVisible(false));
  const Rect bar = list().m_ScrollBar.m_rectInParent;
  const Point onBar(bar.x + bar.width / 2, bar.y + bar.height / 2);
  struct Case {
    bool forEdit;
    std::initializer_list<int> selected;
    bool overBar;
    Calls calls;
    bool activates;  // the page hears the activation of the item under the pointer
  };
  // With the setting off, a double click activates the item under the pointer whatever is
  // selected. With it on, the selection decides: one photo goes to Develop, several to
  // BatchProcess, nothing selected does nothing, and a folder among the selected items falls back
  // to activation. Over the scroll bar neither happens.
  const Case cases[] = {
      {false, {}, false, {}, true},           {false, {2}, false, {}, true},
      {false, {2, 3}, false, {}, true},       {false, {0}, false, {}, true},
      {false, {2}, true, {}, false},          {true, {}, false, {}, false},
      {true, {2}, false, {"Develop"}, false}, {true, {2, 3}, false, {"BatchProcess"}, false},
      {true, {0, 2}, false, {}, true},        {true, {2}, true, {}, false},
  };
  for (const Case& c : cases) {
    g_Data.WriteProfileInt(L"Editor", L"DbClickForEdit", c.forEdit ? 1 : 0, true);
    Select(c.selected);
    const size_t before = wnd.PostedTo(page.get(), SPM_LIST_ACTIVATE).size();
    MouseEvent event;
    list().OnLButtonDbClk(c.overBar ? onBar : Centre(2), event);
    // Collected before DeliverAll, so the check does not depend on what delivery does to the
    // window's record.
    const std::vector<SPRITE_MES> activated = PostedTo(page.get(), SPM_LIST_ACTIVATE, before);
    wnd.DeliverAll();
    // Delivering an activation may bring up the preview; it is hidden again so that every case
    // starts without it.
    page->m_Preview.ShowSprite(false);
    const std::string where = std::string(c.forEdit ? "on" : "off") + " selected " + std::to_string(c.selected.size()) +
                              (c.overBar ? " over the bar" : "");
    EXPECT_EQ(ops.Take(), c.calls) << where;
    ASSERT_EQ(activated.size(), c.activates ? 1u : 0u) << where;
    if (c.activates) {
      // Index 2 is the item under the pointer, also in the case where only the folder at 0 is
      // selected.
      EXPECT_EQ(activated[0].wParam, 2u) << where;
    }
  }
}

TEST_F(AlbumPhotoListTest, CtrlWheelChangesTheThumbnailSizeWithoutScrollingOrStoringIt) {
  Fill(0, 80);
  // The window sends the wheel to the sprite under the pointer.
  wnd.m_ptPointer = list().ClientToTop(Point(40, 40));
  const auto wheel = [&](int rotation, bool ctrl) {
    MouseEvent e;
    e.position = wnd.m_ptPointer;
    e.wheelRotation = rotation;
    e.modifiers.control = ctrl;
    wnd.OnMouseWheel(e);
  };
  struct Case {
    int mode, rotation, after;
  };
  // Ctrl+wheel moves one step within modes 2 to 4 and stops at both ends: 4 stays 4 going up, 2
  // stays 2 going down. Mode 1 is outside that range and is left alone.
  const Case cases[] = {{1, 120, 1}, {1, -120, 1}, {2, 120, 3}, {2, -120, 2},
                        {3, 120, 4}, {3, -120, 2}, {4, 120, 4}, {4, -120, 3}};
  for (const Case& c : cases) {
    list().SetShowMode(c.mode);
    // Scrolls down first. From the top, an origin of 0 afterwards could not tell a kept place from
    // a reset one.
    wheel(-120, false);
    const int scrolled = list().m_ptOrigin.y;
    ASSERT_GT(scrolled, 0) << c.mode;
    wheel(c.rotation, true);
    EXPECT_EQ(list().GetShowMode(), c.after) << c.mode << " " << c.rotation;
    // A new size starts at the top; no change keeps the place.
    EXPECT_EQ(list().m_ptOrigin.y, c.after == c.mode ? scrolled : 0) << c.mode << " " << c.rotation;
  }
  // -100 is no show mode, so getting the fallback back proves that nothing was stored under this
  // key.
  EXPECT_EQ(g_Data.GetProfileInt(L"Album", L"ViewMode", -100, true), -100);
}

TEST_F(AlbumPhotoListTest, TheTipsLinesComeFromTheRecordAndHostileValuesGiveLinesOrNone) {
  const std::wstring flash = Str(L"exifFlash");
  // The wording comes from the string table and is used as the format, so it must take exactly the
  // three integers passed here, as the one below must take five.
  const auto shot = [](int y, int m, int d) {
    return wxString::Format(Str(L"ShotTime"), y, m, d).ToStdWstring();
  };
  const auto changed = [](int y, int m, int d, int h, int mi) {
    return wxString::Format(Str(L"LastModify"), y, m, d, h, mi).ToStdWstring();
  };
  using EXIF = CMetaData::EXIF_INFO;
  // The third field of a SYSTEMTIME is the day of the week and is left at 0 here. This reads 2
  // January 2025, 03:04:05.
  const _SYSTEMTIME fileTime{2025, 1, 0, 2, 3, 4, 5, 0};
  struct Case {
    const char* what;
    std::function<void(EXIF&)> fill;
    std::wstring name;
    std::wstring text;
    // Counts the lines after the name, so a tip of the name alone has 0.
    int lines;
  };
  const Case cases[] = {
      {"everything",
       [&](EXIF& e) {
         e.m_wWidth = 6000;
         e.m_wHeight = 4000;
         // Divided by 1024 and shown with one decimal: 2560000 / 1024 is 2500.0K, and 1536 further
         // down is 1.5K.
         e.m_nFileSize = 2560000;
         e.m_FNumber = {28, 10};
         // Brought to one over a whole number: 2500 / 10 makes 1/250.
         e.m_ExposureTime = {10, 2500};
         e.m_nISO.value = 200;
         e.m_nFlash.value = 1;
         e.m_timeDigitized = {2024, 5, 0, 6, 7, 8, 9, 0};
         // A different date on purpose: the digitized date wins when both are present, so this one
         // must not show up in the text.
         e.m_timeTaken = {2020, 1, 0, 1, 0, 0, 0, 0};
         e.m_timeFile = fileTime;
       },
       L"IMG_0001",
       L"IMG_0001\r\n6000x4000 2500.0K\r\nF2.8 1/250 ISO 200 " + flash + L"\r\n" + shot(2024, 5, 6) + L"\r\n" +
           changed(2025, 1, 2, 3, 4),
       4},
      {"no camera data",
       [&](EXIF& e) {
         e.m_wWidth = 640;
         e.m_wHeight = 480;
         e.m_nFileSize = 1536;
         e.m_timeFile = fileTime;
       },
       L"scan", L"scan\r\n640x480 1.5K\r\n" + changed(2025, 1, 2, 3, 4), 2},
      {"size not known yet", [&](EXIF& e) { e.m_timeFile = fileTime; }, L"scan",
       L"scan\r\n" + changed(2025, 1, 2, 3, 4), 1},
      {"2.5 seconds, the original date",
       [](EXIF& e) {
         // A second or longer is written as a decimal, 25 / 10 as 2.5. No digitized date is set
         // here, so the taken date is used.
         e.m_ExposureTime = {25, 10};
         e.m_timeTaken = {2023, 12, 0, 31, 0, 0, 0, 0};
       },
       L"night", L"night\r\n2.5 \r\n" + shot(2023, 12, 31) + L"\r\n", 2},
      {"3/10 stays, no file size",
       [](EXIF& e) {
         // 10 / 3 is not whole, so the fraction is printed as it stands.
         e.m_ExposureTime = {3, 10};
         e.m_wWidth = 10;
         e.m_wHeight = 20;
       },
       L"a", L"a\r\n10x20 \r\n3/10 \r\n", 2},
      {"flash alone", [](EXIF& e) { e.m_nFlash.value = 1; }, L"a", L"a\r\n" + flash + L"\r\n", 1},
      {"a flash that did not fire, ISO 0",
       [](EXIF& e) {
         // Bit 0 says whether the flash fired; it is clear in 16, so the flash is not mentioned.
         e.m_nFlash.value = 16;
         // Zero is printed like any other value, so a record with no ISO must hold something else.
         // 0xFFFF below is such a value and gives no text.
         e.m_nISO.value = 0;
       },
       L"a", L"a\r\nISO 0 \r\n", 1},
      {"zero denominators, 0/0 exposure, ISO 0xFFFF",
       [](EXIF& e) {
         // Each of the three values has to be dropped by itself, without a division by zero; any
         // one let through would add a line.
         e.m_FNumber = {28, 0};
         e.m_ExposureTime = {0, 0};
         e.m_nISO.value = 0xFFFF;
       },
       L"a", L"a\r\n", 0},
      {"negative values",
       [](EXIF& e) {
         // Two minus signs cancel to 2.8, while an exposure with one negative part is printed
         // unreduced.
         e.m_FNumber = {-28, -10};
         e.m_ExposureTime = {1, -250};
       },
       L"a", L"a\r\nF2.8 1/-250 \r\n", 1},
      {"extreme numbers and year 65535",
       [](EXIF& e) {
         // The quotient is 2147483648, one more than a 32-bit int holds, so the division cannot be
         // done in that type.
         e.m_ExposureTime = {INT32_MIN, -1};
         e.m_FNumber = {INT32_MAX, 1};
         e.m_timeDigitized = {65535, 65535, 0, 65535, 0, 0, 0, 0};
       },
       L"a", L"a\r\nF2147483647.0 2147483648.0 \r\n" + shot(65535, 65535, 65535) + L"\r\n", 2},
      {"year 0 everywhere", [](EXIF& e) { e.m_timeDigitized = {0, 5, 0, 5, 0, 0, 0, 0}; }, L"a", L"a\r\n", 0},
      {"a name over 49 characters", [](EXIF&) {}, std::wstring(60, L'n'), std::wstring(49, L'n') + L"\r\n", 0},
  };
  for (const Case& c : cases) {
    EXIF info;
    c.fill(info);
    // Starts at a value that no case expects, so a count that was never written is noticed.
    int lines = -1;
    EXPECT_EQ(ExifTipText(c.name.c_str(), info, &lines), c.text) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST_F(AlbumPhotoListTest, TheTipStandsAboveTheExifMarkByItsLinesAndOnlyInTheThumbnailModes) {
  Fill(1, 2);
  CPhotoItem* full = list().GetPhotoItem(1);
  CPhotoItem* bare = list().GetPhotoItem(2);
  // The size, the exposure, the shot date and the file date give this item four lines. The other
  // item gets only the size and the file date, so two.
  full->m_ExifInfo.m_wWidth = 100, full->m_ExifInfo.m_wHeight = 80;
  full->m_ExifInfo.m_ExposureTime = {1, 60};
  full->m_ExifInfo.m_timeDigitized = {2024, 1, 0, 1, 0, 0, 0, 0};
  full->m_ExifInfo.m_timeFile = {2024, 1, 0, 1, 0, 0, 0, 0};
  bare->m_ExifInfo.m_wWidth = 100, bare->m_ExifInfo.m_wHeight = 80;
  bare->m_ExifInfo.m_timeFile = {2024, 1, 0, 1, 0, 0, 0, 0};
  const Rect mark(300, 400, 25, 13);
  for (CPhotoItem* item : {full, bare}) item->m_rcExif = mark;
  // Posts the hover as a list would: the enter flag and the item's id packed in the first
  // parameter, the pointer in the second. The id lets the receiver tell whether the pointer still
  // means the same item.
  const auto hover = [&](int enter, CPhotoItem* item) {
    list().PostMessage(SPM_LIST_HOVER, ListHoverParam(enter != 0, item->m_nID), reinterpret_cast<long long>(item),
                       nullptr);
    wnd.DeliverAll();
  };
  struct Case {
    int mode;
    CPhotoItem* item;
    bool shown;
    int above;
  };
  // The distances fit 14 per line plus 10: four lines make 66 and two make 38. Modes 1 and 2 show
  // no tip.
  const Case cases[] = {{3, full, true, 66}, {4, bare, true, 38}, {2, full, false, 0}, {1, bare, false, 0}};
  for (const Case& c : cases) {
    list().SetShowMode(c.mode);
    // Set again after the mode change, so that the case does not depend on the mark surviving a
    // new layout.
    c.item->m_rcExif = mark;
    hover(1, c.item);
    EXPECT_EQ(Tip()->IsVisible(false), c.shown) << c.mode;
    if (!c.shown) continue;
    int lines = 0;
    EXPECT_EQ(std::wstring(Tip()->m_szText), ExifTipText(c.item->m_szText, c.item->m_ExifInfo, &lines));
    // For four lines the tip's top is at 400 - 66 = 334 in the list, then converted, since the tip
    // is placed in window coordinates.
    const Point want = list().ClientToTop(Point(mark.x, mark.y - c.above));
    EXPECT_EQ(Tip()->m_rectInParent.x, want.x) << c.mode;
    EXPECT_EQ(Tip()->m_rectInParent.y, want.y) << c.mode;
    hover(0, c.item);
    EXPECT_FALSE(Tip()->IsVisible(false)) << c.mode;
  }

  list().SetShowMode(3);
  full->m_rcExif = mark;
  // A folder shows none and leaves a tip as it is.
  hover(1, full);
  hover(1, list().GetPhotoItem(0));
  EXPECT_TRUE(Tip()->IsVisible(false));
  // Over the preview the tip goes.
  page->m_Preview.ShowSprite(true);
  hover(1, full);
  EXPECT_FALSE(Tip()->IsVisible(false));
  page->m_Preview.ShowSprite(false);

  // A hover that comes after the list was refilled finds its item gone, also when a new item
  // stands at its address.
  hover(1, full);
  ASSERT_TRUE(Tip()->IsVisible(false));
  // Read before the refill, because the item must not be touched after it.
  const uint32_t gone = full->m_nID;
  // Left in the queue while Fill replaces the items; on delivery the pointer refers to an item
  // that no longer exists and must not be followed.
  list().PostMessage(SPM_LIST_HOVER, ListHoverParam(true, gone), reinterpret_cast<long long>(full), nullptr);
  Fill(0, 1);
  wnd.DeliverAll();
  EXPECT_FALSE(Tip()->IsVisible(false));
  CPhotoItem* const fresh = list().GetPhotoItem(0);
  hover(1, fresh);
  ASSERT_TRUE(Tip()->IsVisible(false));
  // A live pointer with the old id imitates a new item standing at the old address. A comparison
  // of pointers alone would accept it.
  list().ShowTip(true, fresh, gone);
  EXPECT_FALSE(Tip()->IsVisible(false));
  list().ShowTip(true, nullptr, 0);
  EXPECT_FALSE(Tip()->IsVisible(false));
}

TEST_F(AlbumPhotoListTest, TheExifDialogOpensFromTheMarkAndFromPropertiesWhenTheMetadataReads) {
  const std::string folder = Folder("exif");
  const std::string photo = folder + "camera.jpg";
  std::filesystem::copy_file(TestDataPath("iso100.jpg"), photo);
  list().ResetList();
  list().AddPhotoItem(CPhotoItem::kFolder, Utf8ToWide(folder + "sub/").c_str());
  list().AddPhotoItem(1, Utf8ToWide(photo).c_str());
  list().AddPhotoItem(1, Utf8ToWide(folder + "gone.jpg").c_str());
  list().Sort();
  std::vector<std::wstring> shown;
  // Runs inside the dialog's modal loop. The click or command that opened the dialog does not
  // return until it closes, so this notes the file name and then presses Cancel.
  wnd.m_fnModalPass = [&] {
    auto* dialog = wnd.GetPopups().empty() ? nullptr : dynamic_cast<CExifDlg*>(wnd.GetPopups().back());
    if (!dialog) return;
    shown.push_back(dialog->m_pszFileName);
    dialog->SendMessage(SPM_BTNCLICKED, CDialogSprite::kIdCancel, 0, nullptr);
  };
  list().SetShowMode(CListSprite::kThumbs);
  // The mark is shrunk by 20 on each side but keeps the item's middle, so a click at Centre hits
  // it. The rectangles are read after the mode is set, because the mode decides the layout.
  for (int i = 0; i < 3; ++i) list().GetPhotoItem(i)->m_rcExif = list().GetPhotoItem(i)->GetItemRect().Deflate(20, 20);
  struct Case {
    int index;
    bool opens;
  };
  // After the sort, 1 is the real picture, 2 names a file that is not on disk and 0 is the folder.
  // A click on the mark of 2 is taken as well, but no dialog opens.
  for (const Case c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
    Select({});
    MouseEvent event;
    event.leftDown = true;
    list().OnLButtonDown(Centre(c.index), event);
    // The click is the mark's: no selection, no press tracked.
    EXPECT_TRUE(Selected().empty()) << c.index;
    // A folder's mark is not honoured: the press is tracked like one anywhere else on the item,
    // which is state 1.
    EXPECT_EQ(list().m_nDragState, c.index == 0 ? 1 : 0) << c.index;
    // Ends the tracked press, so the next case starts from state 0.
    list().OnLossMouseCapture();
    EXPECT_EQ(shown.size(), c.opens ? 1u : 0u) << c.index;
    if (c.opens) {
      EXPECT_EQ(shown[0], Utf8ToWide(photo));
    }
    shown.clear();
  }
  Select({1});
  Command(112);
  EXPECT_EQ(shown, std::vector<std::wstring>{Utf8ToWide(photo)});
  shown.clear();
  Select({2});
  Command(112);
  // The list has three items, so both 7 and -1 are out of range and must open nothing.
  list().ShowExifDetail(7);
  list().ShowExifDetail(-1);
  EXPECT_TRUE(shown.empty());
}

TEST_F(AlbumPhotoListTest, APressOnASelectedPhotoThatMovesDragsTheFilesOut) {
  Fill(0, 4);
  Select({1, 2});
  struct Case {
    int pressed;
    bool starts;
    Calls calls;
    int stateAfter;
  };
  // When the drag starts, the list's own press is over and the state is 0. When it is refused, the
  // press goes on in state 1. Photo 3 is not selected, so moving it asks for no drag at all.
  const Case cases[] = {{1, true, {"BeginDragFiles"}, 0}, {2, false, {"BeginDragFiles"}, 1}, {3, true, {}, 1}};
  for (const Case& c : cases) {
    ops.m_bDragStarts = c.starts;
    MouseEvent press;
    press.leftDown = true;
    list().OnLButtonDown(Centre(c.pressed), press);
    const size_t before = wnd.PostedTo(page.get(), SPM_LIST_SELCHANGE).size();
    // Two pixels are enough to count as a move.
    list().OnMouseMove(Centre(c.pressed) + Point(0, 2), press);
    EXPECT_EQ(ops.Take(), c.calls) << c.pressed;
    const std::vector<SPRITE_MES> told = PostedTo(page.get(), SPM_LIST_SELCHANGE, before);
    // The page is told once per attempted drag, also when the drag did not start, and not at all
    // without an attempt.
    ASSERT_EQ(told.size(), c.calls.size()) << c.pressed;
    if (!told.empty()) {
      EXPECT_EQ(static_cast<long long>(told[0].wParam), -1);
    }
    EXPECT_EQ(list().m_nDragState, c.stateAfter) << c.pressed;
    MouseEvent up;
    list().OnLButtonUp(Centre(c.pressed), up);
    list().OnLossMouseCapture();
    // The release may have changed the selection, and the next case needs the same one again.
    Select({1, 2});
  }
  // A move without the button, or a drop, goes nowhere near a drag.
  MouseEvent hover;
  list().OnMouseMove(Centre(1), hover);
  EXPECT_TRUE(ops.Take().empty());
  wxArrayString files;
  files.Add("/tmp/a.jpg");
  EXPECT_TRUE(list().OnDropFile(Centre(0), files));
  EXPECT_EQ(ops.Take(), (Calls{"OnDropFile(1)"}));
}

TEST_F(AlbumPhotoListTest, ThePreviewGetsThePhotosAndTheActivatedOne) {
  list().ResetList();
  for (const wchar_t* path : {L"/a/sub/", L"/a/b.jpg", L"/a/c/", L"/a/d.png"}) {
    // The list is not sorted here, so the items keep the order of adding, with a second folder
    // between the two photos.
    list().AddPhotoItem(path[std::wcslen(path) - 1] == L'/' ? CPhotoItem::kFolder : 1, path);
  }
  CSAlbumPreview& preview = page->m_Preview;
  list().PrepareViewItems(3, &preview);
  EXPECT_EQ(preview.GetItems(), (std::vector<std::wstring>{L"/a/b.jpg", L"/a/d.png"}));
  // The preview counts only the photos: list index 3 is the second of them, so 1, and list index 1
  // becomes 0.
  EXPECT_EQ(preview.GetCurIndex(), 1);
  list().PrepareViewItems(1, &preview);
  EXPECT_EQ(preview.GetCurIndex(), 0);
  // A folder's index leaves the current photo where it was.
  list().PrepareViewItems(2, &preview);
  EXPECT_EQ(preview.GetItems().size(), 2u);
}

TEST_F(AlbumPhotoListTest, TheCameraSitsInTheBottomRightCornerOfTheCanvas) {
  // An empty list, so that no item is painted over the background or the corner.
  Fill(0, 0);
  ASSERT_TRUE(list().m_bmpCamera.m_pBuffer);
  list().OnEraseBackGround();
  const CTarnholtImage8& canvas = list().m_BmpBase;
  const CTarnholtImage8& camera = list().m_bmpCamera;
  const int W = int(canvas.m_nWidth), H = int(canvas.m_nHeight);
  const int cw = int(camera.m_nWidth), ch = int(camera.m_nHeight);
  // The top left pixel, far from the camera, stands for the plain background.
  const CPixel8 background = canvas.GetPixel(0, 0);
  int inside = 0, outside = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const CPixel8 p = canvas.GetPixel(uint32_t(x), uint32_t(y));
      if (p == background) continue;
      // Maps the canvas pixel into the picture: with W 1000 and cw 200, x 850 is column 50 of the
      // camera. A changed pixel where the camera is fully transparent counts as outside, so the
      // background must show through there.
      if (x >= W - cw && y >= H - ch && camera.GetPixel(uint32_t(x - (W - cw)), uint32_t(y - (H - ch))).a != 0) {
        ++inside;
      } else {
        ++outside;
      }
    }
  }
  // Some drawn pixels are required, since a canvas left blank would also have none outside.
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
}

TEST_F(AlbumPhotoListTest, FreeingTheListDropsItsMessages) {
  Fill(0, 1);
  ASSERT_TRUE(g_MemID.IsMemValid(list().m_nMemID));
  // Queued before the list is freed and delivered after it: the refresh must be dropped, not run
  // on a freed list.
  list().PostMessage(SPM_MENU_COMMAND, CSAlbumPhotoList::kRefresh, 0, nullptr);
  list().Free(true);
  EXPECT_FALSE(g_MemID.IsMemValid(list().m_nMemID));
  wnd.DeliverAll();
  EXPECT_TRUE(ops.Take().empty());
  const std::vector<CRenderWindow::_REG_HOT_KEY_>& keys = wnd.GetHotkeys();
  // A registered hotkey holds the sprite's bare pointer, so one left behind would send keys to a
  // list that has been freed.
  EXPECT_TRUE(std::none_of(keys.begin(), keys.end(), [&](const auto& k) { return k.pSprite == &list(); }));
}
}  // namespace
