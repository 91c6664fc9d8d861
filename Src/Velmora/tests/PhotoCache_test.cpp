// The photo database: the path hash, records built from the fixtures of
// tools/fixtures/make_metadata_fixtures.py (each exposure, GPS, date and camera case, and
// foreign values no field can take), the keyword parser, growth and its failure, the view
// count's limit, the walk, compaction and the replacement of a photo's record.
#include "PhotoCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TarnholtNew.h"
#include "support/PhotoRecords.h"
#include "support/TagTestSupport.h"

namespace {

using namespace testfiles;

// A record made by hand: a path, keywords and a view count, nothing else set.
std::vector<unsigned char> Record(const std::wstring& path, const std::wstring& tags = L"", uint32_t views = 0) {
  PHOTO_DATA head{};
  head.dwViewCount = views;
  return PhotoRecord(head, path, tags);
}

struct ITEM {
  std::wstring path;
  std::wstring tags;
  bool valid;
  uint32_t views;
};

// Every record of the buffer, as a walk under the lock sees it.
std::vector<ITEM> Walk(CPhotoCache& db) {
  std::vector<ITEM> items;
  std::vector<wchar_t> path(CPhotoCache::kMaxTextChars + 1), tags(CPhotoCache::kMaxTextChars + 1);
  db.Lock(true);
  for (unsigned char* p = db.GetData(); (p = db.GetNextItem(p, path.data(), tags.data()));) {
    const PHOTO_DATA head = PHOTO_DATA::Read(p);
    items.push_back({path.data(), tags.data(), head.IsValid(), head.dwViewCount});
    p += head.Size();
  }
  db.Lock(false);
  return items;
}

bool Fill(const std::wstring& path, PHOTO_DATA* head, std::vector<unsigned char>* record = nullptr) {
  std::vector<unsigned char> room(CPhotoCache::kMaxRecord);
  if (!CPhotoScanThread::FillPhotoData(path.c_str(), room.data())) return false;
  *head = PHOTO_DATA::Read(room.data());
  if (record) record->assign(room.begin(), room.begin() + head->Size());
  return true;
}

TEST(PhotoCacheTest, ThePathHashIgnoresLetterCaseButTheLookupDoesNot) {
  const struct {
    const wchar_t* path;
    int32_t hash;
  } cases[] = {
      {L"", 0},
      {L"a", 272663170},
      {L"A", 272663170},
      {L"/photos/Sea.jpg", 151429846},
      {L"/PHOTOS/SEA.JPG", 151429846},
      // Longer than the 13 multipliers.
      {L"/home/ann/Pictures/2021/harbour-at-dawn.jpeg", -367881212},
  };
  for (const auto& c : cases) EXPECT_EQ(CPhotoCache::GetPathVerifyCode(c.path), c.hash) << WideToUtf8(c.path);

  CPhotoCache db;
  EXPECT_EQ(db.GetPhotoData(L"/photos/Sea.jpg"), nullptr);
  ASSERT_TRUE(db.PushBack(Record(L"/photos/Sea.jpg").data()));
  EXPECT_NE(db.GetPhotoData(L"/photos/Sea.jpg"), nullptr);
  EXPECT_EQ(db.GetPhotoData(L"/PHOTOS/SEA.JPG"), nullptr);
  EXPECT_EQ(db.GetPhotoData(L"/photos/Sea.jp"), nullptr);
}

TEST(PhotoCacheTest, ARecordSummarisesThePhotosMetadata) {
  const struct {
    const char* fixture;
    uint8_t iso, fNumber;
    uint16_t exposureNumerator, exposureDenominator;
    double latitude, longitude;
    unsigned year, month, day;
    std::string make, model;
    uint8_t flags;
  } cases[] = {
      {"iso100.jpg", 2, 28, 1, 250, -33.5, -151.25, 2021, 3, 14, "Canon", "Model " + std::string(25, 'x'), 5 << 2 | 1 << 6},
      {"iso6400.jpg", 128, 220, 0, 0, 40, 74, 2019, 6, 7, "NIKON", "", 0},
      {"iso12800.jpg", 0, 64, 0, 0, 0, 0, 0, 0, 0, "Pentax", "", 0},
      // No date, yet camera metadata.
      {"nodate.jpg", 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "Dateless", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::wstring path = Data(c.fixture);
    PHOTO_DATA head;
    std::vector<unsigned char> record;
    ASSERT_TRUE(Fill(path, &head, &record));
    // The head is packed: its fields are compared as copies (unary plus), never bound in place.
    EXPECT_EQ(+head.dwMarker, PHOTO_DATA::kMarker);
    EXPECT_TRUE(head.IsValid());
    EXPECT_EQ(+head.nPathHash, CPhotoCache::GetPathVerifyCode(path.c_str()));
    EXPECT_EQ(+head.byImageType, 1);
    EXPECT_EQ(+head.dwFileLength, ReadBytes(DataPath(c.fixture)).size());
    EXPECT_EQ(+head.byISO, c.iso);
    EXPECT_EQ(+head.byFNumber, c.fNumber);
    EXPECT_EQ(+head.wExposureNumerator, c.exposureNumerator);
    EXPECT_EQ(+head.wExposureDenominator, c.exposureDenominator);
    EXPECT_DOUBLE_EQ(+head.dLatitude, c.latitude);
    EXPECT_DOUBLE_EQ(+head.dLongitude, c.longitude);
    EXPECT_TRUE(head.HasExif());
    EXPECT_EQ(head.Year(), c.year);
    EXPECT_EQ(head.Month(), c.month);
    EXPECT_EQ(head.Day(), c.day);
    EXPECT_EQ(head.szMake, c.make);
    EXPECT_EQ(head.szModel, c.model);
    EXPECT_EQ(+head.byExposureFlags & 0xFC, c.flags & 0xFC);
    EXPECT_EQ(+head.tModify, 0);
    EXPECT_EQ(+head.byPictureClass, 0);
    EXPECT_EQ(+head.wTagsLength, 0);
    ASSERT_EQ(head.Size(), sizeof head + path.size() * sizeof(wchar_t));
    // The path follows the head unaligned: read through a copy.
    std::wstring stored(path.size(), L'\0');
    std::memcpy(stored.data(), record.data() + sizeof head, path.size() * sizeof(wchar_t));
    EXPECT_EQ(stored, path);
  }
  PHOTO_DATA head;
  ASSERT_TRUE(Fill(Data("iso100.jpg"), &head));
  EXPECT_EQ(+head.wWidth, 16);
  EXPECT_EQ(+head.wHeight, 8);
  // sRGB in the colour-space bits.
  EXPECT_EQ(+head.byExposureFlags & 3, 1);

  // A photo without camera metadata, and files that give no record.
  ASSERT_TRUE(Fill(Data("small.png"), &head));
  EXPECT_EQ(+head.byImageType, 4);
  EXPECT_EQ(+head.wWidth, 5);
  EXPECT_EQ(head.Date(), 0u);
  EXPECT_FALSE(Fill(Data("missing.jpg"), &head));
  const CTempFile broken("broken.jpg", Bytes{0xFF, 0xD8, 0xFF});
  EXPECT_FALSE(Fill(broken.Wide(), &head));
}

TEST(PhotoCacheTest, ForeignValuesFitTheirFieldsOrStayZero) {
  PHOTO_DATA head;
  std::vector<unsigned char> record;
  ASSERT_TRUE(Fill(Data("hostile_text.jpg"), &head, &record));
  // 200 characters beyond 7 bits (U+00E9 and U+4E2D by turns): 15 and 31 of them, each cut to
  // its low 7 bits.
  std::string model;
  for (int i = 0; i < 31; ++i) model += char((i % 2 ? 0x4E2D : 0xE9) & 0x7F);
  EXPECT_EQ(std::string(head.szMake), model.substr(0, 15));
  EXPECT_EQ(std::string(head.szModel), model);
  // A single keyword of 10,000 letters does not fit a record's list: no keywords.
  EXPECT_EQ(+head.wTagsLength, 0);
  EXPECT_EQ(head.Size(), record.size());
  // Month 13, day 40, and a latitude whose denominators are 0.
  EXPECT_EQ(head.Date() >> 1, 0u);
  EXPECT_EQ(+head.dLatitude, 0.0);
  EXPECT_EQ(+head.dLongitude, 0.0);
  // Reference letters that are no compass points.
  ASSERT_TRUE(Fill(Data("hostile_gps.jpg"), &head));
  EXPECT_EQ(+head.dLatitude, 0.0);
  EXPECT_EQ(+head.dLongitude, 0.0);
}

TEST(PhotoCacheTest, TheStoredKeywordListKeepsWholeKeywordsWithin255Characters) {
  const std::wstring word(30, L'w');
  const struct {
    std::wstring tags;
    std::wstring stored;
  } cases[] = {
      {L"Sea  sky ", L"Sea  sky "},
      {std::wstring(255, L'k'), std::wstring(255, L'k')},
      // Nine words of 30 letters are 278 characters: the first eight are kept.
      {word + L" " + word + L" " + word + L" " + word + L" " + word + L" " + word + L" " + word + L" " + word + L" " +
           word,
       word + L" " + word + L" " + word + L" " + word + L" " + word + L" " + word + L" " + word + L" " + word},
      {std::wstring(256, L'k'), L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.tags));
    const CTempFile file = CTempFile::CopyOf("nodate.jpg");
    ASSERT_TRUE(WriteTags(file, c.tags.c_str()));
    CPhotoCache db;
    ASSERT_TRUE(db.ReplacePhotoData(file.Wide().c_str()));
    const std::vector<ITEM> items = Walk(db);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].tags, c.stored);
  }
}

TEST(PhotoCacheTest, ParsingKeepsDistinctKeywordsUpToTheLimit) {
  const std::wstring forty(40, L'x');
  const struct {
    std::wstring text;
    int max;
    std::vector<std::wstring> tags;
  } cases[] = {
      {L"Sea  sky SEA beach ", 16, {L"Sea", L"sky", L"beach"}},
      {L"Sea  sky SEA beach ", 2, {L"Sea", L"sky"}},
      {L"   ", 16, {}},
      {L"", 16, {}},
      {forty + L" dune", 16, {std::wstring(33, L'x'), L"dune"}},
      {L"a b", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text) + " max " + std::to_string(c.max));
    std::vector<CPhotoCache::_TAG_> tags(16);
    const int n = CPhotoCache::ParseTags(c.text.c_str(), tags.data(), c.max);
    std::vector<std::wstring> got;
    for (int i = 0; i < n; ++i) got.emplace_back(tags[size_t(i)].szTag);
    EXPECT_EQ(got, c.tags);
  }
  // The whole keywords, however long and however many.
  EXPECT_EQ(CPhotoCache::SplitTags((forty + L"  Sea sea t1 t2 ").c_str()),
            (std::vector<std::wstring>{forty, L"Sea", L"t1", L"t2"}));
  EXPECT_TRUE(CPhotoCache::SplitTags(nullptr).empty());
}

TEST(PhotoCacheTest, TheBufferGrowsFromItsFirstSizeAndAFailedGrowthChangesNothing) {
  CPhotoCache db;
  // Without memory there is no buffer at all.
  TarnholtFailAllocationForTest(1);
  EXPECT_FALSE(db.PushBack(Record(L"/p/first.jpg").data()));
  TarnholtFailAllocationForTest(0);
  EXPECT_EQ(db.GetData(), nullptr);
  EXPECT_EQ(db.GetBufLen(), 0u);

  // Records of 250 bytes; the first buffer holds 4,096 of them.
  const auto path = [](int i) {
    std::wstring p = L"/p/" + std::to_wstring(i) + L".jpg";
    return p + std::wstring((250 - sizeof(PHOTO_DATA)) / sizeof(wchar_t) - p.size(), L'_');
  };
  ASSERT_TRUE(db.PushBack(Record(path(0)).data()));
  const unsigned char* first = db.GetData();
  for (int i = 1; i < 4096; ++i) {
    TarnholtFailAllocationForTest(1);  // would fail any growth
    ASSERT_TRUE(db.PushBack(Record(path(i)).data())) << i;
  }
  EXPECT_EQ(db.GetBufLen(), 1024000u);
  EXPECT_EQ(db.GetData(), first);
  const std::vector<unsigned char> before(first, first + db.GetBufLen());
  EXPECT_FALSE(db.PushBack(Record(path(4096)).data()));
  TarnholtFailAllocationForTest(0);
  EXPECT_EQ(db.GetData(), first);
  ASSERT_EQ(db.GetBufLen(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), db.GetData()));

  ASSERT_TRUE(db.PushBack(Record(path(4096)).data()));
  EXPECT_EQ(db.GetBufLen(), 1024250u);
  const std::vector<ITEM> items = Walk(db);
  ASSERT_EQ(items.size(), 4097u);
  EXPECT_EQ(items.front().path, path(0));
  EXPECT_EQ(items.back().path, path(4096));
  EXPECT_NE(db.GetPhotoData(path(700).c_str()), nullptr);

  // A record whose head does not add up is refused.
  std::vector<unsigned char> bad = Record(L"/p/bad.jpg");
  bad[0] = 0;
  EXPECT_FALSE(db.PushBack(bad.data()));
  bad = Record(L"/p/bad.jpg");
  bad[4] = uint8_t(bad[4] + 2);
  EXPECT_FALSE(db.PushBack(bad.data()));
  EXPECT_EQ(db.GetBufLen(), 1024250u);
}

TEST(PhotoCacheTest, TheViewCountStopsAtTheLargestSignedNumber) {
  CPhotoCache db;
  ASSERT_TRUE(db.PushBack(Record(L"/p/a.jpg").data()));
  ASSERT_TRUE(db.PushBack(Record(L"/p/b.jpg", L"", 2147483644u).data()));
  db.AddImportance(L"/p/a.jpg", 2);
  db.AddImportance(L"/p/a.jpg", 2);
  db.AddImportance(L"/p/none.jpg", 2);
  for (int i = 0; i < 3; ++i) db.AddImportance(L"/p/b.jpg", 2);
  const std::vector<ITEM> items = Walk(db);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].views, 4u);
  EXPECT_EQ(items[1].views, 2147483647u);
}

TEST(PhotoCacheTest, TheWalkCopiesPathsAndKeywordsAndStopsAtTheEndOrADamagedRecord) {
  CPhotoCache db;
  EXPECT_TRUE(Walk(db).empty());
  EXPECT_TRUE(db.Maintance());
  ASSERT_TRUE(db.PushBack(Record(L"/p/a.jpg", L"Sea sky").data()));
  ASSERT_TRUE(db.PushBack(Record(L"/p/b.jpg").data()));
  ASSERT_TRUE(db.PushBack(Record(L"/p/c.jpg", L"dune").data()));
  std::vector<ITEM> items = Walk(db);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].path, L"/p/a.jpg");
  EXPECT_EQ(items[0].tags, L"Sea sky");
  EXPECT_EQ(items[1].tags, L"");
  EXPECT_EQ(items[2].tags, L"dune");
  // Without a keyword buffer only the path is copied.
  wchar_t path[64];
  EXPECT_EQ(db.GetNextItem(db.GetData(), path, nullptr), db.GetData());
  EXPECT_STREQ(path, L"/p/a.jpg");

  // The second record's marker damaged: the walk and the lookup stop there, and a compaction
  // refuses, leaving every byte as it was.
  const size_t second = Record(L"/p/a.jpg", L"Sea sky").size();
  db.GetData()[second] = 0;
  const std::vector<unsigned char> before(db.GetData(), db.GetData() + db.GetBufLen());
  EXPECT_EQ(Walk(db).size(), 1u);
  EXPECT_EQ(db.GetPhotoData(L"/p/c.jpg"), nullptr);
  EXPECT_FALSE(db.Maintance());
  ASSERT_EQ(db.GetBufLen(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), db.GetData()));
}

TEST(PhotoCacheTest, ReplacingAPhotosRecordKeepsOneValidRecordAndItsViewCount) {
  const CTempFile file = CTempFile::CopyOf("iso100.jpg");
  const std::wstring path = file.Wide();
  CPhotoCache db;
  ASSERT_TRUE(db.PushBack(Record(L"/p/other.jpg").data()));
  ASSERT_TRUE(db.ReplacePhotoData(path.c_str()));
  db.AddImportance(path.c_str(), 2);
  // Two tag edits.
  for (const wchar_t* tags : {L"harbour", L"harbour dawn"}) {
    ASSERT_TRUE(WriteTags(file, tags));
    ASSERT_TRUE(db.ReplacePhotoData(path.c_str()));
  }
  std::vector<ITEM> items = Walk(db);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [&](const ITEM& i) { return i.path == path && i.valid; }), 1);
  const unsigned char* current = db.GetPhotoData(path.c_str());
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current, db.GetData() + db.GetBufLen() - PHOTO_DATA::Read(current).Size());
  EXPECT_EQ(+PHOTO_DATA::Read(current).dwViewCount, 2u);
  EXPECT_EQ(items.back().tags, L"harbour dawn");

  // The compaction drops the two superseded records and keeps the rest in order.
  ASSERT_TRUE(db.Maintance());
  items = Walk(db);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].path, L"/p/other.jpg");
  EXPECT_EQ(items[1].path, path);
  EXPECT_EQ(items[1].views, 2u);
  EXPECT_EQ(items[1].tags, L"harbour dawn");

  // A file that gives no record leaves the database as it was.
  const std::vector<unsigned char> before(db.GetData(), db.GetData() + db.GetBufLen());
  EXPECT_FALSE(db.ReplacePhotoData(Data("missing.jpg").c_str()));
  ASSERT_EQ(db.GetBufLen(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), db.GetData()));
}

}  // namespace
