/*
 * Checks how CMetaData turns image files into a list of tag items and a flat EXIF_INFO record. The
 * tests climb from the small parts (RATIONAL, date parsing, APEX conversion, CMetaDataItem storage
 * and text decoding) to whole files read with FromFile, the reduced QuickLoad and the record's
 * Copy. Many are tables whose rows hold the expected result as text, so the helpers below print
 * fractions, times and strings in one exact form. The last test compares the same fields with
 * exiftool and skips itself when that tool is not installed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "MetaData.h"
#include "TarnholtNew.h"
#include "TestPaths.h"
#include "WideString.h"

// Fixtures: tools/fixtures/make_metadata_fixtures.py.
namespace {

std::string DataPath(const std::string& name) { return TestDataPath(name); }
std::wstring Data(const std::string& name) { return Utf8ToWide(DataPath(name)); }

// A null pointer prints as "(unset)", which keeps an absent text apart from an empty one. The rows
// for uncal_nomake.jpg and uncal_emptymake.jpg depend on that difference.
std::string Text(const VAR_STR& s) { return s.m_pStr ? WideToUtf8(s.m_pStr) : "(unset)"; }

// The pair is printed unreduced, so the tests pin the stored numbers and not just their quotient:
// 28/10 and 14/5 compare as different.
std::string Fraction(const RATIONAL& r) {
  return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

// An all-zero time prints as "0000-00-00 00:00:00", the form the tables use for a date that is
// missing or was rejected.
std::string Clock(const _SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return text;
}

// Returns the first match, or null. Several directories share the one list, so a tag number used
// by two of them is found at its first place. The pointer is borrowed from the list: do not keep
// it once the list in meta changes.
const CMetaDataItem* FindItem(const CMetaData& meta, uint32_t tag) {
  for (const MetaDataItemPtr& item : meta.m_rgpItems)
    if (item->m_nTag == tag) return item.get();
  return nullptr;
}

// Sets the two fields directly, so zero, negative and unreduced pairs reach the code under test
// exactly as written.
RATIONAL Rat(int32_t n, int32_t d) {
  RATIONAL r;
  r.numerator = n;
  r.denominator = d;
  return r;
}

// A fraction becomes 1/n where its inverse is close to a whole number: 10000/3333 is 3.0003, which
// gives 1/3. 6000/10000 has the inverse 1.67 and stays as it is, not even reduced to 3/5. The sign
// stays on the side it came from. INT32_MIN has no positive counterpart in 32 bits, so the last
// row would expose code that simply negates the denominator.
TEST(RationalTest, OptimizeGivesTheDisplayFormOfExposureTimes) {
  struct Case {
    RATIONAL in;
    RATIONAL out;
  } cases[] = {
      {Rat(10, 2500), Rat(1, 250)},      {Rat(3333, 10000), Rat(1, 3)},
      {Rat(6000, 10000), Rat(6000, 10000)}, {Rat(2, 1), Rat(2, 1)},
      {Rat(-10, 2500), Rat(-1, 250)},    {Rat(10, -2500), Rat(1, -250)},
      {Rat(0, 5), Rat(0, 5)},            {Rat(5, 0), Rat(5, 0)},
      {Rat(1, INT32_MIN), Rat(1, INT32_MIN)},
  };
  for (const Case& c : cases) {
    RATIONAL r = c.in;
    r.Optimize();
    EXPECT_EQ(Fraction(r), Fraction(c.out)) << Fraction(c.in);
  }
}

// 1/256 is 0.00390625, which times 10000 is 39.06 and is stored as 39. 1e12 times 10000 lies far
// outside int32_t, where a plain cast would be undefined, so the numerator has to stop at the
// nearer limit.
TEST(RationalTest, SetDoubleCountsTenThousandthsAndClampsToThe32BitRange) {
  struct Case {
    double x;
    int32_t numerator;
  } cases[] = {{0.5, 5000}, {1.0 / 256, 39}, {4.0, 40000}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
  for (const Case& c : cases) {
    RATIONAL r;
    r.SetDouble(c.x);
    EXPECT_EQ(r.numerator, c.numerator) << c.x;
    EXPECT_EQ(r.denominator, 10000);
  }
  // A zero denominator reads as 0.0 instead of being divided by, so callers get neither infinity
  // nor NaN from an unset fraction.
  EXPECT_EQ(Rat(3, 0).GetDouble(), 0.0);
  EXPECT_DOUBLE_EQ(Rat(-1, 4).GetDouble(), -0.25);
}

// One bad field clears the whole time, so a caller sees either a full date or zeros, not a
// mixture. The year 67516 is in the table because cutting it to 16 bits would give 67516 - 65536 =
// 1980, a plausible year. The range test must therefore come before the value is narrowed.
TEST(MetaDataTest, DatesAreParsedByPositionAndRejectedWholeWhenAFieldIsOutOfRange) {
  struct Case {
    const char* text;
    const char* clock;
  } cases[] = {
      {"2013:05:01 08:09:10", "2013-05-01 08:09:10"},
      {"2013:02:30 10:20:00", "2013-02-30 10:20:00"},  // no calendar check of the day
      {"2013:02:30 10:61:00", "0000-00-00 00:00:00"},
      {"2013:05:01", "2013-05-01 00:00:00"},           // a date without a time
      {"2013:05:01 08:09:10 ", "2013-05-01 08:09:10"},  // a trailing blank keeps the seconds
      {"2013::05  01 08:09:10", "2013-05-01 08:09:10"},  // runs of separators count as one
      {"1979:12:31 23:59:59", "0000-00-00 00:00:00"},
      {"2101:01:01 00:00:00", "0000-00-00 00:00:00"},
      {"2013:13:01 00:00:00", "0000-00-00 00:00:00"},
      {"2013:00:01 00:00:00", "0000-00-00 00:00:00"},
      {"2013:05:-1 00:00:00", "0000-00-00 00:00:00"},
      {"2013:05:01 25:00:00", "0000-00-00 00:00:00"},
      {"2013:05:01 08:09:61", "0000-00-00 00:00:00"},
      {"    :  :     :  :  ", "0000-00-00 00:00:00"},
      {"", "0000-00-00 00:00:00"},
      // A piece beyond 50 characters ends the walk; its digits never wrap into a valid year.
      {"0000000000000000000000000000000000000000000000000000000000002013:05:01",
       "0000-00-00 00:00:00"},
      {"67516:05:01 00:00:00", "0000-00-00 00:00:00"},
  };
  for (const Case& c : cases) {
    const _SYSTEMTIME t = GetTimeFromString(c.text);
    EXPECT_EQ(Clock(t), c.clock) << '"' << c.text << '"';
    // The text carries neither a weekday nor milliseconds. Both must stay zero, so no weekday is
    // worked out from the date.
    EXPECT_EQ(t.wDayOfWeek, 0);
    EXPECT_EQ(t.wMilliseconds, 0);
  }
}

// With v = n/d the exposure time is 2^-v and the f-number 2^(v/2), both stored in ten-thousandths.
// For 8/1 that is 1/256, or 39/10000, and 2^4 = 16, or 160000/10000. For v = -40 the time 2^40
// overflows and is clamped to INT32_MAX, while the f-number 2^-20 rounds down to 0. A zero
// denominator yields 0/0, the unset fraction.
TEST(MetaDataTest, ApexValuesBecomeSecondsAndFNumbers) {
  struct Case {
    int32_t n, d;
    const char* exposure;
    const char* fnumber;
  } cases[] = {
      {8, 1, "39/10000", "160000/10000"},
      {4, 1, "625/10000", "40000/10000"},
      {764, 100, "50/10000", "141232/10000"},
      {-40, 1, "2147483647/10000", "0/10000"},
      {3, 0, "0/0", "0/0"},
  };
  for (const Case& c : cases) {
    // The functions take the value as it lies in an item: two 32-bit numbers, numerator first.
    const int32_t stored[2] = {c.n, c.d};
    EXPECT_EQ(Fraction(GetExposureTimeAPEX(stored)), c.exposure) << c.n << "/" << c.d;
    EXPECT_EQ(Fraction(GetFNumberAPEX(stored)), c.fnumber) << c.n << "/" << c.d;
  }
}

// The count is the size divided by the size of one element: 6 bytes of MDT_SHORT make 3, 24 bytes
// of MDT_RATIONAL make 3. The rows with 254 and 255 bytes sit on both sides of the inline limit.
// Up to 254 bytes m_pData stays null, and from 255 the value moves to the heap.
TEST(MetaDataTest, ItemsKeepLargeValuesOnTheHeapAndCountByType) {
  struct Case {
    uint32_t type;
    uint32_t size;
    uint32_t count;
    bool heap;
  } cases[] = {
      {MDT_SHORT, 6, 3, false},     {MDT_LONG, 8, 2, false},    {MDT_RATIONAL, 24, 3, false},
      {MDT_ASCII, 254, 254, false}, {MDT_UNDEFINED, 255, 255, true}, {MDT_UNDEFINED, 300, 300, true},
      {MDT_ASCII, 0, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> value(c.size);
    // Steps of 7 modulo 256 repeat only after 256 bytes, so a value copied from a shifted position
    // would not compare equal.
    for (size_t i = 0; i < value.size(); ++i) value[i] = uint8_t(i * 7 + 1);
    CMetaDataItem item;
    // The type has to be set before SetValue, which derives m_nCount from it.
    item.m_nType = c.type;
    // In the row of size 0 value.data() may be null, and the call must still succeed.
    ASSERT_TRUE(item.SetValue(value.data(), c.size));
    EXPECT_EQ(item.m_nCount, c.count) << c.size;
    EXPECT_EQ(item.m_nSize, c.size);
    EXPECT_EQ(item.m_pData != nullptr, c.heap) << c.size;
    EXPECT_TRUE(std::equal(value.begin(), value.end(), item.GetData()));
    // One zero byte follows the value without being counted in m_nSize. This is what lets a text
    // without its own terminator be read as a C string, and it holds for inline and heap storage
    // alike.
    EXPECT_EQ(item.GetData()[c.size], 0);
  }
  CMetaDataItem item;
  // The failure is armed with 1 and cleared with 0. 400 bytes exceed the inline limit, so SetValue
  // needs the heap and has to report the failed allocation by returning false. Clear the hook
  // before leaving, or it may hit a later test.
  TarnholtFailAllocationForTest(1);
  std::vector<unsigned char> big(400, 'x');
  EXPECT_FALSE(item.SetValue(big.data(), uint32_t(big.size())));
  TarnholtFailAllocationForTest(0);
}

// The bytes are tried as UTF-8 first, and if they do not form valid UTF-8 each byte becomes the
// character of the same code. In new rows, mind that a hex escape swallows hex digits after it:
// "\xf6nig" works because n is not one. Texts with a zero inside need the explicit length, as in
// the last row.
TEST(MetaDataTest, TextsAreUtf8WithALatin1Fallback) {
  struct Case {
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"Canon", L"Canon"},
      {"\xc3\x85sa", L"\u00c5sa"},
      {"\xa9 K\xf6nig", L"\u00a9 K\u00f6nig"},
      {"\xc3", L"\u00c3"},              // a cut sequence is not UTF-8
      {"\xc0\xaf", L"\u00c0\u00af"},    // nor an overlong one
      {std::string("ab\0cd", 5), L"ab"},  // the text ends at its first zero
  };
  for (const Case& c : cases) {
    CMetaDataItem item;
    item.m_nType = MDT_ASCII;
    ASSERT_TRUE(item.SetValue(c.bytes.data(), uint32_t(c.bytes.size())));
    VAR_STR out;
    EXPECT_EQ(std::wstring(item.GetString(out)), c.text);
  }
}

// The two fixtures hold the same tags in the two byte orders.
class FullFixtureTest : public testing::TestWithParam<const char*> {};

// Where a file holds a value in two forms, this test fixes which one wins: the plain FNumber and
// ExposureTime over their APEX forms, the EXIF ISO over the maker note. The same numbers are
// expected for both fixtures, so a missed byte swap shows up as a failure for exif_be.jpg.
TEST_P(FullFixtureTest, EveryMappedTagReachesTheRecord) {
  CMetaData meta(0, 0);
  ASSERT_TRUE(meta.FromFile(Data(GetParam()).c_str()));
  const CMetaData::EXIF_INFO& info = meta.m_ExifInfo;
  EXPECT_EQ(info.m_wWidth, 24);
  EXPECT_EQ(info.m_wHeight, 16);
  EXPECT_EQ(info.m_nFileSize, 1621u);
  EXPECT_EQ(WideToUtf8(info.m_szName), GetParam());
  // 30 February is accepted here as in the date table, since the day is not checked against the
  // calendar.
  EXPECT_EQ(Clock(info.m_timeModify), "2013-02-30 10:20:00");
  EXPECT_EQ(Text(info.m_strDescription), "Harbour at dawn");
  EXPECT_EQ(Text(info.m_strMake), "NIKON CORPORATION");
  EXPECT_EQ(Text(info.m_strModel), "NIKON D7000");
  EXPECT_EQ(Text(info.m_strSoftware), "Velmora fixtures");
  // WideToUtf8 returns UTF-8 bytes, so these expected literals rely on the compiler encoding
  // narrow strings as UTF-8 too.
  EXPECT_EQ(Text(info.m_strArtist), "\u00c5sa \u00d6berg");
  EXPECT_EQ(Text(info.m_strCopyright), "\u00a9 2013 K\u00f6nig");
  EXPECT_EQ(Text(info.m_strTags), "beach sunset");
  EXPECT_EQ(info.m_nColorSpace.value, 1);
  // ASSERT and not EXPECT, because the next lines dereference the pointer.
  ASSERT_TRUE(info.m_pUserComment);
  EXPECT_EQ(info.m_pUserComment->m_nSize, 300u);
  EXPECT_NE(info.m_pUserComment->m_pData, nullptr);
  // The comment opens with an 8-byte character code padded with zeros. Both strings need the
  // explicit length of 8, or the comparison would end at the first zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.m_pUserComment->GetData()), 8),
            std::string("ASCII\0\0\0", 8));
  EXPECT_EQ(Clock(info.m_timeTaken), "2013-05-01 08:09:10");
  EXPECT_EQ(Clock(info.m_timeDigitized), "2013-05-01 08:09:11");
  EXPECT_EQ(Fraction(info.m_FNumber), "28/10");        // not the ApertureValue form
  EXPECT_EQ(Fraction(info.m_ExposureTime), "1/200");   // not the ShutterSpeedValue form
  EXPECT_EQ(info.m_nExposureProgram.value, 2);
  EXPECT_EQ(info.m_nISO.value, 200);                   // not the maker note's 400
  EXPECT_EQ(Fraction(info.m_ExposureBias), "-1/3");
  EXPECT_EQ(Fraction(info.m_SubjectDistance), "35/10");
  EXPECT_EQ(info.m_nMeteringMode.value, 5);
  EXPECT_EQ(info.m_nLightSource.value, 4);
  EXPECT_EQ(info.m_nFlash.value, 16);
  // Fractions are kept as the file has them: 500/10 is not shortened to 50/1.
  EXPECT_EQ(Fraction(info.m_FocalLength), "500/10");
  EXPECT_EQ(Fraction(info.m_FlashEnergy), "12/1");
  // The reference is the letter's character code in a 32-bit number, not a text.
  EXPECT_EQ(info.m_nLatitudeRef, uint32_t('N'));  // not the "R98" of the interoperability tag 1
  // Degrees, minutes and seconds, each a fraction of its own: 59 degrees 20 minutes 12.34 seconds.
  EXPECT_EQ(Fraction(info.m_Latitude[0]) + " " + Fraction(info.m_Latitude[1]) + " " +
                Fraction(info.m_Latitude[2]),
            "59/1 20/1 1234/100");
  EXPECT_EQ(info.m_nLongitudeRef, uint32_t('E'));
  EXPECT_EQ(Fraction(info.m_Longitude[0]) + " " + Fraction(info.m_Longitude[1]) + " " +
                Fraction(info.m_Longitude[2]),
            "18/1 4/1 5678/100");
  EXPECT_EQ(info.m_nAltitudeRef, 0u);
  EXPECT_EQ(Fraction(info.m_Altitude), "125/10");
  EXPECT_EQ(meta.m_nOrientation, 6);
  ASSERT_NE(meta.m_pExifData, nullptr);
  // Intel order is expected for the big-endian fixture as well. The block is converted after
  // loading, so the bytes copied into the items have a single order whatever the file used.
  EXPECT_EQ(exif_data_get_byte_order(meta.m_pExifData), EXIF_BYTE_ORDER_INTEL);
}

// Works on the item list and not on the mapped record. The list drops tags named in g_IgnoreExifID
// and entries in the LONG format, and it keeps tags that no table knows. The order is the one
// compareCMetaDataItem defines.
TEST_P(FullFixtureTest, ItemsAreSortedAndSkipIgnoredAndLongTagsButKeepUnknownOnes) {
  CMetaData meta(0, 0);
  ASSERT_TRUE(meta.FromFile(Data(GetParam()).c_str()));
  ASSERT_FALSE(meta.m_rgpItems.empty());
  EXPECT_TRUE(std::is_sorted(meta.m_rgpItems.begin(), meta.m_rgpItems.end(), compareCMetaDataItem));
  for (const MetaDataItemPtr& item : meta.m_rgpItems) {
    EXPECT_EQ(std::count(std::begin(g_IgnoreExifID), std::end(g_IgnoreExifID), item->m_nTag), 0)
        << std::hex << item->m_nTag;
    EXPECT_NE(item->m_wFormat, EXIF_FORMAT_LONG) << std::hex << item->m_nTag;
  }
  // Little-endian whatever the file's order: ISO 200, FocalLength 500/10.
  const CMetaDataItem* iso = FindItem(meta, 34855);
  ASSERT_NE(iso, nullptr);
  EXPECT_EQ(iso->m_nType, uint32_t(MDT_SHORT));
  // 200 fits the low byte, which comes first, so the high byte behind it is 0.
  EXPECT_EQ(iso->GetData()[0], 200);
  EXPECT_EQ(iso->GetData()[1], 0);
  const CMetaDataItem* focal = FindItem(meta, 37386);
  ASSERT_NE(focal, nullptr);
  EXPECT_EQ(focal->m_nType, uint32_t(MDT_RATIONAL));
  // 500 is 0x01F4, so the numerator begins with F4 and then 01.
  EXPECT_EQ(focal->GetData()[0], 0xF4);
  EXPECT_EQ(focal->GetData()[1], 0x01);
  // The keyword tag and a tag no table knows survive the reader.
  const CMetaDataItem* keywords = FindItem(meta, 0xCF61);
  ASSERT_NE(keywords, nullptr);
  EXPECT_EQ(keywords->m_nType, uint32_t(MDT_ASCII));
  EXPECT_NE(FindItem(meta, 0xC0DE), nullptr);
  // Entries of IFD 1 and the GPS directory share the one list.
  EXPECT_NE(FindItem(meta, 0x0103), nullptr);
  EXPECT_NE(FindItem(meta, 0x0000), nullptr);
}

// The parameter is both the file to open and the name expected in m_szName, so a renamed fixture
// needs a change only here for these two tests.
INSTANTIATE_TEST_SUITE_P(ByteOrders, FullFixtureTest, testing::Values("exif_le.jpg", "exif_be.jpg"));

// An uncalibrated colour space becomes 2 when the file names a camera make. It stays uncalibrated
// when the make is absent or an empty text. Files with no readable EXIF block leave the field
// unset, yet FromFile still succeeds for them because the image itself can be read.
TEST(MetaDataTest, FixturesDecodeToTheirColourSpaceExposureAndISO) {
  constexpr uint16_t kUnset = SHORTNUM::kNotSet, kUncal = CMetaData::kColorSpaceUncalibrated;
  struct Case {
    const char* file;
    const char* make;
    uint16_t colorSpace;
    uint16_t iso;
    const char* exposure;
    const char* fnumber;
    bool block;
  } cases[] = {
      {"apex_only.jpg", "(unset)", kUncal, kUnset, "39/10000", "40000/10000", true},
      {"uncal_make.jpg", "Canon", 2, kUnset, "0/0", "0/0", true},
      {"uncal_nomake.jpg", "(unset)", kUncal, kUnset, "0/0", "0/0", true},
      {"uncal_emptymake.jpg", "", kUncal, kUnset, "0/0", "0/0", true},
      // No ColorSpace at all reads as uncalibrated, then as Adobe RGB for a camera.
      {"no_colorspace.jpg", "Canon", 2, 100, "0/0", "0/0", true},
      {"adobe_rgb.jpg", "Canon", 2, kUnset, "0/0", "0/0", true},
      {"nikon_iso.jpg", "NIKON CORPORATION", 2, 800, "1/125", "0/0", true},
      {"no_exif.jpg", "(unset)", kUnset, kUnset, "0/0", "0/0", false},
      {"bad_exif.jpg", "(unset)", kUnset, kUnset, "0/0", "0/0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CMetaData meta(0, 0);
    ASSERT_TRUE(meta.FromFile(Data(c.file).c_str()));
    const CMetaData::EXIF_INFO& info = meta.m_ExifInfo;
    EXPECT_EQ(Text(info.m_strMake), c.make);
    EXPECT_EQ(info.m_nColorSpace.value, c.colorSpace);
    EXPECT_EQ(info.m_nISO.value, c.iso);
    EXPECT_EQ(Fraction(info.m_ExposureTime), c.exposure);
    EXPECT_EQ(Fraction(info.m_FNumber), c.fnumber);
    EXPECT_EQ(meta.m_pExifData != nullptr, c.block);
    // Items come from the EXIF block, so without a block the list has to be empty, and with one it
    // holds at least one entry.
    EXPECT_EQ(meta.m_rgpItems.empty(), !c.block);
  }
}

// The estimate adds the value size and a 12-byte entry for each tag whose value reached the
// record. For apex_only.jpg the sum is 14 + 32 + 23 + 40 + 14 = 123.
TEST(MetaDataTest, OnlyTheMappedValuesThatWereUsedCountTowardsTheEstimate) {
  // A two-component latitude and an APEX value behind a real exposure time are not used.
  CMetaData apex(0, 0);
  ASSERT_TRUE(apex.FromFile(Data("apex_only.jpg").c_str()));
  // A latitude needs three fractions. With two it is ignored and the denominator stays 0, but its
  // reference letter is still taken.
  EXPECT_EQ(apex.m_ExifInfo.m_Latitude[0].denominator, 0);
  EXPECT_EQ(apex.m_ExifInfo.m_nLatitudeRef, uint32_t('S'));
  // LatitudeRef (2 bytes), DateTimeOriginal (20), Model (11), ShutterSpeed and Aperture (8 each)
  // and the added ColorSpace (2), each with its 12-byte entry.
  EXPECT_EQ(apex.m_nEstimateSize, (2 + 12) + (20 + 12) + (11 + 12) + (8 + 12) * 2 + (2 + 12));

  CMetaData exif(0, 0);
  ASSERT_TRUE(exif.FromFile(Data("exif_le.jpg").c_str()));
  // Taken before the items are removed, as the value the second pass is compared with.
  const uint32_t withApex = exif.m_nEstimateSize;
  std::vector<MetaDataItemPtr>& items = exif.m_rgpItems;
  // Takes out the shutter speed and aperture values in APEX form. exif_le.jpg also has the plain
  // exposure time and f-number, so the APEX pair was not used and its loss must not change the
  // sum.
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const MetaDataItemPtr& i) { return i->m_nTag == 37377 || i->m_nTag == 37378; }),
              items.end());
  // Rebuilds the record from the changed list. The estimate has to start afresh here, since adding
  // to the old sum would break the equality below.
  exif.UpdateExifFromMeta();
  EXPECT_EQ(exif.m_nEstimateSize, withApex);
}

// The undisturbed load supplies the item count to compare with. Failing to store one value must
// cost that one item and leave the record's pointer to it empty, while tags such as the make still
// arrive.
TEST(MetaDataTest, ALargeValueThatCannotBeStoredIsDroppedAndReadingGoesOn) {
  CMetaData whole(0, 0);
  ASSERT_TRUE(whole.FromFile(Data("exif_le.jpg").c_str()));
  CMetaData meta(0, 0);
  TarnholtFailAllocationForTest(1);  // the 300-byte user comment is the only heap value
  ASSERT_TRUE(meta.FromFile(Data("exif_le.jpg").c_str()));
  TarnholtFailAllocationForTest(0);
  EXPECT_EQ(FindItem(meta, 37510), nullptr);
  EXPECT_FALSE(meta.m_ExifInfo.m_pUserComment);
  EXPECT_EQ(meta.m_rgpItems.size(), whole.m_rgpItems.size() - 1);
  EXPECT_EQ(Text(meta.m_ExifInfo.m_strMake), "NIKON CORPORATION");
}

// The image header is intact in both files, so FromFile succeeds and the width is known even
// though the EXIF block is broken. That the call returns at all is part of the check for
// loop_exif.jpg.
TEST(MetaDataTest, DamagedBlocksEndQuietly) {
  for (const char* file : {"truncated_exif.jpg", "loop_exif.jpg"}) {
    SCOPED_TRACE(file);
    CMetaData meta(0, 0);
    ASSERT_TRUE(meta.FromFile(Data(file).c_str()));
    EXPECT_EQ(meta.m_ExifInfo.m_wWidth, 8);
    for (const MetaDataItemPtr& item : meta.m_rgpItems) EXPECT_LE(item->m_nSize, 300u);
  }
  CMetaData loop(0, 0);
  ASSERT_TRUE(loop.FromFile(Data("loop_exif.jpg").c_str()));
  EXPECT_EQ(Text(loop.m_ExifInfo.m_strMake), "Loop");
}

TEST(MetaDataTest, FileFactsComeFromTheHeaderAndTheFileSystem) {
  struct Case {
    const char* file;
    uint16_t width, height;
    uint32_t size;
  } cases[] = {
      {"exif_le.jpg", 24, 16, 1621}, {"small.png", 5, 3, 71}, {"small.bmp", 6, 4, 134},
      {"small.tga", 4, 2, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CMetaData meta(0, 0);
    ASSERT_TRUE(meta.FromFile(Data(c.file).c_str()));
    EXPECT_EQ(meta.m_ExifInfo.m_wWidth, c.width);
    EXPECT_EQ(meta.m_ExifInfo.m_wHeight, c.height);
    EXPECT_EQ(meta.m_ExifInfo.m_nFileSize, c.size);
    EXPECT_EQ(WideToUtf8(meta.m_ExifInfo.m_szName), c.file);
  }
  // Without EXIF data the load still counts as a success: the list stays empty and the block
  // pointer null.
  CMetaData tga(0, 0);
  ASSERT_TRUE(tga.FromFile(Data("small.tga").c_str()));
  EXPECT_TRUE(tga.m_rgpItems.empty());
  EXPECT_EQ(tga.m_pExifData, nullptr);
}

TEST(MetaDataTest, TheFileTimeIsTheLocalModificationTime) {
  // The process id in the name keeps test runs going on at the same time from sharing the copy.
  const std::string copy = testing::TempDir() + "metadata_time_" + std::to_string(getpid()) + ".png";
  {
    // The inner scope closes both streams before the times are set. A flush after that point would
    // give the file a new modification time.
    std::ifstream in(DataPath("small.png"), std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  // The first entry is the access time and the second the modification time. They differ only in
  // the 250000000 ns, which are 250 ms, so reading the wrong one would show up in wMilliseconds.
  const timespec times[2] = {{1400000000, 0}, {1400000000, 250000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  CMetaData meta(0, 0);
  ASSERT_TRUE(meta.GetFileInfo(Utf8ToWide(copy).c_str()));
  std::remove(copy.c_str());
  const time_t stamp = 1400000000;
  struct tm local;
  // The expected fields are worked out in the time zone of the machine running the test, so no
  // particular zone is required.
  localtime_r(&stamp, &local);
  const _SYSTEMTIME& t = meta.m_ExifInfo.m_timeFile;
  // struct tm counts years from 1900 and months from 0, while _SYSTEMTIME holds the full year and
  // months from 1. Weekdays start with Sunday as 0 in both.
  EXPECT_EQ(t.wYear, local.tm_year + 1900);
  EXPECT_EQ(t.wMonth, local.tm_mon + 1);
  EXPECT_EQ(t.wDayOfWeek, local.tm_wday);
  EXPECT_EQ(t.wDay, local.tm_mday);
  EXPECT_EQ(t.wHour, local.tm_hour);
  EXPECT_EQ(t.wMinute, local.tm_min);
  EXPECT_EQ(t.wSecond, local.tm_sec);
  EXPECT_EQ(t.wMilliseconds, 250);
}

TEST(MetaDataTest, UnreadableFilesFailAndLeaveTheRecordAsItWas) {
  for (const char* file : {"missing.jpg", "broken.png", "notes.txt", ""}) {
    SCOPED_TRACE(file);
    CMetaData meta(0, 0);
    // Marks two fields beforehand. If FromFile cleared or filled the record before finding that
    // the file is unreadable, these marks would be lost.
    meta.m_ExifInfo.m_strMake = L"kept";
    meta.m_ExifInfo.m_nISO.value = 64;
    EXPECT_FALSE(meta.FromFile(Data(file).c_str()));  // "" names the data folder itself
    EXPECT_EQ(Text(meta.m_ExifInfo.m_strMake), "kept");
    EXPECT_EQ(meta.m_ExifInfo.m_nISO.value, 64);
    EXPECT_EQ(meta.m_ExifInfo.m_nFileSize, 0u);
  }
  // A RAW file LibRaw cannot open.
  CMetaData raw(0, 0);
  EXPECT_FALSE(raw.FromFile(Data("camera.nef").c_str()));
}

// The constructor takes the height first and the width second. broken.png fails with the size 0, 0
// in the test above, and here the same file loads because its header need not be read.
TEST(MetaDataTest, AKnownSizeSparesTheProbe) {
  // The thumbnail loaders pass the size their decoder reported.
  CMetaData meta(7, 9);
  ASSERT_TRUE(meta.FromFile(Data("broken.png").c_str()));
  EXPECT_EQ(meta.m_ExifInfo.m_wHeight, 7);
  EXPECT_EQ(meta.m_ExifInfo.m_wWidth, 9);
  EXPECT_EQ(meta.m_ExifInfo.m_nFileSize, 24u);
}

// QuickLoad fills the record directly and leaves the item list, the EXIF block, the texts and the
// colour space untouched. It also does not look into the maker note: nikon_iso.jpg gives ISO 800
// through FromFile but stays unset here. For camera.nef it returns true with isRaw set and no
// size.
TEST(MetaDataTest, QuickLoadReadsOnlySizeDatesAndExposure) {
  constexpr uint16_t kUnset = SHORTNUM::kNotSet;
  struct Case {
    const char* file;
    bool result;
    bool raw;
    uint16_t width, height;
    const char* taken;
    const char* exposure;
    const char* fnumber;
    uint16_t iso;
  } cases[] = {
      {"exif_le.jpg", true, false, 24, 16, "2013-05-01 08:09:10", "1/200", "28/10", 200},
      {"exif_be.jpg", true, false, 24, 16, "2013-05-01 08:09:10", "1/200", "28/10", 200},
      {"apex_only.jpg", true, false, 16, 8, "2014-07-08 09:10:11", "39/10000", "40000/10000", kUnset},
      {"nikon_iso.jpg", true, false, 8, 8, "0000-00-00 00:00:00", "1/125", "0/0", kUnset},
      {"no_exif.jpg", true, false, 8, 8, "0000-00-00 00:00:00", "0/0", "0/0", kUnset},
      {"bad_exif.jpg", true, false, 8, 8, "0000-00-00 00:00:00", "0/0", "0/0", kUnset},
      {"small.png", true, false, 5, 3, "0000-00-00 00:00:00", "0/0", "0/0", kUnset},
      {"small.tga", true, false, 4, 2, "0000-00-00 00:00:00", "0/0", "0/0", kUnset},
      {"camera.nef", true, true, 0, 0, "0000-00-00 00:00:00", "0/0", "0/0", kUnset},
      {"broken.png", false, false, 0, 0, "0000-00-00 00:00:00", "0/0", "0/0", kUnset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CMetaData meta(0, 0);
    // Starts with the opposite of the expected flag, so the call has to write it in each row,
    // including broken.png where it returns false.
    bool isRaw = !c.raw;
    EXPECT_EQ(meta.QuickLoad(Data(c.file).c_str(), isRaw), c.result);
    EXPECT_EQ(isRaw, c.raw);
    const CMetaData::EXIF_INFO& info = meta.m_ExifInfo;
    EXPECT_EQ(info.m_wWidth, c.width);
    EXPECT_EQ(info.m_wHeight, c.height);
    EXPECT_EQ(Clock(info.m_timeTaken), c.taken);
    EXPECT_EQ(Fraction(info.m_ExposureTime), c.exposure);
    EXPECT_EQ(Fraction(info.m_FNumber), c.fnumber);
    EXPECT_EQ(info.m_nISO.value, c.iso);
    EXPECT_TRUE(meta.m_rgpItems.empty());
    EXPECT_EQ(meta.m_pExifData, nullptr);
    EXPECT_FALSE(info.m_strMake.m_pStr);
    EXPECT_FALSE(info.m_nColorSpace.IsSet());
  }
  CMetaData tga(0, 0);
  bool isRaw;
  ASSERT_TRUE(tga.QuickLoad(Data("small.tga").c_str(), isRaw));
  // The file size is filled in for the TGA but stays 0 for the JPEG below, so callers cannot count
  // on it after a quick load.
  EXPECT_EQ(tga.m_ExifInfo.m_nFileSize, 42u);
  CMetaData jpeg(0, 0);
  ASSERT_TRUE(jpeg.QuickLoad(Data("exif_le.jpg").c_str(), isRaw));
  EXPECT_EQ(Clock(jpeg.m_ExifInfo.m_timeDigitized), "2013-05-01 08:09:11");
  EXPECT_EQ(jpeg.m_ExifInfo.m_nFileSize, 0u);
}

TEST(MetaDataTest, CopyDuplicatesTheStringsAndDropsTheUserComment) {
  CMetaData meta(0, 0);
  ASSERT_TRUE(meta.FromFile(Data("exif_le.jpg").c_str()));
  CMetaData::EXIF_INFO copy;
  // An old text in the target must be replaced by the copy.
  copy.m_strTags = L"old";
  copy.Copy(meta.m_ExifInfo);
  EXPECT_FALSE(copy.m_pUserComment);
  EXPECT_EQ(Text(copy.m_strMake), "NIKON CORPORATION");
  // Different pointers show that each record has its own characters. The later change to the
  // source's make therefore must not reach the copy.
  EXPECT_NE(copy.m_strMake.m_pStr, meta.m_ExifInfo.m_strMake.m_pStr);
  EXPECT_EQ(Text(copy.m_strTags), "beach sunset");
  EXPECT_EQ(WideToUtf8(copy.m_szName), "exif_le.jpg");
  EXPECT_EQ(Fraction(copy.m_Longitude[2]), "5678/100");
  EXPECT_EQ(copy.m_nISO.value, 200);
  meta.m_ExifInfo.m_strMake = L"changed";
  EXPECT_EQ(Text(copy.m_strMake), "NIKON CORPORATION");
}

// exiftool, when installed, is the oracle for what the fixtures hold.
std::vector<std::string> ExifTool(const std::string& file, const std::string& tags) {
  // -n asks for plain numbers, -u includes unknown tags, and -T prints one tab-separated row with
  // "-" for a missing tag. The helpers below use the same "-" for an unset field.
  const std::string command = "exiftool -n -u -T " + tags + " '" + file + "' 2>/dev/null";
  std::vector<std::string> fields;
  // If the pipe cannot be opened the result stays empty, which the caller notices by its count of
  // fields.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe)) line += buffer;
    // The line end is removed next, or it would stick to the last field and spoil that comparison.
    pclose(pipe);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
  }
  return fields;
}

// Ten significant digits on both sides hide differences in how a number was written: 1/200 and a
// text of 0.0050 both become 0.005.
std::string Decimal(double v) {
  std::ostringstream out;
  out.precision(10);
  out << v;
  return out.str();
}
std::string Decimal(const RATIONAL& r) { return r.denominator ? Decimal(r.GetDouble()) : "-"; }
// The "-" has to be passed through first, because std::stod throws when it finds no number.
std::string Decimal(const std::string& s) { return s == "-" ? s : Decimal(std::stod(s)); }

std::string Degrees(double degrees) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.6f", degrees);
  return text;
}
std::string Degrees(const std::string& s) { return s == "-" ? s : Degrees(std::stod(s)); }
// Turns degrees, minutes and seconds into one signed number with south and west negative. 59/1
// 20/1 1234/100 with N gives 59 + 0.333333 + 0.003428 = 59.336761. A zero first denominator means
// no position was stored.
std::string Degrees(const RATIONAL* dms, uint32_t ref) {
  if (!dms[0].denominator) return "-";
  const double degrees = dms[0].GetDouble() + dms[1].GetDouble() / 60 + dms[2].GetDouble() / 3600;
  return Degrees(ref == 'S' || ref == 'W' ? -degrees : degrees);
}

// Uses the EXIF notation with colons in the date, unlike Clock. The year 0 stands for an unset
// time.
std::string ExifDate(const _SYSTEMTIME& t) {
  if (!t.wYear) return "-";
  char text[64];
  std::snprintf(text, sizeof(text), "%04u:%02u:%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return text;
}

std::string Short(const SHORTNUM& s) { return s.IsSet() ? std::to_string(s.value) : "-"; }
std::string Optional(const VAR_STR& s) { return s.m_pStr ? WideToUtf8(s.m_pStr) : "-"; }

TEST(MetaDataTest, ExifToolReadsTheFixturesAsWeDo) {
  if (system("exiftool -ver >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool is not installed";
  // The order of these tags fixes the indexes 0 to 17 used below. A tag inserted in the middle
  // shifts the ones behind it, and the expected count of 18 has to follow.
  const std::string tags =
      "-Make -Model -ImageDescription -Software -DateTimeOriginal -ExposureTime -FNumber -EXIF:ISO "
      "-MakerNotes:ISO -FocalLength -Flash -MeteringMode -Orientation -ImageWidth -ImageHeight "
      "-GPSLatitude -GPSLongitude -IFD0:Exif_0xcf61";
  for (const char* file : {"exif_le.jpg", "exif_be.jpg", "nikon_iso.jpg", "uncal_make.jpg",
                           "no_colorspace.jpg", "no_exif.jpg"}) {
    SCOPED_TRACE(file);
    const std::vector<std::string> theirs = ExifTool(DataPath(file), tags);
    // Must stop the test on a wrong count, since the lines below index up to 17 unchecked.
    ASSERT_EQ(theirs.size(), 18u);
    CMetaData meta(0, 0);
    ASSERT_TRUE(meta.FromFile(Data(file).c_str()));
    const CMetaData::EXIF_INFO& info = meta.m_ExifInfo;
    // The ISO speed: exiftool's EXIF value, else the second number of its maker-note value.
    std::string iso = theirs[7];
    // A value such as "0 800" is cut after its last blank, giving "800". Without a blank rfind
    // returns npos, npos + 1 wraps to 0 and the whole text is kept.
    if (iso == "-" && theirs[8] != "-") iso = theirs[8].substr(theirs[8].rfind(' ') + 1);
    EXPECT_EQ(Optional(info.m_strMake), theirs[0]);
    EXPECT_EQ(Optional(info.m_strModel), theirs[1]);
    EXPECT_EQ(Optional(info.m_strDescription), theirs[2]);
    EXPECT_EQ(Optional(info.m_strSoftware), theirs[3]);
    EXPECT_EQ(ExifDate(info.m_timeTaken), theirs[4]);
    EXPECT_EQ(Decimal(info.m_ExposureTime), Decimal(theirs[5]));
    EXPECT_EQ(Decimal(info.m_FNumber), Decimal(theirs[6]));
    EXPECT_EQ(Short(info.m_nISO), iso);
    EXPECT_EQ(Decimal(info.m_FocalLength), Decimal(theirs[9]));
    EXPECT_EQ(Short(info.m_nFlash), theirs[10]);
    EXPECT_EQ(Short(info.m_nMeteringMode), theirs[11]);
    // Orientation 0 means the file had none.
    EXPECT_EQ(meta.m_nOrientation ? std::to_string(meta.m_nOrientation) : "-", theirs[12]);
    EXPECT_EQ(std::to_string(info.m_wWidth), theirs[13]);
    EXPECT_EQ(std::to_string(info.m_wHeight), theirs[14]);
    EXPECT_EQ(Degrees(info.m_Latitude, info.m_nLatitudeRef), Degrees(theirs[15]));
    EXPECT_EQ(Degrees(info.m_Longitude, info.m_nLongitudeRef), Degrees(theirs[16]));
    EXPECT_EQ(Optional(info.m_strTags), theirs[17]);
  }
}

}  // namespace
