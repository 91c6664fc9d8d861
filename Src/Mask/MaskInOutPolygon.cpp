/*
 * Turns mouse presses into an outline and merges the filled area into one of the document's mask
 * channels. Presses build up m_rgPoints through the base tool; EndSelection fills them into
 * m_SelMask, and ApplyMask combines that plane with channel m_nChannel and records a history step.
 * Only after that may a matting run start, so it works on the updated channels. m_bFreehand has to
 * be set before BeginSelection, which reads it to decide on the zoom lock.
 */
#include "MaskInOutPolygon.h"

#include "Application.h"
#include "GlobalData.h"
#include "InOutMaskPage.h"
#include "MaskDoc.h"
#include "MaskHistory.h"
#include "MaskView.h"

namespace {
constexpr int kClosingCursor = 3;
constexpr const wchar_t* kSection = L"Mask";
constexpr const wchar_t* kAutoApplyKey = L"InOutTrimapAutoApply";
}  // namespace

CMaskInOutPolygon::CMaskInOutPolygon() { m_bShowSourceOnMove = true; }

bool CMaskInOutPolygon::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) {
  CMaskTool::Create(nID, pIcon, pName);
  // UpdateButton indexes images 0 and 1, so a strip with fewer than two is refused here.
  if (!m_CheckImages.Create(g_App.m_ImageRes.GetResourcePath(L"checkbox.png"), 20) || m_CheckImages.Size() < 2)
    return false;
  if (!m_OptionPanel.Create(nullptr, g_pMainWindow, nID + 30000, Rect(0, 0, 600, 40), 5)) return false;
  m_OptionPanel.SetBackground(0);
  if (!m_OptionPanel.AddItem(kAutoApplyItem, Rect(0, 2, 260, 36), 1, Str(L"autoapply"), Str(L"autoapplytip"),
                             m_CheckImages[m_bAutoApply ? 1 : 0]))
    return false;
  m_pOptionPanel = &m_OptionPanel;
  return true;
}

bool CMaskInOutPolygon::OnEnterTool() {
  m_bAutoApply = g_Data.GetProfileInt(kSection, kAutoApplyKey, 1, true) != 0;
  m_nMode = 0;
  UpdateButton();
  return CMaskSelectTool::OnEnterTool();
}

void CMaskInOutPolygon::OnLeaveTool() {
  CMaskSelectTool::OnLeaveTool();
  g_Data.WriteProfileInt(kSection, kAutoApplyKey, m_bAutoApply ? 1 : 0, true);
}

bool CMaskInOutPolygon::CanApply() const {
  const auto& channels = m_pDoc->m_rgpChannels;
  return channels.size() >= 2 && HasPixels(channels[0].get()) && HasPixels(channels[1].get());
}

void CMaskInOutPolygon::UpdateButton() {
  m_OptionPanel.SetItemIcon(kAutoApplyItem, m_CheckImages[m_bAutoApply ? 1 : 0]);
  m_OptionPanel.EnableItem(kAutoApplyItem, CanApply() ? 1 : 0);
}

void CMaskInOutPolygon::SetModeFromKeys(bool bShift, bool bControl) { m_nMode = bShift ? 1 : bControl ? -1 : 0; }

int CMaskInOutPolygon::GetCursorId() const {
  if (m_bNearStart) return kClosingCursor;
  switch (m_nMode) {
    case 1: return m_bFreehand ? 14 : 1;
    case -1: return m_bFreehand ? 0 : 2;
    default: return m_bFreehand ? 13 : 0;
  }
}

void CMaskInOutPolygon::Drop() {
  CMaskSelectTool::Drop();
  m_pView->SetWheelZoomLock(false);
}

void CMaskInOutPolygon::OnDragStarted() { m_pView->SetWheelZoomLock(true); }

void CMaskInOutPolygon::BeginSelection() {
  // The scale must not change under a freehand line.
  if (m_bFreehand) m_pView->SetWheelZoomLock(true);
  CMaskSelectTool::BeginSelection();
}

void CMaskInOutPolygon::EndSelection() {
  CMaskSelectTool::EndSelection();
  // The tests run in order: fewer than two points skip the fill, and the mask is cleared first so
  // that nothing of an earlier outline is merged again.
  if (m_rgPoints.size() >= 2 && ClearSelMask() && FillOutline(m_rgPoints)) ApplyMask(&m_SelMask);
  SetPoints({});
  m_pView->SetWheelZoomLock(false);
  SetRedrawFlag();
  UpdateButton();
  if (CanApply() && m_bAutoApply) {
    if (auto* page = dynamic_cast<CInOutMaskPage*>(m_pView->m_pPage)) page->OnMatting(false);
  }
}

void CMaskInOutPolygon::ApplyMask(CChannel8* pMask) {
  auto& channels = m_pDoc->m_rgpChannels;
  if (m_nChannel < 0 || size_t(m_nChannel) >= channels.size()) return;
  wxSharedPtr<CChannel8>& slot = channels[size_t(m_nChannel)];
  if (!slot) slot = wxSharedPtr<CChannel8>(new CChannel8);
  CChannel8& channel = *slot;
  // A channel without a buffer has nothing to combine with, so the mask is copied whatever the
  // mode. If the copy fails, the method returns before the changed flag is set or a step recorded.
  if (!channel.m_pBuffer || m_nMode == 0) {
    if (!channel.DuplicateFrom(pMask)) return;
  } else if (m_nMode == 1) {
    channel += pMask;
  } else {
    channel -= pMask;
  }
  m_pDoc->SetContentChangedFlag();
  if (auto* page = dynamic_cast<CInOutMaskPage*>(m_pView->m_pPage)) page->m_ParamPage.UpdateInterface();
  // Backup reads the channel from the document, so it must come after the combination.
  if (CMaskHistory* history = m_pView->m_pHistory)
    history->Backup(3, Str(L"polygon"), unsigned(m_nChannel), nullptr);
}

bool CMaskInOutPolygon::OnButtonDown(bool bLeft, Point pt, MouseEvent&) {
  const Point q = ScreenToLogic(pt);
  if (bLeft) {
    // Read before BeginSelection, so that only the press that opens the outline reaches
    // NotePolygonPress.
    const bool starts = !m_bSelecting;
    if (starts) {
      m_bFreehand = false;
      BeginSelection();
    }
    ClickCorner(q);
    if (starts) NotePolygonPress(pt);
    SetRedrawFlag();
    return true;
  }
  // A right press during an outline takes back the last corner: three corners become two, and
  // removing the only one abandons the outline.
  if (m_bSelecting && !m_rgPoints.empty()) {
    {
      // OnRender may run on another thread, so the points change under the lock, which is released
      // before Drop is called.
      CSpriteLock lock(m_pView);
      m_rgPoints.pop_back();
    }
    if (m_rgPoints.empty()) Drop();
    SetRedrawFlag();
    return true;
  }
  m_bFreehand = true;
  BeginSelection();
  UpdateCursor();
  return true;
}

bool CMaskInOutPolygon::OnButtonUp(bool bLeft, Point, MouseEvent&) {
  // A left release that ends no drag leaves the outline open, so further corners can be clicked.
  if (bLeft && EndDrag()) return true;
  if (!bLeft && m_bFreehand) {
    EndSelection();
    m_bFreehand = false;
    UpdateCursor();
  }
  m_bFreehand = false;
  return true;
}

bool CMaskInOutPolygon::OnDbClick(bool bLeft, Point, MouseEvent&) {
  if (bLeft && !m_rgPoints.empty()) EndSelection();
  return true;
}

void CMaskInOutPolygon::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->wParam == kAutoApplyItem) {
    m_bAutoApply = !m_bAutoApply;
    UpdateButton();
  }
  // The base receives the message even when the checkbox has already handled it.
  CMaskSelectTool::ProcessMessage(pMes);
}
