// The visual variant chooser: the crop, grid and zoom rules as functions of the sizes, the move
// steps, the cells each mode draws (reach, opacity, what can be clicked), the bounded caches,
// and the dialog on a small photo: opening, a click moving the centre in seven frames, the
// mode change and its panel, zoom items, reset, a drag held at the edge, OK with the integer
// steps and OK when the result cannot be made; last, the render thread drawing while the
// pointer zooms and pans (ThreadSanitizer's case).
#include "VisualDlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "TarnholtNew.h"
#include "Visual.h"
#include "support/DialogFixture.h"

namespace {

// The side is the shorter one of the image and the spare length is halved: for 3000 x 2000 the
// side is 2000 and x is (3000 - 2000) / 2 = 500.
TEST(VisualArithmetic, TheOpeningCropIsTheLargestCentredSquare) {
  EXPECT_EQ(CentredSquare(Size(3000, 2000)), Rect(500, 0, 2000, 2000));
  EXPECT_EQ(CentredSquare(Size(2000, 3000)), Rect(0, 500, 2000, 2000));
  EXPECT_EQ(CentredSquare(Size(1500, 1500)), Rect(0, 0, 1500, 1500));
  // On a square image that is the whole image, and zooming out does nothing.
  EXPECT_EQ(ZoomOutCrop(Rect(0, 0, 1500, 1500), Size(1500, 1500)), Rect(0, 0, 1500, 1500));
}

// The width is centred, (1400 - 900) / 2 = 250, and the cell is 900 / 3 = 300. The small picture
// fits the cell less 20 pixels by its longer side, so 3000 x 2000 becomes 280 wide and 280 * 2000
// / 3000 = 186 high, the fraction dropped.
TEST(VisualArithmetic, TheGridIsCentredAndItsCellAThirdOfItsWidth) {
  const VISUAL_GRID grid = VisualGrid(Size(1400, 910));
  EXPECT_EQ(grid.rect, Rect(250, 40, 900, 865));
  EXPECT_EQ(grid.nCellSize, 300);
  EXPECT_EQ(SmallImageSize(Size(2000, 2000), 300), Size(280, 280));
  EXPECT_EQ(SmallImageSize(Size(3000, 2000), 300), Size(280, 186));
  EXPECT_EQ(SmallImageSize(Size(2000, 3000), 300), Size(186, 280));
}

// Each step keeps two thirds of the side in whole pixels. A step that would make the crop smaller
// than the cell returns the crop it was given, and the loop takes that as the end.
TEST(VisualArithmetic, ZoomingInKeepsTheCentreAndStopsBeforeTheCell) {
  const Size image(3000, 2000);
  Rect crop = CentredSquare(image);
  std::vector<int> sides;
  for (int i = 0; i < 6; ++i) {
    const Rect next = ZoomInCrop(crop, image, 300);
    if (next == crop) break;
    // Whole pixels: the centre drifts by the halves dropped.
    EXPECT_NEAR(RectCenterPoint(next).x, 1500, 1);
    crop = next;
    sides.push_back(crop.width);
  }
  // 2000 * 2 / 3 = 1333, then 888, 592 and 394; the next would be 262, below the cell of 300, so
  // the fifth call changes nothing.
  EXPECT_EQ(sides, (std::vector<int>{1333, 888, 592, 394}));
  // From the whole of a wide image the first step is the square again.
  EXPECT_EQ(ZoomInCrop(Rect(0, 0, 3000, 2000), image, 300), Rect(500, 0, 2000, 2000));
}

// A step out makes the side half as long again, cuts it to the image's shorter side, and only from
// there goes to the whole, no longer square image. Further steps leave the whole image as it is.
TEST(VisualArithmetic, ZoomingOutCentresInTheImageUpToTheShorterSideThenTheWhole) {
  const Size image(3000, 2000);
  Rect crop(1200, 700, 600, 600);
  std::vector<Rect> steps;
  for (int i = 0; i < 5; ++i) {
    crop = ZoomOutCrop(crop, image);
    steps.push_back(crop);
  }
  // 600 grows to 900 and 1350 around the image's centre (1500, 1000), so x is 1500 - 450 = 1050
  // and then 1500 - 675 = 825. The next side, 2025, is cut to 2000.
  EXPECT_EQ(steps, (std::vector<Rect>{{1050, 550, 900, 900},
                                      {825, 325, 1350, 1350},
                                      {500, 0, 2000, 2000},
                                      {0, 0, 3000, 2000},
                                      {0, 0, 3000, 2000}}));
  // A panned crop comes back to the middle.
  EXPECT_EQ(ZoomOutCrop(Rect(0, 0, 600, 600), image), Rect(1050, 550, 900, 900));
}

// The crop moves by the pointer's way times crop side over cell, here 600 / 300 = 2: a pointer 50
// to the left and 30 down gives x + 100 and y - 60.
TEST(VisualArithmetic, APanFollowsThePointerAndStopsAtTheImagesEdge) {
  const Size image(3000, 2000);
  const Rect down(1200, 700, 600, 600);
  // Cell 300: a pixel of pointer is two of picture, the other way.
  EXPECT_EQ(PanCrop(down, image, 300, Point(500, 500), Point(450, 530)), Rect(1300, 640, 600, 600));
  // The wanted x lies far beyond the image, so it stops at 3000 - 600 = 2400. The crop keeps its
  // size at an edge; it is pushed back, not cut.
  EXPECT_EQ(PanCrop(down, image, 300, Point(500, 500), Point(-5000, 500)), Rect(2400, 700, 600, 600));
  EXPECT_EQ(PanCrop(down, image, 300, Point(500, 500), Point(5000, 5000)), Rect(0, 0, 600, 600));
}

// A value within 0.15 of its target takes the target itself, so a finished move rests on an exact
// whole number: 0.9 goes to 1 and not to 1.05. The last case shows that the step does not grow
// with the distance.
TEST(VisualArithmetic, AMoveStepsByFifteenHundredthsAndSnapsAtTheEnd) {
  const struct {
    double current, target, next;
  } kCases[] = {{0, 1, 0.15}, {0.9, 1, 1}, {1, 0, 0.85}, {-2, -2, -2}, {0.2, 0.05, 0.05}, {3, -1, 2.85}};
  for (const auto& c : kCases) EXPECT_DOUBLE_EQ(CompareAndSet(c.current, c.target), c.next) << c.current;
}

// Gathers the keys as a set, so that the comparisons do not depend on the order in which the cells
// are drawn. A key that came twice would count once here.
std::set<std::tuple<int, int, int>> Keys(const std::vector<VISUAL_CELL>& cells) {
  std::set<std::tuple<int, int, int>> keys;
  for (const VISUAL_CELL& c : cells) keys.insert({c.nKey[0], c.nKey[1], c.nKey[2]});
  return keys;
}

// The first two values of the state are contrast and exposure and make up the key in this mode;
// the last three are the colour steps, which a click must carry over unchanged. The third part of
// the key stays 0.
TEST(VisualArithmetic, AtRestTheExposurePlaneShowsTheCentreAndItsFourNeighbours) {
  const double rest[5] = {0, 0, 2, -1, 3};
  const auto cells = BriConCells(rest, 1.0, 300, Point(700, 480));
  EXPECT_EQ(Keys(cells), (std::set<std::tuple<int, int, int>>{{0, -1, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  for (const VISUAL_CELL& c : cells) {
    SCOPED_TRACE(c.nKey[0] * 10 + c.nKey[1]);
    EXPECT_EQ(c.nOpacity, 255);
    // More contrast to the right, more exposure upward.
    EXPECT_EQ(c.ptCentre, Point(700 + 300 * c.nKey[0], 480 - 300 * c.nKey[1]));
    // The centre is the one cell without a click, since clicking it would move nowhere.
    EXPECT_EQ(c.bClickable, c.nKey[0] != 0 || c.nKey[1] != 0);
    // A click keeps the colour steps of the centre.
    EXPECT_EQ(std::vector<int>(c.nSteps, c.nSteps + 5), (std::vector<int>{c.nKey[0], c.nKey[1], 2, -1, 3}));
  }
  // Spread out for the mode change, the neighbours fade by the square of the spread.
  for (const VISUAL_CELL& c : BriConCells(rest, 2.5, 300, Point(700, 480)))
    EXPECT_EQ(c.nOpacity, c.nKey[0] || c.nKey[1] ? 255 / 6 : 255);
}

// The state stands one frame into a move to the right. Opacity falls with a cell's distance from
// the moving centre: the cell on the left is 1.15 away and comes to about 160, the one at the
// upper right is sqrt(0.85 * 0.85 + 1) = 1.31 away and comes to 96.
TEST(VisualArithmetic, DuringAMoveTheWayAheadBrightensAndNothingButTheNearCellsCanBeClicked) {
  const double moving[5] = {0.15, 0, 0, 0, 0};
  int clickable = 0;
  for (const VISUAL_CELL& c : BriConCells(moving, 1.0, 300, Point(0, 0))) {
    if (c.nKey[0] == -1 && c.nKey[1] == 0) {
      EXPECT_EQ(c.nOpacity, 220 - int(400 * (std::sqrt(1.15 * 1.15) - 1)));
    }
    if (c.nKey[0] == 1 && c.nKey[1] == 1) {
      EXPECT_EQ(c.nOpacity, 220 - int(400 * (std::sqrt(0.85 * 0.85 + 1) - 1)));
    }
    // Adds 1 for each cell that takes a click, the flag counting as a number.
    clickable += c.bClickable;
  }
  // The right neighbour, no more: the centre is too near and the rest are faded.
  EXPECT_EQ(clickable, 1);
}

// At the end of the range the cells beyond it are left out, not moved or repeated, so the grid
// simply has fewer of them.
TEST(VisualArithmetic, StepsStayWithinFourForExposureAndSevenForColour) {
  const double edge[5] = {4, -4, 0, 0, 0};
  for (const VISUAL_CELL& c : BriConCells(edge, 1.0, 300, Point(0, 0))) {
    EXPECT_LE(std::abs(c.nKey[0]), 4);
    EXPECT_LE(std::abs(c.nKey[1]), 4);
  }
  // Contrast 4 and exposure -4 have no neighbour to the right or below: what is left is the
  // centre, (3, -4) and (4, -3).
  EXPECT_EQ(Keys(BriConCells(edge, 1.0, 300, Point(0, 0))).size(), 3u);
  const double colourEdge[5] = {0, 0, 7, -7, 7};
  const auto cells = ColorCells(colourEdge, 1.0, 300, Point(0, 0));
  for (const VISUAL_CELL& c : cells)
    for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(c.nKey[k]), 7);
  // The centre and the three neighbours back toward the middle.
  EXPECT_EQ(Keys(cells), (std::set<std::tuple<int, int, int>>{{7, -7, 7}, {6, -7, 7}, {7, -6, 7}, {7, -7, 6}}));
}

// Red, green and blue point in three directions 120 degrees apart, so three steps are laid out on
// a flat plane: red up to the right, green down to the right, blue straight left. One step of each
// together would lead back to the centre.
TEST(VisualArithmetic, AtRestTheColourLatticeIsAHexagonAroundTheCentre) {
  const double rest[5] = {1, -2, 0, 0, 0};
  const auto cells = ColorCells(rest, 1.0, 300, Point(1000, 500));
  // The distance between neighbouring centres, 1.15 times the cell of 300. The row height below is
  // that times the sine of 60 degrees, 298 in whole pixels, so red + 1 lies at (1172, 202).
  const int p = 345;
  const int h = int(0.8660254 * p);
  const struct {
    int r, g, b;
    Point centre;
  } kWanted[] = {{0, 0, 0, {1000, 500}},         {1, 0, 0, {1000 + p / 2, 500 - h}}, {-1, 0, 0, {1000 - p / 2, 500 + h}},
                 {0, 1, 0, {1000 + p / 2, 500 + h}}, {0, -1, 0, {1000 - p / 2, 500 - h}}, {0, 0, 1, {1000 - p, 500}},
                 {0, 0, -1, {1000 + p, 500}}};
  // The count is checked along with the search below: with seven wanted cells found among seven,
  // there is no room for an extra one.
  ASSERT_EQ(cells.size(), std::size(kWanted));
  for (const auto& w : kWanted) {
    SCOPED_TRACE(w.r * 100 + w.g * 10 + w.b);
    bool found = false;
    for (const VISUAL_CELL& c : cells) {
      if (c.nKey[0] != w.r || c.nKey[1] != w.g || c.nKey[2] != w.b) continue;
      found = true;
      // One pixel either way is allowed, as the halves and the row height are cut to whole pixels.
      EXPECT_NEAR(c.ptCentre.x, w.centre.x, 1);
      EXPECT_NEAR(c.ptCentre.y, w.centre.y, 1);
      EXPECT_EQ(c.nOpacity, 255);
      EXPECT_EQ(c.bClickable, w.r || w.g || w.b);
      // A click keeps the exposure steps of the centre.
      EXPECT_EQ(c.nSteps[0], 1);
      EXPECT_EQ(c.nSteps[1], -2);
    }
    EXPECT_TRUE(found);
  }
  // Half-way in, the lattice closes on the centre and fades.
  for (const VISUAL_CELL& c : ColorCells(rest, 0.5, 300, Point(1000, 500))) {
    // At scale 0.5 the blue neighbour is 172.5 pixels from the centre instead of 345, which puts
    // it at x = 827, and its opacity is half of 255, cut to 127.
    if (c.nKey[2] == 1) {
      EXPECT_EQ(c.ptCentre, Point(int(1000 - p * 0.5), 500));
      EXPECT_EQ(c.nOpacity, 127);
    }
  }
}

// Makes a node with its key alone and no picture, which is enough for the cache rules. The caller
// gets ownership and hands it on to AddToCache.
std::unique_ptr<_PIC_NODE_> Node(int a, int b, int c) {
  auto node = std::make_unique<_PIC_NODE_>();
  node->nKey1 = a;
  node->nKey2 = b;
  node->nKey3 = c;
  return node;
}

// The cache is filled to its limit around the centre (3, -2, 1), then the seven cells of the frame
// are added, so that each of them has to push another node out. The state must be set first, as
// distance is measured from it.
TEST(VisualCache, AFullCacheDropsTheNodesFarthestFromTheCentreAndNeverOneOfTheFrame) {
  CVisualDlg dialog;
  const double centre[5] = {0, 0, 3, -2, 1};
  std::copy(centre, centre + 5, dialog.m_dState);
  const auto frame = ColorCells(centre, 1.0, 300, Point(0, 0));
  // Tells whether a key belongs to the frame, so that the nodes put in beforehand are all
  // different from the ones the frame adds.
  const auto inFrame = [&](int r, int g, int b) {
    for (const VISUAL_CELL& c : frame)
      if (c.nKey[0] == r && c.nKey[1] == g && c.nKey[2] == b) return true;
    return false;
  };
  // Nodes left from walking about: the far corner and the nearest of the lattice outside this
  // frame, to the limit.
  std::vector<std::tuple<int, int, int>> walked;
  for (int r = -7; r <= 7; ++r)
    for (int g = -7; g <= 7; ++g)
      for (int b = -7; b <= 7; ++b)
        if (!inFrame(r, g, b)) walked.push_back({r, g, b});
  // The distance is the sum of the steps along the three colours. For the far corner (-7, 7, -7)
  // it is 10 + 9 + 8 = 27, the greatest the range allows from this centre.
  const auto distance = [&](const std::tuple<int, int, int>& k) {
    return std::abs(std::get<0>(k) - 3) + std::abs(std::get<1>(k) + 2) + std::abs(std::get<2>(k) - 1);
  };
  // Nearest first means that the oldest nodes are also the nearest. A cache that dropped by age
  // would fail the comparison at the end.
  std::stable_sort(walked.begin(), walked.end(), [&](const auto& l, const auto& r) { return distance(l) < distance(r); });
  walked.resize(CVisualDlg::kCacheLimit - 1);
  // The corner goes in the middle of the row, so it is neither the oldest nor the newest node and
  // can only be dropped for its distance. One place was kept free for it, which brings the total
  // to the limit.
  walked.insert(walked.begin() + 100, std::make_tuple(-7, 7, -7));
  for (const auto& [r, g, b] : walked) dialog.AddToCache(1, Node(r, g, b));
  ASSERT_EQ(dialog.m_cacheColor.size(), CVisualDlg::kCacheLimit);
  // Then the frame is drawn.
  for (const VISUAL_CELL& c : frame) dialog.AddToCache(1, Node(c.nKey[0], c.nKey[1], c.nKey[2]));
  ASSERT_EQ(dialog.m_cacheColor.size(), CVisualDlg::kCacheLimit);
  for (const VISUAL_CELL& c : frame) EXPECT_NE(dialog.FindInCache(1, c.nKey[0], c.nKey[1], c.nKey[2]), nullptr);
  EXPECT_EQ(dialog.FindInCache(1, -7, 7, -7), nullptr);
  // The start values are out of the way of the search: 100 is more than any distance here, which
  // is 27 at most.
  int farthestKept = 0, nearestDropped = 100;
  for (const auto& key : walked) {
    const bool kept = dialog.FindInCache(1, std::get<0>(key), std::get<1>(key), std::get<2>(key)) != nullptr;
    if (kept) farthestKept = std::max(farthestKept, distance(key));
    if (!kept) nearestDropped = std::min(nearestDropped, distance(key));
  }
  // Equal distances are allowed, since among nodes equally far away it does not matter which one
  // goes.
  EXPECT_LE(farthestKept, nearestDropped);
  EXPECT_TRUE(dialog.m_cacheExposure.empty());
}

// A 90 x 60 photo, wider than high, as the edit document.
class VisualDlgTest : public DialogFixture {
 protected:
  static constexpr int kW = 90, kH = 60;

  // The factors keep each channel below 65535 within 90 x 60, so nothing wraps: the highest are
  // 600 * 89 + 900 = 54300 in red, 57100 in green and 53400 in blue. Every pixel differs from its
  // neighbours, so a shifted crop shows.
  static CPixel16 Photo(int x, int y) {
    return CPixel16(uint16_t(600 * x + 900), uint16_t(900 * y + 4000), uint16_t(300 * (x + y) + 9000), 65535);
  }
  void SetUp() override {
    DialogFixture::SetUp();
    ASSERT_TRUE(m_image.Create(kW, kH));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) *m_image.GetBuffer(uint32_t(x), uint32_t(y)) = Photo(x, y);
    ASSERT_EQ(m_photo.AddImageLayer(&m_image, L"photo", -1), 1);
    m_services.m_pDoc = &m_photo;
    StartAlgorithmThread();
  }
  // Sets the allocation failure back to 0 before the base class cleans up, so that one set by a
  // test that ended early does not carry over.
  void TearDown() override {
    TarnholtFailAllocationForTest(0);
    DialogFixture::TearDown();
  }
  // The sizes are compared before the bytes, so that memcmp reads no further than both buffers
  // reach.
  bool PhotoUnchanged() const {
    const CTarnholtImage16* image = m_photo.GetCurImage();
    return image->m_nWidth == uint32_t(kW) && image->m_nHeight == uint32_t(kH) &&
           std::memcmp(image->m_pBuffer, m_image.m_pBuffer, m_image.m_nBufferSize) == 0;
  }

  // Opening's messages and a first frame, then pass i runs steps[i] and delivers what it
  // posted; Cancel follows unless it closed.
  int Run(CVisualDlg& dialog, int mode, std::vector<std::function<void(CVisualDlg&)>> steps) {
    // The mode has to be set before Create, since the dialog opens in it. The returned -1 stands
    // for a dialog that could not be created.
    dialog.m_nMode = mode;
    if (!dialog.Create(L"IDD_DLG_OKCANCEL", Rect())) return -1;
    // The first pass draws a frame before any step runs, because the click map and the caches are
    // filled by drawing and the steps use them straight away.
    std::vector<std::function<void()>> passes = {[this, &dialog] {
      wnd.DeliverAll();
      clock.Render(dialog);
    }};
    for (auto& step : steps)
      passes.push_back([this, &dialog, step] {
        // A step is copied into its pass and skipped once the dialog has a result, but messages
        // are still delivered, so what a closing step posted is handled too.
        if (!dialog.GetResult()) step(dialog);
        wnd.DeliverAll();
      });
    passes.push_back([&dialog] {
      if (!dialog.GetResult()) Press(dialog, CDialogSprite::kIdCancel);
    });
    return RunModal(dialog, passes);
  }
  // Calls the handlers directly with client coordinates: kind 0 is a move, 1 a press and 2 a
  // release of the left button.
  static void Mouse(CVisualDlg& d, int kind, Point pt) {
    MouseEvent event;
    if (kind == 0) d.OnMouseMove(pt, event);
    if (kind == 1) d.OnLButtonDown(pt, event);
    if (kind == 2) d.OnLButtonUp(pt, event);
  }
  // The move comes first as with a real pointer, since the move is what tells the dialog what lies
  // under it before the press.
  static void ClickAt(CVisualDlg& d, Point pt) {
    Mouse(d, 0, pt);
    Mouse(d, 1, pt);
    Mouse(d, 2, pt);
  }
  // The middle of the click-map entry that moves the centre to these two steps.
  static Point EntryFor(CVisualDlg& d, int contrast, int exposure) {
    // The entries belong to the last frame drawn, so a point must be fetched again once the centre
    // has moved. When no entry fits, the test is marked as failed but the step goes on with
    // Point().
    for (const _CLICK_MAP_& e : d.m_clickMap)
      if (e.nContrast == contrast && e.nExposure == exposure) return RectCenterPoint(e.rcCell);
    ADD_FAILURE() << "no entry for " << contrast << ", " << exposure;
    return Point();
  }
  // The id must be one of the panel's items, as the result of GetItem is used without a check.
  static bool ItemEnabled(CVisualDlg& d, unsigned int id) { return d.m_panel.GetItem(id)->bEnabled; }
  static bool ItemChecked(CVisualDlg& d, unsigned int id) { return d.m_panel.GetItem(id)->bChecked; }
  // A move or mode change advances by one step in each rendered frame, so n is also the number of
  // animation steps.
  void Frames(CVisualDlg& d, int n) {
    for (int i = 0; i < n; ++i) clock.Render(d);
  }

  // Keeps the pixels as they were at the start; the document is compared with them and set back
  // from them.
  CTarnholtImage16 m_image;
  CBVDoc m_photo;
};

// On 90 x 60 the square has side 60 and starts at (90 - 60) / 2 = 15. The caches hold one node
// more than the click map has entries, because the centre is drawn but cannot be clicked.
TEST_F(VisualDlgTest, OpensOnTheCentredSquareWithTheFourNeighboursToClick) {
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    CVisualDlg dialog;
    EXPECT_EQ(Run(dialog, mode, {[&](CVisualDlg& d) {
                EXPECT_EQ(d.m_rectCrop, Rect(15, 0, 60, 60));
                EXPECT_EQ(d.m_nCellSize, d.m_rectGrid.width / 3);
                EXPECT_EQ(d.m_imgSmall.m_nWidth, uint32_t(d.m_nCellSize - 20));
                EXPECT_TRUE(ItemChecked(d, CVisualDlg::ITEM_EXPOSURE) == (mode == 0));
                EXPECT_TRUE(ItemChecked(d, CVisualDlg::ITEM_COLOR) == (mode == 1));
                EXPECT_EQ(d.m_clickMap.size(), mode == 0 ? 4u : 6u);
                EXPECT_EQ((mode == 0 ? d.m_cacheExposure : d.m_cacheColor).size(), mode == 0 ? 5u : 7u);
                EXPECT_EQ(std::wstring(d.m_szTitle), Str(L"VisualChanges"));
                // The centre shows the crop unchanged.
                const _PIC_NODE_* centre = d.FindInCache(mode, 0, 0, 0);
                // A failed ASSERT leaves this step only; Run still goes on to Cancel, so the modal
                // loop ends.
                ASSERT_NE(centre, nullptr);
                CTarnholtImage8 small;
                ASSERT_TRUE(d.m_imgSmall.To8Bit(&small, 1));
                EXPECT_EQ(std::memcmp(centre->img.m_pBuffer, small.m_pBuffer, small.m_nBufferSize), 0);
              }}),
              CDialogSprite::kIdCancel);
  }
  EXPECT_TRUE(PhotoUnchanged());
  EXPECT_TRUE(m_history.m_rgSteps.empty());
}

TEST_F(VisualDlgTest, AClickOnTheRightNeighbourMovesTheCentreInSevenFramesAndIgnoresClicksMeanwhile) {
  CVisualDlg dialog;
  std::vector<double> path;
  EXPECT_EQ(Run(dialog, 0, {[&](CVisualDlg& d) {
              ClickAt(d, EntryFor(d, 1, 0));
              // Taken while the grid is still at rest, since the map changes with the frames that
              // follow.
              const Point up = EntryFor(d, 0, 1);
              for (int frame = 0; frame < 7; ++frame) {
                clock.Render(d);
                path.push_back(d.m_dState[0]);
                // After the seventh frame the dialog is at rest again and would accept the click
                // as a new move, so the loop ends before it.
                EXPECT_EQ(d.m_dState[1], 0);
                // Clicks while it moves change nothing.
                if (frame == 6) break;
                ClickAt(d, up);
                EXPECT_EQ(d.m_dTarget[1], 0);
                EXPECT_EQ(d.m_nAnimation, CVisualDlg::ANIMATION_MOVE);
              }
              EXPECT_EQ(d.m_nAnimation, CVisualDlg::ANIMATION_NONE);
              // The nodes made for the old centre serve the new one.
              EXPECT_NE(d.FindInCache(0, 0, 0, 0), nullptr);
              // Contrast 2 is the right neighbour of the new centre, so it was drawn on the way or
              // on arrival.
              EXPECT_NE(d.FindInCache(0, 2, 0, 0), nullptr);
            }}),
            CDialogSprite::kIdCancel);
  ASSERT_EQ(path.size(), 7u);
  // Six steps of 0.15 reach 0.9, with small rounding errors from adding. The seventh is closer
  // than a step and takes the target, which is why it is compared exactly.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(path[size_t(i)], 0.15 * (i + 1), 1e-9) << i;
  EXPECT_EQ(path[6], 1.0);
}

// The change happens in two halves with the switch of m_nMode between them, and the cache of the
// mode left behind is emptied at that moment.
TEST_F(VisualDlgTest, TheModeChangeFadesTheOldGridOutThenTheNewOneInAndThePanelFollows) {
  CVisualDlg dialog;
  EXPECT_EQ(Run(dialog, 0, {[&](CVisualDlg& d) {
              d.SendMessage(SPM_PANEL_ITEM_CLICKED, CVisualDlg::ITEM_COLOR, 0, &d.m_panel);
              // Spreading out: five frames at 1.3 times each, still in exposure mode.
              Frames(d, 5);
              EXPECT_EQ(d.m_nMode, 0);
              // 1.3 to the fifth power is 3.71; the sixth frame is the one that switches.
              EXPECT_GT(d.m_dSpread, 3);
              EXPECT_FALSE(d.m_cacheExposure.empty());
              Frames(d, 1);
              EXPECT_EQ(d.m_nMode, 1);
              EXPECT_TRUE(d.m_cacheExposure.empty());
              // The switching frame leaves the scale at 0.2, and four frames more bring it to 1.0.
              EXPECT_NEAR(d.m_dColorScale, 0.2, 1e-9);
              // The check marks change through a posted message, so it must be delivered before
              // they are read.
              wnd.DeliverAll();
              EXPECT_TRUE(ItemChecked(d, CVisualDlg::ITEM_COLOR));
              EXPECT_FALSE(ItemChecked(d, CVisualDlg::ITEM_EXPOSURE));
              Frames(d, 4);
              EXPECT_EQ(d.m_nAnimation, CVisualDlg::ANIMATION_NONE);
              EXPECT_EQ(d.m_dColorScale, 1.0);
              EXPECT_EQ(d.m_clickMap.size(), 6u);
              // And back: the lattice closes in five frames, then the plane shrinks to rest.
              d.SendMessage(SPM_PANEL_ITEM_CLICKED, CVisualDlg::ITEM_EXPOSURE, 0, &d.m_panel);
              Frames(d, 5);
              EXPECT_EQ(d.m_nMode, 1);
              Frames(d, 1);
              EXPECT_EQ(d.m_nMode, 0);
              Frames(d, 5);
              EXPECT_EQ(d.m_nAnimation, CVisualDlg::ANIMATION_NONE);
              EXPECT_EQ(d.m_dSpread, 1.0);
              wnd.DeliverAll();
              EXPECT_TRUE(ItemChecked(d, CVisualDlg::ITEM_EXPOSURE));
            }}),
            CDialogSprite::kIdCancel);
}

TEST_F(VisualDlgTest, TheZoomItemsFollowTheCropAndTheWheelZoomsToo) {
  // A photo large enough for a few steps: 900 x 600.
  CBVDoc big;
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(900, 600));
  // Repeats the 90 x 60 pattern ten times each way. Without the remainders the red value would
  // pass 65535 from x = 108 on and wrap.
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = Photo(int(i % 900) % 90, int(i / 900) % 60);
  ASSERT_EQ(big.AddImageLayer(&image, L"photo", -1), 1);
  m_services.m_pDoc = &big;
  CVisualDlg dialog;
  EXPECT_EQ(Run(dialog, 0, {[&](CVisualDlg& d) {
              const int cell = d.m_nCellSize;
              const Point middle = RectCenterPoint(d.m_rectGrid);
              EXPECT_EQ(d.m_rectCrop, Rect(150, 0, 600, 600));
              std::vector<int> sides;
              for (int i = 0; i < 4; ++i) {
                d.OnMouseWheel(middle, 120);
                sides.push_back(d.m_rectCrop.width);
                // Zooming in stays enabled while two thirds of the side would still be larger than
                // the cell. With a cell of 200, for example, a side of 400 allows it (300 < 400)
                // and a side of 266 does not.
                EXPECT_EQ(ItemEnabled(d, CVisualDlg::ITEM_ZOOM_IN), cell * 3 / 2 < d.m_rectCrop.width);
                EXPECT_TRUE(ItemEnabled(d, CVisualDlg::ITEM_ZOOM_OUT));
              }
              // 400, 266 and then no smaller than the cell.
              EXPECT_EQ(sides[0], 400);
              for (size_t i = 1; i < sides.size(); ++i)
                EXPECT_EQ(sides[i], sides[i - 1] * 2 / 3 >= cell ? sides[i - 1] * 2 / 3 : sides[i - 1]);
              EXPECT_GE(sides.back(), cell);
              EXPECT_EQ(d.m_imgSmall.m_nWidth, uint32_t(cell - 20));
              // Six steps are more than the way to the whole image needs here; the spare ones must
              // change nothing.
              for (int i = 0; i < 6; ++i) d.SendMessage(SPM_PANEL_ITEM_CLICKED, CVisualDlg::ITEM_ZOOM_OUT, 0, &d.m_panel);
              EXPECT_EQ(d.m_rectCrop, Rect(0, 0, 900, 600));
              EXPECT_FALSE(ItemEnabled(d, CVisualDlg::ITEM_ZOOM_OUT));
              EXPECT_TRUE(ItemEnabled(d, CVisualDlg::ITEM_ZOOM_IN));
              // The whole image is wider than high, so the small picture keeps its width of cell -
              // 20 and its height follows the ratio 600 / 900.
              EXPECT_EQ(d.m_imgSmall.m_nHeight, uint32_t((cell - 20) * 600 / 900));
              // Zooming emptied the caches; the next frame fills them for the new crop.
              EXPECT_TRUE(d.m_cacheExposure.empty());
              clock.Render(d);
              EXPECT_EQ(d.m_cacheExposure.size(), 5u);
            }}),
            CDialogSprite::kIdCancel);
}

// The square fills the height of the photo, so the crop can only move sideways, with x from 0 to
// 90 - 60 = 30.
TEST_F(VisualDlgTest, ADragMovesTheCropWithThePointerAndStopsAtTheEdge) {
  CVisualDlg dialog;
  EXPECT_EQ(Run(dialog, 0, {[&](CVisualDlg& d) {
              // A corner of the grid holds no variant: the crop can be taken there.
              const Point corner(d.m_rectGrid.x + 3, d.m_rectGrid.y + 3);
              Mouse(d, 0, corner);
              EXPECT_EQ(d.m_nHover, CVisualDlg::HOVER_DRAG);
              EXPECT_EQ(wnd.GetCursorKind(), CursorKind::HandMove);
              clock.Render(d);
              // Makes sure that the cache holds something before the drag, so that finding it
              // empty afterwards is the work of the pan.
              d.m_cacheExposure.push_back(std::make_unique<_PIC_NODE_>());
              Mouse(d, 1, corner);
              ASSERT_TRUE(d.m_bDragging);
              Mouse(d, 0, Point(corner.x + 2, corner.y));
              // A pixel of pointer is a quarter of one of picture: two pixels move nothing yet.
              EXPECT_EQ(d.m_rectCrop.x, 15 - int(2.0 * 60 / d.m_nCellSize));
              // Dragging to the right uncovers what lies to the left, so x runs down to 0; the 500
              // pixels downward have no effect.
              Mouse(d, 0, Point(corner.x + 2000, corner.y + 500));
              EXPECT_EQ(d.m_rectCrop, Rect(0, 0, 60, 60));
              EXPECT_TRUE(d.m_cacheExposure.empty());
              Mouse(d, 0, Point(corner.x - 2000, corner.y));
              EXPECT_EQ(d.m_rectCrop, Rect(30, 0, 60, 60));
              Mouse(d, 2, Point(corner.x - 2000, corner.y));
              EXPECT_FALSE(d.m_bDragging);
            }}),
            CDialogSprite::kIdCancel);
}

TEST_F(VisualDlgTest, ResetReturnsToTheUnchangedImageAtOnce) {
  CVisualDlg dialog;
  EXPECT_EQ(Run(dialog, 0, {[&](CVisualDlg& d) {
              {
                // The state is shared with drawing and therefore written under the dialog's lock,
                // in a block of its own that ends before the frame is rendered.
                CSpriteLock lock(&d);
                const double moved[5] = {2, -1, 0, 0, 0};
                std::copy(moved, moved + 5, d.m_dState);
              }
              // The state was set past the dialog's own handlers, so the redraw has to be asked
              // for by hand.
              d.m_bGridDirty = true;
              clock.Render(d);
              EXPECT_NE(d.FindInCache(0, 2, -1, 0), nullptr);
              // A move under way is dropped as well.
              ClickAt(d, EntryFor(d, 3, -1));
              clock.Render(d);
              d.SendMessage(SPM_PANEL_ITEM_CLICKED, CVisualDlg::ITEM_RESET, 0, &d.m_panel);
              // No frame lies between the message and this check, so the return does not run as an
              // animation.
              for (const double s : d.m_dState) EXPECT_EQ(s, 0);
              EXPECT_TRUE(d.m_cacheExposure.empty());
              // If the target of the dropped move were still in force, these frames would pull the
              // state away from 0 again.
              Frames(d, 3);
              for (const double s : d.m_dState) EXPECT_EQ(s, 0);
              EXPECT_EQ(d.m_nHover, CVisualDlg::HOVER_NONE);
            }}),
            CDialogSprite::kIdCancel);
}

// The cases are no change at all, one real move by a click, and a state caught between whole steps
// with a different strength.
TEST_F(VisualDlgTest, OKAppliesTheCentresWholeStepsToTheFullImageAndRecordsOneStep) {
  const struct {
    double state[5];
    int amount;
    bool moveFirst;
  } kCases[] = {{{0, 0, 0, 0, 0}, 50, false}, {{0, 0, 0, 0, 0}, 50, true}, {{-2.85, 1.3, 0, 4, -1}, 80, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.amount + 10 * c.moveFirst);
    // The OK of the round before changed the document and left a step, so both are set back first.
    m_history.m_rgSteps.clear();
    std::memcpy(m_photo.GetCurImage()->m_pBuffer, m_image.m_pBuffer, m_image.m_nBufferSize);
    int steps[5] = {};
    CVisualDlg dialog;
    EXPECT_EQ(Run(dialog, 0, {[&](CVisualDlg& d) {
                d.m_sliderAmount.SetValue(c.amount, true);
                if (c.moveFirst) {
                  ClickAt(d, EntryFor(d, 0, 1));
                  // All seven frames are needed: after six the exposure stands at 0.9, which would
                  // be cut to 0.
                  Frames(d, 7);
                } else {
                  CSpriteLock lock(&d);
                  std::copy(c.state, c.state + 5, d.m_dState);
                }
                // The cast cuts toward zero, so -2.85 becomes -2 and 1.3 becomes 1.
                for (int i = 0; i < 5; ++i) steps[i] = int(d.m_dState[i]);
                Press(d, CDialogSprite::kIdOK);
              }}),
              CDialogSprite::kIdOK);
    // The expected picture is worked out from the untouched full-size image with the same whole
    // steps and strength, then compared byte by byte with the document.
    CVisual visual;
    visual.m_Param.m_nContrast = steps[0];
    visual.m_Param.m_nBrightness = steps[1];
    visual.m_Param.m_nRed = steps[2];
    visual.m_Param.m_nGreen = steps[3];
    visual.m_Param.m_nBlue = steps[4];
    CTarnholtImage16 wanted;
    ASSERT_TRUE(visual.GetChangedImage(&m_image, &wanted, c.amount));
    EXPECT_EQ(std::memcmp(m_photo.GetCurImage()->m_pBuffer, wanted.m_pBuffer, wanted.m_nBufferSize), 0);
    if (c.moveFirst) {
      EXPECT_EQ(steps[1], 1);
    }
    // This holds for the first case too: OK with all steps at 0 still records one step.
    ASSERT_EQ(m_history.m_rgSteps.size(), 1u);
    const CFakeHistory::STEP& step = m_history.m_rgSteps[0];
    EXPECT_EQ(step.nType, 255);
    EXPECT_EQ(step.nLayer, -1);
    EXPECT_EQ(step.strLabel, Str(L"VisualChanges"));
    EXPECT_FALSE(step.bAutomation);
    EXPECT_EQ(step.nStepKind, 0);
    EXPECT_TRUE(step.rgParam.empty());
  }
  EXPECT_TRUE(m_rgBoxes.empty());
}

// The dialog closes with OK even so; the failure shows in the message box, the unchanged pixels
// and the empty history.
TEST_F(VisualDlgTest, OKWithoutMemoryForTheResultSaysSoAndLeavesTheDocument) {
  CVisualDlg dialog;
  EXPECT_EQ(Run(dialog, 0, {[&](CVisualDlg& d) {
              ClickAt(d, EntryFor(d, 1, 0));
              Frames(d, 7);
              // Set only after the frames are drawn, so that the failure meets the work of OK and
              // not an allocation made while drawing.
              TarnholtFailAllocationForTest(1);
              Press(d, CDialogSprite::kIdOK);
            }}),
            CDialogSprite::kIdOK);
  EXPECT_TRUE(PhotoUnchanged());
  EXPECT_FALSE(m_photo.m_bChanged);
  EXPECT_TRUE(m_history.m_rgSteps.empty());
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_EQ(m_rgBoxes[0], Str(L"unexpect"));
}

// The render thread draws the grid frame after frame, filling the caches, while the pointer
// zooms, pans and moves the centre and the strength changes: under ThreadSanitizer this shows
// every change the drawing reads is made under the dialog's locks.
class VisualDlgThreads : public VisualDlgTest {};

TEST_F(VisualDlgThreads, TheRenderThreadFillsTheGridWhileThePointerZoomsAndPans) {
  CVisualDlg dialog;
  EXPECT_EQ(Run(dialog, 1, {[&](CVisualDlg& d) {
              std::atomic<bool> stop = false;
              // From here to the join nothing may leave the step early: destroying a std::thread
              // that has not been joined ends the whole program.
              std::thread render([&] {
                for (unsigned int tick = 1; !stop; ++tick) {
                  {
                    // Held for a single frame and released before the pause, so that the pointer's
                    // side gets its turn.
                    CRenderLock lock(&wnd);
                    // Marks the grid as changed each time, so that every frame really draws
                    // instead of being skipped.
                    d.m_bGridDirty = true;
                    d.OnRender(tick);
                  }
                  // Frames come at a pace, as the window's do.
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
              });
              const Point middle = RectCenterPoint(d.m_rectGrid);
              const Point corner(d.m_rectGrid.x + 3, d.m_rectGrid.y + 3);
              // Each round pans a little further than the last, from 0 up to 133 by 57 pixels, so
              // zooms and pans meet the drawing at different crops.
              for (int round = 0; round < 20; ++round) {
                d.OnMouseWheel(middle, 120);
                Mouse(d, 0, corner);
                Mouse(d, 1, corner);
                Mouse(d, 0, Point(corner.x + 7 * round, corner.y + 3 * round));
                Mouse(d, 2, Point(corner.x + 7 * round, corner.y + 3 * round));
                d.OnTrackZoom(middle, -0.2);
                // A point worked out from the cell size is used instead of EntryFor, which reads
                // the click map without a lock while the other thread is filling it.
                ClickAt(d, Point(middle.x + d.m_nCellSize / 2, middle.y - d.m_nCellSize / 3));
                d.m_sliderAmount.SetValue(30 + round, true);
                wnd.DeliverAll();
                // Resets fall in rounds 0, 5, 10 and 15, and round 10 also starts the change to
                // exposure, so the switch of caches happens under load as well.
                if (round % 5 == 0) d.SendMessage(SPM_PANEL_ITEM_CLICKED, CVisualDlg::ITEM_RESET, 0, &d.m_panel);
                if (round == 10) d.SendMessage(SPM_PANEL_ITEM_CLICKED, CVisualDlg::ITEM_EXPOSURE, 0, &d.m_panel);
              }
              stop = true;
              // The thread uses stop and the dialog by reference, so it must have ended before
              // this step returns and the dialog closes.
              render.join();
              CSpriteLock lock(&d);
              EXPECT_LE(d.m_cacheColor.size(), CVisualDlg::kCacheLimit);
            }}),
            CDialogSprite::kIdCancel);
  EXPECT_TRUE(PhotoUnchanged());
}

}  // namespace
