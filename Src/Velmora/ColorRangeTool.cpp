#include "ColorRangeTool.h"

std::function<void()>& SelectByColorDialog() {
  static std::function<void()> dialog;
  return dialog;
}

bool CColorRangeTool::OnEnterTool() {
  if (const std::function<void()>& dialog = SelectByColorDialog()) dialog();
  return false;
}
