/*
 * Turns a drawn outline into a change of the working image's alpha. Button presses start, extend
 * or shorten the outline; a release, a double click or a corner click can close it through
 * EndSelection, which fills it into m_SelMask and hands over to ApplyMask. That blends the mask
 * into the image, relaxes the edge if asked and then records a history step. The option panel's
 * two switches are read only when an outline is applied.
 */
#include "ModifySelectTool.h"

#include <algorithm>

#include "Application.h"
#include "MaskDoc.h"
#include "MaskHistory.h"
#include "MaskSmartEdge.h"
#include "MaskView.h"

bool CModifySelectTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) {
  CMaskTool::Create(nID, pIcon, pName);
  if (!m_CheckImages.Create(g_App.m_ImageRes.GetResourcePath(L"checkbox.png"), 20) || m_CheckImages.Size() < 2)
    return false;
  if (!m_OptionPanel.Create(nullptr, g_pMainWindow, 30000, Rect(0, 0, 400, 40), 5)) return false;
  m_OptionPanel.SetBackground(0);
  // Both switches start on, matching the ticked icon given to the two items below.
  m_bRestoreColor = m_bSmartEdge = true;
  if (!m_OptionPanel.AddItem(kRestoreItem, Rect(0, 2, 170, 36), 1, Str(L"recovorgcolor"), nullptr, m_CheckImages[1]) ||
      !m_OptionPanel.AddItem(kSmartEdgeItem, Rect(170, 2, 170, 36), 1, Str(L"smartedge"), nullptr, m_CheckImages[1]))
    return false;
  m_pOptionPanel = &m_OptionPanel;
  return true;
}

bool CModifySelectTool::OnEnterTool() {
  CMaskSelectTool::OnEnterTool();
  m_bFreehand = false;
  m_bAdd = true;
  CMaskHistory* history = m_pView->m_pHistory;
  // An empty history first gets a starting entry, so the state before the first outline is on
  // record.
  if (history && history->GetTotalStep() == 0) history->Backup(0, L"start", 0, nullptr);
  return m_Changed.Create(m_pDoc->m_Image.m_nWidth, m_pDoc->m_Image.m_nHeight);
}

void CModifySelectTool::SetModeFromKeys(bool bShift, bool bControl) {
  m_bAdd = bShift;
  m_bFreehand = bControl;
}

int CModifySelectTool::GetCursorId() const {
  // Closeness to the start point outranks the add and freehand cursors.
  if (m_bNearStart) return 3;
  if (m_bAdd) return m_bFreehand ? 14 : 1;
  return m_bFreehand ? 15 : 2;
}

void CModifySelectTool::EndSelection() {
  CMaskSelectTool::EndSelection();
  if (m_rgPoints.size() >= 2) {
    // Without a mask the outline stays, as drawn, until the next one begins.
    if (!ClearSelMask()) return;
    if (FillOutline(m_rgPoints)) ApplyMask();
  }
  SetPoints({});
  SetRedrawFlag();
}

void CModifySelectTool::ApplyMask() {
  CTarnholtImage16& image = m_pDoc->m_Image;
  const CTarnholtImage16& source = m_pDoc->m_OrgImage;
  const int w = int(image.m_nWidth), h = int(image.m_nHeight);
  // One x and y index all the buffers below, so a size mismatch leaves the image untouched.
  if (!m_Changed.m_pBuffer || m_Changed.m_nWidth != image.m_nWidth || m_Changed.m_nHeight != image.m_nHeight) return;
  if (source.m_nWidth != image.m_nWidth || source.m_nHeight != image.m_nHeight) return;
  std::fill_n(m_Changed.m_pBuffer, m_Changed.m_nTotalPixel, uint8_t(0));
  // The step's box starts at the bottom-right corner and takes in every touched pixel.
  int left = w, top = h;
  Rect changedBox;
  for (int y = 0; y < h; ++y) {
    const uint8_t* sel = m_SelMask.GetBuffer(0, uint32_t(y));
    CPixel16* px = image.GetBuffer(0, uint32_t(y));
    const CPixel16* src = source.GetBuffer(0, uint32_t(y));
    uint8_t* changed = m_Changed.GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) {
      const int c = sel[x];
      if (c == 0) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      CPixel16& p = px[x];
      const int old = p.a;
      if (m_bAdd) {
        // Moves alpha toward 65535 by the coverage c: from 0, c = 128 gives 32896.
        p.a = uint16_t((c * 65535 + old * (255 - c)) / 255);
        if (m_bRestoreColor) {
          // The colour weight comes from the new alpha, not from c: a pixel already at 65535 gets
          // k = 255 and takes the source colour whole, even at c = 1.
          const int k = p.a >> 8;
          p.r = uint16_t((src[x].r * k + p.r * (255 - k)) / 255);
          p.g = uint16_t((src[x].g * k + p.g * (255 - k)) / 255);
          p.b = uint16_t((src[x].b * k + p.b * (255 - k)) / 255);
        }
      } else {
        // Only alpha shrinks, the colours stay: 65535 with c = 128 leaves 32639.
        p.a = uint16_t(old * (255 - c) / 255);
      }
      // Compares alpha alone; a pixel with only its colour restored stays out of this map but is
      // inside the step's box.
      if (p.a != old) {
        changed[x] = 255;
        changedBox.Union(Rect(x, y, 1, 1));
      }
    }
  }
  if (m_bSmartEdge && !changedBox.IsEmpty()) RelaxMaskEdge(m_pDoc, m_Changed, changedBox);
  m_pDoc->SetContentChangedFlag();
  // No pixel was covered, so there is no step to record.
  if (left == w) return;
  const Rect step(left, top, w - left, h - top);
  if (CMaskHistory* history = m_pView->m_pHistory) history->Backup(1, Str(L"hisMaskSel"), 0, &step);
}

bool CModifySelectTool::OnButtonDown(bool bLeft, Point pt, MouseEvent&) {
  const Point q = ScreenToLogic(pt);
  // A right press without any points starts afresh, even while selecting.
  if (!m_bSelecting || (!bLeft && m_rgPoints.empty())) {
    m_bFreehand = !bLeft;
    BeginSelection();
    if (bLeft) {
      SetPoints({q});
      NotePolygonPress(pt);
    }
  } else if (!bLeft) {
    // A right press during an outline takes back its last point; taking back the only one drops
    // the outline.
    std::vector<Point> points = m_rgPoints;
    points.pop_back();
    if (points.empty()) Drop();
    else SetPoints(std::move(points));
  } else if (!m_bFreehand) {
    ClickCorner(q);
  }
  SetRedrawFlag();
  return true;
}

bool CModifySelectTool::OnButtonUp(bool bLeft, Point, MouseEvent&) {
  // A left release that ends a drag goes no further; otherwise only a freehand outline closes
  // here, as a polygon waits for more corners.
  if (bLeft && EndDrag()) return true;
  if (m_bSelecting && m_bFreehand) {
    EndSelection();
    m_bFreehand = false;
    if (!bLeft) UpdateCursor();
  }
  return true;
}

bool CModifySelectTool::OnDbClick(bool, Point, MouseEvent&) {
  if (m_bSelecting && !m_rgPoints.empty()) EndSelection();
  return true;
}

void CModifySelectTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED) {
    if (pMes->wParam == kRestoreItem) {
      m_bRestoreColor = !m_bRestoreColor;
      m_OptionPanel.SetItemIcon(kRestoreItem, m_CheckImages[m_bRestoreColor ? 1 : 0]);
    } else if (pMes->wParam == kSmartEdgeItem) {
      m_bSmartEdge = !m_bSmartEdge;
      m_OptionPanel.SetItemIcon(kSmartEdgeItem, m_CheckImages[m_bSmartEdge ? 1 : 0]);
    }
  }
  CMaskSelectTool::ProcessMessage(pMes);
}
