/*
 * Moves a selection outline, a floating layer or a cut-out piece of one, by pointer or arrow keys.
 * Entering the tool picks the mode and, for a cut, splits the pixels into a second layer. Each
 * drag or key press first notes the start offsets, then sets positions as start plus distance, so
 * repeated moves add no error. Leaving joins the cut to its layer again and records one history
 * step if something moved. The render thread reads the same document, so changes to layers and
 * selection are made under its locks.
 */
#include "MoveTool.h"

#include <algorithm>
#include <cstring>

#include <wx/defs.h>

#include "Application.h"
#include "BVDoc.h"
#include "MessageSprite.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"

namespace {

CRenderWindow* RenderWindowOf(IToolServices* view) {
  return view ? view->GetViewSprite()->GetTopWnd() : nullptr;
}

}  // namespace

bool CMoveTool::OnEnterTool() {
  m_pDoc = m_pEditView ? m_pEditView->GetDoc() : nullptr;
  m_ptSelOffset = Point();
  m_pSelection = nullptr;
  m_pMovedLayer.reset();
  m_nMovingMode = GetMovingMode();
  if (m_nMovingMode == kNothing) {
    ShowOkBox(Str(L"toolMoveNothing"), MessageIcon::Notice);
    return false;
  }
  // Only a whole layer needs its entry offset; a cut's displacement is the selection offset, which
  // was zeroed above.
  if (m_nMovingMode == kLayer) m_ptEnterOffset = m_pMovedLayer->m_ptOffset;
  m_bDragging = false;
  return true;
}

// Compares positions, not events: a drag out and back again counts as unmoved. An outline move
// gives false, so it leads to no history step.
bool CMoveTool::Moved() const {
  if (m_nMovingMode == kLayer) return m_pMovedLayer && m_pMovedLayer->m_ptOffset != m_ptEnterOffset;
  return m_nMovingMode == kCut && m_ptSelOffset != Point();
}

bool CMoveTool::DropUnfinishedWork() {
  if (!m_pDoc || !Moved()) return false;
  if (m_nMovingMode == kLayer) {
    SetMovedLayerOffset(m_ptEnterOffset);
  } else {
    // "Temp" and the selection shift by the same delta, so subtracting one from the other gives
    // the entry position: "Temp" at (130, 80) with a selection offset of (30, -20) returns to
    // (100, 100).
    SetMovedLayerOffset(m_pMovedLayer->m_ptOffset - m_ptSelOffset);
    m_ptSelOffset = Point();
    RebuildSelection();
  }
  m_pDoc->SetContentChangedFlag();
  SetRedrawFlag();
  return true;
}

// Without a selection a floating layer moves whole and any other layer refuses. With one, the
// outline alone moves unless the layer floats, has visible pixels under the selection and can be
// cut.
int CMoveTool::GetMovingMode() {
  const wxSharedPtr<CBVLayer> layer = m_pDoc ? m_pDoc->GetCurLayer() : wxSharedPtr<CBVLayer>();
  if (!layer) return kNothing;
  m_pSelection = m_pDoc->GetCurSelection();
  if (!m_pSelection) {
    if (!layer->m_bFloat) return kNothing;
    m_pMovedLayer = layer;
    return kLayer;
  }
  if (!m_SelCopy.DuplicateFrom(m_pSelection)) return kNothing;
  if (!layer->m_bFloat) return kOutline;
  // Set before the scan, since SelectedVisibleBox and PrepareCut both work on m_pMovedLayer.
  m_pMovedLayer = layer;
  if (SelectedVisibleBox(true).IsEmpty() || !PrepareCut()) {
    m_ptSelOffset = Point();
    return kOutline;
  }
  return kCut;
}

Rect CMoveTool::SelectedVisibleBox(bool bFirstOnly) const {
  const CBVLayer& layer = *m_pMovedLayer;
  const CTarnholtImage16& image = layer.m_Bmp;
  const Point offset = layer.m_ptOffset;
  // Only canvas pixels over the layer can pass.
  const Rect scan = Rect(0, 0, int(m_pSelection->m_nWidth), int(m_pSelection->m_nHeight))
                        .Intersect(Rect(offset, Size(int(image.m_nWidth), int(image.m_nHeight))));
  Rect box;
  for (int y = scan.y; y < scan.GetBottom(); ++y) {
    const uint8_t* sel = m_pSelection->GetBuffer(0, uint32_t(y));
    const CPixel16* row = image.GetBuffer(0, uint32_t(y - offset.y));
    for (int x = scan.x; x < scan.GetRight(); ++x) {
      // The selection is indexed in canvas coordinates and the image in its own: with the layer at
      // x 40, canvas column 50 is image column 10.
      if (!sel[x] || !row[x - offset.x].a) continue;
      if (bFirstOnly) return Rect(x, y, 1, 1);
      box.Union(Rect(x, y, 1, 1));
    }
  }
  return box;
}

bool CMoveTool::PrepareCut() {
  if (!m_pDoc || !m_pSelection || !m_pMovedLayer || !m_pMovedLayer->m_bFloat) return false;
  const wxSharedPtr<CBVLayer> source = m_pMovedLayer;
  const Rect box = SelectedVisibleBox(false);
  if (box.IsEmpty()) return false;
  CTarnholtImage16 cut, rest;
  // Both copies are allocated before the document is touched, so running out of memory here leaves
  // the layer whole.
  if (!cut.Create(uint32_t(box.width), uint32_t(box.height)) || !rest.DuplicateFrom(&source->m_Bmp)) return false;
  std::memset(static_cast<void*>(cut.m_pBuffer), 0, cut.m_nBufferSize);
  const Point offset = source->m_ptOffset;
  const Rect scan = Rect(box).Intersect(Rect(offset, Size(int(rest.m_nWidth), int(rest.m_nHeight))));
  for (int y = scan.y; y < scan.GetBottom(); ++y) {
    const uint8_t* sel = m_pSelection->GetBuffer(0, uint32_t(y));
    CPixel16* kept = rest.GetBuffer(0, uint32_t(y - offset.y));
    CPixel16* taken = cut.GetBuffer(0, uint32_t(y - box.y));
    for (int x = scan.x; x < scan.GetRight(); ++x) {
      CPixel16& p = kept[x - offset.x];
      // Splits the alpha by the selection's strength: alpha 1000 under 128 gives 1000 * 128 / 255
      // = 501 to the cut and leaves 499. Subtracting, rather than scaling the remainder
      // separately, keeps the sum exact for PutBackCut.
      const uint16_t a = uint16_t(uint32_t(p.a) * sel[x] / 255);
      if (!a) continue;
      taken[x - box.x] = p;
      taken[x - box.x].a = a;
      p.a = uint16_t(p.a - a);
    }
  }

  // Lock order is render, document, then layer. PutBackCut takes the first two in the same order;
  // keep it so, or two threads could wait on each other.
  CRenderLock render(RenderWindowOf(m_pEditView));
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  // "Temp" is a working name: the cut goes back into its layer when the tool is left.
  const int position = m_pDoc->AddImageLayer(&cut, L"Temp", m_pDoc->m_nCurLayer);
  if (position <= 0) return false;
  {
    wxCriticalSectionLocker layerLock(source->m_csLayer);
    // The remainder goes in only once "Temp" is in the document, so a failed insertion loses no
    // pixels.
    source->m_Bmp.Swap(rest);
  }
  // AddImageLayer's result counts from one, the layer index from zero.
  m_pMovedLayer = m_pDoc->GetLayer(position - 1);
  m_pMovedLayer->m_ptOffset = m_ptLayerStartOffset = box.GetTopLeft();
  m_pDoc->SetContentChangedFlag();
  return true;
}

// The two channels must not share a buffer, as the target is cleared first. With width 100 and
// offset 30, source columns 0 to 69 land on 30 to 99; with -30, columns 30 to 99 land on 0 to 69.
// A shift of a full width or more leaves the target empty.
void CMoveTool::MoveMask(CChannel8* pOrg, CChannel8* pDst, Point offset) {
  std::memset(pDst->m_pBuffer, 0, pDst->m_nBufferSize);
  const int w = int(pOrg->m_nWidth), h = int(pOrg->m_nHeight);
  const int left = std::max(0, offset.x), right = std::min(w, w + offset.x);
  if (left >= right) return;
  for (int i = std::max(0, offset.y); i < std::min(h, h + offset.y); ++i) {
    std::memcpy(pDst->GetBuffer(uint32_t(left), uint32_t(i)),
                pOrg->GetBuffer(uint32_t(left - offset.x), uint32_t(i - offset.y)), size_t(right - left));
  }
}

void CMoveTool::RebuildSelection() {
  {
    CRenderLock render(RenderWindowOf(m_pEditView));
    // Starts from the entry copy each time, so parts pushed off the canvas come back when the
    // selection returns.
    MoveMask(&m_SelCopy, m_pSelection, m_ptSelOffset);
  }
  m_pDoc->SetContentChangedFlag();
}

void CMoveTool::MoveMaskTo(Point pt) {
  m_ptSelOffset = m_ptStartOffset + (pt - m_ptAnchor);
  RebuildSelection();
}

void CMoveTool::SetMovedLayerOffset(Point offset) {
  // The layer list draws the layer's thumbnail on the render thread under the layer's lock.
  wxCriticalSectionLocker lock(m_pMovedLayer->m_csLayer);
  m_pMovedLayer->m_ptOffset = offset;
}

void CMoveTool::MoveLayerTo(Point pt) {
  SetMovedLayerOffset(m_ptStartOffset + (pt - m_ptAnchor));
  m_pDoc->SetContentChangedFlag();
}

void CMoveTool::MoveCutTo(Point pt) {
  const Point delta = pt - m_ptAnchor;
  SetMovedLayerOffset(m_ptLayerStartOffset + delta);
  m_ptSelOffset = m_ptStartOffset + delta;
  RebuildSelection();
}

void CMoveTool::TakeStartOffsets() {
  if (m_nMovingMode == kLayer) {
    m_ptStartOffset = m_pMovedLayer->m_ptOffset;
  } else {
    m_ptStartOffset = m_ptSelOffset;
  }
  if (m_nMovingMode == kCut) m_ptLayerStartOffset = m_pMovedLayer->m_ptOffset;
}

void CMoveTool::MoveTo(Point pt) {
  if (m_nMovingMode == kOutline) MoveMaskTo(pt);
  if (m_nMovingMode == kLayer) MoveLayerTo(pt);
  if (m_nMovingMode == kCut) MoveCutTo(pt);
}

void CMoveTool::Move(int dx, int dy) {
  if (m_nMovingMode == kNothing) return;
  TakeStartOffsets();
  // With the anchor at the origin, the point passed on is itself the distance to move.
  m_ptAnchor = Point();
  MoveTo(Point(dx, dy));
}

bool CMoveTool::OnButtonDown(bool bLeft, Point pt, MouseEvent&) {
  if (!bLeft || m_bDragging) return true;
  m_bDragging = true;
  SetMouseCapture();
  // Anchored in image pixels, so the distance moved follows the pointer at any zoom.
  m_ptAnchor = ScreenToLogic(pt);
  TakeStartOffsets();
  return true;
}

bool CMoveTool::OnMouseMove(MouseEvent&, bool bLButton, Point, Point pt) {
  if (m_bDragging && bLButton) MoveTo(ScreenToLogic(pt));
  return true;
}

bool CMoveTool::OnButtonUp(bool bLeft, Point, MouseEvent&) {
  if (bLeft && m_bDragging) {
    ReleaseMouseCapture();
    m_bDragging = false;
  }
  return true;
}

// The range test relies on wxWidgets numbering left, up, right and down consecutively. At a view
// ratio of 0.25 a press moves 4 image pixels; at 2 the division truncates to 0 and the minimum of
// 1 applies.
bool CMoveTool::OnChar(unsigned short nCode, bool bKeyDown, KeyEvent&) {
  if (!bKeyDown || nCode < WXK_LEFT || nCode > WXK_DOWN) return false;
  // About one screen pixel a press.
  const int step = std::max(1, m_pEditView ? int(1.0 / m_pEditView->GetRatio()) : 1);
  switch (nCode) {
    case WXK_LEFT: Move(-step, 0); break;
    case WXK_UP: Move(0, -step); break;
    case WXK_RIGHT: Move(step, 0); break;
    default: Move(0, step); break;
  }
  return true;
}

void CMoveTool::PutBackCut(int index) {
  const wxSharedPtr<CBVLayer> cut = m_pDoc->GetLayer(index), source = m_pDoc->GetLayer(index - 1);
  {
    wxCriticalSectionLocker layerLock(source->m_csLayer);
    const CTarnholtImage16& from = cut->m_Bmp;
    CTarnholtImage16& to = source->m_Bmp;
    // Turns a pixel position in "Temp" into one in the layer below.
    const Point shift = cut->m_ptOffset - source->m_ptOffset;
    for (uint32_t y = 0; y < from.m_nHeight; ++y) {
      const CPixel16* taken = from.GetBuffer(0, y);
      for (uint32_t x = 0; x < from.m_nWidth; ++x) {
        if (!taken[x].a || !to.IsInside(int(x) + shift.x, int(y) + shift.y)) continue;
        CPixel16* kept = to.GetBuffer(uint32_t(int(x) + shift.x), uint32_t(int(y) + shift.y));
        kept->a = uint16_t(kept->a + taken[x].a);
      }
    }
  }
  CRenderLock render(RenderWindowOf(m_pEditView));
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  m_pDoc->DeleteLayer(index);
  m_pDoc->SetCurLayer(index - 1);
}

bool CMoveTool::MergeCut(int index) {
  // Held here so that its name and settings can still be read after the merge has dropped it from
  // the document.
  const wxSharedPtr<CBVLayer> source = m_pDoc->GetLayer(index - 1);
  // The view composes under the document lock; the merge drops an emptied layer without it.
  wxCriticalSectionLocker lock(m_pDoc->m_csDoc);
  if (!m_pDoc->MergeDownLayer(index)) return false;
  const wxSharedPtr<CBVLayer> survivor = m_pDoc->GetLayer(index - 1);
  // If the layer below survived, it still has its own settings and nothing needs copying.
  if (survivor.get() != m_pMovedLayer.get()) return true;
  std::memcpy(survivor->m_szName, source->m_szName, sizeof(survivor->m_szName));
  survivor->m_nOpacity = source->m_nOpacity;
  survivor->m_nBlendMode = source->m_nBlendMode;
  survivor->m_bVisible = source->m_bVisible;
  // History steps that name the emptied layer find the one that took its place.
  survivor->m_nLayerID = source->m_nLayerID;
  return true;
}

void CMoveTool::OnLeaveTool() {
  if (m_bDragging) ReleaseMouseCapture();
  m_bDragging = false;
  if (!m_pDoc || (m_nMovingMode != kLayer && m_nMovingMode != kCut)) return;
  // Put back where it was, the document is as the current step has it.
  const bool moved = Moved();
  int layer = -1;
  if (m_nMovingMode == kCut) {
    // Looked up by image, as the tool keeps no index for "Temp". An index of 0 has no layer below
    // to join.
    const int index = m_pDoc->GetLayerIndexByImage(&m_pMovedLayer->m_Bmp);
    layer = index;
    if (index > 0) {
      // Merging "Temp" over its unmoved remainder would not give the pixels back exactly.
      bool merged = true;
      if (m_ptSelOffset == Point()) {
        PutBackCut(index);
      } else {
        merged = MergeCut(index);  // out of memory, "Temp" stays as it is
      }
      if (merged) layer = index - 1;
      m_pMovedLayer = m_pDoc->GetLayer(layer);
      m_pDoc->SetContentChangedFlag();
    }
  }
  // An unmoved cut records nothing. The step names the joined layer, or "Temp" itself if the merge
  // failed; a whole-layer move passes -1.
  if (moved && m_pEditView) {
    m_pEditView->Backup(m_nMovingMode == kLayer ? 32 : 12, layer, Str(L"hisMove"), false, 0,
                        nullptr, 0);
  }
  // Last, since Backup's arguments depend on the mode; a second call then returns early.
  m_nMovingMode = kNothing;
}
