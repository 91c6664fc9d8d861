/*
 * Checks turns, flips, crops, canvas resizing and the perspective crop on pictures, masks and
 * whole documents. Pictures and masks are compared pixel by pixel with a coordinate formula;
 * documents are then compared through their flattened picture, using the same operation on a plain
 * picture as the reference. Helpers build documents with floating layers, a selection and saved
 * selections, and StateOf copies their contents so that an unchanged or restored document can be
 * recognised. The last test makes allocations fail one after another and checks what is left
 * behind.
 */
#include "SimpleTransform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "TarnholtAssert.h"
#include "TarnholtNew.h"
#include "support/PoolScope.h"
#include "support/TestPlanes.h"

namespace {

// Outside rectangles assert by design; the tests check the returned false instead.
class QuietAsserts {
 public:
  // The empty handler is in place for as long as the object lives, and the destructor puts the
  // earlier one back, so asserts in later tests are reported again.
  QuietAsserts() { m_previous = tarnholt::SetAssertHandler([](const char*, int, const char*, const char*) {}); }
  ~QuietAsserts() { tarnholt::SetAssertHandler(m_previous); }

 private:
  tarnholt::AssertHandler m_previous;
};

// Every pixel different, a checkerboard of transparent ones among them.
CPixel16 Tag(int x, int y) { return CPixel16(uint16_t(x), uint16_t(y), uint16_t(x * 31 + y), (x + y) % 2 ? 0 : 65535); }

// Copies the pixels in row order. The result does not tell a 5 x 3 plane from a 3 x 5 one, so
// tests that care compare the width separately. The element type follows from the plane's buffer.
template <class PLANE>
std::vector<typename std::remove_reference_t<decltype(*PLANE().m_pBuffer)>> Pixels(const PLANE& p) {
  return {p.m_pBuffer, p.m_pBuffer + size_t(p.m_nWidth) * p.m_nHeight};
}

void FillPlane(CTarnholtImage16& image, int w, int h) { Fill(image, uint32_t(w), uint32_t(h), Tag); }
void FillPlane(CChannel8& mask, int w, int h) {
  ASSERT_TRUE(mask.Create(uint32_t(w), uint32_t(h)));
  // Values wrap at 256, so distant pixels can be equal, but neighbours differ by 17 across and 5
  // down, enough to show a shift by one.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mask.Set(uint32_t(x), uint32_t(y), uint8_t(x * 17 + y * 5 + 1));
}
// One name for both kinds of plane, so that the typed tests can read either through the same call.
CPixel16 SimpleTransformAt(const CTarnholtImage16& image, int x, int y) { return image.GetPixel(uint32_t(x), uint32_t(y)); }
uint8_t SimpleTransformAt(const CChannel8& mask, int x, int y) { return mask.Get(uint32_t(x), uint32_t(y)); }

struct Shape {
  int w, h;
};
// A single pixel, a single column and row, small odd sizes both ways round, and a shape with both
// sides a little over 64, so that work done in blocks of that size leaves a remainder.
const Shape kShapes[] = {{1, 1}, {1, 7}, {7, 1}, {5, 3}, {3, 5}, {70, 67}};

enum class Op { Right, Left, Horizon, Vertical };

template <class PLANE>
bool Apply(CSimpleTransform& t, PLANE* p, Op op) {
  switch (op) {
    case Op::Right: return t.RotateRight(p);
    case Op::Left: return t.RotateLeft(p);
    case Op::Horizon: return t.FlipHorizon(p);
    case Op::Vertical: return t.FlipVertical(p);
  }
  // Reached just for a value outside the enum; false makes the caller's assertion fail.
  return false;
}

// The input pixel an output pixel comes from.
void Source(Op op, int W, int H, int x, int y, int* sx, int* sy) {
  // W and H are the input's sides, not the output's. For a 5 x 3 input turned right, output (2, 0)
  // comes from (0, 3 - 1 - 2) = (0, 0): the top-left corner lands top right. Turned left, output
  // (0, 4) comes from (5 - 1 - 4, 0), so the same corner lands bottom left.
  switch (op) {
    case Op::Right: *sx = y; *sy = H - 1 - x; break;
    case Op::Left: *sx = W - 1 - y; *sy = x; break;
    case Op::Horizon: *sx = W - 1 - x; *sy = y; break;
    case Op::Vertical: *sx = x; *sy = H - 1 - y; break;
  }
}

template <class PLANE>
class PlaneTransformTest : public ::testing::Test {};
using PlaneTypes = ::testing::Types<CTarnholtImage16, CChannel8>;
TYPED_TEST_SUITE(PlaneTransformTest, PlaneTypes);

TYPED_TEST(PlaneTransformTest, EveryTurnMapsEachPixelAndUndoesExactly) {
  CSimpleTransform t;
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    TypeParam input;
    FillPlane(input, s.w, s.h);
    for (Op op : {Op::Right, Op::Left, Op::Horizon, Op::Vertical}) {
      TypeParam out;
      // The operations work in place, so each starts from a fresh copy of the input.
      ASSERT_TRUE(out.DuplicateFrom(&input));
      ASSERT_TRUE(Apply(t, &out, op));
      const bool swaps = op == Op::Right || op == Op::Left;
      ASSERT_EQ(int(out.m_nWidth), swaps ? s.h : s.w);
      ASSERT_EQ(int(out.m_nHeight), swaps ? s.w : s.h);
      for (int y = 0; y < int(out.m_nHeight); ++y)
        for (int x = 0; x < int(out.m_nWidth); ++x) {
          int sx = 0, sy = 0;
          Source(op, s.w, s.h, x, y, &sx, &sy);
          ASSERT_EQ(SimpleTransformAt(out, x, y), SimpleTransformAt(input, sx, sy)) << int(op) << " at " << x << "," << y;
        }
    }
    // One plane goes through the whole chain from here. Since each group of steps must end at the
    // input again, a turn that loses or shifts a pixel shows at the next comparison.
    TypeParam p;
    ASSERT_TRUE(p.DuplicateFrom(&input));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(t.RotateRight(&p));
    EXPECT_EQ(Pixels(p), Pixels(input));
    ASSERT_TRUE(t.RotateRight(&p));
    // The input's first pixel stands top right after a right turn; after a left turn, further
    // down, it stands bottom left.
    EXPECT_EQ(SimpleTransformAt(p, s.h - 1, 0), SimpleTransformAt(input, 0, 0));
    ASSERT_TRUE(t.RotateLeft(&p));
    EXPECT_EQ(Pixels(p), Pixels(input));
    ASSERT_TRUE(t.RotateLeft(&p));
    EXPECT_EQ(SimpleTransformAt(p, 0, s.w - 1), SimpleTransformAt(input, 0, 0));
    // Brings the plane upright again, as the flips below are compared with the input.
    ASSERT_TRUE(t.RotateRight(&p));
    for (Op flip : {Op::Horizon, Op::Vertical}) {
      ASSERT_TRUE(Apply(t, &p, flip));
      ASSERT_TRUE(Apply(t, &p, flip));
      EXPECT_EQ(Pixels(p), Pixels(input));
      EXPECT_EQ(int(p.m_nWidth), s.w);
    }
  }
}

TYPED_TEST(PlaneTransformTest, CropKeepsBothCornerPixels) {
  CSimpleTransform t;
  TypeParam input;
  FillPlane(input, 6, 4);
  TypeParam p;
  ASSERT_TRUE(p.DuplicateFrom(&input));
  // A crop rectangle holds last minus first, so these corners give 5 x 3 for an area of 6 x 4
  // pixels. Reading it as a plain size would lose the last column and row.
  ASSERT_TRUE(t.Crop(&p, CropRectFromCorners({0, 0}, {5, 3})));
  EXPECT_EQ(Pixels(p), Pixels(input));

  // Equal corners give a rectangle of width and height 0, which still keeps one pixel.
  ASSERT_TRUE(t.Crop(&p, CropRectFromCorners({4, 2}, {4, 2})));
  ASSERT_EQ(p.m_nWidth, 1u);
  ASSERT_EQ(p.m_nHeight, 1u);
  EXPECT_EQ(SimpleTransformAt(p, 0, 0), SimpleTransformAt(input, 4, 2));

  // Corners given bottom-right first are normalised.
  ASSERT_TRUE(p.DuplicateFrom(&input));
  // The corners are sorted to (1, 1) and (4, 3), which keeps 4 x 3 pixels starting at (1, 1).
  ASSERT_TRUE(t.Crop(&p, CropRectFromCorners({4, 3}, {1, 1})));
  ASSERT_EQ(p.m_nWidth, 4u);
  ASSERT_EQ(p.m_nHeight, 3u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(SimpleTransformAt(p, x, y), SimpleTransformAt(input, x + 1, y + 1));
}

TYPED_TEST(PlaneTransformTest, CropPastAnEdgeFailsAndChangesNothing) {
  QuietAsserts quiet;
  CSimpleTransform t;
  TypeParam input;
  FillPlane(input, 6, 4);
  // The last pixel is (5, 3), so the four rectangles pass the left, top, right and bottom edge by
  // a single pixel.
  const Rect past[] = {CropRectFromCorners({-1, 0}, {5, 3}), CropRectFromCorners({0, -1}, {5, 3}),
                       CropRectFromCorners({0, 0}, {6, 3}), CropRectFromCorners({0, 0}, {5, 4})};
  for (const Rect& r : past) {
    TypeParam p;
    ASSERT_TRUE(p.DuplicateFrom(&input));
    EXPECT_FALSE(t.Crop(&p, r));
    EXPECT_EQ(p.m_nWidth, 6u);
    EXPECT_EQ(Pixels(p), Pixels(input));
  }
  // A plane without pixels is refused as well.
  TypeParam empty;
  EXPECT_FALSE(t.RotateRight(&empty));
}

// A picture's turn in bands on the helper pool, the last band cut short, maps every pixel as
// the turn in one band does.
TEST(PictureTurn, BandsOfOutputRowsMapEachPixel) {
  CSimpleTransform t;
  PoolScope pool(3);
  CAlgorithm::ForceBandHeightForTest(1);  // the bands' own multiple: 64 rows
  // The turned picture has as many rows as the input has columns: 203 rows make bands of 64, 64,
  // 64 and 11, while 29 rows fit into one short band.
  for (const Shape& s : {Shape{203, 29}, Shape{29, 141}}) {
    CTarnholtImage16 input;
    FillPlane(input, s.w, s.h);
    for (Op op : {Op::Right, Op::Left}) {
      CTarnholtImage16 out;
      ASSERT_TRUE(out.DuplicateFrom(&input));
      ASSERT_TRUE(Apply(t, &out, op));
      ASSERT_EQ(int(out.m_nWidth), s.h);
      for (int y = 0; y < s.w; ++y)
        for (int x = 0; x < s.h; ++x) {
          int sx = 0, sy = 0;
          Source(op, s.w, s.h, x, y, &sx, &sy);
          ASSERT_EQ(SimpleTransformAt(out, x, y), SimpleTransformAt(input, sx, sy)) << s.w << " x " << s.h << ", " << int(op) << " at " << x << "," << y;
        }
    }
  }
}

TEST(CropRect, CornersRoundTrip) {
  // The rectangle's sides are 10 - 3 = 7 and 6 - 4 = 2, one less than the 8 x 3 pixels it keeps.
  const Rect r = CropRectFromCorners({3, 4}, {10, 6});
  EXPECT_EQ(r, Rect(3, 4, 7, 2));
  EXPECT_EQ(CropRectLastPixel(r), Point(10, 6));
  EXPECT_EQ(CropRectKeptSize(r), Size(8, 3));
}

// ---- Documents ----

// What the tests compare of a document: by content, since copies get new layer ids.
struct LayerState {
  Point offset;
  uint32_t w, h;
  std::vector<CPixel16> pixels;
  bool operator==(const LayerState&) const = default;
};
// The canvas size that a mask was saved for is not part of the comparison; tests that depend on it
// check it themselves.
struct MaskState {
  Point offset;
  uint32_t w, h;
  std::vector<uint8_t> bytes;
  bool operator==(const MaskState&) const = default;
};
// The changed flag is left out, so a test that cares about it has to look at the document
// directly.
struct DocState {
  Size canvas;
  std::vector<LayerState> layers;
  std::vector<uint8_t> selection;
  std::vector<MaskState> saved;
  int current;
  bool operator==(const DocState&) const = default;
};

// Copies the contents, so the state stays valid while the document changes. Without a current
// selection the selection's bytes stay empty.
DocState StateOf(CBVDoc& doc) {
  DocState s{doc.m_sizeCavas, {}, {}, {}, doc.m_nCurLayer};
  for (const auto& l : doc.m_rgpLayers) s.layers.push_back({l->m_ptOffset, l->m_Bmp.m_nWidth, l->m_Bmp.m_nHeight, Pixels(l->m_Bmp)});
  if (CChannel8* sel = doc.GetCurSelection()) s.selection = Pixels(*sel);
  for (const auto& m : doc.m_rgpSelMasks) s.saved.push_back({m->m_ptOffset, m->m_Mask.m_nWidth, m->m_Mask.m_nHeight, Pixels(m->m_Mask)});
  return s;
}

wxSharedPtr<CBVLayer> AddLayer(CBVDoc& doc, int w, int h, Point offset, int seed) {
  CTarnholtImage16 image;
  // The seed goes into red and blue, so pixels of different layers can be told apart. About a
  // third are transparent, which lets lower layers show through and makes a misplaced one visible
  // in the flat picture.
  Fill(image, uint32_t(w), uint32_t(h), [seed](int x, int y) {
    return CPixel16(uint16_t(seed * 1000 + x), uint16_t(y * 50), uint16_t(seed), (x * y + seed) % 3 ? 65535 : 0);
  });
  EXPECT_GT(doc.AddImageLayer(&image, L"layer", -1), 0);
  wxSharedPtr<CBVLayer> layer = doc.m_rgpLayers.back();
  // The first layer is the base, which gives the canvas its size; the offset passed for it is
  // ignored.
  if (doc.GetLayerCount() > 1) layer->m_ptOffset = offset;
  return layer;
}

void AddSaved(CBVDoc& doc, int w, int h, Point offset) {
  wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
  // Starting at 1 leaves no zero byte at the small sizes used here, so a saved selection covers
  // its whole rectangle.
  saved->m_Mask.DuplicateFrom(MakeMask(uint32_t(w), uint32_t(h), [](int x, int y) { return 1 + x * 9 + y * 3; }));
  saved->m_ptOffset = offset;
  saved->m_sizeCanvas = doc.m_sizeCavas;  // as the page stores it
  doc.m_rgpSelMasks.push_back(saved);
}

// A 24 x 16 canvas with floating layers past every edge, a selection and saved selections.
void BuildDocument(CBVDoc& doc) {
  AddLayer(doc, 24, 16, {0, 0}, 1);
  // This layer spans columns 19 to 27 and rows -2 to 2, past the right and top edges. The next
  // spans columns -3 to 2 and rows 8 to 18, past the left and bottom ones.
  AddLayer(doc, 9, 5, {19, -2}, 2);
  AddLayer(doc, 6, 11, {-3, 8}, 3);
  AddLayer(doc, 5, 4, {7, 3}, 4);
  doc.m_Selection.DuplicateFrom(MakeMask(24, 16, [](int x, int y) { return (x * 7 + y * 3) % 5 ? 0 : 255; }));
  AddSaved(doc, 4, 6, {2, 3});
  AddSaved(doc, 7, 3, {15, 12});
  doc.m_nCurLayer = 2;
}

// The same colour is passed on each call, so that flat pictures taken before and after an
// operation can be compared directly.
void Flatten(CBVDoc& doc, CTarnholtImage16* out) { ASSERT_TRUE(doc.GetFlatImage(out, false, CPixel16(9, 8, 7, 65535))); }

// Each saved selection placed on the canvas.
std::vector<std::vector<uint8_t>> PlacedSaved(CBVDoc& doc) {
  // On a plane of the canvas size, offset and bytes are judged together. That allows a crop to
  // trim a mask and shift its offset, as long as what lies on the canvas is right.
  std::vector<std::vector<uint8_t>> placed;
  for (const auto& m : doc.m_rgpSelMasks) {
    CChannel8 c;
    EXPECT_TRUE(RecoverFromMaskList(&c, doc.m_sizeCavas.width, doc.m_sizeCavas.height, m.get()));
    placed.push_back(Pixels(c));
  }
  return placed;
}

TEST(DocumentTransform, EveryLayerAndSelectionMovesWithThePicture) {
  // One operation in three forms. Those for a plain picture and a mask are checked pixel by pixel
  // above, so they can tell what the document form should give.
  struct Case {
    const char* name;
    std::function<bool(CSimpleTransform&, CBVDoc*)> onDoc;
    std::function<bool(CSimpleTransform&, CTarnholtImage16*)> onImage;
    std::function<bool(CSimpleTransform&, CChannel8*)> onMask;
  };
  const Rect crop = CropRectFromCorners({4, 2}, {20, 13});
  const Case cases[] = {
      {"right", [](auto& t, auto* d) { return t.RotateRight(d); }, [](auto& t, auto* i) { return t.RotateRight(i); },
       [](auto& t, auto* m) { return t.RotateRight(m); }},
      {"left", [](auto& t, auto* d) { return t.RotateLeft(d); }, [](auto& t, auto* i) { return t.RotateLeft(i); },
       [](auto& t, auto* m) { return t.RotateLeft(m); }},
      {"horizon", [](auto& t, auto* d) { return t.FlipHorizon(d); }, [](auto& t, auto* i) { return t.FlipHorizon(i); },
       [](auto& t, auto* m) { return t.FlipHorizon(m); }},
      {"vertical", [](auto& t, auto* d) { return t.FlipVertical(d); }, [](auto& t, auto* i) { return t.FlipVertical(i); },
       [](auto& t, auto* m) { return t.FlipVertical(m); }},
      {"crop", [crop](auto& t, auto* d) { return t.Crop(d, crop); }, [crop](auto& t, auto* i) { return t.Crop(i, crop); },
       [crop](auto& t, auto* m) { return t.Crop(m, crop); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBVDoc doc;
    BuildDocument(doc);
    CSimpleTransform t;
    // Taken before the document changes: flattening and then moving the picture must give the same
    // as moving the document and then flattening it.
    CTarnholtImage16 flat;
    Flatten(doc, &flat);
    CChannel8 selection;
    ASSERT_TRUE(selection.DuplicateFrom(&doc.m_Selection));
    std::vector<std::vector<uint8_t>> savedBefore = PlacedSaved(doc);
    const size_t savedCount = doc.m_rgpSelMasks.size();

    ASSERT_TRUE(c.onDoc(t, &doc));
    // The reference copies go through the same operation as the document, in place.
    ASSERT_TRUE(c.onImage(t, &flat));
    ASSERT_TRUE(c.onMask(t, &selection));
    EXPECT_EQ(doc.m_sizeCavas, Size(int(flat.m_nWidth), int(flat.m_nHeight)));
    CTarnholtImage16 flatAfter;
    Flatten(doc, &flatAfter);
    EXPECT_EQ(Pixels(flatAfter), Pixels(flat));
    ASSERT_NE(doc.GetCurSelection(), nullptr);
    EXPECT_EQ(Pixels(doc.m_Selection), Pixels(selection));
    // A saved selection the crop keeps is compared with its own before-picture.
    ASSERT_EQ(doc.m_rgpSelMasks.size(), savedCount);
    std::vector<std::vector<uint8_t>> savedAfter = PlacedSaved(doc);
    // Both saved selections overlap the crop, columns 4 to 20 and rows 2 to 13: the first with
    // columns 4 and 5, the second with rows 12 and 13. So the crop case has to move both.
    for (size_t i = 0; i < savedCount; ++i) {
      // The bytes go back into a mask of the old 24 x 16 canvas, since the mask operations need a
      // plane with sides and not a bare list.
      CChannel8 before;
      ASSERT_TRUE(before.Create(24, 16));
      std::copy(savedBefore[i].begin(), savedBefore[i].end(), before.m_pBuffer);
      ASSERT_TRUE(c.onMask(t, &before));
      EXPECT_EQ(savedAfter[i], Pixels(before)) << i;
    }
  }
}

// A saved selection kept by a transform fits the canvas it was moved to, so that it can be
// made the selection again; one saved for another canvas fits none afterwards.
TEST(DocumentTransform, SavedSelectionsFitTheCanvasTheyAreMovedTo) {
  // Keeps 20 x 13 pixels and reaches both saved selections that belong to this canvas.
  const Rect crop = CropRectFromCorners({1, 1}, {20, 13});
  const struct {
    const char* name;
    std::function<bool(CSimpleTransform&, CBVDoc*)> run;
    Size canvas;
  } cases[] = {
      {"right", [](auto& t, auto* d) { return t.RotateRight(d); }, {16, 24}},
      {"left", [](auto& t, auto* d) { return t.RotateLeft(d); }, {16, 24}},
      {"horizon", [](auto& t, auto* d) { return t.FlipHorizon(d); }, {24, 16}},
      {"vertical", [](auto& t, auto* d) { return t.FlipVertical(d); }, {24, 16}},
      {"crop", [crop](auto& t, auto* d) { return t.Crop(d, crop); }, {20, 13}},
      {"canvas size", [](auto& t, auto* d) { return t.CavasSize(d, {30, 20}, {3, 2}, CPixel16(), nullptr); }, {30, 20}},
      {"new base", [](auto& t, auto* d) {
         CTarnholtImage16 base;
         return base.Create(28, 18) && t.ChangeBaseLayer(d, &base);
       }, {28, 18}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBVDoc doc;
    BuildDocument(doc);
    for (const auto& saved : doc.m_rgpSelMasks) saved->m_sizeCanvas = doc.m_sizeCavas;
    AddSaved(doc, 3, 3, {5, 5});
    // 16 x 24 is just the canvas that a quarter turn produces. Left alone, this mask would seem to
    // fit after the turn although it was not moved along, so its size must be cleared.
    doc.m_rgpSelMasks.back()->m_sizeCanvas = Size(16, 24);  // saved before an undone turn
    CSimpleTransform t;
    ASSERT_TRUE(c.run(t, &doc));
    ASSERT_EQ(doc.m_sizeCavas, c.canvas);
    ASSERT_EQ(doc.m_rgpSelMasks.size(), 3u);
    EXPECT_EQ(doc.m_rgpSelMasks[0]->m_sizeCanvas, c.canvas);
    EXPECT_EQ(doc.m_rgpSelMasks[1]->m_sizeCanvas, c.canvas);
    // The empty size matches no real canvas, which marks the mask as fitting none.
    EXPECT_EQ(doc.m_rgpSelMasks[2]->m_sizeCanvas, Size());
  }
}

TEST(DocumentTransform, FloatingLayerMovesAsTheCanvasTurns) {
  CSimpleTransform t;
  CBVDoc doc;
  AddLayer(doc, 200, 100, {0, 0}, 1);
  wxSharedPtr<CBVLayer> layer = AddLayer(doc, 50, 30, {10, 20}, 2);
  wxSharedPtr<CBVLayer> aligned = AddLayer(doc, 200, 100, {0, 0}, 3);
  ASSERT_TRUE(t.RotateRight(&doc));
  // For a right turn the new column is height - y - layer height = 100 - 20 - 30 = 50, and the new
  // row is the old column, 10.
  EXPECT_EQ(layer->m_ptOffset, Point(50, 10));
  EXPECT_EQ(layer->m_Bmp.m_nWidth, 30u);
  EXPECT_EQ(aligned->m_ptOffset, Point(0, 0));
  EXPECT_EQ(doc.m_sizeCavas, Size(100, 200));
  ASSERT_TRUE(t.RotateLeft(&doc));
  EXPECT_EQ(layer->m_ptOffset, Point(10, 20));
  ASSERT_TRUE(t.FlipHorizon(&doc));
  // Mirrored within the 200 columns: 200 - 10 - 50 = 140. The vertical flip below gives 100 - 20 -
  // 30 = 50 in the same way.
  EXPECT_EQ(layer->m_ptOffset, Point(140, 20));
  EXPECT_EQ(aligned->m_ptOffset, Point(0, 0));
  ASSERT_TRUE(t.FlipVertical(&doc));
  EXPECT_EQ(layer->m_ptOffset, Point(140, 50));
}

TEST(DocumentCrop, WholeCanvasChangesNothing) {
  CSimpleTransform t;
  CBVDoc doc;
  BuildDocument(doc);
  const DocState before = StateOf(doc);
  // Building the document may have set the flag, so it is cleared first; otherwise the check after
  // the crop would say nothing about the crop.
  doc.m_bChanged = false;
  EXPECT_TRUE(t.Crop(&doc, CropRectFromCorners({0, 0}, {23, 15})));
  EXPECT_FALSE(doc.m_bChanged);
  EXPECT_EQ(StateOf(doc), before);
}

TEST(DocumentCrop, KeepsEveryOverlapHoweverThin) {
  // Kept columns and rows 5 to 14 of a 20 x 20 canvas.
  const Rect crop = CropRectFromCorners({5, 5}, {14, 14});
  // In the first row the layer covers columns 2 to 5, of which just column 5 is kept: its own
  // column 3, as a rectangle of width 0. Its offset becomes 2 + 3 - 5 = 0 across and 8 - 5 = 3
  // down.
  struct Case {
    Point offset;
    int w, h;
    bool kept;
    Rect part;  // the kept part of the layer, in the layer's pixels and crop-rectangle form
    Point offsetAfter;
  };
  const Case cases[] = {
      {{2, 8}, 4, 3, true, {3, 0, 0, 2}, {0, 3}},    // one column at the left edge
      {{2, 8}, 5, 3, true, {3, 0, 1, 2}, {0, 3}},    // two columns at the left edge
      {{14, 8}, 4, 3, true, {0, 0, 0, 2}, {9, 3}},   // one column at the right edge
      {{13, 8}, 4, 3, true, {0, 0, 1, 2}, {8, 3}},   // two columns reaching past the right edge
      {{11, 8}, 4, 3, true, {0, 0, 3, 2}, {6, 3}},   // ending on the last kept column
      {{8, 2}, 3, 4, true, {0, 3, 2, 0}, {3, 0}},    // one row at the top
      {{8, 13}, 3, 4, true, {0, 0, 2, 1}, {3, 8}},   // two rows past the bottom
      {{8, 14}, 3, 4, true, {0, 0, 2, 0}, {3, 9}},   // one row at the bottom
      {{15, 8}, 3, 3, false, {}, {}},                // wholly right of the area
      {{8, 0}, 3, 5, false, {}, {}},                 // wholly above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset.x << "," << c.offset.y << " " << c.w << "x" << c.h);
    CSimpleTransform t;
    CBVDoc doc;
    AddLayer(doc, 20, 20, {0, 0}, 1);
    wxSharedPtr<CBVLayer> layer = AddLayer(doc, c.w, c.h, c.offset, 2);
    CTarnholtImage16 original;
    ASSERT_TRUE(original.DuplicateFrom(&layer->m_Bmp));
    // The saved selection has the layer's place and size, so the same kept part and new offset
    // apply to both.
    AddSaved(doc, c.w, c.h, c.offset);
    CChannel8 savedOriginal;
    ASSERT_TRUE(savedOriginal.DuplicateFrom(&doc.m_rgpSelMasks[0]->m_Mask));

    ASSERT_TRUE(t.Crop(&doc, crop));
    EXPECT_EQ(doc.m_sizeCavas, Size(10, 10));
    ASSERT_EQ(doc.GetLayerCount(), c.kept ? 2 : 1);
    // A saved selection outside is kept as it was, for the canvas before.
    ASSERT_EQ(doc.m_rgpSelMasks.size(), 1u);
    // A trimmed mask now belongs to the new canvas. One that lies wholly outside stays in the list
    // unchanged but no longer counts as being on the canvas.
    EXPECT_EQ(doc.IsOnCanvas(*doc.m_rgpSelMasks[0]), c.kept);
    if (!c.kept) {
      // The test's own shared pointer keeps the layer object alive after the document has dropped
      // it, which makes this look at it possible.
      EXPECT_EQ(layer->m_Bmp.m_pBuffer, nullptr);  // a removed layer's pixels are released
      EXPECT_EQ(doc.m_rgpSelMasks[0]->m_ptOffset, c.offset);
      EXPECT_EQ(Pixels(doc.m_rgpSelMasks[0]->m_Mask), Pixels(savedOriginal));
      continue;
    }
    // The copies are cropped by the plain picture and mask forms, which gives the expected pixels
    // of the trimmed layer and saved selection.
    ASSERT_TRUE(t.Crop(&original, c.part));
    ASSERT_TRUE(t.Crop(&savedOriginal, c.part));
    EXPECT_EQ(layer->m_ptOffset, c.offsetAfter);
    EXPECT_EQ(layer->m_Bmp.m_nWidth, original.m_nWidth);
    EXPECT_EQ(Pixels(layer->m_Bmp), Pixels(original));
    EXPECT_EQ(doc.m_rgpSelMasks[0]->m_ptOffset, c.offsetAfter);
    EXPECT_EQ(Pixels(doc.m_rgpSelMasks[0]->m_Mask), Pixels(savedOriginal));
  }
}

TEST(DocumentCrop, SelectionStaysWhileAnyPixelInsideIsSet) {
  for (const bool setInside : {false, true}) {
    CSimpleTransform t;
    CBVDoc doc;
    AddLayer(doc, 20, 20, {0, 0}, 1);
    // Columns 0 to 2 lie outside the kept area, so without the extra pixel nothing selected is
    // left and the selection goes. The pixel at (14, 14) is the last one kept and becomes (9, 9).
    doc.m_Selection.DuplicateFrom(MakeMask(20, 20, [setInside](int x, int y) {
      return x < 3 || (setInside && x == 14 && y == 14) ? 255 : 0;
    }));
    ASSERT_TRUE(t.Crop(&doc, CropRectFromCorners({5, 5}, {14, 14})));
    ASSERT_EQ(doc.GetCurSelection() != nullptr, setInside);
    if (setInside) {
      EXPECT_EQ(doc.m_Selection.m_nWidth, 10u);
      EXPECT_EQ(doc.m_Selection.Get(9, 9), 255);
    }
  }
}

TEST(DocumentCrop, CurrentLayerStaysOrFallsToTheNearestKeptBelow) {
  // Layers: 0 base, 1 kept, 2 removed, 3 kept, 4 removed.
  struct Case {
    int current, after;
  };
  // Layers 0, 1 and 3 remain as 0, 1 and 2. So current 3 becomes 2; removed layer 2 falls to 1;
  // removed layer 4 falls to old layer 3, now 2; and -1, no current layer, stays.
  const Case cases[] = {{3, 2}, {2, 1}, {1, 1}, {4, 2}, {0, 0}, {-1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    CSimpleTransform t;
    CBVDoc doc;
    AddLayer(doc, 20, 20, {0, 0}, 1);
    wxSharedPtr<CBVLayer> one = AddLayer(doc, 4, 4, {6, 6}, 2);
    AddLayer(doc, 4, 4, {16, 16}, 3);
    wxSharedPtr<CBVLayer> three = AddLayer(doc, 4, 4, {8, 8}, 4);
    AddLayer(doc, 2, 2, {0, 0}, 5);
    // Indexed by the old current layer, this names the layer that should be current afterwards. It
    // checks the layer itself, as the number alone could point at the wrong one.
    const wxSharedPtr<CBVLayer> named[] = {doc.m_rgpLayers[0], one, one, three, three};
    doc.m_nCurLayer = c.current;
    doc.m_bChanged = false;
    ASSERT_TRUE(t.Crop(&doc, CropRectFromCorners({5, 5}, {14, 14})));
    ASSERT_EQ(doc.GetLayerCount(), 3);
    EXPECT_EQ(doc.m_nCurLayer, c.after);
    if (c.current >= 0) {
      EXPECT_EQ(doc.GetCurLayer().get(), named[c.current].get());
    }
    // A crop leaves the changed flag to its caller, even when layers were removed; CavasSize,
    // tested below, sets it itself.
    EXPECT_FALSE(doc.m_bChanged);
  }
  // Only the base layer left.
  CSimpleTransform t;
  CBVDoc doc;
  AddLayer(doc, 20, 20, {0, 0}, 1);
  AddLayer(doc, 4, 4, {16, 16}, 2);
  AddLayer(doc, 4, 4, {0, 0}, 3);
  // Both layers above the base are removed here, so the search downwards ends at the base layer.
  doc.m_nCurLayer = 2;
  ASSERT_TRUE(t.Crop(&doc, CropRectFromCorners({5, 5}, {14, 14})));
  EXPECT_EQ(doc.GetLayerCount(), 1);
  EXPECT_EQ(doc.m_nCurLayer, 0);
}

TEST(DocumentCrop, RectanglePastTheCanvasFailsAndChangesNothing) {
  QuietAsserts quiet;
  // The canvas ends at (23, 15), so the rectangles pass its left, top, right and bottom edge by
  // one pixel. The check has to come before the first layer is touched, as the whole state must
  // stay the same.
  const Rect past[] = {CropRectFromCorners({-1, 2}, {10, 10}), CropRectFromCorners({2, -1}, {10, 10}),
                       CropRectFromCorners({2, 2}, {24, 10}), CropRectFromCorners({2, 2}, {10, 16})};
  for (const Rect& r : past) {
    CSimpleTransform t;
    CBVDoc doc;
    BuildDocument(doc);
    const DocState before = StateOf(doc);
    EXPECT_FALSE(t.Crop(&doc, r));
    EXPECT_EQ(StateOf(doc), before);
  }
}

TEST(CavasSize, PlacesThePictureOnTheFillAndMovesEverythingElse) {
  CSimpleTransform t;
  CBVDoc doc;
  AddLayer(doc, 100, 100, {0, 0}, 1);
  wxSharedPtr<CBVLayer> layer = AddLayer(doc, 10, 10, {5, 7}, 2);
  AddSaved(doc, 3, 3, {20, 30});
  // An even value of 200 makes the border added around the selection, which must be 0, easy to
  // tell from the part carried over.
  doc.m_Selection.DuplicateFrom(MakeMask(100, 100, [](int, int) { return 200; }));
  CTarnholtImage16 base;
  ASSERT_TRUE(base.DuplicateFrom(&doc.m_rgpLayers[0]->m_Bmp));
  doc.m_bChanged = false;

  const CPixel16 fill(1, 2, 3, 4);
  // The point is where the old picture's top-left corner goes on the new canvas. The old 100 x 100
  // pixels fill columns 50 to 149 and rows 25 to 124, with the fill colour around them.
  ASSERT_TRUE(t.CavasSize(&doc, Size(200, 150), Point(50, 25), fill, nullptr));
  const CTarnholtImage16& b = doc.m_rgpLayers[0]->m_Bmp;
  ASSERT_EQ(b.m_nWidth, 200u);
  ASSERT_EQ(b.m_nHeight, 150u);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool inside = x >= 50 && x < 150 && y >= 25 && y < 125;
      ASSERT_EQ(SimpleTransformAt(b, x, y), inside ? SimpleTransformAt(base, x - 50, y - 25) : fill) << x << "," << y;
      ASSERT_EQ(doc.m_Selection.Get(uint32_t(x), uint32_t(y)), inside ? 200 : 0);
    }
  EXPECT_EQ(doc.m_rgpLayers[0]->m_ptOffset, Point(0, 0));
  // Floating layers and saved selections just move by the same point, (5 + 50, 7 + 25) and (20 +
  // 50, 30 + 25); their pixels need no copying onto a larger plane.
  EXPECT_EQ(layer->m_ptOffset, Point(55, 32));
  EXPECT_EQ(doc.m_rgpSelMasks[0]->m_ptOffset, Point(70, 55));
  EXPECT_EQ(doc.m_sizeCavas, Size(200, 150));
  EXPECT_TRUE(doc.m_bChanged);

  doc.m_bChanged = false;
  // An unchanged size ends the call with success before anything moves, even though the point
  // given is not (0, 0).
  EXPECT_TRUE(t.CavasSize(&doc, Size(200, 150), Point(3, 3), fill, nullptr));
  EXPECT_FALSE(doc.m_bChanged);
  EXPECT_EQ(layer->m_ptOffset, Point(55, 32));
}

TEST(CavasSize, NewBaseLayerIsCentred) {
  CSimpleTransform t;
  CBVDoc doc;
  AddLayer(doc, 400, 300, {0, 0}, 1);
  wxSharedPtr<CBVLayer> layer = AddLayer(doc, 10, 10, {100, 100}, 2);
  doc.m_Selection.DuplicateFrom(MakeMask(400, 300, [](int x, int y) { return (x + y) % 256; }));
  CTarnholtImage16 image;
  Fill(image, 300, 200, Tag);
  ASSERT_TRUE(t.ChangeBaseLayer(&doc, &image));
  EXPECT_EQ(doc.m_sizeCavas, Size(300, 200));
  EXPECT_EQ(Pixels(doc.m_rgpLayers[0]->m_Bmp), Pixels(image));
  // The old canvas is centred on the new one: (300 - 400) / 2 = -50 and (200 - 300) / 2 = -50, so
  // (100, 100) goes to (50, 50).
  EXPECT_EQ(layer->m_ptOffset, Point(50, 50));
  ASSERT_EQ(doc.m_Selection.m_nWidth, 300u);
  ASSERT_EQ(doc.m_Selection.m_nHeight, 200u);
  // With that shift the selection's new corner shows old pixel (50, 50), 50 + 50 = 100, and its
  // last one shows old pixel (349, 249), 598 % 256 = 86.
  EXPECT_EQ(doc.m_Selection.Get(0, 0), 100);
  EXPECT_EQ(doc.m_Selection.Get(299, 199), (349 + 249) % 256);
  EXPECT_FALSE(t.ChangeBaseLayer(nullptr, &image));
}

// ---- Perspective crop ----

CBVDoc* OneLayerDocument(CBVDoc& doc, int w, int h, const std::function<CPixel16(int, int)>& value) {
  CTarnholtImage16 image;
  Fill(image, uint32_t(w), uint32_t(h), value);
  EXPECT_EQ(doc.AddImageLayer(&image, L"photo", -1), 1);
  return &doc;
}

TEST(FreeCrop, UprightRectangleCopiesItsPixels) {
  // The order is top left, top right, bottom left, bottom right. The output's sides are the
  // distances between corners, 99 x 49, so unlike a plain crop the last column and row are not
  // included.
  Point corners[4] = {{0, 0}, {99, 0}, {0, 49}, {99, 49}};
  // Constant: exact. Smooth (neighbours within 255): the fixed-point weights may land a hair
  // off a whole pixel, within two levels.
  const std::function<CPixel16(int, int)> images[] = {
      [](int, int) { return CPixel16(1234, 40000, 777, 0); },
      [](int x, int y) { return CPixel16(uint16_t(x * 200 + y * 3), uint16_t(60000 - y * 250), uint16_t(x * 7 + 5), 100); },
  };
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    CBVDoc doc;
    OneLayerDocument(doc, 120, 60, images[k]);
    AddSaved(doc, 3, 3, {1, 1});
    doc.m_Selection.DuplicateFrom(MakeMask(120, 60, [](int, int) { return 255; }));
    CTarnholtImage16 source;
    ASSERT_TRUE(source.DuplicateFrom(&doc.m_rgpLayers[0]->m_Bmp));
    doc.m_bChanged = false;
    CSimpleTransform t;
    ASSERT_TRUE(t.FreeCrop(&doc, corners));
    const CTarnholtImage16& out = doc.m_rgpLayers[0]->m_Bmp;
    ASSERT_EQ(out.m_nWidth, 99u);
    ASSERT_EQ(out.m_nHeight, 49u);
    EXPECT_EQ(doc.m_sizeCavas, Size(99, 49));
    // A perspective crop does not move selections along: the current one and the saved ones are
    // dropped.
    EXPECT_EQ(doc.GetCurSelection(), nullptr);
    EXPECT_TRUE(doc.m_rgpSelMasks.empty());
    EXPECT_TRUE(doc.m_bChanged);
    const CPixel16 first = SimpleTransformAt(source, 0, 0);
    // The output is opaque whatever the source's alpha was; the two pictures have 0 and 100 there.
    EXPECT_EQ(SimpleTransformAt(out, 0, 0), CPixel16(first.r, first.g, first.b, 65535));
    const int tolerance = k == 0 ? 0 : 2;
    for (int y = 0; y < 49; ++y)
      for (int x = 0; x < 99; ++x) {
        const CPixel16 o = SimpleTransformAt(out, x, y), s = SimpleTransformAt(source, x, y);
        ASSERT_EQ(o.a, 65535);
        ASSERT_LE(std::abs(o.r - s.r), tolerance) << x << "," << y;
        ASSERT_LE(std::abs(o.g - s.g), tolerance) << x << "," << y;
        ASSERT_LE(std::abs(o.b - s.b), tolerance) << x << "," << y;
      }
  }
}

TEST(FreeCrop, FitsMeetEveryCorner) {
  struct Case {
    Point corners[4];
    bool parallelogram;
  };
  const Case cases[] = {
      {{{10, 5}, {60, 15}, {20, 45}, {70, 55}}, true},
      {{{3, 2}, {90, 11}, {-4, 70}, {81, 66}}, false},
  };
  for (const Case& c : cases) {
    Point corners[4] = {c.corners[0], c.corners[1], c.corners[2], c.corners[3]};
    CSimpleTransform t;
    t.FCCaculateParam(corners);
    if (c.parallelogram) {
      // On a parallelogram a single linear mapping meets all four corners, so the fits kept for
      // the four corners must be the same.
      for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(t.m_rgdXu[k], t.m_rgdXu[0]);
        EXPECT_EQ(t.m_rgdXv[k], t.m_rgdXv[0]);
        EXPECT_EQ(t.m_rgdX0[k], t.m_rgdX0[0]);
        EXPECT_EQ(t.m_rgdYu[k], t.m_rgdYu[0]);
        EXPECT_EQ(t.m_rgdYv[k], t.m_rgdYv[0]);
        EXPECT_EQ(t.m_rgdY0[k], t.m_rgdY0[0]);
      }
      double Xu, Xv, X0, Yu, Yv, Y0;
      // The mapping through corners 0, 1 and 2 puts the fourth at (60 + 20 - 10, 15 + 45 - 5) =
      // (70, 55), which is the corner given, so the result is 0. In the other case it would be
      // (83, 79) instead of (81, 66).
      EXPECT_EQ(CaculatePerspective012(corners, Xu, Xv, X0, Yu, Yv, Y0), 0.0);
    } else {
      double Xu, Xv, X0, Yu, Yv, Y0;
      EXPECT_GT(CaculatePerspective012(corners, Xu, Xv, X0, Yu, Yv, Y0), 0.0);
    }
    const double unit[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
      // CaculateTrans overwrites its arguments with the source position, so each corner starts
      // from fresh copies of its unit coordinates.
      double u = unit[k][0], v = unit[k][1];
      t.CaculateTrans(u, v);
      EXPECT_EQ(u, double(corners[k].x)) << k;
      EXPECT_EQ(v, double(corners[k].y)) << k;
    }
  }
  // Halfway in both directions the four corner values weigh the same: (1 + 2 + 3 + 5) / 4 = 2.75.
  const double c[4] = {1, 2, 3, 5};
  EXPECT_DOUBLE_EQ(ComputeParamInside(c, 0.5, 0.5), 2.75);
}

TEST(FreeCrop, TinyFrameFailsAndLeavesTheDocument) {
  CBVDoc doc;
  OneLayerDocument(doc, 40, 30, Tag);
  AddSaved(doc, 3, 3, {1, 1});
  doc.m_bChanged = false;
  const DocState before = StateOf(doc);
  // The corners are 4 pixels apart, too small a frame to be accepted. The refusal must come before
  // the selections are dropped, as the whole state is compared.
  Point corners[4] = {{10, 10}, {14, 10}, {10, 14}, {14, 14}};
  CSimpleTransform t;
  EXPECT_FALSE(t.FreeCrop(&doc, corners));
  EXPECT_EQ(StateOf(doc), before);
  EXPECT_FALSE(doc.m_bChanged);
}

TEST(FreeCrop, OnePixelWideOrHighSourceReadsOnlyItsPixels) {
  struct Case {
    int w, h;
    Point corners[4];
  };
  // The frames reach well beyond the single column or row of the source, so most sample positions
  // have no neighbour across and must fall back on the pixels that exist.
  const Case cases[] = {
      {1, 40, {{0, 0}, {8, 0}, {0, 30}, {8, 30}}},
      {40, 1, {{0, 0}, {30, 0}, {0, 8}, {30, 8}}},
  };
  for (const Case& c : cases) {
    CBVDoc doc;
    OneLayerDocument(doc, c.w, c.h, [](int x, int y) { return CPixel16(uint16_t(x + y), 5, 6, 7); });
    Point corners[4] = {c.corners[0], c.corners[1], c.corners[2], c.corners[3]};
    CSimpleTransform t;
    ASSERT_TRUE(t.FreeCrop(&doc, corners));
    const CTarnholtImage16& out = doc.m_rgpLayers[0]->m_Bmp;
    EXPECT_EQ(SimpleTransformAt(out, 0, 0), CPixel16(0, 5, 6, 65535));
    // Green is 5 throughout the source, so any other value in the output would have come from
    // memory outside it.
    for (uint32_t y = 0; y < out.m_nHeight; ++y)
      for (uint32_t x = 0; x < out.m_nWidth; ++x) ASSERT_EQ(out.GetPixel(x, y).g, 5);
  }
}

// ---- Out of memory ----

// Out of memory, a turn or flip leaves the document as it was; the other changes leave one a
// copy taken before restores.
TEST(DocumentTransform, FailedAllocationLeavesARestorableDocument) {
  const Rect crop = CropRectFromCorners({4, 2}, {20, 13});
  Point corners[4] = {{2, 1}, {20, 3}, {1, 14}, {22, 15}};
  CTarnholtImage16 newBase;
  Fill(newBase, 30, 10, Tag);
  // The order matters: the check further down takes the first four entries for the turns and
  // flips.
  const std::function<bool(CSimpleTransform&, CBVDoc*)> ops[] = {
      [](auto& t, auto* d) { return t.RotateRight(d); },
      [](auto& t, auto* d) { return t.RotateLeft(d); },
      [](auto& t, auto* d) { return t.FlipHorizon(d); },
      [](auto& t, auto* d) { return t.FlipVertical(d); },
      [crop](auto& t, auto* d) { return t.Crop(d, crop); },
      [](auto& t, auto* d) { return t.CavasSize(d, Size(30, 20), Point(3, 2), CPixel16(1, 2, 3, 4), nullptr); },
      [&newBase](auto& t, auto* d) { return t.ChangeBaseLayer(d, &newBase); },
      [&corners](auto& t, auto* d) {
        while (d->GetLayerCount() > 1) d->DeleteLayer(1);
        // The layers above the base are deleted first, so a failure in this entry leaves a
        // document that already has fewer layers, and it takes the copy to bring them back.
        return t.FreeCrop(d, corners);
      },
  };
  // Builds the same contents each time, so that a document from one call can be compared with one
  // from another.
  auto build = [](CBVDoc& doc) {
    AddLayer(doc, 24, 16, {0, 0}, 1);
    AddLayer(doc, 9, 5, {19, -2}, 2);
    AddLayer(doc, 6, 11, {-3, 8}, 3);
    doc.m_Selection.DuplicateFrom(MakeMask(24, 16, [](int x, int) { return x < 12 ? 255 : 0; }));
    AddSaved(doc, 4, 6, {2, 3});
    AddSaved(doc, 7, 3, {15, 12});
  };
  for (size_t k = 0; k < std::size(ops); ++k) {
    SCOPED_TRACE(k);
    CBVDoc expected;
    build(expected);
    CSimpleTransform t;
    // A run without any failure gives the result that later runs must match when they report
    // success.
    ASSERT_TRUE(ops[k](t, &expected));
    // Moves the failure on by one allocation a pass. Once nth is past the last allocation that an
    // operation makes, the operation succeeds and is compared with the undisturbed result.
    for (int nth = 1; nth <= 24; ++nth) {
      SCOPED_TRACE(nth);
      CBVDoc doc, copy;
      build(doc);
      const DocState original = StateOf(doc);
      // The copy is taken before a failure is armed, since copying allocates too.
      ASSERT_TRUE(copy.DuplicateFrom(&doc));
      TarnholtFailAllocationForTest(nth);
      const bool ok = ops[k](t, &doc);
      // Disarmed at once, because the comparisons and the restore below allocate memory
      // themselves.
      TarnholtFailAllocationForTest(0);
      if (ok) {
        EXPECT_EQ(StateOf(doc), StateOf(expected));
        continue;
      }
      // Turns and flips must be all or nothing: the new planes have to be ready before the
      // document is altered.
      if (k < 4) {
        EXPECT_EQ(StateOf(doc), original);
      }
      // The copy must restore the document from whatever half-changed state the failed operation
      // left.
      ASSERT_TRUE(doc.DuplicateFrom(&copy));
      EXPECT_EQ(StateOf(doc), original);
    }
  }
}

}  // namespace
