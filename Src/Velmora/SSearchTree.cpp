/*
 * Turns image files dragged over the tree into keyword edits on its tag rows. Dragging only moves
 * the hover row; a drop finds the row under the pointer and hands it to DropFiles, which writes
 * the keyword into a file before rebuilding that file's database record. GetTagNodeAt decides for
 * both what counts as a target.
 */
#include "SSearchTree.h"

#include "Application.h"
#include "ImageCodec.h"
#include "MainWindowServices.h"
#include "MetaData.h"
#include "PhotoCache.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SearchCondition.h"

CSSearchTree::~CSSearchTree() = default;

CSearchNode* CSSearchTree::GetTagNodeAt(int row) const {
  if (row < 0 || row >= GetRowCount()) return nullptr;
  auto* const node = static_cast<CSearchNode*>(m_rgItems[size_t(row)].pNode);
  return node && node->m_bTagNode ? node : nullptr;
}

// A hover of -1 means no keyword row. Moving from keyword row 3 to a plain row clears the hover
// and redraws, yet returns false, as does staying on row 3.
bool CSSearchTree::OnDragOver(Point pt) {
  if (OverScrollBar(pt)) return false;
  int row = GetItemUnderPoint(pt);
  if (!GetTagNodeAt(row)) row = -1;
  if (row == m_nHoverItem) return false;
  m_nHoverItem = row;
  m_bRedraw = true;
  return row != -1;
}

bool CSSearchTree::OnDropFile(Point pt, const wxArrayString& files) {
  if (OverScrollBar(pt)) return true;
  return DropFiles(GetItemUnderPoint(pt), files);
}

bool CSSearchTree::DropFiles(int row, const wxArrayString& files) {
  const CSearchNode* const node = GetTagNodeAt(row);
  if (!node) return true;
  CPhotoCache::_TAG_ keyword[16];
  // Only keyword[0] is written, so a condition that parses to none or several is turned down
  // before any file is touched.
  if (CPhotoCache::ParseTags(node->m_Condition.szTag, keyword, 16) != 1) {
    ShowOkBox(Str(L"AddTagFailed"), MessageIcon::Error);
    return true;
  }
  const CWaitCursor wait(GetTopWnd(), Rect());
  bool refused = false;
  for (const wxString& file : files) {
    const std::wstring path = file.ToStdWstring();
    if (CImageCodec::GetImageType(path.c_str()) != IMAGE_TYPE_JPEG) {
      refused = true;
      continue;
    }
    StorePhotoFilesBeforeChange(file);
    CMetaData meta(0, 0);
    if (!meta.AddTagToFile(path.c_str(), keyword[0].szTag)) {
      ShowOkBox(Str(L"AddTagFailed") + std::wstring(L"\n") + path, MessageIcon::Error);
      break;
    }
    // A record that cannot be built leaves the old one, which the next tag edit replaces.
    g_PhotoDB.ReplacePhotoData(path.c_str());
  }
  if (refused) ShowOkBox(Str(L"Cannotaddtag"), MessageIcon::Error);
  g_PhotoDB.Maintance();
  return true;
}
