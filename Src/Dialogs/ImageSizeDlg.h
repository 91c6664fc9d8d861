#pragma once
// The image size: the whole document (every layer, the selection, the saved selections) is
// resampled to a new pixel size by one of five methods. No preview: OK runs the resampling
// once on the algorithm thread, on the document itself, and a successful run records one
// replayable whole-document step of kind 12 carrying the resize record. The resampler makes its
// result aside and the dialog swaps it in when it handles the run's end, so a Cancel pressed
// while the run goes, or after it ended and before its end is handled, leaves the document as
// it was and records nothing; it aborts the run and returns at once, and the run's end closes
// the dialog. After a failed run OK may be pressed again.
#include "AlgorithmDialog.h"
#include "ImageSize.h"
#include "SMenu.h"

class CEditSprite;

class CImageSizeDlg : public CAlgorithmDialog {
 public:
  static constexpr unsigned int kWidthID = 1001, kHeightID = 1002, kKeepRatioID = 1011, kMethodID = 1069;
  static constexpr unsigned int kLineID = 1057, kClearEdgeID = 1076, kDetailsID = 1071, kSharpenID = 1072;
  static constexpr unsigned int kMenuID = 200;
  static constexpr int kRequestID = 100;
  static constexpr int kStepKind = 12;
  static constexpr int kMaxSide = 32768;
  // More pixels than this need a Yes.
  static constexpr long long kLargePixels = 30000000;

  CImageSizeDlg();
  ~CImageSizeDlg() override;

  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnOK() override;
  // Aborts a running resampling without waiting for it; its end closes the dialog with Cancel,
  // the document as it was and no step recorded, however the run ended.
  void OnCancel() override;
  void OnSetDefaultFocus() override;
  bool OnInitDialog() override;
  void OnPreview() override;
  void OnStepEnd(int nRequestID, int nResult) override;

  // The method: the button's text, the dialog's width, and for the 2x method the doubled size
  // in the disabled edits.
  void UpdateAlgorithm(int nMethod);
  // The full width shows the advanced method's controls; the narrow one ends left of line
  // 1057. Moves only when the width differs.
  void ChangeSize(bool bFull);
  void ShowAlgorithmMenu();

  int m_nAlgorithm = CImageSize::METHOD_ADVANCED;
  CBVDoc* m_pDocument = nullptr;  // borrowed
  CEditSprite* m_pEditWidth = nullptr;
  CEditSprite* m_pEditHeight = nullptr;
  CSMenu m_menu;
  unsigned int m_nDetails = 75;
  unsigned int m_nSharpen = 35;
  unsigned int m_bClearEdge = 1;
  int m_nWidth = 0;
  int m_nHeight = 0;
  double m_dRatio = 1;
  CSButton* m_pBtnAlgorithm = nullptr;
  unsigned int m_bKeepRatio = 1;
  Rect m_rectFull;
  CImageSize m_alg;
  CImageSize::_PARAM_ m_param;
  // What the run executes: m_alg, or a stand-in a test puts around it.
  CImageSize* m_pRun = &m_alg;

 private:
  bool m_bRunning = false;    // OK started the run and its end is not yet handled
  bool m_bCancelled = false;  // Cancel came while it ran
  bool m_bStarted = false;    // OnPreview handed the run to the thread
};
