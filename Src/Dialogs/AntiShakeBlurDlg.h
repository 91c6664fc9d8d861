#pragma once
// The shake-blur removal of the current layer: nothing to set, the filter estimates the shake
// itself. OK records one history step of the layer without a replayable record, so that undo
// and redo cover the change.
#include "AntiShakeBlur.h"
#include "FilterDialog.h"

class CAntiShakeBlurDlg : public CFilterDialog {
 public:
  bool OnInitDialog() override;
  void OnPreview() override;
  void RecordHistoryStep() override;

  CAntiShakeBlur m_filter;
};
