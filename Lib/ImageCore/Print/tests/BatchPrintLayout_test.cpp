/*
 * Checks how copies of photos are packed onto pages and where each is drawn in its slot. Copy
 * sizes are in inches, while slots and print rectangles are in paper units of a tenth of a
 * millimetre. Most tests fill a Photos list, give a layout the A4 paper, call Arrangement and read
 * back the page and slot stored in the copies. The layout points into the photos' own copy lists,
 * so the photos must stay alive, and their lists unchanged, while the placements are read.
 */
#include "BatchPrintLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PrintManage.h"

namespace {
using Photos = std::vector<std::unique_ptr<SINGLE_PHOTO>>;

// A4 as the printer set-up measures it.
CBatchPrintLayout A4Layout() {
  CBatchPrintLayout layout;
  // The same paper is given twice, in units and in inches (about 8.27 x 11.69), and the two must
  // agree.
  layout.SetPaper(2100, 2970, CPrintManage::GetInch(2100), CPrintManage::GetInch(2970));
  return layout;
}

// The returned pointer stays valid when more photos are added, since the vector moves the owning
// pointers and not the photos.
SINGLE_PHOTO* AddPhoto(Photos& photos) {
  photos.push_back(std::make_unique<SINGLE_PHOTO>());
  return photos.back().get();
}

// Add all copies before Arrangement: the layout keeps pointers to the list's elements, which later
// growth may invalidate.
void AddCopies(SINGLE_PHOTO* photo, int n, double w, double h) {
  for (int i = 0; i < n; ++i) {
    ONE_COPY copy;
    copy.m_dWidth = w;
    copy.m_dHeight = h;
    copy.m_pPhoto = photo;
    photo->m_rgCopyList.push_back(copy);
  }
}

struct Placed {
  int page;
  Rect slot;
};

// Listed in the order of m_rgCopies, the order in which the layout took the copies, which can
// differ from the order they were added in.
std::vector<Placed> Placements(const CBatchPrintLayout& layout) {
  std::vector<Placed> placed;
  for (const ONE_COPY* copy : layout.m_rgCopies) placed.push_back({copy->m_nPage, copy->m_rcSlot});
  return placed;
}

void ExpectPlacements(const CBatchPrintLayout& layout, const std::vector<Placed>& expected) {
  const std::vector<Placed> placed = Placements(layout);
  // Guards the indexing of expected below. A failed ASSERT leaves this helper but not the test
  // that called it.
  ASSERT_EQ(placed.size(), expected.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(placed[i].page, expected[i].page) << "copy " << i;
    EXPECT_EQ(placed[i].slot, expected[i].slot) << "copy " << i;
  }
}
}  // namespace

TEST(BatchPrintLayout, CanFitInEitherOrientationWithTolerance) {
  struct Case { double w, h, W, H, tol; bool fits; };
  // Without tolerance 9 x 4 fits by turning, while 12 exceeds even the long side of 11.69. With a
  // tolerance of 5, 1016 goes into 1013 (3 over) but not into 1010 (6 over). The last case fits
  // turned and exactly at the limit: 1530 - 1525 = 5.
  const Case cases[] = {
      {4, 6, 8.27, 11.69, 0, true},    {6, 4, 8.27, 11.69, 0, true},   {8.27, 11.69, 8.27, 11.69, 0, true},
      {9, 4, 8.27, 11.69, 0, true},    {12, 4, 8.27, 11.69, 0, false}, {9, 9, 8.27, 11.69, 0, false},
      {1016, 1524, 1013, 1524, 5, true}, {1016, 1524, 1010, 1524, 5, false}, {1530, 1016, 1016, 1525, 5, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CBatchPrintLayout::CanFitIn(c.w, c.h, c.W, c.H, c.tol), c.fits) << c.w << "x" << c.h << " in " << c.W << "x" << c.H;
}

TEST(BatchPrintLayout, CopiesOfOneSizeOnA4) {
  struct Case { int n; double w, h; int pages; std::vector<Placed> slots; Rect firstPrint; };
  const Case cases[] = {
      // Three 4 x 6: two pages, the copies turned to lie along the half-page slots.
      {3, 4, 6, 2, {{0, Rect(0, 0, 2100, 1485)}, {0, Rect(0, 1485, 2100, 1485)}, {1, Rect(0, 0, 2100, 1485)}},
       Rect(288, 234, 1524, 1017)},
      // Five 3.5 x 5: quarter slots, the fifth on page 2.
      {5, 3.5, 5, 2,
       {{0, Rect(0, 0, 1050, 1485)}, {0, Rect(1050, 0, 1050, 1485)}, {0, Rect(0, 1485, 1050, 1485)},
        {0, Rect(1050, 1485, 1050, 1485)}, {1, Rect(0, 0, 1050, 1485)}},
       Rect(80, 107, 890, 1271)},
  };
  for (const Case& c : cases) {
    // Failures inside ExpectPlacements are reported at the helper's lines; the trace tells which
    // case was running.
    SCOPED_TRACE(c.w);
    Photos photos;
    AddCopies(AddPhoto(photos), c.n, c.w, c.h);
    CBatchPrintLayout layout = A4Layout();
    layout.Arrangement(photos);
    EXPECT_EQ(layout.GetPageCount(), c.pages);
    ExpectPlacements(layout, c.slots);
    Rect rc;
    // For 3.5 x 5 inches, 889 x 1270 units lie in a slot of 1050 x 1485. The rests of 161 and 215
    // are odd, so the margins are 80 and 107 and the print grows by one unit each way, to 890 x
    // 1271.
    ASSERT_TRUE(CBatchPrintLayout::GetPrintRect(*layout.m_rgCopies[0], rc));
    EXPECT_EQ(rc, c.firstPrint);
  }
}

TEST(BatchPrintLayout, PagesAndFreeAreasOfThreeFourBySix) {
  Photos photos;
  AddCopies(AddPhoto(photos), 3, 4, 6);
  CBatchPrintLayout layout = A4Layout();
  layout.Arrangement(photos);
  // The bottom half of page 2 stays free.
  ASSERT_EQ(layout.m_rgBlanks.size(), 1u);
  // Pages of blanks and copies count from 0, whereas HasPage below counts from 1; 0 and 3 are the
  // numbers just outside a job of two pages.
  EXPECT_EQ(layout.m_rgBlanks[0].m_nPage, 1);
  EXPECT_EQ(layout.m_rgBlanks[0].m_rcArea, Rect(0, 1485, 2100, 1485));
  EXPECT_TRUE(layout.HasPage(1));
  EXPECT_TRUE(layout.HasPage(2));
  EXPECT_FALSE(layout.HasPage(3));
  EXPECT_FALSE(layout.HasPage(0));
}

TEST(BatchPrintLayout, LargestCopyFirstThenSmallOnesFillTheRest) {
  Photos photos;
  SINGLE_PHOTO* photo = AddPhoto(photos);
  // The small copies are added first, so the large one can lead the list only if the layout orders
  // by size.
  AddCopies(photo, 9, 2, 3);
  AddCopies(photo, 1, 4, 6);
  CBatchPrintLayout layout = A4Layout();
  layout.Arrangement(photos);
  EXPECT_EQ(layout.GetPageCount(), 2);
  ASSERT_EQ(layout.m_rgCopies.size(), 10u);
  EXPECT_EQ(layout.m_rgCopies[0]->m_dWidth, 4);
  EXPECT_EQ(layout.m_rgCopies[0]->m_nPage, 0);
  EXPECT_EQ(layout.m_rgCopies[0]->m_rcSlot, Rect(0, 0, 2100, 1485));
  std::vector<Rect> bottomHalf;
  int onPageTwo = 0;
  for (size_t i = 1; i < 10; ++i) {
    const ONE_COPY* copy = layout.m_rgCopies[i];
    if (copy->m_nPage == 0) bottomHalf.push_back(copy->m_rcSlot);
    if (copy->m_nPage == 1) ++onPageTwo;
  }
  // The 4 x 6 copy takes the top half of page 1 and four small ones the bottom half, which leaves
  // 9 - 4 = 5 for page 2.
  EXPECT_EQ(onPageTwo, 5);
  ASSERT_EQ(bottomHalf.size(), 4u);
  for (const Rect& slot : bottomHalf) {
    EXPECT_GE(slot.y, 1485);
    EXPECT_EQ(slot.width, 1050);
    // Half of 1485 is not whole, so one row gets 742 units and the other 743.
    EXPECT_TRUE(slot.height == 742 || slot.height == 743) << slot.height;
  }
}

// A photo without copies must not open a page.
TEST(BatchPrintLayout, NoCopiesNoPages) {
  Photos photos;
  AddPhoto(photos);
  CBatchPrintLayout layout = A4Layout();
  layout.Arrangement(photos);
  EXPECT_EQ(layout.GetPageCount(), 0);
  EXPECT_FALSE(layout.HasPage(1));
  EXPECT_EQ(layout.PeekBiggestCopy(), nullptr);
}

TEST(BatchPrintLayout, CopyTooBigForThePaperIsLeftOutOnce) {
  Photos photos;
  SINGLE_PHOTO* photo = AddPhoto(photos);
  // 9 x 12 inches exceeds 8.27 x 11.69 either way round. Being the larger copy it is met first,
  // and it must neither hold up the 4 x 6 copy nor leave an empty page behind.
  AddCopies(photo, 1, 9, 12);
  AddCopies(photo, 1, 4, 6);
  CBatchPrintLayout layout = A4Layout();
  layout.Arrangement(photos);  // must end
  EXPECT_EQ(layout.GetPageCount(), 1);
  // Page -1 marks a copy without a place.
  EXPECT_EQ(photo->m_rgCopyList[0].m_nPage, -1);
  EXPECT_EQ(photo->m_rgCopyList[1].m_nPage, 0);
}

TEST(BatchPrintLayout, EqualAreasKeepPhotoThenCopyOrder) {
  Photos photos;
  SINGLE_PHOTO* first = AddPhoto(photos);
  SINGLE_PHOTO* second = AddPhoto(photos);
  AddCopies(first, 2, 4, 6);
  AddCopies(second, 2, 6, 4);  // the same area, turned
  // A differing preset must not disturb the order of copies with equal areas.
  first->m_rgCopyList[1].m_nPreset = 7;
  CBatchPrintLayout layout = A4Layout();
  layout.Arrangement(photos);
  ASSERT_EQ(layout.m_rgCopies.size(), 4u);
  // Addresses are compared, which also shows that the layout refers to the photos' own copies and
  // not to duplicates.
  EXPECT_EQ(layout.m_rgCopies[0], &first->m_rgCopyList[0]);
  EXPECT_EQ(layout.m_rgCopies[1], &first->m_rgCopyList[1]);
  EXPECT_EQ(layout.m_rgCopies[2], &second->m_rgCopyList[0]);
  EXPECT_EQ(layout.m_rgCopies[3], &second->m_rgCopyList[1]);
  ExpectPlacements(layout, {{0, Rect(0, 0, 2100, 1485)},
                            {0, Rect(0, 1485, 2100, 1485)},
                            {1, Rect(0, 0, 2100, 1485)},
                            {1, Rect(0, 1485, 2100, 1485)}});
}

TEST(BatchPrintLayout, ResetCopiesUnplacesEveryCopy) {
  Photos photos;
  AddCopies(AddPhoto(photos), 2, 4, 6);
  CBatchPrintLayout layout = A4Layout();
  layout.Arrangement(photos);
  layout.ResetCopies(photos);
  // Page -1 and an empty slot are the unplaced state. The list itself is emptied by Clear, after
  // which not even page 1 exists.
  for (const ONE_COPY* copy : layout.m_rgCopies) {
    EXPECT_EQ(copy->m_nPage, -1);
    EXPECT_EQ(copy->m_rcSlot, Rect());
  }
  layout.Clear();
  EXPECT_TRUE(layout.m_rgCopies.empty());
  EXPECT_FALSE(layout.HasPage(1));
}

TEST(BatchPrintLayout, PrintRectangles) {
  // A 4 x 6 copy measures 1016 x 1524. In 1522 x 1014 it lies turned and loses 2 units each way;
  // in 1013 x 1524 it loses 3 of its width. A slot 1000 wide is 16 short, beyond the tolerance,
  // and is refused.
  struct Case { double w, h; Rect slot; bool ok; Rect print; };
  const Case cases[] = {
      // Centred, odd differences giving one unit more.
      {4, 6, Rect(0, 0, 2100, 1485), true, Rect(288, 234, 1524, 1017)},
      {4, 6, Rect(100, 50, 1016, 1524), true, Rect(100, 50, 1016, 1524)},
      // Placed through the tolerance: cut to the slot, along it.
      {4, 6, Rect(0, 0, 1013, 1524), true, Rect(0, 0, 1013, 1524)},
      {4, 6, Rect(0, 0, 1522, 1014), true, Rect(0, 0, 1522, 1014)},
      // No slot, or one that does not hold the copy.
      {4, 6, Rect(), false, Rect()},
      {4, 6, Rect(0, 0, 1000, 1524), false, Rect()},
  };
  for (const Case& c : cases) {
    ONE_COPY copy;
    copy.m_dWidth = c.w;
    copy.m_dHeight = c.h;
    copy.m_rcSlot = c.slot;
    Rect rc;
    ASSERT_EQ(CBatchPrintLayout::GetPrintRect(copy, rc), c.ok) << c.slot.width << "x" << c.slot.height;
    if (c.ok) {
      EXPECT_EQ(rc, c.print) << c.slot.width << "x" << c.slot.height;
      // A print reaching past its slot could run into the neighbouring copy.
      EXPECT_TRUE(c.slot.Contains(Point(rc.x, rc.y)) && rc.GetRight() <= c.slot.GetRight() && rc.GetBottom() <= c.slot.GetBottom());
    }
  }
}

TEST(BatchPrintLayout, ToleranceCopyIsPlacedAndDrawn) {
  // A 4.1 x 5.83 inch paper halves into 520 x 740 slots; 2 x 2.93 inch copies (508 x 744)
  // reach them only through the tolerance.
  Photos photos;
  AddCopies(AddPhoto(photos), 2, 2, 2.93);
  CBatchPrintLayout layout;
  // Chosen so that the halves fall just short: 2.93 inches are 744 units against a half height of
  // 740, 4 too many.
  layout.SetPaper(1040, 1480, CPrintManage::GetInch(1040), CPrintManage::GetInch(1480));
  layout.Arrangement(photos);
  EXPECT_EQ(layout.GetPageCount(), 1);
  for (const ONE_COPY* copy : layout.m_rgCopies) {
    ASSERT_EQ(copy->m_nPage, 0);
    EXPECT_EQ(copy->m_rcSlot.height, 740);
    Rect rc;
    ASSERT_TRUE(CBatchPrintLayout::GetPrintRect(*copy, rc));
    EXPECT_EQ(rc.height, 740);
    // Across the slot the copy has room and is centred, an odd rest adding one unit. A slot 520
    // wide leaves 12, so the width stays 508.
    EXPECT_EQ(rc.width, 508 + (copy->m_rcSlot.width - 508) % 2);
  }
}

TEST(BatchPrintLayout, TurnWhenOrientationsDiffer) {
  // w and h are the image's size and rc is its target. A turn is due when one is wider than high
  // and the other higher than wide; a square on either side never asks for one.
  struct Case { int w, h; Rect rc; bool turn; };
  const Case cases[] = {
      {300, 200, Rect(0, 0, 100, 200), true},  {300, 200, Rect(0, 0, 200, 100), false},
      {200, 300, Rect(0, 0, 200, 100), true},  {200, 300, Rect(0, 0, 100, 200), false},
      {200, 200, Rect(0, 0, 100, 200), false}, {300, 200, Rect(0, 0, 100, 100), false},
  };
  for (const Case& c : cases) EXPECT_EQ(CBatchPrintLayout::NeedsTurn(c.w, c.h, c.rc), c.turn) << c.w << "x" << c.h;
}
