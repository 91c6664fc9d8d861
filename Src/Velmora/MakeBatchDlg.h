#pragma once
// The scheme recorder: the steps of a document's history that a scheme can replay, shown as a
// list from which the user removes what is not wanted, then saved as a scheme file in the
// user's "Schemes" folder or applied to other photos through the batch dialog. And the
// question, asked for each recorded resize, of how it applies to photos of other sizes.
// User-interface thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "AutoSchemeSteps.h"
#include "BVHistory.h"
#include "DialogSprite.h"
#include "ImageSize.h"

class CFlatSimpleList;

class CMakeBatchDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kStepList = 1004, kSaveButton = 1082, kRemoveButton = 1172;
  // The longest scheme name typed.
  static constexpr int kMaxSchemeName = 32;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  void UpdateList();
  // Remove is offered for a selected row while more than one step is left.
  void UpdateInterface();
  void OnRemoveStep();
  // Asks for a name and writes the steps as that scheme in the user's folder, over one of the
  // same name; the dialog stays open.
  void OnSave();
  // The steps as a scheme of their own; null when memory runs out.
  std::shared_ptr<CAutoSchemeSteps> CreateScheme() const;

  // Where a step's parameter bytes are, or null for a step that claims more than its block
  // without the history's heap copy (such a step is never read).
  static const uint8_t* StepParam(const HIS_HEAD& step);

  CFlatSimpleList* m_list = nullptr;
  // Copies of the recordable steps in history order; heap parameters stay the history's.
  std::vector<HIS_HEAD> m_rgSteps;
};

class CAskImageSizeTypeDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kTipText = 1002;
  static constexpr unsigned int kWidthBox = 1150, kHeightBox = 1151, kLongBox = 1155, kPixelsBox = 1152;

  // Fails without a record.
  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // The radio button of the record's mode checked (none for 0); OK only once one is chosen.
  void UpdateInterface();

  // The resize record asked about, edited in place; set before Create.
  CImageSize::_PARAM_* m_pParam = nullptr;
};

// Asks how the recorded resize step applies to other photos and stores the answer in the
// step's own record (a shorter record is completed with the resize defaults). The dialog's
// answer: 5100 to go on, anything else to stop.
int AskImageSizeType(HIS_HEAD* step);
