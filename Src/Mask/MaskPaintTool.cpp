/*
 * Paints brush strokes for a mask tool and draws the brush's outline at the pointer. A left press
 * runs StartPaint, moves inside the view add segments through UpdateMask, and a release, a lost
 * capture or a move without the button runs EndPaint. Segments gather weight in m_StrokeMask;
 * m_rcSegment bounds the latest one and m_rcStroke the whole stroke, which is the area EndPaint
 * hands to the history. The user-interface side changes what OnRender reads (outline, pointer,
 * painting flag) under the view's sprite lock.
 */
#include "MaskPaintTool.h"

#include <algorithm>
#include <cmath>

#include <wx/string.h>

#include "Application.h"
#include "BrushOutline.h"
#include "BrushStroke.h"
#include "GlobalData.h"
#include "MaskDoc.h"
#include "MaskHistory.h"
#include "MaskView.h"
#include "RenderWindow.h"

namespace {
constexpr int kIconSize = 35;
constexpr int kCrossCursor = 19;
constexpr double kSameRatio = 0.00001;
constexpr const wchar_t* kSection = L"PaintSettings";

// The settings keys of one tool.
wxString Key(const wchar_t* what, const wchar_t* name) { return wxString(what) + L"_" + wxString(name); }

Rect DocumentRect(const CMaskDoc* doc) { return Rect(0, 0, int(doc->m_Image.m_nWidth), int(doc->m_Image.m_nHeight)); }
}  // namespace

bool CMaskPaintTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) {
  CMaskTool::Create(nID, pIcon, pName);
  if (!m_OptionPanel.Create(nullptr, g_pMainWindow, nID + 30000, Rect(0, 0, 600, 40), 5)) return false;
  m_OptionPanel.SetBackground(0);
  m_Brush.BuildIcon(kIconSize);
  if (!m_OptionPanel.AddItem(kBrushItem, Rect(0, 2, 120, 36), 1, Str(L"setbrushshort"), Str(L"setbrush"),
                             &m_Brush.m_bmpIcon))
    return false;
  // Set only once the panel and its item exist, so a failed creation does not publish a half-made
  // panel.
  m_pOptionPanel = &m_OptionPanel;
  return true;
}

int CMaskPaintTool::GetMaxBrushSize() const {
  const int w = int(m_pDoc->m_Image.m_nWidth), h = int(m_pDoc->m_Image.m_nHeight);
  // A 4000 by 3000 picture gives max(375, 200) = 375. For a long, narrow one the second term wins:
  // 6000 by 1000 gives max(125, 300) = 300.
  return std::max(std::min(w, h) / 8, std::max(w, h) / 20);
}

bool CMaskPaintTool::OnEnterTool() {
  m_Brush.m_nSize = kDefaultSize;
  m_Brush.m_nOpacity = kDefaultOpacity;
  m_Brush.m_nSoftness = kDefaultSoftness;
  // Without a setting name the tool starts from the defaults each time, and OnLeaveTool stores
  // nothing.
  if (m_szSettingName[0]) {
    // A hand-edited profile may hold anything: keep each value inside the brush's range.
    const int size = g_Data.GetProfileInt(kSection, Key(L"PaintSize", m_szSettingName), 8, true);
    // The lower bound also covers tiny pictures: at 7 by 7 GetMaxBrushSize gives 0, and the size
    // becomes 1.
    m_Brush.m_nSize = std::clamp(std::min(size, GetMaxBrushSize()), 1, CPaintBrush::MAX_DIALOG_SIZE);
    m_Brush.m_nOpacity = std::clamp(g_Data.GetProfileInt(kSection, Key(L"PaintOpacity", m_szSettingName), 100, true), 1, 100);
    m_Brush.m_nSoftness = std::clamp(g_Data.GetProfileInt(kSection, Key(L"PaintSoft", m_szSettingName), 50, true), 0, 100);
  }
  UpdateBrush();
  ShowBrushIcon();
  // The stroke plane has the document's size, so both share coordinates. Without it the tool
  // refuses to be entered.
  return m_StrokeMask.Create(m_pDoc->m_Image.m_nWidth, m_pDoc->m_Image.m_nHeight);
}

void CMaskPaintTool::OnLeaveTool() {
  {
    CSpriteLock lock(m_pView);
    m_BrushPreview.Free();
  }
  if (m_szSettingName[0]) {
    g_Data.WriteProfileInt(kSection, Key(L"PaintSize", m_szSettingName), m_Brush.m_nSize, true);
    g_Data.WriteProfileInt(kSection, Key(L"PaintOpacity", m_szSettingName), m_Brush.m_nOpacity, true);
    g_Data.WriteProfileInt(kSection, Key(L"PaintSoft", m_szSettingName), m_Brush.m_nSoftness, true);
  }
  m_Snapshot.Free();
}

void CMaskPaintTool::ShowBrushIcon() {
  m_Brush.BuildIcon(kIconSize);
  m_OptionPanel.SetItemIcon(kBrushItem, &m_Brush.m_bmpIcon);
}

void CMaskPaintTool::OnSetBrush() {
  const Point at = m_OptionPanel.ClientToTop(Point(38, 38));
  if (!m_Brush.SetBrush(GetMaxBrushSize(), at, m_bSizeOnlyBrush)) return;
  UpdateBrush();
  ShowBrushIcon();
  UpdateBrushPreview(false);
}

void CMaskPaintTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->wParam == kBrushItem) OnSetBrush();
}

void CMaskPaintTool::ShortCutChangeBrush(int nStep, int, int) {
  if (nStep == 0) return;
  m_Brush.m_nSize = StepBrushSize(m_Brush.m_nSize, nStep, std::clamp(GetMaxBrushSize(), 1, CPaintBrush::MAX_DIALOG_SIZE));
  UpdateBrush();
  ShowBrushIcon();
  UpdateBrushPreview(false);
  SetRedrawFlag();
}

bool CMaskPaintTool::OnChar(unsigned short nKey) {
  // The equals sign shares its key with plus on common layouts, so the brush grows without Shift.
  if (nKey == '+' || nKey == '=') ShortCutChangeBrush(1, 0, 0);
  if (nKey == '-') ShortCutChangeBrush(-1, 0, 0);
  return CMaskTool::OnChar(nKey);
}

void CMaskPaintTool::SetPainting(bool bPainting) {
  CSpriteLock lock(m_pView);
  m_bPainting = bPainting;
}

void CMaskPaintTool::SetCursorPoint(Point pt) {
  CSpriteLock lock(m_pView);
  m_ptCursor = pt;
}

void CMaskPaintTool::StartPaint() {
  SetPainting(true);
  // From here the stroke changes the document: a run queued before stands for what it was.
  m_pDoc->NoteEdit();
  // The plane outlives a stroke; weight left from the previous one would otherwise count in this
  // one.
  if (m_StrokeMask.m_pBuffer) std::fill_n(m_StrokeMask.m_pBuffer, m_StrokeMask.m_nTotalPixel, uint8_t(0));
  m_rcStroke = Rect();
  m_rcSegment = Rect();
  // Taken before the first segment, so it holds the document as it stood when the stroke began.
  if (m_bSnapshot) m_Snapshot.DuplicateFrom(&m_pDoc->m_Image);
  CMaskHistory* history = m_pView->m_pHistory;
  // An empty history first gets a step for the document before any paint, ahead of the one
  // EndPaint records.
  if (m_bRecordHistory && history && history->GetTotalStep() == 0)
    history->Backup(0, Str(L"hisMaskPaint"), 0, nullptr);
}

void CMaskPaintTool::UpdateMask(Point ptFrom, Point ptTo, bool bSmooth) {
  const CChannel8& mask = m_Brush.m_Mask;
  if (!m_StrokeMask.m_pBuffer || !mask.m_pBuffer) return;
  // Brushes wider than kMaxSmoothSide are stamped even when a smooth line is asked for.
  if (bSmooth && int(mask.m_nWidth) <= kMaxSmoothSide)
    SmoothLine(ptFrom, ptTo);
  else
    Stamp(ptFrom, ptTo);
  OnUpdateImage();
}

void CMaskPaintTool::SmoothLine(Point ptFrom, Point ptTo) {
  const CChannel8& mask = m_Brush.m_Mask;
  // A mask 5 wide gives half 2 and len 3, so a segment from x = 10 to x = 20 has a box from 8 up
  // to, but not including, 23.
  const int s = int(mask.m_nWidth), half = s / 2, len = s - half;
  // Only the segment's own box can gain weight; the stroke's box grows by it.
  Rect box(std::min(ptFrom.x, ptTo.x) - half, std::min(ptFrom.y, ptTo.y) - half, 0, 0);
  box.SetRight(std::max(ptFrom.x, ptTo.x) + len);
  box.SetBottom(std::max(ptFrom.y, ptTo.y) + len);
  const Rect plane(0, 0, int(m_StrokeMask.m_nWidth), int(m_StrokeMask.m_nHeight));
  m_rcSegment = box.Intersection(plane);
  m_rcStroke.Union(box);
  m_rcStroke.Intersect(plane);
  PaintSegment(&m_StrokeMask, mask, m_Brush.m_nOpacity, ptFrom, ptTo, box);
}

// Only what the stamps laid, cut to the plane: a segment's ends may lie beside the document.
void CMaskPaintTool::Stamp(Point ptFrom, Point ptTo) {
  m_rcSegment = StampSegment(&m_StrokeMask, m_Brush.m_Mask, m_Brush.m_nOpacity, ptFrom, ptTo);
  m_rcStroke.Union(m_rcSegment);
}

void CMaskPaintTool::EndPaint() {
  SetPainting(false);
  // Runs before the backup, so a document change made in it comes ahead of the recorded step.
  OnPaintEnd();
  CMaskHistory* history = m_pView->m_pHistory;
  // The stroke's box is kept inside the document, so a box left empty touched nothing.
  if (!m_rcStroke.IsEmpty() && DocumentRect(m_pDoc).Contains(m_rcStroke.GetTopLeft()) && m_bRecordHistory && history)
    history->Backup(1, Str(L"hisMaskPaint"), 0, &m_rcStroke);
}

void CMaskPaintTool::OnPaintEnd() {}

void CMaskPaintTool::OnSetCursor() { SetCursor(kCrossCursor); }

bool CMaskPaintTool::OnButtonDown(bool bLeft, Point pt, MouseEvent&) {
  if (!bLeft) return false;
  // A second press during a stroke must not restart it, as StartPaint would clear the weight
  // gathered so far.
  if (!m_bPainting) {
    StartPaint();
    const Point q = ScreenToLogic(pt);
    // A segment from a point to itself leaves a dab, so a click without movement paints too.
    UpdateMask(q, q, true);
  }
  return true;
}

bool CMaskPaintTool::OnButtonUp(bool, Point, MouseEvent&) {
  if (!m_bPainting) return false;
  EndPaint();
  return true;
}

bool CMaskPaintTool::OnMouseMove(MouseEvent&, bool bDown, Point ptPrev, Point pt) {
  const Rect document = DocumentRect(m_pDoc);
  const Rect display(Point(0, 0), m_pView->GetRectShow().GetSize());
  const Point q1 = ScreenToLogic(pt);
  const bool inView = display.Contains(pt);
  if (!inView || !document.Contains(q1)) {
    SetCursorPoint(pt);
  } else {
    OnSetCursor();
    // Back after a lost capture: the tool holds the pointer again.
    if (m_ptCursor.x == -1) SetMouseCapture();
    SetCursorPoint(pt);
    SetRedrawFlag();
  }
  // With the pointer outside the view nothing is added, but the stroke stays open and can go on
  // when it returns.
  if (m_bPainting && inView) {
    const Point q0 = ScreenToLogic(ptPrev);
    // The button is already up although no release ended the stroke, so it ends here and this move
    // paints nothing.
    if (!bDown) {
      EndPaint();
    } else if (SweptBox(m_Brush.m_Mask, q0, q1).Intersects(document)) {
      // A segment across the document's edge marks its part on it: a stroke begun or ended
      // beside the photo reaches the photo's edge.
      UpdateMask(q0, q1, true);
    }
  }
  return true;
}

// Closes a running stroke, so its history step is not lost. The point (-1, -1) then hides the
// outline in OnRender and tells OnMouseMove to capture the pointer again.
void CMaskPaintTool::OnLossCapture() {
  if (m_bPainting) EndPaint();
  SetCursorPoint(Point(-1, -1));
}

// The new mask is built outside the lock, so a render pass waits only for the swap. Before the
// tool has a view there is no lock to take.
void CMaskPaintTool::UpdateBrush() {
  // Without a new mask (no memory, too large) the previous one stays, as CPaintBrush keeps it.
  CChannel8 aside;
  if (!m_Brush.MakeMask(&aside)) return;
  if (!m_pView) {
    m_Brush.m_Mask.Swap(aside);
    return;
  }
  CSpriteLock lock(m_pView);
  m_Brush.m_Mask.Swap(aside);
}

// Builds the outline aside for the current zoom and stores it together with that ratio. On failure
// both old values stay, so OnRender tries again while the ratios differ.
void CMaskPaintTool::UpdateBrushPreview(bool bInRender) {
  const double ratio = m_pView->GetRatio();
  CTarnholtImage8 outline;
  if (!BuildBrushOutline(m_Brush.m_Mask, ratio, &outline)) return;
  // The render pass holds the window's render lock already, which keeps the UI thread out.
  if (bInRender) {
    m_BrushPreview.Swap(outline);
    m_dPreviewRatio = ratio;
    return;
  }
  CSpriteLock lock(m_pView);
  m_BrushPreview.Swap(outline);
  m_dPreviewRatio = ratio;
}

void CMaskPaintTool::OnRender(CTarnholtImage8* pCanvas, unsigned int) {
  if (!pCanvas || !pCanvas->m_pBuffer) return;
  // Cleared even when nothing is drawn below, so no outline from an earlier pass remains.
  std::fill_n(pCanvas->m_pBuffer, pCanvas->m_nTotalPixel, CPixel8(0, 0, 0, 0));
  // A zoom change reaches the outline here, at the next pass; the tolerance keeps rounding noise
  // from rebuilding it every time.
  if (std::fabs(m_pView->GetRatio() - m_dPreviewRatio) > kSameRatio) UpdateBrushPreview(true);
  if (!m_BrushPreview.m_pBuffer || m_ptCursor.x <= 0 || !m_bShowBrushPreview) return;
  DrawBrushOutline(pCanvas, m_BrushPreview, m_ptCursor, m_bPainting ? 32 : 64);
}
