#pragma once
// The blend options behind the blend icon of the filter dialogs: a blend mode from a pop-up
// menu and an opacity from a slider. It runs nothing and records nothing; the filter dialog
// reads both values back after OK.
#include <cstdint>

#include "DialogSprite.h"
#include "SMenu.h"

class CFilterBlendDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kModeButton = 1207, kOpacitySlider = 1118;
  // Menu commands: the first plus the mode.
  static constexpr unsigned int kModeCommandFirst = 23000, kModeCommandLast = 23099;
  // The edit workspace's menu kind of the blend modes.
  static constexpr int kBlendMenuKind = 25;

  CFilterBlendDlg();
  ~CFilterBlendDlg() override;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // The mode button shows the mode's name.
  void UpdateInterface();
  // The blend-mode menu below the mode button's top-right corner, opening to the left.
  void PopupBlendMenu();

  uint16_t m_nBlendMode = 0;  // set by the caller
  int m_nOpacity = 100;       // percent, set by the caller; bound to the slider
  CSButton* m_mode = nullptr;
  CSMenu m_menuBlend;
};

// The string-table key of a blend mode's name; modes without one of their own are normal.
const wchar_t* BlendModeKey(int mode);
