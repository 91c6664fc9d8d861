#pragma once
// Selection by colour: its activation runs the colour-range dialog and never stays.
#include "Tool.h"

class CColorRangeTool : public CTool {
 public:
  // Runs the select-by-colour dialog on the current edit document; false, always: the dialog
  // was the whole tool.
  bool OnEnterTool() override;
};
