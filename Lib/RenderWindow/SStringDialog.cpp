/*
 * Asks the user for one line of text in a modal dialog. RunStringDialog creates the dialog, sets
 * the character filter, places it and runs it; OnInitDialog then binds the edit to m_strResult,
 * from which an accepted answer is copied into the caller's buffer. The filter has to be set
 * before DoModal, because OnInitDialog hands it to the edit.
 */
#include "SStringDialog.h"

#include <algorithm>
#include <cwchar>

#include "EditSprite.h"
#include "RenderWindow.h"
#include "SStaticText.h"
#include "WideString.h"

namespace {
// Null when the layout has no such control or it is of another kind; the type test is what makes
// the cast valid.
CEditSprite* EditOf(const CDialogSprite& dialog) {
  const CDialogSprite::_CTRL_INFO_* info = dialog.GetCtrlInfo(CSStringDialog::kEditID);
  return info && info->type == CDialogSprite::CTRL_TYPE_EDIT ? static_cast<CEditSprite*>(info->pSprite) : nullptr;
}
}  // namespace

bool CSStringDialog::Create(const wchar_t* title, const wchar_t* prompt, const wchar_t* initial,
                            unsigned short maxLen) {
  if (!CDialogSprite::Create(L"IDD_DLG_STR", Rect())) return false;
  if (!SetTitle(title ? title : L"", false)) return false;
  sscpy(m_szPrompt, std::size(m_szPrompt), prompt);
  const _CTRL_INFO_* info = GetCtrlInfo(kPromptID);
  if (!info || info->type != CTRL_TYPE_STATIC) return false;
  static_cast<CSStaticText*>(info->pSprite)->SetText(m_szPrompt);
  m_nMaxLen = maxLen ? maxLen : CEditSprite::kMaxChars;
  if (CEditSprite* edit = EditOf(*this); edit && initial) {
    // The maximum first, so that a longer initial text is cut to it.
    edit->SetMaxLen(m_nMaxLen);
    edit->SetText(initial, false);
  }
  return true;
}

bool CSStringDialog::OnInitDialog() {
  CDialogSprite::OnInitDialog();
  CEditSprite* const edit = EditOf(*this);
  if (edit) {
    AddUpdateDataPair(kEditID, &m_strResult, DATA_STRING, 0, 0);
    m_pTopWnd->Focus(edit, false);
    // Set again here because Create sets the limit only when it was given an initial text.
    edit->SetMaxLen(m_nMaxLen);
    edit->SetCharLimit(m_nCharRange, m_pszCharSet);
  }
  if (GetDlgItem(kIdOK) && GetDlgItem(kIdCancel)) ArrangeOKCancel();
  return true;
}

void CSStringDialog::OnSetDefaultFocus() {
  if (CEditSprite* edit = EditOf(*this)) m_pTopWnd->Focus(edit, false);
}

bool RunStringDialog(wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t* prompt, Point at,
                     bool fileName) {
  if (!buffer || maxLen < 0) return false;
  // Never above 4096, so the cast to unsigned short below loses nothing: 0 and 5000 both give
  // 4096, 100 stays 100.
  const int most = maxLen == 0 ? int(CEditSprite::kMaxChars) : std::min(maxLen, int(CEditSprite::kMaxChars));
  CSStringDialog dialog;
  if (!dialog.Create(title, prompt, buffer, (unsigned short)(most))) return false;
  if (fileName) dialog.SetCharRange(CEditSprite::kLimitFileName, nullptr);
  // An x of -1 leaves the dialog where Create put it.
  if (at.x != -1) {
    // Beside the point, or on its other side where the window ends.
    Rect r = dialog.m_rectInParent;
    r.SetPosition(at);
    const Size client = dialog.GetTopWnd()->GetClientLogicalSize();
    // In a window 800 wide, a dialog of 300 placed at 600 would run past the edge, so it moves to
    // 300 and ends at the point instead.
    if (r.LastCol() >= client.width) r.x -= r.width;
    if (r.LastRow() >= client.height) r.y -= r.height;
    dialog.MoveSprite(r);
  }
  if (dialog.DoModal() != CDialogSprite::kIdOK) return false;
  const wchar_t* result = dialog.GetResult();
  // Cut to the limit, so that text and terminator together take at most most + 1 characters.
  const size_t n = std::min(std::wcslen(result), size_t(most));
  std::wmemcpy(buffer, result, n);
  buffer[n] = 0;
  return true;
}
