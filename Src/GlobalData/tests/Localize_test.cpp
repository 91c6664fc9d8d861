/*
 * Tests how CLocalize finds a language file, merges its texts into g_App.m_StringTab and reports a
 * changed choice. A typical test writes a file with Language(), stores the choice with Choose(),
 * and only then runs TryTranslate() on a fresh CLocalize and reads the texts through Str(). The
 * string table, the program path and the message box hook are global, so the fixture sets them up
 * and takes them down around a test. Within one test a translated text stays until it is put back.
 */
#include "Localize.h"

#include <cwchar>
#include <set>

#include "Application.h"
#include "DataTestSupport.h"
#include "DialogSprite.h"
#include "RenderWindowHooks.h"
#include "WideString.h"

namespace {
const char kHeader[] = "[StringTab]\n";
}  // namespace

// A program folder of the test's own with a "basic/Localize/" folder, and a small built-in
// string table in g_App.
class LocalizeTest : public DataFoldersTest {
 protected:
  void SetUp() override {
    DataFoldersTest::SetUp();
    m_folder = m_root + "/app/basic/Localize/";
    fs::create_directories(m_folder);
    std::wcscpy(m_savedAppPath, g_App.m_szAppPath);
    std::wcscpy(g_App.m_szAppPath, Utf8ToWide(m_root + "/app/").c_str());
    CStringTab& tab = g_App.m_StringTab;
    tab.Clear();
    // Each text starts as "built-in " plus its key, so a check can tell an untouched text from a
    // translated one.
    for (const wchar_t* key : {L"Album", L"Open", L"count", L"restartTosee", L"unexpect"}) {
      tab.AddString(key, (std::wstring(L"built-in ") + key).c_str());
    }
    tab.ChangeString(L"count", L"%d photos");
    tab.Sort();
    // Records the text and answers OK. The lambda holds this, so TearDown() has to remove it
    // before the fixture goes.
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_messages.push_back(text);
      return CDialogSprite::kIdOK;
    };
  }
  void TearDown() override {
    RenderWindowHooks().MessageBox = nullptr;
    g_App.m_StringTab.Clear();
    std::wcscpy(g_App.m_szAppPath, m_savedAppPath);
    DataFoldersTest::TearDown();
  }
  void Language(const std::string& file, const std::string& bytes) { WriteAll(m_folder + file, bytes); }
  // With bUser false the choice goes to the shared profile. A failed ASSERT_TRUE leaves only this
  // helper, not the calling test.
  void Choose(const char* language, bool bUser = true) {
    ASSERT_TRUE(g_Data.WriteProfileString("Program", "Language", wxString::FromUTF8(language), bUser));
  }
  // A start with this choice in the per-user profile keeps the built-in texts and no choice.
  void ExpectBuiltInTextsAfterChoosing(const char* language) {
    Choose(language);
    CLocalize localize;
    EXPECT_TRUE(localize.TryTranslate());
    EXPECT_EQ(localize.m_strLanguage, "");
    EXPECT_STREQ(Str(L"Album"), L"built-in Album");
  }

  std::string m_folder;
  wchar_t m_savedAppPath[1024];
  std::vector<std::wstring> m_messages;
};

// Four lines of the file must have no effect: "open" differs from "Open" in case, an empty value
// does not blank a text, "%s" does not fit the built-in "%d", and an unknown key is not added.
TEST_F(LocalizeTest, TheChosenLanguageReplacesOnlyTheKeysItMatchesExactly) {
  Language("Deutsch.txt", std::string(kHeader) +
                              "\"Album\"=\"Fotoalbum\"\n"
                              "\"open\"=\"klein geschrieben\"\n"
                              "\"Open\"=\"\"\n"
                              "\"count\"=\"%s Fotos\"\n"
                              "\"Unknown\"=\"niemand fragt\"\n");
  // The file is Deutsch.txt: the match ignores case, and m_strLanguage keeps the spelling of the
  // choice.
  Choose("DEUTSCH");
  CLocalize localize;
  EXPECT_TRUE(localize.TryTranslate());
  EXPECT_EQ(localize.m_strLanguage, "DEUTSCH");
  EXPECT_STREQ(Str(L"Album"), L"Fotoalbum");
  EXPECT_STREQ(Str(L"Open"), L"built-in Open");
  EXPECT_STREQ(Str(L"count"), L"%d photos");
  EXPECT_FALSE(g_App.m_StringTab.HaveString(L"Unknown"));
}

TEST_F(LocalizeTest, LanguageFilesAreFoundWithoutFollowingLinks) {
  Language("Deutsch.txt", std::string(kHeader) + "\"Album\"=\"x\"\n");
  // Only the final ".txt" comes off, which leaves "pt.BR".
  Language("pt.BR.txt", std::string(kHeader) + "\"Album\"=\"x\"\n");
  Language("notes.md", std::string(kHeader) + "\"Album\"=\"x\"\n");
  WriteAll(m_root + "/secret.txt", std::string(kHeader) + "\"Album\"=\"secret\"\n");
  fs::create_symlink(m_root + "/secret.txt", m_folder + "Planted.txt");
  fs::create_directory(m_folder + "Folder.txt");
  CLocalize localize;
  localize.EnumAllFiles();
  std::set<std::wstring> names;
  for (const LOCALIZE_FILE& file : localize.m_vFiles) {
    names.insert(file.szName);
    EXPECT_EQ(WideToUtf8(file.szPath), m_folder + WideToUtf8(file.szName) + ".txt");
  }
  EXPECT_EQ(names, (std::set<std::wstring>{L"Deutsch", L"pt.BR"}));

  // Differs from Planted.txt only in case, so a followed link would show up here as the text
  // "secret".
  ExpectBuiltInTextsAfterChoosing("planted");
}

TEST_F(LocalizeTest, ABadLanguageFileKeepsTheBuiltInTexts) {
  const struct {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"no header", "\"Album\"=\"x\"\n\"Open\"=\"y\"\n", false},
      {"header only", "[StringTab]", false},
      {"one line", "[StringTab]\"Album\"=\"x\"", false},
      {"byte-order mark", "\xef\xbb\xbf[StringTab]\n\"Album\"=\"mit BOM\"\n", true},
      {"invalid UTF-8", "[StringTab]\n\"Album\"=\"\xff\xfe\xc3\"\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Language("Deutsch.txt", c.bytes);
    Choose("Deutsch");
    CLocalize localize;
    EXPECT_EQ(localize.TryTranslate(), c.valid);
    EXPECT_EQ(localize.m_strLanguage, "Deutsch");
    if (!c.valid) {
      EXPECT_STREQ(Str(L"Album"), L"built-in Album");
    } else {
      EXPECT_STRNE(Str(L"Album"), L"built-in Album");
    }
    // The table outlives the loop pass. Without this reset, "mit BOM" would still be there for the
    // next case, and its check for a changed text would pass even if nothing had been loaded.
    g_App.m_StringTab.ChangeString(L"Album", L"built-in Album");
  }
}

TEST_F(LocalizeTest, TheSharedProfileGivesTheDefaultChoice) {
  Language("Svenska.txt", std::string(kHeader) + "\"Album\"=\"Fotoalbum\"\n");
  fs::create_directories(m_root + "/etc");
  Choose("Svenska", false);
  CLocalize localize;
  EXPECT_TRUE(localize.TryTranslate());
  EXPECT_STREQ(Str(L"Album"), L"Fotoalbum");

  // The user's own choice of the built-in texts wins over the shared default.
  g_App.m_StringTab.ChangeString(L"Album", L"built-in Album");
  // An empty stored value counts as a choice; only a missing one lets the shared "Svenska"
  // through.
  ExpectBuiltInTextsAfterChoosing("");
}

TEST_F(LocalizeTest, ChangingTheLanguageTellsTheUser) {
  CLocalize localize;
  localize.ChangeLanguage(L"Deutsch");
  // Choosing the same language again still brings the message, hence three in all.
  localize.ChangeLanguage(L"Deutsch");
  localize.ChangeLanguage(L"");
  EXPECT_EQ(m_messages, std::vector<std::wstring>(3, L"built-in restartTosee"));
  wxString stored = "unset";
  EXPECT_TRUE(g_Data.GetProfileString("Program", "Language", "", stored, true));
  EXPECT_EQ(stored, "");

  // A plain file where the data folder goes: the choice cannot be written.
  m_messages.clear();
  fs::remove_all(DataFolder());
  WriteAll(DataFolder(), "in the way");
  localize.ChangeLanguage(L"Deutsch");
  EXPECT_EQ(m_messages, std::vector<std::wstring>{L"built-in unexpect"});
  // The object takes the new language even though storing it failed.
  EXPECT_EQ(localize.m_strLanguage, "Deutsch");
}
