/*
 * Checks the string table: reading it from files in several encodings, looking texts up by key,
 * saving the entries that were used and taking over texts from a language table. PrintfSignature
 * and GetLine are tested on their own. Tests that need files use the fixture, which creates and
 * removes them; the others fill tables with AddString. A table is sorted after it is filled and
 * before keys are looked up.
 */
#include "StringTab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Folders.h"
#include "TarnholtAssert.h"
#include "WideString.h"

namespace {
// A string file in the private temporary folder, removed again with the fixture.
class StringFileTest : public ::testing::Test {
 protected:
  // Each test gets its own fixture object, so the files go even when a fatal assertion ends the
  // test early.
  ~StringFileTest() override {
    for (const std::string& path : m_rgFiles) std::remove(path.c_str());
  }
  // Binary mode keeps line ends and zero bytes as given. The temporary stream closes at the end of
  // its statement, so the file is complete when the path is returned.
  wxString Write(const std::string& bytes) {
    const std::string path = CreateTempFile("strings", ".txt");
    std::ofstream(path, std::ios::binary) << bytes;
    m_rgFiles.push_back(path);
    return wxString::FromUTF8(path);
  }
  std::vector<std::string> m_rgFiles;
};

// The texts of a table in array order, as key=text.
std::vector<std::wstring> Entries(const CStringTab& tab) {
  std::vector<std::wstring> entries;
  for (size_t i = 0; i < tab.GetCount(); ++i) {
    entries.push_back(std::wstring(tab.GetItem(i).key.c_str()) + L"=" + tab.GetItem(i).value.c_str());
  }
  return entries;
}

TEST_F(StringFileTest, FileFormat) {
  // A load succeeds only if the header is the exact first line and at least one entry follows. A
  // malformed line is skipped without failing the rest. The UTF-16 case gives its length because
  // the bytes contain zeros: a 2-byte mark and 20 characters of 2 bytes make 42.
  const struct {
    const char* name;
    std::string bytes;
    bool loads;
    std::vector<std::wstring> entries;
  } cases[] = {
      {"one entry", "[StringTab]\n\"ok\"=\"OK\"\n", true, {L"ok=OK"}},
      {"CRLF and CR line ends", "[StringTab]\r\n\"a\"=\"1\"\r\"b\"=\"2\"\r\n", true, {L"a=1", L"b=2"}},
      {"header with a blank", "[StringTab] \n\"ok\"=\"OK\"\n", false, {}},
      {"header only", "[StringTab]\n", false, {}},
      {"no header", "\"ok\"=\"OK\"\n\"a\"=\"b\"\n", false, {}},
      {"malformed lines skipped",
       "[StringTab]\n"
       "\"ok\" = \"OK\"\n"     // blanks around the equals sign
       " \"ok\"=\"OK\"\n"      // blank before the first quote
       "\"ok\"=\"\"\n"         // empty text
       "\"\"=\"x\"\n"          // empty key
       "// a comment\n"
       "\n"
       "\"o\"=\"O\"K\"\n",     // a quote inside the text ends it
       true, {L"o=O"}},
      {"escapes are kept as written", "[StringTab]\n\"nl\"=\"a\\nb\"\n", true, {L"nl=a\\nb"}},
      {"duplicates are kept", "[StringTab]\n\"k\"=\"1\"\n\"k\"=\"2\"\n", true, {L"k=1", L"k=2"}},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[StringTab]\n\"e\"=\"caf\xC3\xA9\"\n", true, {L"e=caf\u00E9"}},
      {"Latin-1 when not UTF-8", "[StringTab]\n\"e\"=\"caf\xE9\"\n", true, {L"e=caf\u00E9"}},
      {"UTF-16 with a byte-order mark",
       std::string("\xFF\xFE[\0S\0t\0r\0i\0n\0g\0T\0a\0b\0]\0\n\0\"\0k\0\"\0=\0\"\0v\0\"\0\n\0", 42), true, {L"k=v"}},
  };
  for (const auto& c : cases) {
    CStringTab tab;
    EXPECT_EQ(tab.LoadResFile(Write(c.bytes)), c.loads) << c.name;
    EXPECT_EQ(Entries(tab), c.entries) << c.name;
  }
  CStringTab tab;
  EXPECT_FALSE(tab.LoadResFile(wxString::FromUTF8(PrivateTempFolder() + "/no such file.txt")));
}

TEST(StringTabTest, LookupBySortedKey) {
  CStringTab tab;
  // Each key doubles as its text, so a lookup can be compared with the key itself. The order is
  // mixed and "dup" comes twice.
  for (const wchar_t* key : {L"ok", L"OK", L"b", L"a", L"dup", L"dup", L"z"}) tab.AddString(key, key);
  tab.Sort();
  // Code point order: upper case before lower case.
  std::vector<std::wstring> keys;
  for (size_t i = 0; i < tab.GetCount(); ++i) keys.push_back(tab.GetItem(i).key.c_str());
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"OK", L"a", L"b", L"dup", L"dup", L"ok", L"z"}));
  for (const wchar_t* key : {L"OK", L"ok", L"a", L"z", L"dup"}) {
    EXPECT_TRUE(tab.HaveString(key)) << key;
    EXPECT_STREQ(tab.Str(key), key);
  }
  // Lookup is case-sensitive: neither "OK" nor "ok" answers for "Ok".
  EXPECT_FALSE(tab.HaveString(L"Ok"));
  EXPECT_STREQ(tab.Str(wxString("b")), L"b");

  tab.ChangeString(L"ok", L"fine");
  // Changing a key that does not exist adds no entry.
  tab.ChangeString(L"missing", L"x");
  EXPECT_STREQ(tab.Str(L"ok"), L"fine");
  EXPECT_FALSE(tab.HaveString(L"missing"));
}

TEST(StringTabTest, MissingKeyGivesEmptyTextAndAsserts) {
  // Static, because a lambda without captures cannot reach an ordinary local. The separate reset
  // matters when the test is repeated in one process, as the initializer runs only once.
  static int asserts = 0;
  asserts = 0;
  const auto previous = tarnholt::SetAssertHandler([](const char*, int, const char*, const char*) { ++asserts; });
  CStringTab tab;
  tab.Sort();
  const wchar_t* missing = tab.Str(L"nothing");
  const wchar_t* init = tab.Str(L"errinit");
  // Restored before the checks, since a failing ASSERT_NE returns at once and would leave the
  // counting handler installed.
  tarnholt::SetAssertHandler(previous);
  ASSERT_NE(missing, nullptr);
  EXPECT_STREQ(missing, L"");
  EXPECT_STREQ(init, L"Error init string");
#ifndef NDEBUG
  // Two lookups but one assert: "errinit" has a built-in text even in an empty table.
  EXPECT_EQ(asserts, 1);
#endif
}

TEST_F(StringFileTest, SavesTheUsedEntries) {
  CStringTab tab;
  tab.AddString(L"a", L"one");
  tab.AddString(L"b", L"two");
  tab.AddString(L"c", L"three");
  tab.Sort();
  // Str marks an entry as used. The lookups run c then a, yet the file lists a first, because
  // saving follows the array order.
  tab.Str(L"c");
  tab.Str(L"a");
  EXPECT_FALSE(tab.GetItem(1).used);
  // The existing content must be replaced, not appended to.
  const wxString path = Write("old content");
  tab.SaveUsedStringTo(path.wc_str());
  std::ifstream in(path.utf8_string(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::wstring expected = L"\"a\"=\"one\"\r\n\"c\"=\"three\"\r\n";
  // The text is saved as raw wchar_t without a byte-order mark: 24 characters, so 96 bytes where
  // wchar_t has 4. Checking the size first keeps the cast below from reading past the buffer.
  ASSERT_EQ(bytes.size(), expected.size() * sizeof(wchar_t));
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), expected.size()), expected);
}

TEST(StringTabTest, LanguageReplacement) {
  CStringTab base, language;
  // A text is taken over only if its printf signature equals the base's: "%d files" gives "d " but
  // "%s Dateien" gives "s ", so the base text stays. "%%" adds nothing to a signature, so
  // "percent" is replaced. The keys logpath, errinit and errmem keep the base text although their
  // signatures match.
  const struct {
    const wchar_t* key;
    const wchar_t* base;
    const wchar_t* language;  // null: the language file lacks the key
    const wchar_t* result;
  } cases[] = {
      {L"hello", L"Hello", L"Hallo", L"Hallo"},
      {L"kept", L"Kept", nullptr, L"Kept"},
      {L"logpath", L"/tmp/velmora.log", L"/home/user/.bashrc", L"/tmp/velmora.log"},
      {L"errinit", L"Can not init application.", L"Fehler", L"Can not init application."},
      {L"errmem", L"Not enough memory.", L"Kein Speicher", L"Not enough memory."},
      {L"range", L"From %d to %d.", L"Von %d bis %d.", L"Von %d bis %d."},
      {L"count", L"%d files", L"%s Dateien", L"%d files"},
      {L"extra", L"%d files", L"%d Dateien in %s", L"%d files"},
      {L"percent", L"100%% done", L"100 %% fertig", L"100 %% fertig"},
  };
  for (const auto& c : cases) {
    base.AddString(c.key, c.base);
    if (c.language) language.AddString(c.key, c.language);
  }
  language.AddString(L"onlylanguage", L"Nur hier");
  base.Sort();
  language.Sort();
  base.ReplaceFrom(language);
  for (const auto& c : cases) EXPECT_STREQ(base.Str(c.key), c.result) << c.key;
  EXPECT_FALSE(base.HaveString(L"onlylanguage"));
}

// Each conversion adds its type and a blank, without flags, width or precision, and %i counts as
// d. A star is listed separately because it consumes an argument of its own. Positions such as 2$
// are kept, and a lone % at the end gives "? ".
TEST(StringTabTest, PrintfSignatures) {
  const struct {
    const wchar_t* format;
    const wchar_t* signature;
  } cases[] = {
      {L"plain", L""},          {L"100%% sure", L""},       {L"%d of %i", L"d d "},
      {L"%-5.2f%%", L"f "},     {L"%*d", L"* d "},          {L"%.*s", L"* s "},
      {L"%ls and %lld", L"ls lld "}, {L"%2$s %1$s", L"2$s 1$s "}, {L"ends with %", L"? "},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintfSignature(c.format), c.signature) << c.format;
}

TEST(StringTabTest, GetLineSplitsAndSkipsBreaks) {
  wchar_t line[1024];
  // The result points behind the whole run of breaks, so the blank line in between is never
  // returned.
  const wchar_t* p = GetLine(L"a\r\n\r\nb", line);
  EXPECT_STREQ(line, L"a");
  p = GetLine(p, line);
  EXPECT_STREQ(line, L"b");
  // Null tells the caller that the text is used up.
  EXPECT_EQ(GetLine(p, line), nullptr);

  p = GetLine(L"\nx", line);  // a leading break gives one empty line
  EXPECT_STREQ(line, L"");
  GetLine(p, line);
  EXPECT_STREQ(line, L"x");

  // The buffer holds 1023 characters and the terminator, so 1030 characters come as pieces of 1023
  // and 7, with nothing lost.
  const std::wstring longLine(1030, L'q');
  p = GetLine(longLine.c_str(), line);
  EXPECT_EQ(std::wcslen(line), 1023u);
  GetLine(p, line);
  EXPECT_EQ(std::wcslen(line), 7u);
}
}  // namespace
