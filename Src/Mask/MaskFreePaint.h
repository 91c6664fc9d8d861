#pragma once
// The plain mask brush of the general tool panel: a stroke paints the mask in, or erases it
// when Shift is held as the stroke starts. Painting in can bring back the source's colours of
// what becomes opaque, and the smart edge relaxes the stroke's edge when it ends.
// User-interface thread, except OnRender (the base's).
#include "ImageList.h"
#include "MaskPaintTool.h"

class CMaskFreePaint : public CMaskPaintTool {
 public:
  static constexpr unsigned int kRestoreItem = 30002, kSmartEdgeItem = 30003;

  CMaskFreePaint();

  bool OnKeyStateChanged(KeyEvent& event) override;
  // Paints in until Shift says otherwise.
  bool OnEnterTool() override;
  void ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) override;
  void OnUpdateImage() override;
  void OnPaintEnd() override;
  void OnSetCursor() override;
  // Between strokes only: erasing while Shift is held, then the cursor.
  void UpdateStatus();

  bool m_bPaintIn = true;
  bool m_bRestoreColor = true;
  bool m_bSmartEdge = false;
  CTarnholtImageList m_CheckImages;  // "checkbox.png": 0 off, 1 on
};

// One dab of the brush over box: from the stroke's snapshot and coverage, the working alpha
// painted in (with the source's colours when restoring) or erased.
void FreePaintDab(const CChannel8& coverage, const CTarnholtImage16& snapshot, const CTarnholtImage16& source,
                  bool bPaintIn, bool bRestoreColor, Rect box, CTarnholtImage16* image);
