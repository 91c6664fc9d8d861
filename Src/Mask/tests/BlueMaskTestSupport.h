#pragma once
// What the chroma-key page's and panel's tests share: a soft-edged disc in front of a green
// screen, optionally with the backdrop's green spilled onto the disc's rim, and a page on a
// real algorithm thread that takes picks as the picker posts them.
#include <algorithm>
#include <cmath>
#include <string>

#include "BlueMaskPage.h"
#include "MaskPageTestSupport.h"

constexpr uint32_t kSide = 64;
constexpr double kCentre = 31.5, kRadius = 16, kEdge = 2;
// The backdrops and the object's colour.
const CPixel16 kGreen(9000, 46000, 12000, 65535), kObject(50000, 22000, 30000, 65535), kGrey(30000, 30000, 30000, 65535);

constexpr double kSpillWidth = 4;

// How far inside the disc's edge a pixel lies (negative outside).
inline double RimDepth(uint32_t x, uint32_t y) { return kRadius - std::hypot(x - kCentre, y - kCentre); }

inline double TrueAlpha(uint32_t x, uint32_t y) {
  const double d = std::hypot(x - kCentre, y - kCentre);
  return std::clamp((kRadius + kEdge / 2 - d) / kEdge, 0.0, 1.0);
}

class BlueMaskPageTest : public MaskPageFixture<CBlueMaskPage> {
 protected:
  void SetUp() override {
    MaskPageFixture::SetUp();
    Screen(kGreen);
    StartThread();
  }
  // The object in front of a backdrop of this colour; with spill, the object's rim up to
  // kSpillWidth inside its edge has that much more green.
  void Screen(CPixel16 back, int spill = 0) {
    ASSERT_TRUE(m_source.Create(kSide, kSide));
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const double a = TrueAlpha(x, y);
        const auto mix = [a](int f, int b) { return uint16_t(std::lround(a * f + (1 - a) * b)); };
        const int green = kObject.g + (RimDepth(x, y) <= kSpillWidth ? spill : 0);
        m_source.PutPixel(x, y, CPixel16(mix(kObject.r, back.r), mix(std::min(green, 65535), back.g),
                                         mix(kObject.b, back.b), 65535));
      }
    }
  }
  CBlueMaskPage& Page() { return *m_pPage; }
  size_t Ends() const {
    size_t ends = 0;
    for (const SPRITE_MES& m : wnd.PostedTo(m_pPage, SPM_ALGORITHM_PROGRESS)) ends += m.wParam >= 1000;
    return ends;
  }
  // A pick as the picker posts it, delivered.
  void Pick(Point pt) {
    m_pPage->PostMessage(SPM_COLOR_PICKED, 0, CColorPicker::PackPoint(pt), nullptr);
    wnd.DeliverAll();
  }
  uint16_t Alpha(uint32_t x, uint32_t y) { return Page().m_Doc.m_Image.GetPixel(x, y).a; }
  std::string Kinds() const {
    std::string kinds;
    for (const CMaskHistory::INDEX& step : m_pPage->m_History.m_rgIndex) kinds += std::to_string(step.nType) + " ";
    return kinds;
  }
};
