/*
 * Checks that the metadata items of a photo survive being written as a run of packed records and
 * read back. Save and Load pass a CMetaData through CRecordWriter and CRecordReader in memory,
 * while other tests go through an open file or a whole project file. Record and Join build runs by
 * hand, which allows heads that lie about their size. Loading sorts the items and fills EXIF_INFO
 * from them, so the tests compare both the list and the record.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <wx/ffile.h>

#include "BVDoc.h"
#include "DocumentRecord.h"
#include "MetaData.h"
#include "MetaRecord.h"
#include "RecordStream.h"
#include "TestPaths.h"
#include "WideString.h"

namespace {
using Bytes = std::vector<uint8_t>;

std::wstring MetaRecordData(const std::string& name) {
  return Utf8ToWide(TestDataPath(name));
}

std::string MetaRecordText(const VAR_STR& s) { return s.m_pStr ? WideToUtf8(s.m_pStr) : "(unset)"; }

// Appends the bytes in the order of the machine. The literal byte table in the first test
// therefore expects a little-endian host.
void Put(Bytes& b, const void* p, size_t n) {
  b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

// One record: the head field by field, then the value.
Bytes Record(uint32_t tag, uint32_t type, uint16_t format, const std::string& value,
             uint32_t count = 0, int64_t size = -1) {
  // A negative size means the real length of the value. Because the parameter has 64 bits, -1 can
  // serve as that mark while 0xFFFFFFFF is still available as a forged size.
  Bytes b;
  const uint32_t n = size < 0 ? uint32_t(value.size()) : uint32_t(size);
  // Writing field by field gives 4 + 4 + 2 + 4 + 4 = 18 bytes. A struct written whole could carry
  // padding after the 2-byte format.
  Put(b, &tag, 4);
  Put(b, &type, 4);
  Put(b, &format, 2);
  Put(b, &count, 4);
  Put(b, &n, 4);
  Put(b, value.data(), value.size());
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Save(const CMetaData& meta) {
  Bytes out;
  CRecordWriter writer(&out);
  EXPECT_TRUE(meta.SaveRecords(&writer));
  return out;
}

// LoadRecords is expected to return true for damaged runs too, since those tests also come through
// here. What was lost shows in the item list, not in the result.
void Load(CMetaData& meta, const Bytes& run) {
  CRecordReader reader(run.data(), run.size());
  EXPECT_TRUE(meta.LoadRecords(&reader));
}

std::vector<uint32_t> Tags(const CMetaData& meta) {
  std::vector<uint32_t> tags;
  for (const MetaDataItemPtr& item : meta.m_rgpItems) tags.push_back(item->m_nTag);
  return tags;
}

// A failed ASSERT leaves this helper but not the test that called it. The sizes are asserted equal
// before memcmp, which would otherwise read past the shorter value.
void ExpectSameItems(const CMetaData& a, const CMetaData& b) {
  ASSERT_EQ(a.m_rgpItems.size(), b.m_rgpItems.size());
  for (size_t i = 0; i < a.m_rgpItems.size(); ++i) {
    const CMetaDataItem& x = *a.m_rgpItems[i];
    const CMetaDataItem& y = *b.m_rgpItems[i];
    SCOPED_TRACE(x.m_nTag);
    EXPECT_EQ(x.m_nTag, y.m_nTag);
    EXPECT_EQ(x.m_nType, y.m_nType);
    EXPECT_EQ(x.m_wFormat, y.m_wFormat);
    EXPECT_EQ(x.m_nCount, y.m_nCount);
    ASSERT_EQ(x.m_nSize, y.m_nSize);
    EXPECT_EQ(std::memcmp(x.GetData(), y.GetData(), x.m_nSize), 0);
  }
}

// The first record must have a user comment, as its pointer is followed at the end. The fixture
// exif_le.jpg provides one.
void ExpectSameRecord(const CMetaData::EXIF_INFO& a, const CMetaData::EXIF_INFO& b) {
  EXPECT_EQ(MetaRecordText(a.m_strMake), MetaRecordText(b.m_strMake));
  EXPECT_EQ(MetaRecordText(a.m_strModel), MetaRecordText(b.m_strModel));
  EXPECT_EQ(MetaRecordText(a.m_strCopyright), MetaRecordText(b.m_strCopyright));
  EXPECT_EQ(MetaRecordText(a.m_strTags), MetaRecordText(b.m_strTags));
  EXPECT_EQ(std::memcmp(&a.m_timeTaken, &b.m_timeTaken, sizeof(_SYSTEMTIME)), 0);
  EXPECT_EQ(std::memcmp(&a.m_timeModify, &b.m_timeModify, sizeof(_SYSTEMTIME)), 0);
  EXPECT_EQ(a.m_ExposureTime.numerator, b.m_ExposureTime.numerator);
  EXPECT_EQ(a.m_ExposureTime.denominator, b.m_ExposureTime.denominator);
  EXPECT_EQ(a.m_FNumber.numerator, b.m_FNumber.numerator);
  EXPECT_EQ(a.m_nISO.value, b.m_nISO.value);
  EXPECT_EQ(a.m_nColorSpace.value, b.m_nColorSpace.value);
  EXPECT_EQ(a.m_nLatitudeRef, b.m_nLatitudeRef);
  EXPECT_EQ(std::memcmp(a.m_Latitude, b.m_Latitude, sizeof(a.m_Latitude)), 0);
  EXPECT_EQ(std::memcmp(a.m_Longitude, b.m_Longitude, sizeof(a.m_Longitude)), 0);
  EXPECT_EQ(a.m_Altitude.numerator, b.m_Altitude.numerator);
  ASSERT_TRUE(b.m_pUserComment);
  EXPECT_EQ(a.m_pUserComment->m_nSize, b.m_pUserComment->m_nSize);
}

class MetaRecordTest : public testing::Test {
 protected:
  // Runs after each test, also after those that create no file. Removing a missing file just
  // returns an error, which is ignored.
  void TearDown() override { std::remove(m_path.c_str()); }
  std::string m_path = testing::TempDir() + "metarecord_" + std::to_string(getpid()) + ".bin";
};

TEST_F(MetaRecordTest, ARecordIsAnEighteenByteHeadAndTheValue) {
  CMetaData meta(0, 0);
  MetaDataItemPtr item(new CMetaDataItem);
  item->m_nTag = 0x8827;
  // Set before SetValue so that the count comes out right: 4 bytes of MDT_SHORT are 2 elements,
  // the 2 seen in the expected bytes.
  item->m_nType = MDT_SHORT;
  item->m_wFormat = 3;
  const uint8_t value[] = {0x90, 0x01, 0x20, 0x03};
  ASSERT_TRUE(item->SetValue(value, sizeof(value)));
  meta.m_rgpItems.push_back(item);
  const Bytes out = Save(meta);
  const Bytes expected = {0x27, 0x88, 0, 0, 1, 0, 0, 0, 3, 0, 2, 0, 0, 0,
                          4,    0,    0,    0, 0x90, 0x01, 0x20, 0x03};
  EXPECT_EQ(out, expected);
}

TEST_F(MetaRecordTest, AProjectSavedFromAJpegReloadsItsItemsAndFields) {
  CMetaData source(0, 0);
  ASSERT_TRUE(source.FromFile(MetaRecordData("exif_le.jpg").c_str()));
  CMetaData memory(0, 0);
  Load(memory, Save(source));
  ExpectSameItems(source, memory);
  ExpectSameRecord(source.m_ExifInfo, memory.m_ExifInfo);
  EXPECT_EQ(memory.m_nEstimateSize, source.m_nEstimateSize);
  EXPECT_EQ(memory.m_nOrientation, source.m_nOrientation);
  // The file facts are not part of the records, and there is no block to write back.
  EXPECT_EQ(memory.m_ExifInfo.m_wWidth, 0);
  EXPECT_EQ(memory.m_ExifInfo.m_nFileSize, 0u);
  EXPECT_EQ(memory.m_ExifInfo.m_szName[0], 0);
  EXPECT_EQ(memory.m_pExifData, nullptr);

  // In a project file the records follow the rest and run to its end.
  {
    // The scope closes the file, which flushes it before it is opened again for reading.
    wxFFile file(m_path, "wb");
    ASSERT_TRUE(file.IsOpened());
    // These four bytes play the part of the data ahead of the records. Serialize must start at the
    // current position and not at the beginning of the file.
    const uint32_t count = uint32_t(source.m_rgpItems.size());
    ASSERT_EQ(file.Write(&count, 4), 4u);
    ASSERT_TRUE(source.Serialize(&file, false));
  }
  wxFFile file(m_path, "rb");
  uint32_t count = 0;
  ASSERT_EQ(file.Read(&count, 4), 4u);
  EXPECT_EQ(count, source.m_rgpItems.size());
  CMetaData loaded(0, 0);
  ASSERT_TRUE(loaded.Serialize(&file, true));
  ExpectSameItems(source, loaded);
  ExpectSameRecord(source.m_ExifInfo, loaded.m_ExifInfo);
}

TEST_F(MetaRecordTest, AProjectFileEndsWithTheMetadataOfItsPhoto) {
  CTarnholtImage16 image;
  ASSERT_TRUE(image.Create(3, 2));
  std::fill(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel, CPixel16(100, 200, 300, 65535));
  CBVDoc doc;
  ASSERT_EQ(doc.AddImageLayer(&image, L"base", -1), 1);
  CMetaData source(0, 0);
  ASSERT_TRUE(source.FromFile(MetaRecordData("exif_le.jpg").c_str()));
  CMetaDataRecords records(&source);
  const std::wstring path = Utf8ToWide(m_path);
  ASSERT_TRUE(SaveProjectFile(path.c_str(), &doc, &records));

  CBVDoc loadedDoc;
  CMetaData loaded(0, 0);
  CMetaDataRecords into(&loaded);
  ASSERT_TRUE(LoadProjectFile(path.c_str(), &loadedDoc, &into));
  EXPECT_EQ(loadedDoc.GetLayerCount(), 1);
  ExpectSameItems(source, loaded);
  ExpectSameRecord(source.m_ExifInfo, loaded.m_ExifInfo);

  // A cut tail costs the metadata after the cut, never the document.
  struct stat st;
  ASSERT_EQ(stat(m_path.c_str(), &st), 0);
  // A record is at least 18 bytes long, so cutting 5 bytes damages just the last one. That is why
  // exactly one item is missing below.
  ASSERT_EQ(truncate(m_path.c_str(), st.st_size - 5), 0);
  CMetaData damaged(0, 0);
  CMetaDataRecords damagedRecords(&damaged);
  // Loads into a document that already has a layer. The count of 1 afterwards shows that loading
  // replaces the layers instead of adding to them.
  ASSERT_TRUE(LoadProjectFile(path.c_str(), &loadedDoc, &damagedRecords));
  EXPECT_EQ(loadedDoc.GetLayerCount(), 1);
  EXPECT_EQ(damaged.m_rgpItems.size(), source.m_rgpItems.size() - 1);
}

// Reading ends at the first record that cannot be complete and keeps what came before. A size is
// refused when it exceeds the bytes left, as with 1000 against 3, but also when it is too large
// for a value although the 70000 bytes are there. An empty value is no damage: 0xC0DE is kept, and
// it moves behind 271 because the list is sorted after loading.
TEST_F(MetaRecordTest, DamagedRunsKeepTheRecordsBeforeTheDamage) {
  const Bytes make = Record(271, MDT_ASCII, 2, std::string("Canon\0", 6));
  // The bytes 90 01 are 0x0190, the ISO 400 checked at the end.
  const Bytes iso = Record(34855, MDT_SHORT, 3, std::string("\x90\x01", 2));
  struct Case {
    const char* name;
    Bytes run;
    std::vector<uint32_t> tags;
  } cases[] = {
      {"whole", Join({make, iso}), {271, 34855}},
      {"empty", {}, {}},
      {"cut in a head", Join({make, iso, Bytes(iso.begin(), iso.begin() + 10)}), {271, 34855}},
      {"cut in a value", Join({make, Bytes(iso.begin(), iso.end() - 1)}), {271}},
      {"a size beyond what is left", Join({make, Record(272, MDT_ASCII, 2, "abc", 0, 1000)}), {271}},
      {"a size beyond any value", Join({make, Record(272, MDT_ASCII, 2, std::string(70000, 'a'))}), {271}},
      {"a size of 4 GiB", Join({make, Record(272, MDT_ASCII, 2, "", 0, 0xFFFFFFFF)}), {271}},
      {"an empty value", Join({Record(0xC0DE, MDT_UNDEFINED, 7, ""), make}), {271, 0xC0DE}},
      {"unknown tags and types", Record(0xBEEF, 77, 99, "zz"), {0xBEEF}},
  };
  for (const Case& c : cases) {
    CMetaData meta(0, 0);
    Load(meta, c.run);
    EXPECT_EQ(Tags(meta), c.tags) << c.name;
  }
  CMetaData meta(0, 0);
  const Bytes run = Join({make, iso});
  Load(meta, run);
  EXPECT_EQ(MetaRecordText(meta.m_ExifInfo.m_strMake), "Canon");
  EXPECT_EQ(meta.m_ExifInfo.m_nISO.value, 400);
}

TEST_F(MetaRecordTest, LoadingRecomputesCountsAndKeepsLargeValues) {
  // Sets the low byte of six 32-bit numbers, giving the fractions 1/2, 3/4 and 5/6. The third
  // numerator is the 5 expected in m_Latitude[2].
  std::string rationals(24, '\0');
  for (int i = 0; i < 6; ++i) rationals[4 * i] = char(i + 1);
  std::string comment(300, '\0');
  for (size_t i = 0; i < comment.size(); ++i) comment[i] = char('a' + i % 26);
  // The counts 7 and 1 are wrong on purpose. Loading must ignore them and derive 24 / 8 = 3 and
  // 300 from type and size.
  const Bytes run = Join({Record(2, MDT_RATIONAL, 5, rationals, 7), Record(37510, MDT_UNDEFINED, 7, comment, 1)});
  CMetaData meta(0, 0);
  Load(meta, run);
  ASSERT_EQ(meta.m_rgpItems.size(), 2u);
  EXPECT_EQ(meta.m_rgpItems[0]->m_nCount, 3u);
  EXPECT_EQ(meta.m_ExifInfo.m_Latitude[2].numerator, 5);
  const CMetaDataItem& big = *meta.m_rgpItems[1];
  EXPECT_EQ(big.m_nCount, 300u);
  EXPECT_NE(big.m_pData, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(big.GetData()), big.m_nSize), comment);
  // The record points at the list's own item and holds no copy of the comment.
  EXPECT_EQ(meta.m_ExifInfo.m_pUserComment.get(), &big);
}

TEST_F(MetaRecordTest, LoadingReplacesTheListAndDropsTheBlock) {
  CMetaData meta(0, 0);
  ASSERT_TRUE(meta.FromFile(MetaRecordData("exif_le.jpg").c_str()));
  ASSERT_NE(meta.m_pExifData, nullptr);
  // The object already holds a loaded photo. Its old items must go, and so must its EXIF block,
  // which would no longer match the new list.
  const Bytes run = Record(272, MDT_ASCII, 2, std::string("Other\0", 6));
  Load(meta, run);
  EXPECT_EQ(Tags(meta), std::vector<uint32_t>{272});
  EXPECT_EQ(meta.m_pExifData, nullptr);
  EXPECT_EQ(MetaRecordText(meta.m_ExifInfo.m_strModel), "Other");
}

// The base is 256 bytes, and each counted item adds its size and 12. Three mapped items give 256 +
// 22 + 32 + 42 = 352 in mode 1. The unmapped 8 bytes add 20 in mode 2, making 372. Mode 0 yields
// the base alone, and so does an unknown mode such as 7.
TEST_F(MetaRecordTest, TheSizeEstimateCountsTheMappedOrAllItems) {
  auto load = [](const Bytes& run) {
    auto meta = std::make_unique<CMetaData>(0, 0);
    Load(*meta, run);
    return meta;
  };
  const Bytes mapped = Join({Record(271, MDT_ASCII, 2, std::string(10, 'm')),
                             Record(272, MDT_ASCII, 2, std::string(20, 'n')),
                             Record(305, MDT_ASCII, 2, std::string(30, 's'))});
  const Bytes unmapped = Record(0x9999, MDT_UNDEFINED, 7, std::string(8, 'u'));
  const Bytes thumbnail = Record(0x501B, MDT_UNDEFINED, 7, std::string(100, 't'));
  struct Case {
    const char* name;
    Bytes run;
    uint32_t none, fields, block;
  } cases[] = {
      {"no items", {}, 256, 256, 256},
      {"10, 20 and 30 bytes, all mapped", mapped, 256, 352, 352},
      {"an unmapped item counts for the whole block only", Join({mapped, unmapped}), 256, 352, 372},
      {"the thumbnail item never counts", Join({mapped, thumbnail}), 256, 352, 352},
  };
  for (const Case& c : cases) {
    const auto meta = load(c.run);
    EXPECT_EQ(meta->GetEstimateMetaSizeInFile(0), c.none) << c.name;
    EXPECT_EQ(meta->GetEstimateMetaSizeInFile(1), c.fields) << c.name;
    EXPECT_EQ(meta->GetEstimateMetaSizeInFile(2), c.block) << c.name;
    EXPECT_EQ(meta->GetEstimateMetaSizeInFile(7), c.none) << c.name;
  }
}

TEST_F(MetaRecordTest, AFailedWriteIsReported) {
  CMetaData meta(0, 0);
  ASSERT_TRUE(meta.FromFile(MetaRecordData("exif_le.jpg").c_str()));
  // On Linux this device can be opened, but writing to it fails as if the disk were full. Output
  // is buffered, so the error may appear only at a flush, and Serialize has to notice it there as
  // well.
  wxFFile full("/dev/full", "wb");
  ASSERT_TRUE(full.IsOpened());
  EXPECT_FALSE(meta.Serialize(&full, false));
  // A file that was never opened and a null reader or writer must give false, not a crash, in both
  // directions.
  wxFFile closed;
  EXPECT_FALSE(meta.Serialize(&closed, false));
  EXPECT_FALSE(meta.Serialize(&closed, true));
  EXPECT_FALSE(meta.SaveRecords(nullptr));
  EXPECT_FALSE(meta.LoadRecords(nullptr));
}

}  // namespace
