/*
 * Runs a modal message box whose look follows from the values Create stores. OnInitDialog reads
 * them to show the right buttons, register hotkeys, grow the box to the wrapped text and place the
 * buttons, so Create has to succeed before DoModal. Yes and No clicks and the answering keys go
 * through Answer, which collects the dialog's data before it sets m_nResult. RunMessageBox puts
 * the calls in order, and TarnholtErrorMessage_NoDup drops an error that repeats the last one.
 */
#include "SMessageDlg.h"

#include <strings.h>

#include <cstring>

#include <wx/defs.h>

#include "Application.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "SStaticText.h"
#include "WideString.h"

namespace {
constexpr unsigned int kKeyY = 'Y', kKeyN = 'N';
}  // namespace

bool CSMessageDlg::Create(const wchar_t* text, MessageIcon icon, MessageButtons buttons, bool showCheck) {
  if (!CDialogSprite::Create(L"IDD_DLG_MESSAGE", Rect())) return false;
  // The members are filled only after the layout and the icon strip exist, so a failed Create
  // leaves the earlier text, icon and button set in place.
  if (!m_listMsgIcons.Create(g_App.m_ImageRes.GetSkinPath(L"messagebox.png"), kIconSide)) return false;
  sscpy(m_szText, std::size(m_szText), text);
  m_nButtons = buttons;
  m_nIcon = icon;
  m_bShowCheck = showCheck;
  return true;
}

bool CSMessageDlg::OnInitDialog() {
  CDialogSprite::OnInitDialog();
  const _CTRL_INFO_* info = GetCtrlInfo(kTextID);
  // The type is checked before the cast because the layout decides which control sits under this
  // id.
  auto* text = info && info->type == CTRL_TYPE_STATIC ? static_cast<CSStaticText*>(info->pSprite) : nullptr;
  if (!text) return false;
  text->SetText(m_szText);
  const struct {
    int id;
    bool shown;
  } kShown[] = {
      {kIdCancel, m_nButtons == MessageButtons::YesNoCancel},
      {kIdOK, m_nButtons == MessageButtons::Ok},
      {kIdYes, m_nButtons == MessageButtons::YesNo || m_nButtons == MessageButtons::YesNoCancel},
      {kIdNo, m_nButtons == MessageButtons::YesNo || m_nButtons == MessageButtons::YesNoCancel},
      {kCheckID, m_bShowCheck},
  };
  for (const auto& s : kShown) {
    if (CDialogControl* control = GetDlgItem(unsigned(s.id))) control->ShowSprite(s.shown);
  }
  // Pairs the check box with m_nCheck for the UpdateData call in Answer, even when the box is
  // hidden.
  if (GetDlgItem(kCheckID)) AddUpdateDataPair(kCheckID, &m_nCheck, DATA_INT, 0, 0);
  if (m_nButtons == MessageButtons::YesNo || m_nButtons == MessageButtons::YesNoCancel) {
    m_pTopWnd->RegisterHotkey(this, kKeyY, false, false, false);
    m_pTopWnd->RegisterHotkey(this, kKeyN, false, false, false);
  }
  // A box with one button closes on Return wherever the focus went (Escape is every box's).
  if (m_nButtons == MessageButtons::Ok) m_pTopWnd->RegisterHotkey(this, WXK_RETURN, false, false, false);
  const int th = int(text->m_bmpText.m_nHeight), sh = text->m_rectInParent.height;
  // Growth keeps kTextMargin free below the text. With text 120 high in a control of 100, 120 > 90
  // gives d = 30: the box gains 30 and the control becomes 130, which leaves 10.
  if (th > sh - kTextMargin) {
    const int d = th - sh + kTextMargin;
    const Rect box = m_rectInParent;
    MoveSprite(box.x, box.y, box.width, box.height + d);
    const Rect r = text->m_rectInParent;
    text->MoveSprite(r.x, r.y, r.width, r.height + d);
    // The check box relies on this shift alone, since PlaceButtons moves only the answer buttons.
    for (const int id : {kIdOK, kIdYes, kIdNo, kCheckID, kIdCancel}) {
      if (CDialogControl* control = GetDlgItem(unsigned(id))) {
        const Rect c = control->m_rectInParent;
        control->MoveSprite(c.x, c.y + d, c.width, c.height);
      }
    }
  }
  // Last, because the loop above would push buttons that are already placed down by d.
  PlaceButtons();
  return true;
}

void CSMessageDlg::PlaceButtons() {
  const Rect band = GetBottomButtonArea();
  const int L = band.x, T = band.y, W = band.width, H = band.height;
  auto place = [this](int id, int x, int y, int w, int h) {
    if (CDialogControl* control = GetDlgItem(unsigned(id))) control->MoveSprite(x, y, w, h);
  };
  if (m_nButtons == MessageButtons::YesNoCancel) {
    // Cancel takes what the division leaves over. W = 301 gives l = 100: Yes and No are 99 wide
    // with a gap of one, Cancel is 101.
    const int l = W / 3;
    place(kIdYes, L, T, l - 1, H);
    place(kIdNo, L + l, T, l - 1, H);
    place(kIdCancel, L + 2 * l, T, W - 2 * l, H);
  } else if (m_nButtons == MessageButtons::YesNo) {
    // One column stays free between the two: W = 301 gives two buttons of 150, the second starting
    // at 151.
    const int l = (W - 1) / 2;
    place(kIdYes, L, T, l, H);
    place(kIdNo, L + l + 1, T, l, H);
  } else if (m_nButtons == MessageButtons::Ok) {
    place(kIdOK, L, T, W, H);
  }
}

bool CSMessageDlg::RenderBaseLayer(unsigned int tick) {
  if (!CDialogSprite::RenderBaseLayer(tick)) return false;
  const int icon = int(m_nIcon);
  // An icon number outside the strip gives a box without an icon.
  if (icon >= 0 && icon < m_listMsgIcons.Size()) {
    g_App.m_ImageRes.BlendImage(&m_BmpBase, m_listMsgIcons[icon], kIconX, kIconY, true);
  }
  return true;
}

void CSMessageDlg::Answer(int result) {
  // When UpdateData fails, m_nResult keeps its value and the answer is not recorded.
  if (UpdateData(true)) m_nResult = result;
}

bool CSMessageDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_BTNCLICKED) {
    if (pMes->wParam == unsigned(kIdNo)) Answer(kIdNo);
    if (pMes->wParam == unsigned(kIdYes)) Answer(kIdYes);
  }
  // Every message goes on to the base class, which alone deals with OK and Cancel clicks.
  return CDialogSprite::ProcessMessage(pMes);
}

// Sets the result directly, so unlike Answer it does not collect the check box.
void CSMessageDlg::OnCancel() { m_nResult = m_nButtons == MessageButtons::YesNo ? kIdNo : kIdCancel; }

void CSMessageDlg::OnKeyDown(KeyEvent& event) {
  // Escape is the close button: No to a Yes/No question, Cancel where the box offers it.
  if (m_nButtons == MessageButtons::YesNoCancel && event.GetKeyCode() == WXK_ESCAPE) OnCancel();
  if (m_nButtons == MessageButtons::YesNo && event.GetKeyCode() == WXK_ESCAPE) {
    Answer(kIdNo);
    return;
  }
  if (m_nButtons == MessageButtons::Ok && (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_ESCAPE)) {
    Answer(kIdOK);
    return;
  }
  // Y and N answer every box that shows Yes and No: the close question offers Cancel too.
  if (m_nButtons != MessageButtons::YesNo && m_nButtons != MessageButtons::YesNoCancel) return;
  const int key = event.GetKeyCode();
  // The key code is not folded, so both cases of the letter are tested.
  if (key == int(kKeyY) || key == 'y') {
    Answer(kIdYes);
  } else if (key == int(kKeyN) || key == 'n') {
    Answer(kIdNo);
  }
}

int RunMessageBox(const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool showCheck) {
  CSMessageDlg box;
  if (!box.Create(text.c_str(), icon, buttons, showCheck)) return -1;
  return box.DoModal();
}

void TarnholtErrorMessage_NoDup(const char* text) {
  // Only the latest text is remembered: A, B, A shows three boxes, A, A shows one.
  static char szLast[1024] = {};
  if (!text || strcasecmp(text, szLast) == 0) return;
  std::wstring wide;
  // Each byte becomes one character, which is right for ASCII only. The length stops at 1023.
  for (const char* p = text; *p && wide.size() < std::size(szLast) - 1; ++p) wide += wchar_t(static_cast<unsigned char>(*p));
  ShowOkBox(wide, MessageIcon::Notice);
  // The copy stops one short of the buffer, so its last byte stays the zero it was initialised
  // with.
  std::strncpy(szLast, text, std::size(szLast) - 1);
}
