#pragma once
// The base of the adjustment and filter dialogs that preview in place on the current layer: a
// working copy of the layer's image is the source of every preview, the algorithm writes an
// image of the dialog's own, which a finished preview, blended over the working copy and
// limited to a selection, replaces the layer's with; two picture views show before and after
// (or the edit view shows the result), Apply moves the working copy forward with a way back on
// Cancel, and OK records the dialog's one history step. User-interface thread, apart from the
// render step.
#include <cstdint>

#include <wx/sharedptr.h>
#include <wx/string.h>

#include "AlgorithmDialog.h"
#include "Channel.h"
#include "ImageList.h"
#include "PanelSprite.h"
#include "SMenu.h"
#include "SPicView.h"
#include "SliderSprite.h"

class CBVDoc;
class CBVLayer;

// The result over the working copy: each pixel becomes the blend mode's pixel of the original
// below and the result above, weighed against the original by the opacity in percent (colour
// only; the alpha stays the result's). Nothing when the two differ in size.
void BlendFilterResult(const CTarnholtImage16& org, CTarnholtImage16* result, int mode, int opacity);
// Limits the result to a canvas-sized mask: 255 keeps the result, 0 takes the original pixel
// whole, values between move the colour back towards the original. offset is the image's place
// on the canvas; pixels off the canvas keep the result. Nothing when the images differ in size.
void MaskFilterResult(const CTarnholtImage16& org, CTarnholtImage16* result, const CChannel8& mask, Point offset);

// The bottom row shared among OK, Cancel and Apply, an Apply whose text is longer than five
// characters counting twice. A missing button gets an empty rectangle.
struct FILTER_BUTTON_ROW {
  Rect ok, cancel, apply;
};
// nApplyChars < 0: no Apply button.
FILTER_BUTTON_ROW ShareFilterButtonRow(Rect row, bool bOK, bool bCancel, int nApplyChars);

// The picker item's icon becomes a copy of icon with the top-left 8 x 8 pixels in the colour as
// the screen shows it; a colour whose grey is 0 leaves the item's icon as it was.
void SetPickedSwatchIcon(CPanelSprite* panel, unsigned int id, const CTarnholtImage8* icon, CPixel16 colour);

// Fills the mask menu: the whole image (100), the document's selection (101) when it has one,
// then its saved selections (9001 + i); the entry whose mask is tick is ticked (null: the whole
// image).
void PrepareMaskMenu(CSMenu* pMenu, CChannel8* tick, CBVDoc* pDoc);
// The mask menu's entry for what is protected now: saved selection nMaskIndex of the document
// when one was rebuilt, else pMask (the document's selection), null for the whole image.
CChannel8* MaskMenuTick(CChannel8* pMask, int nMaskIndex, CBVDoc* pDoc);

class CFilterDialog : public CAlgorithmDialog {
 public:
  static constexpr unsigned int kApplyId = 1049;
  static constexpr unsigned int kPanelId = 10000;
  static constexpr unsigned int kItemBefore = 10001;  // 10001 + view mode
  static constexpr unsigned int kItemBlend = 10006, kItemMask = 10007;
  static constexpr unsigned int kViewBeforeId = 10011, kViewAfterId = 10012, kMaskMenuId = 10013;
  static constexpr int VIEW_BEFORE = 0, VIEW_AFTER = 1, VIEW_SIDE_BY_SIDE = 2, VIEW_STACKED = 3, VIEW_IN_PLACE = 4;
  static constexpr unsigned int kMaskWhole = 100, kMaskSelection = 101;
  static constexpr unsigned int kMaskSavedFirst = 9001, kMaskSavedLast = 9098;
  static constexpr size_t kTempChars = 512;

  CFilterDialog();
  ~CFilterDialog() override;

  bool RenderBaseLayer(unsigned int tick) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Puts back the image the layer had when the dialog opened, then closes with 5101.
  void OnCancel() override;
  // Finishes the running preview, blended and masked, closes and records the step.
  void OnOK() override;
  bool OnInitDialog() override;
  // Blends and masks a finished preview (request 0) before the base hears of its end.
  void OnStepEnd(int nRequestID, int nResult) override;

  // After a successful Apply; empty here.
  virtual void ResetParameters();
  // The Apply button: the current result becomes the working copy.
  virtual void OnApply();
  // Records the dialog's history step with Backup; empty here. OK calls it as the dialog
  // closes, and so does a Cancel that could not put the layer back.
  virtual void RecordHistoryStep();

  // Source (copied into the working copy when not null), target and mask; false when the copy
  // fails, leaving everything as it was.
  bool SetIO(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, CChannel8* pMask);
  // The document's current layer as source and target, its selection as mask.
  bool SetDoc(CBVDoc* pDoc);
  void SetViewMode(int nMode);
  // Starts pAlgorithm on the working copy into m_imgRun as the dialog's preview (request 0).
  void RunPreview(CAlgorithm* pAlgorithm, void* pParam);
  // Blending and masking of a finished preview in m_imgRun against the working copy.
  void ApplyBleding();
  void ApplyMask(CChannel8* pMask);
  void OnBlendingMode();
  void PopMenuMask();
  // One type-12 step of the current layer with the translated label; replayable by schemes
  // only for a step on the whole image, in one go, with normal blending at full opacity.
  bool Backup(const wxString& strKey, unsigned int nStepKind, void* pParam, unsigned short nParamSize);
  bool IsAutomatable() const { return !m_pMask && !m_bApplied && m_nBlendMode == 0 && m_nOpacity == 100; }
  // Picking a colour from the working copy: on, the source picture shows alone and reports
  // clicks under the eyedropper; off, the view mode from before picking comes back.
  void SetPicking(bool bOn);
  // The mean colour of the working copy over the pixels closer than r to p (outside the image
  // transparent black); all zero when none counts or the mean alpha is 0.
  CPixel16 GetSourceSample(Point p, int r) const;
  // The layout's slider id with its range, raw value, scale and unit (null: none); null when
  // the layout has no such slider.
  CSliderSprite* SetUpSlider(unsigned int id, int nMin, int nMax, int nValue, int nScale = 1,
                             const wchar_t* unit = nullptr);

  Size m_sizeOrg;
  CPanelSprite m_panelView;
  CSPicView m_viewBefore;
  CSPicView m_viewAfter;
  Rect m_rectPreview;
  CTarnholtImageList m_listViewIcons;
  int m_nViewMode = -1;
  wchar_t m_szTempFile[kTempChars] = {};
  bool m_bApplied = false;
  CTarnholtImage16 m_imgOrg;
  CTarnholtImage16* m_pDst = nullptr;  // borrowed: the current layer's image
  // What the previews are computed into, away from the layer, whose readers on other threads
  // (the edit view, the layer list) hold its lock: only a finished one is handed to m_pDst.
  CTarnholtImage16 m_imgRun;
  CChannel8* m_pMask = nullptr;        // borrowed from the document, or &m_chnMask
  CSMenu m_menuMask;
  int m_nMaskIndex = -1;
  CChannel8 m_chnMask;
  uint16_t m_nBlendMode = 0;
  uint16_t m_nOpacity = 100;
  bool m_bPicking = false;
  int m_nSavedViewMode = VIEW_AFTER;
  // False for a dialog that works on images of its own: SetDoc then binds the document but
  // neither copies nor targets its layer.
  bool m_bLayerIO = true;

 protected:
  // *pImage and m_pDst trade places, under the after view's lock and the lock of the layer
  // m_pDst belongs to; a layer's image keeps its size. False, nothing changed, otherwise.
  bool HandOver(CTarnholtImage16* pImage);
  // Puts the working copy back into m_pDst; false when it cannot be copied.
  bool RestoreTarget();

 private:
  // The layer whose image m_pDst is; empty for a picture of the dialog's own.
  wxSharedPtr<CBVLayer> TargetLayer() const;
  // Writes the image as it was before the first Apply; false, with no file left, when any
  // step of the write fails.
  bool WriteApplyFile();
  // The image of the Apply file into the target; false, target untouched, when the file does
  // not read back whole at the target's size.
  bool ReadApplyFile();
  void RemoveApplyFile();
  void EnableApply(bool bEnable);
  void MarkEditingDocChanged();
  void ShowApplyError();
  void OnMaskCommand(unsigned int nCommand);
};
