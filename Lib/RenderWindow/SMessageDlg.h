#pragma once
// The program's one message box: a text, one of four icons and a fixed set of answer buttons,
// grown to fit the text. Every error, notice and question goes through TarnholtMessageBox
// (RenderWindowHooks.h), which reaches this box through the window's hooks.
#include <string>

#include "DialogSprite.h"
#include "ImageList.h"
#include "RenderWindowHooks.h"

class CSMessageDlg : public CDialogSprite {
 public:
  static constexpr int kTextID = 1010, kCheckID = 1011;
  // The side of the icon frames of "messagebox.png", and where the icon goes.
  static constexpr int kIconSide = 64, kIconX = 10, kIconY = 40;
  // The box grows when the wrapped text is taller than its control less this margin.
  static constexpr int kTextMargin = 10;

  // The text as the caller gives it (already translated), cut to fit m_szText. False when the
  // layout, the frame or the icon strip cannot be made.
  bool Create(const wchar_t* text, MessageIcon icon, MessageButtons buttons, bool showCheck);

  bool RenderBaseLayer(unsigned int tick) override;
  // Only Y and N, and only in the Yes/No box, and Escape (Cancel) in the box with Cancel;
  // every other key is ignored.
  void OnKeyDown(KeyEvent& event) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // The close button: No in the Yes/No box, Cancel in the others.
  void OnCancel() override;
  // Shows the buttons of the set, grows the box to the text and lays the buttons out; false
  // without the message control.
  bool OnInitDialog() override;

  CTarnholtImageList m_listMsgIcons;
  wchar_t m_szText[1024] = {};
  MessageButtons m_nButtons = MessageButtons::Ok;
  MessageIcon m_nIcon = MessageIcon::Notice;
  bool m_bShowCheck = false;
  int m_nCheck = 0;

 private:
  void Answer(int result);
  void PlaceButtons();
};

// The box itself, shown modally: the answer's id; -1 when the box cannot be made, 0 when its
// layout has no message control. What the window's MessageBox hook runs.
int RunMessageBox(const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool showCheck);

// An ASCII error text in the notice box with OK, unless it equals the previous one ignoring
// case. User-interface thread.
void TarnholtErrorMessage_NoDup(const char* text);
