#include "InOutMaskPage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "AlgorithmDialog.h"
#include "AlgorithmThread.h"
#include "Application.h"
#include "CPU.h"
#include "MaskLevels.h"
#include "MemIDList.h"
#include "NNGrowStroke.h"
#include "ParallelFor.h"
#include "ProgDlg.h"
#include "RenderWindow.h"
#include "Segment.h"

namespace {
// How often a segment build waiting for the algorithm thread looks whether it is free.
constexpr unsigned int kSegmentRetryMs = 100;

// What a queued job reads: a copy of the channel, or an empty plane of the other's size for a
// channel that holds nothing yet. Null when memory runs out.
wxSharedPtr<CChannel8> JobCopy(const CChannel8* channel, const CChannel8* other) {
  wxSharedPtr<CChannel8> copy(new CChannel8);
  if (HasPixels(channel)) return copy->DuplicateFrom(channel) ? copy : wxSharedPtr<CChannel8>();
  if (!HasPixels(other) || !copy->Create(other->m_nWidth, other->m_nHeight)) return wxSharedPtr<CChannel8>();
  std::fill_n(copy->m_pBuffer, copy->m_nTotalPixel, uint8_t(0));
  return copy;
}

// Whether test holds for some index of [0, count): searched in bands on every processor, each
// chunk stopping once one has been found. A full run asks before it starts, on a photo's plane.
template <class TEST>
bool AnyIndex(uint32_t count, TEST test) {
  constexpr uint32_t kBand = 1u << 20;
  const int bands = int((uint64_t(count) + kBand - 1) / kBand);
  std::atomic<bool> found{false};
  ParallelFor(0, bands, ProcessorCount(), 1, [&](int first, int last) {
    for (int b = first; b < last && !found.load(std::memory_order_relaxed); ++b) {
      const uint32_t end = uint32_t(std::min<uint64_t>(count, uint64_t(b + 1) * kBand));
      for (uint32_t i = uint32_t(b) * kBand; i < end; ++i) {
        if (test(i)) {
          found = true;
          break;
        }
      }
    }
  });
  return found;
}
}  // namespace

CInOutMaskPage::CInOutMaskPage(const wchar_t* name) : CMaskPage(name), m_ParamPage(L"") {
  m_nClassID |= SPRITE_KIND_KEEPDROP_PAGE;
}

CInOutMaskPage::~CInOutMaskPage() {
  if (!m_bSegmentsPending && !m_bProposalPending) return;
  if (CAlgorithmThread* thread = g_AThread) {
    if (thread->GetCallSprite() == this) thread->SetCallSprite(nullptr, 0);
    thread->WaitWhileBusy();
  }
  // A window that is closing has no ring left to take down.
  if (CRenderWindow* wnd = GetTopWnd(); wnd && wnd == g_pMainWindow) {
    if (m_bSegmentsPending) wnd->EndWaitCursor();
    if (m_bProposalPending) wnd->EndWaitCursor();
  }
}

bool CInOutMaskPage::OnAddPage() {
  if (!m_Doc.PrepareMask(3)) return false;
  m_View.m_pKeepDrop = &m_ParamPage.m_Display;
  m_ParamPage.m_pPage = this;
  m_ParamPage.SetName(Str(L"masksettings"));
  if (m_Frames.AddPage(&m_ParamPage, kPanelPriority, kPanelHeight) < 0) return false;
  m_btnReturn.EnableButton(false);
  return true;
}

void CInOutMaskPage::OnOpened() {
  // Registered by now, the page can hear the end of the build that the drop strokes grow
  // by; it opens at once while the build runs. Without a thread the tool builds it itself.
  // The first gesture on the photo draws: a page with no tool would take it for nothing.
  SelectTool(m_bStartWithStrokes ? static_cast<CMaskTool*>(&m_ParamPage.m_StrokeOut) : &m_ParamPage.m_InPolygon);
}

bool CInOutMaskPage::OnSelectTool(CMaskTool* pTool) {
  KEEPDROP_DISPLAY& display = m_ParamPage.m_Display;
  display.m_bShowTrimap = false;
  display.m_bShowStrokes = false;
  bool accepted = true;
  if (const CStrokeTool* stroke = m_ParamPage.FindStrokeTool(pTool)) {
    if (stroke->m_nPaintMode != CStrokeTool::MODE_PAINT) {
      // A smart stroke drawn before the map is there grows at the map's end: the map is built
      // behind the page, which keeps taking strokes, where a box would swallow them.
      const bool waits = stroke->m_nPaintMode == CStrokeTool::MODE_SMART && !m_Segments.m_pBuffer &&
                         (m_bSegmentsPending || m_bSegmentsWanted || StartSegmentBuild() || WaitForSegmentBuild());
      accepted = m_Segments.m_pBuffer || waits || BuildSegment();
      display.m_bShowStrokes = accepted;
    }
    display.m_bShowTrimap = accepted;
  }
  // Decided here for the tool that will be current: the switch itself comes after the veto.
  display.m_pSegments = NeedShowSegment(accepted ? pTool : m_View.m_pTool) ? &m_Segments : nullptr;
  m_Doc.SetContentChangedFlag();
  return accepted;
}

bool CInOutMaskPage::NeedShowSegment(const CMaskTool* pTool) const {
  if (!pTool) return false;
  if (pTool == &m_ParamPage.m_StrokeOut) return GetStrokeStatus() != (kHasKeep | kHasDrop);
  return pTool == &m_ParamPage.m_InSegment || pTool == &m_ParamPage.m_OutSegment;
}

uint8_t CInOutMaskPage::GetStrokeStatus() const {
  if (m_Doc.m_rgpChannels.size() < 3) return 0;
  const CChannel8* strokes = m_Doc.m_rgpChannels[2].get();
  if (!HasPixels(strokes)) return 0;
  // Each stroke's release asks: a search of the whole plane for each kind, not a loop by pixel.
  const auto holds = [strokes](uint8_t mark) {
    return std::memchr(strokes->m_pBuffer, mark, strokes->m_nTotalPixel) != nullptr;
  };
  return uint8_t((holds(CStrokeTool::MARK_DROP) ? kHasDrop : 0) | (holds(CStrokeTool::MARK_KEEP) ? kHasKeep : 0));
}

void CInOutMaskPage::OnMatting(bool bFull) {
  // The run reads the channels the proposal brings; the region map's build is not given up
  // for it.
  if (m_bProposalPending || m_bSegmentsPending) {
    m_nMatteAfterProposal = std::max(m_nMatteAfterProposal, int(bFull));
    return;
  }
  if (bFull && !HasKeepArea()) {
    m_bWarnedNoKeep = true;
    m_ParamPage.ShowStrokeWarning(true);
    m_ParamPage.UpdateInterface();
    return;
  }
  if (m_bWarnedNoKeep) {
    m_bWarnedNoKeep = false;
    m_ParamPage.ShowStrokeWarning(false);
  }
  m_nMatteMode = 2;
  m_bFullMatte = bFull;
  if (bFull) SelectTool(nullptr);
  Preview();
}

bool CInOutMaskPage::NeedsReverse() const {
  const auto& channels = m_Doc.m_rgpChannels;
  if (channels.size() < 2) return false;
  const CChannel8* keep = channels[0].get();
  const CChannel8* bound = channels[1].get();
  // A channel that holds nothing reads as zero everywhere.
  const CChannel8* sized = HasPixels(keep) ? keep : bound;
  if (!HasPixels(sized)) return false;
  const bool sameSize = HasPixels(keep) && HasPixels(bound) && keep->m_nWidth == bound->m_nWidth &&
                        keep->m_nHeight == bound->m_nHeight;
  if (HasPixels(keep) && HasPixels(bound) && !sameSize) return false;
  if (!HasPixels(bound)) return true;
  const uint8_t* k = HasPixels(keep) ? keep->m_pBuffer : nullptr;
  const uint8_t* b = bound->m_pBuffer;
  return !AnyIndex(sized->m_nTotalPixel, [k, b](uint32_t i) { return b[i] != 0 && (!k || k[i] == 0); });
}

void CInOutMaskPage::CheckInOutReverse() {
  if (!NeedsReverse()) return;
  std::swap(m_Doc.m_rgpChannels[0], m_Doc.m_rgpChannels[1]);
  m_Doc.SetContentChangedFlag();
}

bool CInOutMaskPage::HasKeepArea() const {
  const auto& channels = m_Doc.m_rgpChannels;
  if (channels.size() < 2) return false;
  const bool reverse = NeedsReverse();
  const CChannel8* keep = channels[reverse ? 1 : 0].get();
  const CChannel8* bound = channels[reverse ? 0 : 1].get();
  if (!HasPixels(keep) || !HasPixels(bound) || keep->m_nTotalPixel != bound->m_nTotalPixel) return false;
  // The trimap keeps a pixel at 129 and more in the keep channel, 128 and more in the other.
  const uint8_t* k = keep->m_pBuffer;
  const uint8_t* b = bound->m_pBuffer;
  return AnyIndex(keep->m_nTotalPixel, [k, b](uint32_t i) { return k[i] >= 129 && b[i] >= 128; });
}

void CInOutMaskPage::UpdatePanels() {
  CMaskPage::UpdatePanels();
  m_ParamPage.UpdateInterface();
}

void CInOutMaskPage::OnPreview() {
  m_Param.m_nMode = uint8_t(m_nMatteMode);
  CheckInOutReverse();
  const auto& channels = m_Doc.m_rgpChannels;
  const CChannel8* keep = channels.size() >= 2 ? channels[0].get() : nullptr;
  const CChannel8* bound = channels.size() >= 2 ? channels[1].get() : nullptr;
  // The job reads copies, so that a tool drawing meanwhile changes only the document's.
  m_Param.m_pInMask = JobCopy(keep, bound);
  m_Param.m_pOutMask = JobCopy(bound, keep);
  // The matting writes the mask and the colours it works out into a picture that starts as
  // the working image; the rest of it stays as it was. A photo the accelerator reduces gets
  // a picture of its own, every pixel written: no copy of the working image here.
  const bool direct = CMattingAccelerator::GetImageSizeRatio(&m_Doc.m_OrgImage) == 1;
  std::copy_n(m_ParamPage.m_CurveBox.m_rgCurve, std::size(m_Accelerator.m_rgCurve), m_Accelerator.m_rgCurve);
  // The run's step holds every channel as it is now: the marks too. A full run's restarts the
  // history, an automatic one's is added to it.
  m_Accelerator.m_pStepFile = nullptr;
  m_Accelerator.m_rgpStepChannels.clear();
  m_Accelerator.m_bAppendStep = !m_bFullMatte;
  bool copied = m_Param.m_pInMask && m_Param.m_pOutMask;
  if (copied && channels.size() == 3 && HasPixels(keep) && HasPixels(bound)) {
    wxSharedPtr<CChannel8> marks(new CChannel8);
    copied = !HasPixels(channels[kMarksChannel].get()) || marks->DuplicateFrom(channels[kMarksChannel].get());
    m_Accelerator.m_rgpStepChannels = {m_Param.m_pInMask, m_Param.m_pOutMask, marks};
    m_Accelerator.m_pStepFile = m_bFullMatte ? m_History.RestartFile() : m_History.SideFile();
  }
  if (!copied || (direct && !m_JobImage.DuplicateFrom(&m_Doc.m_Image)) ||
      !QueueRun(&m_Accelerator, &m_Doc.m_OrgImage, &m_JobImage, &m_Param, 0)) {
    // No end will come for a job that was never queued.
    OnStepEnd(0, 0);
  }
}

void CInOutMaskPage::OnStepEnd(int nRequestID, int nResult) {
  if (nRequestID == kSegmentRequest || nRequestID == kStrokeRequest) {
    if (nRequestID == kSegmentRequest) {
      OnSegmentBuilt(nResult == 1);
    } else {
      OnProposalEnd(nResult == 1);
    }
    // A failed build is mended above, not reported; a failed proposal leaves the channels.
    CMaskPage::OnStepEnd(nRequestID, 1);
    // After the common end, which lets go of the last run's picture.
    if (!m_bProposalPending && m_nMatteAfterProposal >= 0) {
      const bool full = m_nMatteAfterProposal == 1;
      m_nMatteAfterProposal = -1;
      OnMatting(full);
    }
    return;
  }
  m_Param.m_pInMask.reset();
  m_Param.m_pOutMask.reset();
  m_Accelerator.m_rgpStepChannels.clear();
  // A run this page aborted for a restart is a cancel: the restart brings the result.
  const bool taken = nResult == 1 && nRequestID <= 0 && !m_bRestart && TakeJobImage();
  if (taken) {
    if (m_Accelerator.m_Histogram.m_pBuffer) m_ParamPage.ShowHistogram(&m_Accelerator.m_Histogram);
    m_ParamPage.SetRedrawFlag();
    if (!m_ParamPage.KeepsOutlines(m_View.m_pTool)) {
      m_ParamPage.m_Display.m_bShowKeepOutline = false;
      m_ParamPage.m_Display.m_bShowBoundaryOutline = false;
    }
    m_Doc.SetContentChangedFlag();
    m_ParamPage.UpdateInterface();
    // The run wrote its step from the channels as they still are.
    if (!m_Accelerator.m_pStepFile) {
      m_History.Backup(m_bFullMatte ? 255 : 0, Str(L"hisInoutMatte"), 0, nullptr);
    } else if (!m_Accelerator.m_bAppendStep) {
      m_History.TakeRestart(m_Accelerator.m_nStepSize, 0);
    } else if (!m_History.TakeAppended(m_Accelerator.m_nStepOffset, m_Accelerator.m_nStepSize, 0) &&
               m_Accelerator.m_nStepSize > 0) {
      m_History.DropAppended(m_Accelerator.m_nStepOffset);
    }
    const bool modified = HaveModified();
    m_btnReturn.EnableButton(modified);
    m_btnReturn.Check(modified);
  } else if (m_Accelerator.m_pStepFile) {
    // A step the run may have written stands for nothing: its file gives the space back.
    if (!m_Accelerator.m_bAppendStep) {
      m_History.TakeRestart(0, 0);
    } else if (m_Accelerator.m_nStepSize > 0) {
      m_History.DropAppended(m_Accelerator.m_nStepOffset);
    }
  }
  m_Accelerator.m_pStepFile = nullptr;
  m_ParamPage.OnThreadEnd();
  CMaskPage::OnStepEnd(nRequestID, nResult);
}

void CInOutMaskPage::OnDefaultProcess() {
  if (m_ParamPage.m_CreateButton.m_bEnable) OnMatting(true);
}

void CInOutMaskPage::GenerateTrimapByStroke(bool bDropOnly) {
  auto& channels = m_Doc.m_rgpChannels;
  if (channels.size() < 3 || !HasPixels(channels[2].get()) || !AwaitsProposal()) return;
  for (size_t i = 0; i < 2; ++i) {
    if (!channels[i]) channels[i] = wxSharedPtr<CChannel8>(new CChannel8);
  }
  if (m_bProposalPending) {
    m_bProposeAgain = true;
    return;
  }
  // The map's build ends with the proposal it waited for.
  if (bDropOnly && !m_Segments.m_pBuffer) return;
  // The run reads a copy of the marks: the next stroke draws into the document's.
  wxSharedPtr<CChannel8> strokes(new CChannel8);
  if (!strokes->DuplicateFrom(channels[2].get())) return;
  m_StrokeJob.m_pStrokes = strokes;
  m_StrokeJob.m_pKeep = wxSharedPtr<CChannel8>(new CChannel8);
  m_StrokeJob.m_pOuter = wxSharedPtr<CChannel8>(new CChannel8);
  m_StrokeJob.m_pImage = &m_Doc.m_OrgImage;
  m_StrokeJob.m_pLabels = &m_Segments;
  m_StrokeJob.m_bDropOnly = bDropOnly;
  CRenderWindow* wnd = GetTopWnd();
  if (wnd) wnd->BeginWaitCursor(Rect());
  // Long strokes give the network many samples: a network trained on fewer shows the stroke's
  // effect first, the fully trained one follows.
  m_StrokeJob.m_nTrainingLimit = CStrokeGrow2::TRAINING_SAMPLES;
  m_nProposalEdits = m_Doc.m_nEdits;
  if (QueueProposal()) return;
  // The algorithm thread is taken: the whole proposal here.
  m_StrokeJob.m_nTrainingLimit = 0;
  const bool grown = m_StrokeJob.RunSynchronously(nullptr, nullptr, nullptr);
  if (grown) TakeProposal();
  m_History.Amend(grown ? &m_StrokeJob.m_Step : nullptr);
  ReleaseStrokeJob();
  if (wnd) wnd->EndWaitCursor();
  m_Doc.SetContentChangedFlag();
}

bool CInOutMaskPage::AwaitsProposal() const {
  const int n = m_History.m_nCurStep;
  return n > 0 && m_History.m_rgIndex[size_t(n)].nValue == kMarksChannel;
}

void CInOutMaskPage::StepHistory(bool bForward) {
  CMaskPage::StepHistory(bForward);
  // A stroke's step whose proposal was given up for an undo brings it now.
  const uint8_t status = GetStrokeStatus();
  if (status & kHasDrop) GenerateTrimapByStroke(status == kHasDrop);
}

bool CInOutMaskPage::CStrokeStepJob::DoAlgorithm() {
  m_Step.clear();
  if (!CStrokeProposal::DoAlgorithm()) return false;
  if (!m_bCoarse) CMaskHistory::EncodeChannels({m_pKeep.get(), m_pOuter.get(), m_pStrokes.get()}, &m_Step);
  return true;
}

bool CInOutMaskPage::CMatteStepJob::DoAlgorithm() {
  m_nStepSize = 0;
  m_Histogram.Free();
  // The run takes over the page's shares of its copies of the marks: they go as soon as the
  // matting has read them, before its result's memory comes.
  if (!m_pParam) return false;
  auto& record = *static_cast<CInOutMatting::_PARAM_*>(m_pParam);
  m_param.CopyFrom(record);
  record.m_pInMask.reset();
  record.m_pOutMask.reset();
  // A step whose channels cannot be encoded is no step; the matte stands all the same.
  std::vector<uint8_t> channels;
  if (m_pStepFile) {
    std::vector<const CChannel8*> planes;
    for (const wxSharedPtr<CChannel8>& channel : m_rgpStepChannels) planes.push_back(channel.get());
    CMaskHistory::EncodeChannels(planes, &channels);
    m_rgpStepChannels.clear();
  }
  if (!MatteRecord() || AssertAbort()) return false;
  ShapeMaskLevels(m_pDstImage, m_rgCurve, &m_Histogram, CInOutParamPage::kHistogramSide);
  if (m_pStepFile) {
    m_nStepSize = m_bAppendStep ? CMaskHistory::AppendFullStep(m_pStepFile, channels, *m_pDstImage, &m_nStepOffset)
                                : CMaskHistory::WriteRestartFile(m_pStepFile, channels, *m_pDstImage);
  }
  return true;
}

void CInOutMaskPage::ReleaseStrokeJob() {
  m_StrokeJob.m_pStrokes = m_StrokeJob.m_pKeep = m_StrokeJob.m_pOuter = wxSharedPtr<CChannel8>();
  m_StrokeJob.m_Step.clear();
}

bool CInOutMaskPage::QueueProposal() {
  CAlgorithmThread* thread = g_AThread;
  if (!thread || m_nRunsQueued > 0 || thread->IsBusy() || !ClaimAlgorithmThread(this, &m_bRestart) ||
      !QueueRun(&m_StrokeJob, nullptr, nullptr, nullptr, kStrokeRequest)) {
    return false;
  }
  m_bProposalPending = true;
  return true;
}

void CInOutMaskPage::TakeProposal() {
  auto& channels = m_Doc.m_rgpChannels;
  channels[0]->Swap(*m_StrokeJob.m_pKeep);
  channels[1]->Swap(*m_StrokeJob.m_pOuter);
  if (!m_StrokeJob.m_bDropOnly) m_ParamPage.ShowStrokeWarning(m_StrokeJob.m_nSuitable == 0);
}

void CInOutMaskPage::OnProposalEnd(bool bGrown) {
  m_bProposalPending = false;
  if (CRenderWindow* wnd = GetTopWnd()) wnd->EndWaitCursor();
  // A stroke begun, an undo or a redo meanwhile: the proposal stands for marks that are gone.
  if (m_Doc.m_nEdits == m_nProposalEdits && m_Doc.m_rgpChannels.size() >= 3) {
    if (bGrown) TakeProposal();
    m_Doc.SetContentChangedFlag();
    // The coarse proposal is on screen; the fully trained one follows from the same marks,
    // and its end completes the stroke's step.
    if (bGrown && m_StrokeJob.m_bCoarse && !m_bProposeAgain) {
      m_StrokeJob.m_pKeep = wxSharedPtr<CChannel8>(new CChannel8);
      m_StrokeJob.m_pOuter = wxSharedPtr<CChannel8>(new CChannel8);
      m_StrokeJob.m_nTrainingLimit = 0;
      if (QueueProposal()) {
        if (CRenderWindow* wnd = GetTopWnd()) wnd->BeginWaitCursor(Rect());
        return;
      }
    }
    m_History.Amend(bGrown ? &m_StrokeJob.m_Step : nullptr);
  }
  ReleaseStrokeJob();
  if (m_bProposeAgain) {
    m_bProposeAgain = false;
    const uint8_t status = GetStrokeStatus();
    if (status & kHasDrop) GenerateTrimapByStroke(status == kHasDrop);
  }
  m_ParamPage.UpdateInterface();
}

bool CInOutMaskPage::BuildSegment() {
  CImageSegment segment;
  CChannel16 labels;
  // The box waits for the thread before it returns, also after a cancel.
  const bool built = ProgressBox(&segment, &labels, Str(L"maskBuildSegment"), &m_Doc.m_OrgImage, nullptr, true);
  if (built) {
    m_Segments.Swap(labels);
  } else {
    m_Segments.Free();
  }
  return built;
}

bool CInOutMaskPage::StartSegmentBuild() {
  CAlgorithmThread* thread = g_AThread;
  // A run going on, or one whose end is still to come, is not given up for the map: the tool
  // then builds it under the box.
  if (m_bSegmentsPending || m_nRunsQueued > 0 || !thread || thread->IsBusy() || !ClaimAlgorithmThread(this, &m_bRestart)) return false;
  if (!QueueRun(&m_SegmentJob, &m_Doc.m_OrgImage, nullptr, &m_JobSegments, kSegmentRequest)) return false;
  m_bSegmentsPending = true;
  if (CRenderWindow* wnd = GetTopWnd()) wnd->BeginWaitCursor(Rect());
  return true;
}

bool CInOutMaskPage::WaitForSegmentBuild() {
  if (!g_AThread || !GetTopWnd()) return false;
  m_bSegmentsWanted = true;
  RetrySegmentBuild();
  return true;
}

void CInOutMaskPage::RetrySegmentBuild() {
  GetTopWnd()->CallAfterDelay(kSegmentRetryMs, [this, id = m_nMemID] {
    if (!g_MemID.IsMemValid(id) || !m_bSegmentsWanted) return;
    if (m_Segments.m_pBuffer || StartSegmentBuild()) {
      m_bSegmentsWanted = false;
      return;
    }
    RetrySegmentBuild();
  });
}

void CInOutMaskPage::OnSegmentBuilt(bool bBuilt) {
  m_bSegmentsPending = false;
  if (CRenderWindow* wnd = GetTopWnd()) wnd->EndWaitCursor();
  // A map the box built meanwhile is the same map.
  if (bBuilt && !m_Segments.m_pBuffer) m_Segments.Swap(m_JobSegments);
  m_JobSegments.Free();
  const CStrokeTool* stroke = m_ParamPage.FindStrokeTool(m_View.m_pTool);
  if (!stroke || stroke->m_nPaintMode == CStrokeTool::MODE_PAINT) return;
  // The tool waited for this map: built under the box now, else the tool goes.
  if (!m_Segments.m_pBuffer && !BuildSegment()) {
    SelectTool(nullptr);
    return;
  }
  m_ParamPage.m_Display.m_pSegments = NeedShowSegment() ? &m_Segments : nullptr;
  if (GetStrokeStatus() == kHasDrop) GenerateTrimapByStroke(true);
  m_ParamPage.UpdateInterface();
  m_Doc.SetContentChangedFlag();
}
