/*
 * Checks the colour mixer by running it over a small generated picture and comparing the result
 * with values worked out from the source. Each run starts from a record filled by Reset, which
 * passes the picture through unchanged, so a test sets only the fields it is about. The last test
 * runs no picture and follows a record through StoredCopy and ParamFromStored instead.
 */
#include "ColorMixer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/TestPlanes.h"

namespace {

void ColorMixerColours(CTarnholtImage16& image) {
  Fill(image, 9, 5, [](int x, int y) {
    return CPixel16(uint16_t(x * 7000 + y), uint16_t(65535 - y * 9000), uint16_t((x * 5000 + y * 3000) % 65536),
                    uint16_t(x * 100));
  });
}

TEST(ColorMixer, ResetReproducesTheSource) {
  CTarnholtImage16 source, out;
  ColorMixerColours(source);
  CColorMixer::_PARAM_ record;
  record.Reset();
  ASSERT_TRUE(CColorMixer().RunSynchronously(&source, &out, &record));
  EXPECT_EQ(std::memcmp(out.m_pBuffer, source.m_pBuffer, source.m_nBufferSize), 0);
}

TEST(ColorMixer, EqualRowsGiveGreyAndConstantsSaturate) {
  CTarnholtImage16 source;
  ColorMixerColours(source);
  CColorMixer::_PARAM_ grey;
  grey.Reset();
  // Indexing from the FromR field relies on the FromR, FromG and FromB fields of a row lying next
  // to each other as int32_t. The weights add up to 100, so grey cannot exceed 65535. Pixel (1, 0)
  // is 7000, 65535, 5000 and gives 4192100 / 100 = 41921.
  for (int32_t* row : {&grey.m_nRedFromR, &grey.m_nGreenFromR, &grey.m_nBlueFromR}) {
    row[0] = 30;
    row[1] = 60;
    row[2] = 10;
  }
  CTarnholtImage16 out;
  ASSERT_TRUE(CColorMixer().RunSynchronously(&source, &out, &grey));
  for (uint32_t i = 0; i < out.m_nTotalPixel; ++i) {
    const CPixel16 p = out.m_pBuffer[i], s = source.m_pBuffer[i];
    EXPECT_EQ(p.r, (30 * s.r + 60 * s.g + 10 * s.b) / 100);
    EXPECT_TRUE(p.g == p.r && p.b == p.r && p.a == s.a) << i;
  }

  CColorMixer::_PARAM_ constants;
  constants.Reset();
  // The constants come on top of the identity rows: 100 lifts even the red 0 of pixel (0, 0) to
  // 65535, and -100 takes every blue down to 0.
  constants.m_nRedConst = 100;
  constants.m_nBlueConst = -100;
  ASSERT_TRUE(CColorMixer().RunSynchronously(&source, &out, &constants));
  for (uint32_t i = 0; i < out.m_nTotalPixel; ++i) {
    EXPECT_EQ(out.m_pBuffer[i].r, 65535);
    EXPECT_EQ(out.m_pBuffer[i].g, source.m_pBuffer[i].g);
    EXPECT_EQ(out.m_pBuffer[i].b, 0);
  }
}

TEST(ColorMixer, LuminanceModeKeepsNearlyTheSource) {
  CTarnholtImage16 source, out;
  ColorMixerColours(source);
  CColorMixer::_PARAM_ record;
  record.Reset();
  record.m_bYUV = 1;
  ASSERT_TRUE(CColorMixer().RunSynchronously(&source, &out, &record));
  for (uint32_t i = 0; i < out.m_nTotalPixel; ++i) {
    EXPECT_NEAR(out.m_pBuffer[i].r, source.m_pBuffer[i].r, 1200) << i;
    EXPECT_NEAR(out.m_pBuffer[i].g, source.m_pBuffer[i].g, 1200) << i;
  }
  // Over its own picture too.
  record.m_nLumFromB = 50;
  ASSERT_TRUE(CColorMixer().RunSynchronously(&source, &out, &record));
  // The run into out must come first, because this one overwrites the source it reads.
  ASSERT_TRUE(CColorMixer().RunSynchronously(&source, &source, &record));
  EXPECT_EQ(std::memcmp(out.m_pBuffer, source.m_pBuffer, source.m_nBufferSize), 0);
}

TEST(ColorMixerStep, ReplayKeepsResetValuesAndClamps) {
  CColorMixer::_PARAM_ record;
  record.Reset();
  record.m_nRedFromG = 900;
  record.m_nLumConst = -900;
  record.nPadding = 77;
  const CColorMixer::_PARAM_ stored = record.StoredCopy();
  EXPECT_EQ(stored.nPadding, 0);
  const CColorMixer::_PARAM_ full = CColorMixer::ParamFromStored(&stored, sizeof stored);
  EXPECT_EQ(full.m_nRedFromG, 200);
  EXPECT_EQ(full.m_nLumConst, -200);
  // Only the first 12 bytes: the rest keeps Reset's identity.
  const CColorMixer::_PARAM_ shortOne = CColorMixer::ParamFromStored(&stored, 12);
  // The stored 900 does not show up here, so this field lies beyond the 12 bytes that were read.
  EXPECT_EQ(shortOne.m_nRedFromG, 0);
  EXPECT_EQ(shortOne.m_nGreenFromG, 100);
  EXPECT_EQ(shortOne.m_nLumFromG, 60);
  EXPECT_EQ(shortOne.nSize, 72);
  EXPECT_EQ(CColorMixer::ParamFromStored(nullptr, 0).m_nBlueFromB, 100);
}

}  // namespace
