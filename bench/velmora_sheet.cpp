// velmora-sheet OUT.png
// The contact sheet of the tone and colour tools: a small scene (sky, sun, hills, a hue strip
// and a grey ramp), one row per tool, the scene first and three settings after it:
//   1 white balance: automatic, automatic soft, towards a warm grey; then spot metering on a dark spot
//   2 colour adjustment: hue +50, saturation -100, only the blues lightened
//   3 balance red +50, colour contrast 80, brightness +40 with contrast +30
//   4 curves: one gamma curve for all channels, a curve per channel, an S-curve on the luminance
//   5 hue curves: greens turned, saturation doubled, lightness raised on the blues
//   6 channel mixer: grey 30 / 60 / 10, red and blue swapped, luminance from blue alone
//   7 sharpen: radius 2 amount 50, radius 7 amount 100, radius 2 amount -50 (softened)
// The picture goes under docs/ for a look at every tool at once.
#include <wx/init.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ColorAdjust.h"
#include "ColorMixer.h"
#include "ColorSpace.h"
#include "Curve.h"
#include "CurveFactory.h"
#include "Sharpen.h"
#include "WhiteBalance.h"
#include "WideString.h"

namespace {
constexpr uint32_t kTileW = 192, kTileH = 128, kGap = 4;

int Fail(const std::string& message) {
  std::fprintf(stderr, "velmora-sheet: %s\n", message.c_str());
  return 1;
}

// The scene in 8-bit sRGB, with a slight warm cast for the white balance to find.
CPixel8 Scene(int x, int y) {
  if (y >= int(kTileH) - 12) {  // grey ramp
    const uint8_t v = uint8_t(x * 255 / (kTileW - 1));
    return CPixel8(v, v, v, 255);
  }
  if (y >= int(kTileH) - 24) {  // hue strip
    CPixel16 hsl(uint16_t(x * 65535 / kTileW), 52000, 30000, 65535);
    CColorSpace::HSLToRGB(&hsl, 1);
    return CPixel8(uint8_t(hsl.r >> 8), uint8_t(hsl.g >> 8), uint8_t(hsl.b >> 8), 255);
  }
  const double hill = 70 + 14 * std::sin(x / 23.0) + 8 * std::sin(x / 7.0);
  if (y > hill) return CPixel8(uint8_t(70 + (x * 7) % 20), uint8_t(120 - (y - 70)), 60, 255);
  if (std::hypot(x - 140, y - 30) < 16) return CPixel8(255, 225, 150, 255);
  return CPixel8(uint8_t(90 + y), uint8_t(130 + y / 2), uint8_t(205 - y / 3), 255);
}

using Run = std::function<bool(CTarnholtImage16*, CTarnholtImage16*)>;

template <class ALGORITHM, class PARAM>
Run With(PARAM param) {
  return [param](CTarnholtImage16* src, CTarnholtImage16* dst) mutable {
    auto algorithm = std::make_unique<ALGORITHM>();
    return algorithm->RunSynchronously(src, dst, &param);
  };
}

std::vector<unsigned short> Gamma(std::initializer_list<double> exponents) {
  std::vector<unsigned short> tables;
  for (double e : exponents) {
    const size_t at = tables.size();
    tables.resize(at + CURVE_ENTRIES);
    CCurveFactory::MakeCurve(tables.data() + at, CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_GAMMA, e, 0);
  }
  return tables;
}

Run Curve(int channel, const std::vector<unsigned short>& tables) {
  CCurve::_PARAM_ record;
  record.m_nChannel = channel;
  record.m_nCurveSize = int32_t(tables.size());
  record.m_pwCurve = tables.data();
  return With<CCurve>(record);
}

Run HueCurves(const std::vector<unsigned short>& tables) {
  return [&tables](CTarnholtImage16* src, CTarnholtImage16* dst) {
    return CHSBCurve().RunSynchronously(src, dst, const_cast<unsigned short*>(tables.data()));
  };
}

// Neutral hue tables with one table changed over a hue window.
std::vector<unsigned short> HueTables(int table, int from, int to, unsigned short value) {
  std::vector<unsigned short> tables(3 * size_t(CURVE_ENTRIES), 32768);
  for (int h = from; h < to; ++h) tables[size_t(table) * CURVE_ENTRIES + size_t(h)] = value;
  return tables;
}

CColorAdjust::_PARAM_ Adjust(int hue, int saturation, int lightness) {
  CColorAdjust::_PARAM_ p;
  p.m_nHue = hue;
  p.m_nSaturation = saturation;
  p.m_nLightness = lightness;
  return p;
}

CColorMixer::_PARAM_ Mixer(std::function<void(CColorMixer::_PARAM_&)> change) {
  CColorMixer::_PARAM_ p;
  p.Reset();
  change(p);
  return p;
}

CSharpen::_PARAM_ Sharpen(const std::vector<unsigned short>& response, double radius, int amount) {
  CSharpen::_PARAM_ p;
  p.m_dRadius = radius;
  p.m_nAmount = amount;
  p.m_pwResponse = response.data();
  return p;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: velmora-sheet OUT.png");
  wxInitializer wx;
  InitImageCore();

  CTarnholtImage8 scene8;
  if (!scene8.Create(kTileW, kTileH)) return Fail("out of memory");
  for (uint32_t y = 0; y < kTileH; ++y)
    for (uint32_t x = 0; x < kTileW; ++x) scene8.PutPixel(x, y, Scene(int(x), int(y)));
  CTarnholtImage16 scene;
  if (!scene.From8Bit(&scene8, 1)) return Fail("out of memory");

  const std::vector<unsigned short> all = Gamma({0.7}), perChannel = Gamma({0.8, 1.0, 1.3}), identity = Gamma({1});
  std::vector<unsigned short> sCurve(CURVE_ENTRIES);
  CCurveFactory::MakeCurve(sCurve.data(), CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_SIN, 0.08, 0);
  const std::vector<unsigned short> greens = HueTables(0, 12000, 30000, 32768 + 8000);
  const std::vector<unsigned short> saturated = HueTables(1, 0, CURVE_ENTRIES, 65535);
  const std::vector<unsigned short> blues = HueTables(2, 36000, 48000, 50000);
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

  const std::vector<std::vector<Run>> rows = {
      {With<CWhiteBalance>(CPixel16(0, 0, 0, 0)), With<CWhiteBalance>(CPixel16(0, 0, 0, 1)),
       With<CWhiteBalance>(CPixel16(36000, 30000, 24000, 7)), With<CSpotMetering>(CPixel16(9000, 9000, 9000, 1))},
      {With<CColorAdjust>(Adjust(50, 0, 0)), With<CColorAdjust>(Adjust(0, -100, 0)), With<CColorAdjust>(bluesOnly)},
      {With<CColorAdjust>(redBalance), With<CColorContrast>(contrast), With<CBrightnessContrast>(brightness)},
      {Curve(0, all), Curve(1, perChannel), Curve(4, sCurve)},
      {HueCurves(greens), HueCurves(saturated), HueCurves(blues)},
      {With<CColorMixer>(Mixer([](CColorMixer::_PARAM_& p) {
         for (int32_t* row : {&p.m_nRedFromR, &p.m_nGreenFromR, &p.m_nBlueFromR}) {
           row[0] = 30;
           row[1] = 60;
           row[2] = 10;
         }
       })),
       With<CColorMixer>(Mixer([](CColorMixer::_PARAM_& p) {
         p.m_nRedFromR = p.m_nBlueFromB = 0;
         p.m_nRedFromB = p.m_nBlueFromR = 100;
       })),
       With<CColorMixer>(Mixer([](CColorMixer::_PARAM_& p) {
         p.m_bYUV = 1;
         p.m_nLumFromR = p.m_nLumFromG = 0;
         p.m_nLumFromB = 100;
       }))},
      {With<CSharpen>(Sharpen(identity, 2, 50)), With<CSharpen>(Sharpen(identity, 7, 100)),
       With<CSharpen>(Sharpen(identity, 2, -50))},
  };

  size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size() + 1);
  CTarnholtImage8 sheet;
  const uint32_t width = uint32_t(columns) * (kTileW + kGap) + kGap;
  const uint32_t height = uint32_t(rows.size()) * (kTileH + kGap) + kGap;
  if (!sheet.Create(width, height)) return Fail("out of memory");
  for (uint32_t i = 0; i < sheet.m_nTotalPixel; ++i) sheet.m_pBuffer[i] = CPixel8(40, 42, 46, 255);
  const auto place = [&](const CTarnholtImage16& tile, size_t row, size_t column) {
    CTarnholtImage8 tile8;
    if (!tile.To8Bit(&tile8, 1)) return false;
    const uint32_t left = kGap + uint32_t(column) * (kTileW + kGap), top = kGap + uint32_t(row) * (kTileH + kGap);
    for (uint32_t y = 0; y < kTileH; ++y)
      for (uint32_t x = 0; x < kTileW; ++x) sheet.PutPixel(left + x, top + y, tile8.GetPixel(x, y));
    return true;
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    if (!place(scene, r, 0)) return Fail("out of memory");
    for (size_t c = 0; c < rows[r].size(); ++c) {
      CTarnholtImage16 out;
      if (!rows[r][c](&scene, &out))
        return Fail("row " + std::to_string(r + 1) + " setting " + std::to_string(c + 1) + " failed");
      if (!place(out, r, c + 1)) return Fail("out of memory");
    }
  }
  if (!sheet.SaveToFile(Utf8ToWide(argv[1]).c_str(), false)) return Fail(std::string("cannot write ") + argv[1]);
  return 0;
}
