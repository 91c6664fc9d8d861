#pragma once
// The mask page of an extraction by backdrop colour: a pick on the photo samples the backdrop
// of a blue or green screen, the chroma key runs on the algorithm thread with that key and
// the panel's settings, and its matte becomes the mask and the history's new start.
// User-interface thread.
#include <vector>

#include "BlueMaskParamPage.h"
#include "Chromakey.h"
#include "MaskPage.h"

class CBlueMaskPage : public CMaskPage {
 public:
  struct SAMPLE_POINT {
    Point pt;
    CPixel16 color = CPixel16(0, 0, 0, 0);  // the mean round pt, alpha included
  };
  static constexpr int kSampleRadius = 5;
  static constexpr int kPanelPriority = 5, kPanelHeight = 390;

  explicit CBlueMaskPage(const wchar_t* name);
  ~CBlueMaskPage() override;

  // Opened, the colour picker is current, so that the first click on the photo takes the key.
  void OnOpened() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool OnAddPage() override;
  void OnStepEnd(int nRequestID, int nResult) override;
  // Fills the record from the sample and the panel and queues the key; nothing without a
  // sample.
  void OnPreview() override;
  void OnDefaultProcess() override;

  // A document point: its sample replaces the last one and the key runs. A point outside the
  // photo, or over transparent pixels, changes nothing.
  void OnPickColor(Point pt);
  // The panel's apply button is usable once there is a sample.
  void EnableMatting();

  std::vector<SAMPLE_POINT> m_rgSamples;
  CChromakey m_Chromakey;
  CChromakey::_PARAM_ m_Param;
  CBlueMaskParamPage m_ParamPage;
  bool m_bWarnBadColor = true;
};
