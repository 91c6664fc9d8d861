#pragma once
// The content-aware resize: narrows or lowers the current layer by seam carving, keeping a
// protected area (the selection or a saved selection) whole. One analysis per protection
// builds the seam maps; every size change then runs only the fast seam removal as the
// preview. The size comes from a ratio preset or from a handle dragged along the bottom or
// the right edge of the unscaled picture; OK puts the last preview into the layer (and, for
// the base layer, sizes the canvas to it) and records one whole-document step.
#include <vector>

#include "AlgorithmDialog.h"
#include "Channel.h"
#include "ContentAwareScale.h"
#include "LockRatioDlg.h"
#include "SMenu.h"
#include "StructFile.h"

// The presets a canvas of this shape is offered: for a landscape canvas those at least as wide
// as high, for a portrait one those at least as high as wide, for a square one all.
std::vector<LOCK_RATIO> PresetsForCanvas(const std::vector<LOCK_RATIO>& presets, Size canvas);
// The picture of a result of this size drawn at the scale of the unscaled picture org, from
// its top-left: only the side the carving shortened moves.
Rect ScaledPicture(Rect org, Size result);
// The target size for the handle at (x, y) over the unscaled picture org of a source of this
// size, rounded to the nearest pixel and never below 1 x 1 nor above the source.
Size HandleTarget(Size source, Rect org, Point handle);
// The handle for a preset ratio: the full height kept and the width shrunk when the ratio is
// narrower than the picture, else the full width kept and the height shrunk.
Point RatioHandle(Rect org, Size ratio);
// The handle dragged to pt: along the bottom edge when pt is nearer to it than to the right
// edge, else along the right edge; never past the picture's right or bottom edge, and never
// so far left or up that the target of a source of this size would reach 0 pixels.
Point DraggedHandle(Rect org, Point pt, Size source);

class CContentResizeDlg : public CAlgorithmDialog {
 public:
  static constexpr unsigned int kAreaID = 1066, kPresetID = 1052, kLineID = 1057, kAnalysingID = 1002;
  static constexpr unsigned int kMenuID = 200;
  // Preset menu: custom, then preset i as kPresetFirst + i.
  static constexpr unsigned int kCustomCommand = 200, kPresetFirst = 201;
  static constexpr int kAnalyseRequest = 100, kPreviewRequest = 0;
  static constexpr int kHandleSide = 24;

  CContentResizeDlg();
  ~CContentResizeDlg() override;

  // Lays the controls out for the new size: the buttons, the label and the line's bottom
  // follow the bottom edge, the picture area fills the right.
  void MoveSprite(const Rect& rect) override;
  using CAlgorithmDialog::MoveSprite;
  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnLossMouseCapture() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Finishes every run, re-runs a preview of another size than the target's, and refuses a
  // result that failed; an unchanged size closes as Cancel does.
  void OnOK() override;
  bool OnInitDialog() override;
  void OnPreview() override;
  void OnStepEnd(int nRequestID, int nResult) override;

  void PreparePreset();
  // A new analysis under the current protection, after any running job.
  void Analyse();
  void OnAreaSelect();
  void OnPresetRatio();
  void OnMaskChange();
  void OnRatioChange();
  // The target from the handle, then a preview.
  void OnSizeChange();
  // The kept selection stretched over the new canvas; false when it could not be.
  bool FitSelectionToCanvas();
  // The picture, its frames and the handle into the canvas. Render thread, under the lock.
  void DrawResult();
  // True when the point lies on the handle.
  bool OnHandle(Point pt) const;
  // The first picture fixes where the unscaled picture lies and puts the handle at its
  // corner. Under the sprite lock.
  void PlacePicture();
  // Aborts the running job and waits for it, before the dialog changes what it reads.
  void StopRun();

  CStructFile<LOCK_RATIO> m_presetFile;
  std::vector<LOCK_RATIO> m_presets;
  CSMenu m_menu;
  CChannel8* m_pMask = nullptr;  // the document's selection, &m_chnMask, or null
  CChannel8 m_chnMask;
  int m_nMaskIndex = -1;
  Size m_sizeRatio;
  CTarnholtImage16 m_imgResult;
  CTarnholtImage8 m_bmpResult;  // under the sprite lock
  CTarnholtImage16* m_pSrcImage = nullptr;  // the current layer's image, borrowed
  CContentAwareScale m_alg;
  CContentAwareScale::_PARAM_ m_param;  // the running job's record
  Size m_sizeTarget;  // the size asked for; the next preview's
  // What the runs execute: m_alg, or a stand-in a test puts around it.
  CAlgorithm* m_pRun = &m_alg;
  bool m_bAnalysing = false;
  // Analyses started whose end has not been heard; only the last one's end counts.
  int m_nPendingAnalyses = 0;
  // The last preview ended well; OK applies nothing else.
  bool m_bResultValid = false;
  Rect m_rectView;
  Rect m_rectPic;
  Rect m_rectPicOrg;  // fixed by the first drawing
  int m_nRX = -1;
  int m_nRY = -1;
  bool m_bHandleDrag = false;
  bool m_bHover = false;
  CTarnholtImage8 m_bmpCorner;
};
