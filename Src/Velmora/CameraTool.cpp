#include "CameraTool.h"

#include <cwchar>
#include <iterator>

#include "Application.h"

namespace {
const CPixel8 kMarkerColour(230, 230, 230, 255);
}  // namespace

CCameraTool::CCameraTool() { std::wcsncpy(m_szSettingName, L"CameraTool", std::size(m_szSettingName) - 1); }

bool CCameraTool::OnEnterTool() {
  if (!CPaintTool::OnEnterTool()) return false;
  CViewLock lock(this);
  m_ptOffset = Point(0, 0);
  m_ptSource = Point(-1, -1);
  return true;
}

bool CCameraTool::OnButtonDown(bool bLeft, Point pt, MouseEvent& event) {
  if (!bLeft) {
    {
      CViewLock lock(this);
      m_ptOffset = Point(0, 0);
      m_ptSource = Point(-1, -1);
    }
    SetRedrawFlag();
    return true;
  }
  // The brush paints from wherever the offset puts it once fixed; an offset that works out as
  // (0, 0) copies the layer onto itself and counts as not fixed, so the next click fixes again.
  // A Ctrl+click always takes a new source and paints nothing.
  if (!OffsetFixed() || event.ControlDown()) {
    const Point s = ScreenToLogic(pt);
    if (!HaveSource() || event.ControlDown()) {
      {
        CViewLock lock(this);
        m_ptSource = s;
        m_ptOffset = Point(0, 0);
      }
      SetRedrawFlag();
      return true;
    }
    CViewLock lock(this);
    m_ptOffset = m_ptSource - s;
  }
  return CPaintTool::OnButtonDown(bLeft, pt, event);
}

bool CCameraTool::OnMouseMove(MouseEvent& event, bool bLButton, Point ptPrev, Point pt) {
  {
    CViewLock lock(this);
    m_ptMouse = pt;
  }
  return CPaintTool::OnMouseMove(event, bLButton, ptPrev, pt);
}

void CCameraTool::DrawMarker(CTarnholtImage8* pCanvas, Point centre) {
  const int half = kMarkerSide / 2;
  g_App.m_ImageRes.Round(pCanvas, Rect(centre.x - half, centre.y - half, kMarkerSide - 1, kMarkerSide - 1),
                         kMarkerColour, 10, 0, 255);
}

void CCameraTool::OnRender(CTarnholtImage8* pCanvas, unsigned int tick) {
  if (OffsetFixed()) {
    CPaintTool::OnRender(pCanvas, tick);
    DrawMarker(pCanvas, LogicToScreen(ScreenToLogic(m_ptMouse) + m_ptOffset));
    return;
  }
  if (!pCanvas || !pCanvas->m_pBuffer) return;
  std::fill_n(pCanvas->m_pBuffer, pCanvas->m_nTotalPixel, CPixel8(0, 0, 0, 0));
  if (!HaveSource()) return;
  const Point q = LogicToScreen(m_ptSource);
  DrawMarker(pCanvas, q);
  CBasicImageResource& res = g_App.m_ImageRes;
  res.MoveTo(q);
  res.LineTo(pCanvas, m_ptMouse, kMarkerColour, 10, 0, 255);
}

void CCameraTool::OnUpdateImage() {
  const Point offset = m_ptOffset;
  const CTarnholtImage16& snapshot = m_OrgImage;
  // Read from the snapshot, so a stroke never copies what it painted itself, and a source off
  // the layer (transparent there) leaves the target as it was.
  UpdatePixels([offset, &snapshot](const CPixel16& S, CPixel16& T, int f, int lx, int ly) {
    const CPixel16 K = snapshot.GetPixelWithNull(lx + offset.x, ly + offset.y);
    const int m = K.a * f / 65535;
    T.r = uint16_t(((255 - m) * S.r + K.r * m) / 255);
    T.g = uint16_t(((255 - m) * S.g + K.g * m) / 255);
    T.b = uint16_t(((255 - m) * S.b + K.b * m) / 255);
  });
}

void CCameraTool::OnPaintEnd() { BackupStroke(L"hisCamera"); }

void CCameraTool::OnSaveHistory() { BackupPaintedLayer(L"hisCamera"); }
