/*
 * Checks how scheme files are found across two folders, the user's under XDG_DATA_HOME and the one
 * shipped beside the program. The fixture points that variable into a temporary tree before any
 * lookup and puts the old state back afterwards. The test then looks up the same name before and
 * after a user copy exists.
 */
#include "SchemeFolders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "WideString.h"

namespace fs = std::filesystem;

namespace {
class SchemeFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-schemes-XXXXXX";
    m_root = mkdtemp(tmpl);
    // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps a
    // variable that was unset apart from one set to an empty string.
    if (const char* saved = getenv("XDG_DATA_HOME")) m_saved = saved;
    setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
  }
  void TearDown() override {
    if (m_saved) {
      setenv("XDG_DATA_HOME", m_saved->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(m_root);
  }
  std::wstring Path(const std::string& name) const { return Utf8ToWide(m_root + "/" + name); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(m_root + "/" + name, std::ios::binary) << text;
  }
  static std::string Read(const std::wstring& path) {
    std::ifstream in(WideToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string m_root;
  std::optional<std::string> m_saved;
};

// The user's folder comes first; its scheme shadows a shipped one of the same name.
TEST_F(SchemeFoldersTest, UserSchemesShadowShippedOnes) {
  fs::create_directories(m_root + "/program/Schemes");
  Write("program/Schemes/Portrait.bvscm", "shipped portrait");
  Write("program/Schemes/Soft.bvscm", "shipped soft");
  Write("program/Schemes/notes.txt", "");
  const std::wstring program = Path("program/");
  const std::wstring user = Path("data/Velmora/Schemes/");

  EXPECT_EQ(SchemeFolders(program), (std::vector<std::wstring>{user, program + L"Schemes/"}));
  EXPECT_EQ(SchemeFilePath(program, L"Portrait.bvscm"), program + L"Schemes/Portrait.bvscm");
  // A name found in neither folder resolves to the user's.
  EXPECT_EQ(SchemeFilePath(program, L"New.bvscm"), user + L"New.bvscm");
  // ofstream makes no folders and the test never creates this one, so a call above must have done
  // so; otherwise the write fails silently and the next check sees the shipped path.
  Write("data/Velmora/Schemes/Portrait.bvscm", "user portrait");
  EXPECT_EQ(SchemeFilePath(program, L"Portrait.bvscm"), user + L"Portrait.bvscm");

  // Three scheme files and a text file give two entries: the two Portraits fold into one, and
  // notes.txt is left out.
  const std::vector<SCHEME_ENTRY> list = ListSchemes(program);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, L"Portrait");
  EXPECT_EQ(list[0].path, user + L"Portrait.bvscm");
  EXPECT_FALSE(list[0].bShipped);
  EXPECT_EQ(list[1].name, L"Soft");
  EXPECT_TRUE(list[1].bShipped);
  EXPECT_EQ(Read(list[0].path), "user portrait");
}
}  // namespace
