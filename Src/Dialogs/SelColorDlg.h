#pragma once
// Select by colour: a soft selection of the current layer from a hue range and tone bands
// (highlights, midtones, shadows), weighted by edge strength, previewed live as a mask or as
// transparency, and on OK laid into the document's selection as a replacement, an addition
// or a removal. The colour-range tool runs it on the current edit document.
#include <cstdint>

#include "Channel.h"
#include "DialogSprite.h"
#include "RangeSelector.h"
#include "SMenu.h"
#include "SPicView.h"

class CBVDoc;

// What the selection is built from; the hue range is four ordered points and an offset on the
// 16-bit hue circle.
struct SEL_COLOR_CRITERIA {
  bool bHueRange = false;
  bool bHighlight = false;
  bool bMidtone = false;
  bool bShadow = false;
  bool bEdge = false;
  int nPoints[4] = {35000, 39000, 43000, 46000};
  int nOffset = 0;

  bool Any() const { return bHueRange || bHighlight || bMidtone || bShadow || bEdge; }
};

// The tone bands' corners: the linear values of the 8-bit sRGB levels 64, 100, 160 and 192.
struct TONE_THRESHOLDS {
  int t64, t100, t160, t192;
};
TONE_THRESHOLDS ToneThresholds();

// 0 below a, rising to 255 at b, 255 up to c, falling to 0 at d.
int GetBrightAlpha(int a, int b, int c, int d, int y);
// The union of two 8-bit memberships.
inline int AddAlpha(int a, int b) { return (b * 255 + a * (255 - b)) / 255; }
// The hue membership of a pixel: its map weight scaled by how colourful it is and faded out
// towards black and white, where hue means nothing. 0 to 255.
int HueValue(const unsigned char* map, CPixel16 pixel);

// The selection the criteria give on the current layer of pDoc, one byte per canvas pixel, 0
// off the layer. False, channel untouched, without a current layer or memory.
bool BuildChannel(CBVDoc* pDoc, const SEL_COLOR_CRITERIA& criteria, CChannel8* pChannel);
// Weighs the channel by the edge strength of the layer: Prewitt on its 8-bit grey, the layer's
// border rows and columns 0. range is the layer on the canvas. False without pixels (the
// channel as it was), or without memory or when the job it runs in is aborted (the channel then
// partly weighed).
bool BlendWithEdge(const CTarnholtImage16& layer, Point offset, CChannel8* pChannel);
// Limits a result to a selection of its size (none: nothing changes).
void BlendingWithCurMask(CChannel8* pResult, const CChannel8* pSelection);

class CSelColorDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kAllID = 1034, kInsideID = 1035;
  static constexpr unsigned int kHueID = 1036, kHighlightID = 1037, kMidtoneID = 1038, kShadowID = 1039;
  static constexpr unsigned int kEdgeID = 1043;
  static constexpr unsigned int kReplaceID = 1040, kAddID = 1041, kSubtractID = 1042;
  static constexpr unsigned int kPresetID = 1044, kMaskViewID = 1046, kTransparentViewID = 1047;
  static constexpr unsigned int kPreviewID = 1048;
  static constexpr unsigned int kRangeID = 9999, kMenuID = 9998, kViewID = 9997;
  static constexpr int kTickPeriod = 20;
  static constexpr int MODE_REPLACE = 0, MODE_ADD = 1, MODE_SUBTRACT = 2;
  static constexpr int PREVIEW_MASK = 1, PREVIEW_TRANSPARENT = 2;
  // Hue preset commands: 1 to 6 the primary and secondary hues, 7 skin.
  static constexpr unsigned int kSkinPreset = 7;

  CSelColorDlg();
  ~CSelColorDlg() override;

  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Lays the result into the document's selection; stays open when there is none to lay.
  void OnOK() override;
  bool OnInitDialog() override;

  void UpdateInterface();
  // Builds and shows the result, unless a value is refused or nothing is ticked.
  void OnPreview();
  void PopupPresetMenu();
  void OnMenuPreset(unsigned int id);
  // The layer over a checkerboard, coloured by the result as the preview mode says. False
  // without a current layer or for a result not of the canvas size.
  bool PreaprePreviewBitmap(const CChannel8& result);
  SEL_COLOR_CRITERIA Criteria() const;

  bool m_bAll = true;
  int m_nMode = MODE_REPLACE;
  // 0 or 1, bound to their check boxes as integers.
  int m_bHueRange = 0, m_bHighlight = 0, m_bMidtone = 0, m_bShadow = 0, m_bEdge = 0;
  CRangeSelector m_HueRange;
  CSMenu m_PresetMenu;
  CTarnholtImage8 m_PreviewImage;  // drawn by the render thread, changed under m_Preview's lock
  CSPicView m_Preview;
  int m_nPreviewMode = PREVIEW_TRANSPARENT;
  bool m_bDirty = false;
  CBVDoc* m_pDoc = nullptr;  // borrowed from the edit page

 private:
  // The result for the preview or OK, limited to the selection unless the whole layer counts.
  bool BuildResult(CChannel8* pResult);
  bool IsChecked(unsigned int id) const;
  void SetChecked(unsigned int id, bool bCheck);
  bool m_bPreviewShown = false;
};
