/*
 * Keeps the folder tree, breadcrumb, back/forward history, buttons and photo list in step with one
 * current folder. Buttons, breadcrumb clicks, favourites and start-up all go through
 * GotoPathAsString, which finds the node of a path, lists folders on the way and hands it to
 * SelectFolder; a choice made in the tree arrives as a message instead. Both routes end in
 * OnFolderChange, which updates the history, breadcrumb and buttons and has UpdateList read the
 * folder. The nodes hang below m_RootNode, and the rows, the breadcrumb and m_pCurFolder only
 * point to them, so the table is emptied before shown nodes are rebuilt.
 */
#include "SFolderPage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "Application.h"
#include "CPU.h"
#include "FavManageDlg.h"
#include "GlobalData.h"
#include "ImageCodec.h"
#include "MainWindowServices.h"
#include "ParallelFor.h"
#include "PathNames.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SAlbumPage.h"
#include "SAlbumPhotoList.h"
#include "SafeMove.h"
#include "WideString.h"

namespace {
// Each thread reads the times of this many entries at least, so a small folder's stay on the
// calling thread.
constexpr int kTimesPerThread = 1000;

}  // namespace

// The name is appended to the parent's path as it stands, so "a/b" is refused because it would
// name a folder further down. Only the exact names "." and ".." are refused; ".photos" or "..."
// pass.
bool IsFolderName(const wxString& name) { return !name.empty() && name != "." && name != ".." && !name.Contains("/"); }

void MovePhotosIntoFolder(const wxArrayString& files, const wxString& folder) {
  std::vector<std::string> photos;
  for (const wxString& file : files) {
    struct stat st;
    const std::string path = file.utf8_string();
    // lstat does not follow links, so a symbolic link is left where it is even when it points to a
    // photo.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        CImageCodec::GetImageType(file.wc_str()) != IMAGE_TYPE_UNKNOWN) {
      // Called while the file still lies at its old path; MoveIntoFolder takes it away only after
      // the loop.
      StorePhotoFilesBeforeChange(file);
      photos.push_back(path);
    }
  }
  const std::vector<NOT_MOVED> left = MoveIntoFolder(photos, folder.utf8_string());
  if (left.empty()) return;
  wxString names;
  for (const NOT_MOVED& file : left) {
    names += (names.empty() ? "" : ", ") + wxString::FromUTF8(LastPathComponent(file.path));
  }
  ShowOkBox(wxString::Format(Str(L"dropnotmoved"), names).ToStdWstring(), MessageIcon::Warning);
}

// ---- The tree

CSFolderTree::~CSFolderTree() = default;

bool CSFolderTree::OnDragOver(Point pt) {
  if (OverScrollBar(pt)) return false;
  const int row = GetItemUnderPoint(pt);
  if (row == m_nHoverItem) return false;
  // Off the rows this stores -1, which needs a redraw too, to take away the old highlight.
  m_nHoverItem = row;
  m_bRedraw = true;
  return row != -1;
}

bool CSFolderTree::OnDropFile(Point pt, const wxArrayString& files) {
  if (OverScrollBar(pt)) return false;
  const int row = GetItemUnderPoint(pt);
  if (row < 0) return false;
  // The watcher of the shown folder tells the list of what arrived.
  MovePhotosIntoFolder(files, static_cast<CFolderNode*>(m_rgItems[size_t(row)].pNode)->GetPath());
  // True means that a row took the drop, even when some or all of the files stayed where they
  // were.
  return true;
}

void CSFolderTree::OnShowExtraItemInfo(int nRow, int y) {
  const TREE_ITEM_FLAT& row = m_rgItems[size_t(nRow)];
  const auto* node = static_cast<const CFolderNode*>(row.pNode);
  if (node->m_nType != CFolderNode::kFolderType || node->m_nImageCount <= 0) return;
  // One character is drawn 6 pixels in and two are drawn 3 pixels in, to sit centred: 7 gives "7"
  // at 6, 42 gives "42" at 3, and 100 gives "+" at 6 again.
  const wxString text = node->m_nImageCount < 100 ? wxString::Format("%d", node->m_nImageCount) : wxString("+");
  g_App.m_ImageRes.PutDigi(&m_BmpBase, text.wc_str(), row.nIconX + (text.length() == 1 ? 6 : 3), y + 7,
                           g_App.m_Skin.m_Palette[5], false);
}

// ---- The breadcrumb

CSFolderTag::~CSFolderTag() = default;

// The result points to m_szName, so it holds only until the next call.
const wchar_t* CSFolderTag::GetNodeName(CTreeNode* pNode) {
  CutCopy(m_szName, static_cast<CFolderNode*>(pNode)->m_strPathPart.c_str());
  const size_t n = std::wcslen(m_szName);
  // Drops the closing separator, so "Photos/" reads "Photos". The length test keeps a lone "/"
  // from becoming an empty name.
  if (n > 1 && m_szName[n - 1] == L'/') m_szName[n - 1] = L'\0';
  return m_szName;
}

// ---- The page

std::vector<wxString> CSFolderPage::sm_aszRootDir;

CSFolderPage::CSFolderPage() : CSTabPage(L"") {}

CSFolderPage::~CSFolderPage() = default;

bool CSFolderPage::OnCreate() {
  if (!CSTabPage::OnCreate()) return false;
  // The sizes given here are provisional; MoveSprite lays out the tree, the breadcrumb and the two
  // right-hand buttons once the page has its size. Back, forward and up keep the x from the table
  // below.
  if (!m_Tree.Create(this, nullptr, kTreeID, Rect(0, 0, 100, 100), 2)) return false;
  m_rgpChild.push_back(&m_Tree);
  const int S = kButtonSide;
  const struct {
    CSButton* button;
    unsigned int id;
    int x;
    const wchar_t* icon;
    const wchar_t* tip;
  } kButtons[] = {{&m_btnBack, kBackID, 0, L"prev.png", nullptr},
                  {&m_btnForward, kForwardID, S, L"next.png", nullptr},
                  {&m_btnUp, kUpID, 45, L"up.png", nullptr},
                  {&m_btnNewFolder, kNewFolderID, 50, L"newfolder.png", L"newfolder"},
                  {&m_btnFav, kFavID, 70, L"fav.png", L"favtip"}};
  for (const auto& b : kButtons) {
    if (!b.button->Create(this, nullptr, b.id, Rect(b.x, 0, S, S), 2, nullptr, b.icon, false)) return false;
    if (b.tip) b.button->SetTip(Str(b.tip));
    m_rgpChild.push_back(b.button);
  }
  if (!m_Tag.Create(this, nullptr, kTagID, Rect(0, 21, 200, 19), 2)) return false;
  // Hidden until OnFolderChange has a folder to show.
  m_Tag.ShowSprite(false);
  m_rgpChild.push_back(&m_Tag);
  // The menu belongs to the top window rather than to the page, so it is not added to m_rgpChild.
  return m_FavMenu.Create(nullptr, m_pTopWnd, kFavMenuID, Rect(0, 0, 100, 100), 201);
}

void CSFolderPage::MoveSprite(int x, int y, int cx, int cy) {
  CSTabPage::MoveSprite(Rect(x, y, cx, cy));
  const int S = kButtonSide;
  // The 45 rows taken off are 23 above for the buttons and their line, and 22 below for the
  // breadcrumb and its line. With cy = 300 the tree covers rows 23 to 277, the lower line is row
  // 279 and the breadcrumb starts at 280. The lower bound of 1 keeps a very small page from giving
  // an empty or negative size.
  m_Tree.MoveSprite(Rect(0, 23, std::max(cx, 1), std::max(cy - 45, 1)));
  m_btnFav.MoveSprite(Rect(cx - S, 0, S, S));
  m_btnNewFolder.MoveSprite(Rect(cx - 2 * S, 0, S, S));
  m_Tag.MoveSprite(Rect(2, cy - 20, std::max(cx - 4, 1), 20));
}

bool CSFolderPage::RenderBaseLayer(unsigned int tick) {
  CSTabPage::RenderBaseLayer(tick);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8(0, 0, 0, 0));
  const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight);
  for (const int y : {21, h - 21}) {
    // On a page less than 22 rows high one or both lines fall outside the bitmap: with h = 15 they
    // would be rows 21 and -6.
    if (y >= 0 && y < h) std::fill_n(m_BmpBase.GetBuffer(0, uint32_t(y)), w, CPixel8(80, 80, 80, 255));
  }
  UpdateRectangle(Rect(), true);
  return true;
}

void CSFolderPage::Free(bool bFlag) {
  // The rows point to the nodes, so they go before the nodes do.
  m_Tree.ClearTable();
  m_RootNode.ClearNode();
  m_pCurFolder = nullptr;
  m_ImageList.Free();
  CSTabPage::Free(bFlag);
}

bool CSFolderPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  switch (pMes->nMsg) {
    case SPM_BTNCLICKED: OnButtonClicked(unsigned(pMes->wParam)); break;
    case SPM_TREE_EXPANDED:
      if (pMes->pSender == &m_Tree) {
        // Only a node still shown: the tree may have been rebuilt since it was posted.
        const auto* node = reinterpret_cast<CTreeNode*>(pMes->lParam);
        // The posted pointer is only compared until a row matches it; a node that has been freed
        // is never read through it.
        for (const TREE_ITEM_FLAT& row : m_Tree.m_rgItems) {
          if (row.pNode == node) {
            OnFolderExpand(static_cast<CFolderNode*>(row.pNode));
            break;
          }
        }
      }
      break;
    case SPM_TREE_SELCHANGE:
      // The row selected now rather than the node posted, which a re-listing may have freed.
      if (pMes->pSender == &m_Tree) OnFolderChange(static_cast<CFolderNode*>(m_Tree.GetCurSelNode()));
      break;
    // A key message from the tree acts as the back button, and does nothing at the first history
    // entry.
    case SPM_TREE_KEY: OnButtonClicked(kBackID); break;
    case SPM_MENU_COMMAND: OnMenuItem(unsigned(pMes->wParam)); break;
    case SPM_TAG_CLICKED:
      if (const auto* node = reinterpret_cast<CFolderNode*>(pMes->lParam)) GotoPathAsString(node->GetPath());
      break;
    default: break;
  }
  return CSTabPage::ProcessMessage(pMes);
}

bool CSFolderPage::Init() {
  m_ImageList.Free();
  // The markers are taken by index below, so an image with too few frames counts as missing.
  if (!m_ImageList.Create(g_App.m_ImageRes.GetSkinPath(L"foldertree.png"), kFrameWidth) ||
      m_ImageList.Size() <= CFolderNode::kExpandedMarker) {
    m_ImageList.Free();
    return false;
  }
  m_Tree.SetExpanIcon(m_ImageList[CFolderNode::kExpandedMarker], m_ImageList[CFolderNode::kCollapsedMarker]);
  g_App.WriteLog(L"Init Root Folder");
  InitRootFolder();
  g_App.WriteLog(L"Goto Path");
  m_Tree.SetRoot(&m_RootNode);
  // The result is not checked: when the stored folder is gone, Init still succeeds without going
  // to one.
  GotoPathAsString(g_Data.m_szAlbumFolder);
  g_App.WriteLog(L"Folder Init over");
  return true;
}

bool CSFolderPage::InitRootFolder() {
  // The rows, the current folder and the breadcrumb let go of their nodes before the roots are
  // built anew.
  m_Tree.ClearTable();
  m_pCurFolder = nullptr;
  m_Tag.SetCurNode(nullptr);
  ::InitRootFolder(&m_RootNode, &m_ImageList, false);
  m_rgHistory.clear();
  m_nHistoryIndex = -1;
  UpdateButtons();
  return true;
}

CFolderNode* CSFolderPage::LookIntoNode(CFolderNode* node, const wxString& path) {
  return ::LookIntoNode(node, path, &m_ImageList);
}

bool CSFolderPage::GotoPathAsString(const wxString& given) {
  if (given.empty()) return false;
  struct stat st;
  const std::string bytes = given.utf8_string();
  // A history entry, favourite or stored folder that no longer exists ends here, before the tree
  // is touched.
  if (lstat(bytes.c_str(), &st) != 0) return false;
  // Paths agree over their shorter length only when a folder ends with its separator.
  const wxString path = S_ISDIR(st.st_mode) && !given.EndsWith("/") ? given + "/" : given;
  g_App.WriteLog(L"Path check OK");
  for (CTreeNode* item : m_RootNode.m_rgpChildren) {
    auto* root = static_cast<CFolderNode*>(item);
    const wxString rootPath = root->GetPath();
    // Comparing over the shorter length accepts a path below the root and one above it. Root
    // "/home/user/" matches "/home/user/Pics/" over 11 characters, while "/home/username/" differs
    // at the eleventh. The first root that matches decides; later ones are not tried.
    const size_t n = std::min(rootPath.length(), path.length());
    if (rootPath.compare(0, n, path, 0, n) != 0) continue;
    // The path is the root itself or a folder above it: "/home/" selects the root "/home/user/".
    if (rootPath.length() >= path.length()) {
      SelectFolder(root);
      return true;
    }
    // The render thread draws the shown nodes: they change with the table empty.
    m_Tree.ClearTable();
    CFolderNode* node = LookIntoNode(root, path);
    // Opens every folder above the target, so that the target gets a row; the target itself is not
    // opened. Siblings that have no children yet are listed one level down, so the tree can tell
    // which of them have sub-folders.
    for (CTreeNode* up = node ? node->m_pParent : nullptr; up; up = up->m_pParent) {
      up->m_bExpanded = true;
      for (CTreeNode* child : up->m_rgpChildren) {
        if (child->m_rgpChildren.empty()) SearchNode(static_cast<CFolderNode*>(child), 1, &m_ImageList);
      }
    }
    m_Tree.UpdateTable();
    if (!node) return false;
    // Comes after UpdateTable, as only then is there a row to select.
    SelectFolder(node);
    g_App.WriteLog(L"Path Go to OK");
    return true;
  }
  return false;
}

void CSFolderPage::SelectFolder(CFolderNode* node) {
  // The tree reports a selection only when the row number changes. If the old and the new folder
  // both end up on row 4 it stays silent, and OnFolderChange is called directly below. Going to
  // the folder that is already current calls nothing there, so its list is not reset.
  const int before = m_Tree.GetCurSelIndex();
  CFolderNode* const previous = m_pCurFolder;
  m_Tree.SelectItem(node, true);
  // Set at once, so the page has the new folder even before the tree's message is handled.
  m_pCurFolder = node;
  // Rows move when folders open above: the same row number may hold another folder now.
  if (m_Tree.GetCurSelIndex() == before && previous != node) OnFolderChange(node);
}

void CSFolderPage::GetCurPath(wchar_t* buffer, unsigned int size) const {
  if (!buffer || size == 0) return;
  if (!m_pCurFolder || !CopyPath(buffer, size, m_pCurFolder->GetPath().ToStdWstring())) buffer[0] = L'\0';
}

void CSFolderPage::OnFolderChange(CFolderNode* node) {
  m_pCurFolder = node;
  // With no folder only the breadcrumb is hidden; the history and the photo list stay as they
  // were.
  if (!node) {
    m_Tag.ShowSprite(false);
    return;
  }
  const wxString path = node->GetPath();
  // Told before UpdateList reads the folder, so a photo arriving during the listing falls within
  // the watch.
  if (m_pAlbumPage) m_pAlbumPage->OnWatchDirChange(path.wc_str());
  CWaitCursor wait(GetTopWnd(), BusyRing());
  const int n = int(m_rgHistory.size());
  // A reference, so the steps below move the page's own place in the history.
  int& i = m_nHistoryIndex;
  bool record = false;
  // Back and forward only go to a path; it is here that the index follows, by finding that path
  // next to the current entry. With A, B, C and the index on C, going to B just steps back.
  // Choosing C from A finds it as the last entry and jumps there without dropping B. A path found
  // in none of these places is recorded, and the current path again changes nothing.
  if (i == -1) {
    record = true;
  } else if (i > 0 && m_rgHistory[size_t(i - 1)] == path) {
    --i;
  } else if (i < n - 1 && m_rgHistory[size_t(i + 1)] == path) {
    ++i;
  } else if (m_rgHistory[size_t(i)] != path) {
    if (m_rgHistory.back() == path) {
      i = n - 1;
    } else {
      record = true;
    }
  }
  if (record) {
    // A new choice cuts off what lay ahead: with A, B, C and the index on B, choosing D leaves A,
    // B, D with the index on 2.
    if (i != -1) m_rgHistory.resize(size_t(i) + 1);
    m_rgHistory.push_back(path);
    i = int(m_rgHistory.size()) - 1;
  }
  m_Tag.SetCurNode(node);
  m_Tag.ShowSprite(true);
  UpdateButtons();
  // Reads m_pCurFolder, which must therefore be set by now.
  UpdateList(true);
  // A folder too long for the stored setting leaves the last one that fitted.
  wchar_t album[std::size(g_Data.m_szAlbumFolder)];
  if (CopyPath(album, path.ToStdWstring())) std::wmemcpy(g_Data.m_szAlbumFolder, album, std::size(album));
}

void CSFolderPage::UpdateButtons() {
  const int n = int(m_rgHistory.size()), i = m_nHistoryIndex;
  m_btnBack.EnableButton(i > 0);
  // With three entries, index 1 enables both buttons and index 2 only back. An empty history has
  // index -1 and enables neither.
  m_btnForward.EnableButton(i != -1 && i < n - 1);
  m_btnUp.EnableButton(m_pCurFolder && m_pCurFolder->m_pParent);
  m_btnFav.EnableButton(m_pCurFolder != nullptr);
  m_btnNewFolder.EnableButton(true);
}

void CSFolderPage::OnButtonClicked(unsigned int id) {
  const int n = int(m_rgHistory.size()), i = m_nHistoryIndex;
  switch (id) {
    case kBackID:
      // The index is left alone here, so an entry whose folder has gone leaves the history where
      // it was.
      if (i >= 1) GotoPathAsString(m_rgHistory[size_t(i - 1)]);
      break;
    case kForwardID:
      if (i != -1 && i + 1 < n) GotoPathAsString(m_rgHistory[size_t(i + 1)]);
      break;
    case kUpID:
      if (m_pCurFolder && m_pCurFolder->m_pParent) {
        GotoPathAsString(static_cast<CFolderNode*>(m_pCurFolder->m_pParent)->GetPath());
      }
      break;
    case kFavID: {
      // Without favourites there is nothing to choose from, so the button adds the current folder
      // straight away.
      if (g_Data.m_vFavFolders.empty()) {
        AddFav();
        break;
      }
      CRenderWindow* const wnd = GetTopWnd();
      if (!wnd) break;
      // The menu is filled afresh each time, as favourites may have been added or removed since it
      // was last open.
      m_FavMenu.Free(false);
      m_FavMenu.AddMenuItem(nullptr, kAddFav, Str(L"AddFav"), nullptr, nullptr, nullptr, wxITEM_NORMAL);
      m_FavMenu.AddMenuItem(nullptr, kManageFav, Str(L"ManagementFav"), nullptr, nullptr, nullptr, wxITEM_NORMAL);
      m_FavMenu.AddMenuItem(nullptr, 0, nullptr, nullptr, nullptr, nullptr, wxITEM_SEPARATOR);
      for (size_t k = 0; k < g_Data.m_vFavFolders.size(); ++k) {
        m_FavMenu.AddMenuItem(nullptr, kFirstFav + unsigned(k), g_Data.m_vFavFolders[k].szName, nullptr, nullptr,
                              nullptr, wxITEM_NORMAL);
      }
      // Opens at the button's top right corner; the choice comes back to this page as
      // SPM_MENU_COMMAND.
      wnd->PopupMenu(&m_FavMenu, m_btnFav.ClientToTop(Point(m_btnFav.m_rectInParent.width, 0)), true, true, this);
      break;
    }
    case kNewFolderID: CreateFolder(); break;
    default: break;
  }
}

void CSFolderPage::OnMenuItem(unsigned int id) {
  // A favourite's number is its command less kFirstFav, so 105 is index 2. The lower bound is
  // tested first because the unsigned subtraction would wrap below it, and the upper bound drops a
  // command with no favourite behind it.
  if (id == kManageFav) {
    ManagementFav();
  } else if (id == kAddFav) {
    AddFav();
  } else if (id >= kFirstFav && id - kFirstFav < g_Data.m_vFavFolders.size()) {
    GotoPathAsString(g_Data.m_vFavFolders[id - kFirstFav].szPath);
  }
}

void CSFolderPage::OnFolderExpand(CFolderNode* node) {
  if (!node) return;
  CTreeNode* selected = m_Tree.GetCurSelNode();
  CWaitCursor wait(GetTopWnd(), BusyRing());
  // The node's state is already the new one. On opening, its children come into view, and those
  // without children of their own are listed one level down.
  if (node->m_bExpanded) {
    for (CTreeNode* child : node->m_rgpChildren) {
      if (child->m_rgpChildren.empty()) SearchNode(static_cast<CFolderNode*>(child), 1, &m_ImageList);
    }
  } else {
    // On closing, a selected folder anywhere below the node loses its row, so the selection moves
    // up to the node that was closed.
    for (const CTreeNode* up = selected ? selected->m_pParent : nullptr; up; up = up->m_pParent) {
      if (up == node) {
        selected = node;
        break;
      }
    }
  }
  m_Tree.UpdateTable();
  if (selected) m_Tree.SelectItem(selected, false);
}

void CSFolderPage::UpdateList(bool reset) {
  if (!m_pPhotoList || !m_pCurFolder) return;
  CSAlbumPhotoList& list = *m_pPhotoList;
  // A refresh sets the present items aside, lets each entry look for its old item there, and frees
  // the cache at the end. A reset starts with an empty list instead.
  if (reset) {
    list.ResetList();
  } else {
    list.CacheCurrentList();
  }
  struct ENTRY {
    int type;
    std::wstring path;
    _SYSTEMTIME modified{};
  };
  std::vector<ENTRY> entries;
  const wxString folder = m_pCurFolder->GetPath();
  const std::wstring prefix = folder.ToStdWstring();
  // ".." leads up, which a root cannot.
  const bool opened = ForEachFolderEntry(folder, [&](const std::wstring& name, bool isFolder) {
    if (isFolder) {
      // Folder paths end with a separator, as the nodes' paths do; photo paths do not. Files of an
      // unknown type are left out.
      entries.push_back({CPhotoItem::kFolder, prefix + name + L"/"});
    } else if (const int type = CImageCodec::GetImageType(name.c_str()); type != IMAGE_TYPE_UNKNOWN) {
      entries.push_back({type, prefix + name});
    }
  });
  // A folder that could not be opened gets no ".." either, so its list stays empty.
  if (opened && m_pCurFolder->m_pParent) entries.push_back({CPhotoItem::kFolder, prefix + L"../"});
  // A new list keeps the photos' times, a refresh every item's, to tell a changed file. A big
  // folder's stat calls take longer than the rest of the listing, so they share the processors.
  ParallelFor(0, int(entries.size()), ProcessorCount(), kTimesPerThread, [&](int first, int last) {
    for (int i = first; i < last; ++i) {
      // Each thread writes only to the entries of its own range, and the vector does not grow
      // meanwhile, so no lock is needed. The list itself is filled afterwards on the calling
      // thread.
      ENTRY& entry = entries[size_t(i)];
      if (!reset || entry.type > 0) entry.modified = CSPhotoList::GetFileLastModifyTime(entry.path.c_str());
    }
  });
  for (const ENTRY& entry : entries) {
    if (reset) {
      list.AddPhotoItem(entry.type, entry.path.c_str(), entry.modified);
    } else {
      list.TryAddItemByCache(entry.type, entry.path.c_str(), entry.modified);
    }
  }
  if (!reset) list.FreeCache();
  list.Sort();
}

void CSFolderPage::OnNodeChange(bool relist) {
  if (m_pAlbumPage) m_pAlbumPage->Refresh();
  if (relist) RefreshNode();
}

void CSFolderPage::RefreshNode() {
  if (!m_pCurFolder) return;
  // The rows point into the subtree that is rebuilt.
  m_Tree.ClearTable();
  // This rebuilds what lies below the current folder; the node itself remains, so m_pCurFolder can
  // be selected again.
  SearchNode(m_pCurFolder, 1, &m_ImageList);
  m_Tree.UpdateTable();
  m_Tree.SelectItem(m_pCurFolder, false);
}

void CSFolderPage::RefreshRoot() {
  // Without images Init has not succeeded, and there is no tree to refresh.
  if (m_ImageList.Size() == 0) return;
  // Kept as text, because the node may be freed by the listing below.
  const wxString path = m_pCurFolder ? m_pCurFolder->GetPath() : wxString();
  // The current folder and the breadcrumb's may lie on a medium that is gone.
  m_Tree.ClearTable();
  m_Tag.SetCurNode(nullptr);
  m_pCurFolder = nullptr;
  const wxString home = HomeRootFolder();
  for (CTreeNode* item : m_RootNode.m_rgpChildren) {
    auto* root = static_cast<CFolderNode*>(item);
    // The home root is no removable medium, so its nodes and their open state are kept.
    if (root->GetPath() != home) SearchNode(root, 1, &m_ImageList);
  }
  m_rgHistory.clear();
  m_nHistoryIndex = -1;
  UpdateButtons();
  m_Tree.SetRoot(&m_RootNode);
  // With the current folder cleared, arriving here counts as a change even on the same row, and
  // the history starts again with this path. An empty path, or one on a medium that is gone,
  // leaves no current folder.
  GotoPathAsString(path);
}

Rect CSFolderPage::BusyRing() const {
  // Centres a 90 by 90 square in the top window's coordinates; a page 200 wide puts it 55 from the
  // page's left edge.
  return ClientToTop(Rect(m_rectInParent.width / 2 - 45, m_rectInParent.height / 2 - 45, 90, 90));
}

Point CSFolderPage::InputPlace() const { return ClientToTop(Point(m_rectInParent.width, 20)); }

void CSFolderPage::AddFav() {
  if (!m_pCurFolder) return;
  const wxString path = m_pCurFolder->GetPath();
  wchar_t name[kMaxNameLength + 1] = {};
  // The folder's own name is offered as the default, shortened to the buffer.
  CutCopy(name, m_pCurFolder->m_strName.c_str());
  if (!GetFileNameStringFromUser(name, kMaxNameLength, Str(L"AddFav2"), Str(L"AddFavTip"), InputPlace())) return;
  // More than a start reads back would lose them all with the next save.
  if (!name[0] || g_Data.m_vFavFolders.size() >= CGlobalData::kMaxFavFolders) return;
  _FAV_FOLDER_ fav = {};
  // A path too long to store is refused, as a shortened one would lead to another place.
  if (!CopyPath(fav.szPath, path.ToStdWstring())) return;
  for (const _FAV_FOLDER_& stored : g_Data.m_vFavFolders) {
    // A path is stored once only; adding it again under another name leaves the first entry
    // unchanged.
    if (std::wcscmp(stored.szPath, fav.szPath) == 0) return;
  }
  sscpy(fav.szName, std::size(fav.szName), name);
  g_Data.m_vFavFolders.push_back(fav);
}

void CSFolderPage::ManagementFav() {
  CFavManageDlg dialog;
  if (dialog.Create(L"IDD_DLG_FAV", Rect())) dialog.DoModal();
}

void CSFolderPage::CreateFolder() {
  if (!m_pCurFolder) return;
  const wxString path = m_pCurFolder->GetPath();
  wchar_t name[kMaxNameLength + 1] = {};
  if (!GetFileNameStringFromUser(name, kMaxNameLength, Str(L"New folder"), Str(L"New Folder Tip"), InputPlace())) {
    return;
  }
  const wxString folder = path + name;
  // A name that is unusable, or that makes the path too long for the album folder setting, creates
  // nothing and gives no message.
  if (IsFolderName(name) && folder.length() < std::size(g_Data.m_szAlbumFolder)) CreateDir(folder);
  // Runs whether or not a folder was created; the current folder is listed again, which brings a
  // new one into the tree.
  OnNodeChange(true);
}
