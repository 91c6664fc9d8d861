#pragma once
// Choosing by looking: the current image and three versions of it side by side in four
// picture views kept in step, one common amount, a check mark on the chosen view. The
// candidates are computed one after the other on the algorithm thread from a copy at most
// 1280 pixels on the long side; OK computes the chosen one from the full-size image, puts it
// into the document and records one whole-document step. A failed final run changes nothing
// and leaves the dialog open. CColorEnhanceDlg is the vivid-colour chooser: a colour boost, a
// saturation increase and a local colour contrast.
#include "AlgorithmDialog.h"
#include "ColorAdjust.h"
#include "FilmAdjust.h"
#include "OverlaySprite.h"
#include "SPicView.h"
#include "SStaticText.h"
#include "SliderSprite.h"

// The size candidates are computed at: the image itself up to 1280 on either side, else 1280
// on the longer side and the other in proportion.
Size ComparePreviewSize(Size image);

// The places of the dialog's own sprites for a client area of this size.
struct COMPARE_LAYOUT {
  Rect label, slider, ok, cancel, progress;
  Rect views[4];
};
COMPARE_LAYOUT CompareLayout(Size client);
// Where the check mark sits on a view.
Rect CheckMarkRect(Rect view);

// The vivid-colour candidates' records for the amount (0 to 100).
void FillColorBoostRecord(CAFilmAdjust::_PARAM_* param, int amount);
void FillSaturationRecord(CColorAdjust::_PARAM_* param, int amount);
void FillColorContrastRecord(CColorContrast::_PARAM_* param, int amount);

class CCompareDlg : public CAlgorithmDialog {
 public:
  static constexpr int kCandidates = 4;
  static constexpr unsigned int kFirstViewID = 9990, kCheckID = 9995, kAmountID = 9996;
  // Requests 1 to 3 are the candidates; 5 the chosen one at full size.
  static constexpr int kFinalRequest = 5;
  static constexpr int kPreviewSide = 1280;
  static constexpr int kCheckSide = 64;
  // The view titles and the step labels, by candidate.
  static constexpr const wchar_t* kCandidateKeys[kCandidates] = {L"Original", L"ColorContrasty", L"SaturateImprove",
                                                                 L"PaintRGB"};

  CCompareDlg();
  ~CCompareDlg() override;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // OK disabled, the thread awaited, then the final run of the chosen candidate; candidate 0
  // closes as Cancel does.
  void OnOK() override;
  // The chain from candidate 1.
  void OnPreview() override;
  void OnStepEnd(int nRequestID, int nResult) override;

  // Computes candidate 1, 2 or 3, or (5) the chosen one from the full-size image.
  virtual void StartPreview(int nRequest);
  // Records the step of the result now in the document and closes.
  virtual void OnRealOK();

  // The candidate images at the preview size, shown by the views; false without memory.
  bool PrepareImage();
  // The check mark onto the chosen view.
  void UpdateSelect();
  // The amount, 0 to 100.
  int Amount() const;

  CSPicView m_viewCandidate[kCandidates];
  // 0 the current image at the preview size, 1 to 3 the candidates, 4 the final result.
  CTarnholtImage16 m_imgCandidate[kCandidates + 1];
  CSOverlay m_overlayCheck;
  int m_nSelect = 0;
  CTarnholtImage8 m_imgCheck;
  CAFilmAdjust m_filmAdjust;
  CAFilmAdjust::_PARAM_ m_paramFilm;
  CColorAdjust m_colorAdjust;
  CColorAdjust::_PARAM_ m_paramColorAdjust;
  CColorContrast m_colorContrast;
  CColorContrast::_PARAM_ m_paramColorContrast;
  CSliderSprite m_sliderAmount;
  CSStaticText m_textAmount;
  // Between OK and the final run's end: candidate ends change nothing then.
  bool m_bFinishing = false;
  // A candidate end was passed over while finishing, so the views may lag the amount.
  bool m_bChainCut = false;
};

class CColorEnhanceDlg : public CCompareDlg {
 public:
  void StartPreview(int nRequest) override;
  void OnRealOK() override;

 private:
  // The candidate's algorithm and record.
  CAlgorithm* Algorithm(int nCandidate);
  void* Record(int nCandidate);
};
