/*
 * Checks the layer class by building small layers in memory and comparing pixels, rectangles and
 * return values with hand-computed ones. Two helpers prepare the bitmaps: one fills a whole image,
 * the other draws an opaque box whose colours record where each pixel started, so a pixel that has
 * been moved or copied can be traced back. The tests go from construction and the factory to the
 * bounding box, then to trimming, which depends on that box, and end with duplication and release.
 * The layer id counter is shared by the whole process, so ids are compared with each other and not
 * with fixed numbers.
 */
#include "BVLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>

#include "BlendPixel.h"
#include "TextLayer.h"

namespace {
const CPixel16 kTransparent(0, 0, 0, 0);

// Returns void because ASSERT_TRUE can only be used in such a function; if Create fails, the fill
// is skipped.
void BVLayerFill(CTarnholtImage16& image, int w, int h, CPixel16 p) {
  ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h)));
  std::fill(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, p);
}

// A transparent w x h layer with opaque pixels whose colour encodes their own position.
void FillWithBox(CBVLayer& layer, int w, int h, Rect box) {
  // The whole bitmap is cleared first, so an empty box runs neither loop and leaves a fully
  // transparent layer.
  BVLayerFill(layer.m_Bmp, w, h, kTransparent);
  for (int y = box.y; y < box.GetBottom(); ++y) {
    for (int x = box.x; x < box.GetRight(); ++x) layer.m_Bmp.PutPixel(x, y, CPixel16(uint16_t(x), uint16_t(y), 7));
  }
}

TEST(BVLayer, StartsAsAnOpaqueVisibleFloatingBitmapLayerWithANewId) {
  CBVLayer first, second;
  // Holds only while no other layer is constructed between the two, since each construction takes
  // the next id.
  EXPECT_EQ(second.m_nLayerID, first.m_nLayerID + 1);
  EXPECT_GT(g_LayerID.load(), second.m_nLayerID);
  EXPECT_EQ(first.m_ptOffset, Point(0, 0));
  EXPECT_EQ(first.m_nOpacity, 255);
  EXPECT_EQ(first.m_nBlendMode, 0);
  EXPECT_TRUE(first.m_bVisible);
  EXPECT_TRUE(first.m_bFloat);
  EXPECT_EQ(first.m_nClassID, 0u);
  EXPECT_EQ(first.m_szName[0], 0);
  EXPECT_EQ(first.m_Bmp.m_pBuffer, nullptr);
  EXPECT_EQ(first.GetRangeRect(), Rect());
}

TEST(BVLayer, FactoryMakesTheClassOfTheIdOrNothing) {
  wxSharedPtr<CBVLayer> bitmap = CreateLayerByClassID(0), text = CreateLayerByClassID(1);
  ASSERT_TRUE(bitmap && text);
  EXPECT_EQ(bitmap->m_nClassID, 0u);
  // The class id is just a stored number, so the cast checks the real type of the object as well.
  EXPECT_EQ(dynamic_cast<CTextLayer*>(bitmap.get()), nullptr);
  EXPECT_EQ(text->m_nClassID, 1u);
  EXPECT_NE(dynamic_cast<CTextLayer*>(text.get()), nullptr);
  for (unsigned id : {2u, 3u, 0xFFFFFFFFu}) EXPECT_FALSE(CreateLayerByClassID(id)) << id;
}

TEST(BVLayer, BoundingBoxHoldsEveryPixelThatIsNotTransparent) {
  struct Case {
    const char* what;
    int w, h;
    Rect filled;  // opaque part; empty for none
    Rect expected;
  };
  // A fully transparent layer gives its size as the origin and the negated size as the extent, (6,
  // 4, -6, -4), and not an empty Rect(). Callers can recognise "nothing found" by the negative
  // width.
  const Case cases[] = {
      {"whole image", 6, 4, Rect(0, 0, 6, 4), Rect(0, 0, 6, 4)},
      {"inner part", 6, 4, Rect(1, 2, 3, 1), Rect(1, 2, 3, 1)},
      {"one corner pixel", 6, 4, Rect(5, 3, 1, 1), Rect(5, 3, 1, 1)},
      {"fully transparent", 6, 4, Rect(), Rect(6, 4, -6, -4)},
      // Taller images are scanned in bands of rows.
      {"across bands", 6, 400, Rect(2, 100, 3, 250), Rect(2, 100, 3, 250)},
      {"fully transparent in bands", 6, 400, Rect(), Rect(6, 400, -6, -400)},
  };
  for (const Case& c : cases) {
    CBVLayer layer;
    FillWithBox(layer, c.w, c.h, c.filled);
    EXPECT_EQ(layer.GetBoundingBox(), c.expected) << c.what;
  }
  CBVLayer scattered;
  FillWithBox(scattered, 8, 8, Rect());
  // Colour is zero and alpha is 1, so the pixel counts through its alpha alone, even at the lowest
  // value. Columns 2 to 6 and rows 1 to 5 then give a 5 x 5 box.
  scattered.m_Bmp.PutPixel(6, 1, CPixel16(0, 0, 0, 1));
  scattered.m_Bmp.PutPixel(2, 5, CPixel16(0, 0, 0, 1));
  EXPECT_EQ(scattered.GetBoundingBox(), Rect(2, 1, 5, 5));
  // The first band gives the right edge and the top, a later one the left edge and the bottom.
  FillWithBox(scattered, 8, 300, Rect());
  scattered.m_Bmp.PutPixel(6, 1, CPixel16(0, 0, 0, 1));
  scattered.m_Bmp.PutPixel(2, 250, CPixel16(0, 0, 0, 1));
  EXPECT_EQ(scattered.GetBoundingBox(), Rect(2, 1, 5, 250));
  EXPECT_EQ(CBVLayer().GetBoundingBox(), Rect());
}

TEST(BVLayer, OptimizeFloatTrimsToTheVisiblePixelsAndKeepsThemInPlace) {
  CBVLayer layer;
  FillWithBox(layer, 100, 100, Rect(10, 0, 90, 100));
  // The box starts at x = 10, so trimming must move the offset from -5 to 5 for the pixels to stay
  // where they were. The other three sides already touch the border and nothing is cut there.
  layer.m_ptOffset = Point(-5, 7);
  ASSERT_TRUE(layer.OptimizeFloat());
  EXPECT_EQ(layer.GetRangeRect(), Rect(5, 7, 90, 100));
  EXPECT_EQ(layer.m_Bmp.GetPixel(0, 0), CPixel16(10, 0, 7));
  EXPECT_EQ(layer.m_Bmp.GetPixel(89, 99), CPixel16(99, 99, 7));

  CBVLayer both;
  FillWithBox(both, 20, 10, Rect(3, 4, 5, 2));
  ASSERT_TRUE(both.OptimizeFloat());
  EXPECT_EQ(both.GetRangeRect(), Rect(3, 4, 5, 2));
  // The box began at (3, 4), so pixel (4, 1) of the trimmed bitmap is the former (7, 5).
  EXPECT_EQ(both.m_Bmp.GetPixel(4, 1), CPixel16(7, 5, 7));
}

TEST(BVLayer, OptimizeFloatLeavesLayersItCannotOrNeedNotTrim) {
  CBVLayer transparent;
  FillWithBox(transparent, 10, 10, Rect());
  // With no visible pixel there is nothing to trim to; that counts as success and the size stays.
  EXPECT_TRUE(transparent.OptimizeFloat());
  EXPECT_EQ(transparent.GetRangeRect(), Rect(0, 0, 10, 10));

  CBVLayer base;
  base.m_bFloat = false;
  FillWithBox(base, 10, 10, Rect(2, 2, 2, 2));
  EXPECT_TRUE(base.OptimizeFloat());
  EXPECT_EQ(base.GetRangeRect(), Rect(0, 0, 10, 10));
  CBVLayer emptyBase;
  emptyBase.m_bFloat = false;
  // A layer that does not float succeeds even without pixels, while the floating one below fails,
  // so the float flag has to be tested before the bitmap.
  EXPECT_TRUE(emptyBase.OptimizeFloat());

  EXPECT_FALSE(CBVLayer().OptimizeFloat());

  CBVLayer starved;
  FillWithBox(starved, 10, 10, Rect(2, 2, 2, 2));
  // Armed after FillWithBox, which needs its own allocation, and switched off again below so that
  // later tests can allocate. The old pixels must survive the failure, so they may not be released
  // before the new bitmap exists.
  TarnholtFailAllocationForTest(1);
  EXPECT_FALSE(starved.OptimizeFloat());
  TarnholtFailAllocationForTest(0);
  EXPECT_EQ(starved.GetRangeRect(), Rect(0, 0, 10, 10));
  EXPECT_EQ(starved.m_Bmp.GetPixel(3, 3), CPixel16(3, 3, 7));
}

TEST(BVLayer, DuplicateCopiesPixelsMaskAndSettingsButKeepsItsOwnIds) {
  CBVLayer source;
  FillWithBox(source, 4, 3, Rect(1, 1, 2, 1));
  ASSERT_TRUE(source.m_Mask.Create(4, 3));
  std::fill(source.m_Mask.m_pBuffer, source.m_Mask.m_pBuffer + source.m_Mask.m_nBufferSize, 9);
  source.m_ptOffset = Point(-3, 8);
  source.m_nOpacity = 99;
  source.m_nBlendMode = BLEND_SCREEN;
  source.m_bVisible = false;
  source.m_bFloat = false;
  // The whole name array travels, including what follows the terminator.
  std::wmemset(source.m_szName, L'n', 32);
  source.m_szName[3] = 0;

  // The target has another class than the source, which shows that the class id is not copied
  // along with the settings.
  wxSharedPtr<CBVLayer> copy = CreateLayerByClassID(1);
  const int32_t ownId = copy->m_nLayerID;
  ASSERT_TRUE(copy->DuplicateFrom(&source));
  EXPECT_EQ(copy->m_nLayerID, ownId);
  EXPECT_EQ(copy->m_nClassID, 1u);
  EXPECT_EQ(copy->GetRangeRect(), Rect(-3, 8, 4, 3));
  // Different buffers prove a deep copy: changing or freeing one layer leaves the other's pixels
  // alone.
  EXPECT_NE(copy->m_Bmp.m_pBuffer, source.m_Bmp.m_pBuffer);
  EXPECT_EQ(copy->m_Bmp.GetPixel(2, 1), CPixel16(2, 1, 7));
  ASSERT_NE(copy->m_Mask.m_pBuffer, nullptr);
  EXPECT_EQ(copy->m_Mask.Get(3, 2), 9);
  EXPECT_EQ(copy->m_nOpacity, 99);
  EXPECT_EQ(copy->m_nBlendMode, BLEND_SCREEN);
  EXPECT_FALSE(copy->m_bVisible);
  EXPECT_FALSE(copy->m_bFloat);
  EXPECT_EQ(std::wmemcmp(copy->m_szName, source.m_szName, 32), 0);

  // A copy of a layer without a mask has none either.
  CBVLayer plain;
  FillWithBox(plain, 2, 2, Rect());
  // The target still holds the mask from the first copy, so this also checks that an old mask is
  // dropped.
  ASSERT_TRUE(copy->DuplicateFrom(&plain));
  EXPECT_EQ(copy->m_Mask.m_pBuffer, nullptr);

  EXPECT_FALSE(copy->DuplicateFrom(nullptr));
  EXPECT_FALSE(copy->DuplicateFrom(CreateLayerByClassID(0).get())) << "a source without pixels";
}

TEST(BVLayer, FreeReleasesPixelsAndMask) {
  CBVLayer layer;
  FillWithBox(layer, 3, 3, Rect());
  ASSERT_TRUE(layer.m_Mask.Create(3, 3));
  layer.Free();
  EXPECT_EQ(layer.m_Bmp.m_pBuffer, nullptr);
  EXPECT_EQ(layer.m_Mask.m_pBuffer, nullptr);
  // The range takes its size from the bitmap, so releasing the pixels must also reset the bitmap's
  // dimensions.
  EXPECT_EQ(layer.GetRangeRect(), Rect());
}
}  // namespace
