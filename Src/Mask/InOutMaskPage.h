#pragma once
// The mask page of an extraction by keep and drop marks: outlines or strokes become the keep
// and boundary channels, the matting runs on the algorithm thread and its matte becomes the
// mask of the working image and a history step. The document carries three channels: 0 keep,
// 1 boundary, 2 stroke marks. User-interface thread.
#include <cstdint>
#include <vector>

#include "InOutMatting.h"
#include "InOutParamPage.h"
#include "MaskPage.h"
#include "MattingAccelerator.h"
#include "NNGrowStroke.h"
#include "Segment.h"

class CInOutMaskPage : public CMaskPage {
 public:
  // Stroke status bits.
  static constexpr uint8_t kHasKeep = 1, kHasDrop = 2;
  static constexpr int kPanelPriority = 5, kPanelHeight = 400;

  explicit CInOutMaskPage(const wchar_t* name);
  // Waits for a queued segment build, which writes into the page.
  ~CInOutMaskPage() override;

  // Opened, a tool is current: the drop stroke tool in the stroke mode, while the segment map
  // it grows by is built on the algorithm thread under the busy ring, else the keep outline.
  void OnOpened() override;
  bool OnAddPage() override;
  void OnStepEnd(int nRequestID, int nResult) override;
  // Queues the matting of the current marks; the keep and boundary channels hold data.
  void OnPreview() override;
  // Sets the display switches for the tool; a segment tool is refused when its map cannot
  // be built.
  bool OnSelectTool(CMaskTool* pTool) override;
  void OnDefaultProcess() override;
  // The settings panel too: its tools and its button follow the channels.
  void UpdatePanels() override;

  // A full run (apply, Space) first drops the tool; an automatic one (after an outline) keeps
  // it. A run already going is aborted and this one follows its end; a stroke's proposal or
  // the region map's build on its way is not: the run follows it. A full run with nothing
  // to keep (a single outline) would make the whole photo transparent and restart the history
  // on it: it is refused, with the settings panel's warning sign.
  void OnMatting(bool bFull);
  // Swaps the keep and boundary channels when no pixel lies inside the boundary but outside
  // the keep area: a keep outline drawn round the drop outline, or a single outline.
  void CheckInOutReverse();
  // Whether the run would see a keep area: some pixel the trimap keeps once the channels are
  // the right way round.
  bool HasKeepArea() const;
  // The stroke channel. A stroke that asks for a proposal is recorded as a step of this
  // channel alone as it ends; the proposal amends that step with the channels it grows.
  static constexpr unsigned int kMarksChannel = 2;
  // Grows the keep and boundary channels from the marks of the current step when it waits for
  // its proposal (AwaitsProposal): by segments for drop marks alone (once the map is built),
  // by the stroke network for both kinds. On the algorithm thread when it is free, under the
  // busy ring, else here at once; the step is amended with the channels as they come, unless
  // the document moved on meanwhile. Where the strokes give the network more samples than its
  // least training, a network trained on that least brings a coarse proposal first and the
  // fully trained one follows from the same marks. A stroke that ends while a proposal is on
  // its way asks for one more from the marks of that end.
  void GenerateTrimapByStroke(bool bDropOnly);
  // The current step is a stroke's whose proposal has not amended it: the proposal was given
  // up for an undo or a stroke that followed, or is on its way.
  bool AwaitsProposal() const;
  // Undo and redo; a step reached that waits for its proposal asks for it again.
  void StepHistory(bool bForward) override;
  // The segment map of the source under the progress box; false, with no map, on a failure
  // or a cancel.
  bool BuildSegment();
  // Queues the segment map's build on the algorithm thread and shows the busy ring over the
  // page until its end; strokes drawn meanwhile grow once the map is there. False when it
  // could not be queued or the algorithm thread is busy with a run.
  bool StartSegmentBuild();
  // With the algorithm thread busy (a run, or its restart to come) the build is queued as soon
  // as the thread is free, while the page keeps taking strokes; false without a thread or a
  // window to wait on.
  bool WaitForSegmentBuild();
  bool NeedShowSegment() const { return NeedShowSegment(m_View.m_pTool); }
  // kHasKeep and kHasDrop for the marks the stroke channel holds.
  uint8_t GetStrokeStatus() const;

  // The matting's run: the algorithm thread's, with its copies, until its end. Beside the
  // matte it makes the curve's histogram and shapes the matte by the curve, and writes the
  // step its end records: a full run's restart, an automatic run's added step. The interface
  // thread then only takes them in.
  class CMatteStepJob : public CMattingAccelerator {
   public:
    bool DoAlgorithm() override;
    uint16_t m_rgCurve[65536] = {};  // the level curve as the run was queued
    CTarnholtImage16 m_Histogram;    // the grey copy of the matte; no pixels when none was made
    // The step's file (null: no step), and the channels it holds: the run's keep and boundary
    // copies and a copy of the marks, the document's as the run was queued. The run encodes
    // them first and lets go of the marks before the matting's own memory comes.
    const wchar_t* m_pStepFile = nullptr;
    std::vector<wxSharedPtr<CChannel8>> m_rgpStepChannels;
    uint64_t m_nStepSize = 0;  // of the step written, 0 for none
    bool m_bAppendStep = false;  // the step goes at the end of the side file, else it restarts
    uint64_t m_nStepOffset = 0;  // where an added step begins in the side file
  };

  int m_nMatteMode = 0;
  bool m_bFullMatte = true;
  CMatteStepJob m_Accelerator;
  // The queued run's record, with the page's copies of the marks; the run takes the copies
  // over as it starts.
  CInOutMatting::_PARAM_ m_Param;
  CChannel16 m_Segments;
  CInOutParamPage m_ParamPage;
  bool m_bStartWithStrokes = false;
  bool m_bWarnedNoKeep = false;  // the warning sign shows for a refused full run
  // The request id of the segment map's build; the matting's are 0.
  static constexpr int kSegmentRequest = 1;
  static constexpr int kStrokeRequest = 2;
  bool m_bSegmentsPending = false;  // a queued build has not ended yet
  bool m_bSegmentsWanted = false;   // a build waits for the thread to be free
  bool m_bProposalPending = false;  // a queued stroke proposal has not ended yet

 private:
  bool NeedShowSegment(const CMaskTool* pTool) const;
  // The queued build's end: the map becomes the page's and the drop strokes drawn meanwhile
  // grow by it as their own end would have grown them.
  void OnSegmentBuilt(bool bBuilt);
  // Looks again for a free thread after a while, until the build is queued or not wanted.
  void RetrySegmentBuild();
  CImageSegment m_SegmentJob;
  CChannel16 m_JobSegments;  // the queued build's output; the algorithm thread's until its end
  // The stroke proposal's run: the algorithm thread's, with its channels, until its end. A fully
  // trained one also encodes the stroke's step as its end amends it (the keep, boundary and
  // marks channels), so that the interface thread only stores it.
  class CStrokeStepJob : public CStrokeProposal {
   public:
    bool DoAlgorithm() override;
    std::vector<uint8_t> m_Step;  // empty when none was made
  };
  CStrokeStepJob m_StrokeJob;
  unsigned int m_nProposalEdits = 0;  // the document's edit count when it was queued
  bool m_bProposeAgain = false;       // a stroke ended, or an undo reached one, meanwhile
  // A run asked for meanwhile, or during the map's build: 1 full, 0 automatic, -1 none.
  int m_nMatteAfterProposal = -1;
  // The proposal's end: its masks become the keep and boundary channels, and amend the
  // stroke's step, unless the document moved on; one more proposal follows when a stroke asked
  // for it (the run asked for meanwhile follows the last).
  void OnProposalEnd(bool bGrown);
  // Queues m_StrokeJob when the algorithm thread is free; false otherwise.
  bool QueueProposal();
  void TakeProposal();
  // Lets go of the last proposal's channels and step.
  void ReleaseStrokeJob();
  // The keep and boundary channels are the wrong way round (see CheckInOutReverse).
  bool NeedsReverse() const;
};
