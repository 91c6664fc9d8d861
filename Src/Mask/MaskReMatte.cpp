/*
 * Collects sample colours in two lists and, while a stroke is painted, works out the covered
 * pixels' alpha by comparing the source picture with them. UpdateInterface redraws the swatches
 * after a list changes, and UpdateStatusCheck brings the panel, the brush outline, the source's
 * opacity and the cursor in line with m_nMode. In mode 0 the base class builds the stroke plane
 * and calls OnUpdateImage, which reads the source, the plane and the snapshot and writes
 * m_pDoc->m_Image. Painting needs at least one background colour; the foreground list decides
 * which of two matting routes runs.
 */
#include "MaskReMatte.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "Application.h"
#include "ColorDistance.h"
#include "ColorHelpers.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "MaskDoc.h"
#include "MaskPage.h"
#include "MaskSmartEdge.h"
#include "MaskView.h"
#include "PixelMatte.h"
#include "RenderWindowHooks.h"

namespace {
constexpr int kSimilar = 4;
constexpr int kPaintFrame = 6, kPickerWidth = 11;
constexpr int kForeCursor = 17, kBackCursor = 18, kBrushCursor = 19, kFullCursor = 20;

// Paints the icon by asking paint for each pixel; colour is only handed through, so a painter may
// ignore it. False when the bitmap cannot be made.
bool MakeIcon(CTarnholtImage8* icon, CPixel8 (*paint)(int x, int y, CPixel8 colour), CPixel8 colour) {
  if (!icon->Create(CMaskReMatte::kSwatchSide, CMaskReMatte::kSwatchSide)) return false;
  for (int y = 0; y < CMaskReMatte::kSwatchSide; ++y)
    for (int x = 0; x < CMaskReMatte::kSwatchSide; ++x) icon->PutPixel(uint32_t(x), uint32_t(y), paint(x, y, colour));
  return true;
}

// A checkerboard of 4-pixel squares: (0, 0) gives an even sum and dark grey, (4, 0) gives 1 and
// light grey.
CPixel8 EmptySlot(int x, int y, CPixel8) {
  return (x / 4 + y / 4) % 2 ? CPixel8(224, 224, 224, 255) : CPixel8(144, 144, 144, 255);
}

// The colour fills columns and rows 1 to 14 of the 16, leaving a one-pixel grey frame that keeps a
// pale swatch visible.
CPixel8 Swatch(int x, int y, CPixel8 colour) {
  const bool inner = x >= 1 && x <= 14 && y >= 1 && y <= 14;
  return inner ? colour : CPixel8(128, 128, 128, 255);
}
}  // namespace

CMaskReMatte::CMaskReMatte() { std::wcsncpy(m_szSettingName, L"MaskMatteTool", std::size(m_szSettingName) - 1); }

bool CMaskReMatte::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) {
  if (!CMaskPaintTool::Create(nID, pIcon, pName)) return false;
  CBasicImageResource& res = g_App.m_ImageRes;
  m_Icons.Free();
  // The strip must reach past frame 6, because the matte item below takes its icon from there.
  if (!m_Icons.Create(res.GetSkinPath(L"masktool.png"), 24) || m_Icons.Size() <= kPaintFrame) return false;
  // Our strip is shorter than the one the picker's index was counted on: it follows the strip.
  m_nPickerFrame = m_Icons.Size();
  // The index was taken before Add, so it names the appended frame; only that frame is narrowed.
  if (!m_Icons.Add(res.GetSkinPath(L"picker.png")) || !m_Icons.Resize(kPickerWidth, m_nPickerFrame)) return false;
  CPanelSprite& panel = m_OptionPanel;
  if (!panel.AddItem(kMatteItem, Rect(120, 2, 100, 36), 2, Str(L"rematte"), Str(L"rematpaint"),
                     m_Icons[kPaintFrame]) ||
      !panel.AddItem(kForeItem, Rect(220, 2, 37, 18), 2, Str(L"maskmattefore"), Str(L"rematsetfore"),
                     m_Icons[m_nPickerFrame]) ||
      !panel.AddItem(kBackItem, Rect(220, 20, 37, 18), 2, Str(L"maskmattebk"), Str(L"rematsetbk"),
                     m_Icons[m_nPickerFrame]))
    return false;
  // Six columns 18 pixels apart run from x 277 to 385, where the reset item starts. A swatch's id
  // is its row's first id plus its list index, which ProcessMessage relies on to get the index
  // back.
  for (unsigned int i = 0; i < unsigned(kMaxColors); ++i) {
    const int x = 277 + 18 * int(i);
    if (!panel.AddItem(kFirstForeSwatch + i, Rect(x, 2, 18, 18), 1, nullptr, Str(L"maskmattecolortip"), nullptr) ||
        !panel.AddItem(kFirstBackSwatch + i, Rect(x, 20, 18, 18), 1, nullptr, Str(L"maskmattecolortip"), nullptr))
      return false;
  }
  if (!panel.AddItem(kResetItem, Rect(385, 2, 100, 36), 1, Str(L"rematreset"), nullptr, nullptr)) return false;
  return UpdateInterface();
}

bool CMaskReMatte::OnEnterTool() {
  if (!CMaskPaintTool::OnEnterTool()) return false;
  // A view without a page (a tool on its own) has no matte area to ask for.
  if (CMaskPage* page = m_pView->m_pPage; page && !page->BuildMatteAreaMap(&m_MatteArea)) return false;
  // Must be read before UpdateStatusCheck, which overwrites the view's opacity; OnLeaveTool puts
  // this value back.
  m_nViewOpacity = m_pView->GetOrgOpacity();
  // The lists outlive a tool change, so painting can resume at once when colours are left from
  // before; with none, background picking comes first.
  m_nMode = m_rgFore.empty() && m_rgBack.empty() ? 2 : 0;
  UpdateStatusCheck();
  return true;
}

void CMaskReMatte::OnLeaveTool() {
  // Picking showed the plain source; the next tool works on the mask.
  m_pView->SetOrgOpacity(m_nViewOpacity);
  CMaskPaintTool::OnLeaveTool();
}

void CMaskReMatte::SetMode(int nMode) {
  m_nMode = nMode;
  UpdateStatusCheck();
}

bool CMaskReMatte::OnButtonDown(bool bLeft, Point pt, MouseEvent& event) {
  // While a stroke is running every press goes to the base, so a right press cannot empty the
  // lists in the middle of it.
  if (!m_bPainting && (!bLeft || m_nMode != 0)) {
    if (!bLeft) {
      ResetColor();
    } else {
      PickColor(ScreenToLogic(pt), m_nMode == 1);
      // The first background colour is what enables the matte item, so the panel is brought up to
      // date after each pick.
      UpdateStatusCheck();
    }
    return true;
  }
  return CMaskPaintTool::OnButtonDown(bLeft, pt, event);
}

bool CMaskReMatte::OnMouseMove(MouseEvent&, bool, Point ptPrev, Point pt) {
  const CTarnholtImage16& image = m_pDoc->m_Image;
  const Point q = ScreenToLogic(pt);
  const Rect document(0, 0, int(image.m_nWidth), int(image.m_nHeight));
  const Rect display(Point(0, 0), m_pView->GetRectShow().GetSize());
  // The pointer has to be over both the picture and the visible area: the first is tested in
  // document pixels, the second in display pixels.
  if (!document.Contains(q) || !display.Contains(pt)) {
    if (m_ptCursor != Point(-1, -1)) {
      CSpriteLock lock(m_pView);
      m_ptCursor = Point(-1, -1);
    }
    ReleaseMouseCapture();
  } else {
    // Capture is taken while merely hovering, so the move that leaves the area still arrives here
    // and the outline can be hidden.
    if (!IsMouseCapture()) SetMouseCapture();
    CSpriteLock lock(m_pView);
    m_ptCursor = pt;
  }
  SetRedrawFlag();
  OnSetCursor();
  // The segment is added for a point outside the picture too, so a stroke is carried on towards
  // the edge instead of stopping at the last inside point.
  if (m_bPainting) UpdateMask(ScreenToLogic(ptPrev), q, true);
  return true;
}

bool CMaskReMatte::OnKeyStateChanged(KeyEvent&) {
  OnSetCursor();
  return false;
}

bool CMaskReMatte::OnChar(unsigned short nKey) {
  if (nKey == 'B' || nKey == 'b') SetMode(2);
  if (nKey == 'F' || nKey == 'f') SetMode(1);
  if ((nKey == 'M' || nKey == 'm') && !m_rgBack.empty()) SetMode(0);
  return CMaskPaintTool::OnChar(nKey);
}

void CMaskReMatte::OnSetCursor() {
  switch (m_nMode) {
    case 2: SetCursor(int(m_rgBack.size()) >= kMaxColors ? kFullCursor : kBackCursor); break;
    case 1: SetCursor(int(m_rgFore.size()) >= kMaxColors ? kFullCursor : kForeCursor); break;
    default: SetCursor(kBrushCursor); break;
  }
}

// Likeness is tested before room: a near colour brings the message even when the list is full,
// while a new colour for a full list is dropped without one.
void CMaskReMatte::PickColor(Point q, bool bFore) {
  const CPixel16 sample = GetSample(&m_pDoc->m_OrgImage, q, 1);
  if (IsColorExist(sample)) {
    ShowOkBox(Str(L"similarcolor"), MessageIcon::Notice);
    return;
  }
  std::vector<CPixel16>& list = bFore ? m_rgFore : m_rgBack;
  if (int(list.size()) < kMaxColors) list.push_back(sample);
  UpdateInterface();
}

bool CMaskReMatte::IsColorExist(CPixel16 color) const {
  // The comparison is strict, so a distance of 3 matches and 4 does not. Both lists are searched,
  // which keeps a picked colour from standing as foreground and background at once.
  const auto near = [color](CPixel16 c) { return PixelDistance(c, color) < kSimilar; };
  return std::any_of(m_rgFore.begin(), m_rgFore.end(), near) || std::any_of(m_rgBack.begin(), m_rgBack.end(), near);
}

void CMaskReMatte::ResetColor() {
  m_rgFore.clear();
  m_rgBack.clear();
  // Painting is impossible without background colours, so the mode changes before the status check
  // disables the matte item.
  m_nMode = 2;
  UpdateStatusCheck();
  UpdateInterface();
}

bool CMaskReMatte::UpdateInterface() {
  CTarnholtImage8 empty;
  if (!MakeIcon(&empty, EmptySlot, CPixel8())) return false;
  const struct {
    const std::vector<CPixel16>* list;
    unsigned int first;
  } rows[] = {{&m_rgFore, kFirstForeSwatch}, {&m_rgBack, kFirstBackSwatch}};
  for (const auto& row : rows) {
    for (size_t k = 0; k < size_t(kMaxColors); ++k) {
      const unsigned int id = row.first + unsigned(k);
      if (k >= row.list->size()) {
        m_OptionPanel.SetItemIcon(id, &empty);
        continue;
      }
      CPixel8 colour;
      // The lists hold 16-bit working colours, which are converted to 8-bit sRGB for display.
      // Alpha is then forced to 255 so the swatch is drawn opaque.
      CColorSpace::PixelToSRGB8(&(*row.list)[k], &colour, 1);
      colour.a = 255;
      CTarnholtImage8 swatch;
      if (!MakeIcon(&swatch, Swatch, colour)) return false;
      m_OptionPanel.SetItemIcon(id, &swatch);
      m_OptionPanel.EnableItem(id, 1);
    }
  }
  return true;
}

void CMaskReMatte::UpdateStatusCheck() {
  m_OptionPanel.EnableItem(kMatteItem, m_rgBack.empty() ? 0 : 1);
  m_OptionPanel.CheckItem(kMatteItem, m_nMode == 0);
  m_OptionPanel.CheckItem(kForeItem, m_nMode == 1);
  m_OptionPanel.CheckItem(kBackItem, m_nMode == 2);
  // The panel can be updated without a view; the outline flag and the opacity need one.
  if (m_pView) {
    {
      CSpriteLock lock(m_pView);
      // No brush outline while picking.
      m_bShowBrushPreview = m_nMode == 0;
    }
    // The plain source shows while picking.
    m_pView->SetOrgOpacity(m_nMode == 0 ? 0 : 256);
  }
  OnSetCursor();
}

// Erasing moves later colours one slot left. Adding appends, whichever empty slot was clicked:
// with two colours listed, a click on the sixth slot fills the third.
void CMaskReMatte::OnSwatch(std::vector<CPixel16>* list, size_t index) {
  if (index < list->size()) {
    list->erase(list->begin() + std::ptrdiff_t(index));
  } else {
    // A cancelled dialog gives alpha 0: no colour.
    const CPixel16 picked = TarnholtPickAColor(CPixel16(0, 0, 0, 0));
    if (picked.a != 0 && int(list->size()) < kMaxColors) list->push_back(picked);
  }
  UpdateInterface();
}

void CMaskReMatte::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED) {
    const unsigned long long id = pMes->wParam;
    // Id 30052 gives index 2 of the background row. The ranges do not overlap, and the ids below
    // 30030 are the mode and reset items.
    if (id >= kFirstBackSwatch && id < kFirstBackSwatch + kMaxColors) {
      OnSwatch(&m_rgBack, size_t(id - kFirstBackSwatch));
    } else if (id >= kFirstForeSwatch && id < kFirstForeSwatch + kMaxColors) {
      OnSwatch(&m_rgFore, size_t(id - kFirstForeSwatch));
    } else {
      if (id == kMatteItem) m_nMode = 0;
      if (id == kForeItem) m_nMode = 1;
      if (id == kBackItem) m_nMode = 2;
      if (id == kResetItem) ResetColor();
      if (id < kFirstForeSwatch) UpdateStatusCheck();
    }
  }
  CMaskPaintTool::ProcessMessage(pMes);
}

// Takes the smallest of the working alpha, the estimate against each background colour and the
// estimate against each pair of them. The starting value is a ceiling, so x never rises above the
// incoming alpha; with a count of 0 it stays there.
bool MattePixel(const CPixel16* pixel, const CPixel16* backColors, int count, CPixel16* result) {
  double x = result->a / 65535.0;
  for (int i = 0; i < count; ++i) x = std::min(x, CPixelMatte::EstimateAlpha(*pixel, backColors[i], true));
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) x = std::min(x, CPixelMatte::EstimateAlpha_2Clr(*pixel, backColors[i], backColors[j]));
  *result = CPixelMatte().CountReversePixel(*pixel, x);
  return true;
}

void ReMatteDab(const CChannel8& coverage, const CTarnholtImage16& snapshot, const CTarnholtImage16& source,
                const std::vector<CPixel16>& back, Rect box, CTarnholtImage16* image) {
  const auto rematte = [&](int m, const CPixel16& t, const CPixel16& s, CPixel16& w) {
    CPixel16 result = s;
    result.a = w.a;
    MattePixel(&s, back.data(), int(back.size()), &result);
    // Blending starts from the snapshot's alpha, not the working one, so repeated updates within a
    // stroke do not pile up. With weight 51, an estimate of 0 and a snapshot alpha of 65535, the
    // result is 204 * 65535 / 255 = 52428. Colour channels are left alone.
    w.a = uint16_t((result.a * m + (255 - m) * t.a) / 255);
  };
  ForEachCoveredPixel(coverage, snapshot, source, box, image, rematte);
}

void CMaskReMatte::OnUpdateImage() {
  CTarnholtImage16& image = m_pDoc->m_Image;
  // Nothing is written without a background colour, a stroke plane or a snapshot with as many
  // pixels as the image; the dab loop indexes all of them by the image's coordinates.
  if (m_rgBack.empty() || m_Snapshot.m_nTotalPixel != image.m_nTotalPixel || !m_StrokeMask.m_pBuffer) return;
  if (m_rgFore.empty()) {
    // Only the stroke's box holds coverage.
    ReMatteDab(m_StrokeMask, m_Snapshot, m_pDoc->m_OrgImage, m_rgBack, m_rcStroke, &image);
  } else {
    CPixelMatte().MatteSelect(&m_pDoc->m_OrgImage, &m_StrokeMask, m_rgFore.data(), int(m_rgFore.size()),
                              m_rgBack.data(), int(m_rgBack.size()), &image, &m_Snapshot);
  }
  m_pDoc->SetContentChangedFlag();
}

void CMaskReMatte::OnPaintEnd() {
  // Runs once per stroke, on the finished plane and limited to the stroke's box, rather than after
  // each segment.
  RelaxMaskEdge(m_pDoc, m_StrokeMask, m_rcStroke);
  m_pDoc->SetContentChangedFlag();
}
