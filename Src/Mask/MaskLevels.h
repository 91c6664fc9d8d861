#pragma once
// The mask-level curve both settings panels show: the histogram of the last computed matte
// under a curve that shapes the alpha of every new matte.
#include "CurveBox.h"
#include "TarnholtImage.h"

// Shows the matte's alpha as the curve widget's histogram (a grey copy in *pHistogram, reduced
// to side pixels on its longer side), then maps every alpha of the matte through the curve. A
// copy that cannot be made leaves the histogram as it was; the curve applies all the same.
void ApplyMaskLevelCurve(CTarnholtImage16* pMatte, CCurveBox* pCurve, CTarnholtImage16* pHistogram, int side);
// Its two halves, for a matte made on another thread: the grey copy and the mapping through a
// copy of the curve's table, on any thread (true when the copy was made), then the histogram
// shown, on the user-interface thread.
bool ShapeMaskLevels(CTarnholtImage16* pMatte, const uint16_t* pCurve, CTarnholtImage16* pHistogram, int side);
void ShowMaskLevels(CCurveBox* pCurve, CTarnholtImage16* pHistogram);

// The curve's two end points, (0, 0) and (65535, 65535) in white, and its identity table.
void ResetMaskLevelCurve(CCurveBox* pCurve);
