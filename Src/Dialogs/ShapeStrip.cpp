/*
 * Turns a strip of aperture shapes into a panel of checkable icons. FillShapePanel loads and
 * checks the strip, sizes the cells from the panel, shrinks each shape to an icon and adds the
 * items, in that order, since each step uses the result of the one before. One index names the
 * shape, its icon and its panel item throughout.
 */
#include "ShapeStrip.h"

#include <algorithm>
#include <cstdint>

#include "Application.h"
#include "LensBlur.h"
#include "Resample.h"

namespace {

constexpr int kShapeSide = CLensBlur::APERTURE_SIZE;
constexpr int kColumns = 6;

bool LoadShapeStrip(CTarnholtImageList* pList, const wchar_t* file, int nFrames) {
  pList->Free();
  if (!pList->Create(g_App.m_ImageRes.GetSkinPath(file), kShapeSide) || pList->Size() < nFrames) return false;
  for (int i = 0; i < nFrames; ++i) {
    const CTarnholtImage8* frame = (*pList)[i];
    if (frame->m_nWidth != uint32_t(kShapeSide) || frame->m_nHeight != uint32_t(kShapeSide)) return false;
  }
  return true;
}

bool MakeShapeIcons(const CTarnholtImageList& shapes, int nFrames, int nCell, CTarnholtImageList* pIcons) {
  pIcons->Free();
  // The icon is 4 pixels smaller than its cell, so a panel too small for cells of at least 5
  // pixels fails here.
  const int side = nCell - 4;
  if (side <= 0) return false;
  for (int i = 0; i < nFrames; ++i) {
    CTarnholtImage8 icon;
    if (!FastSubSampleResize(shapes[i], &icon, side, side, 3, Rect()) || !pIcons->Add(&icon)) return false;
  }
  return true;
}

bool AddShapeItems(CPanelSprite* pPanel, const CTarnholtImageList& icons, int nFrames, int nCell) {
  for (int i = 0; i < nFrames; ++i) {
    // Cells fill row by row: with 50-pixel cells, item 8 lies in column 2 of row 1, at (100, 50).
    const Rect cell(nCell * (i % kColumns), nCell * (i / kColumns), nCell, nCell);
    if (!pPanel->AddItem(unsigned(i), cell, 2, nullptr, nullptr, icons[i])) return false;
  }
  return true;
}

}  // namespace

bool FillShapePanel(CPanelSprite* pPanel, const wchar_t* file, int nFrames, int nRows, CTarnholtImageList* pShapes,
                    CTarnholtImageList* pIcons, int* pCell) {
  if (!LoadShapeStrip(pShapes, file, nFrames)) return false;
  *pCell = ShapeCellSize(pPanel->m_rectInParent, kColumns, nRows);
  return MakeShapeIcons(*pShapes, nFrames, *pCell, pIcons) && AddShapeItems(pPanel, *pIcons, nFrames, *pCell);
}

void CheckShapeItem(CPanelSprite* pPanel, int nFrames, int nSelected) {
  for (int i = 0; i < nFrames; ++i) pPanel->CheckItem(unsigned(i), i == nSelected);
}

double ShapeAngle(double degrees) { return 3.1415926536 + degrees * 3.1415926536 * 2 / 360; }

// Whole-pixel division, and the tighter direction wins: 310 x 90 with 6 columns and 2 rows gives
// min(51, 45) = 45.
int ShapeCellSize(Rect panel, int nColumns, int nRows) { return std::min(panel.width / nColumns, panel.height / nRows); }
