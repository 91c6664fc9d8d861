/*
 * Holds the pixel text of the panning hand, reads the hot spot out of an XPM header and maps
 * cursor kinds to drawn images. A caller can hand a non-null result of CursorKindXpm to XpmHotSpot
 * to learn where the pointer's active pixel lies. Nothing is allocated or remembered here: the
 * images are static arrays, so callers must not free them.
 */
#include "CursorXpm.h"

#include <cstdlib>

#include "RenderWindow.h"
#include "TarnholtAssert.h"

// The open hand shown while a view is panned: black outline, near-white fill.
const char* const g_xpmHandMove[] = {
    "32 32 3 1 15 15",
    "  c None",
    ". c #000000",
    "X c #FCFEFC",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                   ..           ",
    "               .. .XX.          ",
    "              .XX..XX.          ",
    "              .XX..XX. ..       ",
    "              .XX..XX..XX.      ",
    "           .. .XX..XX..XX.      ",
    "          .XX..XX..XX..XX.      ",
    "          .XX..XX..XX..XX.      ",
    "          .XX..XX..XX..XX.      ",
    "          .XX..XX..XX..XX.      ",
    "    ..... .XX..XX..XX..XX.      ",
    "    .XXXX.XXX..XX..XX..XX.      ",
    "     .XXXXXXXXXXXXXXXXXXXX.     ",
    "      .XXXXXXXXXXXXXXXXXXX.     ",
    "       .XXXXXXXXXXXXXXXXXX.     ",
    "        .XXXXXXXXXXXXXXXXX.     ",
    "         .XXXXXXXXXXXXXXXX.     ",
    "          .XXXXXXXXXXXXXXX.     ",
    "          .XXXXXXXXXXXXXXX.     ",
    "          .XXXXXXXXXXXXXXX.     ",
    "          .XXXXXXXXXXXXXXX.     ",
    "          .XXXXXXXXXXXXXXX.     ",
    "           .XXXXXXXXXXXXX.      ",
    "            .XXXXXXXXXXX.       ",
    "             ...........        ",
    "                                ",
    "                                ",
    "                                ",
};

// Reads the header string xpm[0] alone and does not look at the pixel rows. The hand above, with
// 32 32 3 1 15 15, gives its last two numbers, (15, 15).
Point XpmHotSpot(const char* const* xpm) {
  TARNHOLT_ASSERT(xpm);
  const Point fallback(15, 15);
  if (!xpm || !xpm[0]) return fallback;
  // Width, height, colours, characters per pixel, then the optional hot spot.
  long numbers[6];
  const char* p = xpm[0];
  int count = 0;
  while (count < 6) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // strtol leaves end at p when no number follows, as at the end of the string. Without this
    // test the loop would fill the rest with zeros, and a header of four numbers would yield (0,
    // 0) instead of the fallback.
    if (end == p) break;
    numbers[count++] = v;
    p = end;
  }
  if (count < 6) return fallback;
  return Point(int(numbers[4]), int(numbers[5]));
}

// A new drawn cursor needs its array declared in the header and a case here; without the case it
// falls to the default and the caller gets null.
const char* const* CursorKindXpm(CursorKind kind) {
  switch (kind) {
    case CursorKind::Lasso: return g_xpmLasso;
    case CursorKind::LassoAdd: return g_xpmLassoAdd;
    case CursorKind::LassoSubtract: return g_xpmLassoSubtract;
    case CursorKind::LassoIntersect: return g_xpmLassoIntersect;
    case CursorKind::Crop: return g_xpmCrop;
    case CursorKind::Rotate: return g_xpmRotate;
    case CursorKind::WandAdd: return g_xpmWandAdd;
    case CursorKind::WandSubtract: return g_xpmWandSubtract;
    case CursorKind::Brush: return g_xpmBrush;
    case CursorKind::BrushFore: return g_xpmBrushFore;
    case CursorKind::BrushBack: return g_xpmBrushBack;
    case CursorKind::Erase: return g_xpmErase;
    case CursorKind::PickBlue: return g_xpmPickBlue;
    case CursorKind::PickRed: return g_xpmPickRed;
    case CursorKind::PickGreen: return g_xpmPickGreen;
    case CursorKind::Drop: return g_xpmDrop;
    case CursorKind::Eyedropper: return g_xpmEyedropper;
    case CursorKind::AddPoint: return g_xpmAddPoint;
    case CursorKind::SampleSpot: return g_xpmSampleSpot;
    case CursorKind::PreviewPrevious: return g_xpmPreviewPrevious;
    case CursorKind::PreviewNext: return g_xpmPreviewNext;
    default: return nullptr;
  }
}
