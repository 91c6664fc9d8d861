/*
 * Turns brush coverage into mask data for one mark: drop, unsure or keep. OnEnterTool prepares the
 * brush and, for segment mode, a label map. OnUpdateImage then reads m_StrokeMask and writes by
 * mode: smart strokes put marks into channel 2, while paint and segment strokes change channels 0
 * and 1 directly. OnPaintEnd records the history step and, after a smart stroke, may have the page
 * generate a trimap from the marks. The writing needs a document with at least three channels.
 */
#include "StrokeTool.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <vector>

#include <wx/defs.h>

#include "Application.h"
#include "InOutMaskPage.h"
#include "MaskHistory.h"
#include "MaskView.h"
#include "RenderWindow.h"

namespace {
constexpr int kEraseCursor = 24;
}  // namespace

CStrokeTool::CStrokeTool(uint8_t nValue, int nMode) : m_nStrokeValue(nValue), m_nPaintMode(nMode) {
  std::wcscpy(m_szSettingName, L"MaskStrokeDrop");
  // The stroke's history step holds the channels; the base's image step would be a second one.
  m_bRecordHistory = false;
  m_bSnapshot = false;
  m_bSizeOnlyBrush = true;
  m_bShowSourceOnMove = true;
}

// The reset item's click comes back through ProcessMessage, which tells it from other panel
// messages by kResetItem.
bool CStrokeTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) {
  if (!CMaskPaintTool::Create(nID, pIcon, pName)) return false;
  return m_OptionPanel.AddItem(kResetItem, Rect(120, 2, 80, 36), 1, Str(L"dlgReset"), nullptr, nullptr);
}

// Gives each boundary pixel the label of its first labelled neighbour, tried in the order above,
// left, below, right. Neighbours are read from the input while the copy is written, so labels do
// not creep along a wide boundary: a pixel with only boundary pixels around it stays kBoundary.
// With a boundary above, 7 on the left and 9 below, the pixel becomes 7.
bool CStrokeTool::RelabelBoundaries(const CChannel16& labels, CChannel16* pOut) {
  if (!pOut->DuplicateFrom(&labels)) return false;
  const int w = int(labels.m_nWidth), h = int(labels.m_nHeight);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (labels.Get(uint32_t(x), uint32_t(y)) != kBoundary) continue;
      const struct {
        bool inside;
        int dx, dy;
      } around[] = {{y > 0, 0, -1}, {x > 0, -1, 0}, {y < h - 1, 0, 1}, {x < w - 1, 1, 0}};
      for (const auto& n : around) {
        if (!n.inside) continue;
        const uint16_t label = labels.Get(uint32_t(x + n.dx), uint32_t(y + n.dy));
        if (label != kBoundary) {
          *pOut->GetBuffer(uint32_t(x), uint32_t(y)) = label;
          break;
        }
      }
    }
  }
  return true;
}

bool CStrokeTool::OnEnterTool() {
  const wchar_t* name = m_nStrokeValue == MARK_KEEP     ? L"MaskStrokeKeep"
                        : m_nStrokeValue == MARK_UNSURE ? L"MaskStrokeUnsure"
                                                        : L"MaskStrokeDrop";
  std::wcscpy(m_szSettingName, name);
  if (!CMaskPaintTool::OnEnterTool()) return false;
  // The brush defaults are set on the first entry only, so a size chosen later outlives leaving
  // the tool and coming back.
  if (m_bFirstEnter) {
    OnDocumentInit();
    m_bFirstEnter = false;
  }
  // Segment mode cannot work without the page's segment map. The relabelled copy is taken on
  // entry, so a later change of the map is seen only on the next entry.
  if (m_nPaintMode == MODE_SEGMENT) {
    if (!m_pPage || !m_pPage->m_Segments.m_pBuffer) return false;
    if (!RelabelBoundaries(m_pPage->m_Segments, &m_SegmentLabels)) return false;
  }
  OnSetCursor();
  return true;
}

void CStrokeTool::OnLeaveTool() {
  CMaskPaintTool::OnLeaveTool();
  m_SegmentLabels.Free();
  m_bErase = false;
}

// Scales the brush to the picture's longer side: 4000 pixels give 50 for a smart stroke and 200
// for paint, with 5 as the least. A segment brush stays at 2, since it only has to touch a segment
// to select it.
void CStrokeTool::OnDocumentInit() {
  const CTarnholtImage16& image = m_pDoc->m_Image;
  const int longer = int(std::max(image.m_nWidth, image.m_nHeight));
  switch (m_nPaintMode) {
    case MODE_SMART: m_Brush.m_nSize = std::max(5, longer / 80); break;
    case MODE_SEGMENT: m_Brush.m_nSize = 2; break;
    default: m_Brush.m_nSize = std::max(5, longer / 20); break;
  }
  m_Brush.m_nSoftness = 1;
  UpdateBrush();
  ShowBrushIcon();
  UpdateBrushPreview(false);
}

bool CStrokeTool::OnKeyStateChanged(KeyEvent&) {
  const CRenderWindow* wnd = m_pView ? m_pView->GetTopWnd() : nullptr;
  // Shift erases only for smart keep and drop strokes, the ones that write marks. Without a view
  // or window the tool does not erase.
  m_bErase = wnd && wnd->IsKeyDown(WXK_SHIFT) && m_nStrokeValue != MARK_UNSURE && m_nPaintMode == MODE_SMART;
  OnSetCursor();
  return true;
}

void CStrokeTool::OnSetCursor() {
  // 21 drop, 22 unsure, 23 keep.
  SetCursor(m_bErase ? kEraseCursor : 20 + m_nStrokeValue);
}

// Handles the reset item and leaves other messages to the base. For the unsure tool a reset
// generates the trimap again from the strokes, if there is a drop stroke; for the other two it
// discards the strokes in channel 2.
void CStrokeTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (!pMes || pMes->nMsg != SPM_PANEL_ITEM_CLICKED || pMes->wParam != kResetItem) {
    CMaskPaintTool::ProcessMessage(pMes);
    return;
  }
  if (m_nStrokeValue == MARK_UNSURE) {
    if (!m_pPage) return;
    const uint8_t status = m_pPage->GetStrokeStatus();
    if (status & CInOutMaskPage::kHasDrop) m_pPage->GenerateTrimapByStroke(status == CInOutMaskPage::kHasDrop);
    return;
  }
  if (!m_pDoc) return;
  auto& channels = m_pDoc->m_rgpChannels;
  // The slot keeps its emptied channel; UpdateImageByStroke creates the buffer again when it finds
  // none.
  if (channels.size() >= 3 && channels[2]) channels[2]->Free();
  m_pDoc->SetContentChangedFlag();
}

// Relies on m_pDoc being set, which OnUpdateImage checks before it takes the paint path.
bool CStrokeTool::IsTrimapReady() const {
  const auto& channels = m_pDoc->m_rgpChannels;
  return channels.size() >= 3 && HasPixels(channels[0].get()) && HasPixels(channels[1].get());
}

void CStrokeTool::OnUpdateImage() {
  if (!m_pDoc || m_pDoc->m_rgpChannels.size() < 3) return;
  switch (m_nPaintMode) {
    case MODE_SMART: UpdateImageByStroke(); break;
    case MODE_SEGMENT: UpdateImageBySegment(); break;
    default: UpdateImageByPaint(); break;
  }
  // A segment stroke paints whole segments, anywhere in the picture.
  const Rect plane(0, 0, int(m_pDoc->m_Image.m_nWidth), int(m_pDoc->m_Image.m_nHeight));
  m_pDoc->SetChannelsChangedFlag(m_nPaintMode == MODE_SEGMENT ? plane : m_rcSegment);
}

void CStrokeTool::UpdateImageByStroke() {
  wxSharedPtr<CChannel8>& slot = m_pDoc->m_rgpChannels[2];
  if (!slot) slot = wxSharedPtr<CChannel8>(new CChannel8);
  CChannel8& strokes = *slot;
  const uint32_t w = m_StrokeMask.m_nWidth, h = m_StrokeMask.m_nHeight;
  // A channel of another size cannot be indexed by the mask's coordinates, so it is made anew and
  // zeroed, and its earlier marks go.
  if (!strokes.m_pBuffer || strokes.m_nWidth != w || strokes.m_nHeight != h) {
    if (!strokes.Create(w, h)) return;
    std::fill_n(strokes.m_pBuffer, strokes.m_nTotalPixel, uint8_t(0));
  }
  // Unsure strokes leave no mark; the channel has still been created above.
  if (m_nStrokeValue == MARK_UNSURE) return;
  const uint8_t value = m_bErase ? 0 : uint8_t(m_nStrokeValue);
  // Coverage only grows, and only in the last segment's box: what lies outside it is written.
  const Rect box = m_rcSegment.Intersection(Rect(0, 0, int(w), int(h)));
  for (int y = box.y; y < box.GetBottom(); ++y) {
    const uint8_t* cover = m_StrokeMask.GetBuffer(uint32_t(box.x), uint32_t(y));
    uint8_t* out = strokes.GetBuffer(uint32_t(box.x), uint32_t(y));
    for (int x = 0; x < box.width; ++x)
      if (cover[x]) out[x] = value;
  }
}

void CStrokeTool::UpdateImageByPaint() {
  if (!IsTrimapReady()) return;
  CChannel8& keep = *m_pDoc->m_rgpChannels[0];
  CChannel8& inside = *m_pDoc->m_rgpChannels[1];
  // The loop below uses one x and y for all three buffers, so a differing size would read or write
  // outside one of them.
  if (inside.m_nWidth != keep.m_nWidth || inside.m_nHeight != keep.m_nHeight ||
      m_StrokeMask.m_nWidth != keep.m_nWidth || m_StrokeMask.m_nHeight != keep.m_nHeight) {
    return;
  }
  // The two channels together encode the mark: keep is 255 and 255, unsure 0 and 255, drop 0 and
  // 0.
  const uint8_t keepValue = m_nStrokeValue == MARK_KEEP ? 255 : 0;
  const uint8_t insideValue = m_nStrokeValue == MARK_DROP ? 0 : 255;
  // A segment stroke's coverage reaches past the brush's box; a brush's grows only in the last
  // segment's.
  const Rect plane(0, 0, int(keep.m_nWidth), int(keep.m_nHeight));
  const Rect box = m_nPaintMode == MODE_SEGMENT ? plane : m_rcSegment.Intersection(plane);
  for (int y = box.y; y < box.GetBottom(); ++y) {
    const uint8_t* cover = m_StrokeMask.GetBuffer(uint32_t(box.x), uint32_t(y));
    uint8_t* k = keep.GetBuffer(uint32_t(box.x), uint32_t(y));
    uint8_t* in = inside.GetBuffer(uint32_t(box.x), uint32_t(y));
    for (int x = 0; x < box.width; ++x) {
      // Nonzero coverage of whatever strength writes the full value, so a soft brush edge leaves
      // no intermediate levels.
      if (!cover[x]) continue;
      k[x] = keepValue;
      in[x] = insideValue;
    }
  }
}

// Widens the stroke to whole segments: the first pass collects the labels under strong enough
// coverage, the second rewrites the mask to 255 on those segments and 0 elsewhere. The paint step
// then sees it as ordinary coverage.
void CStrokeTool::UpdateImageBySegment() {
  if (!m_SegmentLabels.m_pBuffer || m_SegmentLabels.m_nWidth != m_StrokeMask.m_nWidth ||
      m_SegmentLabels.m_nHeight != m_StrokeMask.m_nHeight) {
    return;
  }
  // One entry for each value a 16-bit label can take, so no label needs a range check.
  std::vector<bool> touched(65536, false);
  const size_t count = m_StrokeMask.m_nTotalPixel;
  for (size_t i = 0; i < count; ++i)
    if (m_StrokeMask.m_pBuffer[i] > kSegmentCoverage) touched[m_SegmentLabels.m_pBuffer[i]] = true;
  for (size_t i = 0; i < count; ++i) m_StrokeMask.m_pBuffer[i] = touched[m_SegmentLabels.m_pBuffer[i]] ? 255 : 0;
  UpdateImageByPaint();
}

void CStrokeTool::OnPaintEnd() {
  if (!m_pPage) return;
  const uint8_t status = m_pPage->GetStrokeStatus();
  const bool propose =
      (status & CInOutMaskPage::kHasDrop) && m_nStrokeValue != MARK_UNSURE && m_nPaintMode == MODE_SMART;
  // The stroke is its step at once, so that an undo before its proposal comes takes back this
  // stroke; the proposal amends the step.
  if (CMaskHistory* history = m_pView ? m_pView->m_pHistory : nullptr) {
    history->Backup(3, m_szToolName, propose ? CInOutMaskPage::kMarksChannel : 1000, nullptr);
  }
  // The argument is true only when drop is the sole status bit, that is, while no other kind of
  // stroke is reported.
  if (propose) m_pPage->GenerateTrimapByStroke(status == CInOutMaskPage::kHasDrop);
  m_pPage->m_ParamPage.UpdateInterface();
}
