// The imaging layer: what it opens, the EXIF block as property items in both byte orders, and
// saves that change the EXIF segment alone.
#include <gtest/gtest.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <cstring>

#include "PlatformImage.h"
#include "SafeFile.h"
#include "TarnholtImage.h"
#include "support/PhotoTestSupport.h"

using namespace win;
using phototest::Bytes;
using phototest::Fixture;
using testfiles::CTempFile;

namespace {

std::unique_ptr<CPlatformBitmap> Open(const Bytes& bytes) {
  return CPlatformBitmap::FromStream(bytes.data(), bytes.size());
}

// A missing item fails the test under its hexadecimal id but does not stop it; the caller then
// gets the item as it stands.
PropertyItem Item(const CPlatformBitmap& bitmap, uint32_t id) {
  PropertyItem item;
  EXPECT_TRUE(bitmap.GetPropertyItem(id, 65535, &item)) << std::hex << id;
  return item;
}

// A camera photo: orientation, pixel dimensions, make and a 160 x 120 thumbnail.
Bytes CameraJpeg(uint32_t w, uint32_t h, ExifByteOrder order) {
  ExifData* exif =
      testfiles::ExifWithThumbnail(testfiles::JpegBytes(160, 120, testfiles::Gradient(160, 120), 90), order);
  const CTempFile file = testfiles::JpegFileWithExif("platform_camera.jpg",
                                                     testfiles::JpegBytes(w, h, testfiles::Gradient(w, h), 90), exif);
  // The EXIF data is released once the file has been made from it, and the bytes are read back
  // while the temporary file object still lives.
  exif_data_unref(exif);
  return file.Read();
}

}  // namespace

// A width of 0 in the table means that the fixture's size is not checked, just that it opens and
// its pixels can be had.
TEST(PlatformBitmap, OpensWhatThePlatformReadsAndNothingElse) {
  struct Case {
    const char* fixture;
    bool opens;
    uint32_t width, height;
  } cases[] = {{"exif_le.jpg", true, 24, 16},
               {"small.png", true, 0, 0},
               {"small.bmp", true, 0, 0},
               {"small.tga", false, 0, 0},
               {"broken.png", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::unique_ptr<CPlatformBitmap> bitmap = Open(Fixture(c.fixture));
    ASSERT_EQ(bitmap != nullptr, c.opens);
    if (!bitmap) continue;
    if (c.width) {
      EXPECT_EQ(bitmap->GetWidth(), c.width);
      EXPECT_EQ(bitmap->GetHeight(), c.height);
    }
    // Opening is not enough: the pixels must decode too, at the width the bitmap reports.
    CTarnholtImage8 image;
    EXPECT_TRUE(bitmap->LockBits(&image));
    EXPECT_EQ(image.m_nWidth, bitmap->GetWidth());
  }
  // PCX has a signature, yet the platform does not read it.
  const Bytes pcx = {0x0A, 5, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Open(pcx), nullptr);
  EXPECT_EQ(CPlatformBitmap::FromFile(L"/nonexistent/photo.jpg"), nullptr);
  EXPECT_NE(FindEncoder(L"image/jpeg"), nullptr);
  EXPECT_EQ(FindEncoder(L"image/gif"), nullptr);
}

// The same photo is built once in each byte order, and the same little-endian bytes are expected
// from both, so a reader that passed the block's bytes through unchanged would fail on "MM".
TEST(PlatformBitmap, PropertyItemsAreLittleEndianWhateverTheFileOrder) {
  for (ExifByteOrder order : {EXIF_BYTE_ORDER_INTEL, EXIF_BYTE_ORDER_MOTOROLA}) {
    SCOPED_TRACE(order == EXIF_BYTE_ORDER_INTEL ? "II" : "MM");
    const std::unique_ptr<CPlatformBitmap> bitmap = Open(CameraJpeg(160, 96, order));
    ASSERT_NE(bitmap, nullptr);
    const std::vector<uint32_t> ids = bitmap->GetPropertyIdList();
    // The thumbnail's data closes the id list.
    EXPECT_EQ(ids.back(), PropertyTagThumbnailData);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), PropertyTagOrientation), 1);
    const PropertyItem orientation = Item(*bitmap, PropertyTagOrientation);
    EXPECT_EQ(orientation.type, EXIF_FORMAT_SHORT);
    // Orientation 6 as a 16-bit value, low byte first.
    EXPECT_EQ(orientation.value, (Bytes{6, 0}));
    // 0x0FA0 is 4000, while the picture itself is 160 wide: the item must come from the EXIF block
    // and not from the decoded size.
    EXPECT_EQ(Item(*bitmap, EXIF_TAG_PIXEL_X_DIMENSION).value, (Bytes{0xA0, 0x0F, 0, 0}));
    // A text item keeps its terminating zero, so the seven letters make 8 bytes. That is why a
    // buffer of 7 is refused further down.
    EXPECT_EQ(Item(*bitmap, EXIF_TAG_MAKE).value, (Bytes{'V', 'e', 'l', 'm', 'o', 'r', 'a', 0}));
    const PropertyItem thumb = Item(*bitmap, PropertyTagThumbnailData);
    EXPECT_EQ(thumb.type, EXIF_FORMAT_BYTE);
    // 0xFF 0xD8 is the marker that begins a JPEG stream, so the item holds the thumbnail as a JPEG
    // file of its own.
    EXPECT_EQ(Bytes(thumb.value.begin(), thumb.value.begin() + 2), (Bytes{0xFF, 0xD8}));
    CTarnholtImage8 small;
    // The longer side is brought to 120 and the shape kept: 160 x 120 scaled by 3/4 is 120 x 90.
    ASSERT_TRUE(bitmap->GetThumbnailImage(120, &small));
    EXPECT_EQ(small.m_nWidth, 120u);
    EXPECT_EQ(small.m_nHeight, 90u);
    // The buffer must hold the whole value.
    PropertyItem item;
    EXPECT_FALSE(bitmap->GetPropertyItem(EXIF_TAG_MAKE, 7, &item));
    // An id that the block does not hold fails however large the buffer is.
    EXPECT_FALSE(bitmap->GetPropertyItem(0x9999, 65535, &item));
  }
}

class PlatformBitmapSave : public phototest::PhotoTest {};

// One bitmap goes through an unchanged save, a set of edits, a save made to fail and a save that
// works, in each byte order. The edits stay in the bitmap across the failed save, so the last save
// must write them without their being set again. The refused rational value has 12 bytes, one and
// a half components of 8.
TEST_F(PlatformBitmapSave, RewritesTheExifSegmentAndNothingElse) {
  for (ExifByteOrder order : {EXIF_BYTE_ORDER_INTEL, EXIF_BYTE_ORDER_MOTOROLA}) {
    SCOPED_TRACE(order == EXIF_BYTE_ORDER_INTEL ? "II" : "MM");
    const Bytes original = CameraJpeg(160, 96, order);
    CTempFile file("platform_save.jpg", original);
    std::unique_ptr<CPlatformBitmap> bitmap = CPlatformBitmap::FromFile(file.Wide().c_str());
    ASSERT_NE(bitmap, nullptr);
    // Unchanged items: the file is written as it was.
    ASSERT_TRUE(bitmap->Save(file.Wide().c_str(), FindEncoder(L"image/jpeg")));
    EXPECT_EQ(file.Read(), original);

    // 800 is 0x0320, handed over low byte first as 0x20, 0x03; the saved file must give back the
    // same two bytes in either order.
    const uint16_t iso = 800;
    ASSERT_TRUE(
        bitmap->SetPropertyItem({EXIF_TAG_ISO_SPEED_RATINGS, EXIF_FORMAT_SHORT, {uint8_t(iso), uint8_t(iso >> 8)}}));
    ASSERT_TRUE(bitmap->SetPropertyItem({0xCF61, EXIF_FORMAT_ASCII, {'s', 'e', 'a', 0}}));
    EXPECT_TRUE(bitmap->RemovePropertyItem(EXIF_TAG_MAKE));
    // The first removal took the item away, so a second finds nothing and says so.
    EXPECT_FALSE(bitmap->RemovePropertyItem(EXIF_TAG_MAKE));
    EXPECT_TRUE(bitmap->RemovePropertyItem(PropertyTagThumbnailData));
    // A value that is no whole number of its type's components.
    EXPECT_FALSE(bitmap->SetPropertyItem({EXIF_TAG_FNUMBER, EXIF_FORMAT_RATIONAL, Bytes(12, 1)}));

    // A failed write leaves the file as it was.
    CSafeFileWriter::FailAfterBytesForTest(100);
    EXPECT_FALSE(bitmap->Save(file.Wide().c_str(), FindEncoder(L"image/jpeg")));
    // -1 lifts the forced failure; without it the save below would be cut short too.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(file.Read(), original);

    ASSERT_TRUE(bitmap->Save(file.Wide().c_str(), FindEncoder(L"image/jpeg")));
    const Bytes saved = file.Read();
    // Equal DCT coefficients show that the compressed picture was carried over; decoding and
    // encoding it again could change them.
    EXPECT_EQ(phototest::DctCoefficients(saved), phototest::DctCoefficients(original));
    const std::unique_ptr<CPlatformBitmap> again = Open(saved);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Item(*again, EXIF_TAG_ISO_SPEED_RATINGS).value, (Bytes{0x20, 0x03}));
    EXPECT_EQ(Item(*again, 0xCF61).value, (Bytes{'s', 'e', 'a', 0}));
    // An item that no edit touched must come through the rewritten block with its value.
    EXPECT_EQ(Item(*again, PropertyTagOrientation).value, (Bytes{6, 0}));
    // A size of 0 is how an absent item shows, here for the two that were removed.
    EXPECT_EQ(again->GetPropertyItemSize(EXIF_TAG_MAKE), 0u);
    EXPECT_EQ(again->GetPropertyItemSize(PropertyTagThumbnailData), 0u);
    // libexif reads the saved block on its own, as a check that does not lean on the bitmap's own
    // reader: the block must keep the byte order it came with.
    ExifData* exif = exif_data_new_from_data(saved.data(), unsigned(saved.size()));
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(exif_data_get_byte_order(exif), order);
    exif_data_unref(exif);
  }
  // Pixels are never encoded again, so a picture that is not a JPEG is not saved as one.
  CTempFile png("platform_save.png", Fixture("small.png"));
  const std::unique_ptr<CPlatformBitmap> bitmap = CPlatformBitmap::FromFile(png.Wide().c_str());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_FALSE(bitmap->Save(png.Wide().c_str(), FindEncoder(L"image/jpeg")));
  // The refused save must not have touched the file either.
  EXPECT_EQ(png.Read(), Fixture("small.png"));
}

// Damaged or missing EXIF must not keep the picture from opening. Whatever ids are then listed
// must be consistent: each one can be read, and its value is as long as the size reported for it.
TEST(PlatformBitmap, HostileBlocksAreReadWithoutOverrun) {
  for (const char* name : {"loop_exif.jpg", "truncated_exif.jpg", "bad_exif.jpg", "stray_byte.jpg", "no_exif.jpg"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<CPlatformBitmap> bitmap = Open(Fixture(name));
    ASSERT_NE(bitmap, nullptr);
    for (uint32_t id : bitmap->GetPropertyIdList()) {
      PropertyItem item;
      // The limit of 1 MiB is generous, so that a failure here points to the item and not to a
      // short buffer.
      ASSERT_TRUE(bitmap->GetPropertyItem(id, 1u << 20, &item));
      EXPECT_EQ(item.value.size(), bitmap->GetPropertyItemSize(id));
    }
  }
}
