#include "CxImagePNG.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <png.h>

#include "CxFile.h"
#include "support/CodecTest.h"

namespace {
struct PngLayout {
  uint32_t width, height;
  int colorType, depth;
  bool interlaced;
  Bytes rows;  // packed rows, top first
  std::vector<png_color> palette;
  Bytes transparency;
};

void WriteToBytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

Bytes WritePng(const PngLayout& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, WriteToBytes, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.transparency.empty())
    png_set_tRNS(png, info, s.transparency.data(), int(s.transparency.size()), nullptr);
  png_write_info(png, info);
  if (s.depth == 16) png_set_swap(png);  // rows below are little-endian 16-bit samples
  const size_t rowBytes = s.rows.size() / s.height;
  std::vector<png_bytep> rows(s.height);
  for (uint32_t y = 0; y < s.height; ++y) rows[y] = const_cast<png_bytep>(&s.rows[y * rowBytes]);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A PNG chunk with its CRC.
void PutChunk(ByteBuilder& b, const char* type, const Bytes& data) {
  b.Raw({uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
         uint8_t(data.size())});
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  b.bytes.insert(b.bytes.end(), body.begin(), body.end());
  const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
  b.Raw({uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
}

}  // namespace

TEST(CxImagePNGTest, DecodesEveryColourTypeToRGBAndAlpha) {
  struct Case {
    const char* name;
    PngLayout layout;
    std::vector<uint32_t> expected;
    std::vector<uint8_t> alpha;
  } cases[] = {
      {"interlaced 16-bit RGBA keeps the high bytes",
       {2, 1, PNG_COLOR_TYPE_RGBA, 16, true,
        {0x00, 0x11, 0x00, 0x22, 0x00, 0x33, 0x00, 0x44,    // little-endian samples
         0xFF, 0xAA, 0xFF, 0xBB, 0xFF, 0xCC, 0xFF, 0xDD}},
       {0x112233, 0xAABBCC}, {0x44, 0xDD}},
      {"palette with partial transparency",
       {3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1, 2},
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {0, 128}},
       {0xFF0000, 0x00FF00, 0x0000FF}, {0, 128, 255}},
      {"1-bit gray", {9, 1, PNG_COLOR_TYPE_GRAY, 1, false, {0x81, 0x80}},
       {0xFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 0xFFFFFF}, {}},
      {"gray with alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {0x10, 0x20, 0x30, 0x40}},
       {0x101010, 0x303030}, {0x20, 0x40}},
      {"interlaced RGB over several passes",
       {3, 3, PNG_COLOR_TYPE_RGB, 8, true,
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
         25, 26, 27}},
       {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112, 0x131415, 0x161718, 0x191A1B},
       {}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(DecodesTo(WritePng(c.layout), CXIMAGE_FORMAT_PNG, c.layout.width, c.layout.height,
                          c.expected, c.alpha))
        << c.name;
}

namespace {
CxDecode16 Decode16(const Bytes& file, RecordedSamples* rows, CxImagePNG* codec) {
  CxMemFile in(file.data(), file.size());
  return codec->Decode16(&in, rows);
}

Bytes LittleEndian(const std::vector<uint16_t>& samples) {
  Bytes out;
  for (uint16_t v : samples) out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
  return out;
}
}  // namespace

// Every colour type at 16 bits gives its samples back exactly, low bytes included.
TEST(CxImagePNGTest, Reads16BitSamplesExactly) {
  constexpr uint32_t w = 19, h = 11;
  const struct {
    const char* name;
    int colorType, channels;
    bool interlaced;
  } kCases[] = {
      {"RGB", PNG_COLOR_TYPE_RGB, 3, false},
      {"RGBA, interlaced", PNG_COLOR_TYPE_RGBA, 4, true},
      {"gray", PNG_COLOR_TYPE_GRAY, 1, false},
      {"gray with alpha, interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 2, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint16_t> samples = DeepSamples(size_t(w) * h * c.channels);
    RecordedSamples rows;
    CxImagePNG codec;
    ASSERT_EQ(Decode16(WritePng({w, h, c.colorType, 16, c.interlaced, LittleEndian(samples)}), &rows, &codec),
              CxDecode16::kRead)
        << codec.GetLastError();
    EXPECT_TRUE(rows.Whole());
    EXPECT_EQ(rows.channels, c.channels);
    EXPECT_TRUE(rows.samples == samples);
  }
  // A transparent colour becomes an alpha sample.
  const Bytes row = LittleEndian({1, 2, 3, 0x1234, 0x5678, 0x9ABC});
  png_color_16 key{};
  key.red = 1, key.green = 2, key.blue = 3;
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &file, WriteToBytes, nullptr);
  png_set_IHDR(png, info, 2, 1, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_tRNS(png, info, nullptr, 0, &key);
  png_write_info(png, info);
  png_set_swap(png);
  png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  RecordedSamples rows;
  CxImagePNG codec;
  ASSERT_EQ(Decode16(file, &rows, &codec), CxDecode16::kRead);
  EXPECT_EQ(rows.samples, (std::vector<uint16_t>{1, 2, 3, 0, 0x1234, 0x5678, 0x9ABC, 0xFFFF}));
}

TEST(CxImagePNGTest, A16BitDecodeLeavesOtherDepthsAndRefusesDamage) {
  RecordedSamples rows;
  CxImagePNG codec;
  EXPECT_EQ(Decode16(WritePng({1, 1, PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3}}), &rows, &codec),
            CxDecode16::kNot16Bit);
  EXPECT_EQ(rows.channels, 0);
  const Bytes good = WritePng({40, 30, PNG_COLOR_TYPE_RGB, 16, false, LittleEndian(DeepSamples(40 * 30 * 3))});
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0x55;  // a CRC no longer matches
  for (const Bytes& bad : {Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)), flipped,
                           Bytes{0x89, 'P', 'N', 'G'}}) {
    RecordedSamples damaged;
    CxImagePNG decoder;
    EXPECT_EQ(Decode16(bad, &damaged, &decoder), CxDecode16::kFailed);
    EXPECT_STRNE(decoder.GetLastError(), "");
    EXPECT_EQ(damaged.faults, 0);
  }
}

using PngProbe = TempFiles;

TEST_F(PngProbe, ReadsTheSizeFromTheHeaderAlone) {
  const Bytes file = WritePng({37, 21, PNG_COLOR_TYPE_GRAY, 8, false, Bytes(37 * 21, 9)});
  // Up to the first image data chunk's length and type: no pixel data at all.
  const char* idatName = "IDAT";
  const size_t idat =
      size_t(std::search(file.begin(), file.end(), idatName, idatName + 4) - file.begin());
  const Bytes headerOnly(file.begin(), file.begin() + long(idat + 4));
  ByteBuilder wide;
  wide.Raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  PutChunk(wide, "IHDR", {0, 1, 0x11, 0x70, 0, 0, 0, 1, 8, 0, 0, 0, 0});  // 70000 × 1
  PutChunk(wide, "IDAT", {});
  CxImage jpegSource;
  MakeSmoothPicture(jpegSource, 8, 8);

  struct Case {
    const char* name;
    std::string path;
    bool ok;
    unsigned short height, width;
  } cases[] = {
      {"a whole file", Write("whole.png", file), true, 21, 37},
      {"header only", Write("head.png", headerOnly), true, 21, 37},
      {"wider than 65535: cut to 16 bits", Write("wide.png", wide.bytes), true, 1, 70000 & 0xFFFF},
      {"a JPEG file", Write("jpeg.png", EncodeToMemory(jpegSource, CXIMAGE_FORMAT_JPG)), false, 7,
       9},
      {"a missing file", Path("missing.png"), false, 7, 9},
  };
  for (const Case& c : cases) {
    unsigned short height = 7, width = 9;
    EXPECT_EQ(CxImagePNG::DecodeImageSize(c.path.c_str(), &height, &width), c.ok) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
    EXPECT_EQ(width, c.width) << c.name;
  }
  // The decoder refuses what the probe only measures.
  CxImage image;
  EXPECT_FALSE(image.Load(cases[1].path.c_str(), CXIMAGE_FORMAT_PNG));
  EXPECT_FALSE(image.IsOversized());
  // A side beyond 65535 is refused for its size, and the size is reported whole.
  EXPECT_FALSE(image.Load(cases[2].path.c_str(), CXIMAGE_FORMAT_PNG));
  EXPECT_TRUE(image.IsOversized());
  EXPECT_EQ(image.GetHeaderWidth(), 70000u);
  EXPECT_EQ(image.GetHeaderHeight(), 1u);
}

TEST_F(PngProbe, LeavesNoFileOpen) {
  const std::string good =
      Write("good.png", WritePng({4, 4, PNG_COLOR_TYPE_GRAY, 8, false, Bytes(16)}));
  const std::string bad = Write("bad.png", Bytes(100, 0x55));
  const int before = OpenFileCount();
  unsigned short h = 0, w = 0;
  for (int i = 0; i < 2000; ++i) {
    CxImagePNG::DecodeImageSize(good.c_str(), &h, &w);
    CxImagePNG::DecodeImageSize(bad.c_str(), &h, &w);
  }
  EXPECT_EQ(OpenFileCount(), before);
}

TEST(CxImagePNGTest, TruncatedFileClaimingAHugeSizeCostsLittle) {
  // 16000 × 16000 (within the limits) with alpha, plain and interlaced, and the image data cut
  // after a few rows.
  for (const uint8_t interlace : {0, 1}) {
    ByteBuilder b;
    b.Raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    PutChunk(b, "IHDR", {0, 0, 0x3E, 0x80, 0, 0, 0x3E, 0x80, 8, 6, 0, 0, interlace});
    Bytes rows(3 * (1 + 16000 * 4), 0);
    uLongf packed = compressBound(uLong(rows.size()));
    Bytes idat(packed);
    ASSERT_EQ(compress(idat.data(), &packed, rows.data(), uLong(rows.size())), Z_OK);
    idat.resize(packed);
    PutChunk(b, "IDAT", idat);
    const ChildCost cost = CostInChild([&] {
      CxImage image;
      return DecodeFromMemory(b.bytes, CXIMAGE_FORMAT_PNG, image);
    });
    ASSERT_TRUE(cost.ran) << int(interlace);
    EXPECT_FALSE(cost.result) << int(interlace);
    EXPECT_LT(cost.peakGrowthBytes, kGiveUpPeakBytes) << int(interlace);
    EXPECT_LT(cost.cpuSeconds, 2.0) << int(interlace);
  }
}

// Rows handed over one at a time come out as libpng's own defaults write them (zlib level,
// filters), for each layout the source may give; blue comes first in the source's pixels.
TEST(CxImagePNGTest, RowSourcesAreWrittenAsLibpngWritesThemByDefault) {
  constexpr uint32_t w = 23, h = 17;
  const struct {
    const char* name;
    int channels, colorType;
  } kCases[] = {{"gray", 1, PNG_COLOR_TYPE_GRAY}, {"RGB", 3, PNG_COLOR_TYPE_RGB}, {"RGBA", 4, PNG_COLOR_TYPE_RGBA}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t rowBytes = size_t(w) * c.channels;
    Bytes ours(rowBytes * h), theirs(rowBytes * h);
    uint32_t state = 7;
    for (size_t i = 0; i < ours.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      ours[i] = uint8_t((i / c.channels % w) * 5 + (state >> 30));
    }
    for (size_t p = 0; p < size_t(w) * h; ++p) {
      uint8_t* px = &theirs[p * c.channels];
      std::memcpy(px, &ours[p * c.channels], c.channels);
      if (c.channels > 1) std::swap(px[0], px[2]);
    }
    std::vector<uint32_t> asked;
    CxImagePNG::ROW_SOURCE source;
    source.width = w;
    source.height = h;
    source.channels = c.channels;
    source.row = [&](uint32_t y) -> const uint8_t* {
      asked.push_back(y);
      return &ours[rowBytes * y];
    };
    CxMemFile file;
    std::string error;
    ASSERT_TRUE(CxImagePNG::EncodeRows(&file, source, &error)) << error;
    size_t length = 0;
    const uint8_t* bytes = file.Map(&length);
    EXPECT_EQ(Bytes(bytes, bytes + length), WritePng({w, h, c.colorType, 8, false, theirs}));
    ASSERT_EQ(asked.size(), h);
    for (uint32_t y = 0; y < h; ++y) EXPECT_EQ(asked[y], y);
  }
}

TEST(CxImagePNGTest, ARowSourceThatFailsOrIsMalformedWritesNoPicture) {
  Bytes row(4 * 8, 0x55);
  const struct {
    const char* name;
    uint32_t width, height;
    int channels;
    int failAt;  // the row the source cannot give, or -1
  } kCases[] = {
      {"source fails midway", 8, 6, 4, 3},
      {"two channels", 8, 6, 2, -1},
      {"no rows", 8, 0, 4, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CxImagePNG::ROW_SOURCE source;
    source.width = c.width;
    source.height = c.height;
    source.channels = c.channels;
    source.row = [&](uint32_t y) -> const uint8_t* { return int(y) == c.failAt ? nullptr : row.data(); };
    CxMemFile file;
    std::string error;
    EXPECT_FALSE(CxImagePNG::EncodeRows(&file, source, &error));
    EXPECT_FALSE(error.empty());
    size_t length = 0;
    const uint8_t* bytes = file.Map(&length);
    CxImage back;
    EXPECT_FALSE(DecodeFromMemory(Bytes(bytes, bytes + length), CXIMAGE_FORMAT_PNG, back));
  }
}
