#pragma once
// The push button: an icon, a one-line text or both on the skin's button face, brightening
// step by step while the mouse is over it, with an optional tooltip, toggle and combo modes.
// A click goes to the parent as SPM_BTNCLICKED, or, when the parent takes no messages, to the
// toolkit side as a WM_SPM_BTNCLICKED event.
#include <atomic>

#include <wx/event.h>

#include "MessageSprite.h"

// A thread event, the command-like event of the base library: the window core links no GUI
// library. GetInt() is the button's id.
wxDECLARE_EVENT(WM_SPM_BTNCLICKED, wxThreadEvent);

// The handler that receives the command events of buttons without an interactive parent: the
// toolkit frame sets itself here while it lives. Null drops them.
void SetButtonEventHandler(wxEvtHandler* handler);
wxEvtHandler* GetButtonEventHandler();

inline constexpr uint32_t SPRITE_KIND_BUTTON = 0x100;

class CSButton : public CDialogControl {
 public:
  // The highlight step at which the tip shows, and the one a pressed or checked button takes.
  static constexpr int kTipStep = 6, kFullStep = 14;
  // Below this size the face cannot be sliced.
  static constexpr int kMinSide = 15;

  CSButton();
  ~CSButton() override;

  // A text that does not fit (clipping on) is shortened and the whole text becomes the tip.
  // The icon file is looked for in the skin folder, then the resource folder. False when the
  // sprite, the text, the icon or the face cannot be made.
  bool Create(CSprite* parent, CRenderWindow* wnd, unsigned int id, Rect rect, int z, const wchar_t* text,
              const wchar_t* icon, bool vertical);

  // Both rebuild the face at the new size.
  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool OnSetCursor(Point pt) override;
  bool AcceptFocus() override { return true; }
  void OnLossMouseCapture() override { m_bMouseIn = false; }
  // Shows the tip the render thread asked for.
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // The text is kept even when it cannot be rendered.
  void SetText(const wchar_t* text);
  const wchar_t* GetText() const { return m_szText; }
  void SetTextSize(int size) { m_nTextSize = size; }
  // The whole text from now on; a text the button holds already is drawn whole again.
  void DisableClipText();
  void SetTip(const wchar_t* tip);
  // False, with the button as it was, when the file is in neither folder.
  bool SetIcon(const wchar_t* file);
  bool SetIcon(const CTarnholtImage8* image);
  void SetBkColor(CPixel8 colour) { m_clrFace = colour; }
  // No face until the next MoveSprite.
  void SetTransparent();
  void SetComboMode() { m_bComboMode = true; }
  void SetAutoCheckButton() { m_bAutoCheck = true; }
  void Check(bool checked);
  bool IsChecked() const { return m_bChecked; }
  void EnableButton(bool enable);
  void SetAlpha(int step);
  void Click();

  CTarnholtImage8 m_bmpIcon;
  CTarnholtImage8 m_bmpText;
  CTarnholtImage8 m_bmpBase;  // the skin face at the button's size
  wchar_t m_szText[64] = {};
  wchar_t m_szTip[128] = {};
  bool m_bVertical = false;
  CPixel8 m_clrFace;
  int m_nTextSize = 0;
  // The pointer and click state: changed by the user-interface thread, drawn by the render thread.
  std::atomic<bool> m_bMouseIn = false;
  int m_nAlpha = 0;  // the highlight step, 0 to 14
  std::atomic<bool> m_bPressed = false;
  bool m_bAutoCheck = false;
  std::atomic<bool> m_bChecked = false;
  bool m_bComboMode = false;
  bool m_bClipText = true;

 private:
  // Renders m_szText at a width limit (0 none); false when rendering fails.
  bool RenderText(int maxWidth, bool tipWhenCut);
  bool MakeFace(int w, int h);
  void PrepareBaseLayer(int step);
  void BlendWithIcon();
  void BlendWithText();
};
