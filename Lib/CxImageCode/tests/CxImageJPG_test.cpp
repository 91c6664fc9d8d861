/*
 * Checks the JPEG encoder and its decoders from several sides. Written files are read back by
 * libjpeg itself through ReadFacts, so sampling, density and tables are judged independently of
 * our decoder; the DC-only and row-by-row decodes are compared with the whole-picture decode.
 * Progressive input comes from libjpeg directly in EncodeProgressive. Other tests patch the frame
 * header with FindMarker or cut the file short, then check that decoding fails, at little cost, or
 * that the header probes still answer. The probe tests work on disk files, the rest in memory.
 */
#include "CxImageJPG.h"

#include <gtest/gtest.h>


#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>

#include <jpeglib.h>

#include "support/CodecTest.h"
#include "CxFile.h"

namespace {
// What libjpeg itself reads back from one of our files.
struct JpegFacts {
  int components = 0;
  int hSamp[3] = {}, vSamp[3] = {};
  J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
  bool jfif = false;
  // -1 is no valid JFIF unit, so a value of 1 in a test must have come from the file.
  int densityUnit = -1, xDensity = 0, yDensity = 0;
  // Luminance table first, then chrominance, in row-major order as libjpeg's quantval holds them,
  // not in the zigzag order of the file.
  unsigned quant[2][64] = {};
  int acLumaSymbols = 0;
  int dcLumaBits[17] = {};
};

// pub has to stay the first member: libjpeg knows only a pointer to it, and error_exit casts that
// pointer back to reach the jump buffer.
struct ThrowingError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// A 24x16 picture, grey or in colour, for the encoder's cases.
void MakeSmallPicture(CxImage& image, bool gray) {
  if (gray) {
    MakeGrayPicture(image, 24, 16);
  } else {
    MakeSmoothPicture(image, 24, 16);
  }
}

// Reads the header only, up to the first scan, which is enough for the frame, density and table
// facts. Returns false if libjpeg reports an error; facts is filled only after the header has been
// read whole.
bool ReadFacts(const Bytes& file, JpegFacts& facts) {
  jpeg_decompress_struct cinfo{};
  ThrowingError err{};
  cinfo.err = jpeg_std_error(&err.pub);
  // error_exit must not return into libjpeg, and the default one ends the process, so this one
  // jumps back to the setjmp below.
  err.pub.error_exit = [](j_common_ptr c) {
    longjmp(reinterpret_cast<ThrowingError*>(c->err)->jump, 1);
  };
  // Reached a second time after an error; the decompressor still has to be destroyed here to
  // release what libjpeg allocated.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  facts.components = cinfo.num_components;
  for (int c = 0; c < std::min(cinfo.num_components, 3); ++c) {
    facts.hSamp[c] = cinfo.comp_info[c].h_samp_factor;
    facts.vSamp[c] = cinfo.comp_info[c].v_samp_factor;
  }
  facts.colorSpace = cinfo.jpeg_color_space;
  facts.jfif = cinfo.saw_JFIF_marker;
  facts.densityUnit = cinfo.density_unit;
  facts.xDensity = cinfo.X_density;
  facts.yDensity = cinfo.Y_density;
  for (int t = 0; t < 2; ++t)
    if (cinfo.quant_tbl_ptrs[t])
      for (int i = 0; i < 64; ++i) facts.quant[t][i] = cinfo.quant_tbl_ptrs[t]->quantval[i];
  // bits[i] counts the codes that are i bits long, so the sum over 1 to 16 is the number of
  // symbols in the table.
  if (cinfo.ac_huff_tbl_ptrs[0])
    for (int i = 1; i <= 16; ++i) facts.acLumaSymbols += cinfo.ac_huff_tbl_ptrs[0]->bits[i];
  if (cinfo.dc_huff_tbl_ptrs[0])
    for (int i = 0; i <= 16; ++i) facts.dcLumaBits[i] = cinfo.dc_huff_tbl_ptrs[0]->bits[i];
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The chrominance table of the JPEG standard (ITU-T T.81, annex K), row-major order.
constexpr unsigned kStdChroma[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// libjpeg's quality rule, used for the expected tables. Quality 75 gives a scale of 50, so 16
// becomes (16 * 50 + 50) / 100 = 8; quality 25 gives 200, so 200 would become 400 and is held at
// 255. Quality 0 counts as 1, which also keeps the division from failing.
unsigned Scaled(unsigned value, int quality) {
  quality = std::clamp(quality, 1, 100);
  const long scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  return unsigned(std::clamp((long(value) * scale + 50) / 100, 1L, 255L));
}

Bytes EncodeJpeg(CxImage& image) { return EncodeToMemory(image, CXIMAGE_FORMAT_JPG); }

// A picture of flat 8 × 8 (or larger) blocks, each of one colour.
void MakeBlockPicture(CxImage& image, uint32_t w, uint32_t h, uint32_t block, bool gray) {
  ASSERT_TRUE(image.Create(w, h, gray ? 8 : 24));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // The block number that picks the colour: a step right adds 7 and a step down 13, so in gray
      // the block right of the first has 7 * 37 % 256 = 3.
      const uint32_t b = (x / block) * 7 + (y / block) * 13;
      // Rows are stored bottom-up, so y counted from the top is row h - 1 - y.
      uint8_t* row = image.GetBits(h - 1 - y);
      if (gray) {
        row[x] = uint8_t(b * 37 % 256);
      } else {
        row[3 * x] = uint8_t(b * 37 % 200 + 20);
        row[3 * x + 1] = uint8_t(b * 71 % 200 + 20);
        row[3 * x + 2] = uint8_t(b * 53 % 200 + 20);
      }
    }
  }
}

// A progressive file of the picture, written by libjpeg directly.
Bytes EncodeProgressive(const CxImage& image) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err;
  // The plain error manager ends the process on an error, so this helper has no failure result.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* data = nullptr;
  unsigned long length = 0;
  // With a null buffer libjpeg allocates one itself and enlarges it as needed; data and length are
  // final only after jpeg_finish_compress, and the block is ours to free.
  jpeg_mem_dest(&cinfo, &data, &length);
  cinfo.image_width = image.GetWidth();
  cinfo.image_height = image.GetHeight();
  cinfo.input_components = 3;
  // Matches the blue, green, red order of a 24-bit row, so rows go in unconverted. It has to be
  // set before jpeg_set_defaults, which derives the file's colour space from it.
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 75, TRUE);
  // Replaces the single scan with a progressive scan script; it must follow jpeg_set_defaults,
  // which would clear the script again.
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // JPEG takes the top row first, while the picture's row 0 is the bottom one.
    JSAMPROW row = image.GetBits(image.GetHeight() - 1 - cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(data, data + length);
  std::free(data);
  return bytes;
}

bool DecodeDC(const Bytes& bytes, CxImage& image) {
  CxMemFile file(bytes.data(), bytes.size());
  CxImageJPG jpg;
  const bool ok = jpg.DecodeDCOnly(&file);
  // Done whether or not the decode succeeded, so callers judge by the returned flag.
  image.Transfer(jpg);
  return ok;
}

// Finds the first FF followed by code and gives the offset of the FF, or the file size if there is
// none. It scans plain bytes without following segment lengths, so it relies on no earlier segment
// containing the same pair.
size_t FindMarker(const Bytes& file, uint8_t code) {
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == code) return i;
  return file.size();
}

}  // namespace

TEST(CxImageJPGTest, EncoderSamplingFollowsTheChromaFlag) {
  struct Case {
    const char* name;
    bool gray;
    uint8_t flag;
    int components;
    // Both directions: 2 against chroma's 1 means 4:2:0, 1 means 4:4:4. A gray file has one
    // component, so the flag must not change its 1.
    int lumaSampling;
  } cases[] = {
      {"colour, default flag", false, 1, 3, 2},
      {"colour, 4:4:4", false, 0, 3, 1},
      {"gray, flag set", true, 1, 1, 1},
      {"gray, flag clear", true, 0, 1, 1},
  };
  for (const Case& c : cases) {
    CxImage image;
    MakeSmallPicture(image, c.gray);
    image.SetJpegYUVSample(c.flag);
    JpegFacts facts;
    ASSERT_TRUE(ReadFacts(EncodeJpeg(image), facts)) << c.name;
    EXPECT_EQ(facts.components, c.components) << c.name;
    EXPECT_EQ(facts.hSamp[0], c.lumaSampling) << c.name;
    EXPECT_EQ(facts.vSamp[0], c.lumaSampling) << c.name;
    for (int i = 1; i < c.components; ++i) {
      EXPECT_EQ(facts.hSamp[i], 1) << c.name;
      EXPECT_EQ(facts.vSamp[i], 1) << c.name;
    }
    EXPECT_EQ(facts.colorSpace, c.gray ? JCS_GRAYSCALE : JCS_YCbCr) << c.name;
    EXPECT_TRUE(facts.jfif) << c.name;
  }
}

TEST(CxImageJPGTest, EncoderWritesTheDensityAndOptimisedHuffmanTables) {
  for (int dpi : {72, 300}) {
    CxImage image;
    MakeSmoothPicture(image, 24, 16);
    // For 72 the setters are left alone, so that pass checks the density a picture has without
    // them.
    if (dpi != 72) {
      image.SetXDPI(dpi);
      image.SetYDPI(dpi);
    }
    JpegFacts facts;
    ASSERT_TRUE(ReadFacts(EncodeJpeg(image), facts));
    // JFIF unit 1 is dots per inch.
    EXPECT_EQ(facts.densityUnit, 1);
    EXPECT_EQ(facts.xDensity, dpi);
    EXPECT_EQ(facts.yDensity, dpi);
    // The standard tables code every one of 162 AC symbols and 12 DC categories; tables
    // optimised for a small smooth picture need far fewer.
    EXPECT_LT(facts.acLumaSymbols, 162);
    // Number of codes per length, with index 0 unused; the entries add up to the 12 DC categories.
    const int kStdDcLuma[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_NE(std::memcmp(facts.dcLumaBits, kStdDcLuma, sizeof(kStdDcLuma)), 0);
  }
}

TEST(CxImageJPGTest, QuantisationTablesScaleWithTheQuality) {
  unsigned ramp[64], flat16[64], flat200[64], ones[64];
  for (int i = 0; i < 64; ++i) {
    // Each entry differs, so one stored in the wrong order shows up: at quality 50 the scale is
    // 100 and position 8, the start of the second row, must still hold 9.
    ramp[i] = unsigned(i + 1);
    flat16[i] = 16;
    flat200[i] = 200;
    ones[i] = 1;
  }
  struct Case {
    const char* name;
    const unsigned* table;
    int quality;
    unsigned expected;  // every entry, or 0 for the table scaled entry by entry
  } cases[] = {
      {"all 16 at quality 50 stay 16", flat16, 50, 16},
      {"quality 100 makes every entry 1", flat16, 100, 1},
      {"200 at quality 25 is limited to 255", flat200, 25, 255},
      {"quality 0 scales like 1 (5000)", ones, 0, 50},
      {"quality 1", ones, 1, 50},
      {"entries keep their row-major place", ramp, 50, 0},
      {"no custom table: the standard one", nullptr, 75, 0},
  };
  for (const Case& c : cases) {
    CxImage image;
    MakeSmoothPicture(image, 16, 16);
    image.SetJpegQuality(uint8_t(c.quality));
    image.SetJpgAdpQTable(c.table);
    JpegFacts facts;
    ASSERT_TRUE(ReadFacts(EncodeJpeg(image), facts)) << c.name;
    for (int i = 0; i < 64; ++i) {
      // A custom table replaces luminance only; the chrominance check below expects the standard
      // table in each case, scaled by the same quality.
      if (c.table) {
        EXPECT_EQ(facts.quant[0][i], c.expected ? c.expected : c.table[i]) << c.name << " " << i;
      }
      EXPECT_EQ(facts.quant[1][i], Scaled(kStdChroma[i], c.quality)) << c.name << " " << i;
    }
    if (!c.table) {
      // 16 is the first entry of the standard luminance table, so 8 is expected.
      EXPECT_EQ(facts.quant[0][0], Scaled(16, 75));
    }
  }
}

TEST(CxImageJPGTest, RoundTripStaysClose) {
  for (uint8_t flag : {1, 0}) {
    CxImage source, decoded;
    MakeSmoothPicture(source, 64, 48);
    source.SetJpegYUVSample(flag);
    ASSERT_TRUE(DecodeFromMemory(EncodeJpeg(source), CXIMAGE_FORMAT_JPG, decoded));
    EXPECT_GT(Psnr(source, decoded), 32.0) << int(flag);
  }
}

TEST(CxImageJPGTest, DcOnlyGivesOnePixelPerBlock) {
  // Flat blocks carry no AC energy, so their DC value is the block's sample.
  CxImage gray, full, dc;
  // 37 × 21 does not divide by 8, so the last column and row of blocks are partial; they still
  // count, giving 5 × 3.
  MakeBlockPicture(gray, 37, 21, 8, true);
  const Bytes file = EncodeJpeg(gray);
  ASSERT_TRUE(DecodeFromMemory(file, CXIMAGE_FORMAT_JPG, full));
  ASSERT_TRUE(DecodeDC(file, dc));
  ASSERT_EQ(dc.GetWidth(), 5u);
  ASSERT_EQ(dc.GetHeight(), 3u);
  // The top-left sample stands for its whole flat block; the last one, at 32 and 16, still lies
  // inside the picture.
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x)
      EXPECT_EQ(PixelRGB(dc, x, y), PixelRGB(full, 8 * x, 8 * y)) << x << ", " << y;
}

TEST(CxImageJPGTest, DcOnlyColourMatchesTheFullDecode) {
  // Blocks of 16 × 16 keep 4:2:0 chroma flat over each 8 × 8 luminance block; only the full
  // decode's interpolation at the edges of a colour differs, so compare block centres.
  CxImage colour;
  MakeBlockPicture(colour, 64, 48, 16, false);
  for (const auto& [name, file] : {std::pair{"baseline 4:2:0", EncodeJpeg(colour)},
                                   std::pair{"progressive", EncodeProgressive(colour)}}) {
    CxImage full, dc;
    ASSERT_TRUE(DecodeFromMemory(file, CXIMAGE_FORMAT_JPG, full)) << name;
    ASSERT_TRUE(DecodeDC(file, dc)) << name;
    ASSERT_EQ(dc.GetWidth(), 8u);
    ASSERT_EQ(dc.GetHeight(), 6u);
    int worst = 0;
    for (uint32_t y = 0; y < dc.GetHeight(); ++y) {
      for (uint32_t x = 0; x < dc.GetWidth(); ++x) {
        // Block x, y of the DC picture covers the 8 × 8 pixels from 8x, 8y, so adding 4 lands in
        // its middle.
        const uint32_t a = PixelRGB(full, 8 * x + 4, 8 * y + 4), b = PixelRGB(dc, x, y);
        // Channels are compared one by one, and the largest difference in the whole picture is
        // kept.
        for (int shift = 0; shift < 24; shift += 8)
          worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
      }
    }
    EXPECT_LE(worst, 2) << name;
  }
}

TEST(CxImageJPGTest, DcOnlyRoundsToNearest) {
  // At quality 100 every quantiser is 1 and DC is the sum of (sample - 128) over 8. The left
  // block has 32 samples of 127 (DC -4, mean -0.5: 128), the right one 40 (DC -5: 127).
  CxImage image, dc;
  ASSERT_TRUE(image.Create(16, 8, 8));
  // The means are 127.5 and 127.375. Rounding gives 128 and 127, whereas truncation would give 127
  // twice and rounding up 128 twice, so the pair tells them apart.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) image.GetBits(7 - y)[x] = y < (x < 8 ? 4u : 5u) ? 127 : 128;
  image.SetJpegQuality(100);
  ASSERT_TRUE(DecodeDC(EncodeJpeg(image), dc));
  EXPECT_EQ(PixelRGB(dc, 0, 0), 0x808080u);
  EXPECT_EQ(PixelRGB(dc, 1, 0), 0x7F7F7Fu);
}

TEST(CxImageJPGTest, DecodersRefuseDamagedData) {
  CxImage source;
  MakeSmoothPicture(source, 64, 48);
  for (const auto& [name, file] : {std::pair{"baseline", EncodeJpeg(source)},
                                   std::pair{"progressive", EncodeProgressive(source)}}) {
    // Cut inside the entropy-coded data, and scans lost at the end of a progressive file.
    for (size_t keep : {file.size() * 2 / 3, file.size() - 40}) {
      const Bytes cut(file.begin(), file.begin() + long(keep));
      // Fresh images for each cut, so a result left by an earlier pass cannot hide a failure.
      CxImage image, dc;
      EXPECT_FALSE(DecodeFromMemory(cut, CXIMAGE_FORMAT_JPG, image)) << name << " " << keep;
      EXPECT_FALSE(DecodeDC(cut, dc)) << name << " " << keep;
      EXPECT_FALSE(image.IsValid());
    }
  }
}

namespace {
// The rows a row-by-row decode writes, kept whole; a row asked for out of order is a fault.
struct KeptRows : CxPixelRows {
  // asked is the next row expected as well as the number of rows requested so far.
  uint32_t width = 0, asked = 0;
  int faults = 0;
  Bytes bgra;
  // Called before the first Row to size the buffer at 4 bytes a pixel. The counters are not reset,
  // so a second decode into the same object would count its rows as faults.
  bool Begin(uint32_t w, uint32_t h) override {
    width = w;
    bgra.assign(size_t(w) * h * 4, 0);
    return true;
  }
  uint8_t* Row(uint32_t y) override {
    // Rows must come as 0, 1, 2 and so on from the top; a repeated or skipped one adds a fault.
    faults += y != asked++;
    // The pointer stays good until the next Begin, since nothing else resizes the buffer.
    return &bgra[size_t(y) * width * 4];
  }
};
}  // namespace

// Row by row into the caller's memory, the pixels of the whole-picture decode, opaque; damaged
// files are refused with a reason.
TEST(CxImageJPGTest, RowsDecodeToThePixelsOfTheWholeDecode) {
  for (const bool gray : {false, true}) {
    CxImage source;
    if (gray)
      MakeGrayPicture(source, 37, 23);
    else
      MakeSmoothPicture(source, 37, 23);
    for (const Bytes& file : {EncodeJpeg(source), EncodeProgressive(source)}) {
      SCOPED_TRACE(gray ? "gray" : "colour");
      CxImage whole;
      ASSERT_TRUE(DecodeFromMemory(file, CXIMAGE_FORMAT_JPG, whole));
      CxMemFile memory(file.data(), file.size());
      CxImageJPG codec;
      KeptRows rows;
      ASSERT_TRUE(codec.DecodeRows(&memory, &rows));
      // Exactly one request per row of the 23, which together with no faults proves the order.
      EXPECT_EQ(rows.asked, 23u);
      EXPECT_EQ(rows.faults, 0);
      for (uint32_t y = 0; y < 23; ++y)
        for (uint32_t x = 0; x < 37; ++x) {
          const uint8_t* p = &rows.bgra[(size_t(y) * 37 + x) * 4];
          ASSERT_EQ(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0], PixelRGB(whole, x, y)) << x << "," << y;
          ASSERT_EQ(p[3], 255);
        }
      const Bytes cut(file.begin(), file.begin() + long(file.size() * 2 / 3));
      CxMemFile damaged(cut.data(), cut.size());
      // Reuses the codec and rows after a success; the counters were checked above, so what this
      // decode does to them no longer matters.
      EXPECT_FALSE(codec.DecodeRows(&damaged, &rows));
      EXPECT_STRNE(codec.GetLastError(), "");
    }
  }
}

TEST(CxImageJPGTest, MissingEndMarkerOnlyStillDecodes) {
  CxImage source, decoded;
  MakeSmoothPicture(source, 32, 32);
  const Bytes file = EncodeJpeg(source);
  // The last two bytes are the end-of-image marker FF D9; the picture data before them is
  // complete, so both decoders must accept the file.
  const Bytes cut(file.begin(), file.end() - 2);
  EXPECT_TRUE(DecodeFromMemory(cut, CXIMAGE_FORMAT_JPG, decoded));
  EXPECT_TRUE(DecodeDC(cut, decoded));
}

using JpegProbe = TempFiles;

TEST_F(JpegProbe, ReadsTheSizeFromTheHeaderAlone) {
  CxImage image;
  MakeSmoothPicture(image, 16, 16);
  Bytes file = EncodeJpeg(image);
  // Claim 6000 × 4000 in the frame header: a decode then runs out of data, the probe does not
  // notice because it reads no pixel data.
  const size_t sof = FindMarker(file, 0xC0);
  ASSERT_LT(sof, file.size());
  // From the marker's FF come two marker bytes, two of length and one of precision, so height is
  // at 5 and width at 7, high byte first: 4000 is 0F A0 and 6000 is 17 70.
  file[sof + 5] = 4000 >> 8, file[sof + 6] = 4000 & 255;
  file[sof + 7] = 6000 >> 8, file[sof + 8] = 6000 & 255;
  const size_t sos = FindMarker(file, 0xDA);
  ASSERT_LT(sos, file.size());
  // The scan header of three components is 14 bytes long.
  const Bytes headerOnly(file.begin(), file.begin() + long(sos + 14));
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

  struct Case {
    const char* name;
    std::string path;
    bool ok;
  } cases[] = {
      {"big picture", Write("big.jpg", file), true},
      {"header only", Write("head.jpg", headerOnly), true},
      {"a PNG file", Write("png.jpg", png), false},
      {"an empty file", Write("empty.jpg", {}), false},
      {"a missing file", Path("missing.jpg"), false},
  };
  for (const Case& c : cases) {
    // Odd starting values show that a failed probe leaves both answers untouched.
    unsigned short height = 7, width = 9;
    EXPECT_EQ(CxImageJPG::DecodeImageSize(c.path.c_str(), &height, &width), c.ok) << c.name;
    EXPECT_EQ(height, c.ok ? 4000 : 7) << c.name;
    EXPECT_EQ(width, c.ok ? 6000 : 9) << c.name;
  }
  CxImage decoded;
  // The same file that the probe accepts has far too little data for 6000 × 4000 pixels, so a full
  // load must fail.
  EXPECT_FALSE(decoded.Load(cases[0].path.c_str(), CXIMAGE_FORMAT_JPG));
}

// The quality and chroma a file was written at come back from its tables, for colour and grey
// pictures; what is not a readable JPEG gives nothing and leaves the answers as they were.
TEST_F(JpegProbe, ReadsTheQualityAndChromaFromTheHeader) {
  struct Case {
    const char* name;
    bool gray;
    int quality;
    uint8_t chromaFlag;  // 1 half the resolution, 0 full
    // Gray has no chroma to halve, so this is false there even with the flag at 1.
    bool half;
  } cases[] = {
      {"5, 4:2:0", false, 5, 1, true},      {"30, 4:4:4", false, 30, 0, false},
      {"50, 4:2:0", false, 50, 1, true},    {"75, 4:2:0", false, 75, 1, true},
      {"90, 4:2:0", false, 90, 1, true},    {"95, 4:4:4", false, 95, 0, false},
      {"100, 4:4:4", false, 100, 0, false}, {"grey at 85", true, 85, 1, false},
  };
  for (const Case& c : cases) {
    CxImage image;
    MakeSmallPicture(image, c.gray);
    image.SetJpegQuality(uint8_t(c.quality));
    image.SetJpegYUVSample(c.chromaFlag);
    const std::string path = Write("q.jpg", EncodeJpeg(image));
    int quality = 0;
    // Starts as the opposite of the right answer, so the check passes only if the call writes it.
    bool half = !c.half;
    ASSERT_TRUE(CxImageJPG::DecodeQuality(path.c_str(), &quality, &half)) << c.name;
    EXPECT_EQ(quality, c.quality) << c.name;
    EXPECT_EQ(half, c.half) << c.name;
  }
  for (const std::string& path : {Write("bad.jpg", Bytes(100, 0x55)), Path("missing.jpg")}) {
    int quality = 7;
    bool half = true;
    EXPECT_FALSE(CxImageJPG::DecodeQuality(path.c_str(), &quality, &half)) << path;
    EXPECT_EQ(quality, 7);
    EXPECT_TRUE(half);
  }
}

TEST_F(JpegProbe, LeavesNoFileOpen) {
  CxImage image;
  MakeSmoothPicture(image, 16, 16);
  const std::string good = Write("good.jpg", EncodeJpeg(image));
  const std::string bad = Write("bad.jpg", Bytes(100, 0x55));
  // Counted after both files are written, so only the probes can change it. The loop takes the
  // successful and the failing path, as either could leave a file open.
  const int before = OpenFileCount();
  unsigned short h = 0, w = 0;
  for (int i = 0; i < 2000; ++i) {
    CxImageJPG::DecodeImageSize(good.c_str(), &h, &w);
    CxImageJPG::DecodeImageSize(bad.c_str(), &h, &w);
  }
  EXPECT_EQ(OpenFileCount(), before);
}

TEST(CxImageJPGTest, ASizeNoLayerCanHoldIsRefusedFromTheHeader) {
  // A picture is opened into a layer of 8 bytes a pixel below 2^31 bytes: 16000 × 16000 fits,
  // 16500 × 16500 does not and is refused as oversized, not read as damaged.
  CxImage source;
  MakeSmoothPicture(source, 64, 48);
  // At 8 bytes a pixel 16000 × 16000 takes 2,048,000,000 bytes, below 2^31 = 2,147,483,648, and
  // 16500 × 16500 takes 2,178,000,000, above it.
  for (const auto& [side, oversized] : {std::pair{16000, false}, std::pair{16500, true}}) {
    Bytes file = EncodeJpeg(source);
    const size_t sof = FindMarker(file, 0xC0);
    ASSERT_LT(sof + 9, file.size());
    for (size_t at : {sof + 5, sof + 7}) {
      // High byte first, as JPEG stores its sizes: 16500 is 40 74.
      file[at] = uint8_t(side >> 8);
      file[at + 1] = uint8_t(side);
    }
    file.resize(std::min<size_t>(file.size(), 400));
    CxImage image;
    EXPECT_FALSE(DecodeFromMemory(file, CXIMAGE_FORMAT_JPG, image)) << side;
    // Both sizes fail, the smaller for want of data, so this flag is what tells the two reasons
    // apart.
    EXPECT_EQ(image.IsOversized(), oversized) << side;
    if (oversized) {
      // The claimed size must stay readable after the refusal, though no picture was made.
      EXPECT_EQ(image.GetHeaderWidth(), uint32_t(side));
    }
  }
}

TEST(CxImageJPGTest, TruncatedFileClaimingAHugeSizeCostsLittle) {
  // A small picture's header claiming 16000 × 16000 (within the limits), cut to 400 bytes.
  CxImage source;
  MakeSmoothPicture(source, 64, 48);
  for (const auto& [name, encoded] : {std::pair{"baseline", EncodeJpeg(source)},
                                      std::pair{"progressive", EncodeProgressive(source)}}) {
    Bytes file = encoded;
    // A baseline frame header is C0 and a progressive one C2; a missing marker gives the file
    // size, so the smaller result is the one present.
    const size_t sof = std::min(FindMarker(file, 0xC0), FindMarker(file, 0xC2));
    ASSERT_LT(sof + 9, file.size()) << name;
    for (size_t at : {sof + 5, sof + 7}) {
      file[at] = 16000 >> 8;
      file[at + 1] = 16000 & 0xFF;
    }
    file.resize(std::min<size_t>(file.size(), 400));
    for (bool dcOnly : {false, true}) {
      // Run through CostInChild so that the memory and time of one decode are measured apart from
      // earlier ones; at 3 bytes a pixel the claimed picture would need 768,000,000 bytes.
      const ChildCost cost = CostInChild([&] {
        CxImage image;
        return dcOnly ? DecodeDC(file, image) : DecodeFromMemory(file, CXIMAGE_FORMAT_JPG, image);
      });
      // Checked first, because the figures below mean nothing if the decode did not run to its
      // end.
      ASSERT_TRUE(cost.ran) << name << " " << dcOnly;
      EXPECT_FALSE(cost.result) << name << " " << dcOnly;
      EXPECT_LT(cost.peakGrowthBytes, kGiveUpPeakBytes) << name << " " << dcOnly;
      EXPECT_LT(cost.cpuSeconds, 2.0) << name << " " << dcOnly;
    }
  }
}
