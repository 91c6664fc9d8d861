/*
 * Checks the conversions between CTarnholtImage8 and wxImage in both directions, with and without
 * alpha, and their refusal of empty input. The last test looks at wxWidgets itself: it puts an
 * EXIF orientation into a JPEG made in memory and expects the toolkit to load it unturned.
 */
#include "ImageCoreWx.h"

#include <gtest/gtest.h>

#include <wx/mstream.h>

#include <cstdlib>
#include <vector>

#include "CxFile.h"
#include "CxImage.h"

namespace {
// The sides differ so that swapped axes show, and alpha runs from 1 to 71, never 255, so that a
// lost alpha channel shows too.
void MakePicture(CTarnholtImage8& image) {
  ASSERT_TRUE(image.Create(5, 3));
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i)
    image.m_pBuffer[i] =
        CPixel8(uint8_t(i * 11), uint8_t(i * 23), uint8_t(i * 37), uint8_t(i * 5 + 1));
}
}  // namespace

TEST(ImageCoreWxTest, ConversionsRoundTrip) {
  CTarnholtImage8 source;
  MakePicture(source);
  for (bool withAlpha : {true, false}) {
    wxImage image;
    ASSERT_TRUE(ConvertToImage(source, image, withAlpha));
    EXPECT_EQ(image.HasAlpha(), withAlpha);
    EXPECT_EQ(image.GetRed(4, 0), source.GetPixel(4, 0).r);
    EXPECT_EQ(image.GetBlue(0, 2), source.GetPixel(0, 2).b);
    CTarnholtImage8 back;
    ASSERT_TRUE(GetFromImage(back, &image));
    ASSERT_EQ(back.m_nWidth, 5u);
    ASSERT_EQ(back.m_nHeight, 3u);
    for (uint32_t i = 0; i < source.m_nTotalPixel; ++i) {
      CPixel8 expected = source.m_pBuffer[i];
      // Without an alpha plane the way back fills in 255.
      if (!withAlpha) expected.a = 255;
      EXPECT_EQ(back.m_pBuffer[i], expected) << i;
    }
  }
}

TEST(ImageCoreWxTest, NothingToConvertFails) {
  CTarnholtImage8 empty, target;
  wxImage image;
  EXPECT_FALSE(ConvertToImage(empty, image, true));
  EXPECT_FALSE(GetFromImage(target, nullptr));
  EXPECT_FALSE(GetFromImage(target, &image));
  EXPECT_EQ(target.m_pBuffer, nullptr);
}

// The program reads pictures in their stored orientation and applies the EXIF orientation
// itself, so the toolkit's JPEG reader must not turn them.
TEST(ImageCoreWxTest, ToolkitJpegReaderKeepsTheStoredOrientation) {
  CxImage codec;
  ASSERT_TRUE(codec.Create(16, 8, 24));
  CxMemFile file;
  ASSERT_TRUE(codec.Encode(&file, CXIMAGE_FORMAT_JPG));
  size_t length = 0;
  uint8_t* data = file.Detach(&length);
  std::vector<uint8_t> jpeg(data, data + length);
  // Detach hands the buffer over to the caller, so it is freed here once copied.
  std::free(data);
  // An EXIF block whose orientation (tag 0x0112) is 6: "turn 90 degrees clockwise".
  const std::vector<uint8_t> app1 = {
      0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
      1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  // The segment belongs right after the two-byte start marker. Its length field is 34: the 36
  // bytes less the two of its own marker.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());

  if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
  wxMemoryInputStream stream(jpeg.data(), jpeg.size());
  wxImage image;
  ASSERT_TRUE(image.LoadFile(stream, wxBITMAP_TYPE_JPEG));
  // A reader that applied the orientation would give 8 x 16.
  EXPECT_EQ(image.GetWidth(), 16);
  EXPECT_EQ(image.GetHeight(), 8);
}
