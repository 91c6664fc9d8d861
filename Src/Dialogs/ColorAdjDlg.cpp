/*
 * Gathers sliders, mode and hue range into one parameter record and previews the colour adjustment
 * from it. The controls hold the current values, and OnPreview reads them all afresh, so the
 * message handler needs only to refresh the interface and ask for a preview. The mode flag also
 * sets how bright the swatches are drawn, which ties the user-interface thread to the render step
 * and makes the lock necessary.
 */
#include "ColorAdjDlg.h"

#include <algorithm>

bool CColorAdjDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_bRGB = false;
  m_bHueRange = 0;
  m_red = SetUpSlider(kRedID, -100, 100, 0);
  m_green = SetUpSlider(kGreenID, -100, 100, 0);
  m_blue = SetUpSlider(kBlueID, -100, 100, 0);
  m_hue = SetUpSlider(kHueID, -100, 100, 0);
  m_sat = SetUpSlider(kSatID, -100, 100, 0);
  m_lum = SetUpSlider(kLumID, -100, 100, 0);
  m_checkHueRange = dynamic_cast<CSCheckBox*>(GetDlgItem(kHueRangeID));
  m_radioRGB = dynamic_cast<CSCheckBox*>(GetDlgItem(kRadioRGBID));
  m_radioHSL = dynamic_cast<CSCheckBox*>(GetDlgItem(kRadioHSLID));
  if (!m_red || !m_green || !m_blue || !m_hue || !m_sat || !m_lum || !m_checkHueRange || !m_radioRGB || !m_radioHSL)
    return false;
  // The box must be bound before UpdateData(false) below can show the initial 0 in it.
  AddUpdateDataPair(kHueRangeID, &m_bHueRange, DATA_UINT, 0, 0);
  // The bar sits under the box, indented from both its ends.
  const Rect box = m_checkHueRange->m_rectInParent;
  // A box at x 40, y 300, 200 wide and 20 high gives a bar at x 60, y 330, 170 wide: 20 in from
  // the left end and 10 from the right.
  const Rect bar(box.x + 20, box.y + box.height + 10, box.width - 30, 32);
  if (!m_rangeHue.Create(this, nullptr, kRangeID, bar, 2)) return false;
  m_rgpChild.push_back(&m_rangeHue);
  UpdateData(false);
  UpdateInterface();
  return true;
}

void CColorAdjDlg::UpdateInterface() {
  for (CSliderSprite* slider : {m_red, m_green, m_blue}) slider->Enable(m_bRGB);
  for (CSliderSprite* slider : {m_hue, m_sat, m_lum}) slider->Enable(!m_bRGB);
  m_radioRGB->SetCheck(m_bRGB);
  m_radioHSL->SetCheck(!m_bRGB);
  m_rangeHue.Enable(m_bHueRange != 0);
  // The swatches change brightness with the mode.
  SetRedrawFlag();
}

bool CColorAdjDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_VALUE_CHANGED:
      case SPM_RANGE_CHANGED: Preview(); break;
      case SPM_CHECK_TOGGLED:
        if (pMes->wParam == kRadioRGBID || pMes->wParam == kRadioHSLID) {
          {
            // The lock covers the flag alone and is released before the interface update and the
            // preview.
            CSpriteLock lock(this);
            m_bRGB = pMes->wParam == kRadioRGBID;
          }
          UpdateInterface();
          Preview();
        } else if (pMes->wParam == kHueRangeID) {
          // The box's new state has to reach m_bHueRange before UpdateInterface uses it to enable
          // the bar.
          UpdateData(true);
          UpdateInterface();
          Preview();
        }
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CColorAdjDlg::OnPreview() {
  UpdateData(true);
  // The values of both modes go into the record, disabled sliders included; this flag tells them
  // apart.
  m_param.m_bBalance = m_bRGB ? 1 : 0;
  m_param.m_nRed = int32_t(m_red->GetValue());
  m_param.m_nGreen = int32_t(m_green->GetValue());
  m_param.m_nBlue = int32_t(m_blue->GetValue());
  m_param.m_nHue = int32_t(m_hue->GetValue());
  m_param.m_nSaturation = int32_t(m_sat->GetValue());
  m_param.m_nLightness = int32_t(m_lum->GetValue());
  m_param.m_bHueRange = int32_t(m_bHueRange);
  const int* range = m_rangeHue.GetLocate();
  for (int i = 0; i < 4; ++i) m_param.m_rgnRange[i] = range[i];
  m_param.m_nRangeOffset = m_rangeHue.GetOffset();
  RunPreview(&m_alg, &m_param);
}

void CColorAdjDlg::OnApply() {
  CFilterDialog::OnApply();
  for (CSliderSprite* slider : {m_red, m_green, m_blue, m_hue, m_sat, m_lum}) slider->SetValue(0, false);
}

void CColorAdjDlg::RecordHistoryStep() {
  CColorAdjust::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisAdjColor", kStepKind, &stored, sizeof(stored));
}

std::vector<CColorAdjDlg::SWATCH> CColorAdjDlg::Swatches() const {
  // The list stays empty until OnInitDialog has found the three sliders, so a frame drawn earlier
  // has no swatches.
  std::vector<SWATCH> swatches;
  if (!m_red || !m_green || !m_blue) return swatches;
  const uint8_t v = m_bRGB ? kSwatchActive : kSwatchInactive;
  // The 25 is the swatch width of 20 plus the gap of 5. A slider from x 100 to 250 gets swatches
  // at 75 and, if GetRight gives 250, at 255.
  const int left = m_red->m_rectInParent.x - 25;
  const int right = m_red->m_rectInParent.GetRight() + kSwatchGap;
  const struct {
    const CSliderSprite* slider;
    CPixel8 own, opposite;
  } rows[] = {{m_red, CPixel8(v, 0, 0, 255), CPixel8(0, v, v, 255)},
              {m_green, CPixel8(0, v, 0, 255), CPixel8(v, 0, v, 255)},
              {m_blue, CPixel8(0, 0, v, 255), CPixel8(v, v, 0, 255)}};
  // Each swatch takes its slider's top and height, so it follows the layout. In RGB mode the red
  // row pairs (200, 0, 0) with (0, 200, 200).
  for (const auto& row : rows) {
    const Rect r = row.slider->m_rectInParent;
    swatches.push_back({Rect(left, r.y, kSwatchWidth, r.height), row.own});
    swatches.push_back({Rect(right, r.y, kSwatchWidth, r.height), row.opposite});
  }
  return swatches;
}

bool CColorAdjDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CFilterDialog::RenderBaseLayer(tick);
  // The redraw flag stands until this step ends, as in the base.
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return bDrawn;
  const Rect canvas(0, 0, int(m_BmpBase.m_nWidth), int(m_BmpBase.m_nHeight));
  for (const SWATCH& swatch : Swatches()) {
    // Clipping keeps the row fills inside the bitmap and the coordinates from going negative
    // before they are cast to unsigned.
    const Rect r = swatch.rect.Intersection(canvas);
    for (int y = r.y; y < r.GetBottom(); ++y) std::fill_n(m_BmpBase.GetBuffer(uint32_t(r.x), uint32_t(y)), r.width, swatch.colour);
  }
  return bDrawn;
}
