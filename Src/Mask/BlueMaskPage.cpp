/*
 * Turns a picked backdrop point into a chroma key run and brings the result into the mask
 * document. SPM_COLOR_PICKED leads to OnPickColor(), which keeps one sample and starts a preview;
 * OnPreview() fills m_Param from the sample and the panel and queues the job; OnStepEnd() takes
 * the finished image and updates history and buttons. Later changes in the panel only enable its
 * apply button, whose click runs the key again.
 */
#include "BlueMaskPage.h"

#include <algorithm>

#include "AlgorithmThread.h"
#include "Application.h"
#include "ColorHelpers.h"
#include "RenderWindowHooks.h"

namespace {
template <class T>
T Whole(double value, int high) {
  return T(std::clamp(int(value), 0, high));
}
}  // namespace

CBlueMaskPage::CBlueMaskPage(const wchar_t* name) : CMaskPage(name), m_ParamPage(L"") {}

CBlueMaskPage::~CBlueMaskPage() = default;

bool CBlueMaskPage::OnAddPage() {
  // Has to be set before the panel is created, because its OnCreate() fails without a page.
  m_ParamPage.m_pPage = this;
  m_ParamPage.SetName(Str(L"masksettings"));
  if (m_Frames.AddPage(&m_ParamPage, kPanelPriority, kPanelHeight) < 0) return false;
  m_btnReturn.EnableButton(false);
  return true;
}

void CBlueMaskPage::OnOpened() { m_ParamPage.SelectPicker(); }

bool CBlueMaskPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes->nMsg == SPM_COLOR_PICKED) OnPickColor(CColorPicker::UnpackPoint(pMes->lParam));
  return CMaskPage::ProcessMessage(pMes);
}

void CBlueMaskPage::OnPickColor(Point pt) {
  const CTarnholtImage16& source = m_Doc.m_OrgImage;
  // The sample disc would still reach a point just outside, darkened by the zeros there.
  if (!source.m_pBuffer || pt.x < 0 || pt.y < 0 || pt.x >= int(source.m_nWidth) || pt.y >= int(source.m_nHeight)) {
    return;
  }
  const SAMPLE_POINT sample{pt, GetSample(&source, pt, kSampleRadius)};
  // The earlier sample and its matte stay as they are.
  if (sample.color.a == 0) return;
  m_rgSamples.assign(1, sample);
  SelectTool(nullptr);
  m_ParamPage.SetRedrawFlag();
  m_ParamPage.UpdateInterface();
  m_ParamPage.m_HueRange.SetSampleColor(sample.color);
  Preview();
}

// The input is the original photo, not the last result, so repeated runs do not add up.
void CBlueMaskPage::OnPreview() {
  if (m_rgSamples.empty()) return;
  const size_t keys = std::min(m_rgSamples.size(), size_t(CChromakey::MAX_KEYS));
  std::fill(std::begin(m_Param.m_Keys), std::end(m_Param.m_Keys), CPixel16(0, 0, 0, 0));
  for (size_t i = 0; i < keys; ++i) m_Param.m_Keys[i] = m_rgSamples[i].color;
  m_Param.m_nKeys = uint8_t(keys);
  m_Param.m_nHueLeft = Whole<uint16_t>(m_ParamPage.m_HueRange.GetLeftValue(), 65535);
  m_Param.m_nHueRight = Whole<uint16_t>(m_ParamPage.m_HueRange.GetRightValue(), 65535);
  m_Param.m_nRelChroma = 0;
  m_Param.m_nEdgeRadius = Whole<uint8_t>(m_ParamPage.m_sldEdge.GetValue(), 8);
  m_Param.m_nReflection = Whole<uint8_t>(m_ParamPage.m_sldReflection.GetValue(), 100);
  m_Param.m_nFeather = Whole<uint8_t>(m_ParamPage.m_sldFeather.GetValue(), 8);
  // No end will come for a job that was never queued.
  if (!QueueRun(&m_Chromakey, &m_Doc.m_OrgImage, &m_JobImage, &m_Param, 0)) OnStepEnd(0, 0);
}

void CBlueMaskPage::OnStepEnd(int nRequestID, int nResult) {
  // A run this page aborted for a restart is a cancel: the restart brings the result.
  const bool keyed = nResult == 1 && !m_bRestart && TakeJobImage();
  // Read before a restart below puts the next run on the algorithm.
  const bool grey = keyed && m_Chromakey.m_bNonColor;
  // The level curve goes on before the backup, so the history entry is made after it.
  if (keyed) {
    m_ParamPage.UpdateCurve(&m_Doc.m_Image);
    m_ParamPage.SetRedrawFlag();
    m_History.Backup(255, Str(L"hisBlueMatte"), 0, nullptr);
    m_ParamPage.m_btnBatch.EnableButton(true);
  }
  CMaskPage::OnStepEnd(nRequestID, nResult);
  if (grey && m_bWarnBadColor) {
    // Cleared before the box opens, so a run that ends meanwhile cannot bring up a second one.
    m_bWarnBadColor = false;
    ShowOkBox(Str(L"badchromakeycolor"), MessageIcon::Notice);
  }
  const bool modified = HaveModified();
  m_btnReturn.EnableButton(modified);
  m_btnReturn.Check(modified);
}

void CBlueMaskPage::EnableMatting() {
  if (!m_rgSamples.empty()) m_ParamPage.m_btnApply.EnableButton(true);
}

void CBlueMaskPage::OnDefaultProcess() {
  if (m_ParamPage.m_btnApply.m_bEnable) {
    m_ParamPage.PostMessage(SPM_BTNCLICKED, CBlueMaskParamPage::kApplyID, 0, this);
  }
}
