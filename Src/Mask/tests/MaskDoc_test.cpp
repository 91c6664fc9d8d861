/*
 * Exercises CMaskDoc without a view or a history: creating its two images from a source, appending
 * channels, freeing them and flagging a content change. Fill makes a source with a predictable
 * pattern, and SamePixels compares it byte for byte with the document's copies. Each test builds
 * its own document, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "MaskDoc.h"

namespace {
void Fill(CTarnholtImage16* image, uint32_t w, uint32_t h, uint16_t seed) {
  ASSERT_TRUE(image->Create(w, h));
  for (uint32_t i = 0; i < image->m_nTotalPixel; ++i) {
    const uint16_t v = uint16_t(seed + i * 977);
    image->m_pBuffer[i] = CPixel16(v, uint16_t(v ^ 0x5555), uint16_t(v * 3), uint16_t(v + 7));
  }
}

// Two images without buffers count as different, so a match also proves that pixels exist.
bool SamePixels(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight && a.m_pBuffer && b.m_pBuffer &&
         std::memcmp(a.m_pBuffer, b.m_pBuffer, a.m_nTotalPixel * sizeof(CPixel16)) == 0;
}
}  // namespace

TEST(MaskDocTest, CreateCopiesTheSourceIntoBothImagesAndAnEmptySourceChangesNothing) {
  CMaskDoc doc;
  CTarnholtImage16 empty;
  EXPECT_FALSE(doc.Create(&empty));
  EXPECT_FALSE(doc.Create(nullptr));
  EXPECT_EQ(doc.m_Image.m_pBuffer, nullptr);
  EXPECT_EQ(doc.m_OrgImage.m_pBuffer, nullptr);

  CTarnholtImage16 source;
  Fill(&source, 7, 5, 11);
  ASSERT_TRUE(doc.Create(&source));
  EXPECT_TRUE(SamePixels(doc.m_Image, source));
  EXPECT_TRUE(SamePixels(doc.m_OrgImage, source));
  EXPECT_NE(doc.m_Image.m_pBuffer, doc.m_OrgImage.m_pBuffer);

  // A later empty source leaves the job's images as they are.
  doc.m_Image.m_pBuffer[3].a = 0;
  EXPECT_FALSE(doc.Create(&empty));
  // Fill gave this alpha 11 + 3 * 977 + 7 = 2949, so the zero shows that the edit survived the
  // refused call.
  EXPECT_EQ(doc.m_Image.m_pBuffer[3].a, 0);
  EXPECT_TRUE(SamePixels(doc.m_OrgImage, source));
}

TEST(MaskDocTest, PrepareMaskAppendsEmptyChannelsAfterTheExistingOnes) {
  CMaskDoc doc;
  ASSERT_TRUE(doc.PrepareMask(2));
  ASSERT_TRUE(doc.m_rgpChannels[1]->Create(4, 4));
  CChannel8* second = doc.m_rgpChannels[1].get();

  // The argument is a number to add, not a total: 2 + 3 gives 5.
  ASSERT_TRUE(doc.PrepareMask(3));
  ASSERT_EQ(doc.m_rgpChannels.size(), 5u);
  EXPECT_EQ(doc.m_rgpChannels[1].get(), second);
  EXPECT_NE(second->m_pBuffer, nullptr);
  for (size_t i = 2; i < 5; ++i) {
    ASSERT_TRUE(doc.m_rgpChannels[i]) << i;
    EXPECT_EQ(doc.m_rgpChannels[i]->m_pBuffer, nullptr) << i;
  }
  // Zero and negative counts succeed and add nothing.
  EXPECT_TRUE(doc.PrepareMask(0));
  EXPECT_TRUE(doc.PrepareMask(-2));
  EXPECT_EQ(doc.m_rgpChannels.size(), 5u);
}

TEST(MaskDocTest, FreeDropsTheChannelsAndKeepsTheImages) {
  CMaskDoc doc;
  doc.Free();  // nothing to drop
  CTarnholtImage16 source;
  Fill(&source, 6, 3, 5);
  ASSERT_TRUE(doc.Create(&source));
  ASSERT_TRUE(doc.PrepareMask(3));
  ASSERT_TRUE(doc.m_rgpChannels[0]->Create(6, 3));
  // The second owner keeps the channel and its pixels alive once the document's list is emptied.
  wxSharedPtr<CChannel8> held = doc.m_rgpChannels[0];  // as a tool holds it

  doc.Free();
  EXPECT_TRUE(doc.m_rgpChannels.empty());
  EXPECT_NE(held->m_pBuffer, nullptr);
  EXPECT_TRUE(SamePixels(doc.m_Image, source));
  EXPECT_TRUE(SamePixels(doc.m_OrgImage, source));
}

TEST(MaskDocTest, TwoChangesBeforeTheViewRedrawsAskForOneRebuild) {
  CMaskDoc doc;
  EXPECT_FALSE(doc.m_bContentChanged);
  doc.SetContentChangedFlag();
  doc.SetContentChangedFlag();
  // The exchange reads and clears the flag in one step, so the first call uses up both requests
  // and the second finds none.
  EXPECT_TRUE(doc.m_bContentChanged.exchange(false));
  EXPECT_FALSE(doc.m_bContentChanged.exchange(false));
}
