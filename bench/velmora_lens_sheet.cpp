// velmora-lens-sheet RESOURCES DIR
// The sample photo of RESOURCES (the program's resource folder), and the photo with a few small
// lights added, before and after the lens blur and the star light, with the aperture and star shapes of its skin, as DIR/lens-blur-star-light.png
// (cells at half size, two to a row) with its cell list DIR/lens-blur-star-light.md. The sheet
// under docs/ is made by this program; look at it after changing either effect.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ColorSpace.h"
#include "LensBlur.h"
#include "Resample.h"
#include "SafeFile.h"
#include "Starlight.h"
#include "TarnholtRandom.h"
#include "WideString.h"

namespace {

// Loads a photo and two strips of shape cells, then draws a table of source-and-effect pairs into
// one contact sheet. Each table entry holds a caption, a borrowed source image and a closure; one
// loop runs the closure at full 16-bit size, reduces the result to 8 bits and half size, and
// pastes it into the grid. The same loop writes the captions to the Markdown list, so picture and
// list share one order. The closures keep pointers to the shape and depth planes, which must
// therefore outlive the loop.
constexpr uint32_t kGap = 6;

// Cell `index` of a strip of 128-pixel cells, its green channel.
bool Cell(const CTarnholtImage8& strip, int index, CChannel8& plane) {
  // The strip must be exactly 128 high and reach the end of the wanted cell: index 5 needs a width
  // of at least 768.
  if (strip.m_nHeight != 128 || strip.m_nWidth < uint32_t(index + 1) * 128 || !plane.Create(128, 128)) return false;
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) plane.Set(x, y, strip.GetPixel(uint32_t(index) * 128 + x, y).g);
  return true;
}


}  // namespace

// Returns 2 for a wrong argument count, 1 for a failed step and 0 once both files are written. The
// picture is saved before the list, so a failure in the list leaves the new picture in place.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmora-lens-sheet RESOURCES DIR\n");
    return 2;
  }
  const std::string resources = argv[1], dir = argv[2];
  InitImageCore();
  TarnholtSeed(1);  // the same stars on every run
  CTarnholtImage8 sample, apertures, stars;
  CTarnholtImage16 photo;
  if (!sample.LoadFile(Utf8ToWide(resources + "/samples/sample.jpg").c_str()) || !photo.From8Bit(&sample, 1) ||
      !apertures.LoadFile(Utf8ToWide(resources + "/skin/aperture.png").c_str()) ||
      !stars.LoadFile(Utf8ToWide(resources + "/skin/starlight.png").c_str())) {
    std::fprintf(stderr, "velmora-lens-sheet: cannot read the sample photo or the skin's shapes in %s\n",
                 resources.c_str());
    return 1;
  }
  CChannel8 round, hexagon, ring, cross, eight;
  if (!Cell(apertures, 0, round) || !Cell(apertures, 2, hexagon) || !Cell(apertures, 5, ring) ||
      !Cell(stars, 4, cross) || !Cell(stars, 2, eight))
    return 1;
  // Sharp at the ball's middle row, more blurred with the distance from it.
  CChannel8 depth;
  if (!depth.Create(photo.m_nWidth, photo.m_nHeight)) return 1;
  // Integer division makes bands of five rows: rows 326 to 334 get 0, row 300 gets 6, and from 240
  // rows away the value stays at 48.
  for (uint32_t y = 0; y < photo.m_nHeight; ++y)
    for (uint32_t x = 0; x < photo.m_nWidth; ++x) depth.Set(x, y, uint8_t(std::min(48, std::abs(int(y) - 330) / 5)));

  // The photo has no small lights of its own: a few are added where star light and bokeh show.
  CTarnholtImage16 lit;
  // The lights go into a copy, because the first four cells still need the plain photo.
  if (!lit.DuplicateFrom(&photo)) return 1;
  // Each light draws x, y and radius in that order from the seeded sequence, so an extra draw
  // moves the lights after it. The margins keep the discs inside a photo wider than 80 pixels and
  // at least 413 high: the lowest centre is row 409 and the largest radius 3. Radius 1 fills 5
  // pixels, a plus shape.
  for (int k = 0; k < 40; ++k) {
    const int cx = 40 + TarnholtRand() % int(photo.m_nWidth - 80), cy = 30 + TarnholtRand() % 380;
    const int r = 1 + TarnholtRand() % 3;
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) lit.PutPixel(uint32_t(x), uint32_t(y), CPixel16(65535, 62000, 52000));
  }

  // Captures by value, so the numbers outlive this call, but the planes are copied only as
  // pointers. A null depth means no depth plane is passed.
  const auto lens = [](const CChannel8* aperture, double radius, int highlight, const CChannel8* pDepth) {
    return [=](CTarnholtImage16& src, CTarnholtImage16& dst) {
      CLensBlur::_PARAM_ p;
      p.m_pAperture = aperture;
      p.m_dRadius = radius;
      p.m_nHighlight = highlight;
      p.m_pDepth = pDepth;
      p.m_dAngle = M_PI;
      return CLensBlur().RunSynchronously(&src, &dst, &p);
    };
  };
  // Degrees are added to a base angle of half a turn, in radians: 20 gives about 3.491. Unlike the
  // lens closure, this one fills dst with a copy of the source before the run.
  const auto star = [](const CChannel8* shape, int radius, int highlight, bool colourful, double degrees) {
    return [=](CTarnholtImage16& src, CTarnholtImage16& dst) {
      CStarlight::_PARAM_ p;
      p.m_pShape = shape;
      p.m_nRadius = radius;
      p.m_nHighlight = highlight;
      p.m_bColorful = colourful;
      p.m_dAngle = M_PI + degrees * 2 * M_PI / 360;
      return dst.DuplicateFrom(&src) && CStarlight().RunSynchronously(&src, &dst, &p);
    };
  };
  const auto original = [](CTarnholtImage16& src, CTarnholtImage16& dst) { return dst.DuplicateFrom(&src); };
  // The caption serves both the list and the error message; the source is borrowed, not owned.
  struct CELL {
    std::string name;
    CTarnholtImage16* pSource;
    std::function<bool(CTarnholtImage16& src, CTarnholtImage16& dst)> render;
  };
  const std::vector<CELL> cells = {
      {"the sample photo", &photo, original},
      {"lens blur: round aperture, radius 12, highlight 0", &photo, lens(&round, 12, 0, nullptr)},
      {"lens blur: six blades, radius 24, highlight 60, depth growing away from the ball's middle row", &photo,
       lens(&hexagon, 24, 60, &depth)},
      {"lens blur: ring aperture, radius 20, highlight 100", &photo, lens(&ring, 20, 100, nullptr)},
      {"the sample photo with 40 small lights added", &lit, original},
      {"star light of it: four long and four short rays, radius 32, amount 50, highlight 50", &lit,
       star(&cross, 32, 50, false, 0)},
      {"lens blur of it: six blades, radius 16, highlight 80", &lit, lens(&hexagon, 16, 80, nullptr)},
      {"star light of it: eight rays in colour, radius 24, amount 50, highlight 100, turned 20 degrees", &lit,
       star(&eight, 24, 100, true, 20)},
  };

  const uint32_t cw = photo.m_nWidth / 2, ch = photo.m_nHeight / 2, columns = 2;
  // Rounds up, so an odd last cell still gets a row: 8 cells give 4 rows, 9 give 5.
  const uint32_t rows = uint32_t(cells.size() + columns - 1) / columns;
  CTarnholtImage8 sheet;
  if (!sheet.Create(kGap + columns * (cw + kGap), kGap + rows * (ch + kGap))) return 1;
  // Whatever no cell covers, the gaps included, keeps this dark grey.
  std::fill_n(sheet.m_pBuffer, sheet.m_nTotalPixel, CPixel8(48, 48, 48, 255));
  std::string list = "# Lens blur and star light\n\n![lens blur and star light](lens-blur-star-light.png)\n\n"
                     "Made by `velmora-lens-sheet build/bin docs` (bench/velmora_lens_sheet.cpp) from the sample "
                     "photo and the skin's \"aperture.png\" and \"starlight.png\"; the cells are at half size, left "
                     "to right and top to bottom.\n\n";
  for (size_t i = 0; i < cells.size(); ++i) {
    CTarnholtImage16 result;
    CTarnholtImage8 shown, half;
    if (!cells[i].render(*cells[i].pSource, result) || !result.To8Bit(&shown, 1) ||
        !FastSubSampleResize(&shown, &half, int(cw), int(ch), 2, Rect())) {
      std::fprintf(stderr, "velmora-lens-sheet: %s failed\n", cells[i].name.c_str());
      return 1;
    }
    // Cells fill row by row: i = 5 is column 1 of row 2, so x0 = 12 + cw and y0 = 18 + 2 * ch.
    const uint32_t x0 = kGap + uint32_t(i) % columns * (cw + kGap), y0 = kGap + uint32_t(i) / columns * (ch + kGap);
    for (uint32_t y = 0; y < ch; ++y)
      for (uint32_t x = 0; x < cw; ++x) sheet.PutPixel(x0 + x, y0 + y, half.GetPixel(x, y));
    list += "- cell " + std::to_string(i + 1) + ": " + cells[i].name + "\n";
  }
  if (!sheet.SaveToFile(Utf8ToWide(dir + "/lens-blur-star-light.png").c_str(), false)) {
    std::fprintf(stderr, "velmora-lens-sheet: cannot write %s/lens-blur-star-light.png\n", dir.c_str());
    return 1;
  }
  CSafeFileWriter file;
  if (!file.Open(dir + "/lens-blur-star-light.md") || !file.Write(list.data(), list.size()) || !file.Commit()) {
    std::fprintf(stderr, "velmora-lens-sheet: cannot write %s/lens-blur-star-light.md\n", dir.c_str());
    return 1;
  }
  return 0;
}
