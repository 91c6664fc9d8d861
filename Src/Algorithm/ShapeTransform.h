#pragma once
// Renders a source image into a convex quadrilateral: the source's corners go to the four
// target corners, its rows and columns run through the vanishing points of opposite edges (or
// stay parallel where opposite edges are), and a power law puts the source's centre on the
// crossing of the diagonals. The free-transform tool's engine: its preview calls Transform
// straight on the user-interface thread with a step of 2 or more (one nearest sample per step
// x step block, the samples between every fourth one of a row interpolating its fractions, the
// powers in single precision: well within a source pixel of the exact positions); its final run
// goes through the algorithm thread with step 1 (four bilinear samples a pixel, every one
// exact). Both fill their rows in bands on the helper pool when there is one.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "Algorithm.h"
#include "Rect.h"
#include "TarnholtImage.h"

// Distance between two points, and from (x, y) to a point.
double PointDistance(Point a, Point b);
double PointDistance(double x, double y, Point p);

class CShapeTransform : public CAlgorithm {
 public:
  // The line a x + b y + c = 0.
  struct _LINE_ {
    double a = 0;
    double b = 0;
    double c = 0;
  };
  // The crossing GetInterPoint gives for lines it cannot cross.
  static constexpr int NO_CROSSING = 999999;

  // The free-transform record, in memory only: 168 bytes, padding zero.
  struct _PARAM_ {
    uint16_t nSize = sizeof(_PARAM_);
    uint16_t nPadding0 = 0;
    // Target corners in destination pixels: top-left, top-right, bottom-left, bottom-right;
    // then the midpoints of the bottom and right edges, which only the tool reads.
    Point m_rgptCtrl[6];
    uint32_t nPadding1 = 0;
    double m_rgdEdgeRatio[12] = {};  // the tool's own; not read here
    int32_t m_nDstWidth = 0;
    int32_t m_nDstHeight = 0;
    uint8_t m_nStep = 0;  // 1 for the final quality, 2 or more for previews; 0 counts as 1
    uint8_t nPadding2[7] = {};
  };

  // The whole job: pDst (another image than pSrc) becomes m_nDstWidth x m_nDstHeight,
  // transparent outside the target. False when a side is below 1, memory runs out or the
  // target cannot be mapped (diagonals crossing outside the destination, coincident corners,
  // a centre on the lines of two opposite edges); pDst is then cleared or undefined. The last
  // argument plays no part.
  bool Transform(CTarnholtImage16* pSrc, CTarnholtImage16* pDst, void* pParam, bool bFinal);
  // Transform on the base's images and record.
  bool DoAlgorithm() override;
  // The lines, centre, vanishing points, angle measures and powers; false when the target
  // cannot be mapped.
  bool CaculateCenterPoint();
  // Fills every pixel of pDst from pSrc at m_Param's step, in bands on the helper pool; false
  // when the algorithm thread's job was aborted.
  bool GetFinalResult(CTarnholtImage16* pSrc, CTarnholtImage16* pDst);
  // The crossing of two lines rounded to a pixel, held to the 32-bit range; NO_CROSSING in
  // both coordinates for (nearly) parallel lines or a (nearly) horizontal first line.
  static Point GetInterPoint(_LINE_ line1, _LINE_ line2);
  // The colour for destination position (x, y): nearest-neighbour or bilinear, exact.
  CPixel16 GetSinglePixel(double x, double y, CTarnholtImage16* pSrc, bool bNearest);

  _PARAM_ m_Param;
  _LINE_ m_rgLine[4];  // top, right, bottom, left
  bool m_bPerspectiveV = false;
  bool m_bPerspectiveU = false;
  double m_dPowerV = 1;
  double m_dPowerU = 1;
  Point m_ptVanishV;
  Point m_ptVanishU;
  Point m_ptCenter;
  double m_dVanishDistV = 0;
  double m_dVanishDistU = 0;
  double m_dAngleV = 0;
  double m_dAngleU = 0;

 private:
  // A vanishing point, the reference corner its angles are measured from and its distance, and
  // for one destination row the squared row offsets of the two points.
  struct _VANISH_ {
    Point pt;
    Point ref;
    double dRefDist;
    double dy2;
    double dRefDy2;
  };
  // A fraction last raised to its power, and the result.
  struct _POWER_ {
    double fraction = std::numeric_limits<double>::quiet_NaN();  // equal to none
    double power = 0;
  };
  // What the samples of one destination row share; and the powers last taken along it, since
  // a fraction measured by distance between horizontal edges repeats across the whole row.
  struct _ROW_ {
    double y;
    double by[4];  // b y of each edge line
    _VANISH_ u, v;
    mutable _POWER_ lastU, lastV;
  };
  // fraction ^ power, through last.
  static double Power(double fraction, double power, _POWER_& last);
  // Preview nodes lie every kPreviewRun samples along the rows and every kPreviewRun sample
  // rows down.
  static constexpr uint32_t kPreviewRun = 4;
  _ROW_ RowAt(double y) const;
  // Whether (x, the row's y) lies inside the target, and when fu is not null its column and
  // row fractions before the powers.
  bool Fractions(double x, const _ROW_& row, double* fu, double* fv) const;
  // A preview node: inside the target, and then its exact fractions.
  struct _NODE_ {
    bool in = false;
    double fu = 0;
    double fv = 0;
  };
  // The nodes of a preview row of n samples at y: samples 0, kPreviewRun, 2 kPreviewRun, ...
  // and the last.
  void NodeRow(double y, uint32_t n, uint32_t s, _NODE_* nodes) const;
  // The n nearest samples of one preview row at step s, x = 0, s, 2 s, ...; where is room for
  // n source indices. A row between two node rows (pAbove and pBelow, tRow of the way down)
  // takes its nodes' fractions from theirs; without them the row is a node row itself.
  void PreviewSamples(CPixel16* out, int64_t* where, uint32_t n, uint32_t s, const _ROW_& row,
                      const _NODE_* pAbove, const _NODE_* pBelow, double tRow, const CTarnholtImage16* pSrc) const;
  // GetSinglePixel at (x, the row's y).
  template <bool NEAREST>
  CPixel16 Sample(double x, const _ROW_& row, const CTarnholtImage16* pSrc) const;
  // The bilinear read at source position (sx, sy), held to the source.
  static CPixel16 Bilinear(double sx, double sy, const CTarnholtImage16* pSrc);
  // The final run's pixels take their samples kFinalRun at a time along a row.
  static constexpr uint32_t kFinalRun = 128;
  // Each direction's source position tabulated against the one parameter it depends on (the
  // ray from its vanishing point, or its fraction between two edges), with a bound per cell on
  // the distance from the exact position; made once a run.
  struct _TABLES_;
  _TABLES_ FinalTables(const CTarnholtImage16* pSrc) const;
  // Whether the top and bottom edges are level and rows go by distance: one source row a row.
  bool RowsAreLevel() const;
  // Where Sample<false> reads at x = j0, j0 + 0.25, j0 + 1, j0 + 1.25, ... for n pixels (2 n
  // samples), in 256ths of a source pixel as the bilinear read holds them (qx all bits set for a
  // transparent sample): the edge tests exactly as Sample's; inside, a position on the chord
  // through its direction's table positions at the ends of a few pixels of the row, or else from
  // the table itself, where the bound of either keeps it inside one 256th, the 256th the exact
  // functions give;
  // else the arc cosines and powers by series with a bound on their error where that bound
  // decides the 256th, the library's functions where it does not.
  void FinalSamples(uint32_t j0, uint32_t n, const _ROW_& row, const _TABLES_& tables, const CTarnholtImage16* pSrc,
                    uint32_t* qx, uint32_t* qy) const;
  // The signed distance of (x, the row's y) from edge line k. The left and right lines run
  // against the direction the column fraction measures in; that flips the sign of both
  // distances, which changes neither their product nor their ratio.
  double LineDistance(int k, double x, const _ROW_& row) const {
    return (m_rgLine[k].a * x + row.by[k] + m_rgLine[k].c) * m_rgdLineScale[k];
  }
  // The root whose arc cosine is the angle measure of (x, the row's y) about a vanishing point.
  static double EdgeRoot(const _VANISH_& vanish, double x);
  // The fraction of the way from the first edge (top or left) to the opposite one, before the
  // power: by the angle measure dMeasure about the vanishing point, or by distances dNear and
  // dFar.
  static double EdgeFraction(bool bPerspective, double dMeasure, double dAngle, double dNear, double dFar);

  double m_rgdLineScale[4] = {};  // 1 / the length of each edge line's normal
};

static_assert(std::is_standard_layout_v<CShapeTransform::_PARAM_> &&
              std::is_trivially_copyable_v<CShapeTransform::_PARAM_>);
static_assert(sizeof(CShapeTransform::_PARAM_) == 168);
static_assert(offsetof(CShapeTransform::_PARAM_, m_rgptCtrl) == 4 &&
              offsetof(CShapeTransform::_PARAM_, m_rgdEdgeRatio) == 56 &&
              offsetof(CShapeTransform::_PARAM_, m_nDstWidth) == 152 &&
              offsetof(CShapeTransform::_PARAM_, m_nDstHeight) == 156 &&
              offsetof(CShapeTransform::_PARAM_, m_nStep) == 160);
