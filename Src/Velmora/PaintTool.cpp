#include "PaintTool.h"

#include <algorithm>
#include <cstring>

#include <wx/string.h>

#include "Application.h"
#include "BVDoc.h"
#include "BVLayer.h"
#include "BrushStroke.h"
#include "GlobalData.h"
#include "RenderWindowHooks.h"

namespace {
constexpr const wchar_t* kSection = L"PaintSettings";

// The settings key of one brush number of one tool, "PaintSize_FreePaintTool" and the like.
wxString Key(const wchar_t* what, const wchar_t* name) { return wxString(what) + L"_" + wxString(name); }
}  // namespace

CBVDoc* CPaintTool::Doc() const { return m_pEditView ? m_pEditView->GetDoc() : nullptr; }

wxSharedPtr<CBVLayer> CPaintTool::PaintedLayer() const {
  CBVDoc* doc = Doc();
  const int index = doc && m_pSrcImage ? doc->GetLayerIndexByImage(m_pSrcImage) : -1;
  return index < 0 ? wxSharedPtr<CBVLayer>() : doc->GetLayer(index);
}

bool CPaintTool::OnFloatingLayer() const {
  CBVDoc* doc = Doc();
  const wxSharedPtr<CBVLayer> layer = doc ? doc->GetCurLayer() : wxSharedPtr<CBVLayer>();
  return layer && layer->m_bFloat;
}

bool CPaintTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) {
  if (!CTool::Create(nID, pIcon, pszName)) return false;
  m_Brush.BuildIcon(kIconSize);
  const PANEL_ITEM items[] = {
      {kBrushItem, Rect(0, 2, 120, 36), 1, Str(L"setbrushshort"), Str(L"setbrush"), &m_Brush.m_bmpIcon},
  };
  return CreateOptionsPanel(&m_Panel, kPanelWidth, items);
}

int CPaintTool::GetMaxBrushSize() const {
  CBVDoc* doc = Doc();
  if (!doc) return 1;
  const int w = doc->m_sizeCavas.width, h = doc->m_sizeCavas.height;
  return std::max(std::min(w, h) / 8, std::max(w, h) / 20);
}

bool CPaintTool::OnEnterTool() {
  m_bSettingsRead = false;
  CBVDoc* doc = Doc();
  const wxSharedPtr<CBVLayer> layer = doc ? doc->GetCurLayer() : wxSharedPtr<CBVLayer>();
  if (!layer) return false;
  if (!layer->m_bVisible) {
    ShowOkBox(Str(L"paintinvisible"), MessageIcon::Error);
    return false;
  }
  if (m_szSettingName[0]) {
    // A hand-edited profile may hold anything: each number stays inside what the brush dialog
    // offers. The size may exceed 512 on a large canvas; the first + brings it down.
    const int size = g_Data.GetProfileInt(kSection, Key(L"PaintSize", m_szSettingName), kDefaultSize, true);
    m_Brush.m_nSize = std::max(1, std::min(size, GetMaxBrushSize()));
    m_Brush.m_nOpacity =
        std::clamp(g_Data.GetProfileInt(kSection, Key(L"PaintOpacity", m_szSettingName), kDefaultOpacity, true), 1, 100);
    m_Brush.m_nSoftness =
        std::clamp(g_Data.GetProfileInt(kSection, Key(L"PaintSoft", m_szSettingName), kDefaultSoftness, true), 0, 100);
    m_bSettingsRead = true;
  }
  m_Outline.UpdateBrush(m_Brush, *this);
  ShowBrushIcon();
  m_pSrcImage = doc->GetCurImage();
  if (!m_StrokeMask.Create(uint32_t(doc->m_sizeCavas.width), uint32_t(doc->m_sizeCavas.height))) return false;
  m_nHistoryIndex = m_pEditView->GetCurStep();
  m_nLayerIndex = doc->m_nCurLayer;
  m_bCommitLayer = false;
  return true;
}

void CPaintTool::OnLeaveTool() {
  // Left with the button still held (Escape, a page switch): the stroke so far is kept as a
  // step, and the next entering starts afresh.
  if (m_bPainting) EndPaint();
  // The next entering starts as the first did: no pointer held, none seen.
  if (IsMouseCapture()) ReleaseMouseCapture();
  {
    CViewLock lock(this);
    m_Outline.Free();
    m_ptCursor = Point();
  }
  if (m_szSettingName[0] && m_bSettingsRead) {
    g_Data.WriteProfileInt(kSection, Key(L"PaintSize", m_szSettingName), m_Brush.m_nSize, true);
    g_Data.WriteProfileInt(kSection, Key(L"PaintOpacity", m_szSettingName), m_Brush.m_nOpacity, true);
    g_Data.WriteProfileInt(kSection, Key(L"PaintSoft", m_szSettingName), m_Brush.m_nSoftness, true);
  }
  m_bSettingsRead = false;
  if (!m_bCommitLayer || !PaintedLayer()) return;
  // Stamped strokes recorded no usable rectangles: the layer as painted replaces every step the
  // tool made since entering with one whole-layer step.
  if (!m_OrgImage.DuplicateFrom(m_pSrcImage)) return;
  m_pEditView->Restore(m_nHistoryIndex, true);
  CBVDoc* doc = Doc();
  if (const wxSharedPtr<CBVLayer> layer = doc->GetLayer(m_nLayerIndex)) {
    bool copied;
    {
      wxCriticalSectionLocker lock(layer->m_csLayer);
      copied = layer->m_Bmp.DuplicateFrom(&m_OrgImage);
    }
    if (copied) OnSaveHistory();
  }
  doc->SetContentChangedFlag();
  m_bCommitLayer = false;
}

void CPaintTool::ShowBrushIcon() {
  m_Brush.BuildIcon(kIconSize);
  m_Panel.SetItemIcon(kBrushItem, &m_Brush.m_bmpIcon);
}

void CPaintTool::OnRender(CTarnholtImage8* pCanvas, unsigned int) {
  m_Outline.Render(pCanvas, m_Brush.m_Mask, *this, m_ptCursor, m_bPainting ? kPaintOutline : kHoverOutline);
}

void CPaintTool::SetCursorPoint(Point pt) {
  CViewLock lock(this);
  m_ptCursor = pt;
}

void CPaintTool::SetPainting(bool bPainting) {
  CViewLock lock(this);
  m_bPainting = bPainting;
}

bool CPaintTool::OnMouseMove(MouseEvent&, bool bLButton, Point ptPrev, Point pt) {
  const Point q = ScreenToLogic(pt);
  if (!bLButton && ptPrev == pt) return false;
  CBVDoc* doc = Doc();
  if (!doc || !m_pEditView) return false;
  const Rect canvas(Point(0, 0), doc->m_sizeCavas);
  const Rect show = m_pEditView->GetRectShow();
  const bool inView = pt.y >= 0 && pt.y < show.height && !m_pEditView->PtInScrollBar(pt + show.GetTopLeft());
  if (!inView || !canvas.Contains(q)) {
    SetCursorPoint(pt);
  } else {
    SetCursor(m_nCursor, pt);
    // Back after a lost capture: the tool holds the pointer again.
    if (m_ptCursor.x == -1) SetMouseCapture();
    SetCursorPoint(pt);
    SetRedrawFlag();
  }
  if (m_bPainting && inView) {
    const Point from = ScreenToLogic(ptPrev);
    if (!bLButton) {
      EndPaint();
    } else if (SweptBox(m_Brush.m_Mask, from, q).Intersects(canvas)) {
      // A segment across the canvas edge paints its part on the canvas: a stroke begun or
      // ended beside the picture reaches the picture's edge.
      UpdateMask(from, q, true, true);
    }
  }
  return true;
}

bool CPaintTool::OnButtonDown(bool bLeft, Point pt, MouseEvent&) {
  if (bLeft && !m_bPainting && StartPaint()) {
    const Point p = ScreenToLogic(pt);
    UpdateMask(p, p, true, true);
  }
  return true;
}

bool CPaintTool::OnButtonUp(bool, Point, MouseEvent&) {
  if (m_bPainting) EndPaint();
  return true;
}

void CPaintTool::OnLossCapture() {
  if (m_bPainting) EndPaint();
  // The pointer is gone: the next move inside takes it again.
  ReleaseMouseCapture();
  SetCursorPoint(Point(-1, -1));
}

bool CPaintTool::StartPaint() {
  if (!PaintedLayer()) {
    // The layer went while the tool was active. Through the tool page, so that the tool's
    // button does not stay checked; leaving saves the settings and commits nothing.
    if (m_pEditView) m_pEditView->SelectTool(nullptr);
    return false;
  }
  if (!m_OrgImage.DuplicateFrom(m_pSrcImage)) return false;
  SetPainting(true);
  if (m_StrokeMask.m_pBuffer) std::memset(m_StrokeMask.m_pBuffer, 0, m_StrokeMask.m_nBufferSize);
  m_rcUpdate = Rect();
  m_rcStroke = Rect();
  return true;
}

void CPaintTool::EndPaint() {
  SetPainting(false);
  OnPaintEnd();
}

void CPaintTool::UpdateMask(Point p1, Point p2, bool bSegment, bool bUpdate) {
  const CChannel8& brush = m_Brush.m_Mask;
  if (!brush.m_pBuffer || !m_StrokeMask.m_pBuffer) return;
  const int w = int(brush.m_nWidth);
  const Rect canvas(0, 0, int(m_StrokeMask.m_nWidth), int(m_StrokeMask.m_nHeight));
  if (bSegment && w < BRUSH_PROFILE_SIZE) {
    m_rcUpdate = SweptBox(brush, p1, p2);
    CorrectRect(&m_rcUpdate, canvas);
    if (m_rcStroke.width == 0) {
      m_rcStroke = m_rcUpdate;
    } else {
      m_rcStroke.Union(m_rcUpdate);
    }
    PaintSegment(&m_StrokeMask, brush, m_Brush.m_nOpacity, p1, p2, m_rcUpdate);
  } else {
    if (m_rcUpdate.width == 0) {
      m_rcUpdate = Rect(std::min(p1.x, p2.x), std::min(p1.y, p2.y), 0, 0);
      m_rcUpdate.SetRight(std::max(p1.x, p2.x) + 1);
      m_rcUpdate.SetBottom(std::max(p1.y, p2.y) + 1);
    }
    m_rcUpdate.Union(StampSegment(&m_StrokeMask, brush, m_Brush.m_nOpacity, p1, p2));
    m_bCommitLayer = true;
  }
  if (bUpdate) OnUpdateImage();
}

void CPaintTool::BackupStroke(const wchar_t* pszLabelKey) {
  const wxSharedPtr<CBVLayer> layer = PaintedLayer();
  if (!m_pEditView || !layer) return;
  const Rect rect = MapRectToLayer(layer, m_rcStroke);
  // Stamped strokes leave no rectangle: leaving records their layer whole.
  if (rect.IsEmpty()) return;
  m_pEditView->Backup(13, Doc()->GetLayerIndexByImage(m_pSrcImage), Str(pszLabelKey), false,
                      uint16_t(m_nID), reinterpret_cast<const unsigned char*>(&rect), 0);
}

void CPaintTool::BackupPaintedLayer(const wchar_t* pszLabelKey) {
  if (m_pEditView) m_pEditView->Backup(12, m_nLayerIndex, Str(pszLabelKey), false, 0, nullptr, 0);
}

bool CPaintTool::RestoreSnapshot() {
  const wxSharedPtr<CBVLayer> layer = PaintedLayer();
  if (!layer) return false;
  bool copied;
  {
    wxCriticalSectionLocker lock(layer->m_csLayer);
    copied = m_pSrcImage->DuplicateFrom(&m_OrgImage);
  }
  Doc()->SetContentChangedFlag();
  return copied;
}

ProgressOutcome CPaintTool::RunFilter(CAlgorithm* pAlgorithm, void* pParam, const wchar_t* pszTitleKey,
                                      CTarnholtImage16* pImage, Point offset) {
  const wchar_t* title = Str(pszTitleKey);
  if (m_fnProgressBox) return m_fnProgressBox(pAlgorithm, pParam, title, pImage, &offset, false);
  return RunProgressBox(pAlgorithm, pParam, title, pImage, &offset, false);
}

bool CPaintTool::OnChar(unsigned short nCode, bool, KeyEvent&) {
  if (nCode == '+' || nCode == '=') ShortCutChangeBrush(1, 0, 0);
  if (nCode == '-') ShortCutChangeBrush(-1, 0, 0);
  return false;
}

void CPaintTool::ShortCutChangeBrush(int nStep, int, int) {
  if (nStep == 0) return;
  m_Brush.m_nSize = StepBrushSize(m_Brush.m_nSize, nStep, std::min(GetMaxBrushSize(), CPaintBrush::MAX_DIALOG_SIZE));
  m_Outline.UpdateBrush(m_Brush, *this);
  ShowBrushIcon();
  SetRedrawFlag();
}

void CPaintTool::OnSetBrush() {
  const Point at = m_Panel.ClientToTop(Point(38, 38));
  if (!m_Brush.SetBrush(GetMaxBrushSize(), at, false)) return;
  m_Outline.UpdateBrush(m_Brush, *this);
  ShowBrushIcon();
}

void CPaintTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->wParam == kBrushItem) OnSetBrush();
}
