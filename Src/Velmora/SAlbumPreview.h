#pragma once
// The album's full-size preview: one photo of the list over the whole album page on a
// translucent black backdrop. It grows out of the photo's thumbnail, steps through the list by
// clicks on the photo's sides, swipes, the arrow keys and the horizontal wheel with a
// cross-fade, zooms with the wheel and drags while zoomed in, and closes with a fade.
// User-interface thread, apart from the render step, which reads the photo, the snapshots and
// the rectangles under the sprite lock.
#include <functional>
#include <string>
#include <vector>

#include "ZoomableView.h"

class CSAlbumPreview : public CZoomableView {
 public:
  static constexpr size_t kPathLength = 1024;
  // Animation states.
  static constexpr int kShowing = 0, kPopping = 1, kFading = 2, kFadeDone = 98, kPreparing = 99;
  // Pointer zones.
  static constexpr int kZoneOutside = -1, kZonePrevious = 0, kZoneNext = 1, kZoneDrag = 10, kZoneWhole = 11,
                       kZoneUnknown = 99;
  // The pop-up's steps and the pause before the preview goes, in ms.
  static constexpr int kPopupSteps = 9;
  static constexpr unsigned int kStepMs = 50;
  // A release this close to its press is a click; one farther than the swipe distance steps.
  static constexpr int kClickDistance = 5, kSwipeDistance = 80;
  static constexpr int kFadeSteps = 4;

  CSAlbumPreview();
  ~CSAlbumPreview() override;

  void ResetItems();
  // A path that does not fit is refused.
  void AddItem(const wchar_t* path);
  // The first photo of exactly that path becomes current (none: the index stays), then the
  // current photo is loaded under the wait cursor.
  void SetCurItem(const wchar_t* path);
  // The current photo into the photo image: decoded outside the sprite lock and swapped in
  // under it, so that the render thread never waits for a decode. A file that cannot be read
  // becomes a picture that says so (m_bUnreadable). False for an index outside the list, or
  // when not even that picture can be made; the photo shown before stays then.
  bool LoadPreview();
  // Where the current photo shows inside an area: at its own size, centred, when it is
  // smaller, else fitted keeping its proportions; the area less 1 pixel each side.
  Rect CaculateBestFitRect(Rect area) const;
  // Shows the preview over area, growing the photo from from to to in nine steps of the
  // window's timer; input is taken after the last one.
  void PopupAnimation(Rect from, Rect to, Rect area);
  // Fades the photo out and hides the preview a step later.
  void HideMe();
  // Hides the preview now, a pop-up under way too, without the fade: its page leaves the
  // screen, and a preview nobody sees must not keep the pointer, the keys or the close request.
  void CloseAtOnce();
  // The next or previous photo, wrapping round, with a cross-fade; nothing for a single
  // photo, or when the new one cannot be read.
  void ChangePhoto(bool next);
  // One cross-fade step onto the canvas; after the last, the new photo is drawn normally.
  void BlockBlending();
  // The shown part of the photo, resampled, centred on the backdrop of canvas at the on-screen
  // photo rectangle.
  void DrawBitmap(CTarnholtImage8* canvas);

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  bool RenderBaseLayer(unsigned int tick) override;
  void OnHorizontalWheel(Point pt, short delta) override;
  void OnMouseWheel(Point pt, short delta) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool OnSetCursor(Point pt) override;
  bool AcceptFocus() override { return true; }
  void OnLossMouseCapture() override;
  bool HasBitmap() override;
  bool ZoomCheck() override;
  void CaculateRect(Point ptSrcTopLeft) override;
  bool Zoom(bool bIn, Point pt) override;

  int GetCurIndex() const { return m_nCurIndex; }
  const std::vector<std::wstring>& GetItems() const { return m_rgItems; }
  int GetZone() const { return m_nZone; }
  // The animation state, which the render step moves on.
  int GetState();
  // Takes input: shown, popped up and not closing.
  bool IsInteractive() const;

  // Decodes a photo file for viewing; tests replace it to hold a decode back or make it fail.
  static std::function<bool(const wchar_t* path, CTarnholtImage8* image)>& PreviewDecoder();
  // The picture shown for a file that cannot be read: its name and that it cannot be read.
  static bool UnreadablePicture(const wchar_t* path, CTarnholtImage8* picture);
  // Step i of the pop-up: each edge of the rectangle from from toward to by (i / 8) cubed, in
  // 256ths; *strength gets the weight. Step 8 is to.
  static Rect PopupStepRect(Rect from, Rect to, int step, int* strength);

  // Under the sprite lock: the photo as loaded, the two frames of a cross-fade and the pop-up's
  // rectangle and strength, read by the render step.
  CTarnholtImage8 m_Photo;
  bool m_bUnreadable = false;  // m_Photo says that the current file cannot be read
  CTarnholtImage8 m_OldFrame;
  CTarnholtImage8 m_NewFrame;
  int m_nFadeStep = 0;
  Rect m_rcPopup;
  int m_nPopupStrength = 0;

 private:
  // The on-screen rectangle of the shown part at the current ratio, centred in the view.
  Rect PhotoRect() const;
  void PopupStep(unsigned int serial, Rect from, Rect to, int i);
  void FinishPopup(unsigned int serial);
  void ClosePreview();

  std::vector<std::wstring> m_rgItems;
  int m_nCurIndex = 0;
  Point m_ptDragStart;  // the photo point grabbed, in photo pixels
  int m_nZone = kZoneUnknown;
  bool m_bDragging = false;
  bool m_bPressed = false;
  Point m_ptPress;
  bool m_bPopping = false;
  bool m_bClosing = false;
  // Counts pop-ups and closings, so that a step of the timer meant for an earlier one does
  // nothing.
  unsigned int m_nSerial = 0;
  // What had the keyboard before the preview took it, given back when it closes.
  CMessageSprite* m_pFocusBefore = nullptr;
  unsigned int m_nFocusBeforeID = 0;
};
