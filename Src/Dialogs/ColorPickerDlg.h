#pragma once
// The program's one colour chooser: a hue and saturation disc, a lightness bar, sixteen fixed
// swatches, a preview of the current colour and a button for the toolkit's own colour dialog.
// Every tool and dialog that asks for a colour calls TarnholtPickAColor.
#include <cstdint>

#include "DialogSprite.h"
#include "ImageList.h"
#include "PanelSprite.h"

// The colours are 16-bit linear light; in the HSL form the hue sits in the red slot, the
// saturation in the green and the lightness in the blue, each 0 to 65535. The hue runs once
// round the disc, 0 towards the right, growing counter-clockwise.

// Where the drawn parts lie in a dialog canvas of this width whose rule has its top at ruleTop.
struct COLOR_PICKER_GEOMETRY {
  Point ptCenter;
  int nRadius = 0;
  Rect rcBright;    // the lightness bar
  Rect rcColor;     // the preview
  Rect rcSwatches;  // the swatch panel
};
COLOR_PICKER_GEOMETRY ColorPickerGeometry(int width, int ruleTop);

// Hue and saturation of a canvas point. For drawing a point beyond the radius has none; a
// click reaches 5 pixels past the rim and counts there as on it. False when the point is off.
bool GetHueAndSat(Point center, int radius, Point pt, bool bClick, uint16_t* hue, uint16_t* sat);
// A click within 5 pixels of the bar; its lightness, clamped to 0 .. 65535.
bool IsOnLightnessBar(const Rect& bar, Point pt);
uint16_t LightnessOfBarClick(const Rect& bar, int y);
// The lightness a row of the bar shows (rows top + 1 to top + height - 3).
uint16_t LightnessOfBarRow(const Rect& bar, int y);
// How much of a disc pixel at distance d from the centre is covered, 0 to 255: its last pixel
// of radius fades out.
int DiscCoverage(double d, int radius);

// Draw the disc at lightness 32768 and the bar at the colour's hue and saturation over a
// canvas, computing every pixel afresh. Each gives the marker's place (the disc pixel nearest
// the colour's hue and saturation, the bar row nearest its lightness) and its difference.
double DrawHueDisc(CTarnholtImage8* canvas, Point center, int radius, CPixel16 hsl, Point* pMark);
double DrawLightnessBar(CTarnholtImage8* canvas, const Rect& bar, CPixel16 hsl, int* pMarkY);
// The 12 x 12 swatch icon: a grey outline without corners around the colour in 8-bit sRGB.
bool MakeSwatchIcon(CPixel16 colour, CTarnholtImage8* icon);
// A colour as the screen shows it: 8-bit sRGB, opaque.
CPixel8 ToSRGB8(CPixel16 colour);
// Paints past a dialog frame's translucency, so the colours show exactly; cut to the canvas.
void FillOpaque(CTarnholtImage8* canvas, Rect rect, CPixel8 colour);

class CColorPickerDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kRuleID = 1057, kSystemPickerID = 1064, kSwatchPanelID = 9999;
  static constexpr int kSwatchCount = 16, kSwatchSide = 16;
  // The skin's shared marker, drawn over the disc and the bar.
  static constexpr int kMarkerIcon = 11;
  // Linear red, green and blue of the swatches, by item id.
  static const CPixel16 kSwatchColors[kSwatchCount];

  CColorPickerDlg();
  ~CColorPickerDlg() override;

  bool RenderBaseLayer(unsigned int tick) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool OnInitDialog() override;
  void UpdateHSLPx();

  // The colour and its HSL form change on the user-interface thread under the sprite lock;
  // the markers belong to the render step.
  CPixel16 m_pxColor;
  CPixel16 m_pxPreset[kSwatchCount];
  CTarnholtImageList m_IconList;
  CPixel16 m_pxHSL;
  Point m_ptCenter;
  int m_nRadius = 0;
  Rect m_rcBright;
  Rect m_rcColor;
  Point m_ptHueMark;
  int m_nBrightMarkY = 0;
  double m_dHueMarkDiff = 0;
  double m_dBrightMarkDiff = 0;
  CPanelSprite m_Swatches;

 private:
  // A new colour from a pick: the HSL form is given, the colour follows.
  void SetHSL(CPixel16 hsl);
  void SetColor(CPixel16 colour);
  void PickWithSystemDialog();
};

// The chosen colour with alpha 65535 on OK; the starting colour with alpha 0 on Cancel or when
// the dialog cannot be made.
CPixel16 TarnholtPickAColor(CPixel16 start);
