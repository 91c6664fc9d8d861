/*
 * Drives a layered document through its edits and compares layer order, current index, changed
 * flag and pixels with worked values. Two prepared documents, one of three stacked layers and one
 * of a base under two floating layers, serve the editing tests, while small helpers fill images
 * and append layers. The layer list runs from the base at index 0 upwards, and adding returns a
 * position counted from 1, so 0 means failure. Allocation failures are forced through the
 * allocator's countdown, which each test sets back to 0 so that it cannot reach into the next one.
 */
#include "BVDoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <thread>

#include "BlendPixel.h"
#include "TarnholtRandom.h"
#include "TextLayer.h"

namespace {
const CPixel16 kBlack(0, 0, 0), kWhite(65535, 65535, 65535), kRed(65535, 0, 0), kClear(0, 0, 0, 0);

// A fatal assertion leaves only the function it stands in, so after a failed Create the caller
// still goes on, with an image that was not filled.
void Fill(CTarnholtImage16& image, int w, int h, CPixel16 p) {
  ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
  std::fill(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, p);
}

bool AllPixelsAre(const CTarnholtImage16& image, CPixel16 p) {
  return std::all_of(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, [p](CPixel16 q) { return q == p; });
}

// Adds a w x h layer of one colour and returns it; the first one becomes the base layer.
wxSharedPtr<CBVLayer> AddLayer(CBVDoc& doc, int w, int h, CPixel16 p, const wchar_t* name = L"layer") {
  CTarnholtImage16 image;
  Fill(image, w, h, p);
  // Asking for -1 puts the layer on top. The result counts from 1, so the new layer sits at index
  // position - 1; a failed add returns 0 and trips the check below.
  const int position = doc.AddImageLayer(&image, name, -1);
  EXPECT_EQ(position, doc.GetLayerCount());
  return doc.GetLayer(position - 1);
}

// A 10 x 8 document of three layers named A (the base), B and C, with C current.
struct ThreeLayerDoc {
  ThreeLayerDoc() {
    a = AddLayer(doc, 10, 8, kBlack, L"A");
    b = AddLayer(doc, 4, 4, kWhite, L"B");
    c = AddLayer(doc, 2, 2, kRed, L"C");
    doc.m_bChanged = false;
  }
  std::wstring Names() const {
    std::wstring names;
    for (const wxSharedPtr<CBVLayer>& layer : doc.m_rgpLayers) names += layer->m_szName;
    return names;
  }
  CBVDoc doc;
  wxSharedPtr<CBVLayer> a, b, c;
};
class ThreeLayers : public testing::Test, public ThreeLayerDoc {};

TEST_F(ThreeLayers, CurrentLayerIsClampedToTheLayersThereAre) {
  struct Case {
    int asked, expected;
  };
  for (const Case& k : {Case{-5, 0}, Case{7, 2}, Case{1, 1}, Case{2, 2}}) {
    // Index 2 is the starting point, so asking for 7 clamps back to 2 and must leave the changed
    // flag alone, while -5 clamps to 0 and has to set it.
    doc.m_nCurLayer = 2;
    doc.m_bChanged = false;
    doc.SetCurLayer(k.asked);
    EXPECT_EQ(doc.m_nCurLayer, k.expected) << k.asked;
    EXPECT_EQ(doc.m_bChanged.load(), k.expected != 2) << k.asked;
    EXPECT_EQ(doc.GetCurImage(), &doc.GetLayer(k.expected)->m_Bmp);
  }
  CBVDoc empty;
  empty.SetCurLayer(3);
  EXPECT_EQ(empty.m_nCurLayer, -1);
  EXPECT_EQ(empty.GetCurImage(), nullptr);
  EXPECT_FALSE(empty.GetCurLayer());
  EXPECT_FALSE(doc.GetLayer(3));
  EXPECT_FALSE(doc.GetLayer(-1));
}

TEST_F(ThreeLayers, LayersAreFoundByTheirImageAndPointer) {
  EXPECT_EQ(doc.GetLayerIndexByImage(&b->m_Bmp), 1);
  CTarnholtImage16 copy;
  ASSERT_TRUE(copy.DuplicateFrom(&b->m_Bmp));
  EXPECT_EQ(doc.GetLayerIndexByImage(&copy), -1);
  EXPECT_TRUE(doc.IsValidLayer(c.get()));
  CBVLayer stranger;
  EXPECT_FALSE(doc.IsValidLayer(&stranger));
  EXPECT_FALSE(doc.IsValidLayer(nullptr));
}

// An empty document takes the image as its base whatever index is asked, here 5. The canvas takes
// the image's size, the old file name is cleared and the changed flag stays off, so the first
// image counts as a new picture, not as an edit.
TEST(BVDocAdd, TheFirstImageBecomesTheBaseLayerAndSetsTheCanvas) {
  CBVDoc doc;
  std::wcscpy(doc.m_szFileName, L"/photos/old.jpg");
  CTarnholtImage16 image;
  Fill(image, 103, 50, kRed);
  EXPECT_EQ(doc.AddImageLayer(&image, L"Background", 5), 1);
  EXPECT_EQ(doc.m_sizeCavas, Size(103, 50));
  EXPECT_EQ(doc.m_nCurLayer, 0);
  EXPECT_EQ(doc.m_szFileName[0], 0);
  EXPECT_FALSE(doc.m_bChanged);
  const wxSharedPtr<CBVLayer> base = doc.GetLayer(0);
  EXPECT_FALSE(base->m_bFloat);
  EXPECT_EQ(base->GetRangeRect(), Rect(0, 0, 103, 50));
  EXPECT_STREQ(base->m_szName, L"Background");
  EXPECT_NE(base->m_Bmp.m_pBuffer, image.m_pBuffer);
  EXPECT_TRUE(AllPixelsAre(base->m_Bmp, kRed));
}

// Half the leftover is rounded down, not towards zero: (100 - 103) / 2 is -1.5 and becomes -2,
// (100 - 101) / 2 is -0.5 and becomes -1, where plain integer division would give -1 and 0. A
// height of 300 gives -100, an equal overhang at both edges.
TEST(BVDocAdd, LaterImagesAreCentredOnTheCanvasRoundingLeft) {
  struct Case {
    int w, h;
    Point offset;
  };
  const Case cases[] = {{103, 50, Point(-2, 25)}, {10, 10, Point(45, 45)}, {101, 100, Point(-1, 0)},
                        {100, 100, Point(0, 0)}, {1, 300, Point(49, -100)}};
  for (const Case& c : cases) {
    CBVDoc doc;
    AddLayer(doc, 100, 100, kBlack);
    const wxSharedPtr<CBVLayer> layer = AddLayer(doc, c.w, c.h, kWhite);
    EXPECT_EQ(layer->m_ptOffset, c.offset) << c.w << "x" << c.h;
    EXPECT_TRUE(layer->m_bFloat);
    EXPECT_TRUE(doc.m_bChanged);
    EXPECT_EQ(doc.m_sizeCavas, Size(100, 100));
  }
}

// The index names the layer below the new one: 1 puts N above B, at index 2, and returns 3. The
// top index 2 and -1 come to the same thing. An index that names no layer returns 0, and C stays
// current.
TEST(BVDocAdd, AddedLayersGoDirectlyAboveTheGivenOneOrFail) {
  struct Case {
    int after, result;
    const wchar_t* names;
  };
  const Case cases[] = {
      {0, 2, L"ANBC"}, {-1, 4, L"ABCN"}, {2, 4, L"ABCN"}, {1, 3, L"ABNC"},
      {3, 0, L"ABC"},  {-2, 0, L"ABC"},  {100, 0, L"ABC"},
  };
  CTarnholtImage16 image;
  Fill(image, 3, 3, kWhite);
  for (const Case& k : cases) {
    ThreeLayerDoc t;
    EXPECT_EQ(t.doc.AddImageLayer(&image, L"N", k.after), k.result) << k.after;
    EXPECT_EQ(t.Names(), k.names) << k.after;
    EXPECT_EQ(t.doc.m_nCurLayer, k.result ? k.result - 1 : 2) << k.after;
    EXPECT_EQ(t.doc.m_bChanged.load(), k.result != 0) << k.after;
  }
}

TEST_F(ThreeLayers, AddingFailsWithoutChangeWhenTheCopyFails) {
  EXPECT_EQ(doc.AddImageLayer(nullptr, L"N", -1), 0);
  CTarnholtImage16 image;
  Fill(image, 3, 3, kWhite);
  // The image is filled before the hook is armed; otherwise the failure would hit the test's own
  // Create instead of the copy made for the new layer.
  TarnholtFailAllocationForTest(1);
  EXPECT_EQ(doc.AddImageLayer(&image, L"N", -1), 0);
  TarnholtFailAllocationForTest(0);
  EXPECT_EQ(Names(), L"ABC");
  EXPECT_EQ(doc.m_nCurLayer, 2);
  EXPECT_FALSE(doc.m_bChanged);
}

// The current index follows the layer, not the number: with C current at 2, deleting A moves C to
// 1 and the index goes with it. When the current layer itself is deleted, the one that moves into
// its place takes over or, at the top, the one below.
TEST_F(ThreeLayers, DeletingKeepsTheCurrentLayerWherePossible) {
  struct Case {
    int current, deleted;
    const wchar_t* names;
    int expectedCurrent;
  };
  const Case cases[] = {
      {2, 2, L"AB", 1},   // the new top layer becomes current
      {2, 0, L"BC", 1},   // the same layer stays current
      {0, 0, L"BC", 0},   // the layer that moved into place
      {1, 2, L"AB", 1},
      {1, -1, L"ABC", 1}, {1, 3, L"ABC", 1},
  };
  for (const Case& k : cases) {
    ThreeLayerDoc t;
    t.doc.m_nCurLayer = k.current;
    // Taken before the delete, this reference keeps the layer object alive so that its emptied
    // bitmap can be inspected. For -1 and 3 it is null, which also means that the changed flag
    // must stay off.
    const wxSharedPtr<CBVLayer> removed = t.doc.GetLayer(k.deleted);
    t.doc.DeleteLayer(k.deleted);
    EXPECT_EQ(t.Names(), k.names) << k.deleted;
    EXPECT_EQ(t.doc.m_nCurLayer, k.expectedCurrent) << k.deleted;
    EXPECT_EQ(t.doc.m_bChanged.load(), bool(removed)) << k.deleted;
    // A holder of the removed layer sees it empty.
    if (removed) {
      EXPECT_EQ(removed->m_Bmp.m_pBuffer, nullptr);
    }
  }
  doc.DeleteLayer(0);
  doc.DeleteLayer(0);
  doc.DeleteLayer(0);
  EXPECT_EQ(doc.m_nCurLayer, -1);
  EXPECT_EQ(doc.GetCurImage(), nullptr);
}

// The base has nothing below it, and 3 and -1 name no layer. Such a call counts as success with
// nothing to do, so false is left for a merge that failed.
TEST_F(ThreeLayers, MergingOutsideTheUpperLayersChangesNothing) {
  for (int i : {0, 3, -1}) {
    EXPECT_TRUE(doc.MergeDownLayer(i)) << i;
    EXPECT_EQ(Names(), L"ABC");
    EXPECT_FALSE(doc.m_bChanged);
  }
}

// Two floating layers side by side, the lower a text layer with a mask.
struct SideBySideDoc {
  SideBySideDoc() {
    AddLayer(doc, 40, 20, kBlack, L"base");
    CTarnholtImage16 image;
    Fill(image, 10, 10, CPixel16(1000, 2000, 3000));
    wxSharedPtr<CBVLayer> text = CreateLayerByClassID(1);
    EXPECT_TRUE(text->m_Bmp.DuplicateFrom(&image));
    EXPECT_TRUE(text->m_Mask.Create(10, 10));
    std::fill(text->m_Mask.m_pBuffer, text->m_Mask.m_pBuffer + 100, 77);
    std::wcscpy(text->m_szName, L"lower");
    text->m_nOpacity = 180;
    text->m_nBlendMode = BLEND_SCREEN;
    text->m_ptOffset = Point(0, 0);
    // Pushed straight into the list, the text layer skips AddImageLayer, so nothing centres it and
    // the current index does not move. Adding the upper layer afterwards makes index 2 current.
    doc.m_rgpLayers.push_back(text);
    lower = text;
    upper = AddLayer(doc, 10, 10, kRed, L"upper");
    upper->m_ptOffset = Point(20, 0);
    upper->m_nOpacity = 100;
    upper->m_nBlendMode = BLEND_MULTIPLY;
    doc.m_bChanged = false;
  }
  CBVDoc doc;
  wxSharedPtr<CBVLayer> lower, upper;
};
class SideBySide : public testing::Test, public SideBySideDoc {};

TEST_F(SideBySide, MergedLayerSpansBothWithTransparentBlackBetween) {
  const int32_t lowerId = lower->m_nLayerID;
  ASSERT_TRUE(doc.MergeDownLayer(2));
  ASSERT_EQ(doc.GetLayerCount(), 2);
  const wxSharedPtr<CBVLayer> merged = doc.GetLayer(1);
  EXPECT_EQ(doc.m_nCurLayer, 1);
  EXPECT_TRUE(doc.m_bChanged);
  EXPECT_EQ(merged->GetRangeRect(), Rect(0, 0, 30, 10));
  // Where only one layer has pixels they are taken as they are, upper opacity aside.
  EXPECT_EQ(merged->m_Bmp.GetPixel(9, 9), CPixel16(1000, 2000, 3000));
  EXPECT_EQ(merged->m_Bmp.GetPixel(10, 0), kClear);
  EXPECT_EQ(merged->m_Bmp.GetPixel(19, 9), kClear);
  EXPECT_EQ(merged->m_Bmp.GetPixel(20, 0), kRed);
  // The lower layer's id, settings and mask; a text layer merged down is a bitmap.
  EXPECT_EQ(merged->m_nLayerID, lowerId);
  EXPECT_EQ(merged->m_nClassID, 0u);
  EXPECT_STREQ(merged->m_szName, L"lower");
  EXPECT_EQ(merged->m_nOpacity, 180);
  EXPECT_EQ(merged->m_nBlendMode, BLEND_SCREEN);
  EXPECT_TRUE(merged->m_bFloat);
  ASSERT_NE(merged->m_Mask.m_pBuffer, nullptr);
  EXPECT_EQ(merged->m_Mask.Get(9, 9), 77);
  // The old layers are released.
  EXPECT_EQ(lower->m_Bmp.m_pBuffer, nullptr);
  EXPECT_EQ(upper->m_Bmp.m_pBuffer, nullptr);
  EXPECT_EQ(lower->m_Mask.m_pBuffer, nullptr);
}

TEST_F(SideBySide, OverlappingPixelsAreBlendedAndWeighedByAlphaAndOpacity) {
  lower->m_Bmp.PutPixel(0, 0, CPixel16(10000, 20000, 30000, 32768));
  lower->m_nOpacity = 128;
  upper->m_ptOffset = Point(0, 0);
  upper->m_nOpacity = 200;
  upper->m_Bmp.PutPixel(0, 0, CPixel16(50000, 40000, 0, 49152));
  // Alpha 1 at opacity 200 weighs 0: the lower pixel stays as it is.
  upper->m_Bmp.PutPixel(1, 0, CPixel16(65535, 65535, 65535, 1));
  ASSERT_TRUE(doc.MergeDownLayer(2));
  const wxSharedPtr<CBVLayer> merged = doc.GetLayer(1);
  ASSERT_EQ(merged->GetRangeRect(), Rect(0, 0, 10, 10));
  // Multiply gives (7629, 12207, 0); aU 38550 over aL 16448 gives alpha 45322, weight 55742.
  EXPECT_EQ(merged->m_Bmp.GetPixel(0, 0), CPixel16(7983, 13372, 4483, 45322));
  EXPECT_EQ(merged->m_Bmp.GetPixel(1, 0), CPixel16(1000, 2000, 3000));
  // Both opaque: the lower opacity still thins the lower pixel (aL 32896, aU 51400).
  EXPECT_EQ(merged->m_Bmp.GetPixel(2, 0), CPixel16(1000, 243, 364, 58495));
}

// White with alpha 0 counts as transparent: alpha decides, not colour. The remaining layer is the
// same object as before, not a copy, so its settings survive; the upper one even keeps its offset
// of 20 and is not widened to span both.
TEST_F(SideBySide, TransparentLayersAreDroppedInsteadOfMerged) {
  Fill(upper->m_Bmp, 10, 10, CPixel16(65535, 65535, 65535, 0));
  ASSERT_TRUE(doc.MergeDownLayer(2));
  ASSERT_EQ(doc.GetLayerCount(), 2);
  EXPECT_EQ(doc.GetLayer(1), lower);

  SideBySideDoc t;
  Fill(t.lower->m_Bmp, 10, 10, kClear);
  ASSERT_TRUE(t.doc.MergeDownLayer(2));
  ASSERT_EQ(t.doc.GetLayerCount(), 2);
  EXPECT_EQ(t.doc.GetLayer(1), t.upper);
  EXPECT_EQ(t.upper->GetRangeRect(), Rect(20, 0, 10, 10));
  EXPECT_TRUE(AllPixelsAre(t.upper->m_Bmp, kRed));
}

TEST_F(SideBySide, MergingIntoTheBaseKeepsItsSizeAndLosesTheRest) {
  // With the lower layer gone the upper one moves to index 1, directly over the base. Its columns
  // 40 to 44 and rows 20 to 24 fall outside the base and are lost in the merge.
  doc.DeleteLayer(1);
  upper->m_ptOffset = Point(35, 15);  // 5 x 5 of it inside the 40 x 20 base
  upper->m_nBlendMode = BLEND_NORMAL;
  upper->m_nOpacity = 255;
  const int32_t baseId = doc.GetLayer(0)->m_nLayerID;
  ASSERT_TRUE(doc.MergeDownLayer(1));
  ASSERT_EQ(doc.GetLayerCount(), 1);
  const wxSharedPtr<CBVLayer> merged = doc.GetLayer(0);
  EXPECT_EQ(merged->GetRangeRect(), Rect(0, 0, 40, 20));
  EXPECT_FALSE(merged->m_bFloat);
  EXPECT_EQ(merged->m_nLayerID, baseId);
  EXPECT_EQ(merged->m_Bmp.GetPixel(39, 19), kRed);
  EXPECT_EQ(merged->m_Bmp.GetPixel(35, 15), kRed);
  EXPECT_EQ(merged->m_Bmp.GetPixel(34, 19), kBlack);
  EXPECT_EQ(doc.m_nCurLayer, 0);
}

// A merge tall enough to be made in bands of rows on several threads gives each row as the
// merge of that row alone.
TEST(MergeDown, ATallMergeGivesEachRowAsThatRowMergedAlone) {
  constexpr int kWidth = 12, kRows = 100;
  const auto pixel = [](int x, int y, int layer) {
    // v folds position and layer into 0 to 65535. Alpha is 1000 + (v * 3) % 60000, so it stays
    // between 1000 and 60999: above 0, so that neither layer is dropped as transparent, and below
    // 65535, so that the lower one still shows through.
    const int v = (x * 7919 + y * 104729 + layer * 1299709) % 65536;
    return CPixel16(uint16_t(v), uint16_t(65535 - v), uint16_t(v / 2), uint16_t(1000 + v * 3 % 60000));
  };
  // Two floating layers over a base, rows [first, first + rows) of the pattern.
  const auto merge = [&](int first, int rows) {
    auto doc = std::make_unique<CBVDoc>();
    AddLayer(*doc, kWidth, rows, kBlack, L"base");
    for (int layer : {1, 2}) {
      const wxSharedPtr<CBVLayer> added = AddLayer(*doc, kWidth, rows, kClear);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kWidth; ++x) added->m_Bmp.PutPixel(uint32_t(x), uint32_t(y), pixel(x, first + y, layer));
      added->m_nOpacity = uint8_t(layer == 1 ? 150 : 220);
      added->m_nBlendMode = uint8_t(layer == 1 ? BLEND_NORMAL : BLEND_MULTIPLY);
    }
    EXPECT_TRUE(doc->MergeDownLayer(2));
    return doc;
  };
  const std::unique_ptr<CBVDoc> whole = merge(0, kRows);
  const CTarnholtImage16& merged = whole->GetLayer(1)->m_Bmp;
  ASSERT_EQ(merged.m_nHeight, uint32_t(kRows));
  // Row y of the pattern is merged in a document of its own, one row high, which leaves nothing to
  // split into bands. Equality then means that band borders, wherever they fall, leave no trace.
  for (int y = 0; y < kRows; ++y) {
    const std::unique_ptr<CBVDoc> row = merge(y, 1);
    const CTarnholtImage16& alone = row->GetLayer(1)->m_Bmp;
    ASSERT_EQ(alone.m_nHeight, 1u);
    EXPECT_TRUE(std::equal(alone.GetBuffer(0, 0), alone.GetBuffer(0, 0) + kWidth, merged.GetBuffer(0, uint32_t(y)))) << y;
  }
}

// The same document serves both rounds: a failed merge has to leave layers, pixels and current
// index untouched, or the second round would start from a changed state.
TEST_F(SideBySide, MergingFailsWithoutChangeWhenMemoryRunsOut) {
  for (int nth : {1, 2}) {  // the mask copy, then the merged image
    TarnholtFailAllocationForTest(nth);
    EXPECT_FALSE(doc.MergeDownLayer(2)) << nth;
    TarnholtFailAllocationForTest(0);
    ASSERT_EQ(doc.GetLayerCount(), 3);
    EXPECT_EQ(doc.GetLayer(1), lower);
    EXPECT_TRUE(AllPixelsAre(upper->m_Bmp, kRed));
    EXPECT_EQ(doc.m_nCurLayer, 2);
  }
}

TEST(BVDocFlatten, OpaqueLayersCoverFullyAndWeightsRound) {
  struct Case {
    CPixel16 canvas, pixel;
    int opacity, mode;
    uint16_t expected;
  };
  // Opacity first scales alpha: (32768 * 128 + 127) / 255 gives 16448. White at that weight over
  // black gives 16448, and black over white 65535 - 16448 = 49087. The last row is the plain
  // difference, 60000 - 1000.
  const Case cases[] = {
      {kBlack, kWhite, 255, BLEND_NORMAL, 65535},
      {kWhite, kBlack, 255, BLEND_NORMAL, 0},
      {kBlack, CPixel16(65535, 65535, 65535, 32768), 128, BLEND_NORMAL, 16448},
      {kWhite, CPixel16(0, 0, 0, 32768), 128, BLEND_NORMAL, 49087},
      {kBlack, kWhite, 0, BLEND_NORMAL, 0},
      {kWhite, CPixel16(0, 0, 0, 0), 255, BLEND_NORMAL, 65535},
      {kWhite, CPixel16(32768, 32768, 32768), 255, BLEND_MULTIPLY, 32767},
      {CPixel16(1000, 1000, 1000), CPixel16(60000, 60000, 60000), 255, BLEND_DIFFERENCE, 59000},
  };
  for (const Case& c : cases) {
    CBVDoc doc;
    AddLayer(doc, 3, 2, c.canvas);
    const wxSharedPtr<CBVLayer> layer = AddLayer(doc, 3, 2, c.pixel);
    layer->m_nOpacity = uint8_t(c.opacity);
    layer->m_nBlendMode = uint8_t(c.mode);
    CTarnholtImage16 flat;
    // The background's colour of 9 disappears under the opaque base, but its alpha of 500 comes
    // out unchanged: this flattening does not derive alpha from the layers.
    ASSERT_TRUE(doc.GetFlatImage(&flat, true, CPixel16(9, 9, 9, 500)));
    EXPECT_TRUE(AllPixelsAre(flat, CPixel16(c.expected, c.expected, c.expected, 500)))
        << "mode " << c.mode << " opacity " << c.opacity << " gives " << flat.GetPixel(0, 0).r;
  }
}

TEST(BVDocFlatten, BackgroundAlphaStaysAndHiddenLayersCountOnlyWhenAsked) {
  CBVDoc doc;
  AddLayer(doc, 4, 4, kWhite);
  const wxSharedPtr<CBVLayer> hidden = AddLayer(doc, 4, 4, kRed);
  hidden->m_bVisible = false;
  CTarnholtImage16 flat;
  // The second argument decides whether hidden layers are left out: true gives the white base,
  // false the red layer above it. Alpha stays at the 0 of kClear although the canvas is fully
  // covered.
  ASSERT_TRUE(doc.GetFlatImage(&flat, true, kClear));
  EXPECT_TRUE(AllPixelsAre(flat, CPixel16(65535, 65535, 65535, 0)));
  ASSERT_TRUE(doc.GetFlatImage(&flat, false, kClear));
  EXPECT_TRUE(AllPixelsAre(flat, CPixel16(65535, 0, 0, 0)));

  TarnholtFailAllocationForTest(1);
  CTarnholtImage16 starved;
  EXPECT_FALSE(doc.GetFlatImage(&starved, true, kClear));
  TarnholtFailAllocationForTest(0);
}

TEST(BVDocFlatten, LayersAreDrawnAtTheirOffsetAndClippedToTheCanvas) {
  // At (-1, -2) only columns 0 and 1 of row 0 are covered, at (4, 3) columns 4 and 5 of rows 3 and
  // 4. The offsets (6, 0), (-3, 0), (2, -3) and (0, 5) put the layer just past one edge, where an
  // error of one would draw a stray line.
  const Point offsets[] = {{0, 0}, {-1, -2}, {4, 3}, {2, 1}, {6, 0}, {-3, 0}, {2, -3}, {0, 5}};
  for (Point offset : offsets) {
    CBVDoc doc;
    AddLayer(doc, 6, 5, kBlack);
    const wxSharedPtr<CBVLayer> layer = AddLayer(doc, 3, 3, kWhite);
    layer->m_ptOffset = offset;
    CTarnholtImage16 flat;
    ASSERT_TRUE(doc.GetFlatImage(&flat, true, kBlack));
    const Rect covered(offset.x, offset.y, 3, 3);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        ASSERT_EQ(flat.GetPixel(x, y), covered.Contains(x, y) ? kWhite : kBlack)
            << "offset " << offset.x << "," << offset.y << " at " << x << "," << y;
      }
    }
  }
  // A canvas image smaller than the canvas is drawn on only where it has pixels.
  CBVDoc doc;
  AddLayer(doc, 6, 5, kWhite);
  CTarnholtImage16 small;
  Fill(small, 2, 2, kBlack);
  doc.MergeLayerToBitmap(&small, doc.GetLayer(0).get());
  EXPECT_TRUE(AllPixelsAre(small, kWhite));
  doc.MergeLayerToBitmap(&small, nullptr);
  doc.MergeLayerToBitmap(&small, CreateLayerByClassID(0).get());
}

TEST(BVDocFlatten, WithAlphaACutOutStaysAndALayerOverNothingKeepsItsColour) {
  // A cut-out base (left half transparent), an opaque patch across its edge, a half-covering
  // layer at half opacity and a hidden one.
  const CPixel16 base(16000, 16000, 16000), patch(32000, 32000, 32000), half(48000, 48000, 48000);
  CBVDoc doc;
  AddLayer(doc, 20, 10, base);
  for (uint32_t y = 0; y < 10; ++y) {
    // Only alpha is cleared. The colour 16000 stays behind in the cut-out, so a flatten that mixed
    // it in would show up in the red check at (0, 4).
    for (uint32_t x = 0; x < 10; ++x) doc.GetLayer(0)->m_Bmp.GetBuffer(x, y)->a = 0;
  }
  AddLayer(doc, 4, 4, patch)->m_ptOffset = Point(8, 0);
  const wxSharedPtr<CBVLayer> hidden = AddLayer(doc, 20, 2, kRed);
  hidden->m_ptOffset = Point(0, 8);
  hidden->m_nOpacity = 0;
  hidden->m_bVisible = false;
  const wxSharedPtr<CBVLayer> halfLayer = AddLayer(doc, 2, 2, half);
  halfLayer->m_ptOffset = Point(0, 4);
  halfLayer->m_nOpacity = 128;
  CTarnholtImage16 flat;
  ASSERT_TRUE(doc.FlattenWithAlpha(&flat));
  ASSERT_EQ(flat.m_nWidth, 20u);
  ASSERT_EQ(flat.m_nHeight, 10u);
  auto at = [&](uint32_t x, uint32_t y) { return *flat.GetBuffer(x, y); };
  EXPECT_EQ(at(3, 8).a, 0);     // the cut-out, the hidden layer left out
  EXPECT_EQ(at(15, 8), base);   // the base
  EXPECT_EQ(at(9, 1), patch);   // the patch over the cut-out
  EXPECT_EQ(at(11, 1), patch);  // and over the base
  // Half opacity over nothing: the layer's own colour at half alpha.
  EXPECT_EQ(at(0, 4).r, half.r);
  EXPECT_NEAR(at(0, 4).a, 32896, 1);

  CBVDoc empty;
  EXPECT_FALSE(empty.FlattenWithAlpha(&flat));
  TarnholtFailAllocationForTest(1);
  CTarnholtImage16 starved;
  EXPECT_FALSE(doc.FlattenWithAlpha(&starved));
  TarnholtFailAllocationForTest(0);
}

// Flattening compiles its loop once per mode and works in bands of rows; it must agree
// with drawing each layer pixel by pixel through BlendPixel, for layers that cross bands and
// canvas edges.
TEST(BVDocFlatten, EveryModeAgreesWithBlendPixel) {
  TarnholtSeed(4);
  auto randomImage = [](CTarnholtImage16& image, int w, int h) {
    ASSERT_TRUE(image.Create(w, h));
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
      // C++ leaves the order of the four calls open, so which channel gets which number may differ
      // between compilers. The expected values are worked out from the same images, so that does
      // not matter.
      auto v = [] { return uint16_t(TarnholtRand() & 0xFFFF); };
      image.m_pBuffer[i] = CPixel16(v(), v(), v(), v());
    }
  };
  const int w = 9, h = 21;
  CTarnholtImage16 base, middle, top;
  randomImage(base, w, h);
  randomImage(middle, 6, 12);
  randomImage(top, 5, 13);
  // The cast turns -1 into 255, so the loop also covers a value far beyond the others; whatever
  // BlendPixel makes of it, flattening must match.
  for (int mode = -1; mode <= 11; ++mode) {
    CBVDoc doc;
    ASSERT_EQ(doc.AddImageLayer(&base, L"base", -1), 1);
    doc.GetLayer(0)->m_nBlendMode = uint8_t(BLEND_MULTIPLY);
    ASSERT_EQ(doc.AddImageLayer(&middle, L"middle", -1), 2);
    // The middle layer is cut at the left and top and shows on columns 0 to 3 and rows 0 to 7. The
    // top one covers rows 3 to 15 and loses its last column, 9, at the right edge.
    doc.GetLayer(1)->m_ptOffset = Point(-2, -4);
    doc.GetLayer(1)->m_nBlendMode = uint8_t(BLEND_SCREEN);
    ASSERT_EQ(doc.AddImageLayer(&top, L"top", -1), 3);
    CBVLayer& layer = *doc.GetLayer(2);
    layer.m_nBlendMode = uint8_t(mode);
    layer.m_nOpacity = 201;
    layer.m_ptOffset = Point(5, 3);
    CTarnholtImage16 flat;
    const CPixel16 background(30000, 40000, 50000, 65535);
    ASSERT_TRUE(doc.GetFlatImage(&flat, true, background));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        CPixel16 c = background;
        for (const wxSharedPtr<CBVLayer>& l : doc.m_rgpLayers) {
          const int lx = x - l->m_ptOffset.x, ly = y - l->m_ptOffset.y;
          if (!l->m_Bmp.IsInside(lx, ly)) continue;
          // b receives the mixed colour, which is then weighed against c. The steps below change
          // only the colours of c, so its alpha remains the background's 65535.
          CPixel16 p = l->m_Bmp.GetPixel(lx, ly), b(0, 0, 0, 0);
          BlendPixel(&c, &p, &b, l->m_nBlendMode);
          const uint32_t k = (p.a * l->m_nOpacity + 127) / 255;
          // This fits 32 unsigned bits: k is at most 65535, so the two products sum to at most
          // 65535 * 65535 = 4294836225, and with 32767 added the total stays below 4294967296.
          c.r = uint16_t((c.r * (65535 - k) + b.r * k + 32767) / 65535);
          c.g = uint16_t((c.g * (65535 - k) + b.g * k + 32767) / 65535);
          c.b = uint16_t((c.b * (65535 - k) + b.b * k + 32767) / 65535);
        }
        ASSERT_EQ(flat.GetPixel(x, y), c) << "mode " << mode << " at " << x << "," << y;
      }
    }
    // Drawing the layers one by one gives the same picture.
    CTarnholtImage16 drawn;
    ASSERT_TRUE(drawn.Create(w, h));
    std::fill(drawn.m_pBuffer, drawn.m_pBuffer + drawn.m_nTotalPixel, background);
    for (const wxSharedPtr<CBVLayer>& l : doc.m_rgpLayers) doc.MergeLayerToBitmap(&drawn, l.get());
    ASSERT_TRUE(std::equal(drawn.m_pBuffer, drawn.m_pBuffer + drawn.m_nTotalPixel, flat.m_pBuffer));
  }
}

TEST(BVDocCopy, DuplicateIsADeepCopyWithNewLayerIds) {
  CBVDoc source;
  AddLayer(source, 8, 6, kBlack, L"base");
  CTarnholtImage16 image;
  Fill(image, 3, 3, kRed);
  wxSharedPtr<CBVLayer> text = CreateLayerByClassID(1);
  ASSERT_TRUE(text->m_Bmp.DuplicateFrom(&image));
  std::wcscpy(static_cast<CTextLayer*>(text.get())->m_szText, L"caption");
  source.m_rgpLayers.push_back(text);
  AddLayer(source, 2, 2, kWhite, L"top");
  source.m_nCurLayer = 1;
  ASSERT_TRUE(source.m_Selection.Create(8, 6));
  std::fill(source.m_Selection.m_pBuffer, source.m_Selection.m_pBuffer + 48, 255);
  wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
  ASSERT_TRUE(saved->m_Mask.Create(2, 3));
  std::fill(saved->m_Mask.m_pBuffer, saved->m_Mask.m_pBuffer + 6, 128);
  std::wcscpy(saved->m_szName, L"sky");
  saved->m_ptOffset = Point(4, 1);
  saved->m_sizeCanvas = Size(8, 6);
  ASSERT_TRUE(saved->m_Thumb.Create(4, 4));
  source.m_rgpSelMasks.push_back(saved);
  std::wcscpy(source.m_szFileName, L"/photos/a very long folder name/picture.tif");

  CBVDoc copy;
  // The target is not empty, so the copy also has to drop the old layer: three layers are expected
  // afterwards, not four.
  AddLayer(copy, 2, 2, kWhite, L"old");
  ASSERT_TRUE(copy.DuplicateFrom(&source));
  EXPECT_FALSE(copy.m_bChanged);
  EXPECT_EQ(copy.m_sizeCavas, Size(8, 6));
  EXPECT_EQ(copy.m_nCurLayer, 1);
  EXPECT_STREQ(copy.m_szFileName, source.m_szFileName);
  ASSERT_EQ(copy.GetLayerCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const CBVLayer& from = *source.GetLayer(i);
    const CBVLayer& to = *copy.GetLayer(i);
    EXPECT_NE(to.m_nLayerID, from.m_nLayerID);
    EXPECT_EQ(to.m_nClassID, from.m_nClassID);
    EXPECT_EQ(to.GetRangeRect(), from.GetRangeRect());
    EXPECT_STREQ(to.m_szName, from.m_szName);
    EXPECT_NE(to.m_Bmp.m_pBuffer, from.m_Bmp.m_pBuffer);
    EXPECT_EQ(to.m_bFloat, i > 0);
  }
  EXPECT_STREQ(static_cast<CTextLayer*>(copy.GetLayer(1).get())->m_szText, L"caption");
  ASSERT_NE(copy.GetCurSelection(), nullptr);
  EXPECT_NE(copy.GetCurSelection(), source.GetCurSelection());
  // (7, 5) is the last of the 48 pixels, index 5 * 8 + 7 = 47, so a copy cut short would be
  // noticed. (1, 2) does the same for the 2 x 3 saved mask.
  EXPECT_EQ(copy.GetCurSelection()->Get(7, 5), 255);
  ASSERT_EQ(copy.m_rgpSelMasks.size(), 1u);
  const SEL_MASK& s = *copy.m_rgpSelMasks[0];
  EXPECT_NE(&s, saved.get());
  EXPECT_EQ(s.m_Mask.Get(1, 2), 128);
  EXPECT_STREQ(s.m_szName, L"sky");
  EXPECT_EQ(s.m_ptOffset, Point(4, 1));
  EXPECT_EQ(s.m_sizeCanvas, Size(8, 6));
  EXPECT_EQ(s.m_Thumb.m_nWidth, 4u);
}

TEST(BVDocCopy, ASavedSelectionWithoutAMaskIsCopiedAndTheLayersAfterIt) {
  CBVDoc source;
  AddLayer(source, 8, 6, kBlack, L"base");
  // A saved selection with a name and a canvas size but no mask is a valid state. Its missing
  // pixels must not be taken for a failed copy, which would make DuplicateFrom return false.
  wxSharedPtr<SEL_MASK> empty(new SEL_MASK);
  std::wcscpy(empty->m_szName, L"nothing");
  empty->m_sizeCanvas = Size(8, 6);
  source.m_rgpSelMasks.push_back(empty);

  CBVDoc copy;
  ASSERT_TRUE(copy.DuplicateFrom(&source));
  ASSERT_EQ(copy.GetLayerCount(), 1);
  EXPECT_EQ(copy.m_sizeCavas, Size(8, 6));
  ASSERT_EQ(copy.m_rgpSelMasks.size(), 1u);
  EXPECT_EQ(copy.m_rgpSelMasks[0]->m_Mask.m_pBuffer, nullptr);
  EXPECT_STREQ(copy.m_rgpSelMasks[0]->m_szName, L"nothing");
  EXPECT_EQ(copy.m_rgpSelMasks[0]->m_sizeCanvas, Size(8, 6));
}

TEST(BVDocCopy, AnUnknownLayerClassStopsTheCopyAfterWhatCameBefore) {
  CBVDoc source;
  AddLayer(source, 8, 6, kBlack, L"base");
  // The base is already copied when the copy meets class id 2, so it stays, and the layer above is
  // not reached. The caller gets false together with a partly filled document.
  AddLayer(source, 2, 2, kWhite, L"odd")->m_nClassID = 2;
  AddLayer(source, 2, 2, kWhite, L"top");
  CBVDoc copy;
  EXPECT_FALSE(copy.DuplicateFrom(&source));
  ASSERT_EQ(copy.GetLayerCount(), 1);
  EXPECT_STREQ(copy.GetLayer(0)->m_szName, L"base");
  // Copying a document onto itself succeeds and must not free its layers first, since they are
  // also the source.
  EXPECT_TRUE(copy.DuplicateFrom(&copy));
  EXPECT_EQ(copy.GetLayerCount(), 1);
}

TEST_F(ThreeLayers, MovingTakesTheOtherDocumentWholeAndEmptiesIt) {
  CBVDoc built;
  AddLayer(built, 6, 5, kRed, L"new base");
  const wxSharedPtr<CBVLayer> top = AddLayer(built, 9, 9, kWhite, L"new top");
  // Centring had put this layer at (-2, -2), from (6 - 9) / 2 and (5 - 9) / 2 rounded down. The -3
  // set by hand would expose a move that centres the layer again.
  top->m_ptOffset = Point(-2, -3);
  std::wcscpy(built.m_szFileName, L"/photos/new.jpg");
  ASSERT_TRUE(built.m_Selection.Create(6, 5));
  built.m_rgpSelMasks.push_back(wxSharedPtr<SEL_MASK>(new SEL_MASK));
  ASSERT_TRUE(doc.m_Selection.Create(10, 8));
  // The pointer stays valid after the move because the fixture's own reference c keeps the layer
  // object alive; only its pixels are released.
  const CTarnholtImage16* oldImage = &c->m_Bmp;

  doc.MoveFrom(&built);
  EXPECT_EQ(Names(), L"new basenew top");
  EXPECT_EQ(doc.m_sizeCavas, Size(6, 5));
  EXPECT_EQ(doc.m_nCurLayer, 1);
  EXPECT_EQ(doc.GetLayer(1).get(), top.get());
  EXPECT_EQ(top->m_ptOffset, Point(-2, -3));
  EXPECT_STREQ(doc.m_szFileName, L"/photos/new.jpg");
  EXPECT_EQ(doc.m_Selection.m_nWidth, 6u);
  EXPECT_EQ(doc.m_rgpSelMasks.size(), 1u);
  EXPECT_TRUE(doc.m_bChanged);
  // The layers it held are released, as Free does.
  EXPECT_EQ(oldImage->m_pBuffer, nullptr);

  EXPECT_EQ(built.GetLayerCount(), 0);
  EXPECT_EQ(built.m_nCurLayer, -1);
  EXPECT_EQ(built.m_sizeCavas, Size());
  EXPECT_EQ(built.m_Selection.m_pBuffer, nullptr);
  EXPECT_TRUE(built.m_rgpSelMasks.empty());
  EXPECT_EQ(built.m_szFileName[0], 0);
  // Moving a document into itself must change nothing; releasing the held layers first would
  // destroy the source too.
  doc.MoveFrom(&doc);
  EXPECT_EQ(doc.GetLayerCount(), 2);
}

TEST(BVDocSelections, SavedSelectionIsRestoredAtItsOffsetAndClipped) {
  struct Case {
    Point offset;
  };
  SEL_MASK saved;
  ASSERT_TRUE(saved.m_Mask.Create(3, 2));
  // Values 10 to 15 are distinct and nonzero, so a target pixel shows which mask pixel it came
  // from. At offset (-1, -1) only mask pixels (1, 1) and (2, 1) remain, and their 14 and 15 land
  // at (0, 0) and (1, 0).
  for (int i = 0; i < 6; ++i) saved.m_Mask.m_pBuffer[i] = uint8_t(10 + i);
  for (Point offset : {Point(1, 1), Point(-1, -1), Point(4, 3), Point(7, 0), Point(0, -2), Point(-3, 0)}) {
    saved.m_ptOffset = offset;
    CChannel8 target;
    ASSERT_TRUE(target.Create(6, 4));
    // The 99s are leftovers that the restore has to clear: 0 is expected outside the mask, even
    // where the whole mask lies off the canvas, as at (7, 0).
    std::fill(target.m_pBuffer, target.m_pBuffer + 24, 99);
    ASSERT_TRUE(RecoverFromMaskList(&target, 6, 4, &saved));
    ASSERT_EQ(target.m_nWidth, 6u);
    ASSERT_EQ(target.m_nHeight, 4u);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) {
        const int mx = x - offset.x, my = y - offset.y;
        const int expected = (mx >= 0 && mx < 3 && my >= 0 && my < 2) ? 10 + my * 3 + mx : 0;
        ASSERT_EQ(target.Get(x, y), expected) << offset.x << "," << offset.y << " at " << x << "," << y;
      }
    }
  }
  CChannel8 target;
  TarnholtFailAllocationForTest(1);
  EXPECT_FALSE(RecoverFromMaskList(&target, 6, 4, &saved));
  TarnholtFailAllocationForTest(0);
}

TEST_F(ThreeLayers, FreeLayersKeepsSelectionsAndFreeDropsEverything) {
  ASSERT_TRUE(doc.m_Selection.Create(10, 8));
  doc.m_rgpSelMasks.push_back(wxSharedPtr<SEL_MASK>(new SEL_MASK));
  doc.m_bChanged = true;
  // Selection and saved masks outlive the layers here and go only with Free. The fixture's b still
  // holds its layer and finds it emptied.
  doc.FreeLayers();
  EXPECT_EQ(doc.GetLayerCount(), 0);
  EXPECT_EQ(b->m_Bmp.m_pBuffer, nullptr);
  EXPECT_NE(doc.GetCurSelection(), nullptr);
  EXPECT_EQ(doc.m_rgpSelMasks.size(), 1u);
  EXPECT_FALSE(doc.m_bChanged);
  EXPECT_EQ(doc.GetCurImage(), nullptr);

  doc.m_bChanged = true;
  doc.Free();
  EXPECT_EQ(doc.GetCurSelection(), nullptr);
  EXPECT_TRUE(doc.m_rgpSelMasks.empty());
  EXPECT_FALSE(doc.m_bChanged);
}

// One thread flattens while another edits the layer list, both under the document lock as
// callers must. Every flat image has to show one whole state: the covering layer either
// there or not, never half drawn or drawn from freed pixels.
TEST(BVDocThreads, FlatteningWhileAnotherThreadEditsSeesWholeStates) {
  CBVDoc doc;
  AddLayer(doc, 64, 48, kBlack, L"base");
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, flats{0};
  std::thread flattener([&] {
    CTarnholtImage16 flat;
    while (!stop) {
      // Locked anew for each picture, so that the editing thread can get its turn between rounds;
      // the continue below releases the lock too.
      wxCriticalSectionLocker lock(doc.m_csDoc);
      if (!doc.GetFlatImage(&flat, true, kBlack)) continue;
      const CPixel16 first = flat.GetPixel(0, 0);
      if ((first != kBlack && first != kWhite) || !AllPixelsAre(flat, first)) ++torn;
      ++flats;
    }
  });
  while (flats == 0) std::this_thread::yield();
  CTarnholtImage16 cover;
  Fill(cover, 64, 48, kWhite);
  // One hundred rounds of four edits, each round starting and ending with a single black base. The
  // wait above ensures that flattening has already begun.
  for (int i = 0; i < 400; ++i) {
    wxCriticalSectionLocker lock(doc.m_csDoc);
    switch (i % 4) {
      case 0:  // black base under a white cover
        ASSERT_EQ(doc.AddImageLayer(&cover, L"cover", -1), 2);
        break;
      case 1:  // one white base
        ASSERT_TRUE(doc.MergeDownLayer(1));
        break;
      case 2:  // one black base again
        // For a moment there is no layer at all, and the new base is white until the fill ends.
        // One lock spans these steps, so the flattener sees neither state.
        doc.FreeLayers();
        ASSERT_EQ(doc.AddImageLayer(&cover, L"base", -1), 1);
        std::fill(doc.GetCurImage()->m_pBuffer, doc.GetCurImage()->m_pBuffer + 64 * 48, kBlack);
        break;
      case 3:  // a hidden cover, then none
        ASSERT_EQ(doc.AddImageLayer(&cover, L"cover", 0), 2);
        doc.GetLayer(1)->m_bVisible = false;
        doc.DeleteLayer(1);
        break;
    }
  }
  stop = true;
  flattener.join();
  // After the join the counts are final. The wait before the edits already accounts for one
  // picture, so at least one more is required.
  EXPECT_EQ(torn, 0);
  EXPECT_GT(flats, 1);
}
}  // namespace
