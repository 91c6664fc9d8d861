// The Windows image codec: which source a thumbnail comes from, previews, and the lossless
// rotation through the platform's JPEG save, checked against jpegtran and exiftool.
#include <gtest/gtest.h>

#include <string>

#include "SafeFile.h"
#include "TarnholtImage.h"
#include "WindowsImageCodec.h"
#include "support/PhotoTestSupport.h"

using phototest::Bytes;
using testfiles::CTempFile;
using Source = win::CImageCodec::ThumbSource;

namespace {

// A flat mid gray camera thumbnail with black bars of 16 rows, on block edges so that they stay
// exactly black through the encode.
Bytes LetterboxedThumbnail() {
  // Rows 0 to 15 and 104 to 119 are black, which leaves 88 gray rows; 16 and 104 are both
  // multiples of 8, the height of a JPEG block.
  return testfiles::JpegBytes(
      160, 120,
      [](uint32_t, uint32_t y) { return y < 16 || y >= 104 ? CPixel8(0, 0, 0, 255) : CPixel8(128, 128, 128, 255); },
      200);
}

// A green photo of w x h with that thumbnail.
CTempFile GreenPhotoWithThumbnail(const std::string& name, uint32_t w, uint32_t h) {
  ExifData* exif = testfiles::ExifWithThumbnail(LetterboxedThumbnail(), EXIF_BYTE_ORDER_INTEL);
  // The photo is green and its thumbnail gray and black, so the colour of a result tells which of
  // the two it was made from.
  CTempFile file =
      testfiles::JpegFileWithExif(name,
                                  testfiles::JpegBytes(
                                      w, h, [](uint32_t, uint32_t) { return CPixel8(0, 200, 0, 255); }, 80),
                                  exif);
  // Released only now, because the file is built from it above; the finished file no longer needs
  // it.
  exif_data_unref(exif);
  return file;
}

class WindowsCodec : public phototest::PhotoTest {};

}  // namespace

TEST(WindowsThumbSource, PixelCountSizeAndEmbeddedThumbnailDecide) {
  // A JPEG leaves the plain picture path only with more than 2,000,000 pixels and a size above
  // 120: 2000 x 1001 is 2,002,000. It then takes the embedded thumbnail if there is one and the
  // JPEG path if not. PNG and TIFF stay with the picture at 6000 x 4000, even where a thumbnail is
  // embedded.
  struct Case {
    int type;
    uint32_t w, h;
    unsigned size;
    bool embedded;
    Source expected;
  } cases[] = {
      {IMAGE_TYPE_JPEG, 2000, 1000, 256, true, Source::kPicture},  // exactly 2,000,000 pixels
      {IMAGE_TYPE_JPEG, 2000, 1001, 256, true, Source::kEmbedded},
      {IMAGE_TYPE_JPEG, 2000, 1001, 256, false, Source::kJpegPath},
      {IMAGE_TYPE_JPEG, 6000, 4000, 120, true, Source::kPicture},  // 120 is never enough
      {IMAGE_TYPE_JPEG, 6000, 4000, 121, true, Source::kEmbedded},
      {IMAGE_TYPE_PNG, 6000, 4000, 256, true, Source::kPicture},
      {IMAGE_TYPE_TIFF, 6000, 4000, 256, false, Source::kPicture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.size));
    EXPECT_EQ(win::CImageCodec::ChooseThumbSource(c.type, c.w, c.h, c.size, c.embedded), c.expected);
  }
  // The DC value stands for a block of 8 x 8 pixels, so one side must reach 8 times the size: 8 x
  // 120 is 960, which 959 misses, and 8 x 200 is 1600, which 1599 misses. Either side is enough.
  struct Dc {
    uint32_t w, h;
    unsigned size;
    bool dc;
  } dcCases[] = {{959, 959, 120, false}, {960, 100, 120, true}, {100, 960, 120, true}, {1599, 1599, 200, false}};
  for (const Dc& c : dcCases) EXPECT_EQ(win::CImageCodec::UsesDCDecode(c.w, c.h, c.size), c.dc) << c.w << "x" << c.h;
}

TEST_F(WindowsCodec, BigPhotosUseTheirThumbnailWithoutBlackBars) {
  // One row apart, the two files lie on either side of the 2,000,000 pixel limit.
  const CTempFile big = GreenPhotoWithThumbnail("win_big.jpg", 2000, 1001);
  const CTempFile limit = GreenPhotoWithThumbnail("win_limit.jpg", 2000, 1000);
  struct Case {
    const CTempFile* file;
    unsigned size;
    bool embedded;
  } cases[] = {{&big, 200, true}, {&limit, 200, false}, {&big, 120, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file->Path() + " at " + std::to_string(c.size));
    CTarnholtImage8 thumb;
    // Starts as the opposite of what is expected, so the check passes only if LoadThumb really
    // writes the flag.
    bool used = !c.embedded;
    unsigned short h = 0, w = 0;
    ASSERT_TRUE(win::CImageCodec::LoadThumb(c.file->Wide().c_str(), c.size, &thumb, false, &used, &h, &w));
    EXPECT_EQ(used, c.embedded);
    EXPECT_EQ(w, 2000);
    EXPECT_EQ(thumb.m_nWidth, c.size);
    // The middle of the top row separates three outcomes: gray for the thumbnail with its bars
    // cut, black for bars left in, green for the photo itself.
    const CPixel8 top = thumb.GetPixel(c.size / 2, 0);
    if (c.embedded) {
      // 160 x 120 taken at 120 x 90, the bars of 12 rows cut to 120 x 66, fitted to 200.
      EXPECT_EQ(thumb.m_nHeight, 110u);
      EXPECT_NEAR(top.g, 128, 8);
      EXPECT_NEAR(top.r, 128, 8);
    } else {
      // Half the width in both cases: 200 x 100 from 2000 x 1000, and 120 x 60 from 2000 x 1001,
      // where the exact height would be 60.06.
      EXPECT_EQ(thumb.m_nHeight, c.size / 2);
      EXPECT_NEAR(top.g, 200, 8);
      EXPECT_LT(top.r, 16);
    }
  }
  // The fast flag takes the JPEG path whatever the size.
  CTarnholtImage8 thumb;
  bool used = true;
  ASSERT_TRUE(win::CImageCodec::LoadThumb(big.Wide().c_str(), 200, &thumb, true, &used, nullptr, nullptr));
  EXPECT_FALSE(used);
  EXPECT_NEAR(thumb.GetPixel(100, 0).g, 200, 8);
}

TEST_F(WindowsCodec, FilesThePlatformCannotOpenStillGetThumbnails) {
  CTarnholtImage8 picture;
  testfiles::Gradient(picture, 90, 60);
  // Created empty for its path and its removal; SaveToFile then writes the picture over it.
  const CTempFile pcx("win_thumb.pcx", {});
  ASSERT_TRUE(picture.SaveToFile(pcx.Wide().c_str(), false));
  const CTempFile tga("win_small.tga", phototest::Fixture("small.tga"));
  for (const CTempFile* file : {&pcx, &tga}) {
    SCOPED_TRACE(file->Path());
    CTarnholtImage8 thumb;
    unsigned short h = 0, w = 0;
    // The flag for an embedded thumbnail may be null, and so may the two sizes, as the calls
    // further down show. Height comes before width.
    ASSERT_TRUE(win::CImageCodec::LoadThumb(file->Wide().c_str(), 45, &thumb, false, nullptr, &h, &w));
    EXPECT_EQ(thumb.GetLongSide(), 45u);
    EXPECT_GT(w, 0);
  }
  // A small picture is used as it is.
  const CTempFile png("win_small.png", {});
  ASSERT_TRUE(picture.SaveToFile(png.Wide().c_str(), false));
  CTarnholtImage8 thumb;
  // 90 x 60 already fits into 200 and is not enlarged.
  ASSERT_TRUE(win::CImageCodec::LoadThumb(png.Wide().c_str(), 200, &thumb, false, nullptr, nullptr, nullptr));
  EXPECT_EQ(thumb.m_nWidth, 90u);
  EXPECT_FALSE(win::CImageCodec::LoadThumb(L"/nonexistent/a.jpg", 100, &thumb, false, nullptr, nullptr, nullptr));
}

TEST_F(WindowsCodec, PreviewsOfJpegAndRawFiles) {
  CTarnholtImage8 preview;
  ASSERT_TRUE(win::CImageCodec::LoadImagePreview(phototest::Data("exif_le.jpg").c_str(), &preview));
  EXPECT_EQ(preview.m_nWidth, 24u);
  ASSERT_TRUE(win::CImageCodec::LoadImagePreview(phototest::Data("portrait.dng").c_str(), &preview));
  EXPECT_EQ(preview.m_nWidth, 16u);
  EXPECT_EQ(preview.m_nHeight, 8u);
  // No usable preview: the caller is left a black picture.
  EXPECT_FALSE(win::CImageCodec::LoadImagePreview(phototest::Data("bare.dng").c_str(), &preview));
  // The 16 x 8 preview of the call before is gone: a failure replaces the picture with a black one
  // of 200 x 200, so a caller must go by the return value and not by whether there is a picture.
  EXPECT_EQ(preview.m_nWidth, 200u);
  EXPECT_EQ(preview.m_nHeight, 200u);
  EXPECT_EQ(preview.GetPixel(100, 100).g, 0);
  ASSERT_TRUE(win::CImageCodec::LoadImagePreview(phototest::Data("small.tga").c_str(), &preview));
}

TEST_F(WindowsCodec, RotationMatchesJpegtranAndKeepsEveryOtherTag) {
  if (!testfiles::HaveTool("jpegtran") || !testfiles::HaveTool("exiftool"))
    GTEST_SKIP() << "jpegtran or exiftool missing";
  // 160 and 96 are both multiples of 16, so each of the three turns can be made on whole blocks
  // with no edge cut off.
  const Bytes original = phototest::WithExifOf(testfiles::JpegBytes(160, 96, testfiles::Gradient(160, 96), 90),
                                               phototest::Fixture("exif_le.jpg"));
  const CTempFile source("win_turn_source.jpg", original);
  // Tags that a turn is meant to change.
  const auto kept = [](const std::vector<std::string>& tags) {
    std::vector<std::string> out;
    // rfind from position 0 matches only at the start of the line; it drops exiftool's Composite
    // group, whose values are worked out from other tags and may change with them.
    for (const std::string& tag : tags)
      if (tag.find("Orientation") == std::string::npos && tag.find("ExifImage") == std::string::npos &&
          tag.find("Thumbnail") == std::string::npos && tag.rfind("[Composite]", 0) != 0)
        out.push_back(tag);
    return out;
  };
  const std::vector<std::string> before = phototest::ExifTags(source.Path());
  // Two empty lists would compare equal below and prove nothing, so the photo must bring a good
  // number of tags.
  ASSERT_GT(kept(before).size(), 30u);
  for (unsigned type : {1u, 2u, 3u}) {
    SCOPED_TRACE(type);
    // The transform rewrites its file in place, so each turn starts from a fresh copy, while
    // jpegtran reads the untouched source.
    CTempFile file("win_turn.jpg", original);
    ASSERT_TRUE(win::CImageCodec::LosslessJPGTransform(file.Wide().c_str(), type));
    const CTempFile peer("win_turn_peer.jpg", {});
    // Types 1, 2 and 3 are 90, 180 and 270 degrees clockwise. With -perfect jpegtran fails rather
    // than leave an edge unturned, so the peer is an exact turn.
    const std::string command = "jpegtran -perfect -rotate " + std::to_string(90 * type) + " -copy all -outfile '" +
                                peer.Path() + "' '" + source.Path() + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    // The coefficients are compared and not the files, since two writers may pack the same ones
    // differently. Equal coefficients show that nothing was decoded and compressed again.
    EXPECT_EQ(phototest::DctCoefficients(file.Read()), phototest::DctCoefficients(peer.Read()));
    const std::vector<std::string> after = phototest::ExifTags(file.Path());
    EXPECT_EQ(kept(after), kept(before));
    // Orientation 1 means upright: the pixels are turned now, and an old value left in place would
    // make viewers turn them a second time.
    EXPECT_NE(std::find_if(
                  after.begin(), after.end(),
                  [](const std::string& t) { return t.find("Orientation") != std::string::npos && t.back() == '1'; }),
              after.end());
  }
}

TEST_F(WindowsCodec, ARotationThatCannotBeDoneLeavesThePhotoAsItWas) {
  // 4:2:0 blocks are 16 x 16: a quarter turn clockwise moves the cut bottom edge of 100 rows.
  const Bytes uneven = testfiles::JpegBytes(160, 100, testfiles::Gradient(160, 100), 90);
  // 96 rows are 6 whole blocks of 16, so this photo can be turned, and the refusals below come
  // from the failed write or the bad type.
  const Bytes even = testfiles::JpegBytes(160, 96, testfiles::Gradient(160, 96), 90);
  CTempFile file("win_uneven.jpg", uneven);
  EXPECT_FALSE(win::CImageCodec::LosslessJPGTransform(file.Wide().c_str(), 1));
  EXPECT_EQ(file.Read(), uneven);
  CTempFile good("win_even.jpg", even);
  for (int64_t failAfter : {int64_t(100), int64_t(5000)}) {
    // The writer fails after 100 bytes and then after 5000, and in both cases the photo must still
    // hold its old bytes: a partly written result may never take its place.
    CSafeFileWriter::FailAfterBytesForTest(failAfter);
    EXPECT_FALSE(win::CImageCodec::LosslessJPGTransform(good.Wide().c_str(), 1));
    // The limit is set on the class and not on one writer, so it is taken off before anything else
    // is saved.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(good.Read(), even);
  }
  for (unsigned type : {0u, 4u, 13u}) EXPECT_FALSE(win::CImageCodec::LosslessJPGTransform(good.Wide().c_str(), type));
  CTempFile png("win_turn.png", phototest::Fixture("small.png"));
  EXPECT_FALSE(win::CImageCodec::LosslessJPGTransform(png.Wide().c_str(), 1));
  EXPECT_EQ(good.Read(), even);
  // The same file turns at last, which shows that the earlier refusals did not lie in the photo.
  ASSERT_TRUE(win::CImageCodec::LosslessJPGTransform(good.Wide().c_str(), 1));
  CTarnholtImage8 turned;
  ASSERT_TRUE(CImageCodec::DecodeJpegMem(good.Read().data(), unsigned(good.Read().size()), &turned));
  EXPECT_EQ(turned.m_nWidth, 96u);
}
