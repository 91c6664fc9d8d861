#include "CxImagePNG.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>
#include <png.h>

#include "CPU.h"
#include "CxByteReader.h"
#include "CxFile.h"
#include "EncodeProgress.h"
#include "SafeFile.h"
#include "support/CodecTest.h"

namespace {
struct PngLayout {
  uint32_t width, height;
  int colorType, depth;
  bool interlaced;
  Bytes rows;  // packed rows, top first
  std::vector<png_color> palette;
  Bytes transparency;
  int32_t dpi = 0;  // 0: no resolution chunk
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
  if (s.dpi > 0)
    png_set_pHYs(png, info, PixelsPerMetreFromDpi(s.dpi), PixelsPerMetreFromDpi(s.dpi), PNG_RESOLUTION_METER);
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

namespace {
// A picture as a row source gives it (8-bit colour blue first, 16-bit samples red first in the
// machine's order): gradients along the rows, gradients down the columns and noise side by
// side, so that each filter is the best one somewhere.
struct SourceLayout {
  const char* name;
  uint32_t width, height;
  int channels, depth;
  int32_t dpi;
};

size_t RowBytes(const SourceLayout& l) { return size_t(l.width) * l.channels * (l.depth / 8); }

Bytes SourceSamples(const SourceLayout& l, uint32_t seed = 7) {
  const size_t count = size_t(l.width) * l.height * l.channels;
  Bytes out(count * (l.depth / 8));
  uint32_t state = seed;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const size_t pixel = i / l.channels;
    const uint32_t x = uint32_t(pixel % l.width), y = uint32_t(pixel / l.width), c = uint32_t(i % l.channels);
    const uint32_t region = (x / 16 + y / 8) % 3;
    const uint32_t v = region == 0 ? x * 7 + c * 50 : region == 1 ? y * 3 + c * 90 : state >> 8;
    if (l.depth == 8) {
      out[i] = uint8_t(v);
    } else {
      const uint16_t sample = uint16_t(v * 257 + (state >> 28));
      std::memcpy(&out[2 * i], &sample, 2);
    }
  }
  return out;
}

// The same samples in the file's order (red first), as libpng takes them.
Bytes FileOrder(const SourceLayout& l, Bytes samples) {
  if (l.depth == 8 && l.channels > 1)
    for (size_t p = 0; p < samples.size(); p += size_t(l.channels)) std::swap(samples[p], samples[p + 2]);
  return samples;
}

PngLayout LibpngLayout(const SourceLayout& l, const Bytes& samples) {
  const int colorType = l.channels == 1   ? PNG_COLOR_TYPE_GRAY
                        : l.channels == 3 ? PNG_COLOR_TYPE_RGB
                                          : PNG_COLOR_TYPE_RGBA;
  return {l.width, l.height, colorType, l.depth, false, FileOrder(l, samples), {}, {}, l.dpi};
}

CxImagePNG::ROW_SOURCE RowSource(const SourceLayout& l, const Bytes& samples, std::vector<uint32_t>* asked = nullptr) {
  CxImagePNG::ROW_SOURCE source;
  source.width = l.width;
  source.height = l.height;
  source.channels = l.channels;
  source.depth = l.depth;
  source.xDpi = source.yDpi = l.dpi;
  source.row = [&l, &samples, asked](uint32_t y) -> const uint8_t* {
    if (asked) asked->push_back(y);
    return &samples[RowBytes(l) * y];
  };
  return source;
}

Bytes EncodeSource(const SourceLayout& l, const Bytes& samples, int threads, std::vector<uint32_t>* asked = nullptr) {
  CxMemFile file;
  std::string error;
  EXPECT_TRUE(CxImagePNG::EncodeRows(&file, RowSource(l, samples, asked), &error, threads)) << error;
  size_t length = 0;
  const uint8_t* bytes = file.Map(&length);
  return Bytes(bytes, bytes + length);
}

// A PNG file taken apart: the signature and the chunks before the image data, the image data
// inflated, and whether every chunk's CRC holds and the file ends with its end chunk.
struct PngParts {
  Bytes head, pixels;
  bool wellFormed = false;
};

PngParts TakeApart(const Bytes& file, size_t inflatedLength) {
  PngParts parts;
  Bytes stream;
  size_t at = 8;
  bool crcsHold = true, ended = false;
  while (!ended && at + 12 <= file.size()) {
    const size_t length = GetBE32(&file[at]);
    if (at + 12 + length > file.size()) break;
    const std::string type(file.begin() + std::ptrdiff_t(at + 4), file.begin() + std::ptrdiff_t(at + 8));
    crcsHold = crcsHold && crc32(0, &file[at + 4], uInt(length + 4)) == GetBE32(&file[at + 8 + length]);
    if (type == "IDAT") {
      if (parts.head.empty()) parts.head.assign(file.begin(), file.begin() + std::ptrdiff_t(at));
      const auto data = file.begin() + std::ptrdiff_t(at + 8);
      stream.insert(stream.end(), data, data + std::ptrdiff_t(length));
    }
    ended = type == "IEND";
    at += 12 + length;
  }
  parts.pixels.resize(inflatedLength + 1);
  uLongf inflated = uLongf(parts.pixels.size());
  const bool whole = uncompress(parts.pixels.data(), &inflated, stream.data(), uLong(stream.size())) == Z_OK;
  parts.pixels.resize(inflated);
  parts.wellFormed = crcsHold && ended && at == file.size() && whole;
  return parts;
}

struct MemoryReader {
  const Bytes* bytes;
  size_t at = 0;
};

void ReadFromBytes(png_structp png, png_bytep data, size_t n) {
  auto* in = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (in->at + n > in->bytes->size()) png_error(png, "truncated");
  std::memcpy(data, in->bytes->data() + in->at, n);
  in->at += n;
}

// libpng's plain read of a whole file: the rows as stored, 16-bit samples in the machine's
// order; empty when libpng refuses the file.
Bytes ReadWithLibpng(const Bytes& file) {
  MemoryReader in{&file};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  static Bytes rows;  // outside the frame that libpng's error jumps back into
  rows.clear();
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &in, ReadFromBytes);
  png_read_info(png, info);
  png_set_swap(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const uint32_t h = png_get_image_height(png, info);
  rows.resize(rowBytes * h);
  for (uint32_t y = 0; y < h; ++y) png_read_row(png, &rows[rowBytes * y], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return rows;
}

// The program's own decoders give the source's samples back: all 16 bits of a deep file, the
// pixels and alpha of an 8-bit one.
testing::AssertionResult OurDecodersRead(const Bytes& file, const SourceLayout& l, const Bytes& samples) {
  if (l.depth == 16) {
    RecordedSamples rows;
    CxImagePNG codec;
    CxMemFile in(file.data(), file.size());
    if (codec.Decode16(&in, &rows) != CxDecode16::kRead) return testing::AssertionFailure() << codec.GetLastError();
    if (rows.channels != l.channels || rows.samples.size() * 2 != samples.size() ||
        std::memcmp(rows.samples.data(), samples.data(), samples.size()) != 0)
      return testing::AssertionFailure() << "other 16-bit samples";
    return testing::AssertionSuccess();
  }
  CxImage image;
  if (!DecodeFromMemory(file, CXIMAGE_FORMAT_PNG, image)) return testing::AssertionFailure() << image.GetLastError();
  if (image.HasAlpha() != (l.channels == 4)) return testing::AssertionFailure() << "alpha plane";
  std::vector<uint8_t> bgr(size_t(l.width) * 3);
  for (uint32_t y = 0; y < l.height; ++y) {
    const uint32_t row = l.height - 1 - y;  // the decoder's rows are stored from the bottom
    image.GetRowBGR(row, bgr.data());
    for (uint32_t x = 0; x < l.width; ++x) {
      const uint8_t* p = &samples[(size_t(y) * l.width + x) * l.channels];
      const bool same = l.channels == 1 ? bgr[3 * x] == p[0] && bgr[3 * x + 1] == p[0] && bgr[3 * x + 2] == p[0]
                                        : std::memcmp(&bgr[3 * x], p, 3) == 0;
      if (!same || (l.channels == 4 && image.GetAlpha()[size_t(row) * l.width + x] != p[3]))
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
    }
  }
  return testing::AssertionSuccess();
}

// ImageMagick's read of a file as raw samples of its depth, 16-bit ones in the machine's order.
Bytes MagickSamples(const std::string& path, const SourceLayout& l) {
  const std::string raw = path + ".raw";
  const std::string command = "convert '" + path + "' -depth " + std::to_string(l.depth) + " -endian LSB " +
                              (l.channels == 1 ? "gray" : l.channels == 3 ? "rgb" : "rgba") + ":'" + raw + "'";
  if (std::system(command.c_str()) != 0) return {};
  Bytes samples = ReadFile(raw);
  std::remove(raw.c_str());
  return samples;
}

constexpr SourceLayout kLayouts[] = {
    {"gray", 23, 17, 1, 8, 0},
    {"RGB at 300 dpi", 23, 17, 3, 8, 300},
    {"RGBA", 23, 17, 4, 8, 72},
    {"16-bit gray", 19, 11, 1, 16, 0},
    {"16-bit RGB, odd width", 7, 13, 3, 16, 0},
    {"16-bit RGBA", 31, 9, 4, 16, 96},
    {"one row", 97, 1, 4, 8, 0},
    {"one column", 1, 97, 3, 8, 0},
    {"one 16-bit pixel", 1, 1, 1, 16, 0},
    {"several bands", 1201, 463, 4, 8, 72},
    {"several 16-bit bands", 613, 401, 3, 16, 0},
};
}  // namespace

// Each row gets the filter libpng would give it and the same bytes; the chunks before the image
// data are libpng's own; the file is within a percent of libpng's at the same zlib level and
// reads back exactly in libpng and in our decoders. The rows are asked for once each, in order.
TEST(CxImagePNGTest, RowsAreFilteredAndStoredAsLibpngStoresThem) {
  for (const SourceLayout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const Bytes samples = SourceSamples(l);
    std::vector<uint32_t> asked;
    const Bytes ours = EncodeSource(l, samples, 1, &asked);
    const Bytes theirs = WritePng(LibpngLayout(l, samples));
    const size_t inflated = size_t(l.height) * (RowBytes(l) + 1);
    const PngParts a = TakeApart(ours, inflated), b = TakeApart(theirs, inflated);
    EXPECT_TRUE(a.wellFormed);
    ASSERT_TRUE(b.wellFormed);
    EXPECT_EQ(a.head, b.head);
    EXPECT_TRUE(a.pixels == b.pixels);
    EXPECT_LE(std::abs(double(ours.size()) - double(theirs.size())), 0.01 * double(theirs.size()))
        << ours.size() << " bytes, libpng " << theirs.size();
    EXPECT_TRUE(ReadWithLibpng(ours) == FileOrder(l, samples));
    EXPECT_TRUE(OurDecodersRead(ours, l, samples));
    ASSERT_EQ(asked.size(), l.height);
    for (uint32_t y = 0; y < l.height; ++y) EXPECT_EQ(asked[y], y);
  }
}

TEST(CxImagePNGTest, ImageMagickReadsTheFilesExactly) {
  ASSERT_EQ(std::system("convert -version >/dev/null 2>&1"), 0) << "ImageMagick is needed";
  for (const SourceLayout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const Bytes samples = SourceSamples(l);
    const std::string path = TempFilePath("magick.png");
    ASSERT_TRUE(WriteFile(path, EncodeSource(l, samples, 1)));
    EXPECT_TRUE(MagickSamples(path, l) == FileOrder(l, samples));
    std::remove(path.c_str());
  }
}

namespace {
// Big enough that its bands are compressed on several threads: a smooth picture, quick to
// compress, with a noisy strip.
constexpr SourceLayout kBigPicture = {"banded on threads", 2900, 2000, 4, 8, 72};

Bytes BigSamples() {
  Bytes samples(RowBytes(kBigPicture) * kBigPicture.height);
  uint32_t state = 3;
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t pixel = i / 4;
    const uint32_t x = uint32_t(pixel % kBigPicture.width), y = uint32_t(pixel / kBigPicture.width);
    state = state * 1664525u + 1013904223u;
    samples[i] = y % 500 < 20 ? uint8_t(state >> 24) : uint8_t((x >> 3) + (y >> 2) * (i % 4 + 1));
  }
  return samples;
}
}  // namespace

// The bands a big picture is cut into do not depend on the threads that compress them.
TEST(CxImagePNGTest, ABigPictureIsTheSameFileOnAnyNumberOfThreads) {
  ASSERT_EQ(std::system("convert -version >/dev/null 2>&1"), 0) << "ImageMagick is needed";
  const Bytes samples = BigSamples();
  std::vector<uint32_t> asked;
  const Bytes one = EncodeSource(kBigPicture, samples, 1);
  const Bytes five = EncodeSource(kBigPicture, samples, 5, &asked);
  EXPECT_TRUE(one == five);
  ASSERT_EQ(asked.size(), kBigPicture.height);
  EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
  EXPECT_TRUE(OurDecodersRead(five, kBigPicture, samples));
  EXPECT_TRUE(ReadWithLibpng(five) == FileOrder(kBigPicture, samples));
  const std::string path = TempFilePath("big.png");
  ASSERT_TRUE(WriteFile(path, five));
  EXPECT_TRUE(MagickSamples(path, kBigPicture) == FileOrder(kBigPicture, samples));
  std::remove(path.c_str());
}

namespace {
// The big picture as a source that makes a band at a time on the encoder's threads; each band
// waits until the band above it is made, as a dither's wavefront does, and the bands asked for
// are noted. The failBand-th band asked for, counting from 0, cannot be made.
class CBandSource {
 public:
  CBandSource(const Bytes& samples, int failBand = -1) : m_samples(samples), m_nFailBand(failBand) {}
  CxImagePNG::ROW_SOURCE Source() {
    CxImagePNG::ROW_SOURCE source = RowSource(kBigPicture, m_samples);
    source.row = nullptr;
    source.band = [this](uint32_t first, uint32_t count, uint8_t* out) {
      std::unique_lock<std::mutex> lock(m_mutex);
      // The ask's own place in the order: bands asked while this one waits come after it.
      const int asked = int(m_asked.size());
      m_asked.emplace_back(first, count);
      m_made.wait(lock, [&] { return m_nMadeRows == first; });
      std::memcpy(out, &m_samples[RowBytes(kBigPicture) * first], RowBytes(kBigPicture) * count);
      m_nMadeRows = first + count;
      m_made.notify_all();
      return asked != m_nFailBand;
    };
    return source;
  }
  // The bands asked for, from the top.
  std::vector<std::pair<uint32_t, uint32_t>> Asked() {
    std::vector<std::pair<uint32_t, uint32_t>> asked = m_asked;
    std::sort(asked.begin(), asked.end());
    return asked;
  }

 private:
  const Bytes& m_samples;
  const int m_nFailBand;
  std::mutex m_mutex;
  std::condition_variable m_made;
  uint32_t m_nMadeRows = 0;
  std::vector<std::pair<uint32_t, uint32_t>> m_asked;
};
}  // namespace

// A source that makes its rows in bands, on one thread or on several, gives the row source's
// file: it is asked for each band of BandRows rows once, and a band that waits for the one above
// it holds nothing up. A band it cannot make fails the write.
TEST(CxImagePNGTest, ABandSourceGivesTheRowSourcesFile) {
  const Bytes samples = BigSamples();
  const Bytes rows = EncodeSource(kBigPicture, samples, 1);
  const uint32_t bandRows = CxImagePNG::BandRows(RowSource(kBigPicture, samples));
  std::vector<std::pair<uint32_t, uint32_t>> expected;
  for (uint32_t first = 0; first < kBigPicture.height; first += bandRows)
    expected.emplace_back(first, std::min(bandRows, kBigPicture.height - first));
  ASSERT_GT(expected.size(), 5u);
  for (int threads : {1, 5}) {
    SCOPED_TRACE(threads);
    CBandSource bands(samples);
    CxMemFile file;
    std::string error;
    ASSERT_TRUE(CxImagePNG::EncodeRows(&file, bands.Source(), &error, threads)) << error;
    size_t length = 0;
    const uint8_t* bytes = file.Map(&length);
    EXPECT_TRUE(Bytes(bytes, bytes + length) == rows);
    EXPECT_EQ(bands.Asked(), expected);
    CBandSource failing(samples, 3);
    CxMemFile sink;
    EXPECT_FALSE(CxImagePNG::EncodeRows(&sink, failing.Source(), &error, threads));
    EXPECT_EQ(error, "the picture could not be converted");
  }
}

// A small picture (a few megabytes of rows) is compressed on several helpers at once too: its
// band source sees two bands asked for at the same time.
TEST(CxImagePNGTest, ASmallPictureIsCompressedOnSeveralHelpersAtOnce) {
  if (ProcessorCount() < 2) GTEST_SKIP() << "one processor: one band at a time";
  constexpr SourceLayout kSmall = {"small", 900, 800, 4, 8, 72};
  const Bytes samples = SourceSamples(kSmall);
  ASSERT_GT(kSmall.height / CxImagePNG::BandRows(RowSource(kSmall, samples)), 3u);
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0, most = 0;
  CxImagePNG::ROW_SOURCE source = RowSource(kSmall, samples);
  source.row = nullptr;
  source.band = [&](uint32_t first, uint32_t count, uint8_t* out) {
    std::memcpy(out, &samples[RowBytes(kSmall) * first], RowBytes(kSmall) * count);
    std::unique_lock<std::mutex> lock(mutex);
    most = std::max(most, ++inside);
    changed.notify_all();
    // Long enough for a helper of a loaded machine to take the next band, bounded for one that
    // never comes.
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return most > 1; });
    --inside;
    return true;
  };
  CxMemFile file;
  std::string error;
  ASSERT_TRUE(CxImagePNG::EncodeRows(&file, source, &error, 4)) << error;
  EXPECT_GT(most, 1);
  size_t length = 0;
  const uint8_t* bytes = file.Map(&length);
  EXPECT_TRUE(Bytes(bytes, bytes + length) == EncodeSource(kSmall, samples, 1));
}

namespace {
// Bytes the allocator has handed out and not taken back, big blocks included.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}
}  // namespace

// On the helpers too, the rows are reported as they reach the file, each band in flight holds a
// fixed couple of megabytes (its rows, output and deflate state), whatever the picture's size,
// and a stop asked through the progress ends the write.
TEST(CxImagePNGTest, ABandedWriteReportsItsRowsHoldsLittleAndStops) {
  const Bytes samples = BigSamples();
  CxIOFile sink;
  ASSERT_TRUE(sink.Open("/dev/null", "wb"));
  const size_t start = HeapInUse();
  size_t peak = start;
  std::vector<int> heard;
  std::string error;
  {
    CEncodeProgress rows([&](int percent) {
      peak = std::max(peak, HeapInUse());
      heard.push_back(percent);
      return true;
    });
    ASSERT_TRUE(CxImagePNG::EncodeRows(&sink, RowSource(kBigPicture, samples), &error, 5)) << error;
  }
  EXPECT_GT(heard.size(), 10u);
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_EQ(heard.back(), 100);
  constexpr size_t kBandHolds = size_t(2) << 20;
  EXPECT_LT(peak - start, 5 * kBandHolds);
  std::vector<uint32_t> asked;
  CEncodeProgress stop([](int percent) { return percent < 50; });
  EXPECT_FALSE(CxImagePNG::EncodeRows(&sink, RowSource(kBigPicture, samples, &asked), &error, 5));
  EXPECT_EQ(error, "writing stopped");
  EXPECT_LT(asked.size(), kBigPicture.height);
}

using PngSafeWrite = TempFiles;

// A write that fails inside the image data, on one thread or on several, fails the save with
// the write error and leaves the file that was there.
TEST_F(PngSafeWrite, AWriteThatFailsInTheImageDataKeepsTheOldFile) {
  const Bytes big = BigSamples();
  const SourceLayout& small = kLayouts[9];
  const Bytes smallSamples = SourceSamples(small);
  const struct {
    const char* name;
    const SourceLayout& layout;
    const Bytes& samples;
    int threads;
    int64_t failAfter;
  } kCases[] = {
      {"one thread, in the header", small, smallSamples, 1, 40},
      {"one thread, in the image data", small, smallSamples, 1, 300000},
      {"threads, in the image data", kBigPicture, big, 4, 500000},
  };
  const Bytes old = {'o', 'l', 'd'};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("keep.png", old);
    CSafeFileWriter out;
    ASSERT_TRUE(out.Open(path));
    CxIOFile file(out.Stream());
    std::string error;
    CSafeFileWriter::FailAfterBytesForTest(c.failAfter);
    EXPECT_FALSE(CxImagePNG::EncodeRows(&file, RowSource(c.layout, c.samples), &error, c.threads) && out.Commit());
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(error, "write error");
    out.Abandon();
    EXPECT_EQ(ReadFile(path), old);
  }
}

// Writing rows to a path: the picture EncodeRows makes, in place of the file there only once it
// is whole; a source, disk or folder that fails leaves the old file and says why.
TEST_F(PngSafeWrite, WrittenRowsReplaceTheFileOnlyWhole) {
  const SourceLayout& grey = kLayouts[3];
  const Bytes samples = SourceSamples(grey);
  const Bytes old = {'o', 'l', 'd'};
  const std::string path = Write("rows.png", old);
  std::string error;
  ASSERT_TRUE(CxImagePNG::WriteRows(path, RowSource(grey, samples), &error)) << error;
  EXPECT_EQ(ReadFile(path), EncodeSource(grey, samples, 0));
  const struct {
    const char* name;
    std::string path;
    int failRow;       // the row the source cannot give, or -1
    int64_t failAfter;  // bytes the disk takes, or -1
    const char* error;  // empty: any reason
  } kCases[] = {
      {"the source fails", path, 4, -1, ""},
      {"the disk fails", path, -1, 60, "write error"},
      {"no folder", Path("missing") + "/rows.png", -1, -1, "cannot create the file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, old);
    CxImagePNG::ROW_SOURCE source = RowSource(grey, samples);
    const auto whole = source.row;
    source.row = [&](uint32_t y) -> const uint8_t* { return int(y) == c.failRow ? nullptr : whole(y); };
    error.clear();
    CSafeFileWriter::FailAfterBytesForTest(c.failAfter);
    EXPECT_FALSE(CxImagePNG::WriteRows(c.path, source, &error));
    CSafeFileWriter::FailAfterBytesForTest(-1);
    if (*c.error) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(path), old);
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
