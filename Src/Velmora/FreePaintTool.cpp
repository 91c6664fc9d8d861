/*
 * Paints or erases through the inherited UpdatePixels, whose callback gets pixels S and T and a
 * coverage f from 0 to 255. m_Color is loaded on entering, changed through the panel's colour
 * button and stored on leaving; UpdateColor has to follow a change so that the button shows it.
 * Shift picks the eraser branch only on a floating layer.
 */
#include "FreePaintTool.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include <wx/defs.h>

#include "Application.h"
#include "ColorPickerDlg.h"
#include "ColorSpace.h"
#include "GlobalData.h"
#include "RenderWindow.h"

namespace {
constexpr const wchar_t* kColorSection = L"FreePaintTool";
constexpr const wchar_t* kColorKeys[3] = {L"R", L"G", L"B"};
}  // namespace

CFreePaintTool::CFreePaintTool() { std::wcsncpy(m_szSettingName, L"FreePaintTool", std::size(m_szSettingName) - 1); }

bool CFreePaintTool::Create(unsigned int nID, CTarnholtImage8* pIcon, const wchar_t* pszName) {
  if (!CPaintTool::Create(nID, pIcon, pszName)) return false;
  // The swatch is painted before AddItem takes its address; if it has no pixels, the button gets
  // no icon.
  UpdateColor();
  return m_Panel.AddItem(kColorItem, Rect(120, 2, 35, 36), 1, nullptr, Str(L"toolSetcolor"),
                         m_Swatch.m_pBuffer ? &m_Swatch : nullptr);
}

bool CFreePaintTool::OnEnterTool() {
  // Cleared first, so that after a refused entry OnLeaveTool does not write a colour that was
  // never read.
  m_bColorRead = false;
  if (!CPaintTool::OnEnterTool()) return false;
  uint16_t* channels[3] = {&m_Color.r, &m_Color.g, &m_Color.b};
  for (int i = 0; i < 3; ++i) {
    // Clamped because the cast to 16 bits would wrap: 65536 would become 0.
    const int v = g_Data.GetProfileInt(kColorSection, kColorKeys[i], 65535, true);
    *channels[i] = uint16_t(std::clamp(v, 0, 65535));
  }
  m_Color.a = 65535;
  m_bColorRead = true;
  UpdateColor();
  return true;
}

void CFreePaintTool::OnLeaveTool() {
  CPaintTool::OnLeaveTool();
  if (!m_bColorRead) return;
  const uint16_t channels[3] = {m_Color.r, m_Color.g, m_Color.b};
  for (int i = 0; i < 3; ++i) g_Data.WriteProfileInt(kColorSection, kColorKeys[i], channels[i], true);
  m_bColorRead = false;
}

void CFreePaintTool::UpdateColor() {
  CTarnholtImage8 swatch;
  if (!swatch.Create(kSwatchSize, kSwatchSize)) return;
  CPixel8 colour;
  CColorSpace::PixelToSRGB8(&m_Color, &colour, 1);
  // A picked colour may be partly transparent; the button shows it opaque.
  colour.a = 255;
  std::fill_n(swatch.m_pBuffer, swatch.m_nTotalPixel, colour);
  g_App.m_ImageRes.RectangleFrame(&swatch, Rect(0, 0, kSwatchSize - 1, kSwatchSize - 1), CPixel8(230, 230, 230, 255),
                                  10, 0, 255);
  m_Swatch.Swap(swatch);
  m_Panel.SetItemIcon(kColorItem, &m_Swatch);
}

void CFreePaintTool::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && pMes->wParam == kColorItem) {
    const CPixel16 picked = TarnholtPickAColor(m_Color);
    // Alpha 0: the picker was cancelled, and the colour stays.
    if (picked.a != 0) {
      m_Color = picked;
      UpdateColor();
    }
  }
  CPaintTool::ProcessMessage(pMes);
}

// On the base layer m_bEraser keeps its last value, which is why OnUpdateImage tests the layer
// again.
bool CFreePaintTool::OnKeyStateChanged(KeyEvent&) {
  if (OnFloatingLayer()) {
    const CRenderWindow* wnd = m_pEditView ? m_pEditView->GetViewSprite()->GetTopWnd() : nullptr;
    m_bEraser = wnd && wnd->IsKeyDown(WXK_SHIFT);
  }
  m_nCursor = m_bEraser ? kEraserCursor : kCrossCursor;
  ToolSetCursor(m_nCursor);
  return true;
}

void CFreePaintTool::OnUpdateImage() {
  const CPixel16 c = m_Color;
  if (m_bEraser && OnFloatingLayer()) {
    // Only opacity changes: S.a 65535 at f 51 gives 65535 x 204 / 255 = 52428, and f 255 gives 0.
    UpdatePixels([](const CPixel16& S, CPixel16& T, int f, int, int) { T.a = uint16_t(S.a * (255 - f) / 255); });
    return;
  }
  UpdatePixels([c](const CPixel16& S, CPixel16& T, int f, int, int) {
    const int g = 255 - f;
    // The weights add up to 255, so the result fits 16 bits: S.r 0, c.r 65535 and f 51 give 13107.
    T.r = uint16_t((S.r * g + c.r * f) / 255);
    T.g = uint16_t((S.g * g + c.g * f) / 255);
    T.b = uint16_t((S.b * g + c.b * f) / 255);
    // Full coverage gives 255 x 256, so a pixel painted from nothing ends just short of opaque.
    T.a = uint16_t(std::max(int(T.a), f * 256));
  });
}

void CFreePaintTool::OnPaintEnd() { BackupStroke(L"hisFreePaint"); }

void CFreePaintTool::OnSaveHistory() { BackupPaintedLayer(L"hisFreePaint"); }
