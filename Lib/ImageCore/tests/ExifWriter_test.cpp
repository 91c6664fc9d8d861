/*
 * Builds small JPEG streams from marker segments and checks how a new EXIF block gets into them.
 * SpliceExifSegment first runs between two memory streams, so an expected result can be spelled
 * out of the same parts as its input. WriteExifSegment then does the job on a real file while
 * CSafeFileWriter is made to fail partway. That write budget stays in force until it is reset with
 * -1. The remaining tests work on libexif data in memory: directories, entry sizes, byte order and
 * removal.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libexif/exif-utils.h>

#include "ExifWriter.h"
#include "SafeFile.h"
#include "support/TestFiles.h"

namespace {

using namespace testfiles;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The length field is big-endian and counts its own two bytes but not the marker: the 65 payload
// bytes of kDQT give 67, so the segment starts FF DB 00 43.
Bytes Segment(unsigned char marker, const Bytes& payload) {
  const size_t length = payload.size() + 2;
  return Cat({{0xFF, marker, uint8_t(length >> 8), uint8_t(length)}, payload});
}

const Bytes kSOI = {0xFF, 0xD8};
const Bytes kAPP0 = Segment(0xE0, Text(std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)));
const Bytes kDQT = Segment(0xDB, Bytes(65, 1));
// XMP shares marker E1 with EXIF, so the start of the payload has to tell them apart. The explicit
// count keeps the zero byte in the middle, where a bare literal would end.
const Bytes kXMP = Segment(0xE1, Text(std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42)));
Bytes Exif(const std::string& body) { return Segment(0xE1, Cat({Text(std::string("Exif\0\0", 6)), Text(body)})); }
// The scan holds bytes that look like an EXIF segment; only the header is searched.
const Bytes kScan = Cat({Segment(0xDA, Bytes(6, 0)), {0x12, 0xFF, 0x00, 0xFF, 0xE1, 0x00, 0x08}, Text("Exif"),
                         {0, 0, 0x34, 0xFF, 0xD9}});

const Bytes kNewPayload = Text(std::string("Exif\0\0II*\0new block", 19));
const Bytes kNew = Segment(0xE1, kNewPayload);

// SpliceExifSegment on bytes in memory; false when it fails.
bool Splice(const Bytes& input, const Bytes& payload, Bytes* output) {
  Bytes copy = input;
  FILE* in = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
  if (!in) in = std::tmpfile();  // fmemopen refuses empty buffers
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  const bool spliced = SpliceExifSegment(in, payload.data(), payload.size(), out);
  std::fclose(in);
  // Closing the memory stream brings buffer and size up to date, so it must come before they are
  // read. The buffer is then the caller's to free.
  std::fclose(out);
  output->assign(buffer, buffer + size);
  std::free(buffer);
  return spliced;
}

// The first EXIF segment is swapped where it stands; without one, the new segment goes right
// behind the start marker, ahead of APP0. A second EXIF segment stays. A fill byte directly in
// front of the old segment goes with it, while those before APP0 remain. An APP1 with Exif but not
// its two zeros does not count as EXIF.
TEST(ExifWriterTest, TheExifSegmentIsReplacedOrInsertedAndEveryOtherByteKept) {
  const Bytes trailer = Cat({{0xFF, 0xD8}, Text("second frame")});
  struct Case {
    const char* name;
    Bytes input;
    Bytes expected;
  } cases[] = {
      {"after APP0", Cat({kSOI, kAPP0, Exif("old"), kDQT, kScan}), Cat({kSOI, kAPP0, kNew, kDQT, kScan})},
      {"none", Cat({kSOI, kAPP0, kDQT, kScan}), Cat({kSOI, kNew, kAPP0, kDQT, kScan})},
      {"XMP first", Cat({kSOI, kAPP0, kXMP, Exif("old"), kScan}), Cat({kSOI, kAPP0, kXMP, kNew, kScan})},
      {"XMP only", Cat({kSOI, kXMP, kScan}), Cat({kSOI, kNew, kXMP, kScan})},
      {"two EXIF", Cat({kSOI, Exif("a"), Exif("b"), kScan}), Cat({kSOI, kNew, Exif("b"), kScan})},
      {"fill bytes", Cat({kSOI, {0xFF, 0xFF}, kAPP0, {0xFF}, Exif("old"), kScan}),
       Cat({kSOI, {0xFF, 0xFF}, kAPP0, kNew, kScan})},
      // Stray bytes between segments, which libjpeg skips, stay where they are.
      {"stray byte after APP0", Cat({kSOI, kAPP0, {0x00}, Exif("old"), kScan}),
       Cat({kSOI, kAPP0, {0x00}, kNew, kScan})},
      {"stray bytes after the start", Cat({kSOI, {0x00, 0x17}, kAPP0, kScan}),
       Cat({kSOI, kNew, {0x00, 0x17}, kAPP0, kScan})},
      {"stuffed zero", Cat({kSOI, {0xFF, 0x00}, kScan}), Cat({kSOI, kNew, {0xFF, 0x00}, kScan})},
      {"restart marker", Cat({kSOI, {0xFF, 0xD3}, Exif("old"), kScan}), Cat({kSOI, {0xFF, 0xD3}, kNew, kScan})},
      {"no scan", Cat({kSOI, kAPP0, {0xFF, 0xD9}}), Cat({kSOI, kNew, kAPP0, {0xFF, 0xD9}})},
      {"data after the end", Cat({kSOI, Exif("old"), kScan, trailer}), Cat({kSOI, kNew, kScan, trailer})},
      {"short APP1", Cat({kSOI, Segment(0xE1, Text("Exif")), kScan}),
       Cat({kSOI, kNew, Segment(0xE1, Text("Exif")), kScan})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes output;
    ASSERT_TRUE(Splice(c.input, kNewPayload, &output));
    EXPECT_EQ(output, c.expected);
  }
}

TEST(ExifWriterTest, StreamsThatAreNoJpegOrEndTooEarlyAreRefused) {
  const Bytes cutAPP0(kAPP0.begin(), kAPP0.end() - 3);
  const Bytes exif = Exif("old");
  const Bytes cutExif(exif.begin(), exif.end() - 1);
  // The header must run on to a scan or an end marker: start plus APP0 is refused here, but passes
  // in the test above once FF D9 follows. A length of 1 cannot even cover the length field itself.
  // A second start marker is refused, although a restart marker is let through.
  struct Case {
    const char* name;
    Bytes input;
  } cases[] = {
      {"empty", {}},
      {"PNG", Text("\x89PNG\r\n\x1a\n")},
      {"start only", kSOI},
      {"ends inside a segment", Cat({kSOI, cutAPP0})},
      {"ends inside the EXIF segment", Cat({kSOI, cutExif})},
      {"ends before the scan", Cat({kSOI, kAPP0})},
      {"no marker at all", Cat({kSOI, Bytes(40, 0x00)})},
      {"length below 2", Cat({kSOI, {0xFF, 0xE0, 0x00, 0x01}, kScan})},
      {"second start", Cat({kSOI, kSOI, kScan})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes output;
    EXPECT_FALSE(Splice(c.input, kNewPayload, &output));
  }
}

TEST(ExifWriterTest, APayloadMustFitOneSegment) {
  const Bytes jpeg = Cat({kSOI, kAPP0, kScan});
  // The length field ends at 65535 and includes its own two bytes, which leaves 65533 for the
  // payload.
  Bytes largest(kMaxExifSegmentPayload, 'x'), output;
  ASSERT_TRUE(Splice(jpeg, largest, &output));
  EXPECT_EQ(output[2], 0xFF);
  EXPECT_EQ(output[3], 0xE1);
  EXPECT_EQ(output[4], 0xFF);
  EXPECT_EQ(output[5], 0xFF);
  EXPECT_EQ(output.size(), jpeg.size() + 4 + largest.size());
  largest.push_back('x');
  EXPECT_FALSE(Splice(jpeg, largest, &output));
}

// Names in the file's folder that start with its name: the file and any temporary sibling.
std::vector<std::string> Siblings(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
  std::vector<std::string> found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::strncmp(entry->d_name, name.c_str(), name.size()) == 0) found.push_back(entry->d_name);
    closedir(dir);
  }
  return found;
}

TEST(ExifWriterTest, AFailedWriteLeavesTheFileAsItWas) {
  const Bytes original = Cat({kSOI, kAPP0, Exif("old"), kDQT, kScan});
  const CTempFile file("splice.jpg", original);
  // The third budget ends inside the new segment, which takes bytes 20 to 42 of the output. The
  // last one still fails because the result is longer than the original: the new segment has 23
  // bytes against 13, so 138 bytes are needed and 128 allowed.
  for (int64_t budget : {int64_t(0), int64_t(3), int64_t(40), int64_t(original.size())}) {
    SCOPED_TRACE(budget);
    CSafeFileWriter::FailAfterBytesForTest(budget);
    // Not fatal, so the reset on the next line is reached even when this check fails.
    EXPECT_FALSE(WriteExifSegment(file.Path(), kNewPayload.data(), kNewPayload.size()));
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(file.Read(), original);
    EXPECT_EQ(Siblings(file.Path()).size(), 1u);
  }
  ASSERT_TRUE(WriteExifSegment(file.Path(), kNewPayload.data(), kNewPayload.size()));
  EXPECT_EQ(file.Read(), Cat({kSOI, kAPP0, kNew, kDQT, kScan}));
  EXPECT_EQ(Siblings(file.Path()).size(), 1u);

  // Siblings matches by prefix, so the existing file with its shorter name is not counted. An
  // empty list means the refused write created nothing.
  const std::string missing = file.Path() + ".missing";
  EXPECT_FALSE(WriteExifSegment(missing, kNewPayload.data(), kNewPayload.size()));
  EXPECT_TRUE(Siblings(missing).empty());
}

TEST(ExifWriterTest, TagsGoToTheirDirectories) {
  struct Case {
    unsigned tag;
    int ifd;
  } cases[] = {
      {EXIF_TAG_MAKE, EXIF_IFD_0},
      {EXIF_TAG_DATE_TIME, EXIF_IFD_0},
      {kExifTagKeywords, EXIF_IFD_0},
      {EXIF_TAG_COMPRESSION, EXIF_IFD_1},  // mandatory in IFD 0 only for some data types
      {EXIF_TAG_EXPOSURE_TIME, EXIF_IFD_EXIF},
      {EXIF_TAG_COLOR_SPACE, EXIF_IFD_EXIF},
      {EXIF_TAG_GPS_LATITUDE, EXIF_IFD_GPS},
      {EXIF_TAG_IMAGE_WIDTH, EXIF_IFD_COUNT},
      {0xC0DE, EXIF_IFD_COUNT},
  };
  for (const Case& c : cases) EXPECT_EQ(getExifIfdByTag(ExifTag(c.tag)), c.ifd) << std::hex << c.tag;
}

// Components equal size only in formats with one byte per component, so this suits ASCII entries.
// The stored bytes come back whole, terminator included.
std::string EntryText(ExifData* data, ExifTag tag) {
  ExifEntry* entry = exif_data_get_entry(data, tag);
  if (!entry) return "(none)";
  EXPECT_EQ(entry->components, entry->size);
  return std::string(reinterpret_cast<const char*>(entry->data), entry->size);
}

TEST(ExifWriterTest, ATextGetsAnEntryOfItsOwnSizeEvenOverAnOldOne) {
  ExifData* data = exif_data_new();
  // The texts grow, then shrink: with the terminator they take 6, 17, 2 and 5 bytes, the last
  // because its first letter needs two bytes in UTF-8.
  for (const wchar_t* text : {L"beach", L"beach sunset dog", L"x", L"\u00c5sa"}) {
    ASSERT_TRUE(SetPropertyItem(data, kExifTagKeywords, EXIF_FORMAT_ASCII, text, false, nullptr));
    const std::string utf8 = WideToUtf8(text);
    EXPECT_EQ(EntryText(data, kExifTagKeywords), std::string(utf8.c_str(), utf8.size() + 1));
    EXPECT_EQ(data->ifd[EXIF_IFD_0]->count, 1u);
  }
  // A tag the table places nowhere is not written.
  EXPECT_FALSE(SetPropertyItem(data, EXIF_TAG_IMAGE_WIDTH, EXIF_FORMAT_ASCII, L"10", false, nullptr));
  EXPECT_EQ(exif_data_get_entry(data, EXIF_TAG_IMAGE_WIDTH), nullptr);
  exif_data_unref(data);
}

TEST(ExifWriterTest, NumbersAreWrittenInTheBlocksByteOrder) {
  for (ExifByteOrder order : {EXIF_BYTE_ORDER_INTEL, EXIF_BYTE_ORDER_MOTOROLA}) {
    SCOPED_TRACE(order);
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, order);
    // The two bytes differ, so the order shows in memory: 34 12 for Intel, 12 34 for Motorola.
    const uint16_t iso = 0x1234;
    const int32_t bias[2] = {-2, 3};
    ASSERT_TRUE(SetPropertyItem(data, EXIF_TAG_ISO_SPEED_RATINGS, EXIF_FORMAT_SHORT, &iso, false, nullptr));
    ASSERT_TRUE(SetPropertyItem(data, EXIF_TAG_EXPOSURE_BIAS_VALUE, EXIF_FORMAT_SRATIONAL, bias, false, nullptr));
    ExifEntry* isoEntry = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_ISO_SPEED_RATINGS);
    ExifEntry* biasEntry = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_EXPOSURE_BIAS_VALUE);
    ASSERT_NE(isoEntry, nullptr);
    ASSERT_NE(biasEntry, nullptr);
    EXPECT_EQ(isoEntry->format, EXIF_FORMAT_SHORT);
    EXPECT_EQ(exif_get_short(isoEntry->data, order), 0x1234);
    EXPECT_EQ(isoEntry->data[0], order == EXIF_BYTE_ORDER_INTEL ? 0x34 : 0x12);
    const ExifSRational r = exif_get_srational(biasEntry->data, order);
    EXPECT_EQ(r.numerator, -2);
    EXPECT_EQ(r.denominator, 3);
    exif_data_unref(data);
  }
}

TEST(ExifWriterTest, RemovingATagEmptiesEveryDirectoryOfIt) {
  ExifData* data = exif_data_new();
  ASSERT_TRUE(SetPropertyItem(data, EXIF_TAG_MAKE, EXIF_FORMAT_ASCII, L"Canon", false, nullptr));
  ExifEntry* copy = exif_entry_new();
  exif_content_add_entry(data->ifd[EXIF_IFD_1], copy);
  // The entry must be in a directory by now: exif_entry_initialize does nothing for an entry
  // without a parent.
  exif_entry_initialize(copy, EXIF_TAG_MAKE);
  copy->tag = EXIF_TAG_MAKE;
  // The directory holds its own reference, so the entry lives on after this one is dropped.
  exif_entry_unref(copy);
  EXPECT_TRUE(exif_remove_tag(data, EXIF_TAG_MAKE));
  EXPECT_EQ(exif_data_get_entry(data, EXIF_TAG_MAKE), nullptr);
  EXPECT_FALSE(exif_remove_tag(data, EXIF_TAG_MAKE));
  exif_data_unref(data);
}

}  // namespace
