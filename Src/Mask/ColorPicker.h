#pragma once
// The chroma-key page's sampling tool: a left click reports the document point under the
// pointer to the page, which samples the key colour there. While it is current the view shows
// the untouched source as the pointer moves, so the colour is picked from the photo itself.
#include "MaskTool.h"

class CColorPicker : public CMaskTool {
 public:
  CColorPicker();

  // SPM_COLOR_PICKED's lParam for a document point, and back: x + y * 65536 as a 32-bit
  // integer widened with its sign. x comes back from the low 16 bits unsigned, so that every
  // column of a photo up to 65535 wide is told apart; y keeps its sign.
  static long long PackPoint(Point q);
  static Point UnpackPoint(long long lParam);

  bool OnButtonDown(bool bLeft, Point pt, MouseEvent& event) override;
  bool OnMouseMove(MouseEvent& event, bool bDown, Point ptPrev, Point pt) override;
  // Gives the view back the show mode the settings panel saved when the picker was chosen.
  void OnLeaveTool() override;
};
