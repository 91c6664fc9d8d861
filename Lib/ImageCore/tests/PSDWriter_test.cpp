/*
 * Saves small 16-bit images as PSD and compares the files with independent expectations. Fill
 * makes a repeatable image, Dithered reduces it to the 8-bit pixels the file should hold, and
 * ExpectedFile lays those out as bytes. The remaining tests check that saving leaves the source
 * pixels alone, that a failed save keeps the old file, and that ImageMagick decodes the same
 * pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PSDWriter.h"
#include "SafeFile.h"
#include "support/TestFiles.h"

using testfiles::Bytes;
using testfiles::CTempFile;

namespace {

void Fill(CTarnholtImage16& image, uint32_t w, uint32_t h) {
  // A fatal assertion returns only from Fill, not from the calling test, and compiles only in a
  // function returning void.
  ASSERT_TRUE(image.Create(w, h));
  // The values wrap at 16 bits; they only have to be varied and repeatable. Pixels 0, 3, 6 and so
  // on get alpha 0 but keep their colour.
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i)
    image.m_pBuffer[i] = CPixel16(uint16_t(1000 + 7919 * i), uint16_t(30000 + 4001 * i), uint16_t(60000 - 3011 * i),
                                  uint16_t(i % 3 == 0 ? 0 : 20000 + 9001 * i));
}

Bytes Dithered(const CTarnholtImage16& image, CTarnholtImage8& out) {
  EXPECT_TRUE(image.DitherTo8Bit(&out, 1));
  Bytes rgba;
  for (uint32_t i = 0; i < out.m_nTotalPixel; ++i) {
    const CPixel8& p = out.m_pBuffer[i];
    rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
  }
  return rgba;
}

Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// The whole file for a tiny image, byte by byte from the format's layout.
Bytes ExpectedFile(const CTarnholtImage8& p8) {
  // One layer channel's bytes: a 2-byte compression word plus n samples, rounded up to even. n = 1
  // and n = 2 both give 4, n = 3 gives 6.
  const uint32_t n = p8.m_nTotalPixel, s = (n + 3) & ~1u;
  Bytes f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 4};
  auto add = [&f](const Bytes& b) { f.insert(f.end(), b.begin(), b.end()); };
  add(Be32(p8.m_nHeight));
  add(Be32(p8.m_nWidth));
  add({0, 8, 0, 3});
  add(Be32(0));
  add(Be32(0));
  add(Be32(128 + 4 * s));
  // 120 is the layer count 2, rectangle 16, channel count 2, channel entries 4 x 6, blend fields
  // 12, extra length 4 and extra data 60. The section length before it also covers this field and
  // the global mask length, hence 128.
  add(Be32(120 + 4 * s));
  add({0xFF, 0xFF});
  add(Be32(0));
  add(Be32(0));
  add(Be32(p8.m_nHeight));
  add(Be32(p8.m_nWidth));
  add({0, 4});
  for (uint16_t id : {0xFFFF, 0, 1, 2}) {
    add({uint8_t(id >> 8), uint8_t(id)});
    add(Be32(s));
  }
  add({'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0x20, 0});
  // 4 for the empty mask, 4 + 40 for the blending ranges, 12 for the padded name.
  add(Be32(60));
  add(Be32(0));
  add(Be32(40));
  for (int r = 0; r < 10; ++r) add({0, 0, 0xFF, 0xFF});
  add({5, 'L', 'a', 'y', 'e', 'r', 0, 0, 0, 0, 0, 0});
  auto channel = [&p8](int k, uint32_t i) {
    const CPixel8& p = p8.m_pBuffer[i];
    return k == 0 ? p.a : k == 1 ? p.r : k == 2 ? p.g : p.b;
  };
  for (int k = 0; k < 4; ++k) {
    add({0, 0});
    for (uint32_t i = 0; i < n; ++i) f.push_back(channel(k, i));
    if (n % 2) f.push_back(0);
  }
  add(Be32(0));
  add({0, 0});
  // The merged image has alpha last, not first as in the layer, and one compression word for the
  // four channels with no padding.
  for (int k : {1, 2, 3, 0})
    for (uint32_t i = 0; i < n; ++i) f.push_back(channel(k, i));
  return f;
}

}  // namespace

TEST(PSDWriter, TinyImagesHaveTheExactLayout) {
  struct Case {
    uint32_t w, h;
    size_t fileSize;
  };
  // The sizes are 168 + 4s + 4n; for three pixels 168 + 24 + 12 = 204.
  for (const Case& c : {Case{1, 1, 188}, Case{2, 1, 192}, Case{3, 1, 204}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    CTarnholtImage16 image;
    Fill(image, c.w, c.h);
    CTarnholtImage8 p8;
    Dithered(image, p8);
    CTempFile file("tiny.psd", {});
    ASSERT_TRUE(CPSDLayerSave().Save(file.Wide().c_str(), &image));
    const Bytes written = file.Read();
    EXPECT_EQ(written.size(), c.fileSize);
    EXPECT_EQ(written, ExpectedFile(p8));
  }
}

TEST(PSDWriter, LeavesTheCallersImageAsItWas) {
  CTarnholtImage16 image, before;
  Fill(image, 5, 4);
  ASSERT_TRUE(before.DuplicateFrom(&image));
  CTempFile file("keep.psd", {});
  ASSERT_TRUE(CPSDLayerSave().Save(file.Wide().c_str(), &image));
  EXPECT_EQ(0, std::memcmp(image.m_pBuffer, before.m_pBuffer, image.m_nBufferSize));
}

TEST(PSDWriter, FailuresKeepTheExistingFile) {
  CTarnholtImage16 image;
  Fill(image, 4, 4);
  const Bytes old = {'o', 'l', 'd'};
  {
    CTempFile file("full.psd", old);
    // The 4 x 4 file would take 304 bytes, so the write breaks off partway.
    CSafeFileWriter::FailAfterBytesForTest(100);
    EXPECT_FALSE(CPSDLayerSave().Save(file.Wide().c_str(), &image));
    // The limit belongs to the class, not to one writer, and would reach later saves.
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(file.Read(), old);
  }
  {
    CTempFile file("empty.psd", old);
    CTarnholtImage16 empty;
    EXPECT_FALSE(CPSDLayerSave().Save(file.Wide().c_str(), &empty));
    EXPECT_EQ(file.Read(), old);
  }
  EXPECT_FALSE(CPSDLayerSave().Save(L"/nonexistent-folder/x.psd", &image));
}

TEST(PSDWriter, ImageMagickReadsTheLayerAndTheMergedImage) {
  if (!testfiles::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  CTarnholtImage16 image;
  // 35 samples per channel is odd, so the reader also has to step over the layer's pad bytes.
  Fill(image, 7, 5);
  for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) image.m_pBuffer[i].a = 65535;  // no premultiplying doubts
  CTarnholtImage8 p8;
  const Bytes expected = Dithered(image, p8);
  CTempFile file("magick.psd", {});
  ASSERT_TRUE(CPSDLayerSave().Save(file.Wide().c_str(), &image));
  for (int frame : {0, 1}) {
    SCOPED_TRACE(frame);
    CTempFile out("magick.rgba", {});
    const std::string command =
        "convert '" + file.Path() + "[" + std::to_string(frame) + "]' -depth 8 'rgba:" + out.Path() + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    EXPECT_EQ(out.Read(), expected);
  }
}
