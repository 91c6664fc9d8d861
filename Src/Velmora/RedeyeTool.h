#pragma once
// The red-eye tool: the brush marks an area with a half-strength green tint, and when the
// stroke ends the red pupils inside it turn dark (the red-eye filter, under the progress box).
// Each corrected stroke is one undo step; a failed or cancelled run leaves the layer as it was.
#include "PaintTool.h"

class CRedeyeTool : public CPaintTool {
 public:
  CRedeyeTool();

  void OnUpdateImage() override;
  // Takes the tint away, then runs the filter on the layer inside the stroke.
  void OnPaintEnd() override;
  void OnSaveHistory() override;
};
