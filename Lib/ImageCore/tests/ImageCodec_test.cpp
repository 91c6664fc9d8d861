/*
 * Checks two classifiers side by side, CImageCodec::GetImageType and CTarnholtImage8::GetFileType,
 * which look at the same file name but answer from separate sets of constants. The last test
 * converts single pixels in place from RGB to hue, saturation and lightness and back again.
 */
#include "ImageCodec.h"

#include <gtest/gtest.h>

#include <string>

#include "TarnholtImage.h"

// The text after the last dot decides, in upper or lower case, and a trailing dot leaves nothing
// to match. Camera files have an image type but no codec format, so the two answers differ for CR2
// and BAY.
TEST(ImageCodecTest, ClassifiesNamesByExtension) {
  struct Case {
    const wchar_t* name;
    int imageType;
    int fileType;
  } cases[] = {
      {L"photo.JPEG", IMAGE_TYPE_JPEG, CXIMAGE_FORMAT_JPG},
      {L"C:\\dir\\photo.Jpg", IMAGE_TYPE_JPEG, CXIMAGE_FORMAT_JPG},
      {L"/a/b/photo.jpg", IMAGE_TYPE_JPEG, CXIMAGE_FORMAT_JPG},
      {L".jpg", IMAGE_TYPE_JPEG, CXIMAGE_FORMAT_JPG},
      {L"a.bmp", IMAGE_TYPE_BMP, CXIMAGE_FORMAT_BMP},
      {L"a.GIF", IMAGE_TYPE_GIF, CXIMAGE_FORMAT_GIF},
      {L"a.png", IMAGE_TYPE_PNG, CXIMAGE_FORMAT_PNG},
      {L"image.tif", IMAGE_TYPE_TIFF, CXIMAGE_FORMAT_TIF},
      {L"image.tiff", IMAGE_TYPE_TIFF, CXIMAGE_FORMAT_TIF},
      {L"a.tga", IMAGE_TYPE_TGA, CXIMAGE_FORMAT_TGA},
      {L"scan.pcx", IMAGE_TYPE_PCX, CXIMAGE_FORMAT_PCX},
      {L"IMG_0001.CR2", IMAGE_TYPE_RAW, CXIMAGE_FORMAT_UNKNOWN},
      {L"x.bay", IMAGE_TYPE_RAW, CXIMAGE_FORMAT_UNKNOWN},
      {L"a.ico", IMAGE_TYPE_UNKNOWN, CXIMAGE_FORMAT_UNKNOWN},
      {L"photo", IMAGE_TYPE_UNKNOWN, CXIMAGE_FORMAT_UNKNOWN},
      {L"photo.jpg.", IMAGE_TYPE_UNKNOWN, CXIMAGE_FORMAT_UNKNOWN},
      // A slash ends the image type's search; the codec format's search runs on into the
      // folder name and finds an "extension" with a slash in it.
      {L"/a.b/photo", IMAGE_TYPE_UNKNOWN, CXIMAGE_FORMAT_UNKNOWN},
      {L"/a.png/photo", IMAGE_TYPE_UNKNOWN, CXIMAGE_FORMAT_UNKNOWN},
      {L"C:\\a.png\\photo", IMAGE_TYPE_UNKNOWN, CXIMAGE_FORMAT_UNKNOWN},
      {L"", IMAGE_TYPE_UNKNOWN, CXIMAGE_FORMAT_UNKNOWN},
      {nullptr, IMAGE_TYPE_UNKNOWN, CXIMAGE_FORMAT_UNKNOWN},
  };
  for (const Case& c : cases) {
    // A wstring cannot be built from a null pointer, so the label gets a substitute while the
    // classifiers still receive the null.
    const std::wstring name = c.name ? c.name : L"(null)";
    EXPECT_EQ(CImageCodec::GetImageType(c.name), c.imageType) << name;
    EXPECT_EQ(CTarnholtImage8::GetFileType(c.name), c.fileType) << name;
  }
}

TEST(ImageCodecTest, EveryCameraExtensionIsRaw) {
  for (const wchar_t* ext : {L"raw", L"rw1", L"nef", L"nrw", L"cr2", L"crw", L"orf", L"mrw",
                             L"pef", L"ptx", L"dcr", L"erf", L"dng", L"srf", L"sr2", L"arw",
                             L"raf", L"rw2", L"bay", L"srw"}) {
    const std::wstring name = std::wstring(L"shot.") + ext;
    EXPECT_EQ(CImageCodec::GetImageType(name.c_str()), IMAGE_TYPE_RAW) << name;
  }
}

TEST(ImageCodecTest, OverlongNamesHaveNoType) {
  // The classifiers work in buffers of 2048 and 512 characters.
  auto named = [](size_t length) { return std::wstring(length - 4, L'a') + L".jpg"; };
  // The longest name accepted is two characters short of the buffer: 2046 of 2048 here and 510 of
  // 512 below.
  EXPECT_EQ(CImageCodec::GetImageType(named(2046).c_str()), IMAGE_TYPE_JPEG);
  EXPECT_EQ(CImageCodec::GetImageType(named(2047).c_str()), IMAGE_TYPE_UNKNOWN);
  EXPECT_EQ(CTarnholtImage8::GetFileType(named(510).c_str()), CXIMAGE_FORMAT_JPG);
  EXPECT_EQ(CTarnholtImage8::GetFileType(named(511).c_str()), CXIMAGE_FORMAT_UNKNOWN);
}

TEST(ImageCodecTest, HueSaturationLightnessOnAByteScale) {
  struct Case {
    // The hsl pixel carries hue, saturation and lightness in r, g and b. For (200, 150, 100),
    // lightness is the midpoint 150, saturation is 100 * 255 / (510 - 300) = 121, and the hue of
    // 30 degrees becomes 30 * 255 / 360 = 21. Greys have saturation 0 and come out with hue 170,
    // the same as blue. Alpha stays 9 both ways.
    CPixel8 rgb, hsl;
  } cases[] = {
      {CPixel8(255, 0, 0, 9), CPixel8(0, 255, 128, 9)},     {CPixel8(0, 255, 0, 9), CPixel8(85, 255, 128, 9)},
      {CPixel8(0, 0, 255, 9), CPixel8(170, 255, 128, 9)},   {CPixel8(255, 0, 255, 9), CPixel8(214, 255, 128, 9)},
      {CPixel8(128, 128, 128, 9), CPixel8(170, 0, 128, 9)}, {CPixel8(0, 0, 0, 9), CPixel8(170, 0, 0, 9)},
      {CPixel8(255, 255, 255, 9), CPixel8(170, 0, 255, 9)}, {CPixel8(200, 150, 100, 9), CPixel8(21, 121, 150, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rgb.r) + "," + std::to_string(c.rgb.g) + "," + std::to_string(c.rgb.b));
    CPixel8 p = c.rgb;
    CImageCodec::RGB2HSB8(&p, 1);
    EXPECT_EQ(p, c.hsl);
    // The way back reads hue 255 as the full circle, so hues far round come back a little off.
    CImageCodec::HSB2RGB8(&p, 1);
    EXPECT_NEAR(p.r, c.rgb.r, 10);
    EXPECT_NEAR(p.g, c.rgb.g, 10);
    EXPECT_NEAR(p.b, c.rgb.b, 10);
    EXPECT_EQ(p.a, 9);
  }
}
