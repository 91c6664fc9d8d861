#pragma once
// The hue range of the chroma-key panel: a bar centred on the sampled backdrop's hue, spanning
// 10000 hue steps either side, whose upper half shows the hues and whose lower half shows how
// strongly the key takes each one (black at the sample's hue). Two tags under the bar set how
// far the key reaches below and above that hue; the parent hears the two spreads when a drag
// ends (SPM_VALUE_CHANGED, wParam left, lParam right). While the sample is too grey to key on,
// the bar is flat light grey and the control takes no input.
//
// Mouse handlers and SetSampleColor on the user-interface thread; the drawing on the render
// thread. Everything the drawing reads or writes is guarded by the sprite lock.
#include "MessageSprite.h"
#include "Pixel.h"
#include "Rect.h"

class CSChromeRange : public CMessageSprite {
 public:
  static constexpr int kMinValue = 500, kMaxValue = 10000;
  static constexpr int kFirstLeft = 5000, kFirstRight = 3333;
  // Rows under the bar that hold the tags.
  static constexpr int kTagRows = 12;
  // The tag's icon in the shared control icons.
  static constexpr int kTagIcon = 13;

  CSChromeRange();
  ~CSChromeRange() override;

  // The spreads stay as they are.
  void SetSampleColor(CPixel16 colour);
  int GetLeftValue() const { return m_nLeftValue; }
  int GetRightValue() const { return m_nRightValue; }
  // A tag's column: 0 the left tag, 1 the right one.
  int GetTagPos(int tag) const;

  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  // A drag the capture was taken from ends as a release would end it.
  void OnLossMouseCapture() override;

  // The bar and the tags on the canvas; the tags' hit rectangles follow. Under the sprite lock.
  void DrawHueRange();

  CPixel16 m_SampleHSL = CPixel16(0, 0, 0, 0);  // hue in red, saturation in green, lightness in blue
  CPixel16 m_SampleColor = CPixel16(0, 0, 0, 0);
  int m_nLeftValue = kFirstLeft;
  int m_nRightValue = kFirstRight;
  Rect m_rcLeftTag;
  Rect m_rcRightTag;
  int m_nHoverTag = -1;  // under the pointer, or being dragged: -1 none, 0 left, 1 right
  bool m_bDragging = false;

 private:
  bool HasKeyColour() const;
  // Clears the drag and tells the parent the spreads.
  void EndDrag();
};
