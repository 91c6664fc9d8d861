/*
 * Checks the writing side of CMetaData against real files: a whole new block from the record, an
 * update of chosen fields, keyword changes and the transfer of a complete block into another JPEG
 * or a TIFF. The usual path is to copy a fixture to a temporary file, write to it, then read it
 * back with a fresh CMetaData and compare with what was read before the write. WithoutExifSegment,
 * ItemDump and the exiftool helpers narrow that comparison to the part of the file that may or may
 * not change. CSafeFileWriter's failure switch outlives a single call, so tests that arm it have
 * to turn it off again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <libexif/exif-data.h>

#include "ExifWriter.h"
#include "MetaData.h"
#include "SafeFile.h"
#include "TarnholtImage.h"
#include "support/TestFiles.h"

// Fixtures: tools/fixtures/make_metadata_fixtures.py (JPEGs) and make_raw_fixtures.py (DNG).
// exif_le.jpg and exif_be.jpg hold every mapped tag, GPS, orientation 6, a Nikon maker note, a
// thumbnail and the keywords "beach sunset"; nikon_iso.jpg has its ISO speed only in a
// big-endian maker note; adobe_rgb.jpg is marked Adobe RGB; no_exif.jpg has no APP1.
namespace {

using namespace testfiles;

// An unset string and an empty one come out differently, so comparing two results also compares
// whether the field was set.
std::string Text(const VAR_STR& s) { return s.m_pStr ? WideToUtf8(s.m_pStr) : "(unset)"; }

// The JPEG with its first EXIF segment cut out: what a rewrite of the block must keep.
Bytes WithoutExifSegment(const Bytes& jpeg) {
  // Starts behind the two-byte start-of-image marker and stops at start of scan (0xDA), since
  // compressed data follows there and no longer has a length to step by.
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA;) {
    // The big-endian length counts its own two bytes but not the marker: a segment at 2 with
    // length 16 ends at 20.
    const size_t end = at + 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    // APP1 also carries other data such as XMP, so the marker alone is not enough and the
    // identifier has to match too.
    if (jpeg[at + 1] == 0xE1 && end <= jpeg.size() && std::equal(jpeg.begin() + at + 4, jpeg.begin() + at + 10, "Exif\0\0")) {
      Bytes out(jpeg.begin(), jpeg.begin() + at);
      out.insert(out.end(), jpeg.begin() + end, jpeg.end());
      return out;
    }
    at = end;
  }
  // Without an EXIF segment the input comes back whole, so a file that gains its first block can
  // be compared with its old self.
  return jpeg;
}

// The EXIF tags exiftool finds, as "[group] name".
std::set<std::string> ExifToolTags(const std::string& path) {
  std::set<std::string> tags;
  // The -u switch matters: the keyword tag has no name in exiftool's output here and is listed by
  // number, as Exif_0xcf61.
  for (const std::string& line : OutputLines("exiftool -EXIF:All -a -u -G1 -s -n '" + path + "'")) {
    std::istringstream fields(line);
    std::string group, name;
    if (fields >> group >> name) tags.insert(group + " " + name);
  }
  return tags;
}

// Tag, size and bytes of every item: what a reader of the file sees of its block.
std::vector<std::string> ItemDump(const CMetaData& meta) {
  // Items keep the order of m_rgpItems, so two equal dumps also mean the same order. The size
  // shows only as the length of the string.
  std::vector<std::string> dump;
  for (const MetaDataItemPtr& item : meta.m_rgpItems)
    dump.push_back(std::to_string(item->m_nTag) + ":" +
                   std::string(reinterpret_cast<const char*>(item->GetData()), item->m_nSize));
  return dump;
}

// Returns the first match, or null if there is none. The item still belongs to meta, so the
// pointer must not outlive it.
const CMetaDataItem* FindItem(const CMetaData& meta, uint32_t tag) {
  for (const MetaDataItemPtr& item : meta.m_rgpItems)
    if (item->m_nTag == tag) return item.get();
  return nullptr;
}

// (directory, tag) of every entry of a block.
std::set<std::pair<int, unsigned>> Entries(ExifData* data) {
  // The directory is part of the key because the same tag number may stand in more than one, for
  // example in the main image's and the thumbnail's. A directory pointer may be null and is then
  // passed over.
  std::set<std::pair<int, unsigned>> entries;
  for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd)
    for (unsigned i = 0; data->ifd[ifd] && i < data->ifd[ifd]->count; ++i)
      entries.insert({ifd, unsigned(data->ifd[ifd]->entries[i]->tag)});
  return entries;
}

TEST(MetaDataWriteTest, TheBlockHoldsTheSetFieldsAndTheColourSpace) {
  CMetaData::EXIF_INFO exposureOnly;
  // One field is set and two entries are expected: the colour space goes in even though the record
  // does not hold it.
  exposureOnly.m_ExposureTime = RATIONAL{1, 250};
  ExifData* block = exif_data_new();
  ASSERT_TRUE(CMetaData::SetExifToImage(&exposureOnly, block));
  EXPECT_EQ(Entries(block), (std::set<std::pair<int, unsigned>>{{EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME},
                                                                 {EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE}}));
  // A newly made block is little-endian; an update of an existing block keeps that block's order
  // instead, as AddTagToFileKeepsTheBlockAsStored checks.
  EXPECT_EQ(exif_data_get_byte_order(block), EXIF_BYTE_ORDER_INTEL);
  exif_data_unref(block);

  CMetaData full(0, 0);
  ASSERT_TRUE(full.FromFile(Data("exif_be.jpg").c_str()));
  block = exif_data_new();
  ASSERT_TRUE(CMetaData::SetExifToImage(&full.m_ExifInfo, block));
  // The source file also has GPS, an orientation, a maker note and a thumbnail. None of them is
  // expected here, because the block is made from the record alone.
  const std::set<std::pair<int, unsigned>> expected = {
      {EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION},    {EXIF_IFD_0, EXIF_TAG_MAKE},
      {EXIF_IFD_0, EXIF_TAG_MODEL},                {EXIF_IFD_0, EXIF_TAG_SOFTWARE},
      {EXIF_IFD_0, EXIF_TAG_DATE_TIME},            {EXIF_IFD_0, EXIF_TAG_ARTIST},
      {EXIF_IFD_0, EXIF_TAG_COPYRIGHT},            {EXIF_IFD_0, kExifTagKeywords},
      {EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME},     {EXIF_IFD_EXIF, EXIF_TAG_FNUMBER},
      {EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_PROGRAM},  {EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS},
      {EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL}, {EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED},
      {EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_BIAS_VALUE}, {EXIF_IFD_EXIF, EXIF_TAG_SUBJECT_DISTANCE},
      {EXIF_IFD_EXIF, EXIF_TAG_METERING_MODE},     {EXIF_IFD_EXIF, EXIF_TAG_FLASH},
      {EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH},      {EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE},
  };
  EXPECT_EQ(Entries(block), expected);

  // What the block says reads back as the record it came from.
  unsigned char* bytes = nullptr;
  // libexif allocates the buffer and hands it over, so it survives the release of the block and
  // has to be freed here. That happens before the comparisons, so the record read back must not
  // depend on it.
  unsigned int size = 0;
  exif_data_save_data(block, &bytes, &size);
  exif_data_unref(block);
  CMetaData back(0, 0);
  ASSERT_TRUE(back.FromExifBlock(bytes, size));
  std::free(bytes);
  const CMetaData::EXIF_INFO& a = full.m_ExifInfo;
  const CMetaData::EXIF_INFO& b = back.m_ExifInfo;
  for (auto field : {&CMetaData::EXIF_INFO::m_strDescription, &CMetaData::EXIF_INFO::m_strMake,
                     &CMetaData::EXIF_INFO::m_strModel, &CMetaData::EXIF_INFO::m_strSoftware,
                     &CMetaData::EXIF_INFO::m_strArtist, &CMetaData::EXIF_INFO::m_strCopyright,
                     &CMetaData::EXIF_INFO::m_strTags})
    EXPECT_EQ(Text(b.*field), Text(a.*field));
  // Numerator and denominator are compared apart, so a fraction that was reduced or scaled, such
  // as 1/200 turned into 2/400, counts as a change.
  for (auto field : {&CMetaData::EXIF_INFO::m_FNumber, &CMetaData::EXIF_INFO::m_ExposureTime,
                     &CMetaData::EXIF_INFO::m_ExposureBias, &CMetaData::EXIF_INFO::m_SubjectDistance,
                     &CMetaData::EXIF_INFO::m_FocalLength}) {
    EXPECT_EQ((b.*field).numerator, (a.*field).numerator);
    EXPECT_EQ((b.*field).denominator, (a.*field).denominator);
  }
  for (auto field : {&CMetaData::EXIF_INFO::m_nExposureProgram, &CMetaData::EXIF_INFO::m_nISO,
                     &CMetaData::EXIF_INFO::m_nMeteringMode, &CMetaData::EXIF_INFO::m_nFlash})
    EXPECT_EQ((b.*field).value, (a.*field).value);
  for (auto field : {&CMetaData::EXIF_INFO::m_timeModify, &CMetaData::EXIF_INFO::m_timeTaken,
                     &CMetaData::EXIF_INFO::m_timeDigitized}) {
    EXPECT_EQ((b.*field).wYear, (a.*field).wYear);
    EXPECT_EQ((b.*field).wDay, (a.*field).wDay);
    EXPECT_EQ((b.*field).wSecond, (a.*field).wSecond);
  }
  EXPECT_EQ(b.m_nColorSpace.value, 1);
  // The non-ASCII artist went in as UTF-8 and its byte length.
  const CMetaDataItem* artist = FindItem(back, EXIF_TAG_ARTIST);
  ASSERT_NE(artist, nullptr);
  // The nine characters take eleven bytes in UTF-8, as two of them need two bytes, and the
  // terminating NUL makes twelve. A size counted in characters would cut off the end of the name.
  EXPECT_EQ(artist->m_nSize, std::string("\u00c5sa \u00d6berg").size() + 1);
}

TEST(MetaDataWriteTest, SaveExifToFileWritesTheRecordAndKeepsEveryOtherSegment) {
  struct Case {
    const char* file;
  } cases[] = {{"exif_le.jpg"}, {"adobe_rgb.jpg"}, {"no_exif.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const CTempFile copy = CTempFile::CopyOf(c.file);
    // The source record and these bytes must both be taken before the write, which replaces the
    // block they are compared with.
    const Bytes before = copy.Read();
    CMetaData source(0, 0);
    ASSERT_TRUE(source.FromFile(copy.Wide().c_str()));
    ASSERT_TRUE(CMetaData::SaveExifToFile(copy.Wide().c_str(), source.m_ExifInfo));
    const Bytes after = copy.Read();
    EXPECT_EQ(WithoutExifSegment(after), WithoutExifSegment(before));
    // A file without one gains the segment right after its start-of-image marker.
    EXPECT_EQ(after[2], 0xFF);
    // Byte 3 is the code of the first segment's marker. Only no_exif.jpg may get a new first
    // segment; in the others the first marker stays what it was.
    EXPECT_EQ(after[3], c.file == std::string("no_exif.jpg") ? 0xE1 : before[3]);

    CMetaData written(0, 0);
    ASSERT_TRUE(written.FromFile(copy.Wide().c_str()));
    EXPECT_EQ(Text(written.m_ExifInfo.m_strMake), Text(source.m_ExifInfo.m_strMake));
    EXPECT_EQ(written.m_ExifInfo.m_nColorSpace.value, 1);  // whatever it was
    // The old block is replaced, not merged, so what the record does not carry is gone afterwards:
    // orientation reads as 0, a latitude part has denominator 0, and the maker note and thumbnail
    // are missing.
    EXPECT_EQ(written.m_nOrientation, 0);
    EXPECT_EQ(written.m_ExifInfo.m_Latitude[0].denominator, 0);
    EXPECT_EQ(FindItem(written, EXIF_TAG_MAKER_NOTE), nullptr);
    EXPECT_EQ(written.m_pExifData->size, 0u);  // no thumbnail
  }
}

TEST(MetaDataWriteTest, ExifToolFindsExactlyTheRecordsTags) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  const CTempFile copy = CTempFile::CopyOf("exif_le.jpg");
  CMetaData source(0, 0);
  ASSERT_TRUE(source.FromFile(copy.Wide().c_str()));
  ASSERT_TRUE(CMetaData::SaveExifToFile(copy.Wide().c_str(), source.m_ExifInfo));
  // Compared as a whole set, so a tag too many fails as surely as a missing one. It matches the
  // list libexif gives for a full record, under exiftool's names: ModifyDate is DateTime and
  // CreateDate is DateTimeDigitized.
  const std::set<std::string> expected = {
      "[IFD0] ImageDescription", "[IFD0] Make",          "[IFD0] Model",
      "[IFD0] Software",         "[IFD0] ModifyDate",    "[IFD0] Artist",
      "[IFD0] Copyright",        "[IFD0] Exif_0xcf61",   "[ExifIFD] ExposureTime",
      "[ExifIFD] FNumber",       "[ExifIFD] ExposureProgram", "[ExifIFD] ISO",
      "[ExifIFD] DateTimeOriginal", "[ExifIFD] CreateDate", "[ExifIFD] ExposureCompensation",
      "[ExifIFD] SubjectDistance", "[ExifIFD] MeteringMode", "[ExifIFD] Flash",
      "[ExifIFD] FocalLength",   "[ExifIFD] ColorSpace",
  };
  EXPECT_EQ(ExifToolTags(copy.Path()), expected);
}

TEST(MetaDataWriteTest, WritesThatCannotBeDoneLeaveTheFileAsItWas) {
  CMetaData source(0, 0);
  ASSERT_TRUE(source.FromFile(Data("exif_le.jpg").c_str()));
  const Bytes jpeg = ReadBytes(DataPath("exif_le.jpg"));
  // Three reasons to fail: a file type that is not JPEG, a JPEG that breaks off after 60 bytes,
  // and a good JPEG whose write is stopped after 100 bytes. A failAfter of -1 means no forced
  // failure.
  struct Case {
    const char* name;
    Bytes bytes;
    int64_t failAfter;
  } cases[] = {
      {"small.png", ReadBytes(DataPath("small.png")), -1},
      {"cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + 60), -1},
      {"full_disk.jpg", jpeg, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One file serves all four writes. That works because each of them must leave it unchanged,
    // which is checked before the next one starts.
    const CTempFile file(c.name, c.bytes);
    for (int write = 0; write < 4; ++write) {
      // Armed anew for each write and switched off before the checks, so that no later write in
      // the process inherits the failure.
      CSafeFileWriter::FailAfterBytesForTest(c.failAfter);
      CMetaData meta(0, 0);
      bool result = false;
      if (write == 0) result = CMetaData::SaveExifToFile(file.Wide().c_str(), source.m_ExifInfo);
      if (write == 1) result = meta.AddTagToFile(file.Wide().c_str(), L"dog");
      // The whole block: nothing to do for other file types.
      if (write == 2) result = source.SaveAllMetaToFile(file.Wide().c_str());
      if (write == 3)
        result = CMetaData::UpdateExifInFile(file.Wide().c_str(), source.m_ExifInfo, CMetaData::FIELD_MAKE);
      CSafeFileWriter::FailAfterBytesForTest(-1);
      // The one expected success is the whole-block write to the PNG, which reports true and still
      // leaves the bytes alone. The other three writes report false for the same file.
      EXPECT_EQ(result, write == 2 && c.name == std::string("small.png")) << write;
      EXPECT_EQ(file.Read(), c.bytes) << write;
    }
  }
}

// "[group] name value" of every EXIF tag exiftool finds, numbers as stored.
std::map<std::string, std::string> ExifToolValues(const std::string& path) {
  std::map<std::string, std::string> values;
  for (const std::string& line : OutputLines("exiftool -EXIF:All -a -u -G1 -s -n '" + path + "'")) {
    std::istringstream fields(line);
    std::string group, name, colon, value;
    // A line without a group, a name and a separate colon is skipped. getline then takes the rest
    // as it stands, including the blank behind the colon, which is why expected values begin with
    // a blank, such as \" 1600\".
    if (!(fields >> group >> name >> colon)) continue;
    std::getline(fields, value);
    values[group + " " + name] = value;
  }
  return values;
}

TEST(MetaDataWriteTest, AnUpdateChangesOnlyTheChosenTagsOfTheFilesOwnBlock) {
  // Both byte orders are run because the update works on the file's own block and has to write
  // numbers in the order that block uses.
  for (const char* fixture : {"exif_le.jpg", "exif_be.jpg"}) {
    SCOPED_TRACE(fixture);
    const CTempFile file = CTempFile::CopyOf(fixture);
    CMetaData source(0, 0);
    ASSERT_TRUE(source.FromFile(file.Wide().c_str()));
    CMetaData::EXIF_INFO edited;
    // Starts from the file's own record, so the fields differ from the file only where they are
    // changed below.
    edited.Copy(source.m_ExifInfo);
    edited.m_strMake = L"Edited make";
    edited.m_strDescription = L"";  // cleared: the tag goes
    edited.m_ExposureTime = RATIONAL{1, 125};
    edited.m_nISO.value = 1600;
    // Changed in the record but not chosen: the file keeps its own.
    edited.m_strModel = L"Not written";
    edited.m_FocalLength = RATIONAL{1, 1};
    // The mask decides what is written, not the difference between record and file. The cleared
    // description needs its bit too, or the tag would stay.
    const uint32_t fields = CMetaData::FIELD_MAKE | CMetaData::FIELD_DESCRIPTION | CMetaData::FIELD_EXPOSURE_TIME |
                            CMetaData::FIELD_ISO;
    // Has to be read before the update, as it is the base of the expected values below.
    const std::map<std::string, std::string> before = ExifToolValues(file.Path());
    ASSERT_TRUE(CMetaData::UpdateExifInFile(file.Wide().c_str(), edited, fields));

    CMetaData after(0, 0);
    ASSERT_TRUE(after.FromFile(file.Wide().c_str()));
    EXPECT_EQ(Text(after.m_ExifInfo.m_strMake), "Edited make");
    EXPECT_EQ(Text(after.m_ExifInfo.m_strModel), Text(source.m_ExifInfo.m_strModel));
    EXPECT_EQ(FindItem(after, EXIF_TAG_IMAGE_DESCRIPTION), nullptr);
    EXPECT_EQ(after.m_ExifInfo.m_ExposureTime.numerator, 1);
    EXPECT_EQ(after.m_ExifInfo.m_ExposureTime.denominator, 125);
    EXPECT_EQ(after.m_ExifInfo.m_nISO.value, 1600);
    // Orientation, thumbnail and maker note are not part of the chosen fields. A block rebuilt
    // from the record alone would lose them, as SaveExifToFile does.
    EXPECT_EQ(after.m_nOrientation, source.m_nOrientation);
    EXPECT_EQ(after.m_pExifData->size, source.m_pExifData->size);
    ASSERT_NE(FindItem(after, EXIF_TAG_MAKER_NOTE), nullptr);

    // The checks above need only the library; the full comparison of tags below is left out where
    // exiftool is not installed.
    if (!HaveTool("exiftool")) continue;
    std::map<std::string, std::string> now = ExifToolValues(file.Path());
    std::map<std::string, std::string> expected = before;
    expected["[IFD0] Make"] = " Edited make";
    expected.erase("[IFD0] ImageDescription");
    // 1/125 is 0.008, printed as a number because of the -n switch.
    expected["[ExifIFD] ExposureTime"] = " 0.008";
    expected["[ExifIFD] ISO"] = " 1600";
    // The APEX form of the old exposure time would contradict the new one.
    expected.erase("[ExifIFD] ShutterSpeedValue");
    // Where the thumbnail lies is the block's layout, not its content.
    for (auto* values : {&now, &expected}) values->erase("[IFD1] ThumbnailOffset");
    // Two directions are needed: the first loop finds values that differ from the expected ones,
    // the second finds expected tags that have disappeared.
    for (const auto& [tag, value] : now) EXPECT_EQ(value, expected[tag]) << tag;
    for (const auto& [tag, value] : expected) EXPECT_EQ(now.count(tag), 1u) << tag;
  }
}

TEST(MetaDataWriteTest, TheWholeBlockGoesIntoAnotherJpegAsRead) {
  for (const char* file : {"exif_be.jpg", "nikon_iso.jpg"}) {
    SCOPED_TRACE(file);
    CMetaData source(0, 0);
    ASSERT_TRUE(source.FromFile(Data(file).c_str()));
    // The target has no block of its own, so whatever is read back from it came from the source.
    const CTempFile target = CTempFile::CopyOf("no_exif.jpg");
    ASSERT_TRUE(source.SaveAllMetaToFile(target.Wide().c_str()));
    CMetaData written(0, 0);
    ASSERT_TRUE(written.FromFile(target.Wide().c_str()));
    // GPS, orientation, the maker note byte for byte and the thumbnail come along.
    EXPECT_EQ(ItemDump(written), ItemDump(source));
    EXPECT_EQ(written.m_ExifInfo.m_nISO.value, source.m_ExifInfo.m_nISO.value);
    EXPECT_EQ(written.m_nOrientation, source.m_nOrientation);
    EXPECT_EQ(written.m_pExifData->size, source.m_pExifData->size);
  }
  // Nothing to write: true, file untouched.
  const CTempFile target = CTempFile::CopyOf("exif_le.jpg");
  // Nothing was read into this object, so it holds no block. The target's own block must not be
  // removed in that case.
  CMetaData empty(0, 0);
  EXPECT_TRUE(empty.SaveAllMetaToFile(target.Wide().c_str()));
  EXPECT_EQ(target.Read(), ReadBytes(DataPath("exif_le.jpg")));
}

TEST(MetaDataWriteTest, TheWholeBlockGoesIntoATiffThroughItsExifDirectory) {
  // A missing exiftool fails this test instead of skipping it, because the tags in the TIFF are
  // read back through exiftool alone.
  ASSERT_TRUE(HaveTool("exiftool"));
  CMetaData source(0, 0);
  ASSERT_TRUE(source.FromFile(Data("exif_le.jpg").c_str()));
  CTarnholtImage8 picture;
  ASSERT_TRUE(picture.Create(12, 8));
  const CTempFile target("meta_target.tif", {});
  ASSERT_TRUE(picture.SaveToFile(target.Wide().c_str(), false));
  // The finished TIFF without the block, kept as the starting content for the failed write further
  // down.
  const Bytes before = target.Read();
  ASSERT_TRUE(source.SaveAllMetaToFile(target.Wide().c_str()));
  const std::vector<std::string> read =
      OutputLines("exiftool -s -s -s -Make -ExposureTime -DateTimeOriginal -ISO -ImageWidth '" + target.Path() + "'");
  // The width of 12 belongs to the picture, not to the block: it shows that the TIFF's own tags
  // survive next to the added ones. The picture is then loaded again for the same reason.
  EXPECT_EQ(read, (std::vector<std::string>{"NIKON CORPORATION", "1/200", "2013:05:01 08:09:10", "200", "12"}));
  CTarnholtImage8 back;
  ASSERT_TRUE(back.LoadFile(target.Wide().c_str()));
  EXPECT_EQ(back.m_nWidth, 12u);
  // A failed write leaves the file as it was.
  const CTempFile other("meta_other.tif", before);
  // Ten bytes are fewer than the file needs, so the write breaks off partway and must not have
  // touched the original.
  CSafeFileWriter::FailAfterBytesForTest(10);
  EXPECT_FALSE(source.SaveAllMetaToFile(other.Wide().c_str()));
  CSafeFileWriter::FailAfterBytesForTest(-1);
  EXPECT_EQ(other.Read(), before);
}

TEST(MetaDataWriteTest, ARawPhotosBlockCarriesItsRecord) {
  // The source is a raw file, not a JPEG, yet it has to supply a block that can be written into
  // one. The make, speed and exposure time are then read from the JPEG alone.
  CMetaData raw(0, 0);
  ASSERT_TRUE(raw.FromFile(Data("portrait.dng").c_str()));
  const CTempFile target = CTempFile::CopyOf("no_exif.jpg");
  ASSERT_TRUE(raw.SaveAllMetaToFile(target.Wide().c_str()));
  CMetaData written(0, 0);
  ASSERT_TRUE(written.FromFile(target.Wide().c_str()));
  EXPECT_EQ(Text(written.m_ExifInfo.m_strMake), "Velmora");
  EXPECT_EQ(written.m_ExifInfo.m_nISO.value, 200);
  EXPECT_EQ(written.m_ExifInfo.m_ExposureTime.numerator, 80);
}

// A JPEG whose keyword list is the given one, made from a fixture by adding keyword by keyword.
CTempFile WithKeywords(const char* fixture, const std::vector<std::wstring>& keywords) {
  CTempFile file = CTempFile::CopyOf(fixture);
  for (const std::wstring& keyword : keywords) {
    // A new object for each keyword, so the list to append to has to come from the file and not
    // from memory.
    CMetaData meta(0, 0);
    EXPECT_TRUE(meta.AddTagToFile(file.Wide().c_str(), keyword.c_str())) << WideToUtf8(keyword);
  }
  return file;
}

TEST(MetaDataWriteTest, AddTagToFileAppendsWholeKeywordsWithinTheLimits) {
  const std::wstring k32(32, L'k');
  std::vector<std::wstring> list250;  // 7 * 33 + 19 characters
  for (wchar_t letter = L'a'; letter < L'h'; ++letter) list250.push_back(std::wstring(32, letter));
  list250.push_back(std::wstring(19, L'z'));
  // Keywords are compared whole and without regard to case: \"sun\" may join \"Sunset\", but
  // \"SUNSET\" is refused as a duplicate of \"sunset\". The list of 250 characters tests the total
  // limit: a blank and \"abcd\" make 255, which is allowed, and a blank and \"abcde\" make 256,
  // which is not.
  struct Case {
    const char* name;
    const char* fixture;
    std::vector<std::wstring> before;
    std::wstring keyword;
    bool result;
    std::wstring list;  // afterwards; empty: unchanged
  } cases[] = {
      {"first keyword", "no_exif.jpg", {}, L"beach", true, L"beach"},
      {"first into a block", "adobe_rgb.jpg", {}, L"beach", true, L"beach"},
      {"appended", "exif_le.jpg", {}, L"dog", true, L"beach sunset dog"},
      {"part of a word", "no_exif.jpg", {L"Beach", L"Sunset"}, L"sun", true, L"Beach Sunset sun"},
      {"duplicate", "exif_le.jpg", {}, L"SUNSET", false, L""},
      {"32 characters", "exif_le.jpg", {}, k32, true, L"beach sunset " + k32},
      {"33 characters", "exif_le.jpg", {}, std::wstring(33, L'k'), false, L""},
      {"33 characters first", "no_exif.jpg", {}, std::wstring(33, L'k'), false, L""},
      {"a blank", "exif_le.jpg", {}, L"two words", false, L""},
      {"a tab", "no_exif.jpg", {}, L"two\twords", false, L""},
      {"empty", "exif_le.jpg", {}, L"", false, L""},
      {"255 characters", "no_exif.jpg", list250, L"abcd", true, L""},
      {"256 characters", "no_exif.jpg", list250, L"abcde", false, L""},
      {"not a JPEG", "small.png", {}, L"dog", false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CTempFile file = WithKeywords(c.fixture, c.before);
    const Bytes before = file.Read();
    CMetaData old(0, 0);
    old.FromFile(file.Wide().c_str());

    CMetaData meta(0, 0);
    EXPECT_EQ(meta.AddTagToFile(file.Wide().c_str(), c.keyword.c_str()), c.result);
    // A refused keyword must leave the file byte for byte the same, so there is nothing more to
    // compare for that case.
    if (!c.result) {
      EXPECT_EQ(file.Read(), before);
      continue;
    }
    EXPECT_EQ(WithoutExifSegment(file.Read()), WithoutExifSegment(before));
    CMetaData now(0, 0);
    ASSERT_TRUE(now.FromFile(file.Wide().c_str()));
    // A successful case without a list gets its expectation from the old list, a blank and the
    // keyword, which spares spelling out 255 characters.
    const std::wstring expected = c.list.empty() ? std::wstring(old.m_ExifInfo.m_strTags.c_str()) + L" " + c.keyword : c.list;
    EXPECT_EQ(Text(now.m_ExifInfo.m_strTags), WideToUtf8(expected));
    // The object that did the writing must show the new list as well, not only the file.
    EXPECT_EQ(Text(meta.m_ExifInfo.m_strTags), WideToUtf8(expected));
    // Everything else of the block stays. A JPEG without EXIF is sRGB, and says so once it
    // has a block.
    EXPECT_EQ(now.m_ExifInfo.m_nColorSpace.value, old.m_pExifData ? old.m_ExifInfo.m_nColorSpace.value : 1);
    // The search from position 0 makes this a starts-with test. The colon belongs to it, or tag 27
    // would also match an item of tag 271.
    auto isTag = [](const std::string& item, unsigned tag) { return item.rfind(std::to_string(tag) + ":", 0) == 0; };
    // The colour space may differ only where the file had no block before. In a file with a block
    // it stays in the comparison, so a changed value is found.
    auto rewritten = [&](const std::string& item) {
      return isTag(item, kExifTagKeywords) || (!old.m_pExifData && isTag(item, EXIF_TAG_COLOR_SPACE));
    };
    std::vector<std::string> oldItems = ItemDump(old), newItems = ItemDump(now);
    // Taken out of both dumps, because a first keyword exists only in the new one and an extended
    // one differs between the two.
    oldItems.erase(std::remove_if(oldItems.begin(), oldItems.end(), rewritten), oldItems.end());
    newItems.erase(std::remove_if(newItems.begin(), newItems.end(), rewritten), newItems.end());
    EXPECT_EQ(newItems, oldItems);
    EXPECT_EQ(now.m_nOrientation, old.m_nOrientation);
  }
}

TEST(MetaDataWriteTest, WriteTagsToFileReplacesTheWholeList) {
  const struct {
    const char* fixture;
    const wchar_t* list;
    bool result;
  } cases[] = {
      {"exif_le.jpg", L"harbour dawn", true},
      {"exif_le.jpg", L"", true},
      // A file without a block gets one of its record.
      {"no_exif.jpg", L"harbour", true},
      {"small.png", L"harbour", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + WideToUtf8(c.list));
    const CTempFile file = CTempFile::CopyOf(c.fixture);
    const Bytes before = file.Read();
    CMetaData meta(0, 0);
    ASSERT_TRUE(meta.FromFile(file.Wide().c_str()));
    // The given list takes the place of the old one instead of being added to it, so \"beach
    // sunset\" must be gone afterwards. An empty list clears the keywords and still counts as
    // success.
    EXPECT_EQ(meta.WriteTagsToFile(file.Wide().c_str(), c.list), c.result);
    if (!c.result) {
      EXPECT_EQ(file.Read(), before);
      continue;
    }
    EXPECT_EQ(WithoutExifSegment(file.Read()), WithoutExifSegment(before));
    CMetaData now(0, 0);
    ASSERT_TRUE(now.FromFile(file.Wide().c_str()));
    EXPECT_STREQ(now.m_ExifInfo.m_strTags.c_str(), c.list);
    EXPECT_EQ(now.m_nOrientation, meta.m_nOrientation);
  }
}

TEST(MetaDataWriteTest, AddTagToFileKeepsTheBlockAsStored) {
  // A big-endian block with the ISO speed only in its maker note: the note stays readable.
  const CTempFile nikon = CTempFile::CopyOf("nikon_iso.jpg");
  // No file is read into this object first: AddTagToFile has to fetch the existing block from the
  // file itself.
  CMetaData meta(0, 0);
  ASSERT_TRUE(meta.AddTagToFile(nikon.Wide().c_str(), L"dog"));
  CMetaData now(0, 0);
  ASSERT_TRUE(now.FromFile(nikon.Wide().c_str()));
  EXPECT_EQ(now.m_ExifInfo.m_nISO.value, 800);
  // Loaded with libexif directly to learn the byte order stored in the file. The result belongs to
  // the caller and is released below.
  ExifData* stored = exif_data_new_from_file(nikon.Path().c_str());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(exif_data_get_byte_order(stored), EXIF_BYTE_ORDER_MOTOROLA);
  // libexif's loader adds ColorSpace to a directory without one; the file still has none.
  exif_data_unref(stored);
  if (HaveTool("exiftool")) {
    const std::set<std::string> tags = ExifToolTags(nikon.Path());
    EXPECT_EQ(tags.count("[ExifIFD] ColorSpace"), 0u);
    EXPECT_EQ(tags.count("[IFD0] Exif_0xcf61"), 1u);
  }

  // The thumbnail and GPS of the full fixture survive too.
  const CTempFile full = CTempFile::CopyOf("exif_be.jpg");
  CMetaData source(0, 0);
  ASSERT_TRUE(source.FromFile(full.Wide().c_str()));
  // The same object now writes to a second file, so nothing of the first file's block may slip
  // into this one.
  ASSERT_TRUE(meta.AddTagToFile(full.Wide().c_str(), L"dog"));
  CMetaData tagged(0, 0);
  ASSERT_TRUE(tagged.FromFile(full.Wide().c_str()));
  EXPECT_EQ(tagged.m_pExifData->size, source.m_pExifData->size);
  EXPECT_EQ(tagged.m_ExifInfo.m_Latitude[2].numerator, source.m_ExifInfo.m_Latitude[2].numerator);
  EXPECT_EQ(tagged.m_ExifInfo.m_nLongitudeRef, source.m_ExifInfo.m_nLongitudeRef);
}

// The texts a Canon-style note's entries point at, offsets counted from the TIFF header; empty
// when an offset leads outside the block.
std::vector<std::string> CanonNoteTexts(const Bytes& jpeg) {
  // The stream is opened for reading only, so the bytes behind the const_cast are not written to.
  FILE* stream = fmemopen(const_cast<unsigned char*>(jpeg.data()), jpeg.size(), "rb");
  Bytes payload;
  bool found = false;
  const bool read = stream && ReadExifSegment(stream, &payload, &found) && found;
  if (stream) std::fclose(stream);
  if (!read) return {};
  const MakerNotePlace note = FindMakerNote(payload.data(), payload.size());
  // The payload begins with the six bytes \"Exif\\0\\0\". Skipping them makes position 0 the TIFF
  // header, from which the note's place and its entries' offsets are counted.
  CTiffBlock tiff(payload.data() + 6, payload.size() - 6);
  std::vector<std::string> texts;
  for (uint16_t tag : {6, 7, 9}) {
    const size_t entry = tiff.Entry(note.offset, tag);
    // In a 12-byte entry the count stands at 4 and the value field at 8, after two bytes each for
    // tag and type.
    const uint32_t at = entry ? tiff.Get32(entry + 8) : 0, count = entry ? tiff.Get32(entry + 4) : 0;
    // A count of zero must be turned away before the text is taken, since count - 1 would wrap to
    // a huge length.
    if (!entry || !tiff.Has(at, count) || count == 0) return {};
    // The count includes the terminating NUL, which is left out of the text.
    texts.emplace_back(reinterpret_cast<const char*>(tiff.Data() + at), count - 1);
  }
  return texts;
}

// The maker-note tags exiftool decodes, and its warnings.
std::vector<std::string> ExifToolNote(const std::string& path) {
  return OutputLines("exiftool -a -G1 -s -Warning -MakerNotes:All '" + path + "'");
}

TEST(MetaDataWriteTest, MakerNotesStayValidWhenTheBlockIsRebuilt) {
  const bool exiftool = HaveTool("exiftool");
  // Canon counts the note's offsets from the TIFF header, Nikon from its own header.
  for (const char* fixture : {"canon_note.jpg", "nikon_iso.jpg"}) {
    SCOPED_TRACE(fixture);
    const bool canon = fixture[0] == 'c';
    const CTempFile original = CTempFile::CopyOf(fixture);
    CMetaData source(0, 0);
    ASSERT_TRUE(source.FromFile(original.Wide().c_str()));
    const std::vector<std::string> texts = CanonNoteTexts(original.Read());
    if (canon) {
      ASSERT_EQ(texts, (std::vector<std::string>{"IMG:EOS 5D JPEG", "Firmware 1.1.1", "Velmora Fixtures"}));
    }

    // Two ways to move a note: adding a keyword rebuilds the block within its own file, and the
    // whole-block write puts it into a JPEG that had none. The checks below are the same for both.
    const CTempFile tagged = CTempFile::CopyOf(fixture);
    CMetaData meta(0, 0);
    ASSERT_TRUE(meta.AddTagToFile(tagged.Wide().c_str(), L"harbour"));
    const CTempFile saved = CTempFile::CopyOf("no_exif.jpg");
    ASSERT_TRUE(source.SaveAllMetaToFile(saved.Wide().c_str()));

    for (const CTempFile* written : {&tagged, &saved}) {
      const Bytes bytes = written->Read();
      CMetaData now(0, 0);
      ASSERT_TRUE(now.FromFile(written->Wide().c_str()));
      EXPECT_EQ(now.m_ExifInfo.m_nISO.value, source.m_ExifInfo.m_nISO.value);
      if (canon) {
        // Equal texts mean that the offsets still lead to their data. If the note had moved and
        // its offsets had not followed, they would point at other bytes or outside the block.
        EXPECT_EQ(CanonNoteTexts(bytes), texts);
      }
      if (exiftool) {
        const std::vector<std::string> lines = ExifToolNote(written->Path());
        // Compared with the untouched fixture, so the decoded tags must agree in full. The search
        // for warnings is separate because a warning present in both would pass as equal.
        EXPECT_EQ(lines, ExifToolNote(original.Path()));
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
          return line.find("Warning") != std::string::npos;
        }));
      }
    }
  }
}

TEST(MetaDataWriteTest, ANoteThatCannotBeKeptValidLeavesTheFileAsItWas) {
  // A note of a kind whose offsets are not understood, moved by the rebuild to a place before
  // its old offset: it cannot go back there, so nothing is written.
  const CTempFile file = CTempFile::CopyOf("canon_note.jpg");
  Bytes bytes = file.Read();
  // The note's first bytes become a Kodak header.
  FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
  off_t start = -1, end = -1;
  // Yields the bounds of the whole segment, with start at its marker.
  ASSERT_TRUE(FindExifSegment(stream, &start, &end));
  std::fclose(stream);
  // Four bytes for marker and length are skipped, so FindMakerNote gets the payload from
  // \"Exif\\0\\0\" on, as it does in CanonNoteTexts.
  const MakerNotePlace note = FindMakerNote(bytes.data() + start + 4, size_t(end - start - 4));
  // An offset of 0 means that no note was found. The patch below would then overwrite the TIFF
  // header instead of a note.
  ASSERT_NE(note.offset, 0u);
  // The note's offset counts from the TIFF header, which lies 10 bytes into the segment: two for
  // the marker, two for the length and six for the identifier. Three letters are overwritten and
  // nothing moves, so the rest of the block stays as it was.
  std::memcpy(bytes.data() + start + 10 + note.offset, "KDK", 3);
  const CTempFile kodak("kodak.jpg", bytes);
  CMetaData meta(0, 0);
  EXPECT_FALSE(meta.AddTagToFile(kodak.Wide().c_str(), L"harbour"));
  EXPECT_EQ(kodak.Read(), bytes);
}

}  // namespace
