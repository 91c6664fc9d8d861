#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BVDoc.h"
#include "ColorSpace.h"
#include "CxFile.h"
#include "CxImage.h"
#include "CxImagePNG.h"
#include "CxImageTIF.h"
#include "DocumentRecord.h"
#include "ImageCodec.h"
#include "MetaData.h"
#include "StoredFormat.h"
#include "support/JpegFixtures.h"
#include "support/TestFiles.h"

using testfiles::Bytes;
using testfiles::CTempFile;

namespace {

void HalfTransparent(CTarnholtImage8& image) {
  ASSERT_TRUE(image.Create(8, 6));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i)
    image.m_pBuffer[i] = CPixel8(uint8_t(30 * i), 120, uint8_t(200 - 3 * i), i % 2 ? 255 : 0);
}

}  // namespace

TEST(LoadDocument, LoadsEachTypeAsOneBaseLayer) {
  struct Case {
    const char* name;
    int result;
    bool keepsAlpha;
  };
  for (const Case& c :
       {Case{"a.png", 1, true}, Case{"a.tif", 1, true}, Case{"a.bmp", 1, false}, Case{"a.jpg", 2, false}}) {
    SCOPED_TRACE(c.name);
    CTarnholtImage8 image;
    HalfTransparent(image);
    CTempFile file(c.name, {});
    ASSERT_TRUE(image.SaveToFile(file.Wide().c_str(), true));
    CBVDoc doc;
    EXPECT_EQ(doc.LoadFromFlatFile(file.Wide().c_str()), c.result);
    ASSERT_EQ(doc.GetLayerCount(), 1);
    const CBVLayer& layer = *doc.GetLayer(0);
    EXPECT_EQ(doc.m_sizeCavas, Size(8, 6));
    EXPECT_EQ(doc.m_nCurLayer, 0);
    EXPECT_FALSE(layer.m_bFloat);
    EXPECT_EQ(std::wstring(doc.m_szFileName), file.Wide());
    EXPECT_EQ(layer.m_Bmp.GetPixel(0, 0).a == 0, c.keepsAlpha);
    EXPECT_EQ(layer.m_Bmp.GetPixel(1, 0).a, 65535);
  }
}

TEST(LoadDocument, FailureLeavesTheDocumentAlone) {
  CTarnholtImage8 image;
  HalfTransparent(image);
  CTempFile good("good.png", {});
  ASSERT_TRUE(image.SaveToFile(good.Wide().c_str(), true));
  CBVDoc doc;
  ASSERT_EQ(doc.LoadFromFlatFile(good.Wide().c_str()), 1);
  CTempFile corrupt("corrupt.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  CTempFile unknown("a.xyz", {1, 2, 3});
  for (const CTempFile* bad : {&corrupt, &unknown}) {
    EXPECT_EQ(doc.LoadFromFlatFile(bad->Wide().c_str()), 0);
    EXPECT_EQ(doc.GetLayerCount(), 1);
    EXPECT_EQ(std::wstring(doc.m_szFileName), good.Wide());
  }
  // A good file named by a path longer than the document's file-name field ("./" steps).
  std::string padded = good.Path();
  while (padded.size() < 1100) padded.insert(padded.rfind('/') + 1, "./");
  EXPECT_EQ(doc.LoadFromFlatFile(Utf8ToWide(padded).c_str()), 0);
  EXPECT_EQ(std::wstring(doc.m_szFileName), good.Wide());
}

TEST(LoadDocument, OnlyARegularFileIsReadAndNothingWaitsOnAPipe) {
  // Every reader of a photo: the document, the metadata, the picture, the thumbnail, the size.
  for (const char* name : {"fifo.jpg", "fifo.png", "fifo.tif", "fifo.nef", "fifo.bvoc"}) {
    SCOPED_TRACE(name);
    const testfiles::CFifo fifo(name);
    ASSERT_TRUE(fifo.Made());
    const std::wstring path = fifo.Wide();
    CBVDoc doc;
    EXPECT_EQ(doc.LoadFromFlatFile(path.c_str()), 0);
    CMetaData meta;
    EXPECT_FALSE(meta.FromFile(path.c_str()));
    EXPECT_FALSE(meta.UpdateExifInFile(path.c_str(), meta.m_ExifInfo, CMetaData::FIELD_ARTIST));
    CTarnholtImage8 image;
    EXPECT_FALSE(image.LoadFile(path.c_str()));
    EXPECT_FALSE(CImageCodec::LoadImagePreview(path.c_str(), &image));
    for (const bool precise : {true, false})
      EXPECT_FALSE(CImageCodec::LoadThumb(path.c_str(), 64, &image, precise, nullptr, nullptr, nullptr));
    EXPECT_FALSE(CImageCodec::IsTooLargeToOpen(path.c_str()));
    EXPECT_FALSE(LoadProjectFile(path.c_str(), &doc, nullptr));
    EXPECT_FALSE(fifo.Waited());
  }
}

TEST(LoadDocument, APhotoTooLargeForALayerIsRefusedFromItsHeader) {
  // Headers claiming 16000 × 16000 (a layer holds it) and 16500 × 16500 (no layer does), with
  // no picture data behind them: only the header decides.
  const struct {
    uint16_t side;
    bool tooLarge;
  } kCases[] = {{16000, false}, {16500, true}, {20001, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.side);
    const CTempFile file("huge.jpg", testfiles::JpegClaimingSide(c.side));
    EXPECT_EQ(CImageCodec::IsTooLargeToOpen(file.Wide().c_str()), c.tooLarge);
    CBVDoc doc;
    EXPECT_EQ(doc.LoadFromFlatFile(file.Wide().c_str()), 0);
  }
}

TEST(LoadDocument, ChromaSmoothingFillsBlocksFromTheirCorners) {
  // One blocky 2 x 2 chroma block on a flat field: its inner pixels take the corner averages.
  CTarnholtImage8 image;
  ASSERT_TRUE(image.Create(20, 20));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i] = CPixel8(128, 128, 128, 255);
  image.ToYUV();
  image.GetBuffer(3, 2)->g = 200;
  CTarnholtImage8 expected;
  ASSERT_TRUE(expected.DuplicateFrom(&image));
  for (auto [x, y] : {std::pair{3, 2}, {2, 3}, {3, 3}}) expected.GetBuffer(x, y)->g = image.GetBuffer(2, 2)->g;
  image.ToRGB();
  expected.ToRGB();
  CBVDoc::UVSmooth(&image);
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 20; ++x) EXPECT_EQ(image.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
}

namespace {
// A JPEG opened as the whole picture at once: the 8-bit decode, the chroma smoothing as the
// steps go (every block counted, then the blocky ones rewritten one after the other) and the
// conversion of every pixel in one run. *smoothed tells whether the blocky blocks were few.
std::vector<CPixel16> OpenedWhole(const Bytes& jpeg, bool* smoothed) {
  CxImage codec;
  CxMemFile file(jpeg.data(), jpeg.size());
  CTarnholtImage8 image;
  if (!codec.Decode(&file, CXIMAGE_FORMAT_JPG) || !image.ImgToBmp(&codec)) return {};
  const uint32_t w = image.m_nWidth, h = image.m_nHeight;
  image.ToYUV();
  const auto at = [&](uint32_t x, uint32_t y) -> CPixel8& { return *image.GetBuffer(x, y); };
  const auto blocky = [&](uint32_t x, uint32_t y) {
    return std::abs(at(x, y).g - at(x + 1, y).g) > 2 || std::abs(at(x, y).g - at(x, y + 1).g) > 2;
  };
  uint32_t count = 0;
  for (uint32_t y = 0; y + 2 < h; y += 2)
    for (uint32_t x = 0; x + 2 < w; x += 2) count += blocky(x, y);
  *smoothed = count < w * h / 10;
  for (uint32_t y = 0; *smoothed && y + 2 < h; y += 2)
    for (uint32_t x = 0; x + 2 < w; x += 2) {
      if (!blocky(x, y)) continue;
      for (uint8_t CPixel8::*slot : {&CPixel8::g, &CPixel8::b}) {
        const int c = at(x, y).*slot, r = at(x + 2, y).*slot, d = at(x, y + 2).*slot, rd = at(x + 2, y + 2).*slot;
        at(x + 1, y).*slot = uint8_t((c + r) >> 1);
        at(x, y + 1).*slot = uint8_t((c + d) >> 1);
        at(x + 1, y + 1).*slot = uint8_t((c + r + d + rd) >> 2);
      }
    }
  image.ToRGB();
  std::vector<CPixel16> pixels(image.m_nTotalPixel);
  CColorSpace::PixelFromSRGB8(pixels.data(), image.m_pBuffer, image.m_nTotalPixel);
  return pixels;
}
}  // namespace

// The open works on bands of rows on several processors while the decoder goes on; the layer
// holds exactly what the whole picture at once gives, on an odd-sized photo whose last band is
// short, with its blocky blocks few (smoothed) and many (not).
TEST(LoadDocument, AJpegOpensToThePixelsOfTheWholePictureAtOnce) {
  InitImageCore();
  constexpr uint32_t kW = 1001, kH = 771;
  const testfiles::PixelAt soft = [](uint32_t x, uint32_t y) {
    return CPixel8(uint8_t(x / 4), uint8_t(y / 3), uint8_t(128 + 60 * std::sin(x / 90.0 + y / 70.0)), 255);
  };
  uint32_t seed = 99;
  const testfiles::PixelAt noisy = [&seed](uint32_t x, uint32_t) {
    seed = seed * 1664525u + 1013904223u;
    return CPixel8(uint8_t(x), uint8_t(seed >> 24), uint8_t(seed >> 16), 255);
  };
  for (const auto& [picture, smooths] : {std::pair{soft, true}, std::pair{noisy, false}}) {
    SCOPED_TRACE(smooths ? "smoothed" : "not smoothed");
    const Bytes jpeg = testfiles::JpegBytes(kW, kH, picture, 90);
    bool smoothed = false;
    const std::vector<CPixel16> whole = OpenedWhole(jpeg, &smoothed);
    ASSERT_EQ(whole.size(), size_t(kW) * kH);
    EXPECT_EQ(smoothed, smooths);
    const CTempFile file("photo.jpg", jpeg);
    CBVDoc doc;
    ASSERT_EQ(doc.LoadFromFlatFile(file.Wide().c_str()), 2);
    const CTarnholtImage16& layer = doc.GetLayer(0)->m_Bmp;
    ASSERT_EQ(layer.m_nTotalPixel, whole.size());
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += !(layer.m_pBuffer[i] == whole[i]);
    EXPECT_EQ(differing, 0u);
  }
}

// A damaged JPEG is refused however far its decoder got, with every processor at work on it.
TEST(LoadDocument, ADamagedJpegIsRefused) {
  const Bytes jpeg = testfiles::JpegBytes(1001, 771, testfiles::Gradient(1001, 771), 90);
  for (const size_t keep : {size_t(600), jpeg.size() / 2, jpeg.size() - 40}) {
    SCOPED_TRACE(keep);
    const CTempFile file("cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + long(keep)));
    CBVDoc doc;
    EXPECT_EQ(doc.LoadFromFlatFile(file.Wide().c_str()), 0);
    EXPECT_EQ(doc.GetLayerCount(), 0);
  }
}

namespace {
constexpr uint32_t kDeepWidth = 64, kDeepHeight = 48;

// Every sample value's high byte with a low byte that is never 0, alpha included.
std::vector<uint16_t> DeepPhotoSamples(int channels) {
  std::vector<uint16_t> samples(size_t(kDeepWidth) * kDeepHeight * size_t(channels));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t((i * 40503u) | 0x11);
  return samples;
}

// A 16-bit RGB TIFF as another program writes one: LZW with the predictor, strips of the rows.
bool WriteDeepTiff(const std::string& path, const std::vector<uint16_t>& samples, uint32_t w, uint32_t h,
                   uint32_t rowsPerStrip) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  bool ok = true;
  // The predictor works in the buffer it is given.
  std::vector<uint16_t> row(size_t(w) * 3);
  for (uint32_t y = 0; y < h; ++y) {
    std::copy_n(&samples[size_t(y) * row.size()], row.size(), row.data());
    ok = ok && TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
  }
  TIFFClose(tif);
  return ok;
}

// A photo as another program writes one: 16-bit RGB TIFF in strips of eight rows, or RGBA PNG.
bool WriteDeepPhoto(const std::string& path, const std::vector<uint16_t>& samples) {
  if (!path.ends_with(".png")) return WriteDeepTiff(path, samples, kDeepWidth, kDeepHeight, 8);
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(write);
  png_init_io(write, out);
  png_set_IHDR(write, info, kDeepWidth, kDeepHeight, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(write, info);
  png_set_swap(write);
  for (uint32_t y = 0; y < kDeepHeight; ++y)
    png_write_row(write, reinterpret_cast<png_const_bytep>(&samples[size_t(y) * kDeepWidth * 3]));
  png_write_end(write, info);
  png_destroy_write_struct(&write, &info);
  return std::fclose(out) == 0;
}

// The red, green and blue samples of a 16-bit file as its decoder hands them out, and how many
// of its alpha samples are not opaque.
struct CFileSamples : CxSampleRows {
  std::vector<uint16_t> samples;
  uint32_t width = 0;
  int channels = 0, translucent = 0;
  bool Begin(uint32_t w, uint32_t h, int c) override {
    width = w;
    channels = c;
    samples.assign(size_t(w) * h * 3, 0);
    return c >= 3;
  }
  void Row(uint32_t y, const uint16_t* row) override {
    for (uint32_t x = 0; x < width; ++x, row += channels) {
      std::copy_n(row, 3, &samples[(size_t(y) * width + x) * 3]);
      translucent += channels == 4 && row[3] != 65535;
    }
  }
};

std::vector<uint16_t> ReadDeepPhoto(const std::string& path) {
  CFileSamples rows;
  CxIOFile file;
  if (!file.Open(path.c_str(), "rb")) return {};
  const CxDecode16 read = path.ends_with(".png") ? CxImagePNG().Decode16(&file, &rows) : CxImageTIF().Decode16(&file, &rows);
  return read == CxDecode16::kRead && rows.translucent == 0 ? rows.samples : std::vector<uint16_t>();
}

// How many file sample values one working value spans at this sample: the sRGB curve is
// flatter than a 16-bit linear scale in the shadows, so there a working value stands for
// several neighbouring file samples (13 at black); above mid-gray less than one.
double FileSamplesPerWorkingValue(uint16_t sample) {
  const double x = (sample + 0.5) / 65535.0;
  const double slope = x < 0.0404499 ? 1 / 12.92 : 2.4 / 1.055 * std::pow((x + 0.055) / 1.055, 1.4);
  return 1 / slope;
}
}  // namespace

// Opened and saved back unedited, a 16-bit photo gives back every sample to within the
// rounding of its conversion into the working image and out: the low bytes are the photo's.
// The strips of a 16-bit TIFF are read and converted on several processors: the picture of an
// odd-sized photo in many strips is the one its samples, read on one thread, convert to in one
// run. A file whose strips are damaged is refused.
TEST(LoadDocument, A16BitTiffReadOnSeveralProcessorsIsTheOneReadOnOne) {
  InitImageCore();
  constexpr uint32_t kW = 1001, kH = 777;
  const CTempFile file("deep.tif", {});
  std::vector<uint16_t> written(size_t(kW) * kH * 3);
  for (size_t i = 0; i < written.size(); ++i) written[i] = uint16_t((i * 40503u) | 0x11);
  ASSERT_TRUE(WriteDeepTiff(file.Path(), written, kW, kH, 5));
  const std::vector<uint16_t> samples = ReadDeepPhoto(file.Path());
  ASSERT_EQ(samples.size(), size_t(kW) * kH * 3);
  std::vector<CPixel16> expected(size_t(kW) * kH);
  CColorSpace::PixelsFromSRGB16(expected.data(), samples.data(), 3, kW * kH, 1);
  CTarnholtImage16 image;
  ASSERT_EQ(image.Load16BitFile(file.Wide().c_str(), 1), 1);
  ASSERT_EQ(image.m_nTotalPixel, expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.m_pBuffer));

  // The strips lie between the header and the directory at the end.
  Bytes bytes = testfiles::ReadBytes(file.Path());
  std::fill(bytes.begin() + long(bytes.size() / 3), bytes.begin() + long(bytes.size() / 2), 0xFF);
  const CTempFile damaged("damaged.tif", bytes);
  EXPECT_EQ(image.Load16BitFile(damaged.Wide().c_str(), 1), -1);
  EXPECT_EQ(image.m_pBuffer, nullptr);
}

TEST(LoadDocument, A16BitPhotoGivesEverySampleBackWhenSavedBack) {
  InitImageCore();
  for (const char* name : {"deep.tif", "deep.png"}) {
    SCOPED_TRACE(name);
    const bool png = std::string(name).ends_with(".png");
    const std::vector<uint16_t> original = DeepPhotoSamples(3);
    CTempFile file(name, {});
    ASSERT_TRUE(WriteDeepPhoto(file.Path(), original));
    STORED_FORMAT stored;
    ASSERT_TRUE(ReadStoredFormat(file.Wide().c_str(), &stored));
    ASSERT_EQ(stored.bits, 16);
    CBVDoc doc;
    ASSERT_EQ(doc.LoadFromFlatFile(file.Wide().c_str()), 1);
    CTarnholtImage16 flat;
    ASSERT_TRUE(doc.GetFlatImage(&flat, true, CPixel16(65535, 65535, 65535, 65535)));
    ASSERT_TRUE(WriteStoredFormat(file.Wide().c_str(), png ? IMAGE_TYPE_PNG : IMAGE_TYPE_TIFF, stored, &flat));
    const std::vector<uint16_t> back = ReadDeepPhoto(file.Path());
    ASSERT_EQ(back.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
      // One working value up or down (red and blue move 1.4 times as far through the primaries
      // step), and the rounding of the file sample: at most 2 above mid-gray, 19 at black.
      const uint16_t s = original[i];
      ASSERT_LE(std::abs(double(back[i]) - s), 1 + 1.4 * FileSamplesPerWorkingValue(s)) << "sample " << i << " was " << s;
    }
    // Opened again, the saved photo is the same document.
    CBVDoc again;
    ASSERT_EQ(again.LoadFromFlatFile(file.Wide().c_str()), 1);
    const CTarnholtImage16& first = doc.GetLayer(0)->m_Bmp;
    const CTarnholtImage16& second = again.GetLayer(0)->m_Bmp;
    for (uint32_t i = 0; i < first.m_nTotalPixel; ++i) {
      const CPixel16 a = first.m_pBuffer[i], b = second.m_pBuffer[i];
      ASSERT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 3) << "pixel " << i;
    }
  }
}
