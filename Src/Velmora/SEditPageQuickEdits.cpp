// The edit page's one-click edits of the current layer or the whole document: turns and flips,
// automatic levels, contrast and white balance on this thread under the wait cursor; the
// quick sharpens, blur, edge shrink and network deblurring on the algorithm thread under the
// progress box; smart erase through the view. Each records one history step.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "AutoLevel.h"
#include "CommandIDs.h"
#include "CurveBox.h"
#include "GaussBlur.h"
#include "NNAlgorithm.h"
#include "ProgDlg.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "ResEnhance.h"
#include "SEditPage.h"
#include "Sharpen.h"
#include "SharpenDlg.h"
#include "SimpleTransform.h"
#include "WhiteBalance.h"

namespace {
// Step kinds of the scheme runner.
constexpr unsigned short kKindRotateRight = 2, kKindRotateLeft = 3, kKindFlipH = 4, kKindFlipV = 5,
                         kKindAutoLevel = 13, kKindAutoContrast = 14, kKindAutoWB = 15, kKindSharpen = 25,
                         kKindBlur = 27;
constexpr double kLevelCut = 2.0;
constexpr int kContrastCut = 2;
constexpr double kSharpenRadius = 0.8, kBlurRadius = 0.8, kEdgeShrinkRadius = 1.6;
constexpr int kSharpenAmount = 30;

struct TURN {
  unsigned int id;
  bool (CSimpleTransform::*image)(CTarnholtImage16*);
  bool (CSimpleTransform::*doc)(CBVDoc*);
  const wchar_t* label;
  unsigned short kind;
};

constexpr TURN kTurns[] = {
    {cmd::kRotateRight, &CSimpleTransform::RotateRight, &CSimpleTransform::RotateRight, L"hisRR", kKindRotateRight},
    {cmd::kRotateLeft, &CSimpleTransform::RotateLeft, &CSimpleTransform::RotateLeft, L"hisRL", kKindRotateLeft},
    {cmd::kFlipH, &CSimpleTransform::FlipHorizon, &CSimpleTransform::FlipHorizon, L"hisFH", kKindFlipH},
    {cmd::kFlipV, &CSimpleTransform::FlipVertical, &CSimpleTransform::FlipVertical, L"hisFV", kKindFlipV},
};

// The quick sharpens' responses: the sharpen dialog's general and texture curves.
constexpr int kCurveGeneral = 0, kCurveTexture = 3;
}  // namespace

void CSEditPage::OnRotate(int id) {
  const TURN* turn = nullptr;
  for (const TURN& t : kTurns) {
    if (t.id == unsigned(id)) turn = &t;
  }
  if (!turn) return;
  CWaitCursor wait(GetTopWnd());
  CSimpleTransform transform;
  bool done = false;
  int type = 12;
  if (m_Doc.m_nCurLayer != 0) {
    const wxSharedPtr<CBVLayer> layer = m_Doc.GetCurLayer();
    if (!layer) return;
    CRenderLock render(GetTopWnd());
    wxCriticalSectionLocker lock(layer->m_csLayer);
    done = (transform.*turn->image)(&layer->m_Bmp);
  } else {
    // A whole-document turn that fails (out of memory) leaves the document as it was.
    type = 255;
    CRenderLock render(GetTopWnd());
    wxCriticalSectionLocker lock(m_Doc.m_csDoc);
    done = (transform.*turn->doc)(&m_Doc);
  }
  if (!done) return;
  m_Doc.SetContentChangedFlag();
  m_History.Backup(type, -1, Str(turn->label), true, turn->kind, nullptr, 0);
}

void CSEditPage::OnAutoLevel(int id) {
  const bool level = id == int(cmd::kAutoLevel) || id == int(cmd::kAutoLevel16);
  const bool linear = id == int(cmd::kAutoLevel16) || id == int(cmd::kAutoContrast16);
  if (!level && id != int(cmd::kAutoContrast) && id != int(cmd::kAutoContrast16)) return;
  const wxSharedPtr<CBVLayer> layer = m_Doc.GetCurLayer();
  if (!layer) return;
  CWaitCursor wait(GetTopWnd());
  CTarnholtImage16 result;
  CTarnholtImage16* const image = &layer->m_Bmp;
  bool done = false;
  if (level) {
    done = linear ? CAutoLevel::AutoLevel16(image, &result, kLevelCut) : CAutoLevel::AutoLevel(image, &result, kLevelCut);
  } else {
    done = linear ? CAutoLevel::AutoContrast16(image, &result, kContrastCut)
                  : CAutoLevel::AutoContrast(image, &result, kContrastCut);
  }
  if (!done) return;
  {
    wxCriticalSectionLocker lock(layer->m_csLayer);
    if (!image->DuplicateFrom(&result)) return;
  }
  m_Doc.SetContentChangedFlag();
  const AUTO_LEVEL_STEP step{uint8_t(linear ? 1 : 0)};
  m_History.Backup(12, m_Doc.m_nCurLayer, Str(level ? L"hisAutoLevel" : L"hisAutoContrast"), true,
                   level ? kKindAutoLevel : kKindAutoContrast, &step.bLinear, sizeof step);
}

void CSEditPage::OnAutoWB() {
  const wxSharedPtr<CBVLayer> layer = m_Doc.GetCurLayer();
  if (!layer) return;
  CWaitCursor wait(GetTopWnd());
  CTarnholtImage16 result;
  CPixel16 automatic(0, 0, 0, 0);
  CWhiteBalance balance;
  balance.m_pSrcImage = &layer->m_Bmp;
  balance.m_pDstImage = &result;
  balance.m_pParam = &automatic;
  if (!balance.DoAlgorithm()) return;
  {
    wxCriticalSectionLocker lock(layer->m_csLayer);
    if (!layer->m_Bmp.DuplicateFrom(&result)) return;
  }
  m_Doc.SetContentChangedFlag();
  m_History.Backup(12, m_Doc.m_nCurLayer, Str(L"menuColorAuto"), true, kKindAutoWB, nullptr, 0);
}

namespace {
// The quick sharpen with one response curve, built by a curve widget that is never shown,
// recorded under label (also the box's title).
void QuickSharpen(CSEditPage* page, int curve, const wchar_t* label) {
  const auto box = std::make_unique<CCurveBox>();
  PrepareSharpenCurve(*box, curve, false);
  CSharpen::_PARAM_ param;
  param.m_dRadius = kSharpenRadius;
  param.m_nAmount = kSharpenAmount;
  param.m_pwResponse = box->m_rgCurve;
  CSharpen sharpen;
  if (!ProgressBox(&sharpen, &param, Str(label), nullptr)) return;
  const std::vector<uint8_t> stored = CSharpen::StoredBytes(param);
  page->m_History.Backup(12, -1, Str(label), page->m_Doc.GetCurSelection() == nullptr, kKindSharpen, stored.data(),
                         int(stored.size()));
}

// A filter whose parameter is one radius, recorded under label with the radius's 8 bytes.
void QuickRadiusFilter(CSEditPage* page, CAlgorithm* filter, double radius, const wchar_t* label,
                       unsigned short kind) {
  if (!ProgressBox(filter, &radius, Str(label), nullptr)) return;
  unsigned char bytes[sizeof radius];
  std::memcpy(bytes, &radius, sizeof radius);
  page->m_History.Backup(12, -1, Str(label), page->m_Doc.GetCurSelection() == nullptr, kind, bytes, sizeof bytes);
}
}  // namespace

void CSEditPage::OnSharpen() { QuickSharpen(this, kCurveGeneral, L"hisSharpen"); }

void CSEditPage::OnSharpenTexture() { QuickSharpen(this, kCurveTexture, L"hisSharpenTexture"); }

void CSEditPage::OnBlur() {
  CGaussBlur blur;
  QuickRadiusFilter(this, &blur, kBlurRadius, L"menuBlur", kKindBlur);
}

void CSEditPage::OnEdgeShrink() {
  CResEnhance shrink;
  QuickRadiusFilter(this, &shrink, kEdgeShrinkRadius, L"hisEdgeShrink", CResEnhance::STEP_KIND);
}

// A network that cannot be read and a run that fails both say so; a cancel says nothing.
void CSEditPage::OnDeblurring() {
  const std::wstring path = std::wstring(g_App.m_szAppPath) + L"NN/focus.nnm";
  CNNDeLensBlur deblur;
  const ProgressOutcome outcome = deblur.LoadNetwork(path.c_str())
                                      ? RunProgressBox(&deblur, nullptr, Str(L"menuDeblur"), nullptr)
                                      : ProgressOutcome::Failed;
  if (outcome == ProgressOutcome::Done) {
    m_History.Backup(12, -1, Str(L"hisDeblur"), false, 0, nullptr, 0);
  } else if (outcome == ProgressOutcome::Failed) {
    ShowOkBox(Str(L"algorithmerror"), MessageIcon::Error);
  }
}

void CSEditPage::OnSmartErase() {
  if (CChannel8* selection = m_Doc.GetCurSelection()) {
    m_View.SmartErase(selection);
    return;
  }
  ShowOkBox(Str(L"smartEraseNeedSelection"), MessageIcon::Notice);
}
