/*
 * Recolours pixels near a chosen spill hue towards a target colour while the user paints. The tool
 * moves between picking the spill, picking the target and painting; PickColor or the colour dialog
 * supplies a colour and switches to painting. A spill hue goes through UpdateSrcColor, which
 * rebuilds m_HueMap, the weight for each possible hue. During a stroke the base class gathers
 * coverage and OnUpdateImage combines it with that map, the target and the stroke's snapshot in
 * DesatSpillDab.
 */
#include "MaskDesatTool.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <iterator>

#include "Application.h"
#include "ColorHelpers.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "MaskDoc.h"
#include "MaskView.h"
#include "RenderWindow.h"

namespace {
constexpr int kPickCursor = 16, kBrushCursor = 19;

// Takes the pixel by value, so the caller's stays RGB. The result carries hue in r, saturation in
// g and lightness in b.
CPixel16 ToHSL(CPixel16 p) {
  CColorSpace::RGBToHSL(&p, 1);
  return p;
}
}  // namespace

// Hue is a circle of 65536 steps, so the shorter way round counts: hue 65000 against a spill of
// 500 differs by 64500 directly but by 1036 across the wrap. Weight is 255 inside the full band,
// then falls in a line to 0 at the band's end, 980 steps before it giving 100. The slope may span
// at most 2508 steps, or the value no longer fits 8 bits. A negative hue clears the whole map.
void BuildSpillHueMap(int nSpillHue, uint8_t* pHueMap) {
  for (int i = 0; i < 65536; ++i) {
    const int d = std::abs(i - nSpillHue);
    const int e = std::min(d, 65536 - d);
    const int full = CMaskDesatTool::kFullBand, end = CMaskDesatTool::kBandEnd;
    pHueMap[i] = uint8_t(nSpillHue < 0 || e >= end ? 0 : e < full ? 255 : (end - e) * 10 / 98);
  }
}

void DesatSpillDab(const CChannel8& coverage, const CTarnholtImage16& snapshot, const uint8_t* pHueMap,
                   CPixel16 targetHSL, Rect box, CTarnholtImage16* image) {
  // The snapshot alone is read: it stands for the source too.
  const auto desaturate = [&](int m, const CPixel16& s, const CPixel16&, CPixel16& dst) {
    CPixel16 n = ToHSL(s);
    // Both factors have to be present: a full hue weight of 255 under coverage 128 gives 128, and
    // a hue outside the band gives 0 however heavy the stroke.
    const int w = pHueMap[n.r] * m / 255;
    if (w == 0) return;
    // Only hue and saturation come from the target; the pixel keeps its own lightness, so shading
    // survives.
    n.r = targetHSL.r;
    n.g = targetHSL.g;
    CColorSpace::HSLToRGB(&n, 1);
    // Blends in RGB by weight: w = 128, new 1000 and old 3000 give (128000 + 381000) / 255 = 1996.
    // Alpha is not written.
    dst.r = uint16_t((w * n.r + (255 - w) * s.r) / 255);
    dst.g = uint16_t((w * n.g + (255 - w) * s.g) / 255);
    dst.b = uint16_t((w * n.b + (255 - w) * s.b) / 255);
  };
  ForEachCoveredPixel(coverage, snapshot, snapshot, box, image, desaturate);
}

CMaskDesatTool::CMaskDesatTool() { std::wcsncpy(m_szSettingName, L"MaskDesatTool", std::size(m_szSettingName) - 1); }

bool CMaskDesatTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pName) {
  if (!CMaskPaintTool::Create(nID, pIcon, pName)) return false;
  if (!m_OptionPanel.AddItem(kSpillItem, Rect(120, 2, 36, 36), 2, nullptr, Str(L"maskDesatHue"), nullptr) ||
      !m_OptionPanel.AddItem(kToLabel, Rect(156, 2, 36, 36), 3, Str(L"maskto"), nullptr, nullptr) ||
      !m_OptionPanel.AddItem(kTargetItem, Rect(192, 2, 36, 36), 2, nullptr, Str(L"maskDesatTo"), nullptr)) {
    return false;
  }
  UpdateInterface();
  return true;
}

bool CMaskDesatTool::OnEnterTool() {
  m_nMode = MODE_PICK_SPILL;
  m_nSrcHue = -1;
  // With an empty map no pixel gets any weight until a spill hue is set.
  std::fill(std::begin(m_HueMap), std::end(m_HueMap), uint8_t(0));
  m_SrcColor = CPixel16(0, 0, 0, 65535);
  m_DstColor = m_SrcColor;
  const bool entered = CMaskPaintTool::OnEnterTool();
  // The swatches and checks show the fresh state from the start.
  UpdateInterface();
  return entered;
}

void CMaskDesatTool::OnSetCursor() { SetCursor(m_nMode != MODE_PAINT ? kPickCursor : kBrushCursor); }

void CMaskDesatTool::UpdateSrcColor() {
  CPixel16 k(0, 0, 0, 65535);
  if (m_nSrcHue >= 0) {
    // Full saturation at half lightness, so the swatch shows the pure hue and not the sampled
    // shade.
    k = CPixel16(uint16_t(m_nSrcHue), 65535, 32768, 65535);
    CColorSpace::HSLToRGB(&k, 1);
  }
  m_SrcColor = k;
  // A black target was never chosen: a grey makes the spill go grey.
  if (m_DstColor.GetGray2() == 0) {
    // Any grey serves, even black, because DesatSpillDab ignores the target's lightness and a grey
    // brings saturation 0.
    m_DstColor.r = m_DstColor.g = m_DstColor.b = k.b;
    m_DstHSL = ToHSL(m_DstColor);
  }
  BuildSpillHueMap(m_nSrcHue, m_HueMap);
}

void CMaskDesatTool::PickColor(Point q) {
  CPixel16 k = GetSample(&m_pDoc->m_OrgImage, q, 1);
  const CPixel16 s = GetSample(&m_pDoc->m_Image, q, 1);
  // The picture as it stands wins where it is opaque enough; elsewhere the colour comes from the
  // source image.
  if (s.a > kOpaqueSample) k = s;
  if (m_nMode == MODE_PICK_SPILL) {
    m_nSrcHue = ToHSL(k).r;
    UpdateSrcColor();
  } else if (m_nMode == MODE_PICK_TARGET) {
    m_DstColor = k;
    m_DstHSL = ToHSL(k);
  }
  m_nMode = MODE_PAINT;
  UpdateInterface();
}

// While picking, a left click is used up even outside the image, so it cannot start a stroke.
// While painting, a right click goes back to picking the spill. Everything else is the base
// class's.
bool CMaskDesatTool::OnButtonDown(bool bLeft, Point pt, MouseEvent& event) {
  if (m_nMode != MODE_PAINT && bLeft) {
    const Point q = ScreenToLogic(pt);
    const CTarnholtImage16& image = m_pDoc->m_Image;
    if (Rect(0, 0, int(image.m_nWidth), int(image.m_nHeight)).Contains(q)) PickColor(q);
    return true;
  }
  if (m_nMode == MODE_PAINT && !bLeft) {
    // The band stays until the next pick replaces it.
    m_nSrcHue = -1;
    m_nMode = MODE_PICK_SPILL;
    UpdateInterface();
    return true;
  }
  return CMaskPaintTool::OnButtonDown(bLeft, pt, event);
}

bool CMaskDesatTool::OnMouseMove(MouseEvent& event, bool bDown, Point ptPrev, Point pt) {
  if (m_nMode == MODE_PAINT) return CMaskPaintTool::OnMouseMove(event, bDown, ptPrev, pt);
  const CTarnholtImage16& image = m_pDoc->m_Image;
  const Point q = ScreenToLogic(pt);
  // Being over the image is not enough: the point also has to lie within the visible height of the
  // view.
  const bool over = Rect(0, 0, int(image.m_nWidth), int(image.m_nHeight)).Contains(q) && pt.y >= 0 &&
                    pt.y < m_pView->GetRectShow().height;
  if (over) {
    OnSetCursor();
    CSpriteLock lock(m_pView);
    m_ptCursor = pt;
  } else {
    if (g_pMainWindow) g_pMainWindow->SetCursorKind(CursorKind::Arrow);
    // (-1, -1) stands for no pointer over the image; the test avoids taking the lock again when
    // that is already set.
    if (m_ptCursor.x >= 0) {
      CSpriteLock lock(m_pView);
      m_ptCursor = Point(-1, -1);
    }
  }
  SetRedrawFlag();
  return true;
}

// Without coverage, or with a snapshot whose pixel count differs from the image's, nothing is
// recoloured. Reading the snapshot keeps repeated calls within one stroke from adding up.
void CMaskDesatTool::OnUpdateImage() {
  // Only the stroke's box holds coverage; each call starts again from the stroke's snapshot.
  if (m_Snapshot.m_nTotalPixel == m_pDoc->m_Image.m_nTotalPixel && m_StrokeMask.m_pBuffer)
    DesatSpillDab(m_StrokeMask, m_Snapshot, m_HueMap, m_DstHSL, m_rcStroke, &m_pDoc->m_Image);
  m_pDoc->SetContentChangedFlag();
}

void CMaskDesatTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED) {
    if (pMes->wParam == kSpillItem) {
      m_nSrcHue = -1;
      m_nMode = MODE_PICK_SPILL;
    } else if (pMes->wParam == kTargetItem) {
      m_nMode = MODE_PICK_TARGET;
    }
    UpdateInterface();
  } else if (pMes && pMes->nMsg == SPM_PANEL_ITEM_DBLCLK) {
    if (pMes->wParam == kSpillItem || pMes->wParam == kTargetItem) {
      const CPixel16 picked = TarnholtPickAColor(m_SrcColor);
      // A cancelled dialog comes back transparent and changes nothing.
      if (picked.a != 0) {
        m_nMode = MODE_PAINT;
        if (pMes->wParam == kSpillItem) {
          m_SrcColor = picked;
          m_nSrcHue = ToHSL(picked).r;
          // Only the hue of the chosen colour counts: this call replaces m_SrcColor with the pure
          // hue, so a dark and a bright red give the same swatch and band.
          UpdateSrcColor();
        } else {
          m_DstColor = picked;
          m_DstHSL = ToHSL(picked);
        }
      }
    }
    UpdateInterface();
  }
  CMaskPaintTool::ProcessMessage(pMes);
}

void CMaskDesatTool::UpdateInterface() {
  CTarnholtImage8 swatch;
  if (!swatch.Create(kSwatchSide, kSwatchSide)) return;
  m_OptionPanel.CheckItem(kSpillItem, m_nMode == MODE_PICK_SPILL);
  m_OptionPanel.CheckItem(kTargetItem, m_nMode == MODE_PICK_TARGET);
  CBasicImageResource& res = g_App.m_ImageRes;
  const Rect inner(1, 1, kSwatchSide - 2, kSwatchSide - 2);
  for (const auto& [id, colour] : {std::pair{kSpillItem, m_SrcColor}, std::pair{kTargetItem, m_DstColor}}) {
    // One image serves both swatches, so it is cleared for each; the outermost pixel stays
    // transparent around the inner square.
    std::fill_n(swatch.m_pBuffer, swatch.m_nTotalPixel, CPixel8(0, 0, 0, 0));
    CPixel8 shown;
    CColorSpace::PixelToSRGB8(&colour, &shown, 1);
    // Forced opaque so that the swatch shows the colour whatever alpha the sample had.
    shown.a = 255;
    res.FillSolidRect(&swatch, inner, shown, 255);
    res.Rectangle(&swatch, inner, CPixel8(255, 255, 255, 255), 128);
    m_OptionPanel.SetItemIcon(id, &swatch);
  }
}
