/*
 * Turns a brush stroke into mask alpha, painted in or erased. UpdateStatus takes the direction
 * from Shift between strokes, ProcessMessage toggles the two options, and OnUpdateImage hands the
 * direction and the restore option to FreePaintDab. Each dab is computed from the stroke's
 * snapshot, so running it again over a pixel does not add up. OnPaintEnd then relaxes the edge if
 * the smart edge is on.
 */
#include "MaskFreePaint.h"

#include <cwchar>
#include <iterator>

#include <wx/defs.h>

#include "Application.h"
#include "MaskDoc.h"
#include "MaskSmartEdge.h"
#include "MaskView.h"
#include "RenderWindow.h"

namespace {
constexpr int kPaintCursor = 14, kEraseCursor = 15;
}  // namespace

CMaskFreePaint::CMaskFreePaint() { std::wcsncpy(m_szSettingName, L"MaskPaintTool", std::size(m_szSettingName) - 1); }

bool CMaskFreePaint::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) {
  if (!CMaskPaintTool::Create(nID, pIcon, pName)) return false;
  // Both pictures must be there, since the items below use index 0 and 1.
  if (!m_CheckImages.Create(g_App.m_ImageRes.GetResourcePath(L"checkbox.png"), 20) || m_CheckImages.Size() < 2)
    return false;
  m_bRestoreColor = true;
  m_bSmartEdge = false;
  return m_OptionPanel.AddItem(kRestoreItem, Rect(120, 2, 170, 36), 1, Str(L"recovorgcolor"), nullptr,
                               m_CheckImages[1]) &&
         m_OptionPanel.AddItem(kSmartEdgeItem, Rect(290, 2, 170, 36), 1, Str(L"smartedge"), nullptr,
                               m_CheckImages[0]);
}

bool CMaskFreePaint::OnEnterTool() {
  m_bPaintIn = true;
  return CMaskPaintTool::OnEnterTool();
}

void CMaskFreePaint::UpdateStatus() {
  // Shift pressed or released in mid-stroke leaves the stroke's direction as it is.
  if (m_bPainting) return;
  const CRenderWindow* wnd = m_pView->GetTopWnd();
  m_bPaintIn = !(wnd && wnd->IsKeyDown(WXK_SHIFT));
  OnSetCursor();
}

bool CMaskFreePaint::OnKeyStateChanged(KeyEvent&) {
  UpdateStatus();
  return true;
}

void CMaskFreePaint::OnSetCursor() { SetCursor(m_bPaintIn ? kPaintCursor : kEraseCursor); }

void CMaskFreePaint::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED) {
    if (pMes->wParam == kSmartEdgeItem) {
      m_bSmartEdge = !m_bSmartEdge;
      m_OptionPanel.SetItemIcon(kSmartEdgeItem, m_CheckImages[m_bSmartEdge ? 1 : 0]);
    } else if (pMes->wParam == kRestoreItem) {
      m_bRestoreColor = !m_bRestoreColor;
      m_OptionPanel.SetItemIcon(kRestoreItem, m_CheckImages[m_bRestoreColor ? 1 : 0]);
    }
  }
  CMaskPaintTool::ProcessMessage(pMes);
}

void FreePaintDab(const CChannel8& coverage, const CTarnholtImage16& snapshot, const CTarnholtImage16& source,
                  bool bPaintIn, bool bRestoreColor, Rect box, CTarnholtImage16* image) {
  const auto paint = [&](int a, const CPixel16& t, const CPixel16& s, CPixel16& w) {
    if (!bPaintIn) {
      // Coverage 128 takes a snapshot alpha of 65535 to 32639; the colours stay.
      w.a = uint16_t(t.a * (255 - a) / 255);
      return;
    }
    w.a = uint16_t((t.a * (255 - a) + a * 65535) / 255);
    if (bRestoreColor) {
      // The colour follows the new alpha, not the coverage: over alpha 0, coverage 128 gives alpha
      // 32896 and h 128, about half the source's colour, while a pixel already opaque gets it in
      // full at any coverage.
      const int h = w.a >> 8;
      w.r = uint16_t((h * s.r + t.r * (255 - h)) / 255);
      w.g = uint16_t((h * s.g + t.g * (255 - h)) / 255);
      w.b = uint16_t((h * s.b + t.b * (255 - h)) / 255);
    }
  };
  ForEachCoveredPixel(coverage, snapshot, source, box, image, paint);
}

void CMaskFreePaint::OnUpdateImage() {
  // Only the stroke's box holds coverage.
  if (m_Snapshot.m_nTotalPixel == m_pDoc->m_Image.m_nTotalPixel && m_StrokeMask.m_pBuffer)
    FreePaintDab(m_StrokeMask, m_Snapshot, m_pDoc->m_OrgImage, m_bPaintIn, m_bRestoreColor, m_rcStroke, &m_pDoc->m_Image);
  m_pDoc->SetContentChangedFlag();
}

void CMaskFreePaint::OnPaintEnd() {
  UpdateStatus();
  if (!m_bSmartEdge) return;
  // Works from the finished stroke's coverage and box, after the last dab, so the view has to be
  // told again.
  RelaxMaskEdge(m_pDoc, m_StrokeMask, m_rcStroke);
  m_pDoc->SetContentChangedFlag();
}
