#pragma once
// The favourite-folder manager: the favourites of g_Data by their display names, renamed and
// deleted in place. There is no undo; the list reaches "config.dat" when g_Data saves.
#include "DialogSprite.h"

class CFlatSimpleList;

class CFavManageDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kListID = 1004, kRenameID = 1006, kDeleteID = 1007;
  // A display name fills at most 31 of its 32 characters, so it stays terminated.
  static constexpr int kMaxNameLength = 31;

  void OnBtnClicked(unsigned int id) override;
  bool OnInitDialog() override;
  // Every favourite's display name in list order, the first row selected when there is one.
  void UpdateList();

  CFlatSimpleList* m_pList = nullptr;
};
