/*
 * Runs the photo browsing page: a frame with a folder tab and a search tab at the left, the photo
 * list under a toolbar beside it, and a preview that opens over the page. The child sprites report
 * to ProcessMessage, which sends toolbar clicks to OnToolClicked, opened items to
 * ProcessPhotoClick and menu choices to the photo list or to OnCommand. The photo list holds the
 * sort order and view mode; the toolbar icons, menu checks and saved profile are derived from it,
 * so UpdateListSizeIcon has to follow a change of either. Pasted pictures and projects are handed
 * to the main window to open.
 */
#include "SAlbumPage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "Application.h"
#include "BVDoc.h"
#include "CommandIDs.h"
#include "EditMenus.h"
#include "GlobalData.h"
#include "MainWindowPageServices.h"
#include "MainWindowServices.h"
#include "PhotoCache.h"
#include "ProgDlg.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SEditPage.h"
#include "SaveLocation.h"
#include "TarnholtImage.h"

namespace {

CMainWindowServices* MainWindow(const CSprite* sprite) {
  // The cast gives null when there is no top window or it is of another kind, so callers test the
  // result.
  return dynamic_cast<CMainWindowServices*>(sprite->GetTopWnd());
}

// "/a/b/../", the path of a listing's ".." entry, to "/a/": the ".." and the folder before it go.
wxString ParentOfDotDot(wxString path) {
  // Each round drops the closing slash and cuts back to the slash before it: "/a/b/../" becomes
  // "/a/b/", then "/a/". "/../" becomes "/" in the first round and the length test stops there, so
  // the root is its own parent. A path that runs out of slashes gives an empty string.
  for (int i = 0; i < 2 && path.length() > 1; ++i) {
    path.RemoveLast();
    const int slash = path.Find('/', true);
    if (slash == wxNOT_FOUND) return wxString();
    path.Truncate(size_t(slash) + 1);
  }
  return path;
}
}  // namespace

CTabFolderFrame::~CTabFolderFrame() = default;

bool CTabFolderFrame::RenderBaseLayer(unsigned int tick) { return CSTabFrame::RenderBaseLayer(tick); }

CSAlbumPage::CSAlbumPage(const wchar_t* name) : CSTabPage(name) { m_nClassID |= SPRITE_KIND_ALBUM_PAGE; }

CSAlbumPage::~CSAlbumPage() = default;

// The order matters: the frame must exist before it takes pages, the list before the folder and
// search pages are pointed at it, and the icons before the toolbar buttons that use them. The
// saved settings come last because applying them touches both the list and the toolbar.
bool CSAlbumPage::OnCreate() {
  if (!CSTabPage::OnCreate()) return false;
  if (!m_FolderFrame.Create(this, nullptr, kFolderFrameID, Rect(0, 0, 100, 100), 1)) return false;
  m_rgpChild.push_back(&m_FolderFrame);
  m_FolderPage.SetName(Str(L"FolderTab"));
  m_FolderPage.SetAlbumPage(this);
  if (m_FolderFrame.AddPage(&m_FolderPage) < 0) return false;
  if (!m_PhotoList.Create(this, nullptr, kPhotoListID, Rect(0, 0, 100, 100), 2)) return false;
  m_PhotoList.SetOwner(this);
  m_PhotoList.SetFileOperations(&m_FileOps);
  m_FolderPage.SetPhotoList(&m_PhotoList);
  m_SearchPage.SetName(Str(L"SearchTab"));
  m_SearchPage.SetPhotoList(&m_PhotoList);
  // The tag dialog lists the keywords of the search page's tag branch.
  m_PhotoList.SetSearchPage(&m_SearchPage);
  if (m_FolderFrame.AddPage(&m_SearchPage) < 0) return false;
  m_rgpChild.push_back(&m_PhotoList);
  CBasicImageResource& res = g_App.m_ImageRes;
  m_ToolIcons.Free();
  // A strip too short to hold the wizard's frame is refused here, before CreateTools looks that
  // frame up.
  if (!m_ToolIcons.Create(res.GetSkinPath(L"albumtools.png"), kIconFrame) || m_ToolIcons.Size() <= kWizardIcon) {
    return false;
  }
  // This picture goes into the same icon list as the strip, and CreateTools takes pointers from
  // that list, so both must be loaded before the buttons are made.
  if (!m_ToolIcons.Add(res.GetSkinPath(L"message.png"))) return false;
  if (!m_ToolBar.Create(this, nullptr, kToolBarID, Rect(0, 0, 100, kToolBarHeight), 3) || !CreateTools()) {
    return false;
  }
  m_rgpChild.push_back(&m_ToolBar);
  if (!m_Preview.Create(this, nullptr, kPreviewID, Rect(0, 0, 100, 100), 4)) return false;
  // The preview stays hidden until a photo is opened; while it is hidden, MoveSprite leaves it
  // alone.
  m_Preview.ShowSprite(false);
  m_rgpChild.push_back(&m_Preview);
  // The photo and system menus open as submenus of m_Menu, so their z-order is one above it.
  if (!m_Menu.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201) ||
      !m_PhotoMenu.Create(nullptr, m_pTopWnd, kPhotoMenuID, Rect(0, 0, 100, 100), 202) ||
      !m_SystemMenu.Create(nullptr, m_pTopWnd, kSystemMenuID, Rect(0, 0, 100, 100), 202) ||
      !m_MultiMenu.Create(nullptr, m_pTopWnd, kMultiMenuID, Rect(0, 0, 100, 100), 201)) {
    return false;
  }
  // The keys are the ones SaveSortAndMode writes, so the two places must change together. Without
  // a saved value the list sorts by name and shows thumbnails.
  m_PhotoList.SetSortType(g_Data.GetProfileInt("Album", "Sort", CSPhotoList::kByName, true));
  m_PhotoList.SetShowMode(g_Data.GetProfileInt("Album", "ViewMode", CListSprite::kThumbs, true));
  UpdateListSizeIcon();
  UpdateInterface();
  return true;
}

bool CSAlbumPage::CreateTools() {
  // An icon of -1 means none yet: the sort and list-size buttons get theirs from
  // UpdateListSizeIcon, as it depends on the current setting.
  const struct {
    unsigned int id;
    int side;
    const wchar_t* text;
    const wchar_t* tip;
    int icon;
  } kTools[] = {{kMenuItem, kBigButton, L"menu", nullptr, 0},
                {kViewItem, kBigButton, L"AlbumView", nullptr, 1},
                {kDevelopItem, kBigButton, L"devit", nullptr, 2},
                {kWizardItem, kBigButton, L"albumVelmora", L"albumVelmoraTip", kWizardIcon},
                {kMultiItem, kBigButton, L"albumMulti", nullptr, kMultiIcon},
                {kSortItem, kSmallButton, nullptr, L"Sort", -1},
                {kListSizeItem, kSmallButton, nullptr, L"ListSizeChange", -1},
                {kNoticeItem, kBigButton, nullptr, nullptr, kNoticeIcon}};
  for (const auto& tool : kTools) {
    // Only the size of the rectangle counts here; ArrangeTools gives the buttons their places once
    // the bar has its real width.
    if (!m_ToolBar.AddItem(tool.id, Rect(0, 0, tool.side, tool.side), 1, tool.text ? Str(tool.text) : nullptr,
                           tool.tip ? Str(tool.tip) : nullptr, tool.icon >= 0 ? m_ToolIcons[tool.icon] : nullptr)) {
      return false;
    }
  }
  // Only the Windows build has news to show on it; here a click on it does nothing.
  m_ToolBar.ShowItem(kNoticeItem, false);
  m_ToolBar.SetAlign(CPanelSprite::ALIGN_STACKED);
  return true;
}

void CSAlbumPage::MoveSprite(int x, int y, int cx, int cy) {
  CSTabPage::MoveSprite(Rect(x, y, cx, cy));
  const int L = m_nLeftWidth;
  m_FolderFrame.MoveSprite(Rect(0, 0, L, cy));
  // The widths and heights are held to at least 1. With a left column of 300 and a page 250 wide,
  // 250 - 300 would be -50, and the list gets a width of 1 instead.
  m_PhotoList.MoveSprite(Rect(L, kToolBarHeight, std::max(cx - L, 1), std::max(cy - kToolBarHeight, 1)));
  m_ToolBar.MoveSprite(Rect(L, 0, std::max(cx - L, 1), kToolBarHeight));
  if (m_Preview.IsVisible(false)) m_Preview.MoveSprite(Rect(0, 0, cx, cy));
  // Comes last because it reads the toolbar's new size.
  ArrangeTools();
}

void CSAlbumPage::ArrangeTools() {
  const int W = m_ToolBar.m_rectInParent.width, H = m_ToolBar.m_rectInParent.height;
  const auto place = [this](unsigned int id, Rect rect) {
    // An id the bar does not hold is passed over. The rectangle is written straight into the item,
    // which is why the bar is locked around these calls and its redraw flag is set by hand at the
    // end.
    if (const wxSharedPtr<_PANEL_ITEM_> item = m_ToolBar.GetItem(id)) item->rect = rect;
  };
  CSpriteLock lock(&m_ToolBar);
  const int B = kBigButton, S = kSmallButton;
  // The wide layout needs a bar more than 100 wider than it is high: at a height of 120, a width
  // of 221 is wide and 220 is not. Sort and list size are then stacked at the right edge with the
  // notice button to their left, and the rest run from the left.
  if (H + 100 < W) {
    place(kMenuItem, Rect(0, 0, B, B));
    place(kViewItem, Rect(B, 0, B, B));
    place(kWizardItem, Rect(2 * B, 0, B, B));
    place(kDevelopItem, Rect(3 * B, 0, B, B));
    place(kMultiItem, Rect(4 * B, 0, B, B));
    place(kSortItem, Rect(W - S, 0, S, S));
    place(kListSizeItem, Rect(W - S, S, S, S));
    place(kNoticeItem, Rect(W - S - B, 0, B, B));
  } else {
    // In the narrow layout menu and view become half-height buttons, one above the other, with
    // develop beside them.
    place(kMenuItem, Rect(0, 0, B, S));
    place(kViewItem, Rect(0, S, B, S));
    place(kDevelopItem, Rect(B, 0, B, B));
  }
  m_ToolBar.SetRedrawFlag();
}

bool CSAlbumPage::UpdateInterface() {
  // These three buttons work on a single photo, so they are off for no selection and for a
  // multiple one. The state is worked out afresh on each call, so this has to run after the
  // selection or the folder changes.
  const bool one = m_PhotoList.GetSelectedPhotoNumber(CSAlbumPhotoList::kPhotos) == 1;
  for (const unsigned int id : {kViewItem, kDevelopItem, kWizardItem}) m_ToolBar.EnableItem(id, one);
  return true;
}

void CSAlbumPage::UpdateListSizeIcon() {
  const int mode = m_PhotoList.GetShowMode();
  if (mode >= CListSprite::kSmallThumbs && mode <= CListSprite::kBigThumbs) {
    // The view icons lie in the reverse order of the modes: the big thumbnails use the first frame
    // and each smaller mode a later one. A mode outside the range leaves the icon as it was.
    m_ToolBar.SetItemIcon(kListSizeItem, m_ToolIcons[kBigThumbsIcon + CListSprite::kBigThumbs - mode]);
  }
  const int sort = m_PhotoList.GetSortType();
  if (sort >= CSPhotoList::kByName && sort <= CSPhotoList::kByModify) {
    // The sort value itself is the offset, not its distance from kByName, so this counts on
    // kByName being 0.
    m_ToolBar.SetItemIcon(kSortItem, m_ToolIcons[kByNameIcon + sort]);
  }
}

bool CSAlbumPage::RenderBaseLayer(unsigned int tick) {
  CSTabPage::RenderBaseLayer(tick);
  if (!m_BmpBase.m_pBuffer) return false;
  if (m_bRedraw) {
    // The page's own bitmap is only cleared, to zero in all four channels; the visible content
    // comes from the child sprites.
    std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8(0, 0, 0, 0));
    UpdateRectangle(Rect(), true);
  }
  return true;
}

// The folder and search pages hold a pointer to the photo list, so they are freed before it, and
// the base class goes last.
void CSAlbumPage::Free(bool bFlag) {
  m_FolderFrame.Free(bFlag);
  m_FolderPage.Free(bFlag);
  m_SearchPage.Free(bFlag);
  m_PhotoList.Free(bFlag);
  CSTabPage::Free(bFlag);
}

// Takes in the messages of the child sprites, and pMes must not be null. Apart from the list's own
// commands, a message also goes on to the base class after it was handled here.
bool CSAlbumPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  switch (pMes->nMsg) {
    case SPM_ALBUM_DIR_CHANGED:
      m_FolderPage.OnNodeChange(true);
      UpdateInterface();
      break;
    case SPM_ALBUM_VOLUMES_CHANGED:
      m_FolderPage.RefreshRoot();
      UpdateInterface();
      break;
    case SPM_LIST_SELCHANGE: UpdateInterface(); break;
    case SPM_LIST_ACTIVATE:
      // The message carries the item's index in wParam and a raw pointer to the item in lParam, so
      // the item must still exist when the message is handled.
      ProcessPhotoClick(int(pMes->wParam), reinterpret_cast<CPhotoItem*>(pMes->lParam));
      break;
    case SPM_PANEL_ITEM_CLICKED:
      // Clicks from any other panel are not meant for the toolbar and are passed over, as their
      // item ids could be the same numbers.
      if (pMes->pSender == &m_ToolBar) OnToolClicked(unsigned(pMes->wParam));
      break;
    case SPM_TAB_CHANGED:
      // Going back to the folder tab reads the folder again; going to the search tab may ask for
      // folders and start a scan.
      if (GetFolderMode() == 0) {
        Refresh();
      } else if (m_FolderFrame.GetCurPage() == &m_SearchPage) {
        OnSearchTabShown();
      }
      break;
    case SPM_MENU_COMMAND:
      if ((pMes->wParam >= CSAlbumPhotoList::kFirstCommand && pMes->wParam <= CSAlbumPhotoList::kLastCommand) ||
          pMes->wParam == CSAlbumPhotoList::kRefresh) {
        // The photo list's own commands go to it as the unchanged message, and its answer is
        // final: neither OnCommand nor the base class sees them.
        return m_PhotoList.ProcessMessage(pMes);
      }
      OnCommand(unsigned(pMes->wParam));
      break;
    default: break;
  }
  return CSTabPage::ProcessMessage(pMes);
}

void CSAlbumPage::OnToolClicked(unsigned int item) {
  switch (item) {
    case kMenuItem: PopupMenu(); break;
    case kViewItem: {
      const int index = m_PhotoList.GetFirstSel();
      // The index and item are not tested here, because ProcessPhotoClick turns away a null item
      // and a negative index.
      ProcessPhotoClick(index, m_PhotoList.GetPhotoItem(index));
      break;
    }
    // The button takes the same road as a menu choice: the list receives the command id in
    // SPM_MENU_COMMAND, so both entries run the same code.
    case kDevelopItem: m_PhotoList.PostMessage(SPM_MENU_COMMAND, CSAlbumPhotoList::kDevelop, 0, this); break;
    case kWizardItem: m_PhotoList.PostMessage(SPM_MENU_COMMAND, CSAlbumPhotoList::kMaskWizard, 0, this); break;
    case kMultiItem: PopupMultiShootMenu(); break;
    case kListSizeItem: {
      const int mode = m_PhotoList.GetShowMode();
      // Each click goes one step round the ring: thumbnails, big, small, and back to thumbnails. A
      // mode outside these three stays as it is.
      if (mode == CListSprite::kBigThumbs) {
        m_PhotoList.SetShowMode(CListSprite::kSmallThumbs);
      } else if (mode == CListSprite::kThumbs) {
        m_PhotoList.SetShowMode(CListSprite::kBigThumbs);
      } else if (mode == CListSprite::kSmallThumbs) {
        m_PhotoList.SetShowMode(CListSprite::kThumbs);
      }
      SaveSortAndMode();
      UpdateListSizeIcon();
      break;
    }
    case kSortItem: {
      const int sort = m_PhotoList.GetSortType();
      // The three orders follow each other in a ring, 0, 1, 2 and back to 0; this relies on
      // kByName being 0 and the values being consecutive.
      if (sort >= CSPhotoList::kByName && sort <= CSPhotoList::kByModify) m_PhotoList.SetSortType((sort + 1) % 3);
      SaveSortAndMode();
      UpdateListSizeIcon();
      break;
    }
    default: break;
  }
}

// Returns true when the command was dealt with. Program-wide commands get the first chance, so an
// id that RunProgramCommand accepts never reaches the switch.
bool CSAlbumPage::OnCommand(unsigned int id) {
  CRenderWindow* const wnd = GetTopWnd();
  if (RunProgramCommand(id, wnd)) return true;
  switch (id) {
    case kShowFolders: m_FolderFrame.SetCurPage(&m_FolderPage, true); break;
    case kViewList:
    case kViewThumbs:
    case kViewBigThumbs:
      // The distance from kViewList is added to the smallest mode, so the three command ids must
      // be consecutive and in the order of the show modes: kViewThumbs, one further on, gives
      // kSmallThumbs + 1. The sort commands below work alike.
      m_PhotoList.SetShowMode(CListSprite::kSmallThumbs + int(id - kViewList));
      UpdateListSizeIcon();
      break;
    case kSortByName:
    case kSortByDate:
    case kSortByModify:
      m_PhotoList.SetSortType(CSPhotoList::kByName + int(id - kSortByName));
      UpdateListSizeIcon();
      break;
    case kPasteEdit: OnPasteEdit(); break;
    case kLoadProject: OnLoadProject(); break;
    case CSAlbumPhotoList::kNoiseMerge: OnMultiNR(); break;
    case CSAlbumPhotoList::kExposureMerge: OnMultiHDR(); break;
    case CSAlbumPhotoList::kStereoMerge: OnMulti3D(); break;
    case kExit:
      if (wnd) wnd->RequestClose();
      break;
    // Revealing host plug-in bundles has no meaning where there are none.
    case cmd::kRevealPlugins: break;
    default: return false;
  }
  return true;
}

void CSAlbumPage::ProcessPhotoClick(int index, CPhotoItem* item) {
  if (!item) return;
  if (item->IsFolder()) {
    // Opening a folder moves the folder tree, so it is ignored while the search tab is shown.
    if (GetFolderMode() != 0) return;
    const wxString path(item->m_szPath);
    // The parent entry is known by its text, "..", and its path ends in "/../"; that is resolved
    // to a plain path first, so the tree is asked for a real folder name.
    m_FolderPage.GotoPathAsString(std::wcscmp(item->m_szText, L"..") == 0 ? ParentOfDotDot(path) : path);
    return;
  }
  if (index < 0) return;
  // The preview needs its items before ShowItemPreview asks it for the best-fitting rectangle.
  m_PhotoList.PrepareViewItems(index, &m_Preview);
  ShowItemPreview(item);
}

void CSAlbumPage::ShowItemPreview(CPhotoItem* item) {
  if (!item) return;
  // The item's rectangle is in the coordinates of the whole scrolled content. Taking off the
  // scroll origin gives its place inside the list, and ClientToParent its place on the page: an
  // item at y 900 in a list scrolled by 600 lies at 300 in the list, and the toolbar's height
  // comes on top of that.
  Rect from = item->GetItemRect();
  from.Offset(-m_PhotoList.m_ptOrigin.x, -m_PhotoList.m_ptOrigin.y);
  from = m_PhotoList.ClientToParent(from);
  const Rect area(0, 0, m_rectInParent.width, m_rectInParent.height);
  Rect to = m_Preview.CaculateBestFitRect(area);
  to.Inflate(1, 1);
  m_Preview.PopupAnimation(from, to, area);
}

void CSAlbumPage::PopupMenu() {
  CRenderWindow* const wnd = GetTopWnd();
  if (!wnd) return;
  PreparePopupMenu();
  // The point is in the toolbar's own coordinates and is converted to the window's, where the menu
  // opens.
  wnd->PopupMenu(&m_Menu, m_ToolBar.ClientToTop(Point(75, 35)), true, true, this);
}

void CSAlbumPage::PreparePopupMenu() {
  // The three menus are emptied before they are filled again, since the same sprites serve each
  // opening and old items would pile up.
  m_Menu.Free(false);
  m_PhotoMenu.Free(false);
  m_SystemMenu.Free(false);
  m_PhotoList.PreparePopupMenu(&m_PhotoMenu);
  ::PrepareMenu(&m_SystemMenu, menukind::kProgram, nullptr, nullptr, nullptr);
  const int mode = m_PhotoList.GetShowMode(), sort = m_PhotoList.GetSortType();
  // An entry with id 0 and no key is a separator. The table ends with one because the exit item is
  // added after the loop, with a first argument that the others lack.
  const struct {
    unsigned int id;
    const wchar_t* key;
    CSMenu* sub;
    wxItemKind kind;
    bool checked;
  } kItems[] = {
      {kPhotoSubmenu, L"albumphotomenu", &m_PhotoMenu, wxITEM_NORMAL, false},
      {kSystemSubmenu, L"albumsysmenu", &m_SystemMenu, wxITEM_NORMAL, false},
      {0, nullptr, nullptr, wxITEM_SEPARATOR, false},
      {kPasteEdit, L"menuPasteEdit", nullptr, wxITEM_NORMAL, false},
      {kLoadProject, L"menuLoadProj", nullptr, wxITEM_NORMAL, false},
      {0, nullptr, nullptr, wxITEM_SEPARATOR, false},
      {kViewList, L"menuViewList", nullptr, wxITEM_RADIO, mode == CListSprite::kSmallThumbs},
      {kViewThumbs, L"menuViewThumb", nullptr, wxITEM_RADIO, mode == CListSprite::kThumbs},
      {kViewBigThumbs, L"menuViewThumbBig", nullptr, wxITEM_RADIO, mode == CListSprite::kBigThumbs},
      {0, nullptr, nullptr, wxITEM_SEPARATOR, false},
      {kSortByName, L"menuSortName", nullptr, wxITEM_RADIO, sort == CSPhotoList::kByName},
      {kSortByDate, L"menuSortDate", nullptr, wxITEM_RADIO, sort == CSPhotoList::kByTime},
      {kSortByModify, L"menuSortModify", nullptr, wxITEM_RADIO, sort == CSPhotoList::kByModify},
      {0, nullptr, nullptr, wxITEM_SEPARATOR, false},
  };
  for (const auto& item : kItems) {
    m_Menu.AddMenuItem(nullptr, item.id, item.key ? Str(item.key) : nullptr, nullptr, nullptr, item.sub, item.kind);
    if (item.checked) m_Menu.CheckItem(item.id, true);
  }
  m_Menu.AddMenuItem(L"X", kExit, Str(L"menuExit"), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  // The item has to exist before it can be disabled, so this follows the loop. On the menu bar
  // OnUpdateMenu keeps the same state up to date.
  m_Menu.EnableItem(kPasteEdit, ClipboardHoldsPicture());
}

void CSAlbumPage::AfterChangeToCurPage() {
  CSTabPage::AfterChangeToCurPage();
  // The menu is made here for the bar alone: the menu button makes it anew each time.
  CRenderWindow* const wnd = GetTopWnd();
  if (!wnd || !wnd->ShowsMenuBar()) return;
  PreparePopupMenu();
  wnd->AppendToMenuBar(&m_Menu, Str(L"menuProgram"), this);
}

void CSAlbumPage::SaveMemory() { m_Preview.CloseAtOnce(); }

bool CSAlbumPage::OnUpdateMenu(UpdateMenuEvent& event) {
  const int id = event.GetId();
  const CLocalize& local = g_Data.m_Localize;
  if (id == int(cmd::kDefaultLanguage)) {
    // An empty language name means the user chose none, which is what the default entry stands
    // for.
    event.Check(local.m_strLanguage.empty());
    return true;
  }
  // Language ids count up from kFirstLanguage in the order of m_vFiles: kFirstLanguage + 2 is the
  // third file. An id below the first gives a negative index, and one beyond the files found is no
  // language, so both fall through to the switch.
  const int language = id - int(cmd::kFirstLanguage);
  if (language >= 0 && language < int(local.m_vFiles.size()) && id <= int(cmd::kLastLanguage)) {
    // The names are compared without regard to case.
    event.Check(!local.m_strLanguage.empty() && local.m_strLanguage.IsSameAs(local.m_vFiles[size_t(language)].szName, false));
    return true;
  }
  const int mode = m_PhotoList.GetShowMode(), sort = m_PhotoList.GetSortType();
  switch (id) {
    case kPasteEdit: event.Enable(ClipboardHoldsPicture()); return true;
    case kViewList:
    case kViewThumbs:
    // The same id arithmetic as in OnCommand, so the check mark sits on the command that would set
    // the current mode.
    case kViewBigThumbs: event.Check(mode == CListSprite::kSmallThumbs + (id - int(kViewList))); return true;
    case kSortByName:
    case kSortByDate:
    case kSortByModify: event.Check(sort == CSPhotoList::kByName + (id - int(kSortByName))); return true;
    case kNewFolder: event.Enable(GetFolderMode() == 0); return true;
    default: return CSTabPage::OnUpdateMenu(event);
  }
}

void CSAlbumPage::SaveSortAndMode() {
  g_Data.WriteProfileInt("Album", "Sort", m_PhotoList.GetSortType(), true);
  g_Data.WriteProfileInt("Album", "ViewMode", m_PhotoList.GetShowMode(), true);
}

void CSAlbumPage::Refresh() {
  // The search tab's results do not come from the current folder, so nothing is read again for it,
  // but the pending mark is cleared in both cases.
  if (GetFolderMode() == 0) {
    m_FolderPage.UpdateList(false);
    m_FolderPage.RefreshNode();
  }
  m_bRefreshPending = false;
}

// 0 stands for the folder tab and 1 for anything else, including no current page.
int CSAlbumPage::GetFolderMode() const { return m_FolderFrame.GetCurPage() == &m_FolderPage ? 0 : 1; }

void CSAlbumPage::OnWatchDirChange(const wchar_t* path) {
  if (IMainWindowServices* services = MainWindowServices(); services && path) services->ChangeWatchDir(path);
}

wxString CSAlbumPage::PasteFileName() const {
  // The buffer starts zeroed, so it is a valid empty string even if no path is written to it.
  wchar_t folder[CPhotoItem::kPathLength] = {};
  m_FolderPage.GetCurPath(folder, CPhotoItem::kPathLength);
  // The name is joined on directly, so the folder path has to end in a slash.
  const wxString base = wxString(folder) + Str(L"pastelayer");
  // A name of an existing photo would have its metadata read into the new page and make a
  // later save over the source overwrite it. A name that cannot be checked (a folder that
  // can be listed but not entered, a loop of links) ends the search: no other name would be.
  constexpr int kMaxCandidates = 9999;
  // EEXIST stands for "this name is taken". Starting with it lets the loop begin, and it stays so
  // as long as lstat succeeds; a failure replaces it with the real reason.
  int error = EEXIST;
  for (int n = 1; n <= kMaxCandidates && error == EEXIST; ++n) {
    // The first candidate has no number, the next ones are "base 2.jpg", "base 3.jpg" and so on.
    const wxString name = n == 1 ? base + ".jpg" : wxString::Format("%s %d.jpg", base, n);
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone still counts as a taken name.
    if (lstat(name.utf8_str(), &st) != 0) error = errno;
    if (error == ENOENT) return name;
  }
  // Reached after a failure other than ENOENT, or with EEXIST still set when the last candidate
  // was taken too. The user is told here, so the caller can stop quietly on an empty name.
  const wxString told = wxString::Format(Str(L"pastenamefailed"), wxString(folder), wxString(strerror(error)));
  ShowOkBox(told.ToStdWstring(), MessageIcon::Warning);
  return wxString();
}

void CSAlbumPage::OnPasteEdit() {
  CTarnholtImage16 image;
  if (!PasteToImage(&image)) return;
  CBVDoc doc;
  if (doc.AddImageLayer(&image, Str(L"pastelayer"), -1) <= 0) return;
  const wxString name = PasteFileName();
  // A name as long as kPathLength would leave no room for the closing zero in a buffer of that
  // size.
  if (name.empty() || name.length() >= CPhotoItem::kPathLength) return;
  // The document lives only until this function returns, so DevelopFile must have finished with it
  // or taken over its content by then. No file has been made under the name yet.
  if (CMainWindowServices* main = MainWindow(this)) main->DevelopFile(name.wc_str(), 1, &doc, 0);
}

void CSAlbumPage::OnLoadProject() {
  CFileChooserRequest request;
  // Where projects were saved or opened last, else the user's Pictures folder.
  request.folder = ChooserStartFolder(L"SaveProject", nullptr);
  request.message = Str(L"chooseProject");
  request.wildcard = L"*.bvoc|*.bvoc";
  request.style = CFileChooserRequest::Open | CFileChooserRequest::MustExist;
  std::vector<std::wstring> paths;
  if (!ChooseFileFromUser(request, paths) || paths.empty() || paths.front().empty()) return;
  // Remembered before loading, under the key that ChooserStartFolder read above, so the next
  // chooser starts there even if the project does not open.
  SaveLastPath(paths.front(), L"SaveProject");
  if (CMainWindowServices* main = MainWindow(this)) main->LoadProject(paths.front());
}

// Hands out a reference to the one function that runs a scan, by default under the progress box. A
// caller can put another in its place, even an empty one, because OnSearchTabShown tests it before
// the call; a scan that could not run counts as stopped.
std::function<bool(CAlgorithm*, const wchar_t*)>& CSAlbumPage::ScanRunner() {
  static std::function<bool(CAlgorithm*, const wchar_t*)> runner = [](CAlgorithm* scan, const wchar_t* title) {
    return ProgressBox(scan, nullptr, title, nullptr);
  };
  return runner;
}

void CSAlbumPage::OnSearchTabShown() {
  if (g_Data.m_vSearchPaths.empty()) {
    // With no folders chosen yet the user is asked for them. Declining leaves the list empty, so
    // the question comes again the next time the tab is shown.
    if (!SelectSearchScope()) return;
    m_bScanned = false;
  }
  // The paths are tested again because the choice can be accepted and still leave none.
  if (m_bScanned || g_Data.m_vSearchPaths.empty()) return;
  std::vector<std::wstring> folders;
  // The paths are copied into strings that the scan then owns, so it does not depend on the global
  // list while it runs.
  for (const _SEARCH_PATH_& path : g_Data.m_vSearchPaths) folders.emplace_back(path.szPath);
  CPhotoScan scan(&g_PhotoDB, std::move(folders));
  // A stopped scan keeps what it found and goes on the next time the tab is shown.
  m_bScanned = ScanRunner() && ScanRunner()(&scan, Str(L"scanphotos"));
  g_App.WriteLog("Scan added " + std::to_string(scan.m_nAdded) + (m_bScanned ? " photos" : " photos, stopped"));
  // The tree is rebuilt after a stopped scan as well, so that the photos found so far can be
  // searched.
  m_SearchPage.UpdateSearchTree();
}
