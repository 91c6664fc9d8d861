// The Windows metadata: the item rules over property items, writes that change the EXIF segment
// alone, and the keyword rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include "PlatformImage.h"
#include "SafeFile.h"
#include "TarnholtImage.h"
#include "WindowsMetaData.h"
#include "support/PhotoTestSupport.h"

using phototest::Bytes;
using testfiles::CTempFile;

namespace {

const CMetaDataItem* FindItem(const CMetaData& meta, uint32_t tag) {
  for (const MetaDataItemPtr& item : meta.m_rgpItems)
    if (item->m_nTag == tag) return item.get();
  return nullptr;
}

// A 160 x 96 photo carrying the rich EXIF block of exif_le.jpg (GPS, maker note, thumbnail).
Bytes RichPhoto() {
  return phototest::WithExifOf(testfiles::JpegBytes(160, 96, testfiles::Gradient(160, 96), 90),
                               phototest::Fixture("exif_le.jpg"));
}

// Every property item of a file but the given tags, as the platform reads them.
std::map<uint32_t, win::PropertyItem> ItemsBut(const Bytes& jpeg, std::initializer_list<uint32_t> left) {
  std::map<uint32_t, win::PropertyItem> items;
  const std::unique_ptr<win::CPlatformBitmap> bitmap = win::CPlatformBitmap::FromStream(jpeg.data(), jpeg.size());
  EXPECT_NE(bitmap, nullptr);
  if (!bitmap) return items;
  for (uint32_t id : bitmap->GetPropertyIdList()) {
    if (std::find(left.begin(), left.end(), id) != left.end()) continue;
    EXPECT_TRUE(bitmap->GetPropertyItem(id, SIZE_MAX, &items[id]));
  }
  return items;
}

class WindowsMeta : public phototest::PhotoTest {};

}  // namespace

TEST_F(WindowsMeta, ItemsFollowTheReaderRules) {
  win::CMetaData meta;
  ASSERT_TRUE(meta.FromFile(phototest::Data("exif_le.jpg").c_str()));
  EXPECT_EQ(meta.m_ExifInfo.m_wWidth, 24);
  EXPECT_EQ(std::wstring(meta.m_ExifInfo.m_strMake.c_str()), L"NIKON CORPORATION");
  EXPECT_EQ(std::wstring(meta.m_ExifInfo.m_strArtist.c_str()), L"Åsa Öberg");
  EXPECT_EQ(meta.m_ExifInfo.m_nISO.value, 200);
  EXPECT_EQ(meta.m_ExifInfo.m_nLatitudeRef, uint32_t('N'));
  EXPECT_GT(meta.m_ExifInfo.m_nFileSize, 0u);
  // Ignored tags (the pixel dimensions) and LONG values are not kept; the thumbnail is.
  EXPECT_EQ(FindItem(meta, 0xA002), nullptr);
  ASSERT_NE(FindItem(meta, win::PropertyTagThumbnailData), nullptr);
  EXPECT_EQ(FindItem(meta, win::PropertyTagThumbnailData)->m_nType, uint32_t(MDT_ASCII));
  EXPECT_EQ(FindItem(meta, 0x0112)->m_nType, uint32_t(MDT_SHORT));

  // Items of 65,536 bytes or more are not kept.
  const Bytes photo = RichPhoto();
  for (size_t size : {size_t(65535), size_t(65536), size_t(70000)}) {
    SCOPED_TRACE(size);
    std::unique_ptr<win::CPlatformBitmap> bitmap = win::CPlatformBitmap::FromStream(photo.data(), photo.size());
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(bitmap->SetPropertyItem({EXIF_TAG_USER_COMMENT, EXIF_FORMAT_UNDEFINED, Bytes(size, 'c')}));
    win::CMetaData big;
    big.FromBitmap(*bitmap);
    EXPECT_EQ(FindItem(big, EXIF_TAG_USER_COMMENT) != nullptr, size < win::CMetaData::kMaxItemSize);
    EXPECT_EQ(std::wstring(big.m_ExifInfo.m_strMake.c_str()), L"NIKON CORPORATION");
  }

  // Hostile blocks are read without a crash; what is kept stays within the limit.
  for (const char* name : {"loop_exif.jpg", "truncated_exif.jpg", "bad_exif.jpg", "stray_byte.jpg"}) {
    SCOPED_TRACE(name);
    win::CMetaData hostile;
    EXPECT_TRUE(hostile.FromFile(phototest::Data(name).c_str()));
    for (const MetaDataItemPtr& item : hostile.m_rgpItems) EXPECT_LT(item->m_nSize, win::CMetaData::kMaxItemSize);
  }
  // RAW and TGA as the toolkit build reads them; PCX is nothing the platform opens.
  win::CMetaData raw, tga, missing;
  ASSERT_TRUE(raw.FromFile(phototest::Data("portrait.dng").c_str()));
  EXPECT_EQ(raw.m_ExifInfo.m_nLatitudeRef, uint32_t('N'));
  ASSERT_TRUE(tga.FromFile(phototest::Data("small.tga").c_str()));
  EXPECT_TRUE(tga.m_rgpItems.empty());
  EXPECT_FALSE(missing.FromFile(L"/nonexistent/photo.jpg"));
}

TEST_F(WindowsMeta, WritesChangeTheExifSegmentAloneAndKeepEveryOtherTag) {
  const Bytes original = RichPhoto();
  CTempFile file("win_meta.jpg", original);
  CMetaData::EXIF_INFO info;
  info.m_strArtist = L"Ines";
  // A description over the platform's limit, cut before the two-byte character it would split.
  info.m_strDescription = (std::wstring(2046, L'a') + L"é").c_str();
  ASSERT_TRUE(win::CMetaData::SaveExifToFile(file.Wide().c_str(), &info));
  const Bytes saved = file.Read();
  EXPECT_EQ(phototest::DctCoefficients(saved), phototest::DctCoefficients(original));
  win::CMetaData after;
  ASSERT_TRUE(after.FromFile(file.Wide().c_str()));
  EXPECT_EQ(std::wstring(after.m_ExifInfo.m_strArtist.c_str()), L"Ines");
  EXPECT_EQ(std::wstring(after.m_ExifInfo.m_strDescription.c_str()), std::wstring(2046, L'a'));
  EXPECT_EQ(std::wstring(after.m_ExifInfo.m_strMake.c_str()), L"NIKON CORPORATION");
  EXPECT_EQ(after.m_ExifInfo.m_nLatitudeRef, uint32_t('N'));
  EXPECT_EQ(after.m_nOrientation, 6);
  EXPECT_NE(FindItem(after, win::PropertyTagThumbnailData), nullptr);
  // The record's other fields were not set, so they leave the file's tags alone.
  EXPECT_EQ(ItemsBut(saved, {EXIF_TAG_ARTIST, EXIF_TAG_IMAGE_DESCRIPTION, EXIF_TAG_COLOR_SPACE}),
            ItemsBut(original, {EXIF_TAG_ARTIST, EXIF_TAG_IMAGE_DESCRIPTION, EXIF_TAG_COLOR_SPACE}));

  // A photo without an EXIF block gets one.
  CTempFile bare("win_meta_bare.jpg", phototest::Fixture("no_exif.jpg"));
  ASSERT_TRUE(win::CMetaData::SaveExifToFile(bare.Wide().c_str(), &info));
  win::CMetaData fresh;
  ASSERT_TRUE(fresh.FromFile(bare.Wide().c_str()));
  EXPECT_EQ(std::wstring(fresh.m_ExifInfo.m_strArtist.c_str()), L"Ines");
  EXPECT_EQ(phototest::DctCoefficients(bare.Read()), phototest::DctCoefficients(phototest::Fixture("no_exif.jpg")));

  // Every kept item of one photo into another, without the thumbnail.
  win::CMetaData source;
  ASSERT_TRUE(source.FromFile(phototest::Data("exif_be.jpg").c_str()));
  const Bytes plain = testfiles::JpegBytes(160, 96, testfiles::Gradient(160, 96), 90);
  CTempFile target("win_meta_target.jpg", plain);
  ASSERT_TRUE(source.SaveAllMetaToFile(target.Wide().c_str()));
  EXPECT_EQ(phototest::DctCoefficients(target.Read()), phototest::DctCoefficients(plain));
  win::CMetaData copied;
  ASSERT_TRUE(copied.FromFile(target.Wide().c_str()));
  EXPECT_EQ(std::wstring(copied.m_ExifInfo.m_strMake.c_str()), std::wstring(source.m_ExifInfo.m_strMake.c_str()));
  EXPECT_EQ(copied.m_ExifInfo.m_nISO.value, source.m_ExifInfo.m_nISO.value);
  EXPECT_EQ(FindItem(copied, win::PropertyTagThumbnailData), nullptr);
}

TEST_F(WindowsMeta, PngAndTiffFilesGetTheMetadataAndOtherTypesStayUntouched) {
  ASSERT_TRUE(testfiles::HaveTool("exiftool"));
  CTarnholtImage8 picture;
  testfiles::Gradient(picture, 8, 8);
  const CTempFile tiff("win_meta_source.tif", {});
  ASSERT_TRUE(picture.SaveToFile(tiff.Wide().c_str(), false));
  struct Case {
    Bytes content;
    const char* name;
    bool written, saveExif;
  } cases[] = {{phototest::Fixture("small.bmp"), "win_meta.bmp", false, false},
               {phototest::Fixture("small.png"), "win_meta.png", true, true},
               {phototest::Fixture("small.tga"), "win_meta.tga", false, false},
               {tiff.Read(), "win_meta.tif", true, true}};
  win::CMetaData meta;
  ASSERT_TRUE(meta.FromFile(phototest::Data("exif_le.jpg").c_str()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& original = c.content;
    CTempFile file(c.name, original);
    EXPECT_TRUE(meta.SaveAllMetaToFile(file.Wide().c_str()));
    EXPECT_FALSE(meta.AddTagToFile(file.Wide().c_str(), L"sea"));
    if (!c.written) {
      EXPECT_FALSE(win::CMetaData::SaveExifToFile(file.Wide().c_str(), &meta.m_ExifInfo));
      EXPECT_EQ(file.Read(), original);
      continue;
    }
    // Reported written only when a reader finds it there, and the picture still reads.
    const auto read = [&] {
      return testfiles::OutputLines("exiftool -s -s -s -Make -ExposureTime -Artist '" + file.Path() + "'");
    };
    EXPECT_EQ(read(), (std::vector<std::string>{"NIKON CORPORATION", "1/200", "Åsa Öberg"}));
    CTarnholtImage8 back;
    EXPECT_TRUE(back.LoadFile(file.Wide().c_str()));
    win::CMetaData fields;
    fields.m_ExifInfo.m_strMake = L"Velmora";
    const CTempFile fresh(std::string("fresh_") + c.name, original);
    EXPECT_TRUE(win::CMetaData::SaveExifToFile(fresh.Wide().c_str(), &fields.m_ExifInfo));
    EXPECT_EQ(testfiles::OutputLines("exiftool -s -s -s -Make '" + fresh.Path() + "'"),
              std::vector<std::string>{"Velmora"});
    // A failed write leaves the file as it was.
    const CTempFile kept(std::string("kept_") + c.name, original);
    CSafeFileWriter::FailAfterBytesForTest(16);
    EXPECT_FALSE(meta.SaveAllMetaToFile(kept.Wide().c_str()));
    CSafeFileWriter::FailAfterBytesForTest(-1);
    EXPECT_EQ(kept.Read(), original);
  }
  // A file the platform cannot open is left as it was.
  CTempFile broken("win_broken.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0, 4, 'E', 'x'});
  EXPECT_FALSE(meta.SaveAllMetaToFile(broken.Wide().c_str()));
  EXPECT_FALSE(win::CMetaData::SaveExifToFile(broken.Wide().c_str(), &meta.m_ExifInfo));
  EXPECT_EQ(broken.Read(), (Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0, 4, 'E', 'x'}));
}

TEST_F(WindowsMeta, KeywordsAreWholeWordsUpTo255Characters) {
  const std::wstring long250(250, L'k');
  struct Case {
    const wchar_t* before;  // null: no keywords yet
    std::wstring keyword;
    bool added;
    std::wstring after;
  } cases[] = {
      {nullptr, L"sea", true, L"sea"},
      {L"category dog", L"cat", true, L"category dog cat"},
      {L"category dog", L"DOG", false, L"category dog"},
      {L"category dog", L"two words", false, L"category dog"},
      {L"category dog", std::wstring(33, L'x'), false, L"category dog"},
      {L"category dog", L"", false, L"category dog"},
      {long250.c_str(), L"abcd", true, long250 + L" abcd"},
      {long250.c_str(), L"abcde", false, long250},
  };
  const Bytes photo = RichPhoto();
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.keyword));
    CTempFile file("win_keywords.jpg", photo);
    // The photo's own keywords give way to the case's.
    std::unique_ptr<win::CPlatformBitmap> bitmap = win::CPlatformBitmap::FromFile(file.Wide().c_str());
    ASSERT_TRUE(bitmap->RemovePropertyItem(0xCF61));
    if (c.before) {
      const std::string list = WideToUtf8(c.before);
      Bytes value(list.begin(), list.end());
      value.push_back(0);
      ASSERT_TRUE(bitmap->SetPropertyItem({0xCF61, EXIF_FORMAT_ASCII, value}));
    }
    ASSERT_TRUE(bitmap->Save(file.Wide().c_str(), win::FindEncoder(L"image/jpeg")));
    const Bytes before = file.Read();
    win::CMetaData meta;
    EXPECT_EQ(meta.AddTagToFile(file.Wide().c_str(), c.keyword.c_str()), c.added);
    if (!c.added) {
      EXPECT_EQ(file.Read(), before);
    }
    win::CMetaData after;
    ASSERT_TRUE(after.FromFile(file.Wide().c_str()));
    EXPECT_EQ(std::wstring(after.m_ExifInfo.m_strTags.c_str()), c.after);
    // Only the keyword tag changed.
    EXPECT_EQ(phototest::DctCoefficients(file.Read()), phototest::DctCoefficients(photo));
    EXPECT_EQ(ItemsBut(file.Read(), {0xCF61}), ItemsBut(before, {0xCF61}));
  }
}
