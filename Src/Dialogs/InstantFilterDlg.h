#pragma once
// Recorded schemes as one-click filters: the schemes and subfolders of the scheme folders as a
// grid of thumbnails, each thumbnail the scheme run on a small copy of the layer. Choosing a
// scheme previews it on the layer, the amount blends it with the layer as it was, and OK
// records one step of kind 36 whose block is the scheme file's path, so that a replay loads the
// scheme again.
//
// The scheme folders are the user's and the shipped one. At the top both are listed as one,
// a name in both showing the user's entry only; a subfolder lists itself with a ".." entry
// leading up, and a ".." that reaches either folder shows the top listing again.
#include <memory>
#include <string>
#include <vector>

#include "AutoSchemeSteps.h"
#include "AutomationScheme.h"
#include "FilterDialog.h"
#include "ListSprite.h"

// The folder above folder (which ends with "/"), ending with "/" itself; folder unchanged when
// nothing is above it.
std::wstring ParentSchemeFolder(const std::wstring& folder);
// The block of a nested-scheme step: the path's characters and a terminating zero, one
// wchar_t each in machine byte order.
std::vector<unsigned char> NestedSchemeBlock(const std::wstring& path);

class CInstantFilterDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kAmountID = 1118, kRuleID = 1057, kListID = 9990;
  static constexpr int kThumbSourceSide = 200;
  static constexpr int kListMargin = 10;     // around the list, below the rule
  static constexpr int kListBottomGap = 60;  // between the list and the dialog's bottom
  static constexpr size_t kPathChars = 1024, kNameChars = 256;

  void Free(bool bFlag) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Only once a scheme was previewed; before that the dialog stays open. A scheme that
  // changes the picture's size changes the whole document here, or, when it fails, nothing.
  void OnOK() override;
  // The layer as it was: a scheme that changes the size never touched it.
  void OnCancel() override;
  bool OnInitDialog() override;
  // A scheme that changes the picture's size previews on the dialog's own picture and leaves
  // the layer as it is; any other previews on the layer.
  void OnPreview() override;
  void OnStepEnd(int nRequestID, int nResult) override;
  // Nothing for a scheme that changes the size: only OK applies it, to the whole document.
  void OnApply() override;
  // One step of the current layer, or of the whole document for a scheme that changes the
  // size.
  void RecordHistoryStep() override;

  // The folder and scheme pictures of the skin and the thumbnail source, the working copy at
  // kThumbSourceSide pixels on its long side; false when any of them fails.
  bool PrepareBitmaps();
  // Lists the current folder again; false, with the list as it was, when it cannot be read.
  bool UpdateList();
  // Folders before schemes, then by name ignoring case, then by the exact name: below 0 when a
  // comes first, 0 for equal names.
  static int CompareNode(const CAutoSchemeSteps& a, const CAutoSchemeSteps& b);
  // The scheme of entry nIndex run at full amount, resize steps skipped, on the thumbnail
  // source into out; false for a folder entry or a run that fails.
  bool PrepareThumb(int nIndex, CTarnholtImage8* out);
  // A preview of the list's selection.
  void OnPreviewItem(int nIndex);
  // Lists folder (ending with "/"); one that does not fit or cannot be read is refused, and
  // the current folder stays.
  void OnChangeFolder(const wchar_t* folder);
  void FreeNodes();
  // The current folder is one of the scheme folders.
  bool AtSchemeRoot() const;
  // Previews and what Cancel and OK restore go to the layer again; the thread is stopped first.
  void TargetTheLayer();

  // One per list item, in the list's order: a scheme, a subfolder or "..".
  std::vector<std::unique_ptr<CAutoSchemeSteps>> m_rgNodes;
  CSliderSprite* m_amount = nullptr;
  Rect m_rectList;
  // Before the list: its items borrow them as their pictures.
  CTarnholtImage8 m_imgFolder;
  CTarnholtImage8 m_imgScheme;
  CListSprite m_list;
  CTarnholtImage16 m_imgThumbSource;
  // The scheme folders, the user's first, each ending with "/".
  std::vector<std::wstring> m_rgRoots;
  wchar_t m_szCurFolder[kPathChars] = {};
  wchar_t m_szChosenPath[kPathChars] = {};  // empty until a scheme was previewed
  wchar_t m_szChosenName[kNameChars] = {};
  CAutomationScheme m_runner;
  CAutoSchemeSteps m_chosen;  // the previewed scheme's steps, shared with its entry
  // The chosen scheme changes the picture's size; its preview is m_imgSized, the target then,
  // which a finished run's m_imgRun takes the place of as it would the layer's.
  bool m_bChangesSize = false;
  CTarnholtImage16 m_imgSized;
  CTarnholtImage16* m_pLayerImage = nullptr;  // the current layer's image, borrowed
};
