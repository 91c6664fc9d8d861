/*
 * Renames a single photo or converts photos to JPEG, BMP or PNG beside their sources. OnInitDialog
 * needs m_rgFileList filled beforehand and sets the dialog up differently for one file and for
 * several. The format menu changes m_nType, which decides in ProcessFile between a plain rename
 * and a decoded, re-encoded copy. OnOK runs ProcessFile over the list, and WriteCopy puts each
 * copy in place through a temporary file.
 */
#include "RenameDlg.h"

#include <unistd.h>

#include <atomic>
#include <cwchar>

#include "Application.h"
#include "BVDoc.h"
#include "DialogSprite.h"
#include "EditSprite.h"
#include "ImageCodec.h"
#include "MainWindowServices.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SCheckBox.h"
#include "SafeFile.h"
#include "WideString.h"

namespace {

// Matches RENAME_FILE::szPath: a path may have 1023 characters plus its terminator, and longer
// targets are refused.
constexpr size_t kMaxPath = 1024;

// A path's folder (with its slash), its file name without the extension, and the extension
// without its dot, as written. A leading dot starts a name, not an extension.
struct PATH_PARTS {
  std::wstring folder, name, ext;
};
// "/p/a.tar.gz" gives "/p/", "a.tar" and "gz"; "/p/.hidden" gives the name ".hidden" and no
// extension. A path without a slash has an empty folder.
PATH_PARTS SplitPath(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  PATH_PARTS parts;
  parts.folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
  const std::wstring file = path.substr(parts.folder.size());
  const size_t dot = file.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0) {
    parts.name = file;
  } else {
    parts.name = file.substr(0, dot);
    parts.ext = file.substr(dot + 1);
  }
  return parts;
}

const wchar_t* ExtensionOf(int type) {
  switch (type) {
    case IMAGE_TYPE_PNG: return L"png";
    case IMAGE_TYPE_BMP: return L"bmp";
    default: return L"jpg";
  }
}

bool Exists(const std::wstring& path) { return access(WideToUtf8(path.c_str()).c_str(), F_OK) == 0; }

}  // namespace

void SplitNameExt(const wchar_t* path, wchar_t* name, wchar_t* ext) {
  // Cleared first, so a null path leaves two empty strings and a one-character path an empty
  // extension.
  name[0] = ext[0] = 0;
  if (!path) return;
  // A lone "/" becomes the name here, where SplitPath would take it as a folder and leave the name
  // empty.
  if (std::wcslen(path) < 2) {
    CutCopy(name, 256, path);
    return;
  }
  const PATH_PARTS parts = SplitPath(path);
  CutCopy(name, 256, parts.name.c_str());
  CutCopy(ext, 32, parts.ext.c_str());
}

CRenameDlg::CRenameDlg() = default;

CRenameDlg::~CRenameDlg() = default;

bool CRenameDlg::OnInitDialog() {
  // The code below reads the first entry whenever the list doesn't hold several, so an empty list
  // is refused.
  if (!CDialogSprite::OnInitDialog() || m_rgFileList.empty()) return false;
  m_edit = dynamic_cast<CEditSprite*>(GetDlgItem(kNameID));
  m_ext = dynamic_cast<CSButton*>(GetDlgItem(kFormatID));
  m_check = dynamic_cast<CSCheckBox*>(GetDlgItem(kDeleteID));
  if (!m_edit || !m_ext || !m_check) return false;
  m_edit->SetCharLimit(CEditSprite::kLimitFileName, nullptr);
  m_edit->SetMaxLen(kMaxName);
  m_ext->SetComboMode();
  AddUpdateDataPair(kNameID, &m_strName, DATA_STRING, 0, 0);
  if (m_rgFileList.size() == 1) {
    wchar_t name[256], ext[32];
    SplitNameExt(m_rgFileList[0].szPath, name, ext);
    m_strName = name;
    m_ext->SetText(ext);
    // Both types start equal, which keeps the delete box hidden until another format is chosen.
    // With several files m_nSourceType stays -1.
    m_nType = m_nSourceType = CImageCodec::GetImageType(m_rgFileList[0].szPath);
    m_check->ShowSprite(false);
  } else {
    m_strName = Str(L"dlgConvertonly");
    m_edit->Enable(false);
    // Only several files need this now: with one, the button keeps showing the file's own
    // extension until a format is picked.
    UpdateInterface();
  }
  if (!m_ExtMenu.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  UpdateData(false);
  ArrangeOKCancel();
  return true;
}

void CRenameDlg::OnSetDefaultFocus() {
  if (m_edit && m_pTopWnd) m_pTopWnd->Focus(m_edit, false);
}

void CRenameDlg::UpdateInterface() {
  // Any other type gives no key and leaves the button's text as it is.
  const wchar_t* key = m_nType == IMAGE_TYPE_PNG ? L"fmtPng"
                       : m_nType == IMAGE_TYPE_BMP ? L"fmtBmp"
                       : m_nType == IMAGE_TYPE_JPEG ? L"fmtJpg"
                                                    : nullptr;
  if (key) m_ext->SetText(Str(key));
  const bool several = m_rgFileList.size() > 1;
  m_check->ShowSprite(several || (m_nType != IMAGE_TYPE_UNKNOWN && m_nType != m_nSourceType));
}

void CRenameDlg::PopupExtMenu() {
  m_ExtMenu.Free(false);
  m_ExtMenu.AddMenuItem(nullptr, kJpegCommand, Str(L"fmtJpg"), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  m_ExtMenu.AddMenuItem(nullptr, kBmpCommand, Str(L"fmtBmp"), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  m_ExtMenu.AddMenuItem(nullptr, kPngCommand, Str(L"fmtPng"), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  if (!m_pTopWnd) return;
  const Rect& button = m_ext->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_ExtMenu, ClientToTop(Point(button.GetRight(), button.y)), true, true, this);
}

bool CRenameDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_MENU_COMMAND) {
    switch (pMes->wParam) {
      case kJpegCommand: m_nType = IMAGE_TYPE_JPEG; break;
      case kBmpCommand: m_nType = IMAGE_TYPE_BMP; break;
      case kPngCommand: m_nType = IMAGE_TYPE_PNG; break;
      default: break;
    }
    UpdateInterface();
  } else if (pMes && pMes->nMsg == SPM_BTNCLICKED && pMes->wParam == kFormatID) {
    PopupExtMenu();
  }
  return CDialogSprite::ProcessMessage(pMes);
}

void CRenameDlg::OnOK() {
  if (!UpdateData(true) || !m_strName.IsValid()) return;
  if (m_pTopWnd) m_pTopWnd->BeginWaitCursor(Rect());
  bool failed = false;
  // The call stands on the right of |=, which doesn't short-circuit, so one failure doesn't stop
  // the remaining files. A single message covers all failures, and the dialog closes either way.
  for (const RENAME_FILE& file : m_rgFileList) failed |= !ProcessFile(file.szPath);
  if (m_pTopWnd) m_pTopWnd->EndWaitCursor();
  if (failed) ShowOkBox(Str(L"errorrename"), MessageIcon::Notice);
  CDialogSprite::OnOK();
}

bool CRenameDlg::ProcessFile(const wchar_t* path) {
  const bool one = m_rgFileList.size() == 1;
  // The name edit refuses slashes; a name that still holds one would lead out of the folder.
  if (one && (std::wcschr(m_strName.c_str(), L'/') || m_strName.c_str() == std::wstring(L".") ||
              m_strName.c_str() == std::wstring(L"..")))
    return false;
  const PATH_PARTS parts = SplitPath(path);
  const std::wstring name = one ? std::wstring(m_strName.c_str()) : parts.name;
  // The type is already right, so nothing is re-encoded: one file is renamed, while a file among
  // several counts as done untouched.
  if (CImageCodec::GetImageType(path) == m_nType) {
    if (!one) return true;
    // The extension stays as written: "IMG.JPEG" renamed to "sea" becomes "sea.JPEG".
    const std::wstring target = parts.folder + name + (parts.ext.empty() ? L"" : L"." + parts.ext);
    // An unchanged name is a success; going on would ask for a rename onto the existing source.
    if (target == path) return true;
    if (target.size() >= kMaxPath) return false;
    StorePhotoFilesBeforeChange(path);
    return RenameNoReplace(WideToUtf8(path), WideToUtf8(target.c_str()));
  }

  const std::wstring target = parts.folder + name + L"." + ExtensionOf(m_nType);
  // Checking before the photo is loaded spares a needless decode. WriteCopy still guards against a
  // file that appears later.
  if (target.size() >= kMaxPath || Exists(target)) return false;
  CBVDoc doc;
  if (!doc.LoadFromFlatFile(path)) return false;
  const CTarnholtImage16* image = doc.GetCurImage();
  CTarnholtImage8 flat;
  if (!image || !image->To8Bit(&flat, 1)) return false;
  // The 8-bit pixels are in flat by now, so the document can go before encoding; image must not be
  // used after this.
  doc.Free();
  if (!WriteCopy(flat, target)) return false;
  if (!m_check->IsCheck()) return true;
  StorePhotoFilesBeforeChange(path);
  unlink(WideToUtf8(path).c_str());
  return true;
}

bool CRenameDlg::WriteCopy(const CTarnholtImage8& image, const std::wstring& target) const {
  // The copy is written under a name of its own beside the target, then moved to the target
  // without replacing a file that appeared there meanwhile.
  static std::atomic<unsigned> s_nCopies{0};
  const PATH_PARTS parts = SplitPath(target);
  // The process id and the counter keep names apart between processes and between copies: process
  // 321 ends its first name in "321-0.jpg" for a JPEG. Staying in the target's folder lets a
  // rename finish the job, and the real extension stays last.
  const std::wstring temp = parts.folder + L"." + parts.name + L".velmora-" + std::to_wstring(getpid()) + L"-" +
                            std::to_wstring(s_nCopies++) + L"." + parts.ext;
  if (temp.size() >= kMaxPath || Exists(temp)) return false;
  const bool written = m_nType == IMAGE_TYPE_JPEG ? CImageCodec().SaveJpegFile(temp.c_str(), &image, kJpegQuality, kJpegDpi)
                                                  : image.SaveToFile(temp.c_str(), false);
  if (written && RenameNoReplace(WideToUtf8(temp.c_str()), WideToUtf8(target.c_str()))) return true;
  // Reached when writing failed or the target was taken meanwhile; either way the temporary file
  // is removed.
  unlink(WideToUtf8(temp.c_str()).c_str());
  return false;
}
