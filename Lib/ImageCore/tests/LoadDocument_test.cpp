#include <gtest/gtest.h>

#include <string>

#include "BVDoc.h"
#include "DocumentRecord.h"
#include "ImageCodec.h"
#include "MetaData.h"
#include "support/JpegFixtures.h"
#include "support/TestFiles.h"

using testfiles::CTempFile;

namespace {

void HalfTransparent(CTarnholtImage8& image) {
  ASSERT_TRUE(image.Create(8, 6));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i)
    image.m_pBuffer[i] = CPixel8(uint8_t(30 * i), 120, uint8_t(200 - 3 * i), i % 2 ? 255 : 0);
}

}  // namespace

TEST(LoadDocument, LoadsEachTypeAsOneBaseLayer) {
  struct Case {
    const char* name;
    int result;
    bool keepsAlpha;
  };
  for (const Case& c : {Case{"a.png", 1, true}, Case{"a.bmp", 1, false}, Case{"a.jpg", 2, false}}) {
    SCOPED_TRACE(c.name);
    CTarnholtImage8 image;
    HalfTransparent(image);
    CTempFile file(c.name, {});
    ASSERT_TRUE(image.SaveToFile(file.Wide().c_str(), true));
    CBVDoc doc;
    EXPECT_EQ(doc.LoadFromFlatFile(file.Wide().c_str()), c.result);
    ASSERT_EQ(doc.GetLayerCount(), 1);
    const CBVLayer& layer = *doc.GetLayer(0);
    EXPECT_EQ(doc.m_sizeCavas, Size(8, 6));
    EXPECT_EQ(doc.m_nCurLayer, 0);
    EXPECT_FALSE(layer.m_bFloat);
    EXPECT_EQ(std::wstring(doc.m_szFileName), file.Wide());
    EXPECT_EQ(layer.m_Bmp.GetPixel(0, 0).a == 0, c.keepsAlpha);
    EXPECT_EQ(layer.m_Bmp.GetPixel(1, 0).a, 65535);
  }
}

TEST(LoadDocument, FailureLeavesTheDocumentAlone) {
  CTarnholtImage8 image;
  HalfTransparent(image);
  CTempFile good("good.png", {});
  ASSERT_TRUE(image.SaveToFile(good.Wide().c_str(), true));
  CBVDoc doc;
  ASSERT_EQ(doc.LoadFromFlatFile(good.Wide().c_str()), 1);
  CTempFile corrupt("corrupt.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  CTempFile unknown("a.xyz", {1, 2, 3});
  for (const CTempFile* bad : {&corrupt, &unknown}) {
    EXPECT_EQ(doc.LoadFromFlatFile(bad->Wide().c_str()), 0);
    EXPECT_EQ(doc.GetLayerCount(), 1);
    EXPECT_EQ(std::wstring(doc.m_szFileName), good.Wide());
  }
  // A good file named by a path longer than the document's file-name field ("./" steps).
  std::string padded = good.Path();
  while (padded.size() < 1100) padded.insert(padded.rfind('/') + 1, "./");
  EXPECT_EQ(doc.LoadFromFlatFile(Utf8ToWide(padded).c_str()), 0);
  EXPECT_EQ(std::wstring(doc.m_szFileName), good.Wide());
}

TEST(LoadDocument, OnlyARegularFileIsReadAndNothingWaitsOnAPipe) {
  // Every reader of a photo: the document, the metadata, the picture, the thumbnail, the size.
  for (const char* name : {"fifo.jpg", "fifo.png", "fifo.tif", "fifo.nef", "fifo.bvoc"}) {
    SCOPED_TRACE(name);
    const testfiles::CFifo fifo(name);
    ASSERT_TRUE(fifo.Made());
    const std::wstring path = fifo.Wide();
    CBVDoc doc;
    EXPECT_EQ(doc.LoadFromFlatFile(path.c_str()), 0);
    CMetaData meta;
    EXPECT_FALSE(meta.FromFile(path.c_str()));
    EXPECT_FALSE(meta.UpdateExifInFile(path.c_str(), meta.m_ExifInfo, CMetaData::FIELD_ARTIST));
    CTarnholtImage8 image;
    EXPECT_FALSE(image.LoadFile(path.c_str()));
    EXPECT_FALSE(CImageCodec::LoadImagePreview(path.c_str(), &image));
    for (const bool precise : {true, false})
      EXPECT_FALSE(CImageCodec::LoadThumb(path.c_str(), 64, &image, precise, nullptr, nullptr, nullptr));
    EXPECT_FALSE(CImageCodec::IsTooLargeToOpen(path.c_str()));
    EXPECT_FALSE(LoadProjectFile(path.c_str(), &doc, nullptr));
    EXPECT_FALSE(fifo.Waited());
  }
}

TEST(LoadDocument, APhotoTooLargeForALayerIsRefusedFromItsHeader) {
  // Headers claiming 16000 × 16000 (a layer holds it) and 16500 × 16500 (no layer does), with
  // no picture data behind them: only the header decides.
  const struct {
    uint16_t side;
    bool tooLarge;
  } kCases[] = {{16000, false}, {16500, true}, {20001, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.side);
    const CTempFile file("huge.jpg", testfiles::JpegClaimingSide(c.side));
    EXPECT_EQ(CImageCodec::IsTooLargeToOpen(file.Wide().c_str()), c.tooLarge);
    CBVDoc doc;
    EXPECT_EQ(doc.LoadFromFlatFile(file.Wide().c_str()), 0);
  }
}

TEST(LoadDocument, ChromaSmoothingFillsBlocksFromTheirCorners) {
  // One blocky 2 x 2 chroma block on a flat field: its inner pixels take the corner averages.
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(20, 20));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel8(128, 128, 128, 255);
  image.ToYUV();
  image.GetBuffer(3, 2)->g = 200;
  CTarnholtImage8 expected;
  ASSERT_TRUE(expected.DuplicateFrom(&image));
  for (auto [x, y] : {std::pair{3, 2}, {2, 3}, {3, 3}}) expected.GetBuffer(x, y)->g = image.GetBuffer(2, 2)->g;
  image.ToRGB();
  expected.ToRGB();
  CBVDoc::UVSmooth(&image);
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 20; ++x) EXPECT_EQ(image.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
}
