#pragma once
// The outline of a painting tool's brush, drawn on the view's overlay at the pointer and kept
// for the zoom it was built for, so that a zoom change rebuilds it on the next frame.
#include "Rect.h"
#include "TarnholtImage.h"

class CChannel8;
class CPaintBrush;
class CTool;

class CToolBrushOutline {
 public:
  // Builds the outline of brush at the zoom of owner's view (1 without a view); takes the
  // view's sprite lock unless the caller holds it. A brush too small to outline leaves none.
  void Update(const CChannel8& brush, const CTool& owner, bool bLocked);
  // Rebuilds brush's mask from its numbers aside and puts it in under the view's sprite lock,
  // which the render thread reads it under to rebuild the outline; then Update.
  void UpdateBrush(CPaintBrush& brush, const CTool& owner);
  // Clears canvas, rebuilds the outline when the view's zoom has changed and draws it centred
  // on pt with nStrength (256ths of the brush); nothing is drawn left of the canvas (pt.x <= 0).
  // Under the view's sprite lock, on the render thread.
  void Render(CTarnholtImage8* canvas, const CChannel8& brush, const CTool& owner, Point pt, int nStrength);
  // Drops the outline until the next Update; under the view's sprite lock.
  void Free();

  CTarnholtImage8 m_Image;  // view's sprite lock
  double m_dRatio = -1;     // the zoom m_Image was built for; view's sprite lock
};
