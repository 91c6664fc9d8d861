/*
 * Edits a tone curve through control points and turns it into a table with one 16-bit output for
 * each 16-bit input. Mouse moves set m_nOver, presses and drags change m_rgPoints, and UpdateCurve
 * rebuilds m_rgCurve and asks for a redraw. RenderBaseLayer paints the curve and also stores the
 * plot rectangle and the points' rectangles, which the mouse code needs to map and hit-test
 * positions. Control points hold 16-bit values; working mode 1 shapes the curve in 8-bit levels
 * and converts back. The sprite lock guards the points, the table and the rectangles.
 */
#include "CurveBox.h"

#include <algorithm>
#include <cmath>

#include "Application.h"
#include "ColorHelpers.h"
#include "ColorSpace.h"
#include "RenderWindow.h"

namespace {

constexpr int kTableSize = 65536;
constexpr int kMaxValue = 65535;
// Frames of the shared control icons: an inner point and an end point.
constexpr int kPointIcon = 10, kEndPointIcon = 11;
constexpr int kPointHalf = 5;
// How far round a point's rectangle, and round the plot, the mouse still finds it.
constexpr int kHoverMargin = 4, kPlotMargin = 5;
constexpr int kClickSlack = 4;

// Slope between two points; points on one x give a flat 0 rather than an infinity.
template <class P>
double Slope(const P& a, const P& b) {
  // Converted to double before subtracting, so that the difference can't overflow an int.
  const double dx = double(b.x) - a.x;
  return dx == 0.0 ? 0.0 : (double(b.y) - a.y) / dx;
}

// The tangents of a smooth curve through at least three points.
template <class P>
void ComputeTangents(std::vector<P>& pts) {
  const size_t n = pts.size();
  // End tangents lean away from the overall slope: through (0,0), (1,2), (2,2) the first is 1.5 *
  // 2 - 0.5 * 1 = 2.5 and the last 1.5 * 0 - 0.5 * 1 = -0.5. An inner point takes the slope
  // between its neighbours, here 1. The indexes n - 3 and 2 are why three points are needed.
  pts[0].dTangent = 1.5 * Slope(pts[0], pts[1]) - 0.5 * Slope(pts[0], pts[2]);
  pts[n - 1].dTangent = 1.5 * Slope(pts[n - 2], pts[n - 1]) - 0.5 * Slope(pts[n - 3], pts[n - 1]);
  for (size_t j = 1; j + 1 < n; ++j) pts[j].dTangent = Slope(pts[j - 1], pts[j + 1]);
}

// A computed output as a table entry: rounded, clamped, and never anything undefined.
uint16_t ToEntry(double value) {
  if (!std::isfinite(value)) return 0;
  // The clamp follows the added half, so 65535.5 comes down to 65535 instead of wrapping to 0 in
  // the cast.
  return uint16_t(std::clamp(value + 0.5, 0.0, double(kMaxValue)));
}

int ClampValue(int v) { return std::clamp(v, 0, kMaxValue); }

}  // namespace

void BuildCurveTable(std::vector<CCurveBox::_CTRL_POINT_>& points, bool bSmooth, uint16_t* pCurve) {
  // Inputs left of the first point keep this 0, and with fewer than two points the whole table
  // does.
  std::fill_n(pCurve, kTableSize, uint16_t(0));
  const size_t n = points.size();
  if (n < 2) return;
  // From the last point on, its output is held. The segments below stop just short of their right
  // end, so the last point's own entry comes from here as well.
  std::fill(pCurve + ClampValue(points.back().x), pCurve + kTableSize, uint16_t(ClampValue(points.back().y)));
  const bool bHermite = bSmooth && n > 2;
  // Writes the tangents into the caller's points, which is why they are not passed as const. Two
  // points have no curvature to fit and are joined by a straight line.
  if (bHermite) ComputeTangents(points);
  for (size_t k = 0; k + 1 < n; ++k) {
    const CCurveBox::_CTRL_POINT_& a = points[k];
    const CCurveBox::_CTRL_POINT_& b = points[k + 1];
    // The range leaves out b.x, so a shared point is written once, by the segment on its right.
    // Two points on the same x within the table give an empty loop, and the division below is
    // never reached for them.
    const int from = ClampValue(a.x), to = std::clamp(b.x, 0, kTableSize);
    for (int v = from; v < to; ++v) {
      double value;
      if (bHermite) {
        value = hermite(a.x, b.x, a.y, b.y, a.dTangent, b.dTangent, v);
      } else {
        const double t = (v - double(a.x)) / (double(b.x) - a.x);
        // Between (0, 0) and (100, 50), input 30 gives t = 0.3 and output 15.
        value = a.y * (1.0 - t) + b.y * t;
      }
      pCurve[v] = ToEntry(value);
    }
  }
}

// Works in three steps: the points become 8-bit levels, a curve of 256 entries is built through
// them, and each 16-bit input is then looked up between two levels and converted back to linear.
void Build8BitCurveTable(std::vector<CCurveBox::_CTRL_POINT_>& points, bool bSmooth, uint16_t* pCurve) {
  std::fill_n(pCurve, kTableSize, uint16_t(0));
  if (points.size() < 2) return;
  // Levels of points close together in the highlights coincide; the later point stands for
  // both, so that no segment has zero width. owner[i] is the level point control point i
  // became.
  std::vector<CCurveBox::_TEMP_POINT_> lv;
  std::vector<size_t> owner(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    // g_sRGBTab takes a 16-bit linear value to its 8-bit level, so neighbouring points can land on
    // one level.
    const CCurveBox::_TEMP_POINT_ t{g_sRGBTab[ClampValue(points[i].x)], g_sRGBTab[ClampValue(points[i].y)], 1.0};
    if (!lv.empty() && lv.back().x == t.x) {
      lv.back() = t;
    } else {
      lv.push_back(t);
    }
    owner[i] = lv.size() - 1;
  }
  double g[256] = {};
  const size_t n = lv.size();
  if (bSmooth && n > 2) {
    ComputeTangents(lv);
    size_t k = 0;
    for (int l = 0; l < 256; ++l) {
      // Levels below the first point keep the 0 that g starts with.
      if (l < lv[k].x) continue;
      if (k + 1 < n) {
        if (l < lv[k + 1].x) {
          g[l] = hermite(lv[k].x, lv[k + 1].x, lv[k].y, lv[k + 1].y, lv[k].dTangent, lv[k + 1].dTangent, l);
        } else {
          // Merging left at least one level between points, and l advances by one, so the next
          // point is met exactly at its own level and one step of k is enough.
          ++k;
          g[l] = lv[k].y;
        }
      } else {
        // Past the last point its output is held.
        g[l] = lv[k].y;
      }
    }
    // Merged points share one tangent, so each control point reads it through its owner index.
    for (size_t i = 0; i < points.size(); ++i) points[i].dTangent = lv[owner[i]].dTangent;
  } else {
    // Levels above the last point get full output. The last point's own level is filled here too,
    // but the segment loop includes both ends and writes its real output over it.
    std::fill(g + std::clamp(lv.back().x, 0, 255), g + 256, 255.0);
    for (size_t k = 0; k + 1 < n; ++k) {
      const int x0 = lv[k].x, x1 = lv[k + 1].x;
      for (int l = std::max(x0, 0); l <= std::min(x1, 255); ++l) {
        // x1 can't equal x0, because points on one level were merged above.
        const double t = double(l - x0) / (x1 - x0);
        g[l] = lv[k].y * (1.0 - t) + lv[k + 1].y * t;
      }
    }
  }
  for (int v = 0; v < kTableSize; ++v) {
    const double p = 256.0 * CColorSpace::LineToGamma(v / double(kMaxValue));
    // At v = 65535 p reaches 256 up to rounding: the top level holds there.
    const int i = std::clamp(int(p), 0, 255);
    // The fraction blends two neighbouring levels: p = 100.25 takes three quarters of g[100] and
    // one quarter of g[101]. This keeps the 65536 outputs from falling into 256 steps.
    const double f = p - i;
    const double out = i <= 254 ? g[i] * (1.0 - f) + g[i + 1] * f : g[i];
    pCurve[v] = ToEntry(kMaxValue * CColorSpace::GammaToLine(out / 255.0));
  }
}

CCurveBox::CCurveBox() { SetWorkingMode(2, 2, 0, kMaxValue); }

void CCurveBox::SetWorkingMode(int nMode, int nValueMode, int nMin, int nMax) {
  // The drawing reads the modes and the range.
  CSpriteLock lock(this);
  m_nWorkingMode = nMode;
  m_nValueMode = nValueMode;
  m_nMinValue = nMin;
  m_nMaxValue = nMax;
  // Takes the sprite lock again while this method holds it, so the lock has to be one that the
  // same thread can enter twice.
  UpdateCurve(true);
}

// With bLock false the table is rebuilt without locking and without a redraw request, which leaves
// both to the caller.
void CCurveBox::UpdateCurve(bool bLock) {
  if (!bLock) {
    Rebuild();
    return;
  }
  CSpriteLock lock(this);
  // With no curve there is nothing new to show.
  if (Rebuild()) SetRedrawFlag();
}

bool CCurveBox::Rebuild() {
  if (m_nWorkingMode == 1) {
    Update8BitCurve();
  } else {
    BuildCurveTable(m_rgPoints, m_bSmooth, m_rgCurve);
  }
  // Fewer than two points make no curve; the table is then all zeros.
  return m_rgPoints.size() >= 2;
}

void CCurveBox::Update8BitCurve() { Build8BitCurveTable(m_rgPoints, m_bSmooth, m_rgCurve); }

void CCurveBox::UpdateHistogram() {
  CSpriteLock lock(this);
  // Clears the four rows of 4096 bins as one block, also when there is no image, so that old bars
  // don't stay.
  std::fill_n(&m_nHistogram[0][0], 4 * 4096, 0);
  if (!m_pImage || !m_pImage->m_pBuffer) return;
  for (uint32_t i = 0; i < m_pImage->m_nTotalPixel; ++i) {
    const CPixel16 p = m_pImage->m_pBuffer[i];
    // Dropping the low 4 bits turns 65536 values into 4096 bins; 65535 lands in the last, 4095.
    // Row 0 counts grey and rows 1 to 3 red, green and blue, matching the channel numbers.
    ++m_nHistogram[0][p.GetGray2() >> 4];
    ++m_nHistogram[1][p.r >> 4];
    ++m_nHistogram[2][p.g >> 4];
    ++m_nHistogram[3][p.b >> 4];
  }
}

// Low and High give the value range the plot spans: 0 to 255 in value mode 1, the set minimum and
// maximum in mode 3, and otherwise 0 to 65535.
int CCurveBox::Low() const { return m_nValueMode == 3 ? m_nMinValue : 0; }

int CCurveBox::High() const {
  if (m_nValueMode == 1) return 255;
  return m_nValueMode == 3 ? m_nMaxValue : kMaxValue;
}

int CCurveBox::GetValueX(int x) const {
  const int lo = Low(), hi = High();
  if (x < m_rcCurve.GetLeft()) return lo;
  // Also catches a plot that has not been laid out yet, whose zero width would otherwise be
  // divided by.
  if (x >= m_rcCurve.GetRight() || m_rcCurve.width <= 0) return hi;
  // The product is taken in 64 bits because a wide plot times 65535 can exceed an int. With range
  // 0 to 65535 and width 200, 50 pixels in gives 16383.
  return lo + int(int64_t(x - m_rcCurve.GetLeft()) * (hi - lo) / m_rcCurve.width);
}

int CCurveBox::GetValueY(int y) const {
  const int lo = Low(), hi = High();
  if (y < m_rcCurve.GetTop()) return hi;
  if (y >= m_rcCurve.GetBottom() || m_rcCurve.height <= 0) return lo;
  // Rows count downwards while values grow upwards, so the distance is measured from the bottom
  // edge.
  return lo + int(int64_t(m_rcCurve.GetBottom() - y) * (hi - lo) / m_rcCurve.height);
}

// In working mode 1 plot values are treated as levels, and this brings them to the 16-bit scale of
// the points and the table. Other modes pass the value through unclamped.
int CCurveBox::ToLinear(int value) const {
  return m_nWorkingMode == 1 ? g_sRGB[std::clamp(value, 0, 255)] : value;
}

bool CCurveBox::TakeFullRedraw(unsigned int tick) {
  CMessageSprite::RenderBaseLayer(tick);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  // The request is used up here, so a caller that gets true has to paint the whole layer.
  m_bRedraw = false;
  return true;
}

bool CCurveBox::RenderBaseLayer(unsigned int tick) {
  if (!TakeFullRedraw(tick)) return false;
  CTarnholtImage8& canvas = m_BmpBase;
  CBasicImageResource& res = g_App.m_ImageRes;
  const CPixel8* palette = g_App.m_Skin.m_Palette;
  const int W = int(canvas.m_nWidth), H = int(canvas.m_nHeight);
  std::fill_n(canvas.m_pBuffer, canvas.m_nTotalPixel, CPixel8());
  auto put = [&](int x, int y, CPixel8 c) {
    // Clips to the canvas, which lets the loops below run over the edges of a very small control.
    if (x >= 0 && y >= 0 && x < W && y < H) *canvas.GetBuffer(uint32_t(x), uint32_t(y)) = c;
  };
  const auto grey = [](int level) {
    const auto v = uint8_t(std::clamp(level, 0, 255));
    return CPixel8(v, v, v, 255);
  };

  // The frame through (0, 5) and (W - 6, H - 1).
  const CPixel8 frame(palette[1].r, palette[1].g, palette[1].b, 255);
  for (int x = 0; x <= W - 6; ++x) {
    put(x, 5, frame);
    put(x, H - 1, frame);
  }
  for (int y = 5; y <= H - 1; ++y) {
    put(0, y, frame);
    put(W - 6, y, frame);
  }
  const Rect inner(1, 6, W - 8, H - 8);
  // Mouse positions are mapped through this rectangle, so it must agree with what is painted. A
  // 220 x 220 canvas gives a 200 x 200 plot at (12, 7), which leaves room around it for the
  // half-width of a point's icon.
  m_rcCurve = Rect(inner.x + 11, inner.y + 1, inner.width - 12, inner.height - 12);

  // The scales: the grey of each row's and column's value, as the eye sees it.
  for (int row = inner.GetTop(); row < inner.height - 10; ++row) {
    const int v = GetValueY(row);
    // In value mode 2 the value is 16 bits wide and is turned into a level first; in mode 1 it is
    // one already.
    const CPixel8 c = grey(m_nValueMode == 2 ? g_sRGBTab[ClampValue(v)] : v);
    for (int x = inner.GetLeft(); x < inner.GetLeft() + 10; ++x) put(x, row, c);
  }
  for (int col = inner.GetLeft() + 10; col <= inner.GetRight(); ++col) {
    const int v = GetValueX(col);
    const CPixel8 c = grey(m_nWorkingMode == 2 ? g_sRGBTab[ClampValue(v)] : v);
    for (int y = inner.GetBottom() - 9; y <= inner.GetBottom(); ++y) put(col, y, c);
  }

  // The quarter grid: solid middle lines, dashed quarter lines.
  const Rect& rc = m_rcCurve;
  const CPixel8 gridColour(palette[2].r, palette[2].g, palette[2].b, 255);
  const int xs[3] = {rc.GetLeft() + rc.width / 4, rc.GetLeft() + rc.width / 2, rc.GetRight() - rc.width / 4};
  const int ys[3] = {rc.GetTop() + rc.height / 4, rc.GetTop() + rc.height / 2, rc.GetBottom() - rc.height / 4};
  for (int k = 0; k < 3; ++k) {
    // Style 0 is the solid line and goes to the middle one; the quarter lines use style 1.
    const int style = k == 1 ? 0 : 1;
    res.MoveTo(Point(xs[k], rc.GetTop()));
    res.LineTo(&canvas, Point(xs[k], rc.GetBottom()), gridColour, 10, style, 255);
    res.MoveTo(Point(rc.GetLeft(), ys[k]));
    res.LineTo(&canvas, Point(rc.GetRight(), ys[k]), gridColour, 10, style, 255);
  }

  // The histogram; an image too small to reach a tenth of the plot draws no bars.
  if (m_pImage && rc.width > 0) {
    // A bar reaches the top at ten times the average column's count. With 2,000,000 pixels over
    // 200 columns the scale is 100,000, so a column of 50,000 fills half the height.
    const uint64_t scale = uint64_t(m_pImage->m_nTotalPixel) * 10 / uint64_t(rc.width);
    const int32_t* hist = m_nHistogram[m_nChannel & 3];
    int next = 0;
    for (int i = 0; scale != 0 && i < rc.width; ++i) {
      // Picks the last bin a column covers. Mode 2 spaces the bins evenly; the other modes go
      // through the level, so the bars line up with a plot laid out in levels.
      const int bin = m_nWorkingMode == 2 ? i * 4096 / rc.width : g_sRGB[i * 255 / rc.width] >> 4;
      // Several columns can share one bin, which leaves next beyond it and nothing to add.
      // Stepping back up to 10 bins gives such a column a nearby sum instead of a gap.
      if (next > bin) next = std::max(bin - 10, 0);
      uint64_t sum = 0;
      for (int b = next; b <= bin; ++b) sum += uint64_t(hist[b]);
      next = bin + 1;
      const int height = int(std::min<uint64_t>(sum * uint64_t(rc.height) / scale, uint64_t(rc.height)));
      for (int y = rc.GetBottom() - height; height > 0 && y <= rc.GetBottom(); ++y) {
        put(rc.GetLeft() + i, y, m_clrHistogram);
      }
    }
  }

  // Drawn after the grid and the histogram so that the curve and its points lie on top.
  DrawCurve();
  UpdateRectangle(Rect(), true);
  return true;
}

void CCurveBox::DrawCurve() {
  const CPixel8 ownGrey = g_App.m_Skin.m_Palette[0];
  if (!m_pChannelCurves) {
    DrawCurve(m_rgCurve, ownGrey);
  } else {
    // The shared buffer holds tables of 65536 entries one after another, and the colour tables
    // start at the second. The other two colours are drawn first and darker, so the curve being
    // edited lies over them.
    uint16_t* const red = m_pChannelCurves + 65536;
    uint16_t* const green = m_pChannelCurves + 2 * 65536;
    uint16_t* const blue = m_pChannelCurves + 3 * 65536;
    switch (m_nChannel) {
      case 0: case 4: DrawCurve(m_rgCurve, ownGrey); break;
      case 1:
        DrawCurve(green, CPixel8(0, 128, 0, 255));
        DrawCurve(blue, CPixel8(0, 0, 128, 255));
        DrawCurve(m_rgCurve, CPixel8(240, 0, 0, 255));
        break;
      case 2:
        DrawCurve(red, CPixel8(128, 0, 0, 255));
        DrawCurve(blue, CPixel8(0, 0, 192, 255));
        DrawCurve(m_rgCurve, CPixel8(0, 240, 0, 255));
        break;
      case 3:
        DrawCurve(red, CPixel8(128, 0, 0, 255));
        DrawCurve(green, CPixel8(0, 128, 0, 255));
        DrawCurve(m_rgCurve, CPixel8(64, 64, 255, 255));
        break;
      default: break;
    }
  }

  const Rect& rc = m_rcCurve;
  CBasicImageResource& res = g_App.m_ImageRes;
  // Besides drawing the icons, this stores each point's rectangle for the hover test. It is stored
  // even when the icon is missing, so the point can still be grabbed.
  for (_CTRL_POINT_& p : m_rgPoints) {
    int sx, sy;
    if (m_nWorkingMode == 1) {
      // Working mode 1 places points by level, as its curve is drawn; the other modes place them
      // by their 16-bit value.
      sx = rc.GetLeft() + g_sRGBTab[ClampValue(p.x)] * rc.width / 255;
      sy = rc.GetBottom() - g_sRGBTab[ClampValue(p.y)] * rc.height / 255;
    } else {
      sx = rc.GetLeft() + int(int64_t(p.x) * rc.width / kMaxValue);
      sy = rc.GetBottom() - int(int64_t(p.y) * rc.height / kMaxValue);
    }
    p.rect = Rect(sx - kPointHalf, sy - kPointHalf, 2 * kPointHalf, 2 * kPointHalf);
    const int frame = p.nType == 3 ? kEndPointIcon : kPointIcon;
    if (frame < res.m_listIcons.Size() && res.m_listIcons[frame]) {
      res.BlendImage(&m_BmpBase, res.m_listIcons[frame], p.rect.x, p.rect.y, true);
    }
  }
}

void CCurveBox::DrawCurve(unsigned short* pCurve, CPixel8 color) {
  CTarnholtImage8& canvas = m_BmpBase;
  const Rect& rc = m_rcCurve;
  if (!canvas.m_pBuffer || rc.width <= 0) return;
  if (m_nWorkingMode == 1) {
    // Shaped in levels, drawn in levels: the last input of each level gives its output.
    uint8_t t[256] = {};
    for (int v = 0; v < kTableSize; ++v) t[g_sRGBTab[v]] = g_sRGBTab[pCurve[v]];
    CBasicImageResource& res = g_App.m_ImageRes;
    // 255 is a multiple of 5, so the line has a vertex at both ends of the scale.
    for (int l = 0; l <= 255; l += 5) {
      const Point p(rc.GetLeft() + rc.width * l / 255, rc.GetBottom() - rc.height * t[l] / 255);
      if (l == 0) {
        res.MoveTo(p);
      } else {
        res.LineTo(&canvas, p, color, 15, 1, 255);
      }
    }
    return;
  }
  const int W = int(canvas.m_nWidth), H = int(canvas.m_nHeight);
  auto put = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < W && y < H) *canvas.GetBuffer(uint32_t(x), uint32_t(y)) = color;
  };
  int prevY = 0;
  for (int x = rc.GetLeft(); x < rc.GetRight(); ++x) {
    const int y = rc.GetBottom() - int(int64_t(rc.height) * pCurve[ClampValue(GetValueX(x))] / kMaxValue);
    if (x != rc.GetLeft()) {
      // Fills the column between the last height and this one, so that a steep curve has no gaps.
      // Going from row 100 to row 90 paints rows 90 to 99.
      for (int k = std::min(y, prevY); k < std::max(y, prevY); ++k) put(x, k);
    }
    put(x, y);
    prevY = y;
  }
}

void CCurveBox::OnMouseMove(Point pt, MouseEvent& event) {
  // Kept so that the cursor changes only when the state does. m_nOver is a point's index, -2 over
  // the curve where a point may be added, or -1 over neither.
  const int before = m_nOver;
  HoverOrDrag(pt);
  // The toolkit may ask for the cursor before it reports the move: a changed state shows at
  // once instead of one move late.
  if (!m_bDragging && m_nOver != before) OnSetCursor(pt);
  CMessageSprite::OnMouseMove(pt, event);
}

void CCurveBox::HoverOrDrag(Point pt) {
  // The plot rectangle and the points' rectangles are the render thread's to write.
  CSpriteLock lock(this);
  const int x = ToLinear(GetValueX(pt.x)), y = ToLinear(GetValueY(pt.y));
  if (m_bDragging) {
    if (m_nOver >= 0 && m_nOver < int(m_rgPoints.size())) AdjustPoint(m_nOver, pt);
  } else {
    m_nOver = -1;
    Rect around = m_rcCurve;
    around.Inflate(kPlotMargin, kPlotMargin);
    if (around.Contains(pt)) {
      for (size_t i = 0; i < m_rgPoints.size(); ++i) {
        Rect hit = m_rgPoints[i].rect;
        // The grab area is larger than the icon. Where two areas overlap, the point with the lower
        // x wins, because the search stops at the first hit.
        hit.Inflate(kHoverMargin, kHoverMargin);
        if (hit.Contains(pt)) {
          m_nOver = int(i);
          break;
        }
      }
      if (m_nOver == -1) {
        // The distance is in 16-bit linear values. Working mode 1 spreads the shadows over many
        // more pixels, so the same reach on screen is a much smaller difference there.
        const int tolerance = m_nWorkingMode == 1 && x < 30000 ? 400 : 2000;
        const bool bNear = std::abs(y - int(m_rgCurve[ClampValue(x)])) < tolerance;
        // At the point limit the curve no longer offers to add one.
        if (bNear && int(m_rgPoints.size()) < kMaxMousePoints) m_nOver = -2;
      }
    }
  }
}

void CCurveBox::OnLButtonDown(Point pt, MouseEvent&) {
  if (m_bDragging) return;
  m_bAddArmed = false;
  if (m_nOver >= 0) {
    m_bDragging = true;
    SetMouseCapture();
  } else if (m_nOver == -2) {
    m_ptDown = pt;
    // A press on the curve only arms the addition. The point is inserted on release, and only if
    // the mouse moved less than kClickSlack pixels each way.
    m_bAddArmed = true;
  }
}

void CCurveBox::OnLButtonUp(Point pt, MouseEvent&) {
  if (m_bDragging) {
    // Cleared before the capture is released, so that OnLossMouseCapture finds no drag and the
    // parent isn't told twice.
    m_bDragging = false;
    ReleaseMouseCapture();
    NotifyChanged();
    return;
  }
  const bool bClick = m_bAddArmed && std::abs(pt.x - m_ptDown.x) < kClickSlack &&
                      std::abs(pt.y - m_ptDown.y) < kClickSlack;
  m_bAddArmed = false;
  if (!bClick) return;
  CSpriteLock lock(this);
  if (int(m_rgPoints.size()) >= kMaxMousePoints) return;
  const int x = ClampValue(ToLinear(GetValueX(pt.x)));
  // In x order, so that a click just right of a point's centre lands after it.
  const auto at = std::find_if(m_rgPoints.begin(), m_rgPoints.end(), [x](const _CTRL_POINT_& p) { return p.x > x; });
  // Nothing lies to the right of the click, and adding there would displace the last point from
  // its place as the curve's end.
  if (at == m_rgPoints.end()) return;
  // The output comes from the current table, so the new point starts on the curve. Type 4 can move
  // both ways.
  m_rgPoints.insert(at, _CTRL_POINT_{x, m_rgCurve[x], 4, CPixel16(), 1.0, Rect()});
  UpdateCurve(true);
}

void CCurveBox::OnRButtonDown(Point, MouseEvent&) {
  {
    CSpriteLock lock(this);
    // The first point and points of type 3 can't be removed, so the curve keeps its ends.
    if (m_nOver <= 0 || m_nOver >= int(m_rgPoints.size()) || m_rgPoints[size_t(m_nOver)].nType == 3) return;
    m_rgPoints.erase(m_rgPoints.begin() + m_nOver);
    UpdateCurve(true);
  }
  // Called after the lock's scope has closed, so the parent is notified without the lock held.
  NotifyChanged();
}

void CCurveBox::OnLossMouseCapture() {
  if (!m_bDragging) return;
  m_bDragging = false;
  // A drag cut short keeps the point where it was, and the parent is told as after a release.
  NotifyChanged();
}

bool CCurveBox::OnSetCursor(Point pt) {
  if (m_bDragging) return CMessageSprite::OnSetCursor(pt);
  if (g_pMainWindow) {
    CursorKind kind = CursorKind::Arrow;
    if (m_nOver == -2) kind = CursorKind::AddPoint;
    if (m_nOver >= 0) kind = CursorKind::Sizing;
    g_pMainWindow->SetCursorKind(kind);
  }
  return true;
}

void CCurveBox::AdjustPoint(int nIndex, Point pt) {
  CSpriteLock lock(this);
  const int n = int(m_rgPoints.size());
  if (nIndex < 0 || nIndex >= n) return;
  _CTRL_POINT_& p = m_rgPoints[size_t(nIndex)];
  // Points of type 0 are fixed.
  if (p.nType == 0) return;
  // The gap to both neighbours keeps the points in ascending x, which the table builders and the
  // insertion search rely on.
  const int lower = nIndex == 0 ? 0 : m_rgPoints[size_t(nIndex - 1)].x + kNeighbourGap;
  const int upper = nIndex == n - 1 ? kMaxValue : m_rgPoints[size_t(nIndex + 1)].x - kNeighbourGap;
  int x = ToLinear(GetValueX(pt.x));
  const int y = ClampValue(ToLinear(GetValueY(pt.y)));
  // Written as max then min because neighbours closer than two gaps make lower exceed upper;
  // std::clamp would be undefined there, while here upper wins.
  x = std::min(std::max(x, lower), upper);
  switch (p.nType) {
    case 1: p.x = x; break;
    case 2: p.y = y; break;
    case 3:
      // End points slide along the edges and turn the corner where x and y cross.
      if (nIndex == 0) {
        // For the first point, (5000, 2000) becomes (5000, 0) on the bottom edge and (1000, 3000)
        // becomes (0, 3000) on the left one. The last point mirrors this: (60000, 62000) goes to
        // (60000, 65535) and (64000, 50000) to (65535, 50000).
        p.x = x > y ? x : 0;
        p.y = x > y ? 0 : y;
      } else {
        p.x = x < y ? x : kMaxValue;
        p.y = x < y ? kMaxValue : y;
      }
      break;
    case 4:
      p.x = x;
      p.y = y;
      break;
    default: break;
  }
  UpdateCurve(true);
}

void CCurveBox::NotifyChanged() {
  // Posted with this control as the sender, so a parent with several curve boxes can tell them
  // apart. Without a message-handling parent nothing is sent.
  if (CMessageSprite* parent = AsMessageSprite(m_pParent)) parent->PostMessage(SPM_CURVE_CHANGED, 0, 0, this);
}
