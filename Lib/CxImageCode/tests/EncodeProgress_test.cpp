// The writers' row progress: what a scope hears, that the bytes are those written without
// one, and that a sink's stop fails the write.
#include "EncodeProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CxImage.h"
#include "support/CodecTest.h"

namespace {
struct Writer {
  const char* name;
  int32_t id;
};

class EveryWriter : public testing::TestWithParam<Writer> {};

std::string WriterName(const testing::TestParamInfo<Writer>& info) { return info.param.name; }
}  // namespace

TEST_P(EveryWriter, HearsRisingSharesUpToTheWholeAndWritesTheSameBytes) {
  CxImage source;
  MakeNoisePicture(source, 31, 40, false);
  const Bytes plain = EncodeToMemory(source, GetParam().id);
  ASSERT_FALSE(plain.empty());
  std::vector<int> heard;
  Bytes reported;
  {
    CEncodeProgress scope([&](int percent) {
      heard.push_back(percent);
      return true;
    });
    reported = EncodeToMemory(source, GetParam().id);
  }
  EXPECT_EQ(reported, plain);
  ASSERT_GE(heard.size(), 10u);
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_EQ(heard.back(), 100);
  // Outside the scope nobody hears and nothing stops.
  EXPECT_TRUE(CEncodeProgress::Rows(1, 2));
}

TEST_P(EveryWriter, AStopFailsTheWrite) {
  CxImage source;
  MakeNoisePicture(source, 31, 40, false);
  int last = -1;
  CEncodeProgress scope([&](int percent) {
    last = percent;
    return percent < 50;
  });
  EXPECT_TRUE(EncodeToMemory(source, GetParam().id).empty());
  EXPECT_GE(last, 50);
  EXPECT_LT(last, 100);
}

INSTANTIATE_TEST_SUITE_P(EncodeProgress, EveryWriter,
                         testing::Values(Writer{"PNG", CXIMAGE_FORMAT_PNG}, Writer{"JPG", CXIMAGE_FORMAT_JPG},
                                         Writer{"TIF", CXIMAGE_FORMAT_TIF}),
                         WriterName);
