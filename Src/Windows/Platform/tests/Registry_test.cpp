// The hive files: what the writer makes reads back, anything else reads as an empty hive, and
// the store's keys, values and hives behave as the platform's do.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "SafeFile.h"
#include "support/WindowsTestSupport.h"

using namespace win;

namespace {
std::vector<uint8_t> RegistryBytes(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<uint8_t> U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
// Numbers in a hive file are little-endian whatever the machine, hence the shifts instead of a
// memory copy.
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A name is a 16-bit count of bytes and then the UTF-8 bytes, with no terminator.
std::vector<uint8_t> Name(const std::string& s) {
  std::vector<uint8_t> out = U16(uint16_t(s.size()));
  out.insert(out.end(), s.begin(), s.end());
  return out;
}
// The magic and then the version, 1, as a 32-bit number.
const std::vector<uint8_t> kHead = {'V', 'R', 'H', 'V', 1, 0, 0, 0};
// One key "K" with one value "v" of the given type and bytes.
std::vector<uint8_t> OneValue(uint32_t type, const std::vector<uint8_t>& data, uint32_t declared) {
  // The order is the file's own: key count, key name, value count, value name, type, size, data.
  // The declared size is separate from the data so that a case can make the two disagree.
  return RegistryBytes({kHead, U32(1), Name("K"), U32(1), Name("v"), U32(type), U32(declared), data});
}
}  // namespace

// The number has its top bit set and the text holds a character that takes a surrogate pair, so a
// slip in sign or in text conversion would show.
TEST(HiveFile, WhatTheWriterMakesReadsBack) {
  REGISTRY_HIVE hive;
  hive.keys.push_back({L"Software\\Tarnholt\\Brenvik\\Program",
                       {Dword(L"Count", 0xFFFFFFFE), Sz(L"Name", L"Zo\u00eb \U0001F600")}});
  hive.keys.push_back({L"Empty", {}});
  const std::vector<uint8_t> bytes = SerializeHive(hive);
  REGISTRY_HIVE back;
  ASSERT_TRUE(ParseHive(bytes.data(), bytes.size(), &back));
  ASSERT_EQ(back.keys.size(), 2u);
  EXPECT_EQ(back.keys[0].strPath, hive.keys[0].strPath);
  EXPECT_EQ(back.keys[0].values[1].data, hive.keys[0].values[1].data);
  EXPECT_EQ(back.keys[0].values[0].data, hive.keys[0].values[0].data);
  // A key without values must survive the round trip and not be dropped as empty.
  EXPECT_TRUE(back.keys[1].values.empty());
}

TEST(HiveFile, DamagedBytesReadAsAnEmptyHive) {
  // The sound hive from which the cut and overlong cases are made. It is parsed at the end of the
  // test, which shows that those cases fail through their damage and not through the way the bytes
  // are built.
  const std::vector<uint8_t> good = OneValue(kRegDword, U32(7), 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty file", {}},
      {"wrong magic", RegistryBytes({{'X', 'R', 'H', 'V', 1, 0, 0, 0}, U32(0)})},
      {"other version", RegistryBytes({{'V', 'R', 'H', 'V', 2, 0, 0, 0}, U32(0)})},
      {"cut in the head", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"cut in the data", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"bytes left over", RegistryBytes({good, {0}})},
      {"huge key count", RegistryBytes({kHead, U32(0xFFFFFFFF)})},
      {"huge value count", RegistryBytes({kHead, U32(1), Name("K"), U32(0x7FFFFFFF)})},
      {"name past the end", RegistryBytes({kHead, U32(1), U16(0xFFFF), {'K'}})},
      {"huge value size", OneValue(kRegSz, {0, 0}, 0xFFFFFFF0)},
      {"dword of 3 bytes", OneValue(kRegDword, {1, 2, 3}, 3)},
      {"dword of 8 bytes", OneValue(kRegDword, {1, 2, 3, 4, 5, 6, 7, 8}, 8)},
      {"unknown type", OneValue(3, {1, 2, 3, 4}, 4)},
      {"unterminated string", OneValue(kRegSz, {'a', 0, 'b', 0}, 4)},
      {"odd string size", OneValue(kRegSz, {'a', 0, 0}, 3)},
      {"empty string value", OneValue(kRegSz, {}, 0)},
      {"name not UTF-8", RegistryBytes({kHead, U32(1), Name("\xff\xfe"), U32(0)})},
  };
  // The huge counts and sizes claim far more than the few bytes that follow, so the parser must
  // hold them against what is left before it trusts them. The size 0xFFFFFFF0 would also wrap
  // round if added to an offset in 32 bits.
  for (const Case& c : cases) {
    REGISTRY_HIVE hive;
    // A key is put in first, so that a failed parse has to clear the hive and not merely leave it
    // alone.
    hive.keys.push_back({L"stale", {}});
    EXPECT_FALSE(ParseHive(c.bytes.data(), c.bytes.size(), &hive)) << c.what;
    EXPECT_TRUE(hive.keys.empty()) << c.what;
  }
  REGISTRY_HIVE hive;
  EXPECT_TRUE(ParseHive(good.data(), good.size(), &hive));
}

class RegistryTest : public WindowsPlatformTest {};

// The steps follow the states a value goes through: no key, a key without the value, the value
// found, and a buffer too small for it. The query tells these apart by its result.
TEST_F(RegistryTest, KeysAndValuesOfThePerUserHive) {
  const std::wstring key = L"Software\\Tarnholt\\Brenvik\\Program";
  // The size goes in as the buffer's room and comes out as the value's length.
  uint32_t type = 0, size = 4;
  int32_t value = 0;
  EXPECT_FALSE(RegistryKeyExists(RegistryHive::CurrentUser, key));
  EXPECT_EQ(RegistryQueryValue(RegistryHive::CurrentUser, key, L"n", &type, &value, &size), RegistryQuery::NoKey);
  EXPECT_FALSE(RegistrySetValue(RegistryHive::CurrentUser, key, L"n", kRegDword, &value, 4)) << "no key yet";
  ASSERT_TRUE(RegistryCreateKey(RegistryHive::CurrentUser, key));
  EXPECT_EQ(RegistryQueryValue(RegistryHive::CurrentUser, key, L"n", &type, &value, &size), RegistryQuery::NoValue);
  // A negative number checks that all four bytes come back as they were stored.
  value = -5;
  ASSERT_TRUE(RegistrySetValue(RegistryHive::CurrentUser, key, L"n", kRegDword, &value, 4));
  value = 0;
  // Key paths and value names ignore ASCII case, as the platform's do.
  ASSERT_EQ(RegistryQueryValue(RegistryHive::CurrentUser, L"SOFTWARE\\tarnholt\\brenvik\\program", L"N", &type,
                               &value, &size),
            RegistryQuery::Found);
  EXPECT_EQ(value, -5);
  EXPECT_EQ(type, kRegDword);
  char small[2];
  size = 2;
  EXPECT_EQ(RegistryQueryValue(RegistryHive::CurrentUser, key, L"n", &type, small, &size), RegistryQuery::MoreData);
  // When the buffer is too small the size still reports the 4 bytes needed, so a caller can make
  // room and ask again.
  EXPECT_EQ(size, 4u);
  EXPECT_TRUE(fs::exists(m_appData + "/Registry/HKEY_CURRENT_USER.hive"));
}

TEST_F(RegistryTest, ThePerMachineHiveIsOnlyRead) {
  // The values are put in place by the test's helper, since the registry calls refuse to write
  // this hive.
  InstallMachineValues(L"Software\\Tarnholt\\Brenvik\\Version", {Dword(L"Quellmann", 1)});
  const std::string file = HiveFile(RegistryHive::LocalMachine);
  // An unchanged write time shows that the refused calls did not rewrite the file even with the
  // same contents.
  const auto before = fs::last_write_time(file);
  EXPECT_TRUE(RegistryKeyExists(RegistryHive::LocalMachine, L"Software\\Tarnholt\\Brenvik\\Version"));
  EXPECT_FALSE(RegistryCreateKey(RegistryHive::LocalMachine, L"Software\\New"));
  const int32_t v = 2;
  EXPECT_FALSE(RegistrySetValue(RegistryHive::LocalMachine, L"Software\\Tarnholt\\Brenvik\\Version", L"Quellmann",
                                kRegDword, &v, 4));
  EXPECT_EQ(fs::last_write_time(file), before);
  // The hives are separate: a key in the machine's hive does not show through in the user's.
  EXPECT_FALSE(RegistryKeyExists(RegistryHive::CurrentUser, L"Software\\Tarnholt\\Brenvik\\Version"));
}

TEST_F(RegistryTest, AFailedReplaceKeepsTheHiveAsItWas) {
  const std::wstring key = L"K";
  ASSERT_TRUE(RegistryCreateKey(RegistryHive::CurrentUser, key));
  const int32_t one = 1, two = 2;
  ASSERT_TRUE(RegistrySetValue(RegistryHive::CurrentUser, key, L"v", kRegDword, &one, 4));
  // The write breaks off after 10 bytes, more than the 8-byte head but less than a whole hive.
  CSafeFileWriter::FailAfterBytesForTest(10);
  EXPECT_FALSE(RegistrySetValue(RegistryHive::CurrentUser, key, L"v", kRegDword, &two, 4));
  CSafeFileWriter::FailAfterBytesForTest(-1);
  int32_t value = 0;
  uint32_t type, size = 4;
  ASSERT_EQ(RegistryQueryValue(RegistryHive::CurrentUser, key, L"v", &type, &value, &size), RegistryQuery::Found);
  // The old number must still be read: a set that failed may not leave its new value where a query
  // finds it.
  EXPECT_EQ(value, 1);
}

TEST_F(RegistryTest, ADamagedHiveFileReadsAsEmptyAndIsRewrittenWhole) {
  const std::string file = HiveFile(RegistryHive::CurrentUser);
  // The file is written past the registry calls, so its folder has to be made here.
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << "VRHV\x01\0\0\0\xff\xff\xff\xff garbage";
  EXPECT_FALSE(RegistryKeyExists(RegistryHive::CurrentUser, L"K"));
  // Damage must not block later writes: the store starts again from an empty hive, and the new key
  // can be read back.
  ASSERT_TRUE(RegistryCreateKey(RegistryHive::CurrentUser, L"K"));
  EXPECT_TRUE(RegistryKeyExists(RegistryHive::CurrentUser, L"K"));
}

TEST(Utf16, SurrogatePairsBothWays) {
  const std::wstring text = L"a\u00e9\U0001F600z";
  const std::u16string units = WideToUtf16(text);
  // Four characters make five units, as the one past U+FFFF takes two.
  EXPECT_EQ(units, u"a\u00e9\U0001F600z");
  EXPECT_EQ(units.size(), 5u);
  EXPECT_EQ(Utf16ToWide(units.data(), units.size()), text);
  // The high surrogate is followed by a letter and the low one has no high before it, so each is
  // replaced by itself and the letters between them stay.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(Utf16ToWide(lone, 4), L"a\uFFFDb\uFFFD");
  // 0x110000 is one past the last code point, U+10FFFF.
  EXPECT_EQ(WideToUtf16(std::wstring(1, wchar_t(0x110000))), u"\uFFFD");
}
