/*
 * Carries out the album list's file commands: opening, batches, turning, deleting, clipboard,
 * renaming, keywords and dragging. Each command takes its items from m_pList, by selection, by
 * index or by going through all of them, and hands the work to a dialog, the codec, the Trash or
 * the clipboard. Where a command here changes, moves or deletes a file itself,
 * StorePhotoFilesBeforeChange runs first, while the file is still at its old path. Cut and Paste
 * share m_rgCutFiles and the list's cut mark, which together decide between moving and copying.
 */
#include "PhotoFileOperations.h"

#include <fcntl.h>

#include <memory>

#include "AddTagDlg.h"
#include "Application.h"
#include "BatchDlg.h"
#include "BatchPrintDlg.h"
#include "Clipboard.h"
#include "DialogSprite.h"
#include "HelpLoaderThread.h"
#include "ImageCodec.h"
#include "MainWindowPageServices.h"
#include "MainWindowServices.h"
#include "MatWizardDlg.h"
#include "PathNames.h"
#include "RenameDlg.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SAlbumPage.h"
#include "SSearchPage.h"
#include "SafeMove.h"
#include "Trash.h"

namespace {

// Items of this type are left out of a print batch, and BatchPrint asks whether to go on without
// them.
constexpr int kRawType = 8;
}  // namespace

// The result is the turn code LosslessJPGTransform takes: 1 for right, 3 for left, 0 for none. A
// 4000 x 3000 photo with orientation 6 gives 1; once turned it is 3000 x 4000 and gives 0, so a
// second run does not turn it again. Square photos and all other orientations also give 0.
unsigned int ExifAutoRotation(unsigned int orientation, unsigned int width, unsigned int height) {
  // A photo already stored upright is left alone, whatever its tag says.
  if (width <= height) return 0;
  if (orientation == 6) return 1;
  if (orientation == 8) return 3;
  return 0;
}

// ---- Opening

void CPhotoFileOperations::Open(unsigned action) {
  const CPhotoItem* const item = m_pList->GetPhotoItem(m_pList->GetFirstSel());
  // With nothing selected there is no item, and an item with a negative type is not opened.
  if (!item || item->m_nType < 0) return;
  CRenderWindow* const wnd = m_pList->GetTopWnd();
  if (wnd) wnd->HideTip();
  // In a window that is not the main one the cast gives null and nothing is opened. The action is
  // passed on as it came: 0 from Develop, 1 to 3 from the mat wizard.
  if (auto* main = dynamic_cast<CMainWindowServices*>(wnd)) main->DevelopFile(item->m_szPath, 0, nullptr, action);
}

void CPhotoFileOperations::Develop() { Open(0); }

void CPhotoFileOperations::MaskFile(int action) { Open(unsigned(action)); }

void CPhotoFileOperations::OnMatWizard() {
  CMatWizardDlg wizard;
  if (!wizard.Create(L"IDD_DLG_MATWIZARD", Rect())) return;
  if (wizard.DoModal() != CDialogSprite::kIdOK) return;
  // The wizard only picks the method; the mask itself is made after the photo is opened with the
  // matching action. A cancelled wizard has already returned above.
  switch (wizard.m_nChoice) {
    case CMatWizardDlg::METHOD_STROKE: MaskFile(3); break;
    case CMatWizardDlg::METHOD_KEEP_DROP: MaskFile(2); break;
    case CMatWizardDlg::METHOD_CHROMA: MaskFile(1); break;
    default: break;
  }
}

// ---- Batches

void CPhotoFileOperations::BatchProcess() {
  const CPhotoItem* const first = m_pList->GetPhotoItem(m_pList->GetFirstSel());
  if (!first) return;
  CBatchDlg dialog;
  // The batch saves beside the first selected item by default. The trailing slash goes first, so
  // that a folder "/p/a/b/" gives "/p/a" just as the photo "/p/a/x.jpg" does.
  dialog.m_strSavePath = wxString(WithoutTrailingSlash(std::wstring(first->m_szPath))).BeforeLast('/').wc_str();
  dialog.m_Steps.reset();
  for (int i = 0; i < m_pList->GetItemCount(); ++i) {
    const CPhotoItem* const item = m_pList->GetPhotoItem(i);
    if (!item->m_bSelected || item->IsFolder()) continue;
    BATCH_FILE file;
    wcsncpy(file.m_szName, item->m_szText, std::size(file.m_szName) - 1);
    wcsncpy(file.m_szPath, item->m_szPath, std::size(file.m_szPath) - 1);
    dialog.m_rgFiles.push_back(std::move(file));
  }
  if (!dialog.Create(L"IDD_DLG_BATCH", Rect())) return;
  dialog.DoModal();
}

void CPhotoFileOperations::BatchPrint() {
  CBatchPrintDlg dialog;
  bool skippedRaw = false;
  {
    // The inner block ends the wait cursor before the question below is shown.
    CWaitCursor wait(m_pList->GetTopWnd());
    for (int i = 0; i < m_pList->GetItemCount(); ++i) {
      const CPhotoItem* const item = m_pList->GetPhotoItem(i);
      if (!item->m_bSelected || item->IsFolder()) continue;
      if (item->m_nType == kRawType) {
        skippedRaw = true;
      } else {
        dialog.AddPhoto(item->m_szPath);
      }
    }
  }
  // Answering No gives up the whole batch, not just the skipped photos.
  if (skippedRaw && TarnholtMessageBox(Str(L"RawCannotprint"), MessageIcon::Question, MessageButtons::YesNo) ==
                        CDialogSprite::kIdNo) {
    return;
  }
  if (!dialog.Create(L"IDD_DLG_BATCH_PRINT", Rect())) return;
  dialog.DoModal();
}

// ---- Turning

void CPhotoFileOperations::ReloadThumbnail(int index) {
  CPhotoItem* const item = m_pList->GetPhotoItem(index);
  // Both locks are taken before the bitmaps are freed, so that neither the list's drawing nor a
  // loader thread is using them at that moment. Keep this order, list first and loaders second, in
  // new code that needs both.
  CSpriteLock lock(m_pList);
  CHelpLoaderLocks loaders;
  item->m_bmp.Free();
  item->m_bmpCache.Free();
  item->m_bRedraw = true;
  m_pList->SetRedrawFlag();
}

void CPhotoFileOperations::LosslessRotate(bool right) {
  bool skipped = false;
  {
    CWaitCursor wait(m_pList->GetTopWnd());
    for (int i = 0; i < m_pList->GetItemCount(); ++i) {
      const CPhotoItem* const item = m_pList->GetPhotoItem(i);
      if (!item->m_bSelected) continue;
      // Folders and other formats end up here too. They are only noted, so that one notice after
      // the loop covers them all.
      if (item->m_nType != IMAGE_TYPE_JPEG) {
        skipped = true;
        continue;
      }
      // The transform rewrites the file at the same path, so the call has to come before it.
      StorePhotoFilesBeforeChange(item->m_szPath);
      // A failure is reported for its own photo and the loop goes on with the next.
      if (CImageCodec::LosslessJPGTransform(item->m_szPath, right ? 1 : 3)) {
        ReloadThumbnail(i);
      } else {
        ShowOkBox(wxString::Format(Str(L"errorllr"), item->m_szText).ToStdWstring(), MessageIcon::Warning);
      }
    }
  }
  if (skipped) {
    ShowOkBox(Str(L"nonjpgcannotllr"), MessageIcon::Notice);
  }
}

// Works on every JPEG in the list, selected or not. Photos whose metadata cannot be read or whose
// turn fails are passed over without a message.
void CPhotoFileOperations::AutoRotateAll() {
  CWaitCursor wait(m_pList->GetTopWnd());
  for (int i = 0; i < m_pList->GetItemCount(); ++i) {
    const CPhotoItem* const item = m_pList->GetPhotoItem(i);
    if (item->m_nType != IMAGE_TYPE_JPEG) continue;
    const auto meta = std::make_unique<CMetaData>();
    if (!meta->FromFile(item->m_szPath)) continue;
    const unsigned int code =
        ExifAutoRotation(meta->m_nOrientation, meta->m_ExifInfo.m_wWidth, meta->m_ExifInfo.m_wHeight);
    // Leaving here keeps photos that need no turn from being stored or rewritten.
    if (code == 0) continue;
    StorePhotoFilesBeforeChange(item->m_szPath);
    if (CImageCodec::LosslessJPGTransform(item->m_szPath, code)) ReloadThumbnail(i);
  }
}

// ---- Deleting

void CPhotoFileOperations::Delete(bool /*toTrash*/) {
  // The parameter is ignored: files always go to the Trash.
  const wxArrayString files = m_pList->BuildSelectedFileList(true);
  if (files.empty()) return;
  wxArrayString trashed;
  wxString failed;
  for (const wxString& path : files) {
    StorePhotoFilesBeforeChange(path);
    // The Trash looks at the path again itself, so a link put there meanwhile goes as a link.
    if (MoveToTrash(path.utf8_string())) {
      trashed.Add(path);
    } else {
      failed += (failed.empty() ? "" : ", ") + wxString(LastPathComponent(path.ToStdWstring()));
    }
  }
  std::vector<Rect> fades;
  {
    CSpriteLock lock(m_pList);
    const Rect shown(0, 0, m_pList->m_rectInParent.width, m_pList->m_rectInParent.height);
    for (int i = 0; i < m_pList->GetItemCount(); ++i) {
      const CPhotoItem* const item = m_pList->GetPhotoItem(i);
      // Items are matched by their path text, so only those that really reached the Trash fade
      // out.
      if (trashed.Index(item->m_szPath) == wxNOT_FOUND) continue;
      Rect r = item->GetItemRect();
      // From the list's scrolled content to its visible area: an item at y 900 with the origin at
      // 800 lands at y 100. Items outside the visible area get no fade.
      r.Offset(-m_pList->m_ptOrigin.x, -m_pList->m_ptOrigin.y);
      if (r.Intersects(shown)) fades.push_back(m_pList->ClientToTop(r));
    }
  }
  // Outside the list's lock: the fade takes the window's, which the render thread takes first.
  if (CRenderWindow* wnd = m_pList->GetTopWnd()) {
    for (const Rect& r : fades) wnd->AddFadeEffect(r, nullptr);
  }
  if (!failed.empty()) ShowOkBox(wxString::Format(Str(L"trashfailed"), failed).ToStdWstring(), MessageIcon::Warning);
}

// ---- The clipboard

void CPhotoFileOperations::Copy() {
  // Clearing the mark first makes the next Paste copy, even if an earlier Cut was never pasted.
  m_pList->SetCutMark(false);
  CClipboard::CutOrCopyFiles(m_pList->BuildSelectedFileList(true));
}

void CPhotoFileOperations::Cut() {
  const wxArrayString files = m_pList->BuildSelectedFileList(true);
  const bool cut = CClipboard::CutOrCopyFiles(files);
  // The mark and the remembered files are set together, and only when the clipboard took the
  // files. After a failed cut both are cleared, so Paste cannot move anything on the strength of
  // an older one.
  m_pList->SetCutMark(cut);
  m_rgCutFiles = cut ? files : wxArrayString();
}

void CPhotoFileOperations::Paste() {
  CSAlbumPage* const page = m_pList->GetOwner();
  if (!page) return;
  wchar_t folder[CPhotoItem::kPathLength];
  page->m_FolderPage.GetCurPath(folder, CPhotoItem::kPathLength);
  // Without a current folder nothing is pasted and the cut stays pending; the page is still
  // refreshed.
  if (folder[0] != L'\0') {
    // Another program's copy since the cut is a copy.
    const bool move = m_pList->IsCutMarked() && CClipboard::GetFileNames() == m_rgCutFiles;
    if (move) {
      for (const wxString& path : m_rgCutFiles) StorePhotoFilesBeforeChange(path);
    }
    wxArrayString leftOut;
    if (!CClipboard::PasteFile(folder, move, &leftOut)) {
      wxString names;
      for (const wxString& path : leftOut) {
        names += (names.empty() ? "" : ", ") + wxString(LastPathComponent(path.ToStdWstring()));
      }
      ShowOkBox(wxString::Format(Str(L"pastefailed"), names).ToStdWstring(), MessageIcon::Warning);
    }
    // A cut is used up by one paste, even if some files were left out. It is also forgotten when
    // the clipboard has changed since and the paste was a copy.
    if (move || m_pList->IsCutMarked()) {
      m_pList->SetCutMark(false);
      m_rgCutFiles.clear();
    }
  }
  Refresh();
}

void CPhotoFileOperations::Refresh() {
  if (CSAlbumPage* page = m_pList->GetOwner()) page->Refresh();
}

// ---- Renaming

void CPhotoFileOperations::Rename() {
  // Selected photos take precedence: they go to the rename dialog, and folders selected with them
  // are ignored. Only a selection without photos reaches the folder renaming below.
  if (m_pList->GetSelectedPhotoNumber(CSAlbumPhotoList::kPhotos) > 0) {
    CRenameDlg dialog;
    for (int i = 0; i < m_pList->GetItemCount(); ++i) {
      const CPhotoItem* const item = m_pList->GetPhotoItem(i);
      if (!item->m_bSelected || item->IsFolder()) continue;
      CRenameDlg::RENAME_FILE file;
      wcsncpy(file.szPath, item->m_szPath, std::size(file.szPath) - 1);
      wcsncpy(file.szName, item->m_szText, std::size(file.szName) - 1);
      dialog.m_rgFileList.push_back(file);
    }
    if (dialog.Create(L"IDD_DLG_RENAME", Rect())) dialog.DoModal();
    return;
  }
  const CPhotoItem* const folder = m_pList->GetPhotoItem(m_pList->GetFirstSel());
  // A folder whose name starts with a dot cannot be renamed here.
  if (!folder || !folder->IsFolder() || folder->m_szText[0] == L'.') return;
  constexpr int kMaxName = 31;
  // The zeroed array has one place more than kMaxName, so the copied name is terminated even when
  // it is cut at 31 characters.
  wchar_t name[kMaxName + 1] = {};
  wcsncpy(name, folder->m_szText, kMaxName);
  if (!GetFileNameStringFromUser(name, kMaxName, Str(L"renamefolder"), L"", Point(-1, -1))) return;
  const wxString typed(name);
  const wxString from = WithoutTrailingSlash(std::wstring(folder->m_szPath));
  if (!IsFolderName(typed) || typed == wxString(LastPathComponent(from.ToStdWstring()))) return;
  // The folder stays in its parent: "/p/old/" with "new" typed becomes "/p/new".
  const wxString to = from.BeforeLast('/') + "/" + typed;
  StorePhotoFilesBeforeChange(from);
  // Never over an existing file or folder.
  if (RenameNoReplaceAt(AT_FDCWD, from.utf8_str(), AT_FDCWD, to.utf8_str(), true) != 0) return;
  Refresh();
}

// ---- Tags

void CPhotoFileOperations::AddEditTags(int index) {
  const CPhotoItem* const item = m_pList->GetPhotoItem(index);
  if (!item || item->IsFolder()) return;
  CAddTagDlg dialog;
  dialog.m_strPath = item->m_szPath;
  const CSSearchPage* const search = m_pList->GetSearchPage();
  // Outside a search page there is no tag node, and the dialog gets null.
  dialog.m_pTagNode = search ? search->GetTagNode() : nullptr;
  if (dialog.Create(L"IDD_DLG_TAG", Rect())) dialog.DoModal();
}

void CPhotoFileOperations::PasteTag() {
  CSSearchPage* const search = m_pList->GetSearchPage();
  if (!m_pList->GetOwner() || !search) return;
  const int row = search->m_Tree.GetCurSelIndex();
  if (row < 0) return;
  // The clipboard's files are treated as if they had been dropped on the selected row, the same
  // call OnDropFile makes.
  search->m_Tree.DropFiles(row, CClipboard::GetFileNames());
  Refresh();
}

// ---- Drag and drop

bool CPhotoFileOperations::BeginDragFiles() {
  const wxArrayString selected = m_pList->BuildSelectedFileList(true);
  CRenderWindow* const wnd = m_pList->GetTopWnd();
  if (selected.empty() || !wnd) return false;
  wxArrayString files;
  // Folder items carry a trailing '/'; the file system's names do not.
  for (const wxString& path : selected) files.Add(WithoutTrailingSlash(path.ToStdWstring()));
  wnd->DragFilesOut(files);
  return true;
}

bool CPhotoFileOperations::OnDropFile(Point pt, const wxArrayString& files) {
  CSAlbumPage* const page = m_pList->GetOwner();
  // A drop on something inside the list is refused; only its empty area accepts files.
  if (!page || m_pList->GetSpriteUnderCursor(pt)) return false;
  // In mode 0 the page shows a folder, and the files are moved into it. In other modes the drop
  // goes to the selected tag row, if there is one.
  if (page->GetFolderMode() == 0) {
    wchar_t folder[CPhotoItem::kPathLength];
    page->m_FolderPage.GetCurPath(folder, CPhotoItem::kPathLength);
    if (folder[0] == L'\0') return false;
    MovePhotosIntoFolder(files, folder);
    return true;
  }
  CSSearchPage* const search = m_pList->GetSearchPage();
  if (search && search->IsTagNodeSelected() && search->m_Tree.DropFiles(search->m_Tree.GetCurSelIndex(), files)) {
    Refresh();
  }
  // True is returned only for files handed over to be moved into a folder; a drop on a tag row
  // gives false even when the tree accepted it.
  return false;
}
