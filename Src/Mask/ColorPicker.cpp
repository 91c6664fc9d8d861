#include "ColorPicker.h"

#include <cstdint>

#include "BlueMaskPage.h"
#include "MaskView.h"

namespace {
constexpr int kPickerCursor = 16;
}

CColorPicker::CColorPicker() { m_bShowSourceOnMove = true; }

long long CColorPicker::PackPoint(Point q) {
  // Wraps as the 32-bit sum does, without the overflow being undefined.
  return int32_t(uint32_t(q.x) + uint32_t(q.y) * 65536u);
}

Point CColorPicker::UnpackPoint(long long lParam) {
  // The low half is x; y is what remains, in whole steps of 65536. A point left of the image
  // comes back past its right edge, where the page ignores it as it ignores the left.
  const int32_t packed = int32_t(lParam);
  const int x = int(uint32_t(packed) & 0xFFFF);
  return Point(x, int((int64_t(packed) - x) / 65536));
}

bool CColorPicker::OnButtonDown(bool bLeft, Point pt, MouseEvent&) {
  if (bLeft && m_pView && m_pView->m_pPage)
    m_pView->m_pPage->PostMessage(SPM_COLOR_PICKED, 0, PackPoint(ScreenToLogic(pt)), nullptr);
  return true;
}

bool CColorPicker::OnMouseMove(MouseEvent&, bool, Point, Point) {
  SetCursor(kPickerCursor);
  return true;
}

void CColorPicker::OnLeaveTool() {
  const auto* page = m_pView ? dynamic_cast<CBlueMaskPage*>(m_pView->m_pPage) : nullptr;
  if (page) m_pView->SetShowMode(page->m_ParamPage.m_nSavedShowMode);
}
