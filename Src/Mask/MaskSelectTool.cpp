#include "MaskSelectTool.h"

bool CMaskSelectTool::OnEnterTool() {
  m_bSelecting = false;
  return true;
}

void CMaskSelectTool::OnLeaveTool() {
  if (m_bSelecting) EndSelection();
}

void CMaskSelectTool::EndSelection() {
  m_bSelecting = false;
  ReleaseMouseCapture();
}

void CMaskSelectTool::BeginSelection() {
  m_bSelecting = true;
  m_SelMask.Free();
  SetMouseCapture();
}
