/*
 * Shows and runs a gradient filter with a transition strip and a sample disc. Changes to sliders,
 * strip, mode or colours lead to Preview, and OnPreview redraws the disc and then hands the same
 * values to the filter. The strip holds the band widths and the colours in force, while m_clrColor
 * keeps the user's pair through black-and-white mode. The dialog reads and writes the strip's
 * colours under the strip's lock, and replaces the disc under its own.
 */
#include "GradientDlg.h"

#include <algorithm>
#include <cmath>

#include "Application.h"
#include "ColorPickerDlg.h"

// --- the transition strip ----------------------------------------------------------------------

CColorBlender::CColorBlender() {
  m_nRed = 33;
  m_nGreen = 33;
  m_nBlue = 34;
}

bool CColorBlender::RenderBaseLayer(unsigned int) {
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight);
  UniformRGB();
  // The second border comes from the sum of both bands, not from two rounded widths: at w 50 with
  // bands of 33 and 33 the borders are 16 and 33, where separate rounding would give 32.
  const int p1 = w * m_nRed / 100, p2 = w * (m_nRed + m_nGreen) / 100;
  const CPixel8 a = ToSRGB8(m_clrFrom), b = ToSRGB8(m_clrTo);
  for (int y = 0; y < h; ++y) {
    CPixel8* row = m_BmpBase.GetBuffer(0, uint32_t(y));
    std::fill(row, row + p1, a);
    // The transition's columns only exist when p2 > p1, so its width never divides by 0.
    for (int x = p1; x < p2; ++x) {
      // k starts at 0, which gives the start colour exactly, and stays below 256: in a transition
      // 100 columns wide the last has 253. The full end colour begins with the next band.
      const int k = (x - p1) * 256 / (p2 - p1);
      row[x] = CPixel8(uint8_t(((256 - k) * a.r + k * b.r) / 256), uint8_t(((256 - k) * a.g + k * b.g) / 256),
                       uint8_t(((256 - k) * a.b + k * b.b) / 256), 255);
    }
    std::fill(row + p2, row + w, b);
  }
  DrawHandles(p1, p2);
  g_App.m_ImageRes.RectangleFrame(&m_BmpBase, Rect(0, 0, w - 1, h - 1), CPixel8(230, 230, 230, 255), 10, 0, 255);
  m_nPos1 = p1;
  m_nPos2 = p2;
  UpdateRectangle(Rect(), true);
  return true;
}

// --- the demonstration disc --------------------------------------------------------------------

bool DrawGradientDisc(CTarnholtImage8* disc, int w, int h, const GRADIENT_DISC& d) {
  if (w <= 0 || h <= 0 || !disc->Create(uint32_t(w), uint32_t(h))) return false;
  const int r = std::min(w, h) / 2 - 5;
  const double angle = d.nAngle * 3.14159265359 / 180;
  const double sine = std::sin(angle), cosine = std::cos(angle);
  const CPixel8 a = ToSRGB8(d.from), b = ToSRGB8(d.to);
  // The checker's greys inside the disc: -1.0 Ev halves them, +1.0 Ev doubles them.
  int c0 = 220, c1 = 100;
  const int e = d.nExposure;
  if (d.bBlackWhite && e != 0) {
    // Brightening is twice as steep as darkening: e = 5 gives 1.5, so the greys become 255 (330
    // held back) and 150, while e = -5 gives 0.75, so 165 and 75.
    const double f = e >= 1 ? 1 + e / 10.0 : 1 + e / 20.0;
    c0 = std::min(255, int(c0 * f));
    c1 = std::min(255, int(c1 * f));
  }
  // The weight counts out of 255, so the checkerboard shows through even at full amount: 100 gives
  // 150 in black-and-white mode and 100 in colour mode.
  const int weight = d.bBlackWhite ? d.nAmount * 3 / 2 : d.nAmount;
  const auto mix = [weight](int under, int over) { return uint8_t((under * (255 - weight) + over * weight) / 255); };
  for (int y = 0; y < h; ++y) {
    CPixel8* row = disc->GetBuffer(0, uint32_t(y));
    for (int x = 0; x < w; ++x) {
      const bool odd = (x / 10 + y / 10) % 2 != 0;
      const double dx = x - w / 2, dy = y - h / 2;
      const double dist = std::sqrt(dx * dx + dy * dy);
      // Tested before inside and outside, so the outline covers about a pixel and a half on either
      // side of the radius.
      if (std::abs(dist - r) < 1.5) {
        row[x] = CPixel8(64, 64, 64, 255);
        continue;
      }
      // A shorter side of 11 pixels or less makes r 0 or negative, and such pixels must leave here
      // before the divisions by r.
      if (dist > r || r <= 0) {
        const uint8_t grey = odd ? 100 : 220;
        row[x] = CPixel8(grey, grey, grey, 255);
        continue;
      }
      const int under = odd ? c1 : c0;
      double u = dx / r, v = dy / r;
      Rotate(u, v, Point(0, 0), sine, cosine);
      // Maps the turned height from -1..1 to percent, so the centre is 50. With start 33 and width
      // 33 the centre gets k = 17 * 255 / 33 = 131, about halfway between the colours. A width of
      // 0 cannot reach that division, since no g passes the test before it.
      const int g = int((v + 1) * 50);
      CPixel8 over = b;
      if (g < d.nStart) {
        over = a;
      } else if (g < d.nStart + d.nWidth) {
        const int k = (g - d.nStart) * 255 / d.nWidth;
        over = CPixel8(uint8_t(((255 - k) * a.r + k * b.r) / 255), uint8_t(((255 - k) * a.g + k * b.g) / 255),
                       uint8_t(((255 - k) * a.b + k * b.b) / 255), 255);
      }
      row[x] = CPixel8(mix(under, over.r), mix(under, over.g), mix(under, over.b), 255);
    }
  }
  return true;
}

// --- the dialog ----------------------------------------------------------------------------------

const CPixel16 CGradientDlg::kBlack(0, 0, 0, 65535);
const CPixel16 CGradientDlg::kNearWhite(65525, 65525, 65525, 65535);
const CPixel16 CGradientDlg::kWhite(65535, 65535, 65535, 65535);
const CPixel16 CGradientDlg::kUserFrom(65535, 0, 0, 65535);
const CPixel16 CGradientDlg::kUserTo(0, 0, 65535, 65535);

CGradientDlg::CGradientDlg() {
  // These add up to 99, which leaves no gap: the strip's third band is drawn to the right edge
  // whatever its own share.
  m_blender.m_nRed = m_blender.m_nGreen = m_blender.m_nBlue = 33;
  m_blender.m_clrFrom = kBlack;
  m_blender.m_clrTo = kNearWhite;
  m_clrColor[0] = kUserFrom;
  m_clrColor[1] = kUserTo;
}

// The other methods use these control pointers without testing them, so one missing control or
// frame refuses the dialog.
bool CGradientDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  // The slider counts in tenths of an Ev, so it opens at -1.0.
  m_exposure = SetUpSlider(kExposureID, -10, 10, -10, 10, L"Ev");
  m_amount = SetUpSlider(kAmountID, 1, 100, 50);
  m_rotate = SetUpSlider(kRotateID, 0, 360, 0);
  m_radioBlackWhite = dynamic_cast<CSCheckBox*>(GetDlgItem(kRadioBlackWhiteID));
  m_radioColor = dynamic_cast<CSCheckBox*>(GetDlgItem(kRadioColorID));
  const _CTRL_INFO_* demo = GetCtrlInfo(kDemoFrameID);
  const _CTRL_INFO_* strip = GetCtrlInfo(kBlenderFrameID);
  const _CTRL_INFO_* colours = GetCtrlInfo(kColorFrameID);
  if (!m_exposure || !m_amount || !m_rotate || !m_radioBlackWhite || !m_radioColor || !demo || !strip || !colours)
    return false;
  m_rectDemo = demo->rect;
  // The resource frames only supply the places. The strip and the colour panel are members of the
  // dialog, and the child list receives their addresses.
  if (!m_blender.Create(this, nullptr, kBlenderID, strip->rect, 2)) return false;
  m_rgpChild.push_back(&m_blender);
  if (!m_panelColor.Create(this, nullptr, kPanelColorID, colours->rect, 2)) return false;
  m_panelColor.SetBackground(0);
  m_rgpChild.push_back(&m_panelColor);
  const int W = colours->rect.width, H = colours->rect.height;
  if (!m_panelColor.AddItem(kItemFrom, Rect(0, 0, W / 2, H), 1, Str(L"GradientFrom"), nullptr,
                            nullptr) ||
      !m_panelColor.AddItem(kItemTo, Rect(W / 2, 0, W / 2, H), 1, Str(L"GradientTo"), nullptr,
                            nullptr))
    return false;
  m_panelColor.SetAlign(2);
  UpdateInterface();
  Preview();
  return true;
}

// Brings the controls into line with m_bBlackWhite and m_clrColor. The swatches go on showing the
// user's pair in black-and-white mode, when the strip shows other colours.
void CGradientDlg::UpdateInterface() {
  for (int i = 0; i < 2; ++i)
    SetSwatchIcon(&m_panelColor, kItemFrom + unsigned(i), &m_imgColor[i], Size(kSwatchWidth, kSwatchHeight),
                  m_clrColor[i]);
  m_radioBlackWhite->SetCheck(m_bBlackWhite);
  m_radioColor->SetCheck(!m_bBlackWhite);
  m_exposure->Enable(m_bBlackWhite);
  for (unsigned int id : {kItemFrom, kItemTo}) m_panelColor.EnableItem(id, m_bBlackWhite ? 0 : 1);
}

// Both ends change under one lock, so the strip is not drawn with one new colour and one old.
void CGradientDlg::SetStripColors(CPixel16 from, CPixel16 to) {
  CSpriteLock lock(&m_blender);
  m_blender.m_clrFrom = from;
  m_blender.m_clrTo = to;
  m_blender.SetRedrawFlag();
}

void CGradientDlg::SetBlackWhite(bool bBlackWhite) {
  // Only a change of mode moves colours: the user's are saved when colour mode is left.
  if (bBlackWhite == m_bBlackWhite) {
    UpdateInterface();
    return;
  }
  m_bBlackWhite = bBlackWhite;
  if (bBlackWhite) {
    // The strip still holds the user's pair here; it must be saved before SetStripColors
    // overwrites it.
    m_clrColor[0] = m_blender.m_clrFrom;
    m_clrColor[1] = m_blender.m_clrTo;
    SetStripColors(kBlack, kWhite);
  } else {
    SetStripColors(m_clrColor[0], m_clrColor[1]);
  }
  UpdateInterface();
  Preview();
}

void CGradientDlg::OnSetRefColor(int index) {
  if (m_bBlackWhite || index < 0 || index > 1) return;
  const CPixel16 chosen = TarnholtPickAColor(index == 0 ? m_blender.m_clrFrom : m_blender.m_clrTo);
  // A cancelled pick (alpha 0) keeps the colour, so recorded colours stay opaque.
  if (chosen.a != 0) {
    m_clrColor[index] = chosen;
    // In colour mode the strip and m_clrColor hold the same pair, so writing both ends changes
    // just the picked one.
    SetStripColors(m_clrColor[0], m_clrColor[1]);
  }
  UpdateInterface();
  Preview();
}

bool CGradientDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case CRGBBlender::kMsgDragEnded:
      case SPM_VALUE_CHANGED: Preview(); break;
      case SPM_PANEL_ITEM_CLICKED:
        if (pMes->pSender == &m_panelColor && (pMes->wParam == kItemFrom || pMes->wParam == kItemTo))
          OnSetRefColor(int(pMes->wParam - kItemFrom));
        break;
      case SPM_CHECK_TOGGLED:
        if (pMes->wParam == kRadioColorID) SetBlackWhite(false);
        else if (pMes->wParam == kRadioBlackWhiteID) SetBlackWhite(true);
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CGradientDlg::PrepareFilterBmp() {
  GRADIENT_DISC d;
  d.bBlackWhite = m_bBlackWhite;
  // Rounded, not cut: a slider value a hair under 0.3 still counts as 3 tenths, where a plain cast
  // would give 2.
  d.nExposure = int(std::lround(m_exposure->GetValue() * 10));
  d.nAngle = int(m_rotate->GetValue());
  d.nAmount = int(m_amount->GetValue());
  {
    // This lock is released before the dialog's own is taken below, so the two are not held
    // together here.
    CSpriteLock lock(&m_blender);
    d.nStart = m_blender.m_nRed;
    d.nWidth = m_blender.m_nGreen;
    d.from = m_blender.m_clrFrom;
    d.to = m_blender.m_clrTo;
    m_blender.SetRedrawFlag();
  }
  CSpriteLock lock(this);
  // If the disc cannot be made, no redraw is asked for.
  if (!DrawGradientDisc(&m_imgDemo, m_rectDemo.width, m_rectDemo.height, d)) return;
  SetRedrawFlag();
}

void CGradientDlg::OnPreview() {
  PrepareFilterBmp();
  m_param.m_bExposure = m_bBlackWhite ? 1 : 0;
  m_param.m_dExposure = double(std::lround(m_exposure->GetValue() * 10)) / 10;
  m_param.m_nStrength = int32_t(m_amount->GetValue());
  m_param.m_nAngle = int32_t(m_rotate->GetValue());
  {
    CSpriteLock lock(&m_blender);
    m_param.m_nStart = m_blender.m_nRed;
    // The filter takes the transition's end where the disc takes its width: bands of 33 and 33
    // give start 33 and end 66.
    m_param.m_nEnd = m_blender.m_nRed + m_blender.m_nGreen;
    m_param.m_pixFrom = m_blender.m_clrFrom;
    m_param.m_pixTo = m_blender.m_clrTo;
  }
  RunPreview(&m_GradientFilter, &m_param);
}

void CGradientDlg::OnApply() {
  CFilterDialog::OnApply();
  // Set directly, because SetBlackWhite would save the strip's colours into m_clrColor, which is
  // to return to its opening pair.
  m_bBlackWhite = true;
  m_clrColor[0] = kUserFrom;
  m_clrColor[1] = kUserTo;
  {
    CSpriteLock lock(&m_blender);
    m_blender.m_clrFrom = kBlack;
    m_blender.m_clrTo = kNearWhite;
    m_blender.m_nRed = m_blender.m_nGreen = m_blender.m_nBlue = 33;
    m_blender.SetRedrawFlag();
  }
  // Mode and strip are reset before the sliders, because each notified value can start a preview
  // that reads them.
  m_amount->SetValue(50, true);
  m_rotate->SetValue(0, true);
  m_exposure->SetValue(0, true);
  UpdateInterface();
}

void CGradientDlg::RecordHistoryStep() {
  // The step stores what StoredCopy returns, and m_param itself stays as the filter uses it.
  CGradientFilter::_PARAM_ stored = m_param.StoredCopy();
  Backup(L"hisGradient", kStepKind, &stored, sizeof(stored));
}

bool CGradientDlg::RenderBaseLayer(unsigned int tick) {
  const bool bDrawn = CFilterDialog::RenderBaseLayer(tick);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer || !m_imgDemo.m_pBuffer) return bDrawn;
  // The base has just painted the frame, so the disc has to be laid on again after it.
  g_App.m_ImageRes.BlendImage(&m_BmpBase, &m_imgDemo, m_rectDemo.x, m_rectDemo.y, true);
  UpdateRectangle(m_rectDemo, true);
  return true;
}
