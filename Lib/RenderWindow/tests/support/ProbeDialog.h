#pragma once
// A dialog for tests: its initialisation refuses when told to, and it counts the refresh
// messages that reach it, so a test sees which posted messages were delivered.
#include "DialogSprite.h"

class CProbeDialog : public CDialogSprite {
 public:
  bool OnInitDialog() override { return m_bInit; }
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override {
    if (pMes && pMes->nMsg == SPM_REFRESH) ++m_nRefreshes;
    return CDialogSprite::ProcessMessage(pMes);
  }
  bool m_bInit = true;
  int m_nRefreshes = 0;
};
