/*
 * Checks the wide-string helpers at their limits. The copy tests use an eight-cell limit and
 * lengths on both sides of it, with a ninth cell as a marker where the limit is passed as a
 * number. The UTF-8 tests compare exact bytes, so a change in how malformed input is replaced
 * shows up at once.
 */
#include "WideString.h"

#include <gtest/gtest.h>

#include <string>

TEST(Sscpy, CutsWhatDoesNotFitWithTwoStops) {
  struct Case { const wchar_t* src; const wchar_t* expected; };
  const Case cases[] = {
      {L"abcdef", L"abcdef"},    // six characters into eight: whole
      {L"abcdefg", L"abcde.."},  // seven would just fit but is cut
      {L"abcdefghijk", L"abcde.."},
      {L"", L""},
      {nullptr, L""},
  };
  for (const Case& c : cases) {
    wchar_t buf[9];
    buf[8] = L'#';  // must stay untouched
    EXPECT_EQ(std::wstring(sscpy(buf, 8, c.src)), c.expected);
    EXPECT_EQ(buf[8], L'#');
  }
}

TEST(CutCopy, KeepsTheStartOfWhatDoesNotFit) {
  struct Case { const wchar_t* src; const wchar_t* expected; };
  // Seven characters and the terminator fill eight cells, so "abcdefg" stays whole here, while
  // sscpy above already cuts it.
  const Case cases[] = {{L"abcdefg", L"abcdefg"}, {L"abcdefgh", L"abcdefg"}, {L"", L""}, {nullptr, L""}};
  for (const Case& c : cases) {
    wchar_t buf[9];
    buf[8] = L'#';
    EXPECT_EQ(std::wstring(CutCopy(buf, 8, c.src)), c.expected);
    EXPECT_EQ(buf[8], L'#');
  }
}

TEST(CopyPath, RefusesWhatDoesNotFit) {
  wchar_t buf[8] = L"junk";
  EXPECT_TRUE(CopyPath(buf, L"/a/b/cd"));
  EXPECT_STREQ(buf, L"/a/b/cd");
  // Eight characters would need nine cells; the refusal must also clear the path left by the call
  // before.
  EXPECT_FALSE(CopyPath(buf, L"/a/b/cde"));
  EXPECT_STREQ(buf, L"");
}

TEST(Utf8, RoundTripsEveryPlane) {
  // The combining accent must stay a character of its own (cc 81), not merge with the letter
  // before it.
  const std::wstring text = L"Pho\u0301to \u00e9t\u00e9 \u65e5\u672c \U0001F4F7";
  const std::string utf8 = WideToUtf8(text);
  EXPECT_EQ(utf8, "Pho\xcc\x81to \xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb7");
  EXPECT_EQ(Utf8ToWide(utf8), text);
}

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
  struct Case { const char* bytes; std::wstring expected; };
  const Case cases[] = {
      {"a\xff" "b", L"a\uFFFDb"},
      {"\xc3", L"\uFFFD"},               // truncated sequence
      {"\xc0\xaf", L"\uFFFD"},           // overlong slash
      {"\xed\xa0\x80", L"\uFFFD"},       // encoded surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.bytes), c.expected) << c.bytes;
  EXPECT_EQ(WideToUtf8(std::wstring(1, wchar_t(0xD800))), "\xef\xbf\xbd");
  EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}
