#pragma once
// The arithmetic of the graphic-background dialog, kept apart from its sprites so that what
// the user sees (the small pattern picture, the preview) and what OK builds come from one
// place: the pattern picture of a style, the control point under a drag, the shadow offset
// under a click, the preview composition and the object layer with its shadow baked in.
// Then the dialog: an extracted object on a generated background of one of four styles, with a
// drop shadow, previewed in place on the document's current image; OK replaces the document by
// one of two layers, background and object. User-interface thread, apart from the render step.
#include "FilterDialog.h"
#include "GraphicMaker.h"
#include "ImageList.h"
#include "PanelSprite.h"
#include "Rect.h"
#include "SimpleShadowMaker.h"
#include "TarnholtImage.h"

enum : int { kGraphicPlain = 0, kGraphicLinear = 1, kGraphicRadial = 2, kGraphicMirrored = 3 };

// Paints the whole picture in a style between two colours; the points are in percent of the
// picture. Alpha stays as it is. Coinciding points give colour 0, or colour 1 for the radial
// style.
void PaintGraphicPattern(CTarnholtImage8* picture, int style, const Point percent[2], const CPixel8 color[2]);

// Where the pattern picture goes in its frame: 20 pixels in from every side, then narrowed to
// the canvas's shape, the cut split between both sides (the odd pixel at the bottom or right).
Rect GraphicPatternRect(const Rect& frame, Size canvas);

// The control point, in percent 0..100, that a mouse position over the pattern stands for;
// outside the pattern it is pinned to the edge.
Point GraphicPointAt(Point mouse, const Rect& pattern);

// The 66 x 66 offset box centred in a frame, and the offset a click in it picks (-33..32).
Rect ShadowBoxIn(const Rect& frame);
Point ShadowOffsetAt(Point click, const Rect& box);

// The preview: the background, darkened by the shadow's alpha where it lies (when there is
// one), with the object mixed over it at its position by its alpha. The target's alpha is the
// background's.
bool ComposeGraphicPreview(CTarnholtImage16* target, const CTarnholtImage16& background,
                           const CTarnholtImage16* shadow, Point shadowPos, const CTarnholtImage16& object,
                           Point objectPos);

// The object layer with its shadow baked in: an image of union's size (background
// coordinates) holding the shadow, transparent black where there is none, with the object
// mixed over it channel by channel, alpha included.
bool BuildGraphicObjectLayer(CTarnholtImage16* layer, const CTarnholtImage16& object, const Rect& rcObject,
                             const CTarnholtImage16& shadow, const Rect& rcShadow, const Rect& rcUnion);

class CGraphicBackDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kStylePanelId = 1001, kStyleFrameId = 1249, kPatternFrameId = 1250,
                                kShadowFrameId = 1251, kBlurId = 1093, kOpacityId = 1062;
  static constexpr int kStyleCount = 4;
  static constexpr int kBackgroundRequest = 1, kShadowRequest = 2;
  // The cursor ids of ToolSetCursor: dragging, over a control point, over the offset box.
  static constexpr int kCursorDrag = 25, kCursorPoint = 9, kCursorOffset = 19;
  static constexpr int kHitSide = 11;

  // A control point: where it lies in percent of the picture, and its colour (linear light).
  struct _CTPT_ {
    Point pt;
    CPixel16 color;
  };

  CGraphicBackDlg();
  ~CGraphicBackDlg() override;

  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnLButtonUp(Point pt, MouseEvent& event) override;
  void OnLButtonDbClk(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnLossMouseCapture() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Builds the new document from the finished preview and makes the edit document a copy of
  // it; a failure says so and keeps the dialog open, the document as it was.
  void OnOK() override;
  // Fails (the run returns 0) without an object image, the style icons or the style panel.
  bool OnInitDialog() override;
  // The background first; its end starts the shadow, whose end composes the preview.
  void OnPreview() override;
  void OnStepEnd(int nRequestID, int nResult) override;
  // The document the caller bound with SetDoc, else the main window's.
  CBVDoc* GetDocument() override;

  void SetType(int nType);

  _CTPT_ m_CtrlPoint[kStyleCount][2];
  CGraphicMaker m_GraphicMaker;
  CGraphicMaker::_PARAM_ m_GraphicParam;
  int m_nShadowBlur = 0;
  int m_nShadowOpacity = 50;
  Point m_ptShadowOffset;
  Rect m_rcShadowBox;
  CSimpleShadowMaker m_ShadowMaker;
  CSimpleShadowMaker::_PARAM_ m_ShadowParam;
  CTarnholtImage16 m_ShadowImage;  // empty when there is no shadow
  // In background coordinates: the object and its shadow together, the object, the shadow.
  Rect m_rcUnion;
  Rect m_rcObject;
  Rect m_rcShadow;
  CTarnholtImage16* m_pLayer = nullptr;  // the object image, matte in alpha; set by the caller, borrowed
  CTarnholtImage16 m_Background;
  CTarnholtImageList m_ImageList;
  CPanelSprite m_StylePanel;
  int m_nDragPoint = -1;
  Rect m_rcHit[2];  // the drawn control points; the second empty for the plain style
  Rect m_rcPattern;
  int m_nType = kGraphicPlain;

 private:
  // The control point under pt, or -1.
  int HitPoint(Point pt) const;
  // Where the current style's points are drawn, from their percentages.
  void PlaceHitSquares();
  // The preview's last step: background, shadow and object into the current image.
  void ComposePreview();
  // The two layers of the result in doc (empty); false when a copy fails.
  bool BuildDocument(CBVDoc* doc);
  void EndDrag();

  CTarnholtImage8 m_imgPattern;  // render thread
  // The preview holds what the current settings make: set by the last step of the chain,
  // cleared when a new chain starts.
  bool m_bComposed = false;
};
