#pragma once
// The repair tool: the brush marks an area green, and when the stroke ends the area is filled
// from the picture around it (the inpainting filler, under the progress box). Each filled
// stroke is one undo step; a stroke whose capture was lost is dropped, leaving the layer as it
// was.
#include "PaintTool.h"

class CRepairTool : public CPaintTool {
 public:
  CRepairTool();

  // Drops the stroke: the layer goes back to its snapshot, with no fill and no step.
  void OnLossCapture() override;
  void OnUpdateImage() override;
  // Fills the marked area of the snapshot (the layer without the marking) and puts it into the
  // layer; a fill that fails says "smarterasefaild", and one that fails or is cancelled
  // restores the layer.
  void OnPaintEnd() override;
  void OnSaveHistory() override;

  // The stroke is to be dropped instead of filled.
  bool m_bCancel = false;
};
