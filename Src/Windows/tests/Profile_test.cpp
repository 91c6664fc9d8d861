// The profile store over the registry hives: defaults, read-back, the 1024-byte string buffer,
// per-user against per-machine, and writers on two threads.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "../Platform/tests/support/WindowsTestSupport.h"
#include "Profile.h"

using namespace win;

class ProfileTest : public WindowsPlatformTest {};

TEST_F(ProfileTest, ANeverWrittenKeyGivesTheDefaultAndAWriteIsSeenAtOnce) {
  EXPECT_EQ(GetProfileInt("Editor", "Zoom", 17, true), 17);
  // Starts with other text so that the default is seen to replace it, although the call returns
  // false.
  wxString text = "left";
  EXPECT_FALSE(GetProfileString("Editor", "Name", "def", text, true));
  EXPECT_EQ(text, "def");

  ASSERT_TRUE(WriteProfileInt("Editor", "Zoom", -3));
  EXPECT_EQ(GetProfileInt("Editor", "Zoom", 17, true), -3);
  ASSERT_TRUE(WriteProfileString("Editor", "Name", wxString(L"Zo\u00eb")));
  EXPECT_TRUE(GetProfileString("Editor", "Name", "def", text, true));
  EXPECT_EQ(text, wxString(L"Zo\u00eb"));

  // Another thread reads what this one wrote, and this one what the other wrote.
  int seen = 0;
  // Joined before seen is read, so the two threads do not touch it at the same time.
  std::thread([&] {
    seen = GetProfileInt("Editor", "Zoom", 17, true);
    WriteProfileInt("Editor", "FromThread", 9);
  }).join();
  EXPECT_EQ(seen, -3);
  EXPECT_EQ(GetProfileInt("Editor", "FromThread", 0, true), 9);
}

// 1024 bytes hold 512 UTF-16 units, one of them the terminator, so 511 units is the longest text
// that comes back. U+1F600 takes two units: 509 + 2 = 511 fits, 510 + 2 = 512 does not. A text
// that is too long is not cut: the read returns false with the default, though the write
// succeeded.
TEST_F(ProfileTest, StringsAreReadThroughA1024ByteBuffer) {
  struct Case {
    const char* what;
    std::wstring text;
    bool whole;
  } cases[] = {
      {"511 characters", std::wstring(511, L'x'), true},
      {"512 characters", std::wstring(512, L'x'), false},
      {"509 and one outside the BMP: 511 units", std::wstring(509, L'x') + L"\U0001F600", true},
      {"510 and one outside the BMP: 512 units", std::wstring(510, L'x') + L"\U0001F600", false},
      {"empty", L"", true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteProfileString("Strings", "v", wxString(c.text))) << c.what;
    wxString out;
    EXPECT_EQ(GetProfileString("Strings", "v", "default", out, true), c.whole) << c.what;
    EXPECT_EQ(out.ToStdWstring(), c.whole ? c.text : L"default") << c.what;
  }
  // The empty string is its terminator alone.
  uint32_t type = 0, size = 16;
  char16_t buffer[8];
  // size goes in as the buffer's 16 bytes and comes back as the number of bytes in the value.
  ASSERT_EQ(RegistryQueryValue(RegistryHive::CurrentUser, ProfileKey("Strings").ToStdWstring(), L"v", &type, buffer,
                               &size),
            RegistryQuery::Found);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 2u);
}

TEST_F(ProfileTest, ABufferReadIsCutToItsLengthAndStartsWithTheDefault) {
  // The length counts the terminator, so 4 leaves three characters, for the default as for a
  // stored text. A stored text that is cut still returns true.
  wchar_t out[4];
  EXPECT_FALSE(GetProfileString("S", "k", "defaults", out, 4, true));
  EXPECT_STREQ(out, L"def");
  ASSERT_TRUE(WriteProfileString("S", "k", "abcdef"));
  EXPECT_TRUE(GetProfileString("S", "k", "x", out, 4, true));
  EXPECT_STREQ(out, L"abc");
}

TEST_F(ProfileTest, PerUserAndPerMachineAreApart) {
  InstallMachineValues(ProfileKey("Version").ToStdWstring(), {Dword(L"Quellmann", 1), Sz(L"Edition", L"site")});
  ASSERT_TRUE(WriteProfileInt("Program", "Run", 5));
  EXPECT_EQ(GetProfileInt("Program", "Run", -1, false), -1) << "a per-user value read per-machine";
  EXPECT_EQ(GetProfileInt("Version", "Quellmann", 0, false), 1);
  EXPECT_EQ(GetProfileInt("Version", "Quellmann", 0, true), 0);
  wxString text;
  EXPECT_TRUE(GetProfileString("Version", "Edition", "", text, false));
  EXPECT_EQ(text, "site");
}

// The integer read goes by the value's size, not its type. "a" is stored as two UTF-16 units,
// bytes 61 00 00 00, which as a little-endian integer are 97, the code of 'a'. "abc" with its
// terminator is 4 units, so 8 bytes.
TEST_F(ProfileTest, AValueThatIsNotFourBytesGivesTheIntegerDefault) {
  ASSERT_TRUE(WriteProfileString("Mixed", "Long", "abc"));  // 8 bytes
  ASSERT_TRUE(WriteProfileString("Mixed", "Short", ""));    // 2 bytes
  ASSERT_TRUE(WriteProfileString("Mixed", "Four", "a"));    // 4 bytes: read as they stand
  EXPECT_EQ(GetProfileInt("Mixed", "Long", 77, true), 77);
  EXPECT_EQ(GetProfileInt("Mixed", "Short", 77, true), 77);
  EXPECT_EQ(GetProfileInt("Mixed", "Four", 77, true), 'a');
}

TEST_F(ProfileTest, AnUnwritableHiveFailsTheWriteAndReadsGiveDefaults) {
  m_appData = m_root + "/missing/parent";
  fs::create_directories(m_root + "/missing");
  // The hive's folder cannot be made where a file stands.
  std::ofstream(m_root + "/missing/parent") << "file";
  EXPECT_FALSE(WriteProfileInt("Editor", "Zoom", 1));
  // The failed write leaves nothing for the next read to find: it gets its default 4, not the 1.
  EXPECT_EQ(GetProfileInt("Editor", "Zoom", 4, true), 4);
}

// Both threads write to the per-user hive under different sections. If one write saved a state
// read before the other's, a value would be missing afterwards and read back as -1.
TEST_F(ProfileTest, TwoThreadsWritingAtOnceLoseNothing) {
  constexpr int kWrites = 40;
  auto writer = [](const char* section) {
    for (int i = 0; i < kWrites; ++i) WriteProfileInt(section, wxString::Format("k%d", i), i);
  };
  std::thread a(writer, "A"), b(writer, "B");
  a.join();
  b.join();
  for (const char* section : {"A", "B"}) {
    for (int i = 0; i < kWrites; ++i) EXPECT_EQ(GetProfileInt(section, wxString::Format("k%d", i), -1, true), i);
  }
}
