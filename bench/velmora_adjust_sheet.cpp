// velmora-adjust-sheet PHOTO OUT.png
// Renders a photo through the adjustments and geometry operations into one contact sheet, each
// result centred in its cell over a grey checkerboard that shows its transparent parts, and
// prints one line per cell (left to right, top to bottom) naming the operation. The sheet
// under docs/ is made from Resources/samples/sample.jpg with docs/adjustments.md beside it.
#include <wx/init.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BarrelDistort.h"
#include "ColorSpace.h"
#include "ImageSize.h"
#include "MeshTransform.h"
#include "Rotate.h"
#include "ShapeTransform.h"
#include "WideString.h"

namespace {

constexpr int kPhotoWidth = 300, kPhotoHeight = 200;
// A 300 x 200 result leaves 20 pixels free at each side of its cell and 30 above and below.
constexpr int kCellWidth = 340, kCellHeight = 260, kColumns = 3;
constexpr double kDegree = 3.1415926 / 180;

// Returns the exit status, so main() can report and leave in one statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "velmora-adjust-sheet: %s\n", message.c_str());
  return 1;
}

// One sheet entry: the printed name and the operation that fills dst, false on failure. The same
// src goes to every entry, so an operation that altered it would change the cells after it.
struct CELL {
  const char* pName;
  std::function<bool(CTarnholtImage16& src, CTarnholtImage16& dst)> run;
};

// ALGORITHM cannot be deduced from the parameter type, so callers name it. The record is taken by
// value because the algorithm wants a pointer to one it may use during the run.
template <class ALGORITHM>
bool RunWith(CTarnholtImage16& src, CTarnholtImage16& dst, typename ALGORITHM::_PARAM_ param) {
  ALGORITHM algorithm;
  return algorithm.RunSynchronously(&src, &dst, &param);
}

bool Turn(CTarnholtImage16& src, CTarnholtImage16& dst, double degrees, bool crop) {
  CRotate::_PARAM_ param;
  // The record takes radians: 12 degrees becomes about 0.2094.
  param.m_dAngle = degrees * kDegree;
  param.m_bCrop = crop;
  return RunWith<CRotate>(src, dst, param);
}

bool Lens(CTarnholtImage16& src, CTarnholtImage16& dst, double k, bool crop) {
  CBarrelDistort::_PARAM_ param;
  param.m_dDistort = k;
  param.m_bCrop = crop;
  return RunWith<CBarrelDistort>(src, dst, param);
}

bool Shape(CTarnholtImage16& src, CTarnholtImage16& dst, int step) {
  CShapeTransform::_PARAM_ param;
  // Corners go row by row, not around the outline: top left, top right, bottom left, bottom right.
  // The lowest lies at y = 200, hence the output height of 210 instead of the photo's 200.
  const Point corners[4] = {{60, 10}, {250, 30}, {10, 200}, {290, 170}};
  std::copy(corners, corners + 4, param.m_rgptCtrl);
  param.m_nDstWidth = kPhotoWidth;
  param.m_nDstHeight = 210;
  param.m_nStep = uint8_t(step);
  CShapeTransform shape;
  // The last argument is true for step 1 alone, the entry listed as final quality; step 3 passes
  // false.
  return shape.Transform(&src, &dst, &param, step == 1);
}

bool Swirl(CTarnholtImage16& src, CTarnholtImage16& dst) {
  // Nodes sit on cell corners, so there is one more than the cells in each direction: 300 x 200
  // with cells of 10 gives 31 x 21 nodes, stored row by row.
  const int cell = 10, cols = (kPhotoWidth + cell - 1) / cell + 1, rows = (kPhotoHeight + cell - 1) / cell + 1;
  std::vector<GRID_POINT> grid(size_t(cols * rows));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // A push toward the centre that fades with the distance from it, as one brush dab leaves.
      const double x = c * cell - kPhotoWidth / 2.0, y = r * cell - kPhotoHeight / 2.0;
      // Entries are offsets in pixels, zero at the centre and largest 50 pixels from it. The node
      // at (200, 100) has x = 50, y = 0 and fade 0.607, so its offset is about 13.6; at the middle
      // of the left edge it is under 1, so the border hardly moves.
      const double fade = std::exp(-(x * x + y * y) / (2 * 50.0 * 50.0));
      grid[size_t(r * cols + c)] = {x * 0.45 * fade, y * 0.45 * fade};
    }
  }
  CMeshTransform mesh;
  // The mesh has to be set before the run, which gets no parameter record. The grid lives until
  // the return, past the end of the run.
  return mesh.SetMesh(grid.data(), cell, cols, rows) && mesh.RunSynchronously(&src, &dst, nullptr);
}

// The result centred in cell (column, row) of the sheet, over a checkerboard.
void Place(CTarnholtImage16& sheet, const CTarnholtImage16& image, int column, int row) {
  const int left = column * kCellWidth, top = row * kCellHeight;
  // An image larger than the cell gets an offset outside it and is cut evenly on both sides: at
  // width 360, ox is left - 10, and the first column drawn, left + 4, reads image column 14.
  const int ox = left + (kCellWidth - int(image.m_nWidth)) / 2, oy = top + (kCellHeight - int(image.m_nHeight)) / 2;
  // The 4 pixels left out on each side keep the sheet's white fill and form the lines between
  // cells.
  for (int y = top + 4; y < top + kCellHeight - 4; ++y) {
    for (int x = left + 4; x < left + kCellWidth - 4; ++x) {
      const uint16_t back = ((x / 8 + y / 8) % 2) ? 14000 : 22000;
      CPixel16 p{back, back, back};
      if (image.IsInside(x - ox, y - oy)) {
        const CPixel16 q = image.GetPixel(uint32_t(x - ox), uint32_t(y - oy));
        // Weighs the colour by its alpha against the background. The sum is at most 65535 * 65535,
        // which still fits 32 bits. Colour 40000 over 22000 at alpha 32768 gives 31000.
        const auto over = [&](uint32_t c, uint32_t b) { return uint16_t((c * q.a + b * (65535u - q.a)) / 65535u); };
        p = CPixel16(over(q.r, back), over(q.g, back), over(q.b, back));
      }
      sheet.PutPixel(uint32_t(x), uint32_t(y), p);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: velmora-adjust-sheet PHOTO OUT.png");
  wxInitializer wx;
  InitImageCore();
  CTarnholtImage8 photo8;
  if (!photo8.LoadFile(Utf8ToWide(argv[1]).c_str())) return Fail(std::string("cannot read the photo ") + argv[1]);
  CTarnholtImage16 full, photo;
  CImageSize resize;
  // The photo is widened to 16 bits before it is shrunk, so the resize works on the deeper
  // samples.
  if (!full.From8Bit(&photo8, 1) || !resize.BilinearResize(&full, &photo, kPhotoWidth, kPhotoHeight))
    return Fail("out of memory");

  // The order here sets both the printed numbers and the places on the sheet; the row count
  // follows from the length.
  const CELL cells[] = {
      {"original", [](CTarnholtImage16& s, CTarnholtImage16& d) { return d.DuplicateFrom(&s); }},
      {"free rotation by 12 degrees", [](CTarnholtImage16& s, CTarnholtImage16& d) { return Turn(s, d, 12, false); }},
      {"free rotation by 12 degrees, automatic crop",
       [](CTarnholtImage16& s, CTarnholtImage16& d) { return Turn(s, d, 12, true); }},
      {"free rotation by -30 degrees", [](CTarnholtImage16& s, CTarnholtImage16& d) { return Turn(s, d, -30, false); }},
      {"lens distortion k = 0.5 (pincushion correction)",
       [](CTarnholtImage16& s, CTarnholtImage16& d) { return Lens(s, d, 0.5, false); }},
      {"lens distortion k = -0.5 (barrel correction), crop",
       [](CTarnholtImage16& s, CTarnholtImage16& d) { return Lens(s, d, -0.5, true); }},
      {"shape transform into a quadrilateral, final quality",
       [](CTarnholtImage16& s, CTarnholtImage16& d) { return Shape(s, d, 1); }},
      {"shape transform, preview at step 3", [](CTarnholtImage16& s, CTarnholtImage16& d) { return Shape(s, d, 3); }},
      {"mesh warp: one push of the warp brush at the centre", Swirl},
  };
  // Rounds up: 9 entries make 3 rows, a tenth would open a fourth.
  const int count = int(std::size(cells)), rows = (count + kColumns - 1) / kColumns;
  CTarnholtImage16 sheet;
  if (!sheet.Create(kColumns * kCellWidth, uint32_t(rows * kCellHeight))) return Fail("out of memory");
  std::fill(sheet.m_pBuffer, sheet.m_pBuffer + sheet.m_nTotalPixel, CPixel16(65535, 65535, 65535));
  for (int i = 0; i < count; ++i) {
    CTarnholtImage16 out;
    // The first failure ends the program before anything is saved, though the names of earlier
    // cells are already printed.
    if (!cells[i].run(photo, out)) return Fail(std::string("failed: ") + cells[i].pName);
    Place(sheet, out, i % kColumns, i / kColumns);
    std::printf("%d. %s\n", i + 1, cells[i].pName);
  }
  CTarnholtImage8 sheet8;
  if (!sheet.To8Bit(&sheet8, 1)) return Fail("out of memory");
  if (!sheet8.SaveToFile(Utf8ToWide(argv[2]).c_str(), false)) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
