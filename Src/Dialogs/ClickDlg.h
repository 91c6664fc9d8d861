#pragma once
// The click-to-sample corrections: a filter dialog whose source view takes a click, samples a
// small disc of the unaltered image there and previews a correction from that sample. The
// white balance makes the clicked colour neutral; the spot metering sets the exposure from the
// clicked spot's brightness. The edit page runs them on the current layer.
#include "FilterDialog.h"
#include "WhiteBalance.h"

class CClickDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kTipID = 1002;
  static constexpr size_t kTipChars = 1024;

  CClickDlg();
  ~CClickDlg() override;

  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // The filter dialog, showing the unaltered image alone with the tip beside it, the source
  // view taking clicks under the pick cursor. Nothing previews before the first click.
  bool OnInitDialog() override;
  // After the first successful preview the result shows beside the original, unless the user
  // chose a view meanwhile.
  void OnStepEnd(int nRequestID, int nResult) override;
  // One labelled step of the current layer, not replayable: the sample is not kept.
  void RecordHistoryStep() override;

  virtual void OnSourceClick(Point pt);

  // The sampling radius for a reach of nReach image pixels at 100 %: shrinks as the source
  // view zooms in, at least 1.
  int SampleRadius(int nReach) const;
  // The tip's key and the title's, which also labels the history step.
  bool InitTexts(const wchar_t* tipKey, const wchar_t* titleKey);

  wchar_t m_szTip[kTipChars] = {};
  CPixel16 m_pxSample{0, 0, 0, 0};
  // The parameter record of the run on the algorithm thread: the sample as the run started, so
  // that a click during a run never writes what the run reads.
  CPixel16 m_pxRunSample{0, 0, 0, 0};
  CDialogControl* m_pTipText = nullptr;
  const wchar_t* m_pTitleKey = L"";
};

class CWBDlg : public CClickDlg {
 public:
  bool OnInitDialog() override;
  void OnPreview() override;
  // Any click previews: a transparent spot asks for the automatic balance.
  void OnSourceClick(Point pt) override;

  CWhiteBalance m_balance;
};

class CSpotMeteringDlg : public CClickDlg {
 public:
  // A spot metered at 100 % spans this many image pixels from its centre.
  static constexpr int kReach = 16;

  bool OnInitDialog() override;
  void OnPreview() override;
  // A transparent spot leaves the preview as it is.
  void OnSourceClick(Point pt) override;

  CSpotMetering m_metering;
};
