/*
 * Draws a hue bar with four range handles and an offset marker, and lets the mouse drag them.
 * Drawing derives the bar and handle rectangles from the stored positions, and hit tests and drags
 * then work from those rectangles, so input finds nothing before the first drawing. A move records
 * what lies under the pointer, a press turns that into the drag, further moves adjust positions
 * and ask for a redraw, and the release notifies the parent.
 */
#include "RangeSelector.h"

#include <algorithm>
#include <cstdint>

#include "Application.h"
#include "ColorSpace.h"
#include "RenderWindow.h"

CRangeSelector::CRangeSelector() = default;

bool CRangeSelector::OnCreate() {
  DefaultPosition();
  return true;
}

void CRangeSelector::DefaultPosition() {
  m_nPos[0] = 35000;
  m_nPos[1] = 39000;
  m_nPos[2] = 43000;
  m_nPos[3] = 46000;
}

CPixel8 CRangeSelector::GetPixelColorByPos(int pos) const {
  // Adding 65536 keeps the remainder from going negative: position 1000 with offset 3000 gives hue
  // 63536.
  CPixel16 px(uint16_t((pos - m_nOffset + 65536) % 65536), 65535, 32768, m_bEnable ? 65535 : 20000);
  CColorSpace::HSLToRGB(&px, 1);
  CPixel8 out;
  CColorSpace::PixelToSRGB8(&px, &out, 1);
  return out;
}

void CRangeSelector::SetLocate(int p0, int p1, int p2, int p3, int offset) {
  m_nPos[0] = p0;
  m_nPos[1] = p1;
  m_nPos[2] = p2;
  m_nPos[3] = p3;
  m_nOffset = offset;
}

int CRangeSelector::ScreenToPos(int x) const {
  // A selector of 16 pixels or less has no bar to measure along.
  if (m_rcBar.width <= 0) return m_nMinPos;
  // Not clamped: a column left of the bar gives a value below the minimum. The product is taken in
  // 64 bits because a wide bar could overflow an int.
  return int(m_nMinPos + int64_t(x - m_rcBar.x) * (m_nMaxPos - m_nMinPos) / m_rcBar.width);
}

void CRangeSelector::DrawIndicator(int i) {
  CBasicImageResource& res = g_App.m_ImageRes;
  // The handle's column 7 sits on the position, which is why AdjustDrag adds 7 to get the column
  // back.
  const int x = int(int64_t(m_nPos[i]) * m_rcBar.width / 65535) + m_rcBar.x - 7;
  // Along the bar's last row, as the handles stop at its last column.
  const int y = m_rcBar.LastRow() - 7;
  const int cell = (i == 0 || i == 3) ? 12 : 13;
  if (cell < res.m_listIcons.Size() && res.m_listIcons[cell])
    res.BlendImage(&m_BmpBase, res.m_listIcons[cell], x, y, true, Rect(), Strength());
  // Set even when the icon is absent, so the handle can still be grabbed.
  m_rcHandle[i] = Rect(x, y, 12, 12);
}

bool CRangeSelector::RenderBaseLayer(unsigned int) {
  if (!m_bRedraw) return false;
  if (!m_BmpBase.m_pBuffer) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight), a = Strength();
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, CPixel8());
  res.Rectangle(&m_BmpBase, Rect(7, 7, w - 14, h - 14), CPixel8(230, 230, 230, 255), a);
  // Must be set before the loops and handles below, which measure along it.
  m_rcBar = Rect(8, 8, w - 16, h - 16);
  // The bar's last column and row stay unpainted.
  for (int x = std::max(0, m_rcBar.x); x < std::min(m_rcBar.LastCol(), w); ++x) {
    const CPixel8 c = GetPixelColorByPos(ScreenToPos(x));
    for (int y = std::max(0, m_rcBar.y); y < std::min(m_rcBar.LastRow(), h); ++y) m_BmpBase.PutPixel(x, y, c);
  }
  const int m = m_rcBar.width > 0 ? int(int64_t(m_nOffset) * m_rcBar.width / 65536) + m_rcBar.x : m_rcBar.x;
  if (15 < res.m_listIcons.Size() && res.m_listIcons[15])
    res.BlendImage(&m_BmpBase, res.m_listIcons[15], m - 7, m_rcBar.y - 7, true, Rect(), a);
  res.Rectangle(&m_BmpBase, Rect(m - 6, m_rcBar.y - 8, 11, 2), CPixel8(255, 0, 0, 255), a);
  m_rcHandle[kMarker] = Rect(m - 7, m_rcBar.y - 7, 12, 12);
  // The inner handles are drawn last and so lie on top; HitTest asks them first to match.
  for (int i : {0, 3, 1, 2}) DrawIndicator(i);
  UpdateRectangle(Rect(), true);
  return true;
}

int CRangeSelector::HitTest(Point pt) const {
  for (int i : {2, 1, 0, 3, kMarker})
    if (m_rcHandle[i].Contains(pt)) return i;
  if (m_rcBar.Contains(pt)) {
    const int pos = ScreenToPos(pt.x);
    if (m_nPos[0] < pos && pos < m_nPos[3]) return kWholeRange;
  }
  return kNothing;
}

bool CRangeSelector::AdjustDrag(int x) {
  if (m_rcBar.width <= 0) return false;
  bool changed = false;
  if (m_nDragIndex == kWholeRange) {
    const int span = m_rcHandle[3].x - m_rcHandle[0].x;
    // Measured from the press point rather than the previous move, so rounding does not build up
    // during a drag.
    int left = m_nPressLeft + x - m_ptPress.x;
    left = std::max(left, m_rcBar.x - 7);
    left = std::min(left, m_rcBar.LastCol() - span - 7);
    const int shift = left - m_rcHandle[0].x;
    if (shift != 0) {
      // Rounded up, so that drawing (which rounds down) puts every handle exactly `shift`
      // pixels further: truncating both ways would narrow the range a pixel per drag.
      for (int i = 0; i < 4; ++i) {
        // On a bar 100 pixels wide, column 53 rounds up to 34734, which draws at column 53 again;
        // truncated to 34733 it would draw at 52.
        const int64_t column = m_rcHandle[i].x + 7 + shift - m_rcBar.x;
        const int64_t range = m_nMaxPos - m_nMinPos;
        const int64_t up = column >= 0 ? (column * range + m_rcBar.width - 1) / m_rcBar.width : column * range / m_rcBar.width;
        m_nPos[i] = std::clamp(int(m_nMinPos + up), 0, 65535);
      }
      changed = true;
    }
  } else if (m_nDragIndex == kMarker) {
    const int offset = std::clamp(int(int64_t(x - m_rcBar.x) * 65536 / m_rcBar.width), 0, 65535);
    changed = offset != m_nOffset;
    m_nOffset = offset;
  } else if (m_nDragIndex >= 0 && m_nDragIndex < 4) {
    const int i = m_nDragIndex;
    int pos = int(int64_t(x - m_rcBar.x) * 65535 / m_rcBar.width);
    // The neighbours bound each handle, so the order holds and two may meet: with the default
    // positions, handle 1 stays within 35000 to 43000.
    pos = std::max(pos, i > 0 ? m_nPos[i - 1] : 0);
    pos = std::min(pos, i < 3 ? m_nPos[i + 1] : 65535);
    changed = pos != m_nPos[i];
    m_nPos[i] = pos;
  }
  if (changed) m_bRedraw = true;
  return changed;
}

void CRangeSelector::OnMouseMove(Point pt, MouseEvent& event) {
  if (!m_bEnable) return;
  if (m_nDragIndex != kNothing)
    AdjustDrag(pt.x);
  else
    m_nHoverIndex = HitTest(pt);
  OnSetCursor(pt);
  (void)event;
}

void CRangeSelector::OnLButtonDown(Point pt, MouseEvent&) {
  // The target comes from the last mouse move, not from the press point.
  if (!m_bEnable || m_nDragIndex != kNothing || m_nHoverIndex == kNothing) return;
  SetMouseCapture();
  m_nDragIndex = m_nHoverIndex;
  m_ptPress = pt;
  m_nPressLeft = m_rcHandle[0].x;
}

void CRangeSelector::OnLButtonUp(Point pt, MouseEvent&) {
  if (!m_bEnable) return;
  if (m_nDragIndex != kNothing) {
    // Takes in the release point before the parent is told; the message goes out even if nothing
    // moved.
    AdjustDrag(pt.x);
    if (CMessageSprite* parent = m_pParent ? AsMessageSprite(m_pParent) : nullptr)
      parent->PostMessage(SPM_RANGE_CHANGED, m_nID, 0, this);
  }
  m_nDragIndex = m_nHoverIndex = kNothing;
  ReleaseMouseCapture();
}

// A drag cut short this way keeps the positions reached so far and posts no message.
void CRangeSelector::OnLossMouseCapture() { m_nDragIndex = m_nHoverIndex = kNothing; }

bool CRangeSelector::OnSetCursor(Point) {
  if (!g_pMainWindow) return true;
  // The drag takes precedence, so the cursor keeps its shape when the pointer strays off the
  // handle.
  const int what = m_nDragIndex != kNothing ? m_nDragIndex : m_nHoverIndex;
  g_pMainWindow->SetCursorKind(what == kNothing ? CursorKind::Arrow
                               : what == kWholeRange ? CursorKind::SizeWE
                                                     : CursorKind::Hand);
  return true;
}
