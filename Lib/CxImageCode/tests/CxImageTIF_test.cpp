/*
 * Checks TIFF decoding on two routes: to an ordinary picture, and to 16-bit samples handed row by
 * row to a recorder. Sound files are mostly written by libtiff from a layout description, through
 * a temporary file that is read back and removed. Files with false sizes, short strips or missing
 * ends are put together byte by byte instead, so their offsets are worked out by hand and must
 * stay in step with the number of directory entries.
 */
#include "CxImageTIF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <tiffio.h>

#include "CxFile.h"
#include "support/CodecTest.h"

namespace {
// Describes one small picture for WriteTiff. The samples are bytes as libtiff takes them from
// memory, so 16-bit values stand low byte first, for a little-endian host, and 4-bit ones are
// packed two to a byte.
struct TiffLayout {
  uint32_t width, height;
  uint16_t spp, bps, photometric;
  Bytes samples;  // contiguous, top row first
  uint16_t extraSample = 0xFFFF;  // none
  uint16_t orientation = ORIENTATION_TOPLEFT;
  bool tiled = false;
  std::vector<uint16_t> colorMap;  // red, green, blue arrays of 2^bps entries each
};

// libtiff writes only to files: the layout goes through a temporary one.
Bytes WriteTiff(const TiffLayout& s) {
  const std::string path = TempFilePath("variant.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bps);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, s.orientation);
  if (s.extraSample != 0xFFFF) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &s.extraSample);
  if (!s.colorMap.empty()) {
    // libtiff takes red, green and blue as separate arrays, so the vector is cut into equal
    // thirds: 48 entries for 4 bits give offsets 0, 16 and 32.
    const size_t n = s.colorMap.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, &s.colorMap[0], &s.colorMap[n], &s.colorMap[2 * n]);
  }
  const size_t rowBytes = s.samples.size() / s.height;
  if (s.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    // Only one tile is written, so a tiled layout may be at most 16 × 16. The rest of it stays
    // zero, and rows are spaced by the tile's width: the 2 × 2 RGB case copies 6 bytes each to
    // offsets 0 and 48.
    Bytes tile(16 * 16 * s.spp * s.bps / 8);
    for (uint32_t y = 0; y < s.height; ++y)
      std::copy_n(&s.samples[y * rowBytes], rowBytes, &tile[y * 16 * s.spp * s.bps / 8]);
    TIFFWriteTile(tif, tile.data(), 0, 0, 0, 0);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.height);
    for (uint32_t y = 0; y < s.height; ++y)
      TIFFWriteScanline(tif, const_cast<uint8_t*>(&s.samples[y * rowBytes]), y, 0);
  }
  // Closing writes the directory, so it must come before the file is read back.
  TIFFClose(tif);
  Bytes bytes = ReadFile(path);
  std::remove(path.c_str());
  return bytes;
}
}  // namespace

// Expected colours are 0xRRGGBB, top row first. For associated alpha, 50 × 255 / 128 is 99.6,
// rounded to 0x64, and 25 gives 49.8, rounded to 0x32. The palette byte 0x12 holds index 1 and
// then index 2, which the map turns into red and green.
TEST(CxImageTIFTest, DecodesTheCommonVariants) {
  std::vector<uint16_t> map(3 * 16);
  map[1] = 0xFFFF;            // index 1: red
  map[16 + 2] = 0xFF00;       // index 2: green
  map[32 + 3] = 0x8000;       // index 3: half blue
  struct Case {
    const char* name;
    TiffLayout layout;
    std::vector<uint32_t> expected;
    std::vector<uint8_t> alpha;
  } cases[] = {
      {"8-bit RGBA, unassociated alpha kept exactly",
       {2, 1, 4, 8, PHOTOMETRIC_RGB, {10, 20, 30, 0, 40, 50, 60, 7}, EXTRASAMPLE_UNASSALPHA},
       {0x0A141E, 0x28323C}, {0, 7}},
      {"associated alpha is divided out",
       {1, 1, 4, 8, PHOTOMETRIC_RGB, {50, 25, 0, 128}, EXTRASAMPLE_ASSOCALPHA}, {0x643200}, {128}},
      {"16-bit RGB keeps the high bytes",
       {1, 1, 3, 16, PHOTOMETRIC_RGB, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}}, {0x12569A}, {}},
      {"bottom-left orientation is turned upright",
       {1, 2, 1, 8, PHOTOMETRIC_MINISBLACK, {1, 2}, 0xFFFF, ORIENTATION_BOTLEFT},
       {0x020202, 0x010101}, {}},
      {"tiled RGB", {2, 2, 3, 8, PHOTOMETRIC_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0xFFFF,
                     ORIENTATION_TOPLEFT, true},
       {0x010203, 0x040506, 0x070809, 0x0A0B0C}, {}},
      {"4-bit palette", {2, 1, 1, 4, PHOTOMETRIC_PALETTE, {0x12, 0x30}, 0xFFFF, ORIENTATION_TOPLEFT,
                         false, map},
       {0xFF0000, 0x00FF00}, {}},
      {"white is zero", {2, 1, 1, 8, PHOTOMETRIC_MINISWHITE, {0, 255}}, {0xFFFFFF, 0x000000}, {}},
  };
  for (const Case& c : cases) {
    const Bytes file = WriteTiff(c.layout);
    ASSERT_FALSE(file.empty()) << c.name;
    EXPECT_TRUE(
        DecodesTo(file, CXIMAGE_FORMAT_TIF, c.layout.width, c.layout.height, c.expected, c.alpha))
        << c.name;
  }
}

// The header claims 256,000,000 pixels, and the decoder must refuse the file without first paying
// for a picture of that size.
TEST(CxImageTIFTest, ShortFileClaimingAHugeSizeCostsLittle) {
  // 150 bytes: one LZW strip of 28 bytes for a 16000 × 16000 gray picture, or a strip whose
  // byte count reaches far beyond the file.
  for (const uint32_t stripBytes : {28u, 0x7FFFFFFFu}) {
    ByteBuilder b;
    b.Raw({'I', 'I', 42, 0}).U32(8).U16(9);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
      // Each entry takes 12 bytes. A type 3 value is 16 bits wide and sits in the first half of
      // the 4-byte value field, so two zero bytes fill it up.
      b.U16(tag).U16(type).U32(1);
      if (type == 3) b.U16(value).U16(0);
      else b.U32(value);
    };
    entry(256, 4, 16000);
    entry(257, 4, 16000);
    entry(258, 3, 8);
    entry(259, 3, COMPRESSION_LZW);
    entry(262, 3, PHOTOMETRIC_MINISBLACK);
    // 8 bytes of header, 2 of entry count, 9 × 12 of entries and 4 of next-directory offset put
    // the strip at 122.
    entry(273, 4, 122);
    entry(277, 3, 1);
    entry(278, 4, 16000);
    entry(279, 4, stripBytes);
    b.U32(0);
    b.Raw({0x80, 0x00, 0x20, 0x10}).Fill(24, 0x5A);
    ASSERT_EQ(b.bytes.size(), 150u);
    const ChildCost cost = CostInChild([&] {
      CxImage image;
      return DecodeFromMemory(b.bytes, CXIMAGE_FORMAT_TIF, image);
    });
    ASSERT_TRUE(cost.ran) << stripBytes;
    EXPECT_FALSE(cost.result) << stripBytes;
    EXPECT_LT(cost.peakGrowthBytes, kGiveUpPeakBytes) << stripBytes;
    EXPECT_LT(cost.cpuSeconds, 2.0) << stripBytes;
  }
}

namespace {
// Describes a 16-bit picture for WriteDeepTiff. In 16 × 16 tiles the default size takes three
// across and two down, with 5 pixels in the last column and 5 rows in the bottom one.
struct DeepTiff {
  uint32_t width = 37, height = 21;  // more than one tile each way, with partial tiles
  uint16_t spp = 3, photometric = PHOTOMETRIC_RGB;
  uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  uint32_t rowsPerStrip = 21;  // 0: 16 × 16 tiles
  uint16_t extraSample = 0xFFFF;
  uint16_t orientation = ORIENTATION_TOPLEFT;
};

// The samples (contiguous, top row first) in the layout, each strip or tile written whole.
Bytes WriteDeepTiff(const DeepTiff& s, const std::vector<uint16_t>& samples) {
  const std::string path = TempFilePath("deep.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, s.orientation);
  // The predictor tag belongs to the codec, so libtiff accepts it only once the compression has
  // been set.
  if (s.compression == COMPRESSION_LZW || s.compression == COMPRESSION_ADOBE_DEFLATE)
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (s.extraSample != 0xFFFF) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &s.extraSample);
  const bool planar = s.planar == PLANARCONFIG_SEPARATE;
  // With separate planes each piece holds one channel and the outer loop runs once per channel.
  // With interleaved samples the step equals spp, so that loop runs once.
  const uint32_t pieceSamples = planar ? 1 : s.spp;
  const uint32_t pieceWidth = s.rowsPerStrip ? s.width : 16, pieceRows = s.rowsPerStrip ? s.rowsPerStrip : 16;
  if (s.rowsPerStrip)
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
  else
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16), TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
  std::vector<uint16_t> piece;
  for (uint32_t sample = 0; sample < s.spp; sample += pieceSamples)
    for (uint32_t top = 0; top < s.height; top += pieceRows)
      for (uint32_t left = 0; left < s.width; left += pieceWidth) {
        // The last strip holds only the rows that remain: 21 rows in strips of 4 give five full
        // strips and one of a single row. Tiles keep all 16 rows.
        const uint32_t rows = s.rowsPerStrip ? std::min(pieceRows, s.height - top) : pieceRows;
        // Clearing for each piece keeps the padding of edge tiles at zero instead of leftovers
        // from the piece before.
        piece.assign(size_t(pieceWidth) * rows * pieceSamples, 0);
        // The extra bounds stop reads past the picture where a tile reaches beyond its right or
        // bottom edge.
        for (uint32_t y = 0; y < rows && top + y < s.height; ++y)
          for (uint32_t x = 0; x < pieceWidth && left + x < s.width; ++x)
            for (uint32_t c = 0; c < pieceSamples; ++c)
              piece[(size_t(y) * pieceWidth + x) * pieceSamples + c] =
                  samples[(size_t(top + y) * s.width + left + x) * s.spp + sample + c];
        const tmsize_t bytes = tmsize_t(piece.size() * 2);
        if (s.rowsPerStrip)
          TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, top, uint16_t(sample)), piece.data(), bytes);
        else
          TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, uint16_t(sample)), piece.data(), bytes);
      }
  TIFFClose(tif);
  Bytes bytes = ReadFile(path);
  std::remove(path.c_str());
  return bytes;
}

// The caller owns the codec so that its error text can still be read after the call; the memory
// file lives only for the decode.
CxDecode16 Decode16(const Bytes& file, RecordedSamples* rows, CxImageTIF* codec) {
  CxMemFile in(file.data(), file.size());
  return codec->Decode16(&in, rows);
}
}  // namespace

// Every layout a 16-bit photo comes in gives its samples back exactly, low bytes included.
TEST(CxImageTIFTest, Reads16BitSamplesExactlyInEveryLayout) {
  struct Case {
    const char* name;
    DeepTiff layout;
  };
  const Case cases[] = {
      {"RGB in one strip", {}},
      {"RGB, LZW with the predictor, strips of 4 rows", {.compression = COMPRESSION_LZW, .rowsPerStrip = 4}},
      {"RGB, deflate, planar strips",
       {.planar = PLANARCONFIG_SEPARATE, .compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 5}},
      {"RGBA, PackBits, tiles",
       {.spp = 4, .compression = COMPRESSION_PACKBITS, .rowsPerStrip = 0, .extraSample = EXTRASAMPLE_UNASSALPHA}},
      {"RGBA, planar tiles",
       {.spp = 4, .planar = PLANARCONFIG_SEPARATE, .rowsPerStrip = 0, .extraSample = EXTRASAMPLE_UNASSALPHA}},
      {"gray", {.spp = 1, .photometric = PHOTOMETRIC_MINISBLACK, .compression = COMPRESSION_LZW}},
      {"gray with alpha, planar",
       {.spp = 2, .photometric = PHOTOMETRIC_MINISBLACK, .planar = PLANARCONFIG_SEPARATE, .rowsPerStrip = 3,
        .extraSample = EXTRASAMPLE_UNASSALPHA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeepTiff& l = c.layout;
    // The same vector feeds the writer and the comparison, so no layout needs expected values of
    // its own. The samples are interleaved even where the file holds separate planes.
    const std::vector<uint16_t> samples = DeepSamples(size_t(l.width) * l.height * l.spp);
    RecordedSamples rows;
    CxImageTIF codec;
    ASSERT_EQ(Decode16(WriteDeepTiff(l, samples), &rows, &codec), CxDecode16::kRead) << codec.GetLastError();
    EXPECT_TRUE(rows.Whole());
    EXPECT_EQ(rows.width, l.width);
    EXPECT_EQ(rows.height, l.height);
    EXPECT_EQ(rows.channels, l.spp);
    EXPECT_TRUE(rows.samples == samples);
  }
}

TEST(CxImageTIFTest, Reads16BitPagesUprightAndDividesOutAssociatedAlpha) {
  // Two pixels across, two down: rows and columns as the file's orientation stores them.
  const std::vector<uint16_t> stored = {0x1111, 0x2222, 0x3333, 0x4444};
  const struct {
    uint16_t orientation;
    std::vector<uint16_t> upright;
  } kCases[] = {
      {ORIENTATION_TOPLEFT, {0x1111, 0x2222, 0x3333, 0x4444}},
      {ORIENTATION_TOPRIGHT, {0x2222, 0x1111, 0x4444, 0x3333}},
      {ORIENTATION_BOTRIGHT, {0x4444, 0x3333, 0x2222, 0x1111}},
      {ORIENTATION_BOTLEFT, {0x3333, 0x4444, 0x1111, 0x2222}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.orientation);
    DeepTiff l;
    l.width = l.height = l.rowsPerStrip = 2;
    l.spp = 1;
    l.photometric = PHOTOMETRIC_MINISBLACK;
    l.orientation = c.orientation;
    RecordedSamples rows;
    CxImageTIF codec;
    ASSERT_EQ(Decode16(WriteDeepTiff(l, stored), &rows, &codec), CxDecode16::kRead);
    EXPECT_EQ(rows.samples, c.upright);
  }
  DeepTiff l;
  l.width = l.height = 1;
  l.rowsPerStrip = 1;
  l.spp = 4;
  l.extraSample = EXTRASAMPLE_ASSOCALPHA;
  RecordedSamples rows;
  CxImageTIF codec;
  ASSERT_EQ(Decode16(WriteDeepTiff(l, {0x4000, 0x2000, 0, 0x8000}), &rows, &codec), CxDecode16::kRead);
  // 0x4000 × 65535 / 0x8000 is 32767.5, rounded to 0x8000, and 0x2000 gives 16383.75, rounded to
  // 0x4000. The alpha itself stays as stored.
  EXPECT_EQ(rows.samples, (std::vector<uint16_t>{0x8000, 0x4000, 0, 0x8000}));
}

// A 2 × 2 16-bit RGB picture by hand, one row per strip: PackBits rows of one literal run
// (or raw rows), the second strip's bytes counted as given and cut where the file ends.
Bytes TwoStripTiff(uint16_t compression, uint32_t secondCount, size_t fileBytes) {
  const Bytes row0 = {0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40, 0x05, 0x50, 0x06, 0x60};
  const Bytes row1 = {0x07, 0x70, 0x08, 0x80, 0x09, 0x90, 0x0A, 0xA0, 0x0B, 0xB0, 0x0C, 0xC0};
  const bool packed = compression == COMPRESSION_PACKBITS;
  auto strip = [&](const Bytes& row) {
    // A PackBits control byte n below 128 announces n + 1 literal bytes, so 11 precedes the 12
    // bytes of a row and the strip takes 13.
    Bytes b = packed ? Bytes{uint8_t(row.size() - 1)} : Bytes{};
    b.insert(b.end(), row.begin(), row.end());
    return b;
  };
  const Bytes s0 = strip(row0), s1 = strip(row1);
  constexpr uint16_t kEntries = 11;
  // 8 + 2 + 132 + 4 is 146, where the arrays begin. They take 6, 8 and 8 bytes, so the strip data
  // begins at 168.
  const uint32_t arrays = 8 + 2 + kEntries * 12 + 4;  // the directory, then its arrays
  const uint32_t data = arrays + 6 + 8 + 8;
  ByteBuilder b;
  b.Raw({'I', 'I', 42, 0}).U32(8).U16(kEntries);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    b.U16(tag).U16(type).U32(count);
    // A single short is padded to fill the value field. Other values take all of it, either as the
    // number itself or, where the data exceeds 4 bytes, as the offset of an array.
    if (type == 3 && count == 1) b.U16(value).U16(0);
    else b.U32(value);
  };
  entry(256, 4, 1, 2);
  entry(257, 4, 1, 2);
  entry(258, 3, 3, arrays);
  entry(259, 3, 1, compression);
  entry(262, 3, 1, PHOTOMETRIC_RGB);
  entry(273, 4, 2, arrays + 6);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, 1);
  entry(279, 4, 2, arrays + 14);
  entry(284, 3, 1, PLANARCONFIG_CONTIG);
  entry(339, 3, 1, SAMPLEFORMAT_UINT);
  b.U32(0);
  b.U16(16).U16(16).U16(16);
  b.U32(data).U32(data + uint32_t(s0.size()));
  b.U32(uint32_t(s0.size())).U32(secondCount);
  b.bytes.insert(b.bytes.end(), s0.begin(), s0.end());
  b.bytes.insert(b.bytes.end(), s1.begin(), s1.end());
  // SIZE_MAX keeps the file whole; taking the minimum prevents resize from growing it with zeros.
  b.bytes.resize(std::min(b.bytes.size(), fileBytes));
  return b.bytes;
}

// Other depths are left to the 8-bit decoder untouched; a damaged or cut 16-bit file is an
// error with a reason, never a partly read picture taken as whole.
TEST(CxImageTIFTest, A16BitDecodeLeavesOtherDepthsAndRefusesDamage) {
  RecordedSamples rows;
  CxImageTIF codec;
  const TiffLayout eight{1, 1, 3, 8, PHOTOMETRIC_RGB, {1, 2, 3}};
  EXPECT_EQ(Decode16(WriteTiff(eight), &rows, &codec), CxDecode16::kNot16Bit);
  EXPECT_EQ(rows.channels, 0);

  ASSERT_EQ(Decode16(TwoStripTiff(COMPRESSION_PACKBITS, 13, SIZE_MAX), &rows, &codec), CxDecode16::kRead);
  EXPECT_TRUE(rows.Whole());
  EXPECT_EQ(rows.samples[0], 0x1001);
  EXPECT_EQ(rows.samples[11], 0xC00C);
  // Packed, the whole file has 194 bytes, so a cut at 186 leaves 5 of the second strip's 13. Raw,
  // it has 192, so a cut at 190 leaves 10 of 12. A count of 5 covers the control byte and only 4
  // of the 12 bytes it announces.
  const struct {
    const char* name;
    Bytes file;
  } kDamaged[] = {
      {"not a TIFF", {'I', 'I', 42, 0}},
      {"the second strip cut by the end of the file", TwoStripTiff(COMPRESSION_PACKBITS, 13, 186)},
      {"the second strip too short for its row", TwoStripTiff(COMPRESSION_PACKBITS, 5, SIZE_MAX)},
      {"raw samples cut by the end of the file", TwoStripTiff(COMPRESSION_NONE, 12, 190)},
  };
  for (const auto& c : kDamaged) {
    SCOPED_TRACE(c.name);
    RecordedSamples damaged;
    CxImageTIF decoder;
    EXPECT_EQ(Decode16(c.file, &damaged, &decoder), CxDecode16::kFailed);
    EXPECT_STRNE(decoder.GetLastError(), "");
    EXPECT_EQ(damaged.faults, 0);
  }
}
