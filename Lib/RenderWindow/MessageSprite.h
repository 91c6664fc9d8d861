#pragma once
// The interactive sprite: receives input, keyboard focus and messages. Its default input
// handlers pass an event on to the interactive child under the point, in that child's
// coordinates; keys reach the focus sprite and the hotkey owners straight from the window.
#include <wx/arrstr.h>
#include <wx/sharedptr.h>

#include "InputEvent.h"
#include "Sprite.h"
#include "SpriteMessage.h"

class CMessageSprite : public CAnimationSprite {
 public:
  CMessageSprite();

  // Points are in this sprite's client coordinates; a wheel delta's sign gives the direction.
  virtual void OnHorizontalWheel(Point pt, short delta);
  virtual void OnTrackZoom(Point pt, double magnification);
  virtual void OnMouseWheel(Point pt, short delta);
  virtual void OnMouseMove(Point pt, MouseEvent& event);
  virtual void OnLButtonDown(Point pt, MouseEvent& event);
  virtual void OnLButtonUp(Point pt, MouseEvent& event);
  virtual void OnRButtonDown(Point pt, MouseEvent& event);
  virtual void OnRButtonUp(Point pt, MouseEvent& event);
  virtual void OnLButtonDbClk(Point pt, MouseEvent& event);
  virtual void OnChar(KeyEvent& event);
  virtual void OnKeyDown(KeyEvent& event);
  virtual void OnKeyUp(KeyEvent& event);
  // True when a cursor was set; with no child under the point the arrow is.
  virtual bool OnSetCursor(Point pt);
  // Asks the interactive children in order until one answers.
  virtual bool OnUpdateMenu(UpdateMenuEvent& event);
  virtual void OnMenuBarPopup(MenuEvent& event);
  virtual void OnEnterWindow(Point pt, MouseEvent& event);
  virtual bool OnDirectCallback(unsigned int a, unsigned int b, unsigned int c);
  virtual bool AcceptFocus();
  virtual bool ShowFocus();
  virtual void OnLossMouseCapture();
  // True when the message was handled; overrides handle their ids and pass the rest here.
  virtual bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes);
  virtual bool OnDragOver(Point pt);
  virtual bool OnDropFile(Point pt, const wxArrayString& files);
  // A dialog answers true once its end has been requested; the window then drops the messages
  // posted to it. Other sprites never close this way.
  virtual bool IsNeedClose();

  // The interactive child hit by a client point: the last in drawing order that is visible
  // with its ancestors, not removed and holds the point.
  CMessageSprite* GetSpriteUnderCursor(const Point& client) const;
  void SetMouseCapture();
  void ReleaseMouseCapture();
  void Enable(bool enable);
  bool IsEnable() const { return m_bEnable; }
  // A focus group: passes the state down to the remembered interactive child, or to all of
  // them the first time. Not the window's keyboard focus.
  bool Focus(bool b);

  // Any thread: queued through the window and delivered on the user-interface thread while
  // this sprite is still registered. Messages posted from one thread arrive in order.
  void PostMessage(unsigned int nMsg, unsigned long long wParam, long long lParam,
                   CMessageSprite* pSender);
  // Runs ProcessMessage at once on the calling thread, without any check; the result is
  // dropped. For the user-interface thread.
  void SendMessage(unsigned int nMsg, unsigned long long wParam, long long lParam,
                   CMessageSprite* pSender);

  bool m_bFocus = false;
  int m_nFocusChild = -1;
  bool m_bEnable = true;

 private:
  wxSharedPtr<SPRITE_MES> MakeMessage(unsigned int nMsg, unsigned long long wParam,
                                      long long lParam, CMessageSprite* pSender);
};

// A control whose value dialog data exchange reads and writes as text.
class CDialogControl : public CMessageSprite {
 public:
  // Writes the value into a buffer of length characters; the default writes "".
  virtual void GetValueString(wchar_t* buffer, int length, int);
  // The default ignores the text.
  virtual void SetValue(const wchar_t* text);
};
