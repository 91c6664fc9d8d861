/*
 * Fills a folder tree with the stored search paths checked, follows clicks and expansions, and on
 * OK collects the checked folders into g_Data.m_vSearchPaths. The marks and the expanded state
 * live in the folder nodes, while the tree's rows only point to them; a change in the set of nodes
 * is therefore followed by a table update, and a node named by a message is first looked up among
 * the rows. SelectSearchScope runs the dialog and saves the configuration after an OK.
 */
#include "SearchScopeDlg.h"

#include <algorithm>
#include <cwchar>

#include "Application.h"
#include "DialogSprite.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SAlbumPage.h"

namespace {

// Lists the children not listed yet, so that they show their expand markers.
void ListChildren(CFolderNode* node, CTarnholtImageList* images) {
  for (CTreeNode* child : node->m_rgpChildren) {
    // Children that already have entries are skipped, which keeps the marks and expansions below
    // them.
    if (child->m_rgpChildren.empty()) SearchNode(static_cast<CFolderNode*>(child), 1, images);
  }
}

}  // namespace

// ---- The check tree

CSCheckFolderTree::CSCheckFolderTree() {
  m_bShowHighlight = false;
  m_bClickWave = false;
}

CSCheckFolderTree::~CSCheckFolderTree() = default;

bool CSCheckFolderTree::OnCreate() {
  if (!CSTree::OnCreate()) return false;
  // DrawItem indexes both frames without a test, so an image holding fewer than two is refused
  // here.
  return m_CheckImages.Create(g_App.m_ImageRes.GetResourcePath(L"checkbox.png"), kFrameWidth) &&
         m_CheckImages.Size() > kCheckedFrame;
}

void CSCheckFolderTree::OnShowExtraItemInfo(int, int) {}

bool CSCheckFolderTree::DrawItem(int nRow) {
  CTreeNode* node = m_rgItems[size_t(nRow)].pNode;
  // IsChecked also answers for the folders above, so a folder inside a checked one is drawn
  // checked without a mark of its own.
  node->m_pIcon = m_CheckImages[static_cast<CFolderNode*>(node)->IsChecked() ? kCheckedFrame : kUncheckedFrame];
  return CSTree::DrawItem(nRow);
}

// ---- The dialog

CSearchScopeDlg::~CSearchScopeDlg() {
  // The rows point into the nodes, which go first.
  m_Tree.ClearTable();
  m_RootNode.ClearNode();
}

bool CSearchScopeDlg::OnInitDialog() {
  if (!CDialogSprite::OnInitDialog()) return false;
  if (!m_ImageList.Create(g_App.m_ImageRes.GetSkinPath(L"foldertree.png"), kFolderFrameWidth) ||
      m_ImageList.Size() <= CFolderNode::kExpandedMarker)
    return false;
  const _CTRL_INFO_* tip = GetCtrlInfo(kTipID);
  if (!tip) return false;
  const int top = tip->rect.GetBottom() + 10;
  // Leaves a strip of 35 below the tree: with a dialog height of 400 and a tip ending at 40, the
  // tree starts at 50, is 315 high and ends at 365.
  const Rect place(tip->rect.x, top, tip->rect.width, m_rectInParent.height - 35 - top);
  // The rectangle is provisional; MoveSprite sets the real one once the root is in place.
  if (!m_Tree.Create(this, nullptr, kTreeID, Rect(0, 0, 100, 100), 2)) return false;
  m_Tree.SetExpanIcon(m_ImageList[CFolderNode::kExpandedMarker], m_ImageList[CFolderNode::kCollapsedMarker]);
  InitRootFolder(&m_RootNode, &m_ImageList, true);
  // A copy: a path that is not found shows a message box, whose loop may run other code.
  const std::vector<_SEARCH_PATH_> stored = g_Data.m_vSearchPaths;
  // Runs before SetRoot, so the nodes are expanded and checked before the tree receives them.
  for (const _SEARCH_PATH_& path : stored) SetCheck(path.szPath);
  m_Tree.SetRoot(&m_RootNode);
  m_rgpChild.push_back(&m_Tree);
  m_Tree.MoveSprite(place);
  ArrangeOKCancel();
  return true;
}

CFolderNode* CSearchScopeDlg::LookIntoNode(CFolderNode* node, const wchar_t* path) {
  // The :: is needed because this member hides the global function of the same name.
  return ::LookIntoNode(node, path, &m_ImageList);
}

bool CSearchScopeDlg::SetCheck(const wchar_t* path) {
  const wxString wanted(path ? path : L"");
  bool found = false;
  for (CTreeNode* item : m_RootNode.m_rgpChildren) {
    auto* root = static_cast<CFolderNode*>(item);
    const wxString rootPath = root->GetPath();
    // Only the length both paths share is compared. Root "D:\" and path "D:\Photos" agree over 3
    // characters, and the longer path is then looked up below the root; a path no longer than the
    // root checks the root itself.
    const size_t n = std::min(rootPath.length(), wanted.length());
    // An empty path would agree with every root.
    if (n == 0 || rootPath.compare(0, n, wanted, 0, n) != 0) continue;
    CFolderNode* node = rootPath.length() < wanted.length() ? LookIntoNode(root, wanted.wc_str()) : root;
    // Agreement above is by characters, not by folder names, so a root can agree and still not
    // hold the folder; the next root is tried.
    if (!node) continue;
    // Starts at the parent: the checked folder itself is not expanded. Listing at each level gives
    // its neighbours their expand markers too.
    for (CTreeNode* up = node->m_pParent; up; up = up->m_pParent) {
      up->m_bExpanded = true;
      ListChildren(static_cast<CFolderNode*>(up), &m_ImageList);
    }
    node->Check(true);
    found = true;
  }
  if (found) return true;
  wxString shown = wanted.Left(kShownPathChars);
  shown.Replace(L"\\", L"/");
  ShowOkBox(wxString::Format(Str(L"pathnotfind"), shown).Left(kMessageChars).ToStdWstring(), MessageIcon::Error);
  return false;
}

CFolderNode* CSearchScopeDlg::ShownNode(long long lParam) const {
  const auto* node = reinterpret_cast<const CTreeNode*>(lParam);
  if (!node) return nullptr;
  // The address is only compared until a row confirms it, because the node may be gone by the time
  // the message is handled.
  for (const TREE_ITEM_FLAT& row : m_Tree.m_rgItems) {
    if (row.pNode == node) return static_cast<CFolderNode*>(row.pNode);
  }
  return nullptr;
}

bool CSearchScopeDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->pSender == &m_Tree) {
    if (pMes->nMsg == SPM_TREE_SELCHANGE) {
      if (CFolderNode* node = ShownNode(pMes->lParam)) OnToggleCheck(node);
    } else if (pMes->nMsg == SPM_TREE_EXPANDED) {
      OnFolderExpand(ShownNode(pMes->lParam));
    }
  }
  // The base class receives the tree's messages as well, after they have been acted on.
  return CDialogSprite::ProcessMessage(pMes);
}

void CSearchScopeDlg::OnToggleCheck(CFolderNode* node) {
  {
    // The render thread reads the marks as it draws the rows.
    CSpriteLock lock(&m_Tree);
    if (node->m_bChecked) {
      // The own mark is taken away first so that IsChecked tells whether a folder above still
      // holds one. The lock keeps this passing state from being drawn.
      node->m_bChecked = false;
      // A folder inside a checked folder stays checked.
      if (node->IsChecked())
        node->m_bChecked = true;
      else
        node->Check(false);
    } else {
      // Also reached by a folder that shows checked only through one above it; it then gets its
      // own mark.
      node->Check(true);
    }
  }
  m_Tree.SetRedrawFlag();
}

void CSearchScopeDlg::OnFolderExpand(CFolderNode* node) {
  if (!node) return;
  CWaitCursor wait(GetTopWnd(),
                   ClientToTop(Rect(m_rectInParent.width / 2 - 45, m_rectInParent.height / 2 - 45, 90, 90)));
  // The flag already holds the new state when the message arrives.
  if (node->m_bExpanded)
    ListChildren(node, &m_ImageList);
  else
    m_Tree.SelectItem(-1, false, true);
  m_Tree.UpdateTable();
}

void CSearchScopeDlg::GetCheckedPath(CFolderNode* node, std::vector<_SEARCH_PATH_>* list) {
  if (!node) return;
  // Tests the folder's own mark, not IsChecked. The walk goes downwards and stops at the first
  // mark, so with "D:\A", "D:\A\B" and "D:\C" marked the list gets "D:\A" and "D:\C".
  if (!node->m_bChecked) {
    for (CTreeNode* child : node->m_rgpChildren) GetCheckedPath(static_cast<CFolderNode*>(child), list);
    return;
  }
  _SEARCH_PATH_ record = {};
  if (node->GetPath(record.szPath, unsigned(std::size(record.szPath))) < std::size(record.szPath))
    list->push_back(record);
}

void CSearchScopeDlg::OnOK() {
  std::vector<_SEARCH_PATH_> paths;
  GetCheckedPath(&m_RootNode, &paths);
  // The list is built apart from the stored one, so refusing an empty choice leaves the old paths
  // in force.
  if (paths.empty()) {
    ShowOkBox(Str(L"nopathset"), MessageIcon::Error);
    return;
  }
  g_Data.m_vSearchPaths = std::move(paths);
  ShowOkBox(Str(L"restartneed"), MessageIcon::Notice);
  CDialogSprite::OnOK();
}

// ---- The album page's first search

bool CSAlbumPage::SelectSearchScope() {
  ShowOkBox(Str(L"Firsttimesearching"), MessageIcon::Notice);
  CSearchScopeDlg dialog;
  // A dialog that cannot be created counts as a cancel, and DoModal is not reached.
  if (!dialog.Create(L"IDD_DLG_DBFOLDER", Rect()) || dialog.DoModal() != CDialogSprite::kIdOK) return false;
  // OnOK changed the paths in memory only; this call saves them.
  g_Data.SaveConfig();
  return true;
}
