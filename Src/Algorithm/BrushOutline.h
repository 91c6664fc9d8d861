#pragma once
#include "Channel.h"
#include "Rect.h"
#include "TarnholtImage.h"

// The brush outline a view shows under the pointer: white with the mask as alpha, at dRatio view
// pixels per image pixel (a square of side max(1, mask width x dRatio)). False, pOut unchanged,
// without a mask or when memory runs out.
bool BuildBrushOutline(const CChannel8& brush, double dRatio, CTarnholtImage8* pOut);
// Writes the outline centred on pt into the canvas, as white whose alpha is nStrength / 256 of
// the outline's; what falls outside the canvas is left out.
void DrawBrushOutline(CTarnholtImage8* pCanvas, const CTarnholtImage8& outline, Point pt, int nStrength);
