// velmora-contact-sheet DIR
// Renders a generated sample photo through the adjustments, one row of cells per tool, into
// DIR/contact-sheet.png, and lists the cells in DIR/contact-sheet.md, one line each naming the
// operation and its settings. Every row starts with the unchanged photo. The sheet under docs/
// is made by this program; look at it after changing an adjustment.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AdaptiveMaskingContrast.h"
#include "AddSomething.h"
#include "BarrelDistort.h"
#include "ColorAdjust.h"
#include "ColorMixer.h"
#include "ColorSpace.h"
#include "ContentAwareScale.h"
#include "Curve.h"
#include "CurveFactory.h"
#include "Defog.h"
#include "DiffuseFilter.h"
#include "EnhanceDynamic.h"
#include "FilmAdjust.h"
#include "GradientFilter.h"
#include "GraphicMaker.h"
#include "ImageSize.h"
#include "MeshTransform.h"
#include "NoiseReductionNLM.h"
#include "PurpleFringe.h"
#include "Rotate.h"
#include "SafeFile.h"
#include "ShapeTransform.h"
#include "Sharpen.h"
#include "SketchSim.h"
#include "TarnholtRandom.h"
#include "Threshold.h"
#include "ToneMaker.h"
#include "Visual.h"
#include "WhiteBalance.h"
#include "WideString.h"

namespace {

// Builds a table of named cells first and renders it afterwards. The row builders only fill
// parameter records and wrap them in closures, so whatever a closure needs must still exist once
// its builder has returned. The main function then calls each closure in sheet order on one shared
// photo, pastes the result into its slot and adds its name to the list. The photo's layout, the
// page mask used for seam carving and the warp centres are all written as pixel positions in a
// cell of this size, so they have to change together with it.
constexpr uint32_t kCellWidth = 240, kCellHeight = 180, kGap = 6;

using RENDER = std::function<bool(CTarnholtImage16& src, CTarnholtImage16& dst)>;

// One picture on the sheet. The name serves both as its line in the list and as the text of the
// error message when render returns false.
struct CELL {
  std::string name;
  RENDER render;
};

// One line of the sheet. The unchanged photo in front is not among the cells: main adds it, so a
// row of four cells fills five columns.
struct ROW {
  std::string title;
  std::vector<CELL> cells;
};

// Turns an sRGB value of 0 to 1 into linear 16-bit light. The input must stay in that range,
// because a larger result would wrap in the cast to uint16_t instead of saturating.
uint16_t Linear(double srgb) { return uint16_t(std::lround(CColorSpace::GammaToLine(srgb) * 65535)); }

// Sky, sun and hill on the left; on the right a page lit from one side with lines of "text"
// and a grey ramp below it, so that the black-and-white methods show how they treat shading.
bool MakePhoto(CTarnholtImage16& photo) {
  if (!photo.Create(kCellWidth, kCellHeight)) return false;
  // Every pixel goes through the shapes in painting order, sky, sun, hill, page and ramp, and the
  // last one that covers it wins. Moving a test changes what lies in front.
  for (uint32_t y = 0; y < kCellHeight; ++y)
    for (uint32_t x = 0; x < kCellWidth; ++x) {
      const double u = x / double(kCellWidth), v = y / double(kCellHeight);
      double r = 0.45 + 0.3 * v, g = 0.6 + 0.25 * v, b = 0.95;
      if (std::hypot(x - 50.0, y - 40.0) < 18) r = 1, g = 0.9, b = 0.5;
      // The hill's edge is a wave between y = 85 and y = 135, and below it the hill replaces the
      // sky.
      if (y > 110 + 25 * std::sin(x / 30.0)) r = 0.2 + 0.2 * v, g = 0.45 + 0.2 * u, b = 0.15;
      if (x >= 130 && x < 230 && y >= 15 && y < 135) {
        // The paper darkens from left to right: 0.95 at x = 130 and about 0.41 at x = 229. Ink is
        // 0.35 of the paper beside it, so it falls from about 0.33 to about 0.14 and text and
        // background darken together.
        const double paper = 0.95 - 0.55 * (x - 130) / 100.0;
        // The lines repeat every 14 rows. Along a row, x * 7 modulo 23 visits all 23 remainders in
        // a scattered order, and the test keeps 17 of them, which breaks the line into irregular
        // strokes that look like letters.
        const bool ink = (y - 25) % 14 < 4 && y < 125 && (x * 7 + y / 14 * 13) % 23 < 17;
        r = g = b = ink ? paper * 0.35 : paper;
      }
      // The ramp climbs by 0.01 per column, from 0 at x = 130 to 0.99 at x = 229.
      if (x >= 130 && x < 230 && y >= 145 && y < 170) r = g = b = (x - 130) / 100.0;
      photo.PutPixel(x, y, CPixel16(Linear(r), Linear(g), Linear(b), 65535));
    }
  return true;
}

// Wraps an algorithm class and its settings as a cell's render function. The class must offer
// RunSynchronously(source, destination, settings) and be default-constructible; PARAM is deduced
// from the argument.
template <class ALGORITHM, class PARAM>
RENDER Run(PARAM param) {
  // The closure keeps its own copy of the record and is mutable because the algorithm takes a
  // pointer to a non-const record. The copy is shallow: tables that a record merely points at,
  // such as curves, must outlive the closure.
  return [param](CTarnholtImage16& src, CTarnholtImage16& dst) mutable {
    auto algorithm = std::make_unique<ALGORITHM>();  // some hold big tables
    return algorithm->RunSynchronously(&src, &dst, &param);
  };
}

// The method is 0 for fixed, 1 for adaptive, 2 for error diffusion and 3 for halftone, as the rows
// below use it. Settings that a row's method has no label for are passed as 0.
CELL Threshold(int method, int threshold, int level, int size, const std::string& name) {
  CThreshold::_PARAM_ p;
  p.nMethod = method;
  p.nThreshold = threshold;
  p.nLevel = level;
  p.nSize = size;
  return {name, Run<CThreshold>(p)};
}

std::vector<ROW> ThresholdRows() {
  return {
      {"Threshold, fixed",
       {Threshold(0, 30, 0, 0, "threshold 30"), Threshold(0, 50, 0, 0, "threshold 50"),
        Threshold(0, 70, 0, 0, "threshold 70"), Threshold(0, 50, 40, 0, "threshold 50, transition 40")}},
      {"Threshold, adaptive",
       {Threshold(1, 50, 0, 5, "threshold 50, area 5"), Threshold(1, 50, 0, 25, "threshold 50, area 25"),
        Threshold(1, 50, 0, 60, "threshold 50, area 60"),
        Threshold(1, 50, 40, 25, "threshold 50, transition 40, area 25")}},
      {"Threshold, error diffusion", {Threshold(2, 0, 0, 0, "error diffusion")}},
      {"Threshold, halftone", {Threshold(3, 0, 0, 0, "4 x 4 clustered dots")}},
  };
}

// All fills share white as the first colour and opaque black as the second, so the cells differ
// only in type and points.
CELL Fill(int type, Point p0, Point p1, const std::string& name) {
  CGraphicMaker::_PARAM_ p;
  p.nType = type;
  p.pt[0] = p0;
  p.pt[1] = p1;
  p.color[0] = CPixel16(65535, 65535, 65535, 65535);
  p.color[1] = CPixel16(0, 0, 0, 65535);
  return {name, Run<CGraphicMaker>(p)};
}

// This does not go through Run because CVisual takes its settings from its m_Param member and the
// amount as an argument. The steps are -1, 0 or +1 here, and the amount is 50 for all cells. Each
// render makes a new CVisual, so nothing carries over between cells.
CELL Variant(int contrast, int brightness, int red, int green, int blue, const std::string& name) {
  CVisual::_PARAM_ p;
  p.m_nContrast = contrast;
  p.m_nBrightness = brightness;
  p.m_nRed = red;
  p.m_nGreen = green;
  p.m_nBlue = blue;
  return {name, [p](CTarnholtImage16& src, CTarnholtImage16& dst) {
            CVisual visual;
            visual.m_Param = p;
            return visual.GetChangedImage(&src, &dst, 50);
          }};
}

std::vector<ROW> FillAndVariantRows() {
  return {
      {"Graphic fills (the dialog's default points)",
       {Fill(0, {50, 50}, {50, 50}, "solid white"), Fill(1, {50, 0}, {50, 100}, "linear, (50, 0) to (50, 100)"),
        Fill(2, {50, 50}, {100, 100}, "radial, (50, 50) to (100, 100)"),
        Fill(3, {50, 50}, {50, 100}, "mirrored, (50, 50) to (50, 100)")}},
      {"Visual variants, amount 50",
       {Variant(0, -1, 0, 0, 0, "one step darker"), Variant(0, 1, 0, 0, 0, "one step lighter"),
        Variant(1, 0, 0, 0, 0, "one step more contrast"), Variant(0, 0, 1, 0, 0, "one step redder"),
        Variant(0, 0, 0, 0, -1, "one step less blue")}},
  };
}

// Curve tables live as long as the program: the cells point at them.
const std::vector<unsigned short>& Gamma(std::initializer_list<double> exponents) {
  // The closures keep raw pointers into these tables. When the outer vector grows it moves the
  // inner vectors, which leaves their buffers where they were, so pointers from data() stay valid.
  // The returned reference does not: take data() from it before the next call, and never resize a
  // table after that.
  static std::vector<std::vector<unsigned short>> kept;
  std::vector<unsigned short>& tables = kept.emplace_back();
  for (double e : exponents) {
    // One table is appended per exponent, back to back. The place is kept as an index because
    // resize may move the buffer. Gamma({0.8, 1.0, 1.3}) gives 3 * CURVE_ENTRIES values, with the
    // table for 1.3 starting at 2 * CURVE_ENTRIES.
    const size_t at = tables.size();
    tables.resize(at + CURVE_ENTRIES);
    CCurveFactory::MakeCurve(tables.data() + at, CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_GAMMA, e, 0);
  }
  return tables;
}

// Only the address and the total number of entries go into the record, so the tables must stay in
// memory unchanged until the sheet is rendered. The size covers all tables together: CURVE_ENTRIES
// for a single curve and three times that for a curve per channel.
CELL Curve(int channel, const std::vector<unsigned short>& tables, const std::string& name) {
  CCurve::_PARAM_ record;
  record.m_nChannel = channel;
  record.m_nCurveSize = int32_t(tables.size());
  record.m_pwCurve = tables.data();
  return {name, Run<CCurve>(record)};
}

// Neutral hue tables with one table changed over a hue window.
CELL HueCurves(int table, int from, int to, unsigned short value, const std::string& name) {
  // The hue, saturation and lightness tables lie one after the other, and 32768 means no change.
  // They are held by a shared_ptr so that copies of the closure share one block, which lives as
  // long as the last of them.
  auto tables = std::make_shared<std::vector<unsigned short>>(3 * size_t(CURVE_ENTRIES), 32768);
  // The window includes from and excludes to. HueCurves(2, 36000, 48000, 50000) writes entries
  // 36000 to 47999 of the third table. With to above CURVE_ENTRIES the loop would run on into the
  // next table, or past the end for the last one.
  for (int h = from; h < to; ++h) (*tables)[size_t(table) * CURVE_ENTRIES + size_t(h)] = value;
  return {name, [tables](CTarnholtImage16& src, CTarnholtImage16& dst) {
            return CHSBCurve().RunSynchronously(&src, &dst, tables->data());
          }};
}

CColorAdjust::_PARAM_ Adjust(int hue, int saturation, int lightness) {
  CColorAdjust::_PARAM_ p;
  p.m_nHue = hue;
  p.m_nSaturation = saturation;
  p.m_nLightness = lightness;
  return p;
}

// Reset has to come before change, otherwise it would wipe the cell's settings. The callers set
// only the weights they care about and leave the rest to Reset.
CELL Mixer(const std::function<void(CColorMixer::_PARAM_&)>& change, const std::string& name) {
  CColorMixer::_PARAM_ p;
  p.Reset();
  change(p);
  return {name, Run<CColorMixer>(p)};
}

CELL Sharpen(double radius, int amount, const std::string& name) {
  CSharpen::_PARAM_ p;
  p.m_dRadius = radius;
  p.m_nAmount = amount;
  // Each call adds another table to the store in Gamma, which keeps the pointer valid until the
  // cell is rendered.
  p.m_pwResponse = Gamma({1}).data();
  return {name, Run<CSharpen>(p)};
}

std::vector<ROW> ToneRows() {
  // The lightness of 60 is confined to a part of the hue circle: m_bHueRange switches the
  // restriction on, and the four ascending values describe the range. The array copied in must not
  // be longer than m_rgnRange.
  CColorAdjust::_PARAM_ bluesOnly = Adjust(0, 0, 60);
  bluesOnly.m_bHueRange = 1;
  const int range[4] = {34000, 38000, 44000, 48000};
  std::copy(std::begin(range), std::end(range), bluesOnly.m_rgnRange);
  CColorAdjust::_PARAM_ redBalance;
  redBalance.m_bBalance = 1;
  redBalance.m_nRed = 50;
  CColorContrast::_PARAM_ contrast;
  contrast.m_nAmount = 80;
  CBrightnessContrast::_PARAM_ brightness;
  brightness.m_nBrightness = 40;
  brightness.m_nContrast = 30;
  std::vector<unsigned short> sCurve(CURVE_ENTRIES);
  CCurveFactory::MakeCurve(sCurve.data(), CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_SIN, 0.08, 0);
  // The local curve is gone when this function returns, but its cell is rendered later from main.
  // The static copy gives the cell a pointer that lasts.
  static const std::vector<unsigned short> kSCurve = sCurve;
  // In the white-balance and spot-metering cells the pixel's alpha is a setting and not an
  // opacity: automatic and automatic, soft differ only in an alpha of 0 or 1.
  return {
      {"White balance and spot metering",
       {{"automatic", Run<CWhiteBalance>(CPixel16(0, 0, 0, 0))},
        {"automatic, soft", Run<CWhiteBalance>(CPixel16(0, 0, 0, 1))},
        {"towards a warm grey", Run<CWhiteBalance>(CPixel16(36000, 30000, 24000, 7))},
        {"spot metering on a dark spot", Run<CSpotMetering>(CPixel16(9000, 9000, 9000, 1))}}},
      {"Colour adjustment",
       {{"hue +50", Run<CColorAdjust>(Adjust(50, 0, 0))},
        {"saturation -100", Run<CColorAdjust>(Adjust(0, -100, 0))},
        {"only the blues lightened", Run<CColorAdjust>(bluesOnly)}}},
      {"Balance, colour contrast, brightness and contrast",
       {{"balance red +50", Run<CColorAdjust>(redBalance)},
        {"colour contrast 80", Run<CColorContrast>(contrast)},
        {"brightness +40, contrast +30", Run<CBrightnessContrast>(brightness)}}},
      {"Curves",
       {Curve(0, Gamma({0.7}), "one gamma curve for all channels"),
        Curve(1, Gamma({0.8, 1.0, 1.3}), "a curve per channel"), Curve(4, kSCurve, "an S-curve on the luminance")}},
      {"Hue curves",
       {HueCurves(0, 12000, 30000, 32768 + 8000, "greens turned"),
        HueCurves(1, 0, CURVE_ENTRIES, 65535, "saturation doubled"),
        HueCurves(2, 36000, 48000, 50000, "lightness raised on the blues")}},
      {"Channel mixer",
       {Mixer(
            [](CColorMixer::_PARAM_& p) {
              // Each pointer is used as a row of three weights, so the cell depends on the weights
              // for one output following its FromR field directly. All three outputs get the same
              // weights, which makes the result grey, and 30 + 60 + 10 = 100 keeps the overall
              // level.
              for (int32_t* row : {&p.m_nRedFromR, &p.m_nGreenFromR, &p.m_nBlueFromR}) {
                row[0] = 30;
                row[1] = 60;
                row[2] = 10;
              }
            },
            "grey 30 / 60 / 10"),
        Mixer(
            [](CColorMixer::_PARAM_& p) {
              // Red and blue give up their own channel and take all of the other one. The green
              // weights stay as Reset left them.
              p.m_nRedFromR = p.m_nBlueFromB = 0;
              p.m_nRedFromB = p.m_nBlueFromR = 100;
            },
            "red and blue swapped"),
        Mixer(
            [](CColorMixer::_PARAM_& p) {
              p.m_bYUV = 1;
              p.m_nLumFromR = p.m_nLumFromG = 0;
              p.m_nLumFromB = 100;
            },
            "luminance from blue alone")}},
      {"Sharpen",
       {Sharpen(2, 50, "radius 2, amount 50"), Sharpen(7, 100, "radius 7, amount 100"),
        Sharpen(2, -50, "radius 2, amount -50 (softened)")}},
  };
}

// The labels pair the step with a detail figure that falls as the step grows: step 4 is detail
// 100, step 8 is 75 and step 32 is 25.
CELL Sketch(int step, bool colour, int smooth, const std::string& name) {
  CSketchSim::_PARAM_ p;
  p.m_nStep = step;
  p.m_bColor = colour;
  p.m_nSmooth = smooth;
  return {name, Run<CSketchSim>(p)};
}

CELL OldPhoto(bool film, int fade, int grain, int scratch, int corner, CAddSomething::POINT32 centre,
              const std::string& name) {
  CAddSomething::_PARAM_ p;
  p.m_bFilm = film;
  p.m_nFade = fade;
  p.m_nGrain = grain;
  p.m_nScratch = scratch;
  p.m_nDarkCorner = corner;
  p.m_ptCenter = centre;
  return {name, Run<CAddSomething>(p)};
}

// The radius as the dialog gives it: the shorter side times its slider over 300.
CELL Glow(bool highlight, int slider, int amount, int high, int shadow, const std::string& name) {
  CDiffuseFilter::_PARAM_ p;
  p.m_bHighlight = highlight;
  // The cell is wider than high, so its height is the shorter side: slider 30 gives 180 * 30 / 300
  // = 18 and slider 250 gives 150. A change to a cell that is higher than wide would need the
  // width here.
  p.m_dRadius = kCellHeight * slider / 300.0;
  p.m_nAmount = amount;
  p.m_nHighlight = high;
  p.m_nShadow = shadow;
  return {name, Run<CDiffuseFilter>(p)};
}

std::vector<ROW> EffectRows() {
  return {
      {"Sketch",
       {Sketch(8, false, 2, "detail 75 (step 8), smoothing 2"), Sketch(4, false, 2, "detail 100 (step 4)"),
        Sketch(32, false, 5, "detail 25 (step 32), no smoothing"), Sketch(8, true, 2, "step 8 in the photo's colours")}},
      {"Old photo",
       {OldPhoto(false, 60, 20, 30, 50, {50, 50}, "paper: fading 60, grain 20, scratches 30, corners 50"),
        OldPhoto(true, 60, 20, 60, 50, {50, 50}, "film: fading 60, grain 20, scratches 60, corners 50"),
        OldPhoto(false, 0, 0, 0, 100, {0, 0}, "corners 100 around the top-left corner")}},
      {"Diffuse glow",
       {Glow(false, 30, 35, 0, 0, "normal: radius 3.0 %, amount 35"),
        Glow(false, 30, 60, 30, 40, "normal: amount 60, highlight 30, shadow 40"),
        Glow(true, 30, 60, 0, 0, "highlight: radius 3.0 %, amount 60"),
        Glow(true, 250, 100, 50, 0, "highlight: radius 25.0 %, amount 100, highlight 50")}},
  };
}

// A geometry result of any size centred in a cell over a checkerboard that shows its transparent
// parts, shrunk to fit when it is larger than the cell.
RENDER Framed(RENDER render) {
  // The inner render writes to an image of its own, whatever size it chooses, and dst is then
  // created at exactly the cell size, so the paste into the sheet cannot spill into a neighbouring
  // cell.
  return [render](CTarnholtImage16& src, CTarnholtImage16& dst) {
    CTarnholtImage16 out, fit;
    if (!render(src, out)) return false;
    // The 1.0 in the minimum keeps small results at their own size. A result of 480 x 180 gets
    // scale 0.5, becomes 240 x 90 and is placed 45 rows down. The lower limit of 1 below keeps a
    // very thin result from shrinking to nothing.
    const double scale = std::min({1.0, double(kCellWidth) / out.m_nWidth, double(kCellHeight) / out.m_nHeight});
    const int w = std::max(1, int(out.m_nWidth * scale)), h = std::max(1, int(out.m_nHeight * scale));
    if (scale < 1 ? !CImageSize().BilinearResize(&out, &fit, w, h) : !fit.DuplicateFrom(&out)) return false;
    if (!dst.Create(kCellWidth, kCellHeight)) return false;
    const int ox = (int(kCellWidth) - w) / 2, oy = (int(kCellHeight) - h) / 2;
    for (int y = 0; y < int(kCellHeight); ++y)
      for (int x = 0; x < int(kCellWidth); ++x) {
        const uint32_t back = (x / 8 + y / 8) % 2 ? 14000 : 24000;
        // In the margins around the picture these coordinates fall outside fit and can be
        // negative. The checkerboard shows there because such a pixel has to come back with alpha
        // 0.
        const CPixel16 p = fit.GetPixelWithNull(x - ox, y - oy);
        // Blends by straight alpha: alpha 0 gives the checkerboard and 65535 gives the colour
        // itself. The two weights add up to 65535, so the sum is at most 65535 * 65535, which
        // still fits in 32 unsigned bits.
        const auto over = [&](uint32_t c) { return uint16_t((c * p.a + back * (65535u - p.a)) / 65535u); };
        dst.PutPixel(uint32_t(x), uint32_t(y), CPixel16(over(p.r), over(p.g), over(p.b), 65535));
      }
    return true;
  };
}

// The record takes radians: 12 degrees become about 0.2094. The result goes through Framed because
// its size need not be that of the cell.
CELL Turn(double degrees, bool crop, const std::string& name) {
  CRotate::_PARAM_ p;
  p.m_dAngle = degrees * 3.1415926 / 180;  // the dialog's conversion
  p.m_bCrop = crop;
  return {name, Framed(Run<CRotate>(p))};
}

// The labels call the distortion k. Both signs are shown with and without cropping, so that the
// areas the lens leaves empty can be seen against the checkerboard.
CELL Lens(double k, bool crop, const std::string& name) {
  CBarrelDistort::_PARAM_ p;
  p.m_dDistort = k;
  p.m_bCrop = crop;
  return {name, Framed(Run<CBarrelDistort>(p))};
}

// The free transform's corners, in the destination box of the cell's size.
CELL Shape(std::initializer_list<Point> corners, int step, const std::string& name) {
  CShapeTransform::_PARAM_ p;
  // The corners go in the order top left, top right, bottom left, bottom right, as the trapezoid
  // shows, and not around the outline. The list must not hold more points than m_rgptCtrl.
  std::copy(corners.begin(), corners.end(), p.m_rgptCtrl);
  p.m_nDstWidth = kCellWidth;
  p.m_nDstHeight = kCellHeight;
  p.m_nStep = uint8_t(step);
  // Step 1 also passes true as the last argument, for final quality; larger steps pass false for
  // the preview. The lambda is mutable because Transform takes a pointer to its copy of the
  // record.
  return {name, Framed([p](CTarnholtImage16& src, CTarnholtImage16& dst) mutable {
            return CShapeTransform().Transform(&src, &dst, &p, p.m_nStep == 1);
          })};
}

// One dab of the warp brush about (cx, cy): each node takes its colour from further out (strength
// above 0, the content pinches in) or further in (below 0, it swells), fading with the distance.
CELL Warp(double cx, double cy, double strength, const std::string& name) {
  constexpr int kCell = 8;
  // Rounding up and adding one puts nodes on or beyond the right and bottom edges. For 240 x 180
  // with 8-pixel cells that makes 31 x 24 nodes, the last row lying at y = 184.
  const int cols = (int(kCellWidth) + kCell - 1) / kCell + 1, rows = (int(kCellHeight) + kCell - 1) / kCell + 1;
  std::vector<GRID_POINT> grid(size_t(cols * rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // The fade is a Gaussian with a sigma of 30 pixels, so the shift is zero at the centre,
      // grows and then dies away. A node 30 pixels to the right at strength 0.4 gets 30 * 0.4 *
      // 0.607, about 7.3 pixels. Nodes are stored row by row.
      const double x = c * kCell - cx, y = r * kCell - cy, fade = std::exp(-(x * x + y * y) / (2 * 30.0 * 30.0));
      grid[size_t(r * cols + c)] = {x * strength * fade, y * strength * fade};
    }
  return {name, Framed([grid, cols, rows](CTarnholtImage16& src, CTarnholtImage16& dst) {
            // The mesh belongs to the object and not to a settings record, so SetMesh must succeed
            // first and the run gets nullptr for its settings.
            CMeshTransform mesh;
            return mesh.SetMesh(grid.data(), kCell, cols, rows) && mesh.RunSynchronously(&src, &dst, nullptr);
          })};
}

// Narrowed to 70 % width by seam carving, the page of text protected when bProtect.
CELL Carve(bool bProtect, const std::string& name) {
  return {name, [bProtect](CTarnholtImage16& src, CTarnholtImage16& dst) {
            // The mask marks columns 130 to 229 and rows 15 to 169 with 255, which takes in the
            // page, the ramp and the strip between them. It repeats the positions in MakePhoto and
            // must follow them. It is a local variable, which is enough because the run finishes
            // before the lambda returns.
            CChannel8 page;
            if (!page.Create(src.m_nWidth, src.m_nHeight)) return false;
            for (uint32_t y = 0; y < src.m_nHeight; ++y)
              for (uint32_t x = 0; x < src.m_nWidth; ++x) page.Set(x, y, x >= 130 && x < 230 && y >= 15 && y < 170 ? 255 : 0);
            CContentAwareScale::_PARAM_ p;
            // 240 * 7 / 10 = 168, so 72 columns have to go. The protected part is 100 wide and
            // leaves 140 others to take them from. The narrower result is not framed, so the
            // sheet's background shows on its right.
            p.nx = int(src.m_nWidth * 7 / 10);
            p.ny = int(src.m_nHeight);
            p.pProtection = bProtect ? &page : nullptr;
            CContentAwareScale carve;
            return carve.RunSynchronously(&src, &dst, &p);
          }};
}

std::vector<ROW> GeometryRows() {
  return {
      {"Free rotation",
       {Turn(12, false, "12 degrees"), Turn(12, true, "12 degrees, automatic crop"),
        Turn(-30, false, "-30 degrees")}},
      {"Lens distortion",
       {Lens(0.5, false, "k = 0.5"), Lens(0.5, true, "k = 0.5, crop"), Lens(-0.5, false, "k = -0.5"),
        Lens(-0.5, true, "k = -0.5, crop")}},
      {"Shape transform (free transform's corners)",
       {Shape({{50, 10}, {190, 10}, {0, 179}, {239, 179}}, 1, "trapezoid, final quality"),
        Shape({{20, 20}, {220, 5}, {30, 170}, {200, 150}}, 1, "four corners dragged, final quality"),
        Shape({{20, 20}, {220, 5}, {30, 170}, {200, 150}}, 3, "the same, preview at step 3")}},
      {"Content-aware scaling to 70 % width",
       {{"plain resize to 70 % width (bilinear)",
         [](CTarnholtImage16& src, CTarnholtImage16& dst) {
           // Uses the same whole-number width as the carved cells, so all three pictures of the
           // row have equal size and can be compared directly.
           return CImageSize().BilinearResize(&src, &dst, int(src.m_nWidth * 7 / 10), int(src.m_nHeight));
         }},
        Carve(false, "seam carving, nothing protected"), Carve(true, "seam carving, the page and ramp protected")}},
      {"Mesh warp",
       {Warp(120, 90, 0.4, "one dab at the centre: the content pinches in"),
        Warp(50, 40, -0.5, "one dab on the sun: it swells")}},
  };
}

// Exposure counts in tenths of an Ev, so 5 is +0.5 and -10 is -1.0. Temperature is an offset in
// kelvin, and boost and sharpness may be negative. A negative dynamic value is labelled contrast
// and a positive one enhancement.
CELL Film(int exposure, int dynamic, int temperature, int boost, int grain, int sharpness, const std::string& name) {
  CAFilmAdjust::_PARAM_ p;
  p.m_nExposure = exposure;
  p.m_nDynamic = dynamic;
  p.m_nTemperature = temperature;
  p.m_nColorBoost = boost;
  p.m_nGrain = grain;
  p.m_nSharpness = sharpness;
  return {name, Run<CAFilmAdjust>(p)};
}

// Radius and enhance are given only for the HDR cells; the curve and blending cells pass 0 for
// both.
CELL Dynamic(int method, int shadow, int highlight, int radius, int enhance, const std::string& name) {
  CEnhanceDynamic::_PARAM_ p;
  p.m_nMethod = method;
  p.m_nShadow = shadow;
  p.m_nHighlight = highlight;
  p.m_nRadius = radius;
  p.m_nEnhance = enhance;
  return {name, Run<CEnhanceDynamic>(p)};
}

// The channel mix is fixed at 31 + 60 + 9 = 100 for the whole row, so the cells differ only in the
// monochrome share, the strength of the tint and the three tint colours.
CELL Toning(int mono, int tone, CPixel16 shadow, CPixel16 mid, CPixel16 high, const std::string& name) {
  CToneMaker::_PARAM_ p;
  p.m_nR = 31;
  p.m_nG = 60;
  p.m_nB = 9;
  p.m_nMono = mono;
  p.m_nTone = tone;
  p.m_clrShadow = shadow;
  p.m_clrMid = mid;
  p.m_clrHigh = high;
  return {name, Run<CToneMaker>(p)};
}

// The exposure of -1 Ev and the strength of 100 are the same for all cells. The exposure cells
// pass black for both colours, while the tint cell turns m_bExposure off and supplies real ones.
// Equal start and end values, as in 50 to 50, give the hard step.
CELL Graduated(bool exposure, CPixel16 from, CPixel16 to, int angle, int start, int end, const std::string& name) {
  CGradientFilter::_PARAM_ p;
  p.m_bExposure = exposure;
  p.m_dExposure = -1;
  p.m_pixFrom = from;
  p.m_pixTo = to;
  p.m_nStrength = 100;
  p.m_nAngle = angle;
  p.m_nStart = start;
  p.m_nEnd = end;
  return {name, Run<CGradientFilter>(p)};
}

std::vector<ROW> FilmAndToneRows() {
  const CPixel16 grey[3] = {CPixel16(15000, 15000, 15000), CPixel16(0x8000, 0x8000, 0x8000),
                            CPixel16(50000, 50000, 50000)};
  const CPixel16 sepia[3] = {CPixel16(9000, 5500, 3000), CPixel16(40000, 30000, 21000),
                             CPixel16(58000, 54000, 46000)};
  const CPixel16 split[3] = {CPixel16(6000, 9000, 16000), grey[1], CPixel16(60000, 52000, 36000)};
  const CPixel16 black, orange(60000, 30000, 8000), blue(8000, 24000, 60000);
  return {
      {"Film look: exposure, temperature, colour",
       {Film(5, 0, 0, 0, 0, 0, "exposure +0.5 Ev"), Film(-10, 0, 0, 0, 0, 0, "exposure -1.0 Ev"),
        Film(0, 0, 1500, 0, 0, 0, "temperature +1500 K"), Film(0, 0, -1500, 0, 0, 0, "temperature -1500 K"),
        Film(0, 0, 0, 50, 0, 0, "colour boost 50"), Film(0, 0, 0, -50, 0, 0, "colour boost -50")}},
      {"Film look: contrast, dynamic range, sharpness, grain",
       {Film(0, -70, 0, 0, 0, 0, "dynamic -70 (contrast)"), Film(0, 30, 0, 0, 0, 0, "dynamic 30 (enhancement)"),
        Film(0, 0, 0, 0, 0, 50, "sharpness 50"), Film(0, 0, 0, 0, 0, -50, "sharpness -50"),
        Film(0, 0, 0, 0, 100, 0, "grain 100"),
        Film(5, 0, 800, 20, 0, 20, "exposure +0.5 Ev, 800 K, boost 20, sharpness 20")}},
      {"Dynamic-range enhancement",
       {Dynamic(CEnhanceDynamic::METHOD_CURVE, 50, 50, 0, 0, "curve, shadow and highlight 50"),
        Dynamic(CEnhanceDynamic::METHOD_BLENDING, 50, 50, 0, 0, "blending, shadow and highlight 50"),
        Dynamic(CEnhanceDynamic::METHOD_HDR, 50, 50, 10, 50, "single-image HDR, the dialog's start"),
        Dynamic(CEnhanceDynamic::METHOD_HDR, 100, 100, 30, 100, "single-image HDR, 100 and 100, radius 30")}},
      {"Toning (mix 31 / 60 / 9)",
       {Toning(100, 0, grey[0], grey[1], grey[2], "monochrome 100"),
        Toning(100, 60, sepia[0], sepia[1], sepia[2], "monochrome 100, sepia tints 60"),
        Toning(100, 80, split[0], split[1], split[2], "monochrome 100, blue shadows, warm highlights 80"),
        Toning(40, 50, sepia[0], sepia[1], sepia[2], "monochrome 40, sepia tints 50")}},
      {"Graduated filter (strength 100)",
       {Graduated(true, black, black, 0, 20, 80, "exposure -1 Ev, angle 0, 20 to 80"),
        Graduated(true, black, black, 90, 20, 80, "exposure -1 Ev, angle 90, 20 to 80"),
        Graduated(true, black, black, 180, 50, 50, "exposure -1 Ev, angle 180, hard step at 50"),
        Graduated(false, orange, blue, 0, 30, 70, "orange to blue tints, angle 0, 30 to 70")}},
  };
}

// The window is taken from the dialog's own constant, so these cells follow a change of that
// default and vary only in strength.
CDefog::_PARAM_ Defog(int strength) {
  CDefog::_PARAM_ p;
  p.m_nWindow = CDefog::DIALOG_WINDOW;
  p.m_nStrength = strength;
  return p;
}

// The rows use the modes with different inputs: mode 0 gets a fringe colour and no shifts, mode 1
// gets the red and blue shifts and an empty colour.
CPurpleFringe::_PARAM_ Fringe(int mode, int red, int blue, CPixel16 colour) {
  CPurpleFringe::_PARAM_ p;
  p.m_nMode = mode;
  p.m_nRedShift = red;
  p.m_nBlueShift = blue;
  p.m_FringeColor = colour;
  return p;
}

CAdaptiveMaskingContrast::_PARAM_ Contrast(int strength) {
  CAdaptiveMaskingContrast::_PARAM_ p;
  p.m_nStrength = strength;
  return p;
}

std::vector<ROW> RepairRows() {
  return {
      {"Defog and adaptive contrast",
       {{"defog 30", Run<CDefog>(Defog(30))},
        {"defog 60", Run<CDefog>(Defog(60))},
        {"defog 100", Run<CDefog>(Defog(100))},
        {"adaptive contrast 60", Run<CAdaptiveMaskingContrast>(Contrast(60))}}},
      {"Purple-fringe removal",
       {{"fringes of the sky's blue", Run<CPurpleFringe>(Fringe(0, 0, 0, CPixel16(20000, 30000, 60000, 0)))},
        {"fringes of purple", Run<CPurpleFringe>(Fringe(0, 0, 0, CPixel16(20000, 0, 40000, 0)))},
        {"red +100, blue -100, edges desaturated", Run<CPurpleFringe>(Fringe(1, 100, -100, CPixel16()))}}},
  };
}

// The photo with Gaussian noise of sigma 8-bit steps on every channel, the same on every run.
bool AddNoise(const CTarnholtImage16& src, CTarnholtImage16& noisy, double sigma) {
  if (!noisy.DuplicateFrom(&src)) return false;
  std::mt19937 engine(80);
  // One 8-bit step is 65535 / 255 = 257 in 16 bits, so sigma 12 becomes 3084. The clamp below is
  // needed because dark and bright pixels are pushed past the ends of the range, where the cast
  // would wrap black to white. Alpha gets no noise.
  std::normal_distribution<double> noise(0, sigma * 257);
  for (uint32_t i = 0; i < noisy.m_nTotalPixel; ++i)
    for (uint16_t* v : {&noisy.m_pBuffer[i].r, &noisy.m_pBuffer[i].g, &noisy.m_pBuffer[i].b})
      *v = uint16_t(std::clamp(std::lround(*v + noise(engine)), 0L, 65535L));
  return true;
}

CELL Noise(int amount, bool cleanColor, bool colorOnly, const std::string& name) {
  CNoiseReductionNLM::_PARAM_ p;
  p.m_nAmount = amount;
  p.m_bCleanColor = cleanColor;
  p.m_bColorOnly = colorOnly;
  // Every cell makes the noisy photo anew, and the fixed seed in AddNoise gives them all identical
  // noise, so differences in the row come from the settings alone.
  return {name, [p](CTarnholtImage16& src, CTarnholtImage16& dst) mutable {
            CTarnholtImage16 noisy;
            if (!AddNoise(src, noisy, 12)) return false;
            // Amount 0 skips the filter and shows its input, the picture to compare the others
            // with.
            if (p.m_nAmount == 0) return dst.DuplicateFrom(&noisy);
            CNoiseReductionNLM nr;
            return nr.RunSynchronously(&noisy, &dst, &p);
          }};
}

std::vector<ROW> NoiseRows() {
  return {
      {"Noise reduction of noise with sigma 12 (8-bit steps)",
       {Noise(0, false, false, "the noisy photo"), Noise(20, true, false, "amount 20, colour cleaned"),
        Noise(60, true, false, "amount 60, colour cleaned"), Noise(100, true, false, "amount 100, colour cleaned"),
        Noise(60, true, true, "colour only")}},
  };
}

std::vector<ROW> Rows() {
  std::vector<ROW> rows;
  // The order of this list is the order of the rows on the sheet and so decides their numbers in
  // the list file. A new builder must be added here to appear at all, and needs the same signature
  // as the others because they share one pointer type.
  for (auto* part : {ToneRows, FilmAndToneRows, ThresholdRows, FillAndVariantRows, GeometryRows, RepairRows,
                     NoiseRows, EffectRows})
    for (ROW& row : part()) rows.push_back(std::move(row));
  return rows;
}

// Copies a cell to its slot, where slots are 246 pixels apart across and 186 down: column 1 of row
// 0 starts at (252, 6). There is no clipping here, so a cell larger than 240 x 180 would run over
// its neighbours; a smaller one leaves background to its right and below.
void Paste(CTarnholtImage16& sheet, const CTarnholtImage16& cell, uint32_t column, uint32_t row) {
  const uint32_t x0 = kGap + column * (kCellWidth + kGap), y0 = kGap + row * (kCellHeight + kGap);
  for (uint32_t y = 0; y < cell.m_nHeight; ++y)
    for (uint32_t x = 0; x < cell.m_nWidth; ++x) sheet.PutPixel(x0 + x, y0 + y, cell.GetPixel(x, y));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-contact-sheet DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  InitImageCore();
  // The generator is seeded once and not per cell. A cell that draws from it starts where the
  // cells before it left off, so adding or moving such a cell can alter the grain or dither of
  // later ones.
  TarnholtSeed(1);  // the same dither on every run
  CTarnholtImage16 photo;
  const std::vector<ROW> rows = Rows();
  size_t columns = 0;
  // The extra one is the column of the unchanged photo. The longest row has six cells, which makes
  // seven columns and a sheet 6 + 7 * 246 = 1728 pixels wide.
  for (const ROW& row : rows) columns = std::max(columns, row.cells.size() + 1);
  CTarnholtImage16 sheet;
  if (!MakePhoto(photo) || !sheet.Create(uint32_t(kGap + columns * (kCellWidth + kGap)),
                                        uint32_t(kGap + rows.size() * (kCellHeight + kGap)))) {
    std::fprintf(stderr, "velmora-contact-sheet: out of memory\n");
    return 1;
  }
  // Fills the whole sheet with opaque dark grey, which remains visible in the gaps, behind short
  // rows and beside cells smaller than their slot.
  std::fill(sheet.m_pBuffer, sheet.m_pBuffer + sheet.m_nTotalPixel, CPixel16(12000, 12000, 12000, 65535));
  std::string list = "# Contact sheet\n\n![contact sheet](contact-sheet.png)\n\nMade by `velmora-contact-sheet docs` "
                     "(bench/velmora_contact_sheet.cpp) from a generated photo; every row starts with it.\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    list += "\n## Row " + std::to_string(r + 1) + ": " + rows[r].title + "\n\n";
    Paste(sheet, photo, 0, uint32_t(r));
    for (size_t c = 0; c < rows[r].cells.size(); ++c) {
      CTarnholtImage16 result;
      // All cells read the same photo object, passed by non-const reference, so a render function
      // must leave its source unchanged or it would alter every cell after it. The first failure
      // ends the program before either output file is written.
      if (!rows[r].cells[c].render(photo, result)) {
        std::fprintf(stderr, "velmora-contact-sheet: %s failed\n", rows[r].cells[c].name.c_str());
        return 1;
      }
      Paste(sheet, result, uint32_t(c + 1), uint32_t(r));
      // Cells are counted from 1 with the photo as cell 1, so the first rendered cell, c = 0, is
      // listed as cell 2 and pasted into column 1.
      list += "- cell " + std::to_string(c + 2) + ": " + rows[r].cells[c].name + "\n";
    }
  }
  CTarnholtImage8 shown;
  // The sheet is reduced to 8 bits only here, after all the pasting in 16 bits. The picture is
  // saved before the list, so if the list fails afterwards the new picture already stands beside
  // the earlier list.
  if (!sheet.To8Bit(&shown, 1) || !shown.SaveToFile(Utf8ToWide(dir + "/contact-sheet.png").c_str(), false)) {
    std::fprintf(stderr, "velmora-contact-sheet: cannot write %s/contact-sheet.png\n", dir.c_str());
    return 1;
  }
  CSafeFileWriter file;
  // The steps run in this order and stop at the first that fails, so Commit is reached only after
  // the whole text has been written.
  if (!file.Open(dir + "/contact-sheet.md") || !file.Write(list.data(), list.size()) || !file.Commit()) {
    std::fprintf(stderr, "velmora-contact-sheet: cannot write %s/contact-sheet.md\n", dir.c_str());
    return 1;
  }
  return 0;
}
