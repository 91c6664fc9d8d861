#pragma once
// The mask page of an extraction by keep and drop marks: outlines or strokes become the keep
// and boundary channels, the matting runs on the algorithm thread and its matte becomes the
// mask of the working image and a history step. The document carries three channels: 0 keep,
// 1 boundary, 2 stroke marks. User-interface thread.
#include <cstdint>

#include "InOutMatting.h"
#include "InOutParamPage.h"
#include "MaskPage.h"
#include "MattingAccelerator.h"

class CInOutMaskPage : public CMaskPage {
 public:
  // Stroke status bits.
  static constexpr uint8_t kHasKeep = 1, kHasDrop = 2;
  static constexpr int kPanelPriority = 5, kPanelHeight = 400;

  explicit CInOutMaskPage(const wchar_t* name);
  ~CInOutMaskPage() override;

  // In the stroke mode the drop stroke tool is current from the start.
  bool OnCreate() override;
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
  // it. A run already going is aborted and this one follows its end. A full run with nothing
  // to keep (a single outline) would make the whole photo transparent and restart the history
  // on it: it is refused, with the settings panel's warning sign.
  void OnMatting(bool bFull);
  // Swaps the keep and boundary channels when no pixel lies inside the boundary but outside
  // the keep area: a keep outline drawn round the drop outline, or a single outline.
  void CheckInOutReverse();
  // Whether the run would see a keep area: some pixel the trimap keeps once the channels are
  // the right way round.
  bool HasKeepArea() const;
  // Grows the keep and boundary channels from the stroke marks: by segments for drop marks
  // alone, by the stroke network for both kinds.
  void GenerateTrimapByStroke(bool bDropOnly);
  // The segment map of the source under the progress box; false, with no map, on a failure
  // or a cancel.
  bool BuildSegment();
  bool NeedShowSegment() const { return NeedShowSegment(m_View.m_pTool); }
  // kHasKeep and kHasDrop for the marks the stroke channel holds.
  uint8_t GetStrokeStatus() const;

  int m_nMatteMode = 0;
  bool m_bFullMatte = true;
  CMattingAccelerator m_Accelerator;
  CInOutMatting::_PARAM_ m_Param;
  CChannel16 m_Segments;
  CInOutParamPage m_ParamPage;
  bool m_bStartWithStrokes = false;
  bool m_bWarnedNoKeep = false;  // the warning sign shows for a refused full run

 private:
  bool NeedShowSegment(const CMaskTool* pTool) const;
  // The keep and boundary channels are the wrong way round (see CheckInOutReverse).
  bool NeedsReverse() const;
};
