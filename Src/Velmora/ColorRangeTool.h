#pragma once
// Selection by colour: its activation runs the colour-range dialog and never stays.
#include <functional>

#include "Tool.h"

class CColorRangeTool : public CTool {
 public:
  // Runs the dialog on the current document; false, always: the dialog was the whole tool.
  bool OnEnterTool() override;
};

// The select-by-colour dialog, installed by the dialogs; empty, nothing opens.
std::function<void()>& SelectByColorDialog();
