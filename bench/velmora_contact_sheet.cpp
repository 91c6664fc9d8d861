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
#include <string>
#include <vector>

#include "AddSomething.h"
#include "ColorAdjust.h"
#include "ColorMixer.h"
#include "ColorSpace.h"
#include "Curve.h"
#include "CurveFactory.h"
#include "DiffuseFilter.h"
#include "GraphicMaker.h"
#include "SafeFile.h"
#include "Sharpen.h"
#include "SketchSim.h"
#include "TarnholtRandom.h"
#include "Threshold.h"
#include "Visual.h"
#include "WhiteBalance.h"
#include "WideString.h"

namespace {

constexpr uint32_t kCellWidth = 240, kCellHeight = 180, kGap = 6;

using RENDER = std::function<bool(CTarnholtImage16& src, CTarnholtImage16& dst)>;

struct CELL {
  std::string name;
  RENDER render;
};

struct ROW {
  std::string title;
  std::vector<CELL> cells;
};

uint16_t Linear(double srgb) { return uint16_t(std::lround(CColorSpace::GammaToLine(srgb) * 65535)); }

// Sky, sun and hill on the left; on the right a page lit from one side with lines of "text"
// and a grey ramp below it, so that the black-and-white methods show how they treat shading.
bool MakePhoto(CTarnholtImage16& photo) {
  if (!photo.Create(kCellWidth, kCellHeight)) return false;
  for (uint32_t y = 0; y < kCellHeight; ++y)
    for (uint32_t x = 0; x < kCellWidth; ++x) {
      const double u = x / double(kCellWidth), v = y / double(kCellHeight);
      double r = 0.45 + 0.3 * v, g = 0.6 + 0.25 * v, b = 0.95;
      if (std::hypot(x - 50.0, y - 40.0) < 18) r = 1, g = 0.9, b = 0.5;
      if (y > 110 + 25 * std::sin(x / 30.0)) r = 0.2 + 0.2 * v, g = 0.45 + 0.2 * u, b = 0.15;
      if (x >= 130 && x < 230 && y >= 15 && y < 135) {
        const double paper = 0.95 - 0.55 * (x - 130) / 100.0;
        const bool ink = (y - 25) % 14 < 4 && y < 125 && (x * 7 + y / 14 * 13) % 23 < 17;
        r = g = b = ink ? paper * 0.35 : paper;
      }
      if (x >= 130 && x < 230 && y >= 145 && y < 170) r = g = b = (x - 130) / 100.0;
      photo.PutPixel(x, y, CPixel16(Linear(r), Linear(g), Linear(b), 65535));
    }
  return true;
}

template <class ALGORITHM, class PARAM>
RENDER Run(PARAM param) {
  return [param](CTarnholtImage16& src, CTarnholtImage16& dst) mutable {
    auto algorithm = std::make_unique<ALGORITHM>();  // some hold big tables
    return algorithm->RunSynchronously(&src, &dst, &param);
  };
}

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

CELL Fill(int type, Point p0, Point p1, const std::string& name) {
  CGraphicMaker::_PARAM_ p;
  p.nType = type;
  p.pt[0] = p0;
  p.pt[1] = p1;
  p.color[0] = CPixel16(65535, 65535, 65535, 65535);
  p.color[1] = CPixel16(0, 0, 0, 65535);
  return {name, Run<CGraphicMaker>(p)};
}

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
  static std::vector<std::vector<unsigned short>> kept;
  std::vector<unsigned short>& tables = kept.emplace_back();
  for (double e : exponents) {
    const size_t at = tables.size();
    tables.resize(at + CURVE_ENTRIES);
    CCurveFactory::MakeCurve(tables.data() + at, CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_GAMMA, e, 0);
  }
  return tables;
}

CELL Curve(int channel, const std::vector<unsigned short>& tables, const std::string& name) {
  CCurve::_PARAM_ record;
  record.m_nChannel = channel;
  record.m_nCurveSize = int32_t(tables.size());
  record.m_pwCurve = tables.data();
  return {name, Run<CCurve>(record)};
}

// Neutral hue tables with one table changed over a hue window.
CELL HueCurves(int table, int from, int to, unsigned short value, const std::string& name) {
  auto tables = std::make_shared<std::vector<unsigned short>>(3 * size_t(CURVE_ENTRIES), 32768);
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
  p.m_pwResponse = Gamma({1}).data();
  return {name, Run<CSharpen>(p)};
}

std::vector<ROW> ToneRows() {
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
  static const std::vector<unsigned short> kSCurve = sCurve;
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
              for (int32_t* row : {&p.m_nRedFromR, &p.m_nGreenFromR, &p.m_nBlueFromR}) {
                row[0] = 30;
                row[1] = 60;
                row[2] = 10;
              }
            },
            "grey 30 / 60 / 10"),
        Mixer(
            [](CColorMixer::_PARAM_& p) {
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

std::vector<ROW> Rows() {
  std::vector<ROW> rows;
  for (auto* part : {ToneRows, ThresholdRows, FillAndVariantRows, EffectRows})
    for (ROW& row : part()) rows.push_back(std::move(row));
  return rows;
}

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
  TarnholtSeed(1);  // the same dither on every run
  CTarnholtImage16 photo;
  const std::vector<ROW> rows = Rows();
  size_t columns = 0;
  for (const ROW& row : rows) columns = std::max(columns, row.cells.size() + 1);
  CTarnholtImage16 sheet;
  if (!MakePhoto(photo) || !sheet.Create(uint32_t(kGap + columns * (kCellWidth + kGap)),
                                        uint32_t(kGap + rows.size() * (kCellHeight + kGap)))) {
    std::fprintf(stderr, "velmora-contact-sheet: out of memory\n");
    return 1;
  }
  std::fill(sheet.m_pBuffer, sheet.m_pBuffer + sheet.m_nTotalPixel, CPixel16(12000, 12000, 12000, 65535));
  std::string list = "# Contact sheet\n\n![contact sheet](contact-sheet.png)\n\nMade by `velmora-contact-sheet docs` "
                     "(bench/velmora_contact_sheet.cpp) from a generated photo; every row starts with it.\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    list += "\n## Row " + std::to_string(r + 1) + ": " + rows[r].title + "\n\n";
    Paste(sheet, photo, 0, uint32_t(r));
    for (size_t c = 0; c < rows[r].cells.size(); ++c) {
      CTarnholtImage16 result;
      if (!rows[r].cells[c].render(photo, result)) {
        std::fprintf(stderr, "velmora-contact-sheet: %s failed\n", rows[r].cells[c].name.c_str());
        return 1;
      }
      Paste(sheet, result, uint32_t(c + 1), uint32_t(r));
      list += "- cell " + std::to_string(c + 2) + ": " + rows[r].cells[c].name + "\n";
    }
  }
  CTarnholtImage8 shown;
  if (!sheet.To8Bit(&shown, 1) || !shown.SaveToFile(Utf8ToWide(dir + "/contact-sheet.png").c_str(), false)) {
    std::fprintf(stderr, "velmora-contact-sheet: cannot write %s/contact-sheet.png\n", dir.c_str());
    return 1;
  }
  CSafeFileWriter file;
  if (!file.Open(dir + "/contact-sheet.md") || !file.Write(list.data(), list.size()) || !file.Commit()) {
    std::fprintf(stderr, "velmora-contact-sheet: cannot write %s/contact-sheet.md\n", dir.c_str());
    return 1;
  }
  return 0;
}
