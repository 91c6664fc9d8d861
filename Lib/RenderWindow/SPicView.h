#pragma once
// The zoomable picture of the filter dialogs and previews: one borrowed 8- or 16-bit picture
// under a head strip with a tool bar (zoom in, zoom out, real size, best fit), the picture's
// name and a ratio label that opens a zoom menu. A navigator with a thumbnail shows while less
// than half the picture is visible. Every change of ratio or visible part goes to the parent as
// SPM_PICVIEW_STATUS; in click-feedback mode a click reports the picture point.
#include <atomic>
#include <optional>
#include <utility>

#include "RenderWindow.h"
#include "SMenu.h"
#include "SToolBar.h"
#include "ZoomableView.h"

class CSPicView : public CZoomableView {
 public:
  // Status messages: wParam.
  static constexpr unsigned long long kStatusView = 0, kStatusClick = 1, kStatusDragEnd = 10;
  static constexpr unsigned int kToolBarId = 1, kMenuId = 100;
  // Head strip height and the navigator's box side.
  static constexpr int kHead = 35, kNavigator = 150;

  CSPicView();
  ~CSPicView() override;

  // A picture with pixels replaces the shown one (of either kind); null or empty clears only
  // the pointer of its own kind. The picture stays the caller's.
  void SetBitmap(CTarnholtImage8* pImage, const wchar_t* pName, bool bBestFit);
  void SetBitmap(CTarnholtImage16* pImage, const wchar_t* pName, bool bBestFit);
  CTarnholtImage8* GetBitmap8() const { return m_pBitmap8; }
  // The lock a writer on another thread holds for as long as it writes the shown picture
  // (null: none writes it while it is shown; writers on this thread take the sprite lock). The
  // render step draws under it; while a writer holds it, the canvas keeps the picture as drawn
  // last and a later frame draws it again.
  void SetPictureLock(wxCriticalSection* pLock);
  void SetClickFeedbackMode(bool b) { m_bClickFeedback = b; }
  void SetDefaultCursor(CursorKind kind) { m_cursorDefault = kind; }
  // Takes over another view's ratio and visible part, posting nothing, so that views kept in
  // step do not echo each other.
  void CopyStatusFromOtherView(CSPicView* pOther);
  void UpdateRatioBmp() { m_bUpdateRatioBmp = true; }

  void MoveSprite(const Rect& rect) override;
  using CZoomableView::MoveSprite;
  Rect GetFocusRectangle() override;
  bool OnCreate() override;
  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool OnSetCursor(Point pt) override;
  bool AcceptFocus() override { return true; }
  bool ShowFocus() override { return false; }
  void OnLossMouseCapture() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool HasBitmap() override;
  void CaculateRect(Point ptSrcTopLeft) override;
  bool SetRatio(double dRatio) override;
  bool Zoom(bool bIn, Point ptSrc) override;
  bool FindBestFit() override;

  virtual void DrawBitmap();

  // The rectangles and the ratio, for the owner and the tests.
  Rect GetRectDraw() const { return m_rectDraw; }
  Rect GetRectSrc() const { return m_rectSrc; }
  Rect GetRectNav() const { return m_rectNav; }
  Rect GetRectRatio() const { return m_rectRatio; }

  CTarnholtImage8* m_pBitmap8 = nullptr;    // borrowed
  wchar_t m_szName[64] = {};
  CTarnholtImage16* m_pBitmap16 = nullptr;  // borrowed
  // Where the render step drew the navigator and the ratio label; under the sprite lock.
  Rect m_rectNav;
  Rect m_rectRatio;
  bool m_bRedrawBitmap = false;
  CSMenu m_menuZoom;
  CTarnholtImage8 m_bmpRatio;
  CTarnholtImage8 m_bmpName;
  Point m_ptDown;
  std::optional<CursorKind> m_cursorDefault;
  bool m_bClickFeedback = false;
  CSToolBar m_toolBar;
  Point m_ptDragSrc;
  std::atomic<bool> m_bUpdateRatioBmp{false};  // set on the user-interface thread
  wxCriticalSection* m_pPictureLock = nullptr;  // borrowed; set under the sprite lock
  bool m_bPictureWaited = false;                // render thread: a frame found the picture locked

 private:
  // The navigator's and the ratio label's rectangles as the render step last drew them.
  std::pair<Rect, Rect> DrawnRects();
  // The requested kind's picture (eight: the 8-bit one) with its name.
  void SetPicture(CTarnholtImage8* p8, CTarnholtImage16* p16, bool eight, const wchar_t* pName, bool bBestFit);
  // The render step with the picture readable.
  bool RenderView();
  // Posts a status message to an interactive parent.
  void PostStatus(unsigned long long wParam, long long lParam);
  void AfterZoom(bool changed);
  void ZoomAtCentre(bool bIn);
  void BuildRatioBmp();
  void DrawName();
  void DrawNavigator();
  void NavigatorClick(Point pt);
  void ShowZoomMenu();
  // The navigator box's inner size for the current picture.
  Size NavigatorSize() const;
  bool IsWholePicture() const {
    return m_rectSrc == Rect(0, 0, int(m_nSrcWidth), int(m_nSrcHeight));
  }
};
