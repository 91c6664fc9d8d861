#pragma once
// The arithmetic of the graphic-background dialog, kept apart from its sprites so that what
// the user sees (the small pattern picture, the preview) and what OK builds come from one
// place: the pattern picture of a style, the control point under a drag, the shadow offset
// under a click, the preview composition and the object layer with its shadow baked in.
#include "Rect.h"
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
