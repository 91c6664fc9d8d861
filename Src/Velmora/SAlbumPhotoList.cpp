/*
 * Fills the album's photo list with the EXIF data its tips show, and turns menu, key and mouse
 * input into commands. Menu choices and the edit double click arrive as SPM_MENU_COMMAND and go
 * through OnCommand, which posts some to the page or folder page and calls the file operations
 * object for the rest; keys call that object directly. Menu states come from the counts of
 * selected photos and folders, from the folder mode and from the clipboard. Item EXIF data is
 * accessed under CHelpLoaderLocks and the mark rectangles under CSpriteLock. The page, window and
 * file operations pointers may be null and are tested before calls through them.
 */
#include "SAlbumPhotoList.h"

#include <wx/defs.h>

#include <memory>
#include <optional>

#include "Application.h"
#include "Clipboard.h"
#include "ExifDlg.h"
#include "GlobalData.h"
#include "HelpLoaderThread.h"
#include "MemIDList.h"
#include "PhotoCache.h"
#include "RenderWindow.h"
#include "SAlbumPage.h"
#include "SAlbumPreview.h"
#include "SSearchPage.h"

namespace {

// Whether a command is enabled for P selected photos and F selected folders; none for the
// commands whose state does not depend on the selection.
std::optional<bool> SelectionRule(unsigned int id, int P, int F) {
  // Most rules look at photos alone and ignore selected folders. Two photos and a folder, for
  // instance, enable batch, copy and all three merges, but not view or tags, which need P to be
  // exactly 1.
  switch (id) {
    case CSAlbumPhotoList::kView:
    case CSAlbumPhotoList::kDevelop:
    case CSAlbumPhotoList::kMaskFile:
    case CSAlbumPhotoList::kMaskWizard:
    case CSAlbumPhotoList::kProperty:
    case CSAlbumPhotoList::kTags: return P == 1;
    case CSAlbumPhotoList::kBatch:
    case CSAlbumPhotoList::kTurnLeft:
    case CSAlbumPhotoList::kTurnRight:
    case CSAlbumPhotoList::kBatchPrint: return P > 0;
    case CSAlbumPhotoList::kRename:
    case CSAlbumPhotoList::kDelete:
    case CSAlbumPhotoList::kCopy:
    case CSAlbumPhotoList::kCut: return P > 0 || F > 0;
    case CSAlbumPhotoList::kNoiseMerge: return P > 1;
    case CSAlbumPhotoList::kExposureMerge: return P == 2 || P == 3;
    case CSAlbumPhotoList::kStereoMerge: return P == 2;
    default: return std::nullopt;
  }
}
}  // namespace

// The name comes first and is not counted; lines receives only the number of lines that follow it,
// which ShowTip uses to place the tip. Each of the size, exposure, shot date and file date lines
// is left out when its data is missing, so the count runs from 0 to 4.
std::wstring ExifTipText(const wchar_t* name, const CMetaData::EXIF_INFO& info, int* lines) {
  int counted = 0;
  std::wstring text(name ? name : L"");
  if (text.size() > CSAlbumPhotoList::kTipNameChars) text.resize(CSAlbumPhotoList::kTipNameChars);
  text += L"\r\n";
  // A width of 0 stands for an unknown size and drops the whole line, file size included. A file
  // of 2097152 bytes shows as 2048.0K.
  if (info.m_wWidth != 0) {
    wxString size = wxString::Format("%dx%d ", int(info.m_wWidth), int(info.m_wHeight));
    if (info.m_nFileSize != 0) size += wxString::Format("%.1fK", double(info.m_nFileSize) / 1024.0);
    text += size.ToStdWstring() + L"\r\n";
    ++counted;
  }
  wxString exposure;
  if (info.m_FNumber.denominator != 0) exposure += wxString::Format("F%.1f ", info.m_FNumber.GetDouble());
  if (info.m_ExposureTime.denominator != 0) {
    // A copy, because Optimize works on the object itself and info is const. Times above one
    // second print as a decimal, so 5/2 gives 2.5; one second and less print as a fraction.
    RATIONAL time = info.m_ExposureTime;
    if (time.GetDouble() > 1.0) {
      exposure += wxString::Format("%.1f ", time.GetDouble());
    } else {
      time.Optimize();
      exposure += wxString::Format("%d/%d ", time.numerator, time.denominator);
    }
  }
  if (info.m_nISO.IsSet()) exposure += wxString::Format("ISO %d ", int(info.m_nISO.value));
  if (info.m_nFlash.value == 1) exposure += Str(L"exifFlash");
  if (!exposure.empty()) {
    text += exposure.ToStdWstring() + L"\r\n";
    ++counted;
  }
  // The digitised date is the shot; the original date stands in for it.
  const _SYSTEMTIME& shot = info.m_timeDigitized.wYear != 0 ? info.m_timeDigitized : info.m_timeTaken;
  if (shot.wYear != 0) {
    text += wxString::Format(Str(L"ShotTime"), int(shot.wYear), int(shot.wMonth), int(shot.wDay)).ToStdWstring();
    text += L"\r\n";
    ++counted;
  }
  if (info.m_timeFile.wYear != 0) {
    const _SYSTEMTIME& t = info.m_timeFile;
    text += wxString::Format(Str(L"LastModify"), int(t.wYear), int(t.wMonth), int(t.wDay), int(t.wHour), int(t.wMinute))
                .ToStdWstring();
    ++counted;
  }
  if (lines) *lines = counted;
  return text;
}

CSAlbumPhotoList::CSAlbumPhotoList() = default;

CSAlbumPhotoList::~CSAlbumPhotoList() = default;

bool CSAlbumPhotoList::OnCreate() {
  if (!CSPhotoList::OnCreate()) return false;
  if (!m_Menu.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  if (!m_bmpCamera.LoadFile(g_App.m_ImageRes.GetSkinPath(L"camera.png"))) return false;
  // The window keeps this list as the target of these hotkeys until Free(true) removes them. F2
  // and F5 also have cases in OnKeyDown, where IsSecondDelivery drops a repeated event.
  if (m_pTopWnd) {
    for (const unsigned int key : {WXK_ESCAPE, WXK_F2, WXK_F5})
      m_pTopWnd->RegisterHotkey(this, key, false, false, false);
  }
  return true;
}

void CSAlbumPhotoList::Free(bool bFlag) {
  if (bFlag) {
    g_MemID.InvalidMemory(m_nMemID);
    if (m_pTopWnd) m_pTopWnd->UnRegisterHotkey(this);
  }
  CSPhotoList::Free(bFlag);
}

int CSAlbumPhotoList::GetSelectedPhotoNumber(int what) const {
  int count = 0;
  for (int i = 0; i < GetItemCount(); ++i) {
    const CPhotoItem* const item = GetPhotoItem(i);
    if (!item->m_bSelected) continue;
    // The argument is a bit mask: kPhotos and kFolders can be combined to count both in one pass.
    if (item->IsFolder() ? (what & kFolders) : (what & kPhotos)) ++count;
  }
  return count;
}

wxArrayString CSAlbumPhotoList::BuildSelectedFileList(bool withFolders) const {
  wxArrayString files;
  for (int i = 0; i < GetItemCount(); ++i) {
    const CPhotoItem* const item = GetPhotoItem(i);
    if (!item->m_bSelected) continue;
    // A folder whose shown text starts with a dot is left out even when folders are wanted; the
    // entry "..", for example, would otherwise hand the parent folder to a file operation.
    if (!item->IsFolder() || (withFolders && item->m_szText[0] != L'.')) files.Add(item->m_szPath);
  }
  return files;
}

CPhotoItem* CSAlbumPhotoList::AddPhotoItem(int nType, const wchar_t* szPath) {
  // A folder's time is not kept.
  return AddPhotoItem(nType, szPath, nType > 0 ? GetFileLastModifyTime(szPath) : _SYSTEMTIME{});
}

CPhotoItem* CSAlbumPhotoList::AddPhotoItem(int nType, const wchar_t* szPath, const _SYSTEMTIME& modified) {
  CPhotoItem* const item = CSPhotoList::AddPhotoItem(nType, szPath);
  if (!item || nType <= 0) return item;
  // The record is read into head while the database is locked, since the pointer leads into the
  // database's own data. After the unlock only whether record is null is used, never what it
  // points to.
  g_PhotoDB.Lock(true);
  const unsigned char* const record = g_PhotoDB.GetPhotoData(szPath);
  const PHOTO_DATA head = record ? PHOTO_DATA::Read(record) : PHOTO_DATA{};
  g_PhotoDB.Lock(false);
  CHelpLoaderLocks loaders;
  CMetaData::EXIF_INFO& info = item->m_ExifInfo;
  if (record) {
    // Everything is reset first, so fields the record does not carry hold defaults and not values
    // from earlier. Without a record the item keeps the data it came with.
    info.Copy(CMetaData::EXIF_INFO());
    info.m_wWidth = head.wWidth;
    info.m_wHeight = head.wHeight;
    info.m_nISO.value = SHORTNUM::kNotSet;
    if (head.HasExif()) {
      // One byte carries two values: the low two bits are the colour space and the top two the
      // flash. 0x41, for example, gives colour space 1 and flash 1, the flash value for which the
      // tip adds its text.
      info.m_nColorSpace.value = head.byExposureFlags & 3;
      if (head.wExposureDenominator != 0) {
        info.m_ExposureTime.numerator = head.wExposureNumerator;
        info.m_ExposureTime.denominator = head.wExposureDenominator;
      }
      info.m_nFlash.value = head.byExposureFlags >> 6 & 3;
      // The byte counts steps of 50, so 8 becomes ISO 400; 0 leaves the value not set, and the tip
      // then shows no ISO.
      if (head.byISO != 0) info.m_nISO.value = uint16_t(head.byISO * 50);
      info.m_nFileSize = head.dwFileLength;
      if (head.Year() != 0) {
        // The record has a single date without a time of day, so both EXIF dates get it and the
        // clock fields stay 0.
        for (_SYSTEMTIME* date : {&info.m_timeTaken, &info.m_timeDigitized}) {
          *date = _SYSTEMTIME{};
          date->wYear = uint16_t(head.Year());
          date->wMonth = uint16_t(head.Month());
          date->wDay = uint16_t(head.Day());
        }
      }
    }
  }
  // Set after the reset above, which would otherwise wipe it, and for photos without a record too.
  info.m_timeFile = modified;
  return item;
}

void CSAlbumPhotoList::PrepareViewItems(int index, CSAlbumPreview* preview) {
  if (!preview) return;
  preview->ResetItems();
  for (int i = 0; i < GetItemCount(); ++i) {
    const CPhotoItem* const item = GetPhotoItem(i);
    if (!item->IsFolder()) preview->AddItem(item->m_szPath);
  }
  const CPhotoItem* const current = GetPhotoItem(index);
  // The current photo is found by path because folders are skipped and the indexes differ: behind
  // two folders, list index 3 is the preview's item 1. A folder or an index without an item leaves
  // the choice to the preview.
  if (current && !current->IsFolder()) preview->SetCurItem(current->m_szPath);
}

void CSAlbumPhotoList::SelectAll() {
  {
    CSpriteLock lock(this);
    // Folders are actively deselected, so a folder selected before does not stay in the selection.
    for (int i = 0; i < GetItemCount(); ++i) GetPhotoItem(i)->Select(!GetPhotoItem(i)->IsFolder());
    SetRedrawFlag();
  }
  // The page's buttons follow the selection.
  if (CMessageSprite* parent = AsMessageSprite(m_pParent)) parent->PostMessage(SPM_LIST_SELCHANGE, -1, 0, this);
}

// ---- Menus

bool CSAlbumPhotoList::ClipboardHoldsFiles() const { return CClipboard::HaveContent(ClipboardFormat::FileNames); }

bool CSAlbumPhotoList::IsCommandEnabled(unsigned int id, int photos, int folders) const {
  const bool folderMode = !m_pAlbumPage || m_pAlbumPage->GetFolderMode() == 0;
  // The two paste commands exclude each other: files are pasted in folder mode, tags only outside
  // it with a tag node selected. Both need file names on the clipboard.
  if (id == kPaste) return folderMode && ClipboardHoldsFiles();
  if (id == kPasteTag) return !folderMode && m_pSearchPage && m_pSearchPage->IsTagNodeSelected() && ClipboardHoldsFiles();
  // A command without a selection rule, such as refresh or new folder, counts as enabled.
  return SelectionRule(id, photos, folders).value_or(true);
}

// This only appends rows, so the caller has to empty a menu it uses again, as OnRButtonDown does.
// A null key in the table makes a separator, and rows not shown in the current mode are skipped.
void CSAlbumPhotoList::PreparePopupMenu(CSMenu* menu) {
  if (!menu) return;
  const int P = GetSelectedPhotoNumber(kPhotos), F = GetSelectedPhotoNumber(kFolders);
  const bool folderMode = !m_pAlbumPage || m_pAlbumPage->GetFolderMode() == 0;
  const struct {
    const wchar_t* key;
    unsigned int id;
    const wchar_t* icon;
    const wchar_t* hotkey;
    bool shown;
  } kRows[] = {
      {L"AlbumView", kView, nullptr, nullptr, true},
      {L"albumVelmora", kMaskFile, nullptr, nullptr, true},
      {L"AlbumEdit", kDevelop, nullptr, nullptr, true},
      {L"AlbumBatch", kBatch, nullptr, nullptr, true},
      {L"AlbumBatchPrint", kBatchPrint, nullptr, nullptr, true},
      {nullptr, 0, nullptr, nullptr, true},
      {L"LLRL", kTurnLeft, nullptr, nullptr, true},
      {L"LLRR", kTurnRight, nullptr, nullptr, true},
      {L"Rotate as Exif", kRotateAsExif, nullptr, nullptr, true},
      {nullptr, 0, nullptr, nullptr, true},
      {L"AlbumRename", kRename, nullptr, nullptr, true},
      {L"AlbumDelete", kDelete, nullptr, nullptr, true},
      {L"FileCopy", kCopy, L"menucopy.png", nullptr, true},
      {L"FileCut", kCut, L"menucut.png", nullptr, true},
      {L"FilePaste", kPaste, L"menupaste.png", nullptr, folderMode},
      {L"FilePasteTag", kPasteTag, L"menupaste.png", nullptr, !folderMode},
      {nullptr, 0, nullptr, nullptr, true},
      {L"Property", kProperty, nullptr, nullptr, true},
      {L"AlbumTags", kTags, nullptr, nullptr, true},
      {L"menuNewFolder", kNewFolder, nullptr, nullptr, folderMode},
      {L"Refresh", kRefresh, nullptr, L"F5", true},
  };
  for (const auto& row : kRows) {
    if (!row.shown) continue;
    const wxItemKind kind = row.key ? wxITEM_NORMAL : wxITEM_SEPARATOR;
    if (!menu->AddMenuItem(nullptr, row.id, row.key ? Str(row.key) : nullptr, row.icon, row.hotkey, nullptr, kind)) {
      continue;
    }
    if (row.key) menu->EnableItem(row.id, IsCommandEnabled(row.id, P, F));
  }
}

bool CSAlbumPhotoList::OnUpdateMenu(UpdateMenuEvent& event) {
  const auto id = unsigned(event.GetId());
  const int P = GetSelectedPhotoNumber(kPhotos), F = GetSelectedPhotoNumber(kFolders);
  // The test asks whether a rule exists, not whether it allows the command: an optional holding
  // false still counts as true here, and the item is then disabled. Ids without a rule go to the
  // base class.
  if (id == kPaste || id == kPasteTag || SelectionRule(id, P, F)) {
    event.Enable(IsCommandEnabled(id, P, F));
    return true;
  }
  return CSPhotoList::OnUpdateMenu(event);
}

// ---- Commands

bool CSAlbumPhotoList::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // The cases end in break and not in return, so the base class sees these messages as well.
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_LIST_HOVER:
        if (m_nShowMode == kThumbs || m_nShowMode == kBigThumbs) {
          // A visible preview suppresses the tip, which would otherwise appear for a thumbnail the
          // preview may cover.
          if (m_pAlbumPage && m_pAlbumPage->m_Preview.IsVisible(false)) {
            if (m_pTopWnd) m_pTopWnd->HideTip();
          } else {
            ShowTip(ListHoverEntered(pMes->wParam), reinterpret_cast<CPhotoItem*>(pMes->lParam),
                    ListHoverItemID(pMes->wParam));
          }
        }
        break;
      case SPM_MENU_COMMAND: OnCommand(unsigned(pMes->wParam)); break;
      default: break;
    }
  }
  return CSPhotoList::ProcessMessage(pMes);
}

void CSAlbumPhotoList::OnCommand(unsigned int id) {
  const int P = GetSelectedPhotoNumber(kPhotos);
  const int first = GetFirstSel();
  IPhotoFileOperations* const ops = m_pFileOps;
  // These commands need no file operations object, so they are handled before the null test below.
  // Requests to the page and the folder page are posted, not called, and run once this handler has
  // returned.
  switch (id) {
    case kView:
      if (CPhotoItem* item = GetPhotoItem(first); item && !item->IsFolder() && m_pAlbumPage) {
        m_pAlbumPage->PostMessage(SPM_LIST_ACTIVATE, unsigned(first), reinterpret_cast<long long>(item), this);
      }
      return;
    case kProperty: ShowExifDetail(first); return;
    case kNewFolder:
      if (m_pAlbumPage) m_pAlbumPage->m_FolderPage.PostMessage(SPM_BTNCLICKED, kNewFolderButton, 0, this);
      return;
    case kNoiseMerge:
    case kExposureMerge:
    case kStereoMerge:
      // The id is passed on unchanged; the page gathers the selected photos itself when it runs
      // the merge.
      if (m_pAlbumPage) m_pAlbumPage->PostMessage(SPM_MENU_COMMAND, id, 0, this);
      return;
    default: break;
  }
  if (!ops) return;
  switch (id) {
    case kDevelop:
      // With no photo selected Develop is called too; only two or more go to the batch.
      if (P <= 1) {
        ops->Develop();
      } else {
        ops->BatchProcess();
      }
      break;
    case kBatch: ops->BatchProcess(); break;
    case kTurnLeft: ops->LosslessRotate(false); break;
    case kTurnRight: ops->LosslessRotate(true); break;
    case kRotateAsExif: ops->AutoRotateAll(); break;
    case kRename: ops->Rename(); break;
    case kDelete: ops->Delete(true); break;
    case kCopy: ops->Copy(); break;
    case kCut: ops->Cut(); break;
    case kPaste: ops->Paste(); break;
    case kTags: ops->AddEditTags(first); break;
    case kPasteTag: ops->PasteTag(); break;
    case kBatchPrint: ops->BatchPrint(); break;
    case kMaskFile:
      // The count is tested again because a command can arrive by message without the menu's
      // enabled state having been applied.
      if (P == 1) ops->MaskFile(1);
      break;
    case kMaskWizard:
      if (P == 1) ops->OnMatWizard();
      break;
    case kRefresh: ops->Refresh(); break;
    default: break;
  }
}

// ---- Input

bool CSAlbumPhotoList::IsSecondDelivery(const KeyEvent& event) {
  // Key code and time stamp together identify an event: the same press delivered twice matches,
  // while a new press has a later time. Each call also records the event, so a second call for the
  // same one returns true; ask once per delivery.
  if (event.GetKeyCode() == m_nLastHotkey && event.GetTimestamp() == m_nLastHotkeyTime) return true;
  m_nLastHotkey = event.GetKeyCode();
  m_nLastHotkeyTime = event.GetTimestamp();
  return false;
}

void CSAlbumPhotoList::OnKeyDown(KeyEvent& event) {
  const int code = event.GetKeyCode();
  // These four combinations end here even without a file operations object, so the base class does
  // not get them as plain letters.
  if (event.ControlDown() && (code == 'A' || code == 'C' || code == 'V' || code == 'X')) {
    if (code == 'A') {
      SelectAll();
    } else if (m_pFileOps) {
      if (code == 'C') m_pFileOps->Copy();
      if (code == 'V') m_pFileOps->Paste();
      if (code == 'X') m_pFileOps->Cut();
    }
    return;
  }
  switch (code) {
    case WXK_DELETE:
      if (m_pFileOps) m_pFileOps->Delete(!event.ShiftDown());
      return;
    case WXK_F2:
      // IsSecondDelivery stands first so that the event is recorded in either case.
      if (!IsSecondDelivery(event) && m_pFileOps) m_pFileOps->Rename();
      return;
    case WXK_F5:
      if (!IsSecondDelivery(event) && m_pFileOps) m_pFileOps->Refresh();
      return;
    default: CSPhotoList::OnKeyDown(event); return;
  }
}

void CSAlbumPhotoList::OnLButtonDbClk(Point pt, MouseEvent& event) {
  const bool forEdit = g_Data.GetProfileInt("Editor", "DbClickForEdit", 0, true) != 0;
  // The scroll bar is excluded, since a fast double click on it would otherwise open the selected
  // photo. A folder as first selected item falls through to the base class, whatever the setting.
  if (forEdit && GetSpriteUnderCursor(pt) != &m_ScrollBar) {
    const CPhotoItem* const first = GetPhotoItem(GetFirstSel());
    if (!first) return;
    if (!first->IsFolder()) {
      // Through the command, so that several photos open the batch dialog.
      PostMessage(SPM_MENU_COMMAND, kDevelop, 0, this);
      return;
    }
  }
  CSPhotoList::OnLButtonDbClk(pt, event);
}

void CSAlbumPhotoList::OnLButtonDown(Point pt, MouseEvent& event) {
  const int index = GetItemUnderPoint(pt);
  bool onMark = false;
  // A folder's corner has no dialog behind it and selects as the rest of it does.
  if (const CPhotoItem* item = GetPhotoItem(index); item && !item->IsFolder()) {
    CSpriteLock lock(this);
    onMark = item->m_rcExif.Contains(pt);
  }
  if (onMark) {
    // The lock is already released here, as the dialog is modal and would hold it until closed.
    // The base class is not called, so a click on the mark leaves the selection as it was.
    ShowExifDetail(index);
    return;
  }
  CSPhotoList::OnLButtonDown(pt, event);
}

void CSAlbumPhotoList::OnRButtonDown(Point pt, MouseEvent& event) {
  const int index = GetItemUnderPoint(pt);
  const CListItem* const item = GetItem(index);
  // A right click on an item already selected keeps the whole selection, so the menu can act on
  // several photos. Elsewhere it selects first, with Ctrl taking precedence over Shift, and the
  // menu's states are computed from the new selection.
  if (!item || !item->m_bSelected) {
    SelectItem(index, event.ControlDown() ? kCtrlClick : event.ShiftDown() ? kShiftClick : kPlainClick);
  }
  m_Menu.Free(false);
  PreparePopupMenu(&m_Menu);
  if (m_pTopWnd) m_pTopWnd->PopupMenu(&m_Menu, ClientToTop(pt), true, true, this);
}

void CSAlbumPhotoList::OnMouseWheel(Point pt, short delta) {
  if (!m_pTopWnd || !m_pTopWnd->IsKeyDown(WXK_CONTROL)) {
    CSPhotoList::OnMouseWheel(pt, delta);
    return;
  }
  // Only the size changes; the page's size commands are what store it.
  int mode = m_nShowMode;
  // With Ctrl each wheel event moves one step along small, normal and big thumbnails and stops at
  // the ends: from normal, one event upwards gives big and a second changes nothing. Other show
  // modes stay as they are.
  if (m_nShowMode == kThumbs) {
    mode = delta >= 1 ? kBigThumbs : kSmallThumbs;
  } else if (m_nShowMode == kBigThumbs && delta < 0) {
    mode = kThumbs;
  } else if (m_nShowMode == kSmallThumbs && delta >= 1) {
    mode = kThumbs;
  }
  if (mode != m_nShowMode) SetShowMode(mode);
}

void CSAlbumPhotoList::OnMouseMove(Point pt, MouseEvent& event) {
  // A press on a selected photo that moves drags the selected files out.
  if (event.LeftIsDown() && m_nDragState == 1 && !GetSpriteUnderCursor(pt) && !m_ScrollBar.IsInDrag() && m_pFileOps) {
    const CListItem* const item = GetItem(GetItemUnderPoint(pt));
    if (item && item->m_bSelected) {
      // The selection change is posted before the drag begins. When the drag reports true, the
      // list runs its lost-capture handling before the base class sees this same move.
      if (CMessageSprite* parent = AsMessageSprite(m_pParent)) parent->PostMessage(SPM_LIST_SELCHANGE, -1, 0, this);
      if (m_pFileOps->BeginDragFiles()) OnLossMouseCapture();
    }
  }
  CSPhotoList::OnMouseMove(pt, event);
}

bool CSAlbumPhotoList::OnDropFile(Point pt, const wxArrayString& files) {
  return m_pFileOps && m_pFileOps->OnDropFile(pt, files);
}

// ---- The tip and the dialog

void CSAlbumPhotoList::ShowTip(bool show, CPhotoItem* item, uint32_t nItemID) {
  CRenderWindow* const wnd = m_pTopWnd;
  if (!wnd) return;
  // The id the message carries: the item may have gone with a refill before its hover message
  // came, and a new item may stand at its address.
  if (!item || !g_MemID.IsMemValid(nItemID) || !IsVisible(true)) {
    wnd->HideTip();
    return;
  }
  // The first read of the item itself, and so below the id test: until then the pointer may lead
  // to an item that is gone.
  if (item->IsFolder()) return;
  if (!show) {
    wnd->HideTip();
    return;
  }
  int lines = 0;
  std::wstring text;
  {
    // The lock lasts only while the text is built, so it is not held during the window calls
    // below.
    CHelpLoaderLocks loaders;
    text = ExifTipText(item->m_szText, item->m_ExifInfo, &lines);
  }
  Rect mark;
  {
    CSpriteLock lock(this);
    mark = item->m_rcExif;
  }
  // The tip's top lies one line height per counted line plus the gap above the mark, so a tip with
  // more EXIF lines starts higher.
  const Point at = ClientToTop(Point(mark.x, mark.y - kTipLineHeight * lines - kTipGap));
  wnd->ShowTipAt(at.x, at.y, text.c_str(), false, false, false);
}

void CSAlbumPhotoList::ShowExifDetail(int index) {
  const CPhotoItem* const item = GetPhotoItem(index);
  if (!item || item->IsFolder()) return;
  // The path is copied because the dialog runs modally and the list may be refilled meanwhile. The
  // dialog gets bare pointers to this string and to the metadata, so both must live until DoModal
  // returns.
  const std::wstring path(item->m_szPath);
  const auto meta = std::make_unique<CMetaData>();
  // The metadata is read from the file again, because an item filled from the photo database holds
  // only a few fields. An unreadable file opens no dialog and shows no message.
  if (!meta->FromFile(path.c_str())) return;
  CExifDlg dialog;
  dialog.m_pExifInfo = &meta->m_ExifInfo;
  dialog.m_pszFileName = path.c_str();
  if (!dialog.Create(L"IDD_DLG_EXIF", Rect())) return;
  dialog.DoModal();
}

void CSAlbumPhotoList::OnEraseBackGround() {
  CSPhotoList::OnEraseBackGround();
  if (!m_BmpBase.m_pBuffer || !m_bmpCamera.m_pBuffer) return;
  // The picture sits in the bottom right corner: 200 by 150 on an 800 by 600 base goes to 600,
  // 450. The sizes are cast before subtracting, so a base smaller than the picture gives a
  // negative offset and not a huge one.
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &m_bmpCamera, int(m_BmpBase.m_nWidth) - int(m_bmpCamera.m_nWidth),
                              int(m_BmpBase.m_nHeight) - int(m_bmpCamera.m_nHeight), false, Rect(), 256);
}
