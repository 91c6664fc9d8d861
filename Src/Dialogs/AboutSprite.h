#pragma once
// The about box: the about picture with one line of text and the program's version, shown above everything in a nested
// event loop until a click or a key. Input during its first moments is ignored, so that the
// click that opened it, or a key still held, does not close it at once.
#include <cstdint>
#include <string>

#include "PopupSprite.h"

class CAboutSprite : public CPopupSprite {
 public:
  static constexpr unsigned int kID = 9999;
  static constexpr int kZOrder = 170;
  // Clicks and keys count only this many render-clock milliseconds after it appears.
  static constexpr unsigned int kGuardMs = 200;
  // Where the text line ends on the right and where its top lies, in the picture.
  static constexpr int kTextRight = 529, kTextTop = 279;

  CAboutSprite();

  // Loads the picture (false without it, so no box appears), renders the text and takes the
  // picture's size, centred in the main window.
  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  void OnChar(KeyEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool AcceptFocus() override { return true; }

  // Shows the box and returns once it has been closed and taken down.
  void Popup();

  CTarnholtImage8 m_imgAbout;
  std::wstring m_strText;  // the line shown, version included
  CTarnholtImage8 m_imgText;
  uint32_t m_nShowTime = 0;  // render tick when it appeared
  bool m_bClose = false;

 private:
  void CloseAfterGuard();
};

// What the main window's about command runs: the box, created and shown until it is closed.
// False when it cannot appear (no main window, no picture).
bool ShowAboutBox();
