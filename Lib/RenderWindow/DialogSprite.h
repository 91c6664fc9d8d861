#pragma once
// The base of every modal dialog: a popup sprite in the main window built from a layout file
// of the folder "rc", whose controls become widget sprites, drawn on the skin's dialog frame
// with its title, moved by its title band, closed by its close button, and run by DoModal in
// a nested event loop until a result id is set. The caller keeps the object on its stack for
// one run. User-interface thread, apart from the render step.
#include <atomic>
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "PopupSprite.h"
#include "SButton.h"
#include "XrcLayout.h"

// The z-order of the next dialog: one higher while a dialog runs, so a dialog opened from a
// dialog lies above it. User-interface thread.
extern int g_nCurDlgZOrder;

class CDialogSprite : public CPopupSprite {
 public:
  // The answers, which are also the ids of the standard buttons.
  static constexpr int kIdOK = 5100, kIdCancel = 5101, kIdYes = 5103, kIdNo = 5104;
  // The title band above the layout's client area, and how far every control moves down.
  static constexpr int kTitleBand = 25, kControlOffset = 30;
  // A press this high up the dialog drags it.
  static constexpr int kDragBand = 40;
  // The close button's side; boxes that move it keep its size.
  static constexpr int kCloseSide = 31;
  static constexpr unsigned int kFadeInMs = 100;

  enum {
    CTRL_TYPE_UNKNOWN = 0,
    CTRL_TYPE_STATIC = 1,
    CTRL_TYPE_BUTTON = 2,
    CTRL_TYPE_EDIT = 3,
    CTRL_TYPE_LIST = 4,
    CTRL_TYPE_CHECK = 5,
    CTRL_TYPE_SLIDER = 6,
    CTRL_TYPE_RADIO = 7,
  };

  // One control of the layout.
  struct _CTRL_INFO_ {
    uint8_t type = CTRL_TYPE_UNKNOWN;
    Rect rect;  // in dialog coordinates
    int id = -1;
    wchar_t szText[256] = {};  // the label as the layout gives it
    CDialogControl* pSprite = nullptr;
  };

  // One binding of a control to a variable of the dialog's owner (DialogDataExchange.cpp).
  enum {
    DATA_INT = 1,       // int, "%d"
    DATA_STRING = 2,    // VAR_STR
    DATA_UINT = 3,      // unsigned int, "%u", negative text refused
    DATA_INT_RANGE = 4  // int, "%d", refused outside nMin to nMax
  };
  struct _DATA_PAIR_ {
    _CTRL_INFO_* pCtrlInfo = nullptr;
    void* pData = nullptr;
    int nType = 0;
    int nMax = 0;
    int nMin = 0;
  };

  // The kind of a layout class; CTRL_TYPE_UNKNOWN for any class the dialogs do not map.
  static uint8_t CtrlTypeOf(const wxString& xrcClass);

  CDialogSprite();
  ~CDialogSprite() override;

  // Builds the dialog from the layout "rc/NAME.xrc" as a hidden sprite. A rectangle of width
  // 0 centres it on the part of the main window inside the displays' work areas; any other
  // is used as it is. False, with nothing shown, when the layout, a control of it, the frame
  // images or the title cannot be made.
  bool Create(const wxString& name, Rect rect);
  // The sprite of the first control with this layout id; null when there is none.
  CDialogControl* GetDlgItem(unsigned int id) const;
  const _CTRL_INFO_* GetCtrlInfo(unsigned int id) const;
  // Shows the dialog and runs until a result is set; the result id, or 0 when OnInitDialog
  // refused. The dialog is freed when it returns; a dialog runs once.
  int DoModal();
  // The band of the bottom buttons, in dialog coordinates.
  Rect GetBottomButtonArea() const;
  // OK and Cancel side by side in that band.
  void ArrangeOKCancel();
  bool IsNeedClose() override { return m_nResult != 0; }
  int GetResult() const { return m_nResult; }
  // The title as shown: a string-table key is replaced by its text. False when it cannot be
  // rendered.
  bool SetTitle(const wchar_t* title, bool translate);

  bool RenderBaseLayer(unsigned int tick) override;
  void ProcessAnimation(unsigned int tick);
  void Free(bool bFlag) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool AcceptFocus() override { return true; }
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  virtual void OnCancel();
  virtual void OnOK();
  // Moves values between the bound controls and variables: with bSave from the controls.
  virtual bool UpdateData(bool bSave);
  virtual void OnBtnClicked(unsigned int id);
  virtual void OnSetDefaultFocus();
  virtual bool OnInitDialog();

  // Binds a variable to the first control with the layout id; the bounds count for
  // DATA_INT_RANGE only. No control, no binding.
  void AddUpdateDataPair(unsigned int id, void* pData, int type, int max, int min);

  // Control records of the layout's dialog, children before their parents; false for an
  // unreadable layout.
  bool EnumEachCtrl(const std::vector<XRC_OBJECT>& children);
  // Makes the sprite of every record; false at the first that cannot be made.
  bool CreateEachCtrl();

  bool m_bFadeOut = true;
  Size m_sizeDialog;
  std::vector<_CTRL_INFO_> m_rgCtrlInfo;
  static constexpr size_t kTitleChars = 256;
  wchar_t m_szTitle[kTitleChars] = {};
  CTarnholtImage8 m_imgTitle;  // drawn by the render thread, changed under the sprite lock
  CTarnholtImage8 m_imgFrame;
  CSButton m_btnClose;
  // Set on the user-interface thread; the render step reads it to tell a fade in from a fade
  // out.
  std::atomic<int> m_nResult{0};
  int m_nTickCount = 0;   // render thread
  int m_nTickPeriod = 0;  // 0 no tick
  bool m_bDragging = false;
  Point m_ptGrab;
  std::vector<_DATA_PAIR_> m_rgDataPairs;
  CTarnholtImage8 m_icon;

 private:
  // The rectangle of a centred dialog in main-window coordinates.
  Rect CentredRect() const;
  bool ExchangeOne(const _DATA_PAIR_& pair, bool bSave);
  // Removes the dialog from the window's stacks, unregisters and frees it, under its lock.
  void TearDown();
};

// Hands the message box and the text input box to the window's hooks, so that
// TarnholtMessageBox and GetStringFromUser show them. The program calls this once, before it
// creates the window; tests answer through the hooks instead.
void InstallDialogHooks();
