#pragma once
// The lens blur: an out-of-focus blur through one of twelve aperture shapes, turned, with
// boosted highlights, and optionally a depth mask laid out over a small picture of the photo
// (a tunnel round a centre or a horizon, placed by a click) so that the blur grows away from
// the depth kept in focus. OK records a plain step of the layer, not replayable.
#include <vector>

#include "Channel.h"
#include "FilterDialog.h"
#include "ImageList.h"
#include "LensBlur.h"
#include "SButton.h"

// ---- The depth mask

enum { DEPTH_PLAIN = 0, DEPTH_TUNNEL = 1, DEPTH_HORIZON = 2 };

struct DEPTH_LAYOUT {
  int nMode = DEPTH_PLAIN;
  Point ptTunnel{500, 500};  // thousandths of the picture
  int nHorizon = 500;        // thousandths of its height
  double dFocus = 0;         // -10 to 100: the depth that stays sharp is 255 - focus x 2.55
  double dRadius = 8;
};
// The depth of every pixel of a picture of this size: 0 at the tunnel's centre (or on and
// above the horizon) up to 255 at the edge (or the bottom). False when the plane cannot be made.
bool CreateDepthPlane(CChannel8* pDepth, Size size, const DEPTH_LAYOUT& layout);
// The blur level of a depth, 0 sharp to 2 x radius, from how far it lies from the focused one.
int DepthBlurLevel(int depth, double focus, double radius);
// The blur level of every pixel: the depth plane through DepthBlurLevel, in one pass.
bool CreateDepthMask(CChannel8* pDepth, Size size, const DEPTH_LAYOUT& layout);

// One line of the depth picture's overlay.
struct DEPTH_LINE {
  Point from, to;
  bool bLight;  // light grey, else mid grey
};
// The overlays for the depth frame: a plain grid of six by six, the tunnel's five rings and
// its four rays, the horizon's six lines and its two rays.
std::vector<DEPTH_LINE> PlaneLines(Rect frame);
std::vector<DEPTH_LINE> TunnelLines(Rect frame, Point tunnel);
std::vector<DEPTH_LINE> HorizonLines(Rect frame, int horizon);

class CLensBlurDlg : public CFilterDialog {
 public:
  static constexpr unsigned int kRadiusID = 1130, kHighlightID = 1140, kFocusID = 1147, kRotateID = 1149;
  static constexpr unsigned int kDepthID = 1145, kMoreID = 1148, kPanelFrameID = 1121, kDepthFrameID = 1146;
  static constexpr unsigned int kPanelID = 9990, kMenuID = 100;
  static constexpr unsigned int kDepthCommandFirst = 200;  // + mode
  static constexpr int kShapes = 12;

  CLensBlurDlg();
  ~CLensBlurDlg() override;

  bool OnInitDialog() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnPreview() override;
  // The base's Apply, then radius 1, rotation 0 and highlight 0, each previewed.
  void OnApply() override;
  void RecordHistoryStep() override;
  // The base's frame, then the depth picture with its overlay. Render thread.
  bool RenderBaseLayer(unsigned int tick) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;

  void UpdateInterface();
  void OnDepthMode();
  // The depth layout from the controls.
  DEPTH_LAYOUT Layout() const;

  CLensBlur::_PARAM_ m_param;
  CChannel8 m_chnDepth;
  CChannel8 m_chnAperture;
  CLensBlur m_alg;
  CPanelSprite m_panelAperture;
  CSMenu m_menuDepth;
  CSliderSprite* m_radius = nullptr;
  CSliderSprite* m_highlight = nullptr;
  CSliderSprite* m_focus = nullptr;
  CSliderSprite* m_rotate = nullptr;
  CSButton* m_depth = nullptr;
  CTarnholtImageList m_listAperture;
  CTarnholtImageList m_listApertureSmall;
  int m_nCellSize = 0;
  int m_nAperture = 0;
  // The depth layout: changed on the user-interface thread under the sprite lock, which the
  // drawing holds.
  Point m_ptTunnel;
  int m_nHorizon = 0;
  Rect m_rectDepth;
  CTarnholtImage8 m_imgDepthPreview;
  int m_nDepthMode = DEPTH_PLAIN;
};
