#pragma once
// The interface of every mask tool: the page makes one current, the mask view feeds it the
// pointer, the keys and its messages, and its overlay draws through OnRender. Points are in
// the view's display area (the view below its bar). The defaults take nothing, so that a
// tool overrides only what it handles. User-interface thread, except OnRender.
#include <string>

#include <wx/sharedptr.h>

#include "InputEvent.h"
#include "OverlaySprite.h"
#include "SpriteMessage.h"

class CMaskDoc;
class CMaskView;
class CSprite;

class CMaskTool : public ISOverlayDraw {
 public:
  CMaskTool();

  void OnRender(CTarnholtImage8* pCanvas, unsigned int nFlags) override;
  // True when the tool took the event; the view then skips its own handling.
  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  virtual bool OnButtonUp(bool bLeft, Point pt, MouseEvent& event);
  virtual bool OnDbClick(bool bLeft, Point pt, MouseEvent& event);
  virtual bool OnMouseMove(MouseEvent& event, bool bDown, Point ptPrev, Point pt);
  virtual bool OnKeyStateChanged(KeyEvent& event);
  virtual bool OnChar(unsigned short nKey);
  // False refuses the selection.
  virtual bool OnEnterTool();
  virtual void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes);
  // The name is copied, bounded; null stores it empty.
  virtual bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName);
  virtual void OnLeaveTool();
  virtual void OnLossCapture();
  virtual int GetToolType();

  bool IsMouseCapture() const { return m_bMouseCapture; }

  // Services for the tools, through the hosting view (m_pView must be set).
  // The document pixel under a display-area point, not clamped: it may lie outside.
  Point ScreenToLogic(Point pt) const;
  Point LogicToScreen(Point q) const;
  // The overlay draws the tool again in the next frame.
  void SetRedrawFlag();
  void SetMouseCapture();
  void ReleaseMouseCapture();
  // A cursor id of the shared tool table (ToolSetCursor).
  void SetCursor(int nCursor);
  // Shows the tool checked or not in its button or panel item.
  void CheckTool(bool bCheck);

  bool m_bMouseCapture = false;
  CMaskDoc* m_pDoc = nullptr;    // set on selection
  CMaskView* m_pView = nullptr;  // set on selection; its m_pPage is the mask page
  unsigned int m_nID = 0;
  CTarnholtImage8* m_pIcon = nullptr;  // borrowed
  wchar_t m_szToolName[256] = {};
  // The status line's text while the tool is current, where its name would not tell how it is
  // used; empty shows the name.
  std::wstring m_strHint;
  void* m_pButtonHost = nullptr;  // a CSButton (type 1) or a CPanelSprite (type 2)
  unsigned int m_nButtonHostType = 0;
  // While current: the view shows the untouched source whenever the pointer moves, then
  // fades it out.
  bool m_bShowSourceOnMove = false;
  // Render tick of the pointer's last move over the image, stamped by the view.
  long m_nLastMoveTime = 0;
  CSprite* m_pOptionPanel = nullptr;  // shown by the view while current; the page frees it

  // Enables or disables the tool's button or panel item; nothing without one.
  void EnableTool(bool bEnable);
};
