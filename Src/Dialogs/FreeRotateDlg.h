#pragma once
// Free rotation and lens correction of a one-layer document. Every slider move previews the
// whole picture at full size into the dialog's own copy, drawn reduced under two dashed guide
// lines the user drags to judge straight edges; the document is left alone until OK, which
// runs once more with the crop option, puts the result in, sizes the canvas to it, drops the
// selections and records one replayable step. The lens correction shares the layout, the
// drawing and the guides and differs in its algorithm, its slider and its step.
#include "AlgorithmDialog.h"
#include "BarrelDistort.h"
#include "ImageList.h"
#include "Rotate.h"
#include "SliderSprite.h"

// The rotation angle in radians for the slider's degrees, with the dialog's own constant.
double RotationAngle(double degrees);
// The lens coefficient for the slider's value: -100 gives 1, 100 gives -1.
double DistortionCoefficient(double value);

// The controls' places for a dialog of this size.
struct FREE_ROTATE_LAYOUT {
  Rect slider, check, line, progress, ok, cancel, view;
  Point guides;  // the vertical guide's x and the horizontal guide's y, a third into the view
};
FREE_ROTATE_LAYOUT FreeRotateLayout(Size dialog);

class CFreeRotateDlg : public CAlgorithmDialog {
 public:
  static constexpr unsigned int kLineID = 1057, kSliderID = 1058, kCropID = 1059;
  static constexpr int kPreviewRequest = 1, kFinalRequest = 100;
  // The result is drawn fitted to the view, then this many pixels in from each side.
  static constexpr int kViewInset = 10;
  // How near, in pixels, the pointer must be to a guide to take it.
  static constexpr int kGuideReach = 5;
  // The shared indicator icon that marks a guide's handle.
  static constexpr int kHandleIcon = 12;
  enum { GUIDE_NONE = 0, GUIDE_VERTICAL = 1, GUIDE_HORIZONTAL = 2 };

  CFreeRotateDlg();
  ~CFreeRotateDlg() override;

  void MoveSprite(const Rect& rect) override;
  using CAlgorithmDialog::MoveSprite;
  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnLossMouseCapture() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Closes as Cancel does at 0; otherwise the final run with the crop option, OK disabled
  // until it ends.
  void OnOK() override;
  bool OnInitDialog() override;
  void OnPreview() override;
  void OnStepEnd(int nRequestID, int nResult) override;

  // The result into the view, fitted. Render thread, under the lock.
  void DrawResult();
  // The guide near pt inside the drawn result, the horizontal one first; GUIDE_NONE else.
  int GuideAt(Point pt);

  // The algorithm, its record and what the final step records; the lens correction sets them.
  CAlgorithm* m_pAlgorithm = &m_alg;
  void* m_pParam = &m_param;
  const wchar_t* m_szHistoryLabel = L"hisRotate";
  int m_nHistoryType = 12;
  unsigned short m_nStepKind = 8;

  CRotate m_alg;
  CRotate::_PARAM_ m_param;
  Rect m_rectView;   // under the sprite lock
  Rect m_rectImage;  // written by the render step
  CTarnholtImage16 m_imgResult;
  CTarnholtImage8 m_bmpResult;  // under the sprite lock
  CTarnholtImage16* m_pImage = nullptr;  // the document's current image, borrowed
  CSliderSprite* m_angle = nullptr;
  unsigned int m_bAutoCrop = 1;
  CTarnholtImageList m_icons;
  unsigned int m_nIconIndex = 0;
  int m_nGuideX = 0;  // under the sprite lock, as is m_nGuideY
  int m_nGuideY = 0;
  int m_nDragLine = GUIDE_NONE;
  int m_nHoverLine = GUIDE_NONE;
  // OK's run is under way: the end of a preview from before it is not shown.
  bool m_bFinalRun = false;

 protected:
  // Fills the dialog's record from the slider with this crop flag.
  virtual void FillParam(int32_t bCrop);
};

class CBarrelDistortDlg : public CFreeRotateDlg {
 public:
  CBarrelDistortDlg();

  bool OnInitDialog() override;

  CBarrelDistort m_distort;
  CBarrelDistort::_PARAM_ m_distortParam;

 protected:
  void FillParam(int32_t bCrop) override;
};
