/*
 * Tests raw photo reading through CRAW and CMetaData: which names are accepted, the developed
 * pixels, the embedded preview, the EXIF record and the locking around LibRaw. The two DNG
 * fixtures complement each other, one supplying the metadata and preview that the other lacks.
 * Pixels are compared with the dcraw_emu tool where it is installed. Failure cases share a loop
 * that expects developing, preview and EXIF loading to refuse the same paths.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <libexif/exif-utils.h>

#include "RAW.h"
#include "TarnholtImage.h"
#include "TarnholtNew.h"
#include "WideString.h"
#include "support/TestFiles.h"

// Fixtures: tools/fixtures/make_raw_fixtures.py. portrait.dng is a 48 x 32 sensor image shot
// with the camera turned (orientation 6), with EXIF, GPS and a 16 x 8 JPEG preview; bare.dng
// (40 x 24) has none of these.
namespace {

using namespace testfiles;

// The program's local time is taken to be five hours east of UTC for the test's length, so
// that a date broken down in UTC would show.
class CFixedTimeZone {
 public:
  CFixedTimeZone() {
    // The value is copied because setenv may invalidate the pointer from getenv. The flag tells an
    // unset variable from an empty one, so the destructor can restore either state.
    if (const char* tz = std::getenv("TZ")) m_old = tz, m_had = true;
    // POSIX counts zone offsets westward, so -05 means five hours east of UTC. The variable is
    // process-wide, so no other thread should be using local time meanwhile.
    setenv("TZ", "VLM-05", 1);
    tzset();
  }
  ~CFixedTimeZone() {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string m_old;
  bool m_had = false;
};

// The fraction is not reduced, so comparisons also pin the denominator: 80/10000 does not match
// 1/125.
std::string RAWFraction(const RATIONAL& r) {
  return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

std::string RAWClock(const _SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return text;
}

TEST(RawTest, OnlyTheFifteenRawExtensionsAreRead) {
  struct Case {
    const char* path;
    bool supported;
  } cases[] = {
      {"IMG_1234.CR2", true}, {"dsc.Nef", true},         {"x.DNG", true},       {"/photos/a.crw", true},
      {"a.orf", true},        {"a.mrw", true},           {"a.raf", true},       {"a.pef", true},
      {"a.dcr", true},        {"a.srf", true},           {"a.erf", true},       {"a.raw", true},
      {"a.arw", true},        {"a.rw2", true},           {"a.srw", true},       {"x.nrw", false},
      {"x.sr2", false},       {"x.ptx", false},          {"x.bay", false},      {"x.rw1", false},
      {"dng", false},         {"/photos.dng/a", false},  {"a.dng.jpg", false},  {"", false},
  };
  // The table covers mixed case, a bare "dng" without a dot, a dot that belongs to a folder, and a
  // raw extension that is not the last one.
  for (const Case& c : cases) EXPECT_EQ(CRAW::IsFileSupported(c.path), c.supported) << c.path;
  EXPECT_FALSE(CRAW::IsFileSupported(nullptr));
}

TEST(RawTest, ASCIICopiesByteForByteWithinTheBuffer) {
  wchar_t out[6];
  // The size counts the terminator, so six elements hold "Canon" and a 0.
  sASCIIcpy(out, 6, "Canon EOS");
  EXPECT_EQ(std::wstring(out), L"Canon");
  // Byte 0xF6 must become U+00F6; widening it as a signed char would give a negative value
  // instead.
  sASCIIcpy(out, 6, "K\xf6nig");
  EXPECT_EQ(std::wstring(out), L"K\u00f6nig");
  // With room for one element only the terminator fits.
  sASCIIcpy(out, 1, "x");
  EXPECT_EQ(out[0], 0);
}

// dcraw_emu with the same settings: camera white balance, AHD, Adobe RGB, linear 16 bits,
// clipped highlights, no flip. Its PPM is big-endian.
bool DcrawEmu(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint16_t>* samples) {
  const std::string command = "dcraw_emu -w -q 3 -o 2 -4 -H 0 -t 0 -Z - '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  // The exit status is known only here; output from a run that failed is not used.
  if (pclose(pipe) != 0) return false;
  unsigned maxval = 0;
  int header = 0;
  // %n stores how many characters were consumed and does not count as a conversion, so a full
  // match returns 3.
  if (std::sscanf(reinterpret_cast<const char*>(bytes.data()), "P6 %u %u %u%n", width, height, &maxval, &header) != 3 ||
      maxval != 65535)
    return false;
  // One whitespace byte separates the header from the samples. A 48 x 32 image then has 4608
  // samples in 9216 bytes, and any other length is rejected.
  const size_t start = size_t(header) + 1, count = size_t(*width) * *height * 3;
  if (bytes.size() != start + count * 2) return false;
  samples->resize(count);
  for (size_t i = 0; i < count; ++i) (*samples)[i] = uint16_t(bytes[start + 2 * i] << 8 | bytes[start + 2 * i + 1]);
  return true;
}

TEST(RawTest, DevelopsToTheSensorOrientationWithTheSamePixelsAsDcrawEmu) {
  const bool haveDcrawEmu = HaveTool("dcraw_emu");
  struct Case {
    const char* file;
    uint32_t width, height;
  } cases[] = {{"portrait.dng", 48, 32}, {"bare.dng", 40, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CTarnholtImage16 image;
    ASSERT_TRUE(CRAW::DevelopRAW(Data(c.file).c_str(), &image));
    // A portrait photo stays landscape: the orientation is not applied.
    ASSERT_EQ(image.m_nWidth, c.width);
    ASSERT_EQ(image.m_nHeight, c.height);
    size_t opaque = 0, distinct = 0;
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
      opaque += image.m_pBuffer[i].a == 65535;
      // Counts pixels that differ from their predecessor, skipping pixel 0, which has none.
      // Requiring more than half rules out a blank or flat result even without the reference tool.
      distinct += i && !(image.m_pBuffer[i] == image.m_pBuffer[i - 1]);
    }
    EXPECT_EQ(opaque, image.m_nTotalPixel);
    EXPECT_GT(distinct, image.m_nTotalPixel / 2);

    if (!haveDcrawEmu) continue;
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> theirs;
    ASSERT_TRUE(DcrawEmu(DataPath(c.file), &width, &height, &theirs));
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    // Mismatches are counted and reported once, not as one failure per pixel.
    size_t different = 0;
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) {
      const CPixel16 p = image.m_pBuffer[i];
      different += p.r != theirs[3 * i] || p.g != theirs[3 * i + 1] || p.b != theirs[3 * i + 2];
    }
    EXPECT_EQ(different, 0u);
  }
  // Skipping only after the loop lets the size, opacity and variety checks run for both files
  // first.
  if (!haveDcrawEmu) GTEST_SKIP() << "dcraw_emu is not installed; sizes checked only";
}

TEST(RawTest, BytesInMemoryDevelopLikeTheFile) {
  CTarnholtImage16 fromFile, fromMemory;
  ASSERT_TRUE(CRAW::DevelopRAW(Data("portrait.dng").c_str(), &fromFile));
  const Bytes bytes = ReadBytes(DataPath("portrait.dng"));
  ASSERT_TRUE(CRAW::DevelopRAW(bytes.data(), bytes.size(), &fromMemory));
  // The sizes must match before memcmp, which reads the same number of bytes from both buffers.
  ASSERT_EQ(fromMemory.m_nBufferSize, fromFile.m_nBufferSize);
  EXPECT_EQ(std::memcmp(fromMemory.m_pBuffer, fromFile.m_pBuffer, fromFile.m_nBufferSize), 0);
}

TEST(RawTest, FilesThatCannotBeDevelopedFail) {
  const Bytes dng = ReadBytes(DataPath("portrait.dng"));
  // These are the bytes of a good DNG, so only the extension can be the reason for refusal.
  const CTempFile renamed("renamed.nrw", dng);
  const CTempFile cut("cut.dng", Bytes(dng.begin(), dng.begin() + 200));
  const CTempFile text("text.dng", {'n', 'o', 't', ' ', 'r', 'a', 'w'});
  // A path of 1024 bytes or more is refused, even when it names a good file.
  const CTempFile good("good.dng", dng);
  // Repeated slashes count as one, so this path still names good.dng while exceeding the length
  // limit.
  const std::string longPath = testing::TempDir() + std::string(1024, '/') + good.Path().substr(testing::TempDir().size());
  CTarnholtImage16 developed;
  // Shows that the file develops under its short name, so the long path fails for its length
  // alone.
  ASSERT_TRUE(CRAW::DevelopRAW(good.Wide().c_str(), &developed));
  for (const std::wstring& path : {Data("missing.dng"), renamed.Wide(), cut.Wide(), text.Wide(), Utf8ToWide(longPath)}) {
    SCOPED_TRACE(WideToUtf8(path).substr(0, 200));
    CTarnholtImage16 image;
    EXPECT_FALSE(CRAW::DevelopRAW(path.c_str(), &image));
    unsigned int length = 7;
    int kind = 7;
    EXPECT_EQ(CRAW::LoadThumbnailData(path.c_str(), &length, &kind), nullptr);
    CMetaData::EXIF_INFO exif;
    EXPECT_FALSE(CRAW::LoadExifData(path.c_str(), &exif));
    // A successful load always sets the flash, so an unset one shows that the failed load left the
    // field alone.
    EXPECT_FALSE(exif.m_nFlash.IsSet());
  }
  CTarnholtImage16 image;
  // The same buffer is refused with length 0 and when cut to 200 bytes, so the length passed in
  // has to be respected.
  EXPECT_FALSE(CRAW::DevelopRAW(dng.data(), 0, &image));
  EXPECT_FALSE(CRAW::DevelopRAW(dng.data(), 200, &image));
  // No memory for the developed image.
  TarnholtFailAllocationForTest(1);
  EXPECT_FALSE(CRAW::DevelopRAW(Data("portrait.dng").c_str(), &image));
  TarnholtFailAllocationForTest(0);
}

TEST(RawTest, TheEmbeddedPreviewIsCopiedWithItsKind) {
  unsigned int length = 0;
  int kind = -1;
  unsigned char* preview = CRAW::LoadThumbnailData(Data("portrait.dng").c_str(), &length, &kind);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(kind, 1);
  // Guards the indexing below, which reads the first two and last two bytes.
  ASSERT_GT(length, 4u);
  // FF D8 and FF D9 are the JPEG start and end markers; finding both shows that the preview was
  // copied whole.
  EXPECT_EQ(preview[0], 0xFF);
  EXPECT_EQ(preview[1], 0xD8);
  EXPECT_EQ(preview[length - 2], 0xFF);
  EXPECT_EQ(preview[length - 1], 0xD9);
  // The caller owns the returned array and must release it with delete[].
  delete[] preview;

  EXPECT_EQ(CRAW::LoadThumbnailData(Data("bare.dng").c_str(), &length, &kind), nullptr);
}

TEST(RawTest, ExifFieldsComeFromWhatLibRawParsedInLocalTime) {
  const CFixedTimeZone zone;
  CMetaData::EXIF_INFO exif;
  ASSERT_TRUE(CRAW::LoadExifData(Data("portrait.dng").c_str(), &exif));
  EXPECT_EQ(WideToUtf8(exif.m_strMake.c_str()), "Velmora");
  EXPECT_EQ(WideToUtf8(exif.m_strModel.c_str()), "Synthetic DNG");
  EXPECT_EQ(exif.m_nFlash.value, 1);
  EXPECT_EQ(exif.m_nISO.value, 200);
  // Exposure, aperture and focal length are stored in ten-thousandths: 80/10000 is 1/125 s,
  // 40000/10000 is f/4 and 500000/10000 is 50 mm.
  EXPECT_EQ(RAWFraction(exif.m_ExposureTime), "80/10000");
  EXPECT_EQ(RAWFraction(exif.m_FNumber), "40000/10000");
  EXPECT_EQ(RAWFraction(exif.m_FocalLength), "500000/10000");
  // The size is that of the unturned sensor image, although the photo has orientation 6.
  EXPECT_EQ(exif.m_wWidth, 48);
  EXPECT_EQ(exif.m_wHeight, 32);
  EXPECT_EQ(exif.m_nLatitudeRef, uint32_t('N'));
  // Seconds keep their hundredths: 1234/100 is 12.34 seconds.
  EXPECT_EQ(RAWFraction(exif.m_Latitude[0]) + " " + RAWFraction(exif.m_Latitude[1]) + " " + RAWFraction(exif.m_Latitude[2]),
            "59/1 20/1 1234/100");
  EXPECT_EQ(exif.m_nLongitudeRef, uint32_t('W'));
  EXPECT_EQ(RAWFraction(exif.m_Longitude[0]) + " " + RAWFraction(exif.m_Longitude[1]) + " " + RAWFraction(exif.m_Longitude[2]),
            "18/1 4/1 5678/100");
  // In EXIF a reference of 1 means below sea level, so the altitude is 12.5 m below.
  EXPECT_EQ(exif.m_nAltitudeRef, 1u);
  EXPECT_EQ(RAWFraction(exif.m_Altitude), "125/10");
  // Under the fixed zone a UTC breakdown would read 09:30:45.
  EXPECT_EQ(RAWClock(exif.m_timeTaken), "2021-06-15 14:30:45");
  EXPECT_EQ(RAWClock(exif.m_timeDigitized), "2021-06-15 14:30:45");
}

TEST(RawTest, FieldsTheFileLacksKeepTheirValues) {
  CMetaData::EXIF_INFO exif;
  // Preset to values that bare.dng cannot supply, so a field that is overwritten with zero or a
  // default shows up.
  exif.m_nISO.value = 64;
  exif.m_nLatitudeRef = 'S';
  exif.m_Latitude[0] = RATIONAL{1, 2};
  exif.m_ExposureTime = RATIONAL{1, 3};
  exif.m_timeTaken.wYear = 1999;
  exif.m_timeDigitized.wYear = 1998;
  ASSERT_TRUE(CRAW::LoadExifData(Data("bare.dng").c_str(), &exif));
  EXPECT_EQ(exif.m_nISO.value, 64);
  EXPECT_EQ(exif.m_nLatitudeRef, uint32_t('S'));
  EXPECT_EQ(RAWFraction(exif.m_Latitude[0]), "1/2");
  EXPECT_EQ(RAWFraction(exif.m_ExposureTime), "1/3");
  // No time stamp, no date (not 1970).
  EXPECT_EQ(exif.m_timeTaken.wYear, 1999);
  EXPECT_EQ(exif.m_timeDigitized.wYear, 1998);
  // The flash and the exposure bias are always set.
  EXPECT_EQ(exif.m_nFlash.value, 0);
  EXPECT_EQ(RAWFraction(exif.m_ExposureBias), "0/10000");
  EXPECT_EQ(exif.m_wWidth, 40);
  EXPECT_EQ(exif.m_wHeight, 24);
}

TEST(RawTest, FromFileReadsARawPhotoThroughLibRaw) {
  const CFixedTimeZone zone;
  CMetaData meta(0, 0);
  ASSERT_TRUE(meta.FromFile(Data("portrait.dng").c_str()));
  EXPECT_EQ(WideToUtf8(meta.m_ExifInfo.m_strMake.c_str()), "Velmora");
  EXPECT_EQ(meta.m_ExifInfo.m_nISO.value, 200);
  EXPECT_EQ(RAWClock(meta.m_ExifInfo.m_timeTaken), "2021-06-15 14:30:45");
  // The record only: no items, no file facts.
  EXPECT_TRUE(meta.m_rgpItems.empty());
  EXPECT_EQ(meta.m_ExifInfo.m_nFileSize, 0u);
  // The block written back with the photo holds the record's fields.
  ASSERT_NE(meta.m_pExifData, nullptr);
  ExifEntry* iso = exif_data_get_entry(meta.m_pExifData, EXIF_TAG_ISO_SPEED_RATINGS);
  ASSERT_NE(iso, nullptr);
  // The entry holds raw bytes in the block's own byte order, so they must be decoded with that
  // order.
  EXPECT_EQ(exif_get_short(iso->data, exif_data_get_byte_order(meta.m_pExifData)), 200);
  ExifEntry* taken = exif_data_get_entry(meta.m_pExifData, EXIF_TAG_DATE_TIME_ORIGINAL);
  ASSERT_NE(taken, nullptr);
  // EXIF writes dates with colons, unlike the dashes RAWClock prints.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken->data)), "2021:06:15 14:30:45");

  CMetaData unreadable(0, 0);
  EXPECT_FALSE(unreadable.FromFile(Data("camera.nef").c_str()));
  // After a failed read no EXIF block may be left behind.
  EXPECT_EQ(unreadable.m_pExifData, nullptr);
}

// Each call runs on a second thread while this one holds CRawLock; it must not finish until the
// lock is released.
TEST(RawTest, EveryLibRawCallWaitsForTheGlobalLock) {
  using namespace std::chrono_literals;
  const std::wstring dng = Data("portrait.dng");
  const std::function<void()> calls[] = {
      [&] {
        CMetaData meta(0, 0);
        meta.FromFile(dng.c_str());
      },
      [&] {
        CTarnholtImage16 image;
        CRAW::DevelopRAW(dng.c_str(), &image);
      },
      [&] {
        unsigned int length;
        int kind;
        delete[] CRAW::LoadThumbnailData(dng.c_str(), &length, &kind);
      },
  };
  for (const std::function<void()>& call : calls) {
    // Written by the other thread and read by this one, hence atomic.
    std::atomic<bool> done{false};
    // Declared outside the locked scope so that it can be joined after the lock is gone.
    std::thread other;
    {
      const CRawLock lock;
      other = std::thread([&] {
        call();
        done = true;
      });
      std::this_thread::sleep_for(100ms);
      // This check must not be fatal: returning here would destroy a thread that is still
      // joinable, which ends the program.
      EXPECT_FALSE(done);
    }
    // Joining inside the scope above would deadlock, since the call is waiting for the lock held
    // there.
    other.join();
    EXPECT_TRUE(done);
  }
}

}  // namespace
