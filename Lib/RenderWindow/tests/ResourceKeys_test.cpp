// The shipped string table against the code: every key a lookup names exists, every text
// that a call formats has as many conversions as the call passes arguments, and the language
// files agree with the English texts. The code under Lib/ and Src/ is scanned, so a lookup
// added anywhere later is checked without touching this test.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "StringTab.h"
#include "TestPaths.h"
#include "WideString.h"

namespace fs = std::filesystem;

namespace {
const fs::path kSource = SourceDir();

struct LOOKUP {
  std::string key;
  std::string where;
  int formatArgs = -1;  // arguments passed after the text when a call formats it, else -1
};

// The arguments after position p, up to the parenthesis that closes the call: commas at the
// call's own level, skipping nested brackets and literals.
int CountArguments(const std::string& s, size_t p) {
  int depth = 0, args = 0;
  for (; p < s.size(); ++p) {
    const char c = s[p];
    if (c == '"' || c == '\'') {
      for (++p; p < s.size() && s[p] != c; ++p) {
        if (s[p] == '\\') ++p;
      }
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth-- == 0) return args;
    } else if (c == ',' && depth == 0) {
      ++args;
    }
  }
  return args;
}

// Every Str(L"key") of a source text; a lookup that is the format of a Format or Printf call
// also gets the number of arguments the call passes after it. The expression is tried only where
// a word Str starts: run over every source text, the regex library took seconds.
void ScanText(const std::string& text, const std::string& where, std::vector<LOOKUP>* found) {
  static const std::regex lookup(R"re(Str\s*\(\s*L"([^"\\]+)"\s*\))re");
  static const std::regex formatCall(R"re((Format|Printf|printf)\s*\(\s*([A-Za-z_][\w.]*(\.|->))?$)re");
  const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = text.find("Str"); at != std::string::npos; at = text.find("Str", at + 1)) {
    std::smatch m;
    if ((at > 0 && isWord(text[at - 1])) ||
        !std::regex_search(text.begin() + std::ptrdiff_t(at), text.end(), m, lookup, std::regex_constants::match_continuous)) {
      continue;
    }
    LOOKUP l;
    l.key = m[1];
    l.where = where;
    const size_t from = at >= 80 ? at - 80 : 0;
    if (std::regex_search(text.substr(from, at - from), formatCall)) {
      l.formatArgs = CountArguments(text, at + size_t(m.length(0)));
    }
    found->push_back(l);
  }
}

std::vector<LOOKUP> ScanLookups() {
  std::vector<LOOKUP> found;
  for (const char* top : {"Lib", "Src"}) {
    if (!fs::exists(kSource / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / top)) {
      const fs::path& path = entry.path();
      const std::string ext = path.extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      // Tests look up keys of their own tables.
      if (path.string().find("/tests/") != std::string::npos) continue;
      std::ifstream in(path, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ScanText(text, fs::relative(path, kSource).string(), &found);
    }
  }
  return found;
}

int Conversions(const wchar_t* text) {
  const std::wstring sig = PrintfSignature(text);
  return int(std::count(sig.begin(), sig.end(), L' '));
}

CStringTab Load(const fs::path& path) {
  CStringTab tab;
  EXPECT_TRUE(tab.LoadResFile(wxString::FromUTF8(path.string()))) << path;
  tab.Sort();
  return tab;
}

TEST(ResourceKeysTest, EveryLookedUpKeyExists) {
  CStringTab tab = Load(kSource / "Resources/basic/resource.txt");
  // Start-up adds these itself, whatever the file holds.
  tab.AddString(L"errmem", L"Not enough memory.");
  tab.AddString(L"errinit", L"Can not init application.");
  tab.Sort();
  // Keys whose presence is a switch: looked up only when a table has them.
  const std::set<std::string> optional = {"logpath"};
  for (const LOOKUP& l : ScanLookups()) {
    if (optional.count(l.key)) continue;
    const std::wstring key = Utf8ToWide(l.key);
    EXPECT_TRUE(tab.HaveString(key.c_str())) << l.key << " looked up in " << l.where;
    if (l.formatArgs >= 0 && tab.HaveString(key.c_str())) {
      EXPECT_EQ(Conversions(tab.Str(key.c_str())), l.formatArgs) << l.key << " formatted in " << l.where;
    }
  }
}

TEST(ResourceKeysTest, TheDefaultLayerNameReadsOneInteger) {
  // The layer page formats it with the layer count; any other conversion is shown as it stands.
  const CStringTab tab = Load(kSource / "Resources/basic/resource.txt");
  EXPECT_EQ(PrintfSignature(tab.Str(L"LayerCount")), L"d ");
}

TEST(ResourceKeysTest, TheAlbumTipsDatesReadTheirIntegers) {
  // The photo list's tip passes year, month and day, and for the last change hour and minute.
  const CStringTab tab = Load(kSource / "Resources/basic/resource.txt");
  EXPECT_EQ(PrintfSignature(tab.Str(L"ShotTime")), L"d d d ");
  EXPECT_EQ(PrintfSignature(tab.Str(L"LastModify")), L"d d d d d ");
}

TEST(ResourceKeysTest, LanguageFilesAgreeWithTheEnglishTexts) {
  const CStringTab english = Load(kSource / "Resources/basic/resource.txt");
  for (const auto& entry : fs::directory_iterator(kSource / "Resources/basic/Localize")) {
    const CStringTab language = Load(entry.path());
    for (size_t i = 0; i < language.GetCount(); ++i) {
      const STR_ITEM& item = language.GetItem(i);
      const std::string key = WideToUtf8(item.key.c_str());
      EXPECT_TRUE(english.HaveString(item.key.c_str())) << key << " in " << entry.path().filename();
      if (!english.HaveString(item.key.c_str())) continue;
      EXPECT_EQ(PrintfSignature(item.value.c_str()), PrintfSignature(english.Str(item.key.c_str())))
          << key << " in " << entry.path().filename();
    }
  }
}

// A skin ships a table of its own; whatever the default table says, every skin says too.
TEST(ResourceKeysTest, EveryShippedTableHasEveryKeyOfTheDefaultOne) {
  const CStringTab defaults = Load(kSource / "Resources/basic/resource.txt");
  int skins = 0;
  for (const auto& folder : fs::directory_iterator(kSource / "Resources")) {
    const std::string name = folder.path().filename().string();
    if (name.rfind("basic.", 0) != 0 || !fs::exists(folder.path() / "resource.txt")) continue;
    ++skins;
    const CStringTab skin = Load(folder.path() / "resource.txt");
    for (size_t i = 0; i < defaults.GetCount(); ++i) {
      const STR_ITEM& item = defaults.GetItem(i);
      EXPECT_TRUE(skin.HaveString(item.key.c_str())) << WideToUtf8(item.key.c_str()) << " missing in " << name;
      if (!skin.HaveString(item.key.c_str())) continue;
      EXPECT_EQ(PrintfSignature(skin.Str(item.key.c_str())), PrintfSignature(item.value.c_str()))
          << WideToUtf8(item.key.c_str()) << " in " << name;
    }
  }
  EXPECT_GT(skins, 0) << "no skin table found";
}

// The English language file is written from the default table by tools/skin/make_skin.py; one
// left behind after a text changed puts the old text back for whoever chooses English.
TEST(ResourceKeysTest, TheEnglishLanguageFileIsTheDefaultTableButItsProtectedKeys) {
  const CStringTab defaults = Load(kSource / "Resources/basic/resource.txt");
  const CStringTab english = Load(kSource / "Resources/basic/Localize/English.txt");
  const std::set<std::wstring> kept = {L"logpath", L"errinit", L"errmem"};
  size_t copied = 0;
  for (size_t i = 0; i < defaults.GetCount(); ++i) {
    const STR_ITEM& item = defaults.GetItem(i);
    const std::string key = WideToUtf8(item.key.c_str());
    const bool there = english.HaveString(item.key.c_str());
    EXPECT_EQ(there, !kept.count(item.key.c_str())) << key;
    if (there) {
      ++copied;
      EXPECT_EQ(WideToUtf8(english.Str(item.key.c_str())), WideToUtf8(item.value.c_str())) << key;
    }
  }
  EXPECT_EQ(english.GetCount(), copied);  // nothing the default table lacks
}

// Merges keep both sides of the string tables, so a key two changes added shows up twice and
// one of its texts silently wins.
TEST(ResourceKeysTest, EveryKeyIsDefinedOnce) {
  static const std::regex entry(R"re(^"([^"]+)"=)re");
  for (const char* table : {"Resources/basic/resource.txt", "Resources/basic.bright/resource.txt",
                            "Resources/basic/Localize/English.txt"}) {
    std::ifstream in(kSource / table, std::ios::binary);
    std::map<std::string, int> seen;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, entry)) continue;
      const auto [it, added] = seen.emplace(m[1], number);
      EXPECT_TRUE(added) << m[1] << " in " << table << " at lines " << it->second << " and " << number;
    }
  }
}

TEST(ResourceKeysTest, TheScannerFindsLookupsAndTheirArguments) {
  // A regression in the scanner would let every check above pass on nothing.
  const std::string snippet =
      "x = Str(L\"plain\");\n"
      "s = wxString::Format(Str(L\"range\"), lo, Max(a, b), \"x,y\");\n"
      "t.Printf(Str(L\"none\"));\n"
      "u = MyStr(L\"another function's\"); Str (L\"spaced\" );\n";
  std::vector<LOOKUP> found;
  ScanText(snippet, "snippet", &found);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].key, "plain");
  EXPECT_EQ(found[0].formatArgs, -1);
  EXPECT_EQ(found[1].key, "range");
  EXPECT_EQ(found[1].formatArgs, 3);
  EXPECT_EQ(found[2].formatArgs, 0);
  EXPECT_EQ(found[3].key, "spaced");
}
}  // namespace
