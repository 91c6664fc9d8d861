// The plug-in exchange file: the sample conversions, the round trip of 3- and 4-channel files,
// the files that must be refused (and left where they are), and a failing write that keeps
// the old file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PluginExchange.h"
#include "SafeFile.h"
#include "TestPaths.h"
#include "support/ExchangeFileSupport.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a new, empty folder of its own, so a test can check which files are left in it
// as well as what they hold. Write puts bytes under a name there and returns the path that the
// load and save calls then take.
class ExchangeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velmora-exchange-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    m_dir = pattern;
  }
  void TearDown() override {
    // The write limit is static and would outlive a test that an ASSERT ended early; -1 switches
    // it off for the next one.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    fs::remove_all(m_dir);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = m_dir + "/" + name;
    WriteBytes(path, bytes);
    return path;
  }
  static std::vector<uint8_t> Read(const std::string& path) { return ReadBytes(path); }
  std::string m_dir;
};

TEST(ExchangeConversionTest, SamplesMapAsTheCurvesSay) {
  EXPECT_EQ(GammaToLine(0), 0);
  EXPECT_EQ(GammaToLine(32768), 14028);
  EXPECT_EQ(GammaToLine(65535), 65535);
  EXPECT_EQ(LineToGamma(0), 0);
  EXPECT_EQ(LineToGamma(32768), 48192);
  EXPECT_EQ(LineToGamma(65535), 65535);
  // Alpha is coverage, not light: 1234 passes through the encoding as it is.
  const CPixel16 written = aRGBToGamma16(CPixel16(65535, 65535, 65535, 1234));
  EXPECT_EQ(written, CPixel16(65535, 65535, 65535, 1234));
}

TEST(ExchangeConversionTest, BothConversionsGiveEverySampleBack) {
  // The counter is an int because an unsigned short would wrap from 65535 to 0 and the loop would
  // never end.
  for (int v = 0; v <= 65535; ++v) {
    const int back = GammaToLine(LineToGamma((unsigned short)v));
    ASSERT_LE(std::abs(back - v), 1) << "sample " << v;
  }
}

TEST(ExchangeConversionTest, TheHostsShadowsComeBackAsBrightAsTheyWent) {
  // The linear samples are coarser than the host's in the shadows, so single values move;
  // on average they must not darken.
  long long drift = 0;
  constexpr int kShadows = 8192;
  // The differences keep their sign, so rounding up and down cancels out while a constant loss
  // adds up. Near black one linear step spans about 13 host codes; a decoding that cut off would
  // turn 13 to 25 all into 13, about 6 too dark on average.
  for (int v = 0; v < kShadows; ++v) drift += LineToGamma(GammaToLine((unsigned short)v)) - v;
  EXPECT_LT(std::abs(double(drift) / kShadows), 0.5);
}

TEST_F(ExchangeFileTest, PureRedTakesAdobePrimariesAndGreysStayGrey) {
  std::vector<uint16_t> samples = {65535, 0, 0};
  for (uint16_t v : {1, 200, 3000, 20000, 32768, 50000, 65534, 65535}) samples.insert(samples.end(), {v, v, v});
  const int w = int(samples.size() / 3);
  const std::string path = Write("in.bin", ExchangeBytes(w, 1, 3, samples));
  CTarnholtImage16 image;
  int channels = 0;
  ASSERT_TRUE(LoadExchangeFile(path, &image, &channels));
  EXPECT_EQ(channels, 3);
  // Full red decodes to 65535, and its share in the wider primaries is about 0.715 of that, 46867.
  // The file has no alpha, so the pixel gets full coverage.
  EXPECT_EQ(image.GetPixel(0, 0), CPixel16(46867, 0, 0, 65535));
  for (int x = 1; x < w; ++x) {
    const CPixel16 p = image.GetPixel(x, 0);
    EXPECT_TRUE(p.r == p.g && p.g == p.b) << x;
    // Green is compared exactly: for a grey, the change of primaries must add nothing to the
    // decoded value.
    EXPECT_EQ(p.g, GammaToLine(samples[3 * x]));
    const CPixel16 back = aRGBToGamma16(p);
    EXPECT_TRUE(back.r == back.g && back.g == back.b) << x;
  }
}

// How far a sample may come back from a read and a write: the truncations of decoding, of the
// primaries both ways (the way back weighs red and blue by 1.4) and of encoding add up to a few
// linear codes, seen through the encoding's slope where the sample lies (12.92 near black).
int Tolerance(uint16_t sample) {
  const double x = sample / 65535.0;
  // This is the derivative of the encoding, written in terms of the encoded value: the linear
  // exponent 1/2.4 - 1 times 2.4 gives -1.4.
  const double slope = x < 0.0404499 ? 12.92 : 1.055 / 2.4 * std::pow((x + 0.055) / 1.055, -1.4);
  // Four linear codes near black allow 4 * 12.92 = 51.68, so 52 + 1 = 53; at white the slope is
  // about 0.44, which allows 2 + 1 = 3.
  return int(std::ceil(4 * slope)) + 1;
}

TEST_F(ExchangeFileTest, ThreeAndFourChannelFilesComeBackWithinRounding) {
  for (int c : {3, 4}) {
    SCOPED_TRACE(c);
    const int w = 37, h = 11;
    const std::vector<uint16_t> samples = ExchangeSamples(w, h, c);
    const std::string path = Write("round.bin", ExchangeBytes(w, h, c, samples));
    CTarnholtImage16 image;
    int channels = 0;
    ASSERT_TRUE(LoadExchangeFile(path, &image, &channels));
    EXPECT_EQ(channels, c);
    // A successful load removes the file, so the bytes read back below can only come from the
    // save.
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(image.m_nWidth, uint32_t(w));
    ASSERT_EQ(image.m_nHeight, uint32_t(h));
    ASSERT_TRUE(SaveExchangeFile(path, &image));
    const std::vector<uint8_t> back = Read(path);
    // The save writes four channels even for a three-channel source: 9 header bytes and 8 per
    // pixel, here 9 + 37 * 11 * 8 = 3265.
    ASSERT_EQ(back.size(), 9u + size_t(w) * h * 8);
    EXPECT_EQ(back[8], 4);
    for (size_t p = 0; p < size_t(w) * h; ++p) {
      for (int k = 0; k < 4; ++k) {
        const uint16_t out = uint16_t(back[9 + 8 * p + 2 * k] | back[10 + 8 * p + 2 * k] << 8);
        if (k == 3) {
          // Alpha takes no part in the curves or primaries, so it must return exactly, or as 65535
          // where the source had none.
          EXPECT_EQ(out, c == 4 ? samples[p * 4 + 3] : 65535) << p;
        } else {
          // The source advances by its own c channels per pixel, the result by four.
          const uint16_t in = samples[p * c + k];
          EXPECT_LE(std::abs(int(out) - int(in)), Tolerance(in)) << p << " " << k << " " << in;
        }
      }
    }
  }
}

TEST_F(ExchangeFileTest, FilesThatAreNoExchangeFileAreRefusedAndKept) {
  // The valid file has 9 + 5 * 4 * 3 * 2 = 129 bytes; the variants of 128 and 130 show that the
  // length must match the header exactly.
  const std::vector<uint8_t> good = ExchangeBytes(5, 4, 3, ExchangeSamples(5, 4, 3));
  std::vector<uint8_t> shortByOne(good.begin(), good.end() - 1), longByOne = good;
  longByOne.push_back(0);
  const std::vector<uint8_t> photo = ReadBytes(ProgramDir() + "/samples/sample.jpg");
  ASSERT_GT(photo.size(), 1000u);
  // The files with 2 or 5 channels and the one 20001 wide carry all the samples their headers
  // announce, so their length cannot be what refuses them. With both sides 0x7FFFFFFF at 8 bytes
  // per pixel, the byte count exceeds even 64 bits.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no channels", ExchangeBytes(2, 2, 0, {})},
      {"2 channels", ExchangeBytes(2, 2, 2, ExchangeSamples(2, 2, 2))},
      {"5 channels", ExchangeBytes(2, 2, 5, ExchangeSamples(2, 2, 5))},
      {"zero width", ExchangeBytes(0, 4, 3, {})},
      {"negative height", ExchangeBytes(4, -2, 3, {})},
      {"too wide", ExchangeBytes(20001, 1, 3, ExchangeSamples(20001, 1, 3))},
      {"sides whose product overflows", ExchangeBytes(0x7FFFFFFF, 0x7FFFFFFF, 4, ExchangeSamples(4, 4, 4))},
      {"one byte short", shortByOne},
      {"one byte long", longByOne},
      {"cut header", std::vector<uint8_t>(good.begin(), good.begin() + 5)},
      {"empty", {}},
      {"JPEG photo", photo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("bad.bin", c.bytes);
    CTarnholtImage16 image;
    // The small image and the -1 are marks: a refused load must leave both outputs untouched, not
    // half filled.
    ASSERT_TRUE(image.Create(2, 2));
    image.PutPixel(0, 0, CPixel16(1, 2, 3, 4));
    int channels = -1;
    EXPECT_FALSE(LoadExchangeFile(path, &image, &channels));
    EXPECT_EQ(Read(path), c.bytes);
    EXPECT_EQ(channels, -1);
    EXPECT_EQ(image.m_nWidth, 2u);
    EXPECT_EQ(image.GetPixel(0, 0), CPixel16(1, 2, 3, 4));
  }
  CTarnholtImage16 image;
  fs::create_directory(m_dir + "/folder.bin");
  EXPECT_FALSE(LoadExchangeFile(m_dir + "/folder.bin", &image, nullptr));
  // A refused folder must survive too, although it is empty and a plain remove would succeed on
  // it.
  EXPECT_TRUE(fs::is_directory(m_dir + "/folder.bin"));
  EXPECT_FALSE(LoadExchangeFile(m_dir + "/missing.bin", &image, nullptr));
}

TEST_F(ExchangeFileTest, AFailingWriteKeepsTheOldFile) {
  const std::vector<uint8_t> old = ExchangeBytes(2, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  const std::string path = Write("out.bin", old);
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(64, 64));
  std::fill_n(image.m_pBuffer, image.m_nTotalPixel, CPixel16(100, 200, 300, 65535));
  // The limits stop the write before the first byte, inside the header, right after it and among
  // the pixels of a 32777-byte file.
  for (int64_t after : {0, 5, 9, 1000}) {
    SCOPED_TRACE(after);
    CSafeFileWriter::FailAfterBytesForTest(after);
    EXPECT_FALSE(SaveExchangeFile(path, &image));
    EXPECT_EQ(Read(path), old);
  }
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_TRUE(SaveExchangeFile(path, &image));
  EXPECT_EQ(Read(path).size(), 9u + 64 * 64 * 8);
  std::error_code ec;
  // One entry means that neither the failed writes nor the good one left a temporary file beside
  // the result.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir, ec), fs::directory_iterator()), 1);
}

}  // namespace
