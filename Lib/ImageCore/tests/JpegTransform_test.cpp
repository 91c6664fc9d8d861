/*
 * Checks in-place JPEG rotation and the file replacement helpers beside it, on real temporary
 * files. A synthetic camera JPEG is built in memory, given an EXIF block, written out, turned by
 * the codec and read back; its segments, decoded pixels and EXIF values are then compared with the
 * original and, where available, with jpegtran's result. Failure cases compare the bytes on disk
 * before and after. The write limit set through CSafeFileWriter is static and outlives the call it
 * is meant for, so it has to go back to -1 before the next write that should succeed.
 */
#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ExifWriter.h"
#include "ImageCodec.h"
#include "MetaData.h"
#include "SafeFile.h"
#include "WideString.h"
#include "WorkFile.h"
#include "support/JpegFixtures.h"
#include "support/TestFiles.h"

using testfiles::Bytes;
using testfiles::CTempFile;

TEST(CopyFile, CopiesEveryByteAndRefusesToCopyAFileOntoItself) {
  Bytes content(10000);
  // Neighbouring bytes differ and the pattern repeats after 256: byte 0 is 7, byte 1 is 38, byte 9
  // is 286 mod 256 = 30. A dropped or shifted chunk shows up unless it moves by a multiple of 256.
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 31 + 7);
  CTempFile source("copy_src.bin", content);
  CTempFile destination("copy_dst.bin", {'o', 'l', 'd', ' ', 'l', 'o', 'n', 'g', 'e', 'r'});
  ASSERT_TRUE(CImageCodec::CopyFile(source.Wide().c_str(), destination.Wide().c_str()));
  EXPECT_EQ(destination.Read(), content);

  EXPECT_FALSE(CImageCodec::CopyFile(source.Wide().c_str(), source.Wide().c_str()));
  const std::string link = source.Path() + ".link";
  // A hard link gives the same file a second name, so comparing path strings would not notice that
  // source and destination are one. Truncating the destination first would then destroy the
  // source, which is why its content is checked afterwards.
  ASSERT_EQ(0, ::link(source.Path().c_str(), link.c_str()));
  EXPECT_FALSE(CImageCodec::CopyFile(Utf8ToWide(link).c_str(), source.Wide().c_str()));
  ::unlink(link.c_str());
  EXPECT_EQ(source.Read(), content);

  EXPECT_FALSE(CImageCodec::CopyFile(L"/nonexistent/file", destination.Wide().c_str()));
  EXPECT_FALSE(CImageCodec::CopyFile(source.Wide().c_str(), L"/nonexistent/folder/file"));
  // A device is never replaced.
  EXPECT_FALSE(CImageCodec::CopyFile(source.Wide().c_str(), L"/dev/null"));
  // A copy that fails half-way leaves the old destination as it was.
  const Bytes before = destination.Read();
  // The limit lies below the 10000 bytes of the source, so the write breaks off in the middle
  // rather than at the start.
  CSafeFileWriter::FailAfterBytesForTest(5000);
  EXPECT_FALSE(CImageCodec::CopyFile(source.Wide().c_str(), destination.Wide().c_str()));
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_EQ(destination.Read(), before);
}

TEST(WriteThroughWorkFile, ReplacesTheTargetOnlyWhenEveryStepSucceeded) {
  const Bytes old = {'o', 'l', 'd'};
  CTempFile target("work_target.Tif", old);
  std::wstring seen;
  // Builds a callback whose outcome is chosen in advance. The flag is captured by value because
  // the parameter is gone by the time the callback runs; the path goes out through a reference to
  // the test's own variable.
  auto steps = [&](bool second) {
    return [&, second](const wchar_t* work) {
      seen = work;
      const Bytes first = {'n', 'e', 'w'};
      FILE* out = std::fopen(WideToUtf8(work).c_str(), "wb");
      const bool wrote = out && std::fwrite(first.data(), 1, first.size(), out) == first.size();
      if (out) std::fclose(out);
      // With the flag false the work file is complete on disk and the callback still reports
      // failure, so the return value alone must keep it from the target.
      return wrote && second;
    };
  };
  // The second step fails: the first one's bytes never reach the target.
  EXPECT_FALSE(WriteThroughWorkFile(target.Wide().c_str(), steps(false)));
  EXPECT_EQ(target.Read(), old);
  // The work file carries the target's extension, for the codecs that choose by it.
  EXPECT_EQ(seen.substr(seen.size() - 4), L".Tif");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(seen)));
  // The final copy fails.
  CSafeFileWriter::FailAfterBytesForTest(1);
  // The callback writes through stdio, which the limit does not touch. It succeeds, and the
  // failure falls on the copy of three bytes to the target.
  EXPECT_FALSE(WriteThroughWorkFile(target.Wide().c_str(), steps(true)));
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_EQ(target.Read(), old);
  ASSERT_TRUE(WriteThroughWorkFile(target.Wide().c_str(), steps(true)));
  EXPECT_EQ(target.Read(), (Bytes{'n', 'e', 'w'}));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(seen)));
}

namespace {

// One marker segment: the byte after 0xFF, and the payload without the two length bytes. The
// defaulted comparison lets whole lists be compared for order and content at once.
struct Segment {
  int marker;
  Bytes body;
  bool operator==(const Segment&) const = default;
};

// The application and comment segments up to the start of the scan, in file order.
std::vector<Segment> Markers(const Bytes& jpeg) {
  std::vector<Segment> out;
  size_t at = 2;
  // Starts behind the two-byte start-of-image marker and needs four bytes for each segment head.
  // It has to stop at 0xDA, since the compressed data after the scan header carries no lengths to
  // step by.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const int marker = jpeg[at + 1];
    // The length is big-endian and counts its own two bytes. The 27-character comment of the
    // camera file is stored with 00 1D = 29: its body runs from at + 4 to at + 31, where the next
    // segment begins.
    const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    // Quantization tables and frame headers are stepped over, because a turn may rightly change
    // them: a quarter turn swaps width and height.
    if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE)
      out.push_back({marker, Bytes(jpeg.begin() + long(at + 4), jpeg.begin() + long(at + 2 + length))});
    at += 2 + length;
  }
  return out;
}

// APP1 also carries other data such as XMP, so the marker alone is not enough. The size test comes
// first and keeps memcmp inside the body.
bool IsExif(const Segment& s) {
  return s.marker == 0xE1 && s.body.size() > 6 && std::memcmp(s.body.data(), "Exif", 4) == 0;
}

// The turn rewrites the EXIF block, so it is left out when the other segments are compared for
// equality. The list is taken by value, and the caller's copy stays whole.
std::vector<Segment> WithoutExif(std::vector<Segment> segments) {
  std::erase_if(segments, IsExif);
  return segments;
}

// A photo with the segments a camera and an editor leave: a comment, an ICC-like APP2, an
// APP13, and an EXIF block with orientation, pixel dimensions and a 160 x 120 thumbnail.
Bytes CameraFile(uint32_t w, uint32_t h, ExifByteOrder order) {
  const Bytes plain = testfiles::JpegBytes(w, h, testfiles::Gradient(w, h), 90);
  // Keeps the start-of-image marker in front; the added segments go between it and the encoder's
  // own output.
  Bytes jpeg(plain.begin(), plain.begin() + 2);
  auto segment = [&jpeg](int marker, const std::string& text) {
    const size_t length = text.size() + 2;
    jpeg.insert(jpeg.end(), {0xFF, uint8_t(marker), uint8_t(length >> 8), uint8_t(length)});
    jpeg.insert(jpeg.end(), text.begin(), text.end());
  };
  segment(0xFE, "a comment that must survive");
  // The explicit length is needed because the text holds a zero byte, at which a plain C string
  // would end. The 36 bytes are 35 characters and the literal's terminating zero.
  segment(0xE2, std::string("ICC_PROFILE\0\1\1 not really a profile", 36));
  segment(0xED, "Photoshop 3.0 resources");
  jpeg.insert(jpeg.end(), plain.begin() + 2, plain.end());
  const CTempFile file("camera.jpg", jpeg);
  ExifData* exif =
      testfiles::ExifWithThumbnail(testfiles::JpegBytes(160, 120, testfiles::Gradient(160, 120), 95), order);
  // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(WriteExifToJpeg(file.Wide().c_str(), exif));
  exif_data_unref(exif);
  return file.Read();
}

// Returns void so that ASSERT can be used. A failed decode ends this helper but not the test that
// called it.
void Decode(const Bytes& jpeg, CTarnholtImage8& image) {
  ASSERT_TRUE(CImageCodec::DecodeJpegMem(jpeg.data(), unsigned(jpeg.size()), &image));
}

// Reads a value stored as SHORT or as LONG, in the byte order of the block. A missing tag gives 0,
// which none of the expected values equals, so a lost tag fails the comparison.
uint32_t ExifNumber(ExifData* exif, ExifIfd ifd, ExifTag tag) {
  ExifEntry* entry = exif_content_get_entry(exif->ifd[ifd], tag);
  if (!entry) return 0;
  const ExifByteOrder order = exif_data_get_byte_order(exif);
  return entry->format == EXIF_FORMAT_SHORT ? exif_get_short(entry->data, order) : exif_get_long(entry->data, order);
}

class LosslessTransform : public testing::Test {
 protected:
  // The work copy goes to a private folder of the test's own.
  void SetUp() override { setenv("XDG_CACHE_HOME", m_cache.c_str(), 1); }
  void TearDown() override { std::filesystem::remove_all(m_cache); }

 private:
  // The process id keeps test processes running side by side from deleting each other's folder in
  // TearDown.
  const std::string m_cache = testing::TempDir() + "velmora_cache_" + std::to_string(getpid());
};

}  // namespace

TEST_F(LosslessTransform, KeepsEveryMarkerAndTurnsLikeJpegtran) {
  const bool haveJpegtran = testfiles::HaveTool("jpegtran");
  for (ExifByteOrder order : {EXIF_BYTE_ORDER_INTEL, EXIF_BYTE_ORDER_MOTOROLA}) {
    // Both sides are multiples of 16, so there are no partial blocks and each of the three turns
    // can be done exactly.
    const Bytes original = CameraFile(160, 96, order);
    for (unsigned transform : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::to_string(transform) + (order == EXIF_BYTE_ORDER_INTEL ? " II" : " MM"));
      CTempFile file("turn.jpg", original);
      ASSERT_TRUE(CImageCodec::LosslessJPGTransform(file.Wide().c_str(), transform));
      const Bytes turned = file.Read();
      const std::vector<Segment> markers = Markers(turned);
      EXPECT_EQ(WithoutExif(markers), WithoutExif(Markers(original)));
      EXPECT_EQ(std::count_if(markers.begin(), markers.end(), IsExif), 1);

      CTarnholtImage8 image, expected;
      Decode(turned, image);
      EXPECT_EQ(image.m_nWidth, transform == 2 ? 160u : 96u);
      // Without the tool the pixel comparison is skipped, and the remaining checks still run.
      if (haveJpegtran) {
        const CTempFile source("turn_source.jpg", original);
        const CTempFile peer("turn_peer.jpg", {});
        // Transform n is a clockwise turn of n x 90 degrees. With -perfect jpegtran fails instead
        // of leaving untransformed edge blocks, and -copy all keeps the segments compared below.
        const std::string command = "jpegtran -perfect -rotate " + std::to_string(90 * transform) + " -copy all '" +
                                    source.Path() + "' > '" + peer.Path() + "'";
        ASSERT_EQ(0, std::system(command.c_str()));
        EXPECT_EQ(WithoutExif(Markers(turned)), WithoutExif(Markers(peer.Read())));
        Decode(peer.Read(), expected);
        ASSERT_EQ(image.m_nBufferSize, expected.m_nBufferSize);
        EXPECT_EQ(0, std::memcmp(image.m_pBuffer, expected.m_pBuffer, image.m_nBufferSize));
      }

      ExifData* exif = exif_data_new_from_data(turned.data(), unsigned(turned.size()));
      ASSERT_NE(exif, nullptr);
      EXPECT_EQ(exif_data_get_byte_order(exif), order);
      EXPECT_EQ(ExifNumber(exif, EXIF_IFD_0, EXIF_TAG_ORIENTATION), 1u);
      // The EXIF dimensions of the fixture are 4000 x 3008, not the 160 x 96 of the picture. A
      // quarter turn has to swap the stored values rather than write the real size.
      EXPECT_EQ(ExifNumber(exif, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), transform == 2 ? 4000u : 3008u);
      EXPECT_EQ(ExifNumber(exif, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION), transform == 2 ? 3008u : 4000u);
      EXPECT_NE(exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_MAKE), nullptr);
      // The thumbnail turned with the picture: its top-left corner is the same colour.
      ASSERT_TRUE(exif->data && exif->size);
      CTarnholtImage8 thumb;
      ASSERT_TRUE(CImageCodec::DecodeJpegMem(exif->data, exif->size, &thumb));
      EXPECT_EQ(thumb.m_nWidth, transform == 2 ? 160u : 120u);
      const CPixel8 corner = thumb.GetPixel(2, 2), picture = image.GetPixel(2, 2);
      // The tolerance allows for two separate lossy encodings of the gradient at different scales.
      EXPECT_NEAR(corner.r, picture.r, 24);
      EXPECT_NEAR(corner.g, picture.g, 24);
      exif_data_unref(exif);
    }
  }
}

TEST_F(LosslessTransform, RefusesWhatItCannotDoPerfectlyAndLeavesTheFile) {
  // 4:2:0 blocks are 16 x 16. A quarter turn clockwise moves the bottom edge, a counter-clockwise
  // one the right edge, a half turn both.
  struct Case {
    uint32_t w, h;
    unsigned transform;
    // For example 100 = 6 x 16 + 4 leaves a partial row of blocks at the bottom, so 160 x 100
    // refuses transform 1 but allows 3. 170 = 10 x 16 + 10 leaves a partial column at the right,
    // which reverses the two.
    bool done;
  } cases[] = {{160, 100, 1, false}, {170, 96, 1, true},   {170, 96, 3, false}, {160, 100, 3, true},
               {170, 96, 2, false},  {160, 100, 2, false}, {160, 96, 0, true},  {160, 96, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.transform));
    const Bytes original = CameraFile(c.w, c.h, EXIF_BYTE_ORDER_INTEL);
    CTempFile file("edge.jpg", original);
    EXPECT_EQ(CImageCodec::LosslessJPGTransform(file.Wide().c_str(), c.transform), c.done);
    // The bytes must stay the same after a refusal, and also for 0 and 4, which report success
    // without turning anything. In the other cases they must differ.
    EXPECT_EQ(file.Read() == original, !c.done || c.transform == 0 || c.transform > 3);
  }
  const Bytes original = CameraFile(160, 96, EXIF_BYTE_ORDER_INTEL);
  CTempFile file("fail.jpg", original);
  CSafeFileWriter::FailAfterBytesForTest(100);
  EXPECT_FALSE(CImageCodec::LosslessJPGTransform(file.Wide().c_str(), 1));
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_EQ(file.Read(), original);
  // The same JPEG bytes that turn under a .jpg name, so the refusal comes from the file name.
  CTempFile png("turn.png", original);
  EXPECT_FALSE(CImageCodec::LosslessJPGTransform(png.Wide().c_str(), 1));
  // Cut in the EXIF block, and cut in the scan.
  for (const Bytes& cut :
       {Bytes(original.begin(), original.begin() + 600), Bytes(original.begin(), original.end() - 300)}) {
    CTempFile broken("broken.jpg", cut);
    EXPECT_FALSE(CImageCodec::LosslessJPGTransform(broken.Wide().c_str(), 1));
    EXPECT_EQ(broken.Read(), cut);
  }
  EXPECT_FALSE(CImageCodec::LosslessJPGTransform(L"/nonexistent/a.jpg", 1));
}

TEST_F(LosslessTransform, AThumbnailThatCannotBeTurnedIsDropped) {
  // 300 bytes of 0x55 have no JPEG start marker, so they cannot be decoded as a thumbnail. The
  // turn must still succeed and reset the orientation.
  ExifData* exif = testfiles::ExifWithThumbnail(Bytes(300, 0x55), EXIF_BYTE_ORDER_INTEL);
  CTempFile file = testfiles::JpegFileWithExif("junk_thumb.jpg",
                                               testfiles::JpegBytes(160, 96, testfiles::Gradient(160, 96), 90), exif);
  exif_data_unref(exif);
  ASSERT_TRUE(CImageCodec::LosslessJPGTransform(file.Wide().c_str(), 1));
  const Bytes turned = file.Read();
  ExifData* after = exif_data_new_from_data(turned.data(), unsigned(turned.size()));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->size, 0u);
  EXPECT_EQ(ExifNumber(after, EXIF_IFD_0, EXIF_TAG_ORIENTATION), 1u);
  exif_data_unref(after);
  // A thumbnail stored more coarsely than it is written again grows at the end of the block.
  const Bytes coarse = testfiles::JpegBytes(160, 120, testfiles::Gradient(160, 120), 10);
  exif = testfiles::ExifWithThumbnail(coarse, EXIF_BYTE_ORDER_MOTOROLA);
  CTempFile grown = testfiles::JpegFileWithExif("grown_thumb.jpg",
                                                testfiles::JpegBytes(160, 96, testfiles::Gradient(160, 96), 90), exif);
  exif_data_unref(exif);
  ASSERT_TRUE(CImageCodec::LosslessJPGTransform(grown.Wide().c_str(), 3));
  const Bytes grownBytes = grown.Read();
  after = exif_data_new_from_data(grownBytes.data(), unsigned(grownBytes.size()));
  ASSERT_NE(after, nullptr);
  // The quality 10 thumbnail comes back larger than it went in, so the EXIF block cannot simply be
  // overwritten within its old length.
  EXPECT_GT(after->size, coarse.size());
  CTarnholtImage8 thumb;
  ASSERT_TRUE(CImageCodec::DecodeJpegMem(after->data, after->size, &thumb));
  EXPECT_EQ(thumb.m_nWidth, 120u);
  exif_data_unref(after);
  // A JPEG without an EXIF block turns too.
  CTempFile plain("plain_turn.jpg", testfiles::JpegBytes(160, 96, testfiles::Gradient(160, 96), 90));
  ASSERT_TRUE(CImageCodec::LosslessJPGTransform(plain.Wide().c_str(), 3));
  CTarnholtImage8 image;
  Decode(plain.Read(), image);
  EXPECT_EQ(image.m_nWidth, 96u);
}

TEST_F(LosslessTransform, TurnsAndTagsThroughStrayBytesAndSymbolicLinks) {
  // A stray byte after the JFIF segment, which libjpeg skips; the same file behind a link.
  const CTempFile stray = CTempFile::CopyOf("stray_byte.jpg");
  const CTempFile real = CTempFile::CopyOf("exif_le.jpg");
  const std::string link = real.Path().substr(0, real.Path().size() - 4) + "_link.jpg";
  // A link left by an interrupted run would make create_symlink throw. Removing it deletes the
  // link, not the file behind it.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(real.Path(), link);
  for (const std::string& path : {stray.Path(), link}) {
    SCOPED_TRACE(path);
    const std::wstring wide = Utf8ToWide(path);
    CMetaData before(0, 0);
    ASSERT_TRUE(before.FromFile(wide.c_str()));
    // Orientation 6 asks the viewer for a quarter turn clockwise. Transform 1 does exactly that to
    // the pixels, so the tag has to read 1 afterwards or viewers would turn the picture twice.
    EXPECT_EQ(before.m_nOrientation, 6);
    const Bytes original = testfiles::ReadBytes(path);
    ASSERT_TRUE(CImageCodec::LosslessJPGTransform(wide.c_str(), 1));
    CMetaData meta(0, 0);
    // A second rewrite on top of the turned file; the checks below cover the result of both.
    ASSERT_TRUE(meta.AddTagToFile(wide.c_str(), L"harbour"));
    CMetaData after(0, 0);
    ASSERT_TRUE(after.FromFile(wide.c_str()));
    EXPECT_EQ(after.m_nOrientation, 1);
    EXPECT_EQ(WideToUtf8(after.m_ExifInfo.m_strMake.c_str()), WideToUtf8(before.m_ExifInfo.m_strMake.c_str()));
    EXPECT_NE(std::wstring(after.m_ExifInfo.m_strTags.c_str()).find(L"harbour"), std::wstring::npos);
    EXPECT_NE(testfiles::ReadBytes(path), original);
  }
  // The link is still a link, and the file it leads to is the one that changed.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // Had the writer put a new file in place of the link, the real file would still hold its old
  // bytes.
  EXPECT_EQ(testfiles::ReadBytes(link), real.Read());
  std::filesystem::remove(link);
}
