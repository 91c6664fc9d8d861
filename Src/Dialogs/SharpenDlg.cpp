/*
 * Runs the sharpening dialog: sliders, unit, presets and an editable response curve feed one
 * parameter record, and changes to them start a new preview. ProcessMessage is the hub that turns
 * control, curve and menu messages into previews or preset changes. OnPreview gathers the values
 * and copies the curve table into a buffer of its own, which the run then reads. The live curve
 * belongs to the curve box and is read under that box's lock, both for a preview and for the
 * history step.
 */
#include "SharpenDlg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "AlgorithmThread.h"
#include "Application.h"
#include "RenderWindow.h"

namespace {

struct CURVE_POINT {
  int x, y, type;
};
// The general response rises to its plateau by 8000 and falls back to 0 at the top; the
// texture response only lifts differences below 2000.
constexpr CURVE_POINT kGeneral[] = {{0, 0, 3}, {8000, 16000, 4}, {32767, 16000, 4}, {65535, 0, 3}};
constexpr CURVE_POINT kTexture[] = {{0, 0, 3}, {500, 2000, 4}, {2000, 0, 4}, {65535, 0, 3}};

struct PRESET {
  unsigned int nCommand;
  const wchar_t* key;
};
constexpr PRESET kPresets[] = {{CSharpenDlg::kPresetPixel, L"dlgspSharpenPixel"},
                               {CSharpenDlg::kPresetCCD, L"dlgspSharpenCCD"},
                               {CSharpenDlg::kPresetContrast, L"dlgspSharenContrast"},
                               {CSharpenDlg::kPresetTexture, L"dlgspSharpenTexture"}};

}  // namespace

void PrepareSharpenCurve(CCurveBox& box, int n, bool bLock) {
  const CURVE_POINT* points = n >= 0 && n <= 2 ? kGeneral : n == 3 ? kTexture : nullptr;
  if (points) {
    // The lock covers just the exchange of the points and is released before UpdateCurve, which is
    // told through bLock whether to lock for itself.
    CSpriteLock lock(&box);
    box.m_rgPoints.clear();
    for (int i = 0; i < 4; ++i) {
      CCurveBox::_CTRL_POINT_ point{};
      point.x = points[i].x;
      point.y = points[i].y;
      point.nType = points[i].type;
      box.m_rgPoints.push_back(point);
    }
  }
  box.UpdateCurve(bLock);
}

double SharpenRadius(bool bPixelUnit, double value, Size image) {
  // In relative mode the radius grows with the picture: a value of 25 on 3000 x 2000 pixels gives
  // 2000 * 25 / 300, about 166.7.
  const double radius = bPixelUnit ? value : std::min(image.width, image.height) * value / 300;
  return radius == 0 ? 0.1 : radius;
}

CSharpenDlg::CSharpenDlg() = default;

CSharpenDlg::~CSharpenDlg() = default;

bool CSharpenDlg::OnInitDialog() {
  if (!CFilterDialog::OnInitDialog()) return false;
  m_radius = dynamic_cast<CSliderSprite*>(GetDlgItem(kRadiusID));
  m_amount = SetUpSlider(kAmountID, 0, 100, 50);
  m_unit = dynamic_cast<CSButton*>(GetDlgItem(kUnitID));
  m_preset = dynamic_cast<CSButton*>(GetDlgItem(kPresetID));
  const _CTRL_INFO_* frame = GetCtrlInfo(kCurveFrameID);
  if (!m_radius || !m_amount || !m_unit || !m_preset || !frame) return false;
  m_unit->SetComboMode();
  m_preset->SetComboMode();
  if (!m_curve.Create(this, nullptr, kCurveID, frame->rect, 2)) return false;
  m_rgpChild.push_back(&m_curve);
  m_curve.SetWorkingMode(2, 2, 0, 65535);
  m_curve.m_nChannel = 0;
  m_curve.m_bSmooth = true;
  // The curve gets its points before the first Preview below, because OnPreview copies the
  // finished table.
  PrepareCurve(0);
  if (!m_menuPreset.Create(nullptr, m_pTopWnd, kMenuID, Rect(0, 0, 100, 100), 201)) return false;
  UpdateInterface();
  Preview();
  // Posted instead of called, so the preset arrives through ProcessMessage exactly as a menu
  // choice does.
  if (m_bContrastPreset) PostMessage(SPM_MENU_COMMAND, kPresetContrast, 0, nullptr);
  return true;
}

void CSharpenDlg::PrepareCurve(int n) { PrepareSharpenCurve(m_curve, n, true); }

void CSharpenDlg::UpdateInterface() {
  if (m_bPixelUnit) {
    m_unit->SetText(Str(L"dlginpixel"));
    m_radius->SetRange(1, 320, 5, 10, L"");
  } else {
    m_unit->SetText(Str(L"dlginpercent"));
    m_radius->SetRange(1, 60, 1, 1, L"%");
  }
}

// Changing the unit does not convert the radius: UpdateInterface gives the slider a new range and
// resets its value. The caller starts the preview afterwards.
void CSharpenDlg::OnSetUnit() {
  m_bPixelUnit = !m_bPixelUnit;
  UpdateInterface();
}

void CSharpenDlg::OnPreset() {
  // The menu is filled anew each time it opens, so the old items must go first or they would be
  // listed twice.
  m_menuPreset.Free(false);
  for (const PRESET& preset : kPresets)
    m_menuPreset.AddMenuItem(nullptr, preset.nCommand, Str(preset.key), nullptr, nullptr, nullptr, wxITEM_NORMAL);
  if (!m_pTopWnd) return;
  const Rect& r = m_preset->m_rectInParent;
  m_pTopWnd->PopupMenu(&m_menuPreset, ClientToTop(Point(r.GetRight(), r.y)), true, true, this);
}

void CSharpenDlg::ApplyPreset(unsigned int nCommand) {
  switch (nCommand) {
    case kPresetPixel:
    case kPresetTexture:
      m_bPixelUnit = true;
      m_radius->SetValue(0.5, true);
      m_amount->SetValue(50, true);
      PrepareCurve(nCommand == kPresetPixel ? 0 : 3);
      UpdateInterface();
      break;
    case kPresetCCD:
      m_bPixelUnit = true;
      PrepareCurve(1);
      // UpdateInterface resets the radius slider, so the preset's radius has to be set after it.
      UpdateInterface();
      m_radius->SetValue(1.0, true);
      m_amount->SetValue(40, true);
      break;
    case kPresetContrast:
      m_bPixelUnit = false;
      PrepareCurve(2);
      UpdateInterface();
      m_radius->SetValue(25, true);
      m_amount->SetValue(5, true);
      break;
    // An unknown command leaves without the Preview below, since nothing has changed.
    default: return;
  }
  Preview();
}

bool CSharpenDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes) {
    switch (pMes->nMsg) {
      case SPM_CURVE_CHANGED:
        if (pMes->pSender == &m_curve) Preview();
        break;
      case SPM_VALUE_CHANGED: Preview(); break;
      case SPM_BTNCLICKED:
        if (pMes->wParam == kPresetID) {
          OnPreset();
        } else if (pMes->wParam == kUnitID) {
          OnSetUnit();
          Preview();
        }
        break;
      case SPM_MENU_COMMAND:
        // Presets are accepted as a range, so their command numbers must stay consecutive and
        // match the cases in ApplyPreset. The base class still receives the message afterwards, as
        // it does with the others.
        if (pMes->wParam >= kPresetPixel && pMes->wParam <= kPresetTexture) ApplyPreset(unsigned(pMes->wParam));
        break;
      default: break;
    }
  }
  return CFilterDialog::ProcessMessage(pMes);
}

void CSharpenDlg::OnPreview() {
  const Size image(int(m_pDst->m_nWidth), int(m_pDst->m_nHeight));
  // The size of the destination image matters in relative mode alone, where the radius depends on
  // its shorter side.
  m_param.m_dRadius = SharpenRadius(m_bPixelUnit, m_radius->GetValue(), image);
  m_param.m_nAmount = int32_t(m_amount->GetValue());
  // The thread is idle whenever a preview starts; the copy is the run's own from here on.
  if (CAlgorithmThread* thread = g_AThread) thread->WaitWhileBusy();
  {
    // Waiting for the thread comes before this copy because a run still under way would be reading
    // m_rgRunCurve. The lock keeps the curve from changing halfway through the copy.
    CSpriteLock lock(&m_curve);
    std::memcpy(m_rgRunCurve, m_curve.m_rgCurve, sizeof m_rgRunCurve);
  }
  // The parameter holds a pointer, not a table, so m_rgRunCurve must stay in place and unchanged
  // until the run ends.
  m_param.m_pwResponse = m_rgRunCurve;
  RunPreview(m_pRun, &m_param);
}

void CSharpenDlg::OnApply() {
  CFilterDialog::OnApply();
  m_bPixelUnit = true;
  m_radius->SetValue(0.5, true);
  m_amount->SetValue(50, true);
  PrepareCurve(0);
  UpdateInterface();
  Preview();
}

void CSharpenDlg::RecordHistoryStep() {
  // Works on a copy, so that m_param keeps pointing at the run's buffer while the stored record
  // points at the live curve.
  CSharpen::_PARAM_ stored = m_param;
  std::vector<uint8_t> bytes;
  {
    CSpriteLock lock(&m_curve);
    stored.m_pwResponse = m_curve.m_rgCurve;
    // The table is read while the lock is held; the resulting bytes are independent of it, so
    // Backup can run after the lock is released.
    bytes = CSharpen::StoredBytes(stored);
  }
  Backup(L"hisAdvSharpen", kStepKind, bytes.data(), uint16_t(bytes.size()));
}
