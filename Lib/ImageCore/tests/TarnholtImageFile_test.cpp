/*
 * Checks saving and loading of pictures through real files: format round trips, conversions to and
 * from the codec's image, refused input and what stays on disk after a failed write. The fixture
 * makes a directory for each test, removes it afterwards and disarms the write-failure hook, a
 * static setting that would otherwise outlast the test. Tests fill a picture with known pixels,
 * write it there, then compare the loaded pixels, the raw bytes or the list of file names. The
 * tests that start from a 16-bit picture call InitImageCore first.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "ColorSpace.h"
#include "CxImage.h"
#include "EncodeProgress.h"
#include "ImageCodec.h"
#include "OneProcessor.h"
#include "Rect.h"
#include "SafeFile.h"
#include "StoredFormat.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace {
using FileBytes = std::vector<uint8_t>;

// A file that cannot be opened reads as an empty vector, so a missing file shows up as a mismatch
// against non-empty bytes, not as an error of its own.
FileBytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return FileBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const FileBytes& bytes) {
  // The stream is a temporary, so it is flushed and closed when this statement ends and the bytes
  // are there for whoever opens the path next. An existing file is truncated first.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A small picture of soft colours with alphas of every kind: fewer pixels than a GIF palette
// has entries, smooth enough for JPEG.
void MakePicture(CTarnholtImage8& image) {
  // 16 x 15 is 240 pixels, which stays under 256 palette entries even if all of them differ. The
  // alpha formula passes 255 and wraps, so values on both sides of 128 occur.
  ASSERT_TRUE(image.Create(16, 15));
  for (uint32_t y = 0; y < 15; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      image.PutPixel(x, y, CPixel8(uint8_t(x * 16), uint8_t(y * 17), uint8_t(128 + x * y / 4),
                                   uint8_t((x * 17 + y * 5) & 255)));
}

// A BMP header of any claimed size with a single pixel row behind it.
FileBytes BmpHeader(int32_t w, int32_t h) {
  // The vector starts as zeros, so header fields not set below, compression among them, read as 0.
  FileBytes b(54, 0);
  // BMP fields are little-endian: put32(18, 20001) stores 0x4E21 as the bytes 21 4E 00 00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  // Pixel data begins at byte 54, after the 14-byte file header and the 40-byte info header whose
  // length goes in at 14. Width and height follow at 18 and 22, then one plane at 26 and 24 bits
  // per pixel at 28.
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  b[26] = 1, b[28] = 24;
  b.resize(54 + 12, 0x40);
  return b;
}

class ImageFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's files. Tests
    // within one process reuse the name, which works because TearDown removes the directory.
    m_dir = testing::TempDir() + "imagefile_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(system(("mkdir -p '" + m_dir + "'").c_str()), 0);
  }
  void TearDown() override {
    // The limit is static and outlives the test object, so a test that ended with it armed would
    // make saves in later tests fail.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    ASSERT_EQ(system(("rm -rf '" + m_dir + "'").c_str()), 0);
  }
  std::string Path(const std::string& name) const { return m_dir + name; }
  std::wstring WPath(const std::string& name) const { return Utf8ToWide(Path(name)); }
  // Lists the names in the test directory as a set, so the order readdir returns them in does not
  // matter to comparisons. Skipping names with a leading dot drops the "." and ".." entries.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    if (DIR* dir = opendir(m_dir.c_str())) {
      while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.insert(e->d_name);
      closedir(dir);
    }
    return names;
  }

  std::string m_dir;
};

// Shared by the failed-write and thread tests. The former also takes its expected file count from
// the size of this array, so an added format is counted without further change.
const char* const kExtensions[] = {"bmp", "gif", "jpg", "png", "tif", "tga", "pcx"};
}  // namespace

TEST_F(ImageFileTest, SavedFilesLoadBack) {
  struct Case {
    const char* extension;
    bool exact;      // else lossy: a PSNR above 30 dB
    bool keepsAlpha;
    bool binaryAlpha;  // GIF: a transparent colour for alpha below 128
  } cases[] = {
      {"bmp", true, false, false}, {"png", true, true, false},  {"tif", true, true, false},
      {"tga", true, true, false},  {"pcx", true, false, false}, {"gif", true, true, true},
      {"jpeg", false, false, false},
  };
  CTarnholtImage8 source;
  MakePicture(source);
  for (const Case& c : cases) {
    for (bool withAlpha : {true, false}) {
      // Both alpha passes use the same name, so the second save also replaces a file that already
      // exists.
      const std::wstring path = WPath(std::string("picture.") + c.extension);
      ASSERT_TRUE(source.SaveToFile(path.c_str(), withAlpha)) << c.extension;
      CTarnholtImage8 loaded;
      ASSERT_TRUE(loaded.LoadFile(path.c_str())) << c.extension;
      ASSERT_EQ(loaded.m_nWidth, 16u);
      ASSERT_EQ(loaded.m_nHeight, 15u);
      double squares = 0;
      for (uint32_t i = 0; i < source.m_nTotalPixel; ++i) {
        const CPixel8 s = source.m_pBuffer[i], l = loaded.m_pBuffer[i];
        const bool alphaKept = c.keepsAlpha && withAlpha;
        // Without stored alpha each pixel must load opaque. With it, GIF keeps one bit: a source
        // alpha of 127 loads as 0 and 128 loads as 255, while the other formats that keep alpha
        // return it unchanged.
        const uint8_t alpha = !alphaKept ? 255 : c.binaryAlpha ? (s.a < 128 ? 0 : 255) : s.a;
        EXPECT_EQ(l.a, alpha) << c.extension << " " << withAlpha << " pixel " << i;
        if (alpha == 0 && c.binaryAlpha) continue;  // the transparent colour has no colour
        if (c.exact) {
          // Alpha was compared above, so both sides get 0 here and only the colours decide.
          EXPECT_EQ(CPixel8(l.r, l.g, l.b, 0), CPixel8(s.r, s.g, s.b, 0))
              << c.extension << " pixel " << i;
        }
        // The differences are computed as int, so a darker loaded value gives a negative number
        // and does not wrap.
        for (const int d : {l.r - s.r, l.g - s.g, l.b - s.b}) squares += d * d;
      }
      if (!c.exact) {
        // The squares cover three channels, hence the factor 3. For 240 pixels, 30 dB allows a sum
        // of 46,818 over 720 samples, a mean squared error of about 65. A perfect match would
        // divide by zero in floating point, giving infinity, which still passes.
        EXPECT_GT(10 * std::log10(255.0 * 255 * 3 * source.m_nTotalPixel / squares), 30.0);
      }
    }
  }
}

TEST_F(ImageFileTest, PathsReachTheLibrariesAsUtf8) {
  CTarnholtImage8 source, loaded;
  MakePicture(source);
  const std::string name = "Bild \xC3\xA4 \xE6\x97\xA5.png";  // "Bild ä 日.png"
  ASSERT_TRUE(source.SaveToFile(WPath(name).c_str(), true));
  // Looks the file up by its UTF-8 bytes, so a save that put the name through another encoding
  // would fail here even if the load below reversed the same mistake.
  EXPECT_TRUE(Exists(Path(name)));
  ASSERT_TRUE(loaded.LoadFile(wxString(WPath(name))));
  EXPECT_EQ(loaded.GetPixel(3, 4), source.GetPixel(3, 4));
}

TEST_F(ImageFileTest, ConversionsTurnTheCodecRowsUpright) {
  // The codec keeps its bottom row first.
  CxImage codec;
  ASSERT_TRUE(codec.Create(1, 2, 24));
  // Codec pixels are stored blue, green, red, so byte 2 is red and byte 0 is blue. The two rows
  // get different colours so that a flip cannot go unnoticed.
  codec.GetBits(0)[2] = 200;  // bottom: red
  codec.GetBits(1)[0] = 100;  // top: blue
  CTarnholtImage8 image;
  ASSERT_TRUE(image.ImgToBmp(&codec));
  EXPECT_EQ(image.GetPixel(0, 0), CPixel8(0, 0, 100, 255));
  EXPECT_EQ(image.GetPixel(0, 1), CPixel8(200, 0, 0, 255));

  image.PutPixel(0, 0, CPixel8(1, 2, 3, 4));
  CxImage back;
  // A resolution set beforehand must not survive: the conversion is expected to leave 72.
  back.SetXDPI(300);
  ASSERT_TRUE(image.BmpToImg(&back, true));
  EXPECT_EQ(back.GetBits(1)[0], 3);
  EXPECT_EQ(back.GetBits(1)[2], 1);
  EXPECT_EQ(back.GetAlpha()[1], 4);  // the top row is the plane's last
  EXPECT_EQ(back.GetXDPI(), 72);
  // The target still holds the alpha plane from the conversion above. Converting without alpha has
  // to drop it, or a reused codec image would carry stale transparency.
  ASSERT_TRUE(CImageCodec::BmpToImg(&image, &back));
  EXPECT_FALSE(back.HasAlpha());

  CTarnholtImage8 empty;
  EXPECT_FALSE(empty.BmpToImg(&back, false));
  EXPECT_FALSE(CImageCodec::BmpToImg(nullptr, &back));
}

TEST_F(ImageFileTest, PaletteImagesAreTransparentAtTheirIndex) {
  CxImage codec;
  ASSERT_TRUE(codec.Create(3, 1, 8));
  codec.GetBits(0)[0] = 5, codec.GetBits(0)[1] = 6, codec.GetBits(0)[2] = 5;
  // Palette entries are also blue first, so {10, 20, 30} becomes the pixel (30, 20, 10). Index 6
  // is left as Create set it up and is expected to be the grey 6.
  codec.GetPalette()[5] = {10, 20, 30, 0};
  codec.SetTransIndex(5);
  CTarnholtImage8 image;
  ASSERT_TRUE(image.ImgToBmp(&codec));
  EXPECT_EQ(image.GetPixel(0, 0), CPixel8(30, 20, 10, 0));
  EXPECT_EQ(image.GetPixel(1, 0), CPixel8(6, 6, 6, 255));
  EXPECT_EQ(image.GetPixel(2, 0), CPixel8(30, 20, 10, 0));
}

TEST_F(ImageFileTest, FailedLoadsLeaveTheImageAlone) {
  WriteBytes(Path("garbage.png"), FileBytes(300, 0x5A));
  CTarnholtImage8 source;
  MakePicture(source);
  ASSERT_TRUE(source.SaveToFile(WPath("whole.jpg").c_str(), false));
  FileBytes jpeg = ReadFileBytes(Path("whole.jpg"));
  // Half a JPEG still has a valid start, so this load fails only after decoding could have begun,
  // unlike the garbage file.
  jpeg.resize(jpeg.size() / 2);
  WriteBytes(Path("cut.jpg"), jpeg);
  // A sound JPEG under an unknown extension: the contents do not rescue the name.
  WriteBytes(Path("picture.xyz"), ReadFileBytes(Path("whole.jpg")));
  for (const char* name : {"missing.png", "garbage.png", "cut.jpg", "picture.xyz"}) {
    CTarnholtImage8 image;
    MakePicture(image);
    // An impossible size serves as a marker, showing that a failed load writes nothing to the
    // caller's variable either.
    Size size(-1, -1);
    EXPECT_FALSE(image.LoadFile(WPath(name).c_str(), &size)) << name;
    ASSERT_EQ(image.m_nWidth, 16u) << name;
    EXPECT_EQ(image.GetPixel(5, 5), source.GetPixel(5, 5)) << name;
    EXPECT_EQ(size, Size(-1, -1)) << name;
  }
}

TEST_F(ImageFileTest, OversizedPicturesAreRefusedFromTheHeader) {
  // Headers alone: the refusal comes before any pixel is read.
  struct Case {
    int32_t w, h;
    bool loads;
  } cases[] = {{20001, 10, false}, {10, 20001, false}, {20000, 1, true}};
  for (const Case& c : cases) {
    FileBytes file = BmpHeader(c.w, c.h);
    // A row of 20000 pixels takes 60000 bytes, already a multiple of 4, so the BMP needs no row
    // padding.
    if (c.loads) file.resize(54 + size_t(c.w) * 3, 0x40);
    WriteBytes(Path("big.bmp"), file);
    CTarnholtImage8 image;
    MakePicture(image);
    Size size;
    EXPECT_EQ(image.LoadFile(WPath("big.bmp").c_str(), &size), c.loads) << c.w << "x" << c.h;
    if (c.loads) {
      EXPECT_EQ(image.m_nWidth, uint32_t(c.w));
      EXPECT_EQ(image.GetPixel(19999, 0), CPixel8(0x40, 0x40, 0x40, 255));
    } else {
      // This refusal differs from the failed loads above: the old picture is released, yet the
      // claimed size is handed back to the caller.
      EXPECT_EQ(image.m_pBuffer, nullptr);
      EXPECT_EQ(image.m_nWidth, 0u);
      EXPECT_EQ(size, Size(c.w, c.h));
    }
  }
}

TEST_F(ImageFileTest, UnknownExtensionsWriteNothing) {
  CTarnholtImage8 source;
  MakePicture(source);
  EXPECT_FALSE(source.SaveToFile(WPath("out.xyz").c_str(), true));
  EXPECT_FALSE(Exists(Path("out.xyz")));
  WriteBytes(Path("out.xyz"), {1, 2, 3});
  EXPECT_FALSE(source.SaveToFile(WPath("out.xyz").c_str(), false));
  EXPECT_EQ(ReadFileBytes(Path("out.xyz")), FileBytes({1, 2, 3}));
  EXPECT_EQ(Files(), std::set<std::string>{"out.xyz"});

  CTarnholtImage8 empty;
  EXPECT_FALSE(empty.SaveToFile(WPath("empty.png").c_str(), false));
  EXPECT_FALSE(Exists(Path("empty.png")));
}

TEST_F(ImageFileTest, FailedWritesKeepTheOldFile) {
  CTarnholtImage8 first, second;
  MakePicture(first);
  ASSERT_TRUE(second.Create(40, 30));
  // Another size and one flat colour make this picture's file differ from the first one's, so a
  // partial or full replacement would show in the byte comparison.
  std::fill_n(second.m_pBuffer, second.m_nTotalPixel, CPixel8(9, 9, 9, 9));
  for (const char* extension : kExtensions) {
    const std::string name = std::string("keep.") + extension;
    ASSERT_TRUE(first.SaveToFile(WPath(name).c_str(), true)) << extension;
    const FileBytes before = ReadFileBytes(Path(name));
    // The hook is armed only around the second save, since the first must succeed to give an old
    // file worth keeping.
    CSafeFileWriter::FailAfterBytesForTest(20);
    EXPECT_FALSE(second.SaveToFile(WPath(name).c_str(), true)) << extension;
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(ReadFileBytes(Path(name)), before) << extension;
  }
  // No temporary file is left behind.
  EXPECT_EQ(Files().size(), std::size(kExtensions));
}

TEST_F(ImageFileTest, ThreadsLoadAndSaveAtTheSameTime) {
  // More colours than a GIF palette holds, so the GIF saves quantise.
  CTarnholtImage8 source;
  ASSERT_TRUE(source.Create(40, 40));
  for (uint32_t i = 0; i < source.m_nTotalPixel; ++i)
    source.m_pBuffer[i] = CPixel8(uint8_t(i * 6), uint8_t(i / 40 * 6), uint8_t(i * 7 / 3), 255);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no lock is needed, and the values are read after
  // the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    // The source picture is shared and only read, and the file names differ by thread.
    threads.emplace_back([&, t] {
      for (const char* extension : kExtensions) {
        const std::wstring path = WPath("thread" + std::to_string(t) + "." + extension);
        CTarnholtImage8 loaded;
        if (!source.SaveToFile(path.c_str(), true) || !loaded.LoadFile(path.c_str()) ||
            loaded.m_nTotalPixel != source.m_nTotalPixel)
          ++failures[size_t(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

namespace {
// Soft ramps in 16 bits with every kind of alpha, so the dither has errors to carry.
void MakeDeepPicture(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      image.PutPixel(x, y, CPixel16(uint16_t(x * 977 + y * 31), uint16_t(y * 1409), uint16_t((x ^ y) * 613),
                                    uint16_t((x * 4099 + y * 257) & 0xFFFF)));
}

// FileBytes the allocator has handed out and not taken back, big blocks included.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  // glibc counts blocks it maps directly in hblkhd, apart from uordblks. A picture-sized buffer
  // usually lands there, so leaving it out would hide the very copy being looked for.
  return m.uordblks + m.hblkhd;
}
}  // namespace

// The dithered PNG is the file the 8-bit picture made by DitherTo8Bit saves as, byte for
// byte, and the 16-bit image stays as it was.
TEST_F(ImageFileTest, ADitheredPngIsTheFileOfTheDitheredPicture) {
  InitImageCore();
  CTarnholtImage16 deep;
  MakeDeepPicture(deep, 37, 29);
  // A separate copy of the pixels, since both saves work from the same image and either could
  // alter it.
  const std::vector<CPixel16> before(deep.m_pBuffer, deep.m_pBuffer + deep.m_nTotalPixel);
  CTarnholtImage8 flat;
  ASSERT_TRUE(deep.DitherTo8Bit(&flat, 1));
  ASSERT_TRUE(flat.SaveToFile(WPath("copy.png").c_str(), true));
  ASSERT_TRUE(deep.SaveDitheredPng(WPath("rows.png").c_str()));
  EXPECT_EQ(ReadFileBytes(Path("rows.png")), ReadFileBytes(Path("copy.png")));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), deep.m_pBuffer));
  EXPECT_FALSE(CTarnholtImage16().SaveDitheredPng(WPath("empty.png").c_str()));
  EXPECT_FALSE(Exists(Path("empty.png")));
}

// Rows are converted as the encoder takes them, 8-bit dithered or 16-bit as a save back keeps
// a deep PNG: while it writes, the heap holds far less than an 8-bit copy of the picture would
// take, and the rows are reported as they go. The encoder keeps a couple of megabytes of bands
// in the works on each helper, whatever the picture's size (its own tests measure that), so the
// writes run on one processor, at a size beside which one band is small.
TEST_F(ImageFileTest, PngWritersHoldNoCopyOfThePicture) {
  InitImageCore();
  const COneProcessor one;
  ASSERT_TRUE(one.Held());
  STORED_FORMAT sixteen;
  sixteen.bits = 16;
  sixteen.compression = 0;
  const struct {
    const char* name;
    uint32_t w, h;
    std::function<bool(CTarnholtImage16&, const std::wstring&)> write;
    uint8_t bits;
  } kCases[] = {
      {"dithered", 1600, 1000,
       [](CTarnholtImage16& deep, const std::wstring& path) { return deep.SaveDitheredPng(path.c_str()); }, 8},
      {"16 bits", 1000, 600,
       [&](CTarnholtImage16& deep, const std::wstring& path) {
         return WriteStoredFormat(path.c_str(), IMAGE_TYPE_PNG, sixteen, &deep);
       },
       16},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CTarnholtImage16 deep;
    MakeDeepPicture(deep, c.w, c.h);
    // Taken after the source picture exists, so its own memory is not counted as growth.
    const size_t start = HeapInUse();
    size_t peak = start;
    int last = -1;
    {
      // The heap is sampled only when progress is reported, from inside the running write.
      // Returning true lets the encoder go on.
      CEncodeProgress rows([&](int percent) {
        peak = std::max(peak, HeapInUse());
        last = percent;
        return true;
      });
      ASSERT_TRUE(c.write(deep, WPath("big.png")));
    }
    // Also guards the bound below: had no progress been reported, the peak would equal the start
    // and the memory check would pass without measuring anything.
    EXPECT_EQ(last, 100);
    // The bound is a quarter of an 8-bit copy: 1,600,000 bytes for 1600 x 1000 and 600,000 for
    // 1000 x 600.
    EXPECT_LT(peak - start, size_t(c.w) * c.h * sizeof(CPixel8) / 4);
    STORED_FORMAT stored;
    ASSERT_TRUE(ReadStoredFormat(WPath("big.png").c_str(), &stored));
    // Proves the file has the intended depth, so a 16-bit save that fell back to 8 bits would not
    // count as a pass.
    EXPECT_EQ(stored.bits, c.bits);
    CTarnholtImage8 back;
    ASSERT_TRUE(back.LoadFile(WPath("big.png")));
    EXPECT_EQ(back.m_nWidth, c.w);
    EXPECT_EQ(back.m_nHeight, c.h);
  }
}

TEST_F(ImageFileTest, AFailedDitheredPngKeepsTheOldFile) {
  InitImageCore();
  CTarnholtImage16 deep;
  MakeDeepPicture(deep, 64, 48);
  WriteBytes(Path("keep.png"), {'o', 'l', 'd'});
  CSafeFileWriter::FailAfterBytesForTest(100);
  EXPECT_FALSE(deep.SaveDitheredPng(WPath("keep.png").c_str()));
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_EQ(ReadFileBytes(Path("keep.png")), FileBytes({'o', 'l', 'd'}));
  EXPECT_EQ(Files(), std::set<std::string>{"keep.png"});
  // A stop asked through the row progress fails the same way.
  {
    // The object is not passed to the save; being alive during the call is what connects it. From
    // 50 percent on the callback returns false, which stops the encoder partway.
    CEncodeProgress stop([](int percent) { return percent < 50; });
    EXPECT_FALSE(deep.SaveDitheredPng(WPath("keep.png").c_str()));
  }
  EXPECT_EQ(ReadFileBytes(Path("keep.png")), FileBytes({'o', 'l', 'd'}));
  EXPECT_EQ(Files(), std::set<std::string>{"keep.png"});
}
