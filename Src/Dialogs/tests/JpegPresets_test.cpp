// The JPEG preset store's records and the size target and name suffixes of a JPEG save, as
// plain functions.
#include "JpegPresets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "MetaData.h"

namespace {

using Bytes = std::vector<unsigned char>;

// ---- Size target and name suffixes

TEST(JpegSizeTargetTest, TheTargetLeavesRoomForTheMetadata) {
  CMetaData plain;  // no items: 256 bytes in every mode
  CMetaData rich;
  rich.m_nEstimateSize = 30000;  // limited EXIF: 30,256 bytes
  CMetaData huge;
  huge.m_nEstimateSize = 300000;
  const struct {
    const char* name;
    uint32_t kb;
    const CMetaData* meta;
    int mode;
    int32_t expected;
  } kCases[] = {
      {"estimate 256", 200, &plain, 2, 200},
      {"estimate 30,256", 200, &rich, 1, 170},
      {"estimate above the value", 200, &huge, 1, 1},
      {"no metadata", 200, nullptr, 2, 200},
      {"mode none still costs the base estimate", 200, &rich, 0, 200},
      {"a value below the estimate", 1, &plain, 0, 1},
      {"no metadata and no size", 0, nullptr, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JpegTargetKB(c.kb, c.meta, c.mode), c.expected);
  }
}

TEST(JpegNameSuffixTest, SizeBeforeKilobytesAndHalfAKilobyteWithoutMetadata) {
  CMetaData plain;
  const Size source(640, 480);
  const struct {
    const char* name;
    Size result;
    int policy;
    uint32_t fileSize;
    const CMetaData* meta;
    std::wstring expected;
  } kCases[] = {
      {"nothing changed, no policy", source, 0, 100000, nullptr, L""},
      {"same pixel count in another shape", Size(480, 640), 0, 100000, nullptr, L""},
      {"resized only", Size(320, 240), 0, 100000, nullptr, L"-320x240"},
      {"resized under a policy", Size(320, 240), 1, 100000, nullptr, L"-320x240-98K"},
      // 1536 + 512 reaches 2 KB; 1536 + 256 does not.
      {"policy without metadata", source, 2, 1536, nullptr, L"-2K"},
      {"policy with metadata", source, 2, 1536, &plain, L"-1K"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JpegNameSuffixes(source, c.result, c.policy, c.fileSize, c.meta, 2), c.expected);
  }
}

// ---- Preset records

// A request with every byte set, as a run leaves it.
JPEG_OPTIMIZE_PARAM Dirty() {
  JPEG_OPTIMIZE_PARAM p;
  std::memset(static_cast<void*>(&p), 0xA5, sizeof p);
  p.m_nQuality = 77;
  p.m_nHighColor = 1;
  p.m_nExif = 1;
  p.m_bOptMore = 1;
  p.m_nResizeType = 3;
  p.m_nResizeValue = 800;
  p.m_nSizePolicy = 2;
  p.m_nTargetKB = 150;
  return p;
}

// The record MakeJpegPreset must give for Dirty(), written out field by field.
Bytes ExpectedRecord(const wchar_t* name) {
  Bytes out(sizeof(JPEG_SAVE_PRESET), 0);
  for (size_t i = 0; name[i]; ++i) std::memcpy(&out[i * 4], &name[i], 4);
  unsigned char* p = &out[128];
  const auto put32 = [&](size_t at, uint32_t v) { std::memcpy(p + at, &v, 4); };
  p[0] = 2;
  put32(4, 77);
  p[8] = 1;
  p[9] = 1;
  p[11] = 1;
  p[16] = 3;
  put32(20, 800);
  p[24] = 2;
  put32(28, 150);
  return out;
}

Bytes BytesOf(const JPEG_SAVE_PRESET& preset) {
  const auto* b = reinterpret_cast<const unsigned char*>(&preset);
  return Bytes(b, b + sizeof preset);
}

TEST(JpegPresetTest, AStoredRecordHoldsTheSettingsAndZeroEverywhereElse) {
  EXPECT_EQ(BytesOf(MakeJpegPreset(Dirty(), L"Web")), ExpectedRecord(L"Web"));
  // A name longer than the field is cut and still terminated.
  const JPEG_SAVE_PRESET cut = MakeJpegPreset(Dirty(), std::wstring(40, L'x').c_str());
  EXPECT_EQ(std::wcslen(cut.m_szName), JPEG_SAVE_PRESET::kNameChars - 1);
}

TEST(JpegPresetTest, ARecordFromAFileIsZeroedAndClampedToTheDialog) {
  JPEG_SAVE_PRESET read;
  std::memset(static_cast<void*>(&read), 0x7F, sizeof read);  // no terminator, every value wild
  SanitizeJpegPreset(&read);
  const JPEG_OPTIMIZE_PARAM& p = read.m_param;
  EXPECT_EQ(std::wcslen(read.m_szName), JPEG_SAVE_PRESET::kNameChars - 1);
  EXPECT_EQ(p.m_nQuality, 100);
  EXPECT_EQ(p.m_nHighColor, 1);
  EXPECT_EQ(p.m_nExif, 2);
  EXPECT_EQ(p.m_bOptMore, 1);
  EXPECT_EQ(p.m_nResizeType, 0);
  EXPECT_EQ(p.m_nResizeValue, uint32_t(kMaxJpegSizeValue));
  EXPECT_EQ(p.m_nSizePolicy, 0);
  EXPECT_EQ(p.m_nTargetKB, kMaxJpegSizeKB);
  EXPECT_EQ(p.m_nFlags, 0);
  EXPECT_EQ(p.m_nBlur, 0);
  EXPECT_EQ(p.m_bAdpQTable, 0);
  EXPECT_EQ(p.m_szSavePath[0], 0);
  EXPECT_EQ(p.m_pSrc, nullptr);
  EXPECT_EQ(p.m_pDst, nullptr);
  EXPECT_EQ(p.m_pOrg, nullptr);
  // The low ends: quality 1 and a target of 0 come up to the fields' floors.
  JPEG_SAVE_PRESET low = MakeJpegPreset(JPEG_OPTIMIZE_PARAM(), L"low");
  low.m_param.m_nQuality = 1;
  SanitizeJpegPreset(&low);
  EXPECT_EQ(low.m_param.m_nQuality, 2);
  EXPECT_EQ(low.m_param.m_nTargetKB, 1);
  EXPECT_EQ(low.m_param.m_nResizeValue, 1u);
}

}  // namespace
