#pragma once
// The shape panels of the lens blur and the star light: a skin strip of 128 x 128 shapes
// shown as small icons in rows of six cells, one checkable panel item a shape.
#include "ImageList.h"
#include "PanelSprite.h"
#include "Rect.h"

// Loads the strip's first nFrames shapes into pShapes (false unless the strip holds that many,
// each exactly 128 x 128, so that no frame past its end is ever read), makes their icons in
// pIcons, each (cell - 4) x (cell - 4) from 3 x 3 samples in cells sized for nRows rows of six
// over the panel, and adds icon i as item i in cell i. *pCell is the cell's side; false at
// the first step that fails.
bool FillShapePanel(CPanelSprite* pPanel, const wchar_t* file, int nFrames, int nRows, CTarnholtImageList* pShapes,
                    CTarnholtImageList* pIcons, int* pCell);
// Item i checked exactly when it is the selected shape.
void CheckShapeItem(CPanelSprite* pPanel, int nFrames, int nSelected);
// The shape's rotation in radians for the slider's degrees: half a turn plus the degrees.
double ShapeAngle(double degrees);
// The side of one cell of a shape panel: as many columns and rows as asked fit.
int ShapeCellSize(Rect panel, int nColumns, int nRows);
