#pragma once
// The root of the sprite tree: the window's own frame and title, the four system buttons at
// the top-right corner, moving the window by its title strip, resizing it by its borders and
// maximising it by a double-click on the title. Every other top-level sprite of the main
// window is its child. User-interface thread, apart from the render step.
#include "MessageSprite.h"
#include "RenderWindow.h"
#include "SButton.h"

class CFrame : public CMessageSprite {
 public:
  // The border zones: row * 4 + column of the 3 x 3 grid a point falls in (kBorder pixels
  // wide at each edge), and the title strip, the middle column's top kTitleHeight pixels.
  static constexpr int kZoneTitle = 3, kZoneInside = 5;
  static constexpr int kBorder = 8, kTitleHeight = 32;
  // The children cover the frame's canvas below this strip and inside the side borders.
  static constexpr int kInnerTop = 64;
  static constexpr int kButtonSide = 25;
  // The button ids, which are also what their clicks say.
  enum { kHelpCommand = 0, kFullScreenID = 1, kMinimizeID = 2, kMaximizeID = 3, kCloseID = 4 };

  // The zone of a point of a frame of that size, before the title strip is told apart.
  static int HitZone(Size frame, Point pt);
  // The resize cursor of a border zone; false for the title and the inside.
  static bool ZoneCursor(int zone, CursorKind* kind);

  bool OnCreate() override;
  void MoveSprite(int x, int y, int width, int height) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  // Only the border and the title strip of the canvas are merged: false for a block wholly
  // inside the area the children cover, and when there is no canvas.
  bool InValidRectangle(Rect block) override;
  bool RenderBaseLayer(unsigned int tick) override;
  void Free(bool bFlag) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnEnterWindow(Point pt, MouseEvent& event) override;
  // The buttons' clicks: help, full screen, minimise, maximise, close.
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // The buttons' look for full screen: the restore icon and the other three hidden, or back.
  // The next move places them.
  void FullScreen(bool on);

  CTarnholtImage8 m_imgTitle;
  CSButton m_btnClose;
  CSButton m_btnMaximize;
  CSButton m_btnMinimize;
  CSButton m_btnFullScreen;
  int m_nHitZone = kZoneInside;  // where the last cursor request found the pointer
  bool m_bTracking = false;      // a press outside the buttons is being dragged
  bool m_bFullScreen = false;    // as the full-screen button last switched it
  Point m_ptDown;                // the press, in frame coordinates
  Point m_ptLastMouse;           // the drag's last pointer position, on the screen

 private:
  void EndTracking();
  // The drag step when the frame moves the window itself: the window rectangle for the
  // pointer at m on the screen.
  Rect DraggedWindowRect(Point m) const;
};
