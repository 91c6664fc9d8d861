#include "ImageInpainting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "AlgorithmThread.h"
#include "ChannelOP.h"
#include "support/FakeHost.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

using Texture = std::function<CPixel16(int, int)>;

const CPixel16 kMagenta(65535, 0, 65535);  // what the hole holds before the fill
const CPixel16 kBlack(0, 0, 0, 65535);
const CPixel16 kLight(52000, 47000, 30000);
const CPixel16 kDark(9000, 14000, 21000);

CPixel16 Stripes(int x, int) { return x % 8 < 4 ? kLight : kDark; }
CPixel16 Checks(int x, int y) { return (x / 6 + y / 6) % 2 ? kLight : kDark; }
// Bricks 16 x 8 with a one-pixel mortar line, every other course shifted by half a brick.
CPixel16 Bricks(int x, int y) {
  const bool mortar = y % 8 == 0 || (x + (y / 8 % 2) * 8) % 16 == 0;
  return mortar ? kLight : kDark;
}
CPixel16 Gradient(int x, int y) { return CPixel16(uint16_t(20000 + 40 * x), uint16_t(24000 + 30 * y), uint16_t(30000 - 20 * x)); }

// A rectangular hole; right and bottom exclusive.
struct Hole {
  int left, top, right, bottom;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The photo with magenta where the hole is, and the mask of the hole.
struct Scene {
  int w, h;
  Texture truth;
  CTarnholtImage16 source;
  wxSharedPtr<CChannel8> mask;

  Scene(int width, int height, Texture t, const std::function<int(int, int)>& maskValue) : w(width), h(height), truth(t) {
    mask = MakeMask(uint32_t(w), uint32_t(h), maskValue);
    Fill(source, uint32_t(w), uint32_t(h), [&](int x, int y) { return mask->Get(uint32_t(x), uint32_t(y)) >= 128 ? kMagenta : truth(x, y); });
  }
  Scene(int width, int height, Texture t, Hole hole)
      : Scene(width, height, t, [hole](int x, int y) { return hole.Contains(x, y) ? 255 : 0; }) {}

  bool Run(CTarnholtImage16* pDst, int radius, bool extension = false, bool feather = false) {
    INPAINT_PARAM param;
    param.m_pMask = mask.get();
    param.m_nRadius = radius;
    param.m_bIgnoreBlank = extension;
    param.m_bFeather = feather;
    CImageInpainting inpainting;
    return inpainting.RunSynchronously(&source, pDst, &param);
  }

  // Mean absolute colour error per channel over the hole, against the true pixels.
  double HoleError(const CTarnholtImage16& filled) const {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (mask->Get(uint32_t(x), uint32_t(y)) < 128) continue;
        const CPixel16 a = filled.GetPixel(uint32_t(x), uint32_t(y)), b = truth(x, y);
        sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        n += 3;
      }
    }
    return n ? sum / n : 0;
  }
};

bool SamePlane(const CChannel8& a, const CChannel8& b) {
  return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
         std::memcmp(a.m_pBuffer, b.m_pBuffer, a.m_nBufferSize) == 0;
}

// Records that must fail leave the destination and the caller's mask as they were.
TEST(ImageInpaintingTest, RefusesBadInputBeforeWritingAnything) {
  Scene scene(48, 48, Checks, Hole{20, 20, 28, 28});
  wxSharedPtr<CChannel8> narrow = MakeMask(47, 48, [](int x, int) { return x > 20 && x < 26 ? 255 : 0; });
  // 17 x 48 pixels of 48 x 48 is just over a third.
  wxSharedPtr<CChannel8> third = MakeMask(48, 48, [](int x, int y) { return x < 16 || (x == 16 && y == 0) ? 255 : 0; });
  struct Case {
    const char* name;
    CChannel8* mask;
    int radius;
  } cases[] = {
      {"no mask", nullptr, 8},          {"radius 0", scene.mask.get(), 0},  {"radius -3", scene.mask.get(), -3},
      {"huge radius", scene.mask.get(), CImageInpainting::MAX_RADIUS + 1},  {"other size", narrow.get(), 8},
      {"over a third", third.get(), 8},
  };
  for (const Case& c : cases) {
    CTarnholtImage16 destination;
    Fill(destination, 3, 2, [](int, int) { return kDark; });
    CChannel8 before;
    if (c.mask) {
      ASSERT_TRUE(before.DuplicateFrom(c.mask));
    }
    INPAINT_PARAM param;
    param.m_pMask = c.mask;
    param.m_nRadius = c.radius;
    param.m_bFeather = 1;
    CImageInpainting inpainting;
    EXPECT_FALSE(inpainting.RunSynchronously(&scene.source, &destination, &param)) << c.name;
    EXPECT_EQ(destination.m_nWidth, 3u) << c.name;
    EXPECT_EQ(destination.GetPixel(2, 1), kDark) << c.name;
    if (c.mask) {
      EXPECT_TRUE(SamePlane(before, *c.mask)) << c.name;
    }
  }
  CImageInpainting noRecord;
  CTarnholtImage16 destination;
  EXPECT_FALSE(noRecord.RunSynchronously(&scene.source, &destination, nullptr));
}

// At most a third may be masked outside extension mode; extension mode takes any share.
TEST(ImageInpaintingTest, MaskedShare) {
  struct Case {
    int columns;  // masked columns of 48
    bool extension;
    bool ok;
  } cases[] = {{16, false, true}, {17, false, false}, {17, true, true}, {40, true, true}};
  for (const Case& c : cases) {
    // Masked columns from the top to the bottom: a third is 16 columns.
    Scene scene(48, 48, Stripes, Hole{8, 0, 8 + c.columns, 48});
    CTarnholtImage16 filled;
    EXPECT_EQ(scene.Run(&filled, 8, c.extension), c.ok) << c.columns << " " << c.extension;
  }
}

TEST(ImageInpaintingTest, AnEmptyMaskGivesAnExactCopy) {
  for (bool extension : {false, true}) {
    Scene scene(40, 30, Gradient, [](int, int) { return 0; });
    CTarnholtImage16 filled;
    ASSERT_TRUE(scene.Run(&filled, 8, extension));
    EXPECT_TRUE(SameImage(filled, scene.source)) << extension;
  }
}

// Mask bytes 1..127 are known: they may be blended into but are never filled, so without a
// byte of 128 or more nothing changes, and extension mode blackens none of them.
TEST(ImageInpaintingTest, SoftMaskBytesAreNeverHoles) {
  for (bool extension : {false, true}) {
    Scene scene(64, 64, Checks, [](int x, int y) {
      const int d = std::max(std::abs(x - 32), std::abs(y - 32));
      return d < 10 ? 127 : d < 14 ? 1 : 0;
    });
    CTarnholtImage16 filled;
    ASSERT_TRUE(scene.Run(&filled, 8, extension));
    EXPECT_TRUE(SameImage(filled, scene.source)) << extension;
  }
  // Around a real hole, a soft ring may change but bytes of 0 never do.
  Scene scene(64, 64, Checks, [](int x, int y) {
    const int d = std::max(std::abs(x - 32), std::abs(y - 32));
    return d < 6 ? 255 : d < 10 ? 100 : 0;
  });
  CTarnholtImage16 filled;
  ASSERT_TRUE(scene.Run(&filled, 8));
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint8_t m = scene.mask->Get(uint32_t(x), uint32_t(y));
      const CPixel16 p = filled.GetPixel(uint32_t(x), uint32_t(y));
      if (m == 0) {
        ASSERT_EQ(p, scene.source.GetPixel(uint32_t(x), uint32_t(y)));
      } else if (m == 255) {
        ASSERT_NE(p, kMagenta);
      }
    }
  }
}

// Holes at or near the image edge are filled through a canvas: no magenta is left,
// the unmasked pixels and the source stay as they were. At R = 4 a hole two pixels from the
// edge passes the border test of the raw margin but not the clamped one.
TEST(ImageInpaintingTest, FillsHolesAtTheEdge) {
  struct Case {
    int radius;
    Hole hole;
  } cases[] = {
      {4, {0, 20, 6, 30}},    {4, {2, 20, 8, 30}},     {4, {30, 2, 40, 9}},   {8, {0, 0, 10, 10}},
      {8, {50, 54, 64, 64}},  {32, {20, 0, 36, 12}},   {32, {0, 24, 10, 40}},
  };
  for (const Case& c : cases) {
    Scene scene(64, 64, Bricks, c.hole);
    CTarnholtImage16 original;
    ASSERT_TRUE(original.DuplicateFrom(&scene.source));
    CTarnholtImage16 filled;
    const std::string name = "R " + std::to_string(c.radius) + " at " + std::to_string(c.hole.left) + "," +
                             std::to_string(c.hole.top);
    ASSERT_TRUE(scene.Run(&filled, c.radius)) << name;
    ASSERT_EQ(filled.m_nWidth, 64u) << name;
    ASSERT_EQ(filled.m_nHeight, 64u) << name;
    EXPECT_TRUE(SameImage(original, scene.source)) << name;
    int magenta = 0, changed = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const CPixel16 p = filled.GetPixel(uint32_t(x), uint32_t(y));
        if (c.hole.Contains(x, y)) {
          magenta += p == kMagenta;
        } else {
          changed += !(p == scene.source.GetPixel(uint32_t(x), uint32_t(y)));
        }
      }
    }
    EXPECT_EQ(magenta, 0) << name;
    EXPECT_EQ(changed, 0) << name;
  }
}

// Only picture pixels are sources: a hole at a corner or an edge takes nothing from the
// canvas's black margin, with or without feathering, at the small and the large radii.
TEST(ImageInpaintingTest, AHoleAtACornerTakesNoBlackFromTheCanvas) {
  struct Case {
    int radius;
    Hole hole;
    bool feather;
  } cases[] = {
      {16, {0, 0, 24, 24}, false},      {32, {0, 0, 30, 30}, false},    {16, {136, 136, 160, 160}, true},
      {32, {130, 0, 160, 30}, true},    {8, {0, 70, 10, 90}, false},
  };
  for (const Case& c : cases) {
    Scene scene(160, 160, Bricks, c.hole);
    CTarnholtImage16 filled;
    const std::string name = "R " + std::to_string(c.radius) + " at " + std::to_string(c.hole.left) + "," +
                             std::to_string(c.hole.top);
    ASSERT_TRUE(scene.Run(&filled, c.radius, false, c.feather)) << name;
    int dark = 0;
    for (int y = c.hole.top; y < c.hole.bottom; ++y) {
      for (int x = c.hole.left; x < c.hole.right; ++x) {
        const CPixel16 p = filled.GetPixel(uint32_t(x), uint32_t(y));
        dark += std::max({p.r, p.g, p.b}) < 8000;
      }
    }
    EXPECT_EQ(dark, 0) << name;
  }
}

// Every hole pixel is replaced in full: a pixel that only a block's soft margin reached stays to
// be filled, so none keeps part of what the hole held. On a two-tone texture every filled pixel
// then lies between the two tones; magenta left in it would pull it off that line.
TEST(ImageInpaintingTest, NoHolePixelKeepsWhatTheHoleHeld) {
  const int centres[][2] = {{40, 40}, {75, 52}, {120, 38}, {160, 70}, {52, 120}, {100, 110}, {150, 150}, {60, 165}};
  for (int radius : {8, 16, 32}) {
    Scene scene(200, 200, Checks, [&](int x, int y) {
      for (const auto& c : centres) {
        if ((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) <= 121) return 255;
      }
      return 0;
    });
    CTarnholtImage16 filled;
    ASSERT_TRUE(scene.Run(&filled, radius)) << radius;
    int off = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (scene.mask->Get(uint32_t(x), uint32_t(y)) < 128) continue;
        const CPixel16 p = filled.GetPixel(uint32_t(x), uint32_t(y));
        const double t = double(p.r - kDark.r) / (kLight.r - kDark.r);
        const double g = kDark.g + t * (kLight.g - kDark.g), b = kDark.b + t * (kLight.b - kDark.b);
        off += t < -0.01 || t > 1.01 || std::abs(p.g - g) > 300 || std::abs(p.b - b) > 300;
      }
    }
    EXPECT_EQ(off, 0) << radius;
  }
}

// The source may be the destination itself, on the direct path and through the canvas.
TEST(ImageInpaintingTest, FillsInPlaceAsIntoACopy) {
  for (Hole hole : {Hole{24, 24, 36, 36}, Hole{0, 24, 8, 36}}) {
    Scene scene(64, 64, Checks, hole);
    CTarnholtImage16 copy;
    ASSERT_TRUE(scene.Run(&copy, 8));
    ASSERT_TRUE(scene.Run(&scene.source, 8));
    EXPECT_TRUE(SameImage(copy, scene.source)) << hole.left;
  }
}

// Each block's search goes in strips of candidate rows on the helper pool, and the per-pixel
// set-up, the copy and the reduced picture in bands: the fill is the one of a search in one
// piece, at full size and through both reduced stages, in extension mode too, on an odd-sized
// picture.
TEST(ImageInpaintingTest, StripsAndBandsGiveTheFillOfOnePiece) {
  for (int radius : {8, 14, 25}) {
    for (bool extension : {false, true}) {
      Scene scene(157, 131, [](int x, int y) { return (x / 9 + y / 7) % 3 ? Bricks(x, y) : Gradient(x, y); },
                  [](int x, int y) { return (x - 70) * (x - 70) + (y - 60) * (y - 60) < 22 * 22 ? 255 : 0; });
      CTarnholtImage16 one;
      ASSERT_TRUE(scene.Run(&one, radius, extension)) << radius;
      PoolScope pool(3);
      for (int rows : {1, 7}) {
        CAlgorithm::ForceBandHeightForTest(rows);
        CTarnholtImage16 many;
        ASSERT_TRUE(scene.Run(&many, radius, extension)) << radius;
        EXPECT_TRUE(SameImage(many, one)) << "radius " << radius << ", extension " << extension << ", rows " << rows;
      }
    }
  }
}

// The fill of a small picture with scattered holes, pinned by a hash of its pixels at a radius
// of each search stage (full size, reduced by 2 and by 3), so a faster fill must give exactly
// these pixels.
TEST(ImageInpaintingTest, AScatteredFillKeepsItsPixels) {
  const auto holes = [](int x, int y) {
    const int a = (x - 40) * (x - 40) + (y - 35) * (y - 35), b = (x - 120) * (x - 120) + (y - 60) * (y - 60);
    return a < 15 * 15 || b < 11 * 11 || (x > 70 && x < 90 && y > 10 && y < 18) ? 255 : 0;
  };
  const struct {
    int radius;
    uint64_t fnv;
  } kCases[] = {{6, 13533465115936122129ull}, {14, 8752621556817723837ull}, {25, 1931088685681500035ull}};
  for (const auto& c : kCases) {
    Scene scene(167, 97, [](int x, int y) { return (x / 13 + y / 7) % 3 ? Bricks(x, y) : Gradient(x, y); }, holes);
    CTarnholtImage16 filled;
    ASSERT_TRUE(scene.Run(&filled, c.radius)) << c.radius;
    uint64_t fnv = 14695981039346656037ull;
    for (uint32_t i = 0; i < filled.m_nTotalPixel; ++i) {
      const CPixel16 p = filled.m_pBuffer[i];
      for (uint16_t v : {p.r, p.g, p.b, p.a}) fnv = (fnv ^ v) * 1099511628211ull;
    }
    EXPECT_EQ(fnv, c.fnv) << "radius " << c.radius;
  }
}

// With helpers, blocks far enough apart are filled at once, each after the blocks before it
// within its reach: holes scattered over the picture, some near enough to share a search area
// and some not, and one near the edge, give the fill of one block at a time, at full size and
// through both reduced stages, in extension mode too.
TEST(ImageInpaintingTest, BlocksSearchedAtOnceGiveTheFillOfOneAtATime) {
  const struct {
    int x, y, r;
  } kHoles[] = {{40, 40, 14}, {75, 48, 9}, {190, 60, 18}, {300, 45, 12}, {60, 170, 16},
                {150, 150, 20}, {178, 188, 8}, {280, 180, 15}, {330, 120, 10}, {12, 110, 7}};
  const auto holes = [&kHoles](int x, int y) {
    return std::any_of(std::begin(kHoles), std::end(kHoles),
                       [x, y](const auto& c) { return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) < c.r * c.r; })
               ? 255
               : 0;
  };
  for (int radius : {4, 8, 14, 25}) {
    for (bool extension : {false, true}) {
      Scene scene(353, 227, [](int x, int y) { return (x / 11 + y / 9) % 3 ? Bricks(x, y) : Gradient(x, y); }, holes);
      CTarnholtImage16 one;
      ASSERT_TRUE(scene.Run(&one, radius, extension)) << radius;
      PoolScope pool(3);
      CTarnholtImage16 many;
      ASSERT_TRUE(scene.Run(&many, radius, extension)) << radius;
      EXPECT_TRUE(SameImage(many, one)) << "radius " << radius << ", extension " << extension;
    }
  }
}

// In extension mode only blocks across the mask's soft edge are filled; the inside of a large
// object becomes opaque black and the surroundings stay.
TEST(ImageInpaintingTest, ExtensionModeBlackensWhatNoBlockReached) {
  Scene scene(160, 160, Checks, [](int x, int y) { return (x - 80) * (x - 80) + (y - 80) * (y - 80) < 50 * 50 ? 255 : 0; });
  CTarnholtImage16 filled;
  ASSERT_TRUE(scene.Run(&filled, 8, true));
  int black = 0, centre = 0, filledNearEdge = 0;
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 160; ++x) {
      const double d = std::hypot(x - 80, y - 80);
      const CPixel16 p = filled.GetPixel(uint32_t(x), uint32_t(y));
      if (d >= 50) {
        ASSERT_EQ(p, scene.source.GetPixel(uint32_t(x), uint32_t(y))) << x << "," << y;
      } else if (d < 20) {
        ++centre;
        black += p == kBlack;
      } else if (d > 47) {
        filledNearEdge += !(p == kBlack) && !(p == kMagenta);
      }
    }
  }
  EXPECT_EQ(black, centre);
  EXPECT_GT(filledNearEdge, 500);
}

// With feathering the caller's mask holds the feathered mask afterwards, on the direct path and
// through the canvas (whose zero margin the feathering sees).
TEST(ImageInpaintingTest, FeatheringWritesTheMaskBack) {
  struct Case {
    int radius;
    Hole hole;
    int canvasMargin;  // 0 on the direct path
  } cases[] = {{32, {52, 52, 76, 76}, 0}, {8, {60, 60, 70, 70}, 0}, {8, {0, 40, 12, 52}, 8}};
  for (const Case& c : cases) {
    Scene scene(128, 128, Checks, c.hole);
    const int margin = std::clamp(c.radius / 5, 2, 8);
    const int m = c.canvasMargin;
    wxSharedPtr<CChannel8> padded = MakeMask(uint32_t(128 + 2 * m), uint32_t(128 + 2 * m), [&](int x, int y) {
      return x >= m && y >= m && x < 128 + m && y < 128 + m ? scene.mask->Get(uint32_t(x - m), uint32_t(y - m)) : 0;
    });
    CChannel8 feathered;
    ASSERT_TRUE(CChannelOP::Feather(padded.get(), &feathered, margin / 4.0));
    wxSharedPtr<CChannel8> expected = MakeMask(128, 128, [&](int x, int y) { return feathered.Get(uint32_t(x + m), uint32_t(y + m)); });
    CTarnholtImage16 filled;
    ASSERT_TRUE(scene.Run(&filled, c.radius, false, true)) << c.radius;
    EXPECT_TRUE(SamePlane(*expected, *scene.mask)) << c.radius << " " << m;
    EXPECT_FALSE(SamePlane(*padded, *scene.mask)) << "the feathering changed nothing";
  }
}

// The reduced search starts at R = 12, with a reduction of 3 above 24.
TEST(ImageInpaintingTest, CoarseStageByRadius) {
  const std::pair<int, int> cases[] = {{11, 1}, {12, 2}, {24, 2}, {25, 3}};
  for (auto [radius, scale] : cases) {
    Scene scene(128, 128, Checks, Hole{54, 54, 74, 74});
    INPAINT_PARAM param;
    param.m_pMask = scene.mask.get();
    param.m_nRadius = radius;
    CImageInpainting inpainting;
    CTarnholtImage16 filled;
    ASSERT_TRUE(inpainting.RunSynchronously(&scene.source, &filled, &param)) << radius;
    EXPECT_EQ(inpainting.m_nCoarseScale, scale) << radius;
    EXPECT_EQ(inpainting.m_bmpCoarse.m_nWidth, scale > 1 ? 128u / uint32_t(scale) : 0u) << radius;
  }
}

// The fill continues periodic textures rather than smearing them. The bounds (mean error in
// 16-bit units) come from the first honest run; a smeared fill of these two-tone textures
// errs by about 20000. At R = 8 one brick joint lands a pixel off.
TEST(ImageInpaintingTest, ContinuesPeriodicTextures) {
  struct Case {
    const char* name;
    Texture texture;
    int radius;
    double bound;
  } cases[] = {
      {"stripes R 8", Stripes, 8, 1}, {"stripes R 16", Stripes, 16, 1}, {"checks R 8", Checks, 8, 1},
      {"checks R 16", Checks, 16, 1}, {"bricks R 8", Bricks, 8, 2600},  {"bricks R 16", Bricks, 16, 1},
  };
  for (const Case& c : cases) {
    Scene scene(112, 112, c.texture, Hole{44, 46, 68, 66});
    CTarnholtImage16 filled;
    ASSERT_TRUE(scene.Run(&filled, c.radius)) << c.name;
    EXPECT_LE(scene.HoleError(filled), c.bound) << c.name;
  }
}

// A gradient hole has no exact source: the patches come from elsewhere on the ramp, but the
// soft paste must leave no visible steps. The bounds come from the first honest run (errors
// of 114 and 156, steps up to 557, where the ramp steps 40 a pixel).
TEST(ImageInpaintingTest, AGradientHoleStaysSmooth) {
  for (int radius : {8, 16}) {
    Scene scene(112, 112, Gradient, [](int x, int y) { return (x - 56) * (x - 56) + (y - 56) * (y - 56) < 14 * 14 ? 255 : 0; });
    CTarnholtImage16 filled;
    ASSERT_TRUE(scene.Run(&filled, radius));
    int worst = 0;
    for (int y = 38; y < 74; ++y) {
      for (int x = 38; x < 74; ++x) {
        const CPixel16 p = filled.GetPixel(uint32_t(x), uint32_t(y));
        const CPixel16 right = filled.GetPixel(uint32_t(x + 1), uint32_t(y)), below = filled.GetPixel(uint32_t(x), uint32_t(y + 1));
        for (CPixel16 q : {right, below}) worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      }
    }
    EXPECT_LE(worst, 700) << radius;
    EXPECT_LE(scene.HoleError(filled), 200) << radius;
  }
}

TEST(ImageInpaintingTest, DecideBestRadiusGrowsWithTheArea) {
  const int size = 400;
  const auto disc = [](int r) {
    return [r](int x, int y) { return (x - 200) * (x - 200) + (y - 200) * (y - 200) <= r * r ? 255 : 0; };
  };
  wxSharedPtr<CChannel8> line = MakeMask(size, size, [](int x, int y) { return y == 200 && x > 20 && x < 380 ? 255 : 0; });
  wxSharedPtr<CChannel8> empty = MakeMask(size, size, [](int, int) { return 0; });
  wxSharedPtr<CChannel8> soft = MakeMask(size, size, [](int, int) { return 127; });
  EXPECT_EQ(CImageInpainting::DecideBestRadius(line.get()), 8);
  EXPECT_EQ(CImageInpainting::DecideBestRadius(empty.get()), 8);
  EXPECT_EQ(CImageInpainting::DecideBestRadius(soft.get()), 8);  // below 128 is not masked
  int previous = 8;
  for (int r : {10, 25, 60, 150}) {
    wxSharedPtr<CChannel8> blob = MakeMask(size, size, disc(r));
    const int radius = CImageInpainting::DecideBestRadius(blob.get());
    EXPECT_GE(radius, previous) << r;
    EXPECT_LE(radius, 63) << r;
    previous = radius;
  }
  EXPECT_GT(previous, 40);
  wxSharedPtr<CChannel8> whole = MakeMask(size, size, [](int, int) { return 255; });
  EXPECT_EQ(CImageInpainting::DecideBestRadius(whole.get()), 63);
}

class ImageInpaintingJobTest : public ::testing::Test {
 protected:
  CAbortingPoster m_poster;
  CRunningAlgorithmThread m_thread{&m_poster};
};

// An abort between blocks ends the run with false; the same job runs through without one.
TEST_F(ImageInpaintingJobTest, AnAbortFailsTheRun) {
  Scene scene(96, 96, Checks, Hole{28, 28, 68, 68});
  INPAINT_PARAM param;
  param.m_pMask = scene.mask.get();
  param.m_nRadius = 4;
  size_t jobs = 0;
  for (unsigned long long at : {20ull, 1000ull}) {
    m_poster.m_nAbortAt = at;
    CImageInpainting inpainting;
    CTarnholtImage16 filled;
    m_thread->DoAlgorithm(&inpainting, &scene.source, &filled, &param, 7);
    ASSERT_TRUE(m_poster.WaitForEnds(++jobs));
    EXPECT_EQ(m_poster.Ends().back(), std::make_pair(7, at == 1000 ? 1 : 0)) << at;
  }
}

}  // namespace
