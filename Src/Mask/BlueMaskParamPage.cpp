/*
 * Builds the settings panel of the chroma key page and turns its messages into calls on that page.
 * The page reads the sliders and the hue range itself when it fills its record, and hands a
 * finished result to UpdateCurve(). A click on apply starts a run, while a moved control only
 * makes apply usable. The batch button packs the page's record and the level curve into a one-step
 * scheme and opens a modal dialog with it.
 */
#include "BlueMaskParamPage.h"

#include <iterator>
#include <new>

#include "Application.h"
#include "BatchDlg.h"
#include "BlueMaskPage.h"
#include "ImageList.h"
#include "MaskLevels.h"
#include "WideString.h"

namespace {
constexpr int kHistoryFrameWidth = 28, kToolFrameWidth = 24;
constexpr CPixel8 kSeparatorGrey(128, 128, 128, 255);
}  // namespace

CBlueMaskParamPage::CBlueMaskParamPage(const wchar_t* name) : CSTabPage(name) {}

CBlueMaskParamPage::~CBlueMaskParamPage() = default;

bool CBlueMaskParamPage::OnCreate() {
  if (!CSTabPage::OnCreate() || !m_pPage) return false;
  // Children are linked only after their Create() has succeeded; a failure leaves OnCreate() at
  // once with false.
  const auto adopt = [this](CSprite* child) { CMaskPage::LinkChild(this, child); };
  const auto caption = [this, &adopt](CSStaticText* text, Rect rect, const wchar_t* key) {
    if (!text->Create(this, nullptr, kCaptionID, rect, 2, Str(key), 0, 0)) return false;
    adopt(text);
    return true;
  };

  if (!m_btnPicker.Create(this, nullptr, kPickerID, Rect(5, 10, 40, 40), 2, nullptr, L"picker.png", false)) return false;
  m_btnPicker.SetTip(Str(L"backgroundpicker"));
  adopt(&m_btnPicker);
  m_ColorPicker.m_pButtonHost = &m_btnPicker;
  m_ColorPicker.m_nButtonHostType = 1;
  if (!m_ColorPicker.Create(kPickerID, nullptr, Str(L"backgroundpicker"))) return false;
  // The page's tool list gets the address of a member of this panel, so the picker must stay in
  // place as long as the page uses its tools.
  m_pPage->m_rgpTools.push_back(&m_ColorPicker);

  if (!caption(&m_txtSensitive, Rect(60, 8, 175, 16), L"maskSensitive")) return false;
  if (!m_HueRange.Create(this, nullptr, kHueRangeID, Rect(60, 27, 175, 25), 2)) return false;
  m_HueRange.Enable(false);
  adopt(&m_HueRange);

  // The sliders start from the page's record; the reflection slider keeps its own 0..100.
  const CChromakey::_PARAM_& record = m_pPage->m_Param;
  const wchar_t* const pixels = Str(L"dlgpx");
  // One row makes a caption and its slider. The upper ends 8, 8 and 100 match the limits that
  // CBlueMaskPage::OnPreview() clamps to, so a new range has to be changed in both places.
  const struct {
    CSStaticText* text;
    Rect textRect;
    const wchar_t* key;
    CSliderSprite* slider;
    unsigned int id;
    Rect sliderRect;
    int max, value;
    const wchar_t* unit;
  } sliders[] = {
      {&m_txtFeather, Rect(10, 60, 240, 15), L"maskFeather", &m_sldFeather, kFeatherID, Rect(30, 75, 205, 20), 8,
       record.m_nFeather, pixels},
      {&m_txtEdge, Rect(10, 95, 240, 15), L"maskEdgerefine", &m_sldEdge, kEdgeID, Rect(30, 110, 205, 20), 8,
       record.m_nEdgeRadius, pixels},
      {&m_txtReflection, Rect(10, 130, 240, 15), L"maskRemovereflection", &m_sldReflection, kReflectionID,
       Rect(30, 145, 205, 20), 100, 0, nullptr},
  };
  for (const auto& s : sliders) {
    if (!caption(s.text, s.textRect, s.key)) return false;
    s.slider->SetRange(0, s.max, s.value, 1, s.unit);
    if (!s.slider->Create(this, nullptr, s.id, s.sliderRect, 2)) return false;
    adopt(s.slider);
  }
  // Without a sample yet, the page ignores the change this posts.
  m_sldReflection.SetValue(record.m_nReflection, true);

  if (!caption(&m_txtLevel, Rect(10, 165, 225, 15), L"maskMasklevel")) return false;
  if (!m_CurveBox.Create(this, nullptr, kCurveID, Rect(35, 180, 151, 150), 2)) return false;
  ResetMaskLevelCurve(&m_CurveBox);
  adopt(&m_CurveBox);

  CTarnholtImageList icons;
  CBasicImageResource& res = g_App.m_ImageRes;
  // Both strips go into one list, history frames first, so the frame numbers of the second strip
  // follow on from those of the first. The size check guards the icons[kApplyFrame] access below.
  if (!icons.Create(res.GetSkinPath(L"history.png"), kHistoryFrameWidth) ||
      !icons.Add(res.GetSkinPath(L"inouttool.png"), kToolFrameWidth) || int(icons.Size()) <= kApplyFrame) {
    return false;
  }
  if (!m_btnBatch.Create(this, nullptr, kBatchID, Rect(200, 345, 30, 30), 2, nullptr, nullptr, false)) return false;
  m_btnBatch.SetTip(Str(L"batchChromakey"));
  m_btnBatch.SetIcon(icons[kBatchFrame]);
  // Stays off until CBlueMaskPage::OnStepEnd() has a finished key to offer.
  m_btnBatch.EnableButton(false);
  adopt(&m_btnBatch);

  m_btnApply.SetTextSize(22);
  if (!m_btnApply.Create(this, nullptr, kApplyID, Rect(10, 340, 185, 40), 2, Str(L"maskinoutapply"), nullptr, false)) {
    return false;
  }
  m_btnApply.SetIcon(icons[kApplyFrame]);
  adopt(&m_btnApply);
  // Comes on through EnableMatting(), which needs a sample.
  m_btnApply.EnableButton(false);
  return true;
}

bool CBlueMaskParamPage::RenderBaseLayer(unsigned int tick) {
  // The base class renders first, so that the separator lies on top of its layer.
  const bool changed = CSTabPage::RenderBaseLayer(tick);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return changed;
  // Between the picker button and the hue range.
  CBasicImageResource& res = g_App.m_ImageRes;
  // The picker button ends at x = 5 + 40 = 45 and the hue range starts at 60, so x = 52 runs down
  // the middle of the gap.
  res.MoveTo(Point(52, 8));
  res.LineTo(&m_BmpBase, Point(52, 52), kSeparatorGrey, 10, 0, 255);
  UpdateRectangle(Rect(), true);
  return true;
}

bool CBlueMaskParamPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (m_pPage) {
    switch (pMes->nMsg) {
      case SPM_BTNCLICKED:
        // The state is tested again here because OnDefaultProcess() posts the click: if two are
        // waiting, the first disables the button and the second does nothing. Batch goes off as
        // well until the new run has delivered its result.
        if (pMes->wParam == kApplyID && m_btnApply.m_bEnable) {
          m_btnApply.EnableButton(false);
          m_btnBatch.EnableButton(false);
          m_pPage->SelectTool(nullptr);
          m_pPage->Preview();
        } else if (pMes->wParam == kBatchID) {
          OnBatchChromakey();
          m_pPage->SelectTool(nullptr);
        } else if (pMes->wParam == kPickerID) {
          SelectPicker();
        }
        break;
      // Moving a control does not run the key; it waits for apply. Before the first sample
      // EnableMatting() does nothing, so the messages posted while the panel is being built have
      // no effect.
      case SPM_VALUE_CHANGED:
      case SPM_CHECK_TOGGLED:
      case SPM_CURVE_CHANGED:
        m_pPage->EnableMatting();
        break;
      default:
        break;
    }
  }
  return CSTabPage::ProcessMessage(pMes);
}

void CBlueMaskParamPage::SelectPicker() {
  if (!m_pPage) return;
  // A second click drops the picker, which gives the saved mode back first.
  m_pPage->SelectTool(&m_ColorPicker);
  m_nSavedShowMode = m_pPage->m_View.GetShowMode();
}

void CBlueMaskParamPage::UpdateCurve(CTarnholtImage16* pResult) {
  ApplyMaskLevelCurve(pResult, &m_CurveBox, &m_HistogramImage, kHistogramSide);
}

// The settings are those of the last OnPreview(), while the curve is read from the curve box as it
// stands now. The record is a copy, so the batch flag and the curve do not reach the page's own
// m_Param. Returns null without a page or when the scheme or its step cannot be made.
std::shared_ptr<CAutoSchemeSteps> CBlueMaskParamPage::MakeBatchScheme() const {
  if (!m_pPage) return nullptr;
  auto scheme = std::shared_ptr<CAutoSchemeSteps>(new (std::nothrow) CAutoSchemeSteps);
  if (!scheme) return nullptr;
  sscpy(scheme->m_szName, std::size(scheme->m_szName), Str(L"batchChromakey"));
  CChromakey::_PARAM_ record = m_pPage->m_Param;
  record.m_bBatch = 1;
  // Thins the 65536-entry curve to 256 bytes: i * 257 spreads 0..255 over 0..65535 with both ends
  // hit exactly, and the shift keeps the high byte. For i = 255 entry 65535 is read, and a value
  // of 65535 there becomes 255.
  for (int i = 0; i < 256; ++i) record.m_Curve[i] = uint8_t(m_CurveBox.m_rgCurve[i * 257] >> 8);
  AUTO_STEP_PTR step = AUTO_STEP::Make(kChromakeyStep, &record, sizeof record);
  if (!step) return nullptr;
  scheme->m_rgSteps.push_back(step);
  return scheme;
}

void CBlueMaskParamPage::OnBatchChromakey() {
  if (!m_pPage) return;
  // Made before the dialog, so a failure here ends the call without a window appearing.
  std::shared_ptr<CAutoSchemeSteps> scheme = MakeBatchScheme();
  if (!scheme) return;
  CBatchChromakeyDlg dialog;
  if (!dialog.Create(L"IDD_DLG_BATCH", Rect())) return;
  dialog.m_Steps = std::move(scheme);
  CMaskDoc& doc = m_pPage->m_Doc;
  // The current photo goes as it stands, key result and all. Without a file name it has no
  // folder to be saved beside, so it stays out.
  if (doc.m_szName[0]) {
    BATCH_FILE current;
    sscpy(current.m_szName, std::size(current.m_szName), Str(L"CurrentPhoto"));
    sscpy(current.m_szPath, std::size(current.m_szPath), doc.m_szName);
    // Points at the page's own image, not at a copy, so that image must stay in place until
    // DoModal() returns.
    current.m_pImage = &doc.m_Image;
    current.m_bProcessed = true;
    dialog.m_rgFiles.push_back(std::move(current));
  }
  dialog.DoModal();
}
