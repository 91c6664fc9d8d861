/*
 * Puts one set of checks to seven picture formats, then tests some behaviour of the image class
 * outside that set. The parameterised tests take their format from a table and chiefly encode a
 * generated picture in memory, then feed the bytes, whole or damaged, to the decoder. A small
 * marker picture put into the target beforehand shows whether a failed decode touched it.
 */
#include "CxImage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "CxFile.h"
#include "support/CodecTest.h"

namespace {
struct Format {
  const char* name;
  int32_t id;
  bool keepsAlpha;
  bool lossless;
};

const Format kFormats[] = {
    {"BMP", CXIMAGE_FORMAT_BMP, false, true}, {"GIF", CXIMAGE_FORMAT_GIF, false, false},
    {"JPG", CXIMAGE_FORMAT_JPG, false, false}, {"PNG", CXIMAGE_FORMAT_PNG, true, true},
    {"TIF", CXIMAGE_FORMAT_TIF, true, true},   {"TGA", CXIMAGE_FORMAT_TGA, true, true},
    {"PCX", CXIMAGE_FORMAT_PCX, false, true},
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

class EveryFormat : public testing::TestWithParam<Format> {};

// The result becomes part of a test name, so each name in the table must be unique and purely
// alphanumeric.
std::string FormatName(const testing::TestParamInfo<Format>& info) { return info.param.name; }

// A marker picture that a failed decode must leave alone.
void MakeMarker(CxImage& image) {
  // The 2 × 3 size matches none of the pictures decoded over it, so a changed width or height
  // gives a careless failure away.
  ASSERT_TRUE(image.Create(2, 3, 24));
  image.GetBits(0)[0] = 99;
}

void ExpectMarker(const CxImage& image) {
  EXPECT_EQ(image.GetWidth(), 2u);
  EXPECT_EQ(image.GetHeight(), 3u);
  EXPECT_EQ(image.GetBits(0)[0], 99);
}
}  // namespace

TEST_P(EveryFormat, TruncatedOrGarbageInputFailsAndKeepsTheImage) {
  CxImage source;
  MakeNoisePicture(source, 37, 23, GetParam().keepsAlpha);
  const Bytes good = EncodeToMemory(source, GetParam().id);
  ASSERT_FALSE(good.empty()) << source.GetLastError();

  Bytes garbage(2000);
  // The pattern is fixed, so a failure repeats: byte 1 is 131, byte 2 wraps to 6 and byte 8 to 41.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + (i >> 3) * 17);
  const std::vector<std::pair<const char*, Bytes>> inputs = {
      {"empty", {}},
      {"16 bytes", Bytes(good.begin(), good.begin() + 16)},
      {"half", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"all but 4 bytes", Bytes(good.begin(), good.end() - 4)},
      {"garbage", garbage},
  };
  for (const auto& [what, bytes] : inputs) {
    CxImage image;
    MakeMarker(image);
    EXPECT_FALSE(DecodeFromMemory(bytes, GetParam().id, image)) << what;
    EXPECT_FALSE(image.IsOversized()) << what;
    ExpectMarker(image);
  }
}

TEST_P(EveryFormat, SizeLimitsRefuseFromTheHeader) {
  CxImage source;
  MakeNoisePicture(source, 40, 30, false);
  const Bytes file = EncodeToMemory(source, GetParam().id);
  ASSERT_FALSE(file.empty());

  struct Limit {
    uint32_t side;
    uint64_t pixels;
    bool decodes;
  };
  // 40 × 30 is 1200 pixels, so the first limit is met exactly and must pass, while the others fall
  // short by one, on the longer side and on the pixel count.
  for (const Limit& limit : {Limit{40, 1200, true}, Limit{39, 1200, false},
                             Limit{40, 1199, false}}) {
    CxImage image;
    MakeMarker(image);
    image.SetDecodeLimits(limit.side, limit.pixels);
    EXPECT_EQ(DecodeFromMemory(file, GetParam().id, image), limit.decodes)
        << limit.side << " " << limit.pixels;
    EXPECT_EQ(image.IsOversized(), !limit.decodes);
    if (!limit.decodes) {
      ExpectMarker(image);
      EXPECT_EQ(image.GetHeaderWidth(), 40u);
      EXPECT_EQ(image.GetHeaderHeight(), 30u);
    }
  }
}

TEST_P(EveryFormat, PaletteAndGrayPicturesKeepTheirColours) {
  CxImage palette, gray;
  MakeGrayPicture(palette, 19, 7);
  // 255 - i makes every entry a different colour, while the products wrap at 256, such as 20 × 13
  // to 4. No entry is gray, since i * 7 and 255 - i never agree modulo 256.
  for (int i = 0; i < 256; ++i)
    palette.GetPalette()[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13), 0};
  MakeGrayPicture(gray, 19, 7);
  for (CxImage* source : {&palette, &gray}) {
    const bool isGray = source == &gray;
    // JPEG has no palettes, so the coloured picture must be refused with this text. The gray one
    // is judged by likeness below because the compression is lossy.
    if (GetParam().id == CXIMAGE_FORMAT_JPG && !isGray) {
      EXPECT_TRUE(EncodeToMemory(*source, GetParam().id).empty());
      EXPECT_STREQ(source->GetLastError(), "JPEG can save only RGB or GreyScale images");
      continue;
    }
    CxImage decoded;
    ASSERT_TRUE(DecodeFromMemory(EncodeToMemory(*source, GetParam().id), GetParam().id, decoded));
    if (GetParam().id == CXIMAGE_FORMAT_JPG) {
      EXPECT_TRUE(decoded.IsGrayScale());
      EXPECT_GT(Psnr(*source, decoded), 25.0);
    } else {
      EXPECT_TRUE(SamePixels(*source, decoded, false)) << (isGray ? "gray" : "palette");
    }
  }
}

TEST_P(EveryFormat, EncodingNothingFails) {
  CxImage empty;
  CxMemFile file;
  EXPECT_FALSE(empty.Encode(&file, GetParam().id));
  EXPECT_EQ(file.Size(), 0);
}

INSTANTIATE_TEST_SUITE_P(CxImage, EveryFormat, testing::ValuesIn(kFormats), FormatName);

// The two values differ so that swapped axes show. BMP and PNG store pixels per metre: 300 becomes
// 11811, which is 299.9994 on the way back, so a decoder that cut off the fraction would give 299.
TEST(CxImageTest, DotsPerInchSurviveTheFormatsThatStoreThem) {
  for (int32_t format : {CXIMAGE_FORMAT_BMP, CXIMAGE_FORMAT_JPG, CXIMAGE_FORMAT_PNG,
                         CXIMAGE_FORMAT_TIF, CXIMAGE_FORMAT_PCX}) {
    CxImage source, decoded;
    MakeNoisePicture(source, 8, 8, false);
    source.SetXDPI(300);
    source.SetYDPI(150);
    ASSERT_TRUE(DecodeFromMemory(EncodeToMemory(source, format), format, decoded));
    EXPECT_EQ(decoded.GetXDPI(), 300) << format;
    EXPECT_EQ(decoded.GetYDPI(), 150) << format;
  }
}

TEST(CxImageTest, UnknownFormatsNeitherDecodeNorWrite) {
  CxImage image;
  MakeNoisePicture(image, 4, 4, false);
  const std::string path = TempFilePath("unknown.ico");
  EXPECT_FALSE(image.Save(path.c_str(), 4));
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0);
  const Bytes bmp = EncodeToMemory(image, CXIMAGE_FORMAT_BMP);
  // The bytes come from the BMP writer, so a refusal here has to rest on the format number and not
  // on damaged data.
  for (int32_t format : {int32_t(CXIMAGE_FORMAT_UNKNOWN), 4, 8, 99}) {
    CxImage decoded;
    EXPECT_FALSE(DecodeFromMemory(bmp, format, decoded)) << format;
  }
}

TEST(CxImageTest, StartupRestoresTheDefaults) {
  CxImage image;
  const unsigned int table[64] = {1};
  image.SetJpegQuality(30);
  image.SetJpegYUVSample(0);
  image.SetJpgAdpQTable(table);
  image.SetXDPI(10);
  image.SetTransIndex(4);
  // Each value set above differs from its default, so a field that Startup left alone would show.
  image.Startup();
  EXPECT_EQ(image.GetJpegQuality(), 75);
  EXPECT_EQ(image.GetJpegYUVSample(), 1);
  EXPECT_EQ(image.GetJpgAdpQTable(), nullptr);
  EXPECT_EQ(image.GetXDPI(), 72);
  EXPECT_EQ(image.GetYDPI(), 72);
  EXPECT_EQ(image.GetTransIndex(), -1);
}
