#pragma once
// The aspect-ratio dialog: a lock switch and a width : height ratio in whole numbers, with a
// menu of named ratio presets the user adds to and prunes. The crop tool runs it with its own
// lock and ratio and reads the three fields back on OK; the content-aware resize reads the
// same preset file for its ratio list.
#include <cstdint>

#include "DialogSprite.h"
#include "SMenu.h"
#include "StructFile.h"

// One ratio preset, stored byte for byte in the preset file.
struct LOCK_RATIO {
  static constexpr size_t kNameChars = 32;
  // What the user may type of a name; the rest of the field stays zero.
  static constexpr int kMaxNameLength = 30;
  wchar_t szName[kNameChars];
  uint32_t nWidth;
  uint32_t nHeight;
};
static_assert(sizeof(LOCK_RATIO) == 136, "the record of lockratio_mac.set");
static_assert(offsetof(LOCK_RATIO, nWidth) == 128 && offsetof(LOCK_RATIO, nHeight) == 132);

// The ratio presets' file in the preset folder.
inline constexpr const wchar_t* kLockRatioFile = L"lockratio_mac.set";

// The two names compared without regard to letter case, as for a quick sort.
int CompareLockRatio(const LOCK_RATIO* a, const LOCK_RATIO* b);

class CLockRatioDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kLockID = 1050, kWidthID = 1001, kHeightID = 1002, kPresetID = 1052;
  static constexpr unsigned int kMenuID = 9998;
  // Menu commands; a preset is its position + 1.
  static constexpr unsigned int kAddCommand = 101, kRemoveCommand = 102;

  CLockRatioDlg();
  ~CLockRatioDlg() override;

  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // The base exchange, and from the controls a width or height of 0 is refused with
  // "Valuenotzero".
  bool UpdateData(bool bSave) override;
  // False, so that the dialog does not open, when the preset file cannot be read.
  bool OnInitDialog() override;

  // The two edits take input only while the ratio is locked.
  void UpdateInterface();
  void PopupPresetMenu();
  // Asks for a name and stores the fields under it; a name differing only in case replaces
  // that preset's numbers and keeps its own spelling.
  void OnAddToFile();
  // Removes the first preset with the fields' numbers, whatever its name.
  void OnDeleteFromFile();
  // Takes preset i into the fields and locks the ratio.
  void OnChoosePreset(size_t i);

  int m_bLock = 0;  // 0 or 1, bound to the check box as an integer
  unsigned int m_nRatioW = 1;
  unsigned int m_nRatioH = 1;
  CStructFile<LOCK_RATIO> m_PresetFile;
  CSMenu m_PresetMenu;
};
