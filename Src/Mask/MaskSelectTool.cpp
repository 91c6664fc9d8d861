#include "MaskSelectTool.h"

#include <algorithm>
#include <cstdlib>

#include "Application.h"
#include "MaskView.h"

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

void CMaskSelectTool::DrawOutline(CTarnholtImage8* pCanvas, const std::vector<Point>& points, Point current) const {
  if (!pCanvas || !pCanvas->m_pBuffer) return;
  std::fill_n(pCanvas->m_pBuffer, pCanvas->m_nTotalPixel, CPixel8(0, 0, 0, 0));
  if (points.empty()) return;
  CBasicImageResource& res = g_App.m_ImageRes;
  const CPixel8 white(255, 255, 255, 255);
  res.MoveTo(LogicToScreen(points.front()));
  for (size_t i = 1; i < points.size(); ++i) res.LineTo(pCanvas, LogicToScreen(points[i]), white, 10, 0, 255);
  res.LineTo(pCanvas, LogicToScreen(current), white, 10, 0, 255);
}

bool CMaskSelectTool::IsNextFreehandPoint(const std::vector<Point>& points, Point q) {
  const Point last = points.empty() ? Point(-1, -1) : points.back();
  return std::abs(q.x - last.x) > 1 || std::abs(q.y - last.y) > 1;
}

bool CMaskSelectTool::IsNearFirstPoint(const std::vector<Point>& points, Point q) const {
  if (points.empty()) return false;
  const int d = std::max(3, int(3 / m_pView->GetRatio()));
  return std::abs(points.front().x - q.x) <= d && std::abs(points.front().y - q.y) <= d;
}
