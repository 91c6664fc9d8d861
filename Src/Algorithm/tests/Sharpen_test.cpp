/*
 * Runs the sharpening step over small pictures and checks its samples against a one-value formula,
 * GetSharpValue, fed with a separate blur of the same radius. The formula itself is pinned by
 * hand-worked numbers, so the picture runs can lean on it as their reference. The later tests take
 * a record through its stored bytes and back, including longer records, cut data and values out of
 * range. A record holds just a pointer to its response table, so the table has to outlive the run
 * that uses it.
 */
#include "Sharpen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "CurveFactory.h"
#include "GaussBlur.h"
#include "support/TestPlanes.h"

namespace {

// The reset curve answers a difference with that same difference, so expected results below follow
// from the samples alone.
std::vector<unsigned short> Identity() {
  std::vector<unsigned short> table(CURVE_ENTRIES);
  CCurveFactory::MakeCurve(table.data(), CCurveFactory::CURVE_RESET, 0, 0);
  return table;
}

// A vertical step edge: dark on the left, bright on the right.
void Edge(CTarnholtImage16& image) {
  // The step lies between columns 5 and 6 and the rows are all alike, so one row stands for the
  // picture. The alpha of 5 is there to show that sharpening carries it through.
  Fill(image, 12, 4, [](int x, int) {
    return x < 6 ? CPixel16(10000, 10000, 10000, 5) : CPixel16(30000, 30000, 30000, 5);
  });
}

// Keeps the pointer it is given and copies nothing: the vector behind it must stay alive and
// unresized while the record is in use.
CSharpen::_PARAM_ Record(const unsigned short* response, int amount, double radius = 2) {
  CSharpen::_PARAM_ record;
  record.m_dRadius = radius;
  record.m_nAmount = amount;
  record.m_pwResponse = response;
  return record;
}

TEST(Sharpen, NoResponseOrNoAmountCopies) {
  CTarnholtImage16 source;
  Edge(source);
  const std::vector<unsigned short> zero(CURVE_ENTRIES, 0), identity = Identity();
  // Two separate ways to move nothing: a table that answers 0 to any difference, and an amount of
  // 0 that scales any answer away. The cast is needed because elements of a braced list are const.
  for (const CSharpen::_PARAM_& record : {Record(zero.data(), 50), Record(identity.data(), 0)}) {
    CTarnholtImage16 out;
    ASSERT_TRUE(CSharpen().RunSynchronously(&source, &out, const_cast<CSharpen::_PARAM_*>(&record)));
    EXPECT_EQ(std::memcmp(out.m_pBuffer, source.m_pBuffer, source.m_nBufferSize), 0);
  }
  CTarnholtImage16 out;
  // A missing table is an error, unlike a table of zeros, which gives a plain copy.
  CSharpen::_PARAM_ none = Record(nullptr, 50);
  EXPECT_FALSE(CSharpen().RunSynchronously(&source, &out, &none));
}

TEST(Sharpen, BrightSideMovesTheWholeDifferenceAndTheDarkSideHalf) {
  CTarnholtImage16 source, blurred, out;
  Edge(source);
  // The radius must equal the default in Record, or b below would not be the blur that the run
  // works from.
  ASSERT_TRUE(CGaussBlur().GaussBlur(&source, &blurred, 2));
  const std::vector<unsigned short> identity = Identity();
  CSharpen::_PARAM_ record = Record(identity.data(), 50);
  ASSERT_TRUE(CSharpen().RunSynchronously(&source, &out, &record));
  for (uint32_t x = 0; x < 12; ++x) {
    const int v = source.GetPixel(x, 1).g, b = blurred.GetPixel(x, 1).g;
    // Amount 50 means strength 1. With v 30000 and a blur of 25000 the result is 35000; with v
    // 10000 and a blur of 15000 it is 10000 - 5000 / 2 = 7500.
    const int expected = v > b ? v + (v - b) : v - (b - v) / 2;
    EXPECT_EQ(out.GetPixel(x, 1).g, expected) << x;
    EXPECT_EQ(out.GetPixel(x, 1).a, 5);
  }
  // Both sides of the step must overshoot their flat levels, which a mere copy of the source would
  // not do.
  EXPECT_GT(out.GetPixel(6, 1).g, 30000);
  EXPECT_LT(out.GetPixel(5, 1).g, 10000);
}

TEST(Sharpen, SharpValues) {
  std::vector<unsigned short> response = Identity();
  struct Case {
    // The blurred value comes first. For 1000 and 2000 the difference is 1000, so strength 1 gives
    // 2000 + 1000 = 3000; with the two swapped, 1000 - 1000 / 2 = 500.
    unsigned short blurred, value;
    int amount;
    int expected;
  } cases[] = {
      {1000, 2000, 50, 3000},    // bright side, strength 1
      {2000, 1000, 50, 500},     // dark side, half
      {1000, 2000, -50, 1000},   // a negative amount softens
      {2000, 1000, -50, 1500},   // ... the dark side still moving half as far
      {0, 60000, 100, 65535},    // held to 16 bits
      {60000, 100, 100, 0},
      {1000, 2000, 1 << 30, 65535},  // amounts far past the range end at its ends
      {5000, 4000, 1 << 30, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CSharpen::GetSharpValue(c.blurred, c.value, response.data(), c.amount), c.expected)
        << c.blurred << " " << c.value << " " << c.amount;
  // Entry 0 is the answer to no difference at all. An equal sample counts as the bright side and
  // moves by the full 100, to 5100, not down by half.
  response[0] = 100;
  EXPECT_EQ(CSharpen::GetSharpValue(5000, 5000, response.data(), 50), 5100);  // flat areas brighten too
}

// The whole run, its rows taken from the blur as it makes them, against the one-value formula
// on every sample of the blurred picture: an odd size, a response that bends, amounts that soften,
// sharpen and overshoot, at full size and reduced.
TEST(Sharpen, EverySampleIsTheOneValueFormulaOfItsBlur) {
  CTarnholtImage16 source;
  Fill(source, 37, 23, [](int x, int y) {
    const uint32_t n = PositionHash(x, y);
    return CPixel16(uint16_t(n % 65536), uint16_t((x * 1771 + y * 313) % 65536), uint16_t(n >> 16),
                    uint16_t(x * 900 + y));
  });
  std::vector<unsigned short> response(CURVE_ENTRIES);
  // Differences under 300 are ignored, then the answer is half as large again: 300 gives 450. From
  // 43691 on the product passes 65535, hence the limit before the cast to 16 bits.
  for (int i = 0; i < CURVE_ENTRIES; ++i) response[size_t(i)] = uint16_t(i < 300 ? 0 : std::min(65535, i * 3 / 2));
  for (const double radius : {1.3, 2.0, 7.5}) {
    // The blur depends on the radius and not on the amount, so one blurred picture serves all four
    // amounts.
    CTarnholtImage16 blurred;
    ASSERT_TRUE(CGaussBlur().GaussBlur(&source, &blurred, radius));
    for (const int amount : {-50, 37, 100, 1 << 30}) {
      SCOPED_TRACE(testing::Message() << "radius " << radius << ", amount " << amount);
      CSharpen::_PARAM_ record = Record(response.data(), amount, radius);
      CTarnholtImage16 out;
      ASSERT_TRUE(CSharpen().RunSynchronously(&source, &out, &record));
      for (uint32_t i = 0; i < source.m_nTotalPixel; ++i) {
        const CPixel16 in = source.m_pBuffer[i], b = blurred.m_pBuffer[i];
        // Alpha is expected from the input pixel, neither blurred nor sharpened.
        const CPixel16 expected(CSharpen::GetSharpValue(b.r, in.r, response.data(), amount),
                                CSharpen::GetSharpValue(b.g, in.g, response.data(), amount),
                                CSharpen::GetSharpValue(b.b, in.b, response.data(), amount), in.a);
        ASSERT_EQ(out.m_pBuffer[i], expected) << "pixel " << i;
      }
    }
  }
}

TEST(SharpenStep, StoredFormRoundTripsAndPointsAtItsOwnTable) {
  std::vector<unsigned short> response(CURVE_ENTRIES);
  unsigned short samples[COMPRESSED_CURVE_SAMPLES];
  // The table is expanded from stored-size samples, so that packing it again loses nothing and the
  // exact comparisons below can hold.
  for (int k = 0; k < COMPRESSED_CURVE_SAMPLES; ++k) samples[k] = uint16_t(k * 400);
  DecompressCurve(response.data(), samples);
  CSharpen::_PARAM_ record = Record(response.data(), 70, 3.5);
  // A mark in the padding shows whether it leaks into the stored bytes, which must come out as
  // zeros there.
  record.nPadding1 = 0xDEAD;
  const std::vector<uint8_t> bytes = CSharpen::StoredBytes(record);
  ASSERT_EQ(bytes.size(), 40u + 264u);
  EXPECT_EQ(std::memcmp(bytes.data() + 16 + 4, "\0\0\0\0\0\0\0\0\0\0\0\0", 12), 0);  // padding and pointer

  CSharpen::STORED_STEP step;
  ASSERT_TRUE(CSharpen::ParamFromStored(bytes.data(), bytes.size(), step));
  EXPECT_EQ(step.param.m_dRadius, 3.5);
  EXPECT_EQ(step.param.m_nAmount, 70);
  // The loaded step owns its table and its record points into that, so it does not depend on the
  // vector the record was stored from.
  ASSERT_EQ(step.param.m_pwResponse, step.response.get());
  EXPECT_EQ(std::memcmp(step.response.get(), response.data(), response.size() * 2), 0);
  EXPECT_EQ(CSharpen::StoredBytes(step.param), bytes);
}

TEST(SharpenStep, ReplayClampsAndRefusesWhatCannotRun) {
  const std::vector<unsigned short> identity = Identity();
  const auto stored = [&](double radius, int amount, uint16_t size, size_t cut) {
    CSharpen::_PARAM_ record = Record(identity.data(), amount, radius);
    std::vector<uint8_t> bytes = CSharpen::StoredBytes(record);
    // Filler goes between the 40-byte record and the curve, and the leading two bytes are set to
    // the new size, which tells the reader where the curve begins.
    if (size != 40) {  // a newer, longer record: the curve moves to the size field's offset
      bytes.insert(bytes.begin() + 40, size - 40, 0xEE);
      std::memcpy(bytes.data(), &size, 2);
    }
    bytes.resize(bytes.size() - cut);
    return bytes;
  };
  // Radius is held to 0.1 to 4000 and amount to 0 to 100. The row with size 48 and cut 8 is as
  // long as a good 40-byte step, 304 bytes, but needs 48 + 264 = 312, so a check of the total
  // against a fixed length would miss it.
  struct Case {
    double radius;
    int amount;
    uint16_t size;
    size_t cut;
    bool ok;
    double replayedRadius;
    int replayedAmount;
  } cases[] = {
      {2, 50, 40, 0, true, 2, 50},
      {0, 500, 40, 0, true, 0.1, 100},
      {1e9, -5, 40, 0, true, 4000, 0},
      {2, 50, 48, 0, true, 2, 50},
      {2, 50, 40, 1, false, 2, 50},  // the curve is cut
      {2, 50, 48, 8, false, 2, 50},
      {std::numeric_limits<double>::quiet_NaN(), 50, 40, 0, false, 0, 0},
      {std::numeric_limits<double>::infinity(), 50, 40, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = stored(c.radius, c.amount, c.size, c.cut);
    CSharpen::STORED_STEP step;
    ASSERT_EQ(CSharpen::ParamFromStored(bytes.data(), bytes.size(), step), c.ok) << c.radius << " " << c.size;
    // A refused step must keep a null table pointer, so that running its record fails too.
    if (!c.ok) {
      EXPECT_EQ(step.param.m_pwResponse, nullptr);
      continue;
    }
    EXPECT_EQ(step.param.m_dRadius, c.replayedRadius);
    EXPECT_EQ(step.param.m_nAmount, c.replayedAmount);
    EXPECT_EQ(std::memcmp(step.response.get(), identity.data(), identity.size() * 2), 0);
  }
  // An empty step has no curve: refused, and its record cannot run.
  CSharpen::STORED_STEP empty;
  EXPECT_FALSE(CSharpen::ParamFromStored(nullptr, 0, empty));
  CTarnholtImage16 source, out;
  Edge(source);
  EXPECT_FALSE(CSharpen().RunSynchronously(&source, &out, &empty.param));
}

}  // namespace
