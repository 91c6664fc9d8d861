#pragma once
// The settings dialog: animation, the film adjustment for RAW files, the album's double click
// and the masking wizard (whose box stays hidden, so its value goes back as it came).
#include "DialogSprite.h"

class CSettingsDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kAnimationID = 1219, kAutoWizardID = 1220, kFilmForRAWID = 1221,
                                kDbClickForEditID = 1229;

  // Reads the animation flag and the profile, binds the boxes and shows the values.
  bool OnInitDialog() override;

  // Booleans as 0 or 1.
  unsigned int m_bAnimation = 0;
  unsigned int m_bAutoWizard = 0;
  unsigned int m_bFilmForRAW = 0;
  unsigned int m_bDbClickForEdit = 0;
};

// Runs the dialog from "IDD_DLG_SETTING"; on OK sets the animation flag and writes the four
// settings to the per-user profile, and returns true. Cancel writes nothing.
bool RunSettingsDialog();
