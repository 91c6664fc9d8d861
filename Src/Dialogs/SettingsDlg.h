#pragma once
// The settings dialog: animation, the film adjustment for RAW files, the album's double click,
// the masking wizard (whose box stays hidden, so its value goes back as it came) and the
// masking service's host, empty (no service) by default.
#include "DialogSprite.h"
#include "VarStr.h"

class CSettingsDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kAnimationID = 1219, kAutoWizardID = 1220, kFilmForRAWID = 1221,
                                kDbClickForEditID = 1229, kTaskHostID = 1230;
  static constexpr unsigned int kMaxHostLength = 255;

  // Reads the animation flag and the profile, binds the boxes and shows the values.
  bool OnInitDialog() override;

  // Booleans as 0 or 1.
  unsigned int m_bAnimation = 0;
  unsigned int m_bAutoWizard = 0;
  unsigned int m_bFilmForRAW = 0;
  unsigned int m_bDbClickForEdit = 0;
  VAR_STR m_strTaskHost;
};

// Runs the dialog from "IDD_DLG_SETTING"; on OK sets the animation flag and writes the five
// settings to the per-user profile ([TaskService] "Host" without blanks at its ends), and
// returns true. Cancel writes nothing. Setting a host sends nothing: the task submission asks
// the user before anything goes to a new one.
bool RunSettingsDialog();
