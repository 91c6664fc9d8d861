#pragma once
// The numeric slider of the adjustment dialogs: a 20-pixel-high control with a minus button,
// a track with a knob, a plus button and a number button showing the value with its unit. The
// value is an integer in a range, divided by a scale for fractional values. Changes made by
// the user go to the parent as SPM_VALUE_CHANGED (raw value, scale); a click on the number
// asks for a typed value.
#include "PopupSprite.h"
#include "SButton.h"

// Reads a plain number ("2.5", "-1") or a fraction ("1/250"): false for an empty text, one
// that starts with a letter, a denominator of 0 or a result that is not finite.
bool CheckRational(const wchar_t* text, double* out);

class CSliderSprite : public CMoveOverSprite {
 public:
  static constexpr int kHeight = 20;
  // The number button's longest typed text.
  static constexpr int kInputChars = 31;
  // The number button's width, unless its text needs more.
  static constexpr int kNumberWidth = 35;

  CSliderSprite();
  ~CSliderSprite() override;

  // Stored as given, nothing posted; a scale below 1 is taken as 1. A unit of 7 or more
  // characters is shortened.
  void SetRange(int min, int max, int value, int scale, const wchar_t* unit);
  double GetValue() const { return double(m_nValue) / m_nScale; }
  // Rounds half away from zero to a raw value and clamps it to the range. With notify the
  // parent hears the value even when it did not change; without, nothing is posted.
  void SetValue(double value, bool notify);
  int ValueToPos(int raw) const;
  int PosToValue(int x) const;
  // Shown-value units per pixels of track.
  double PixelRatio(int pixels) const;
  // The raw step of keys, wheel and buttons: about one pixel of track, at least 1.
  int Step() const;
  void UpdateNumberBmp();

  bool OnCreate() override;
  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseWheel(Point pt, short delta) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool OnSetCursor(Point pt) override;
  bool AcceptFocus() override { return true; }
  void OnLossMouseCapture() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // The raw value as "%d"; a text sets the raw value it reads.
  void GetValueString(wchar_t* buffer, int length, int) override;
  void SetValue(const wchar_t* text) override;

  // The range and value are drawn by the render thread; changed under the sprite lock.
  int m_nMax = 100;
  int m_nMin = 0;
  int m_nValue = 0;
  int m_nScale = 1;
  wchar_t m_szUnit[8] = {};
  CSButton m_btnPlus;
  CSButton m_btnMinus;
  CSButton m_btnNumber;
  bool m_bDragging = false;
  int m_nDragStartX = 0;
  double m_dDragStartValue = 0;
  // Where values map to pixels (set with the size, on the user-interface thread) and the knob
  // was last drawn (by the render thread), and the number button's width the track leaves room
  // for; guarded by the sprite lock.
  Rect m_rcTrack;
  int m_nNumberWidth = kNumberWidth;
  Rect m_rcKnob;
  CTarnholtImage8 m_bmpBar;      // the track bar at its drawn size
  CTarnholtImage8 m_bmpBarSkin;  // "sliderbar.png"
  CTarnholtImage8 m_bmpKnob;     // "slider.png"

 private:
  // The mapping rectangle for a slider w pixels wide: the bar less 20 pixels at each end.
  Rect TrackFor(int w) const { return Rect(20, 0, w - 50 - m_nNumberWidth, kHeight); }
  // The plus and number buttons at the right end of a slider cx pixels wide.
  void PlaceRightButtons(int cx);
  int KnobWidth() const { return int(m_bmpKnob.m_nWidth); }
  void EndDrag(Point pt);
  // Asks for a typed value and sets it, or shows why it cannot.
  void AskForValue();
};
