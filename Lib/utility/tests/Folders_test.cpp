#include "Folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-home-XXXXXX";
    root = mkdtemp(tmpl);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }
  static unsigned Mode(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0xFFFF;
  }
  std::string root;
};

TEST_F(FoldersTest, FoldersComeFromTheEnvironmentAndArePrivate) {
  EXPECT_EQ(PrivateTempFolder(), root + "/cache/Velmora/tmp");
  EXPECT_EQ(Mode(root + "/cache/Velmora/tmp"), 0700u);
  EXPECT_EQ(UserDataFolder(), root + "/data/Velmora");
  EXPECT_EQ(Mode(root + "/data/Velmora"), 0700u);
}

TEST_F(FoldersTest, TempFilesAreUniqueAndOwnerOnly) {
  const std::string a = CreateTempFile("bv", ".bvtmp"), b = CreateTempFile("bv", ".bvtmp");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(root + "/cache/Velmora/tmp/bv", 0), 0u);
  EXPECT_EQ(Mode(a), 0600u);
}

TEST_F(FoldersTest, RefusesATempFolderThatIsALink) {
  fs::create_directories(root + "/cache/Velmora");
  fs::create_directories(root + "/elsewhere");
  fs::create_directory_symlink(root + "/elsewhere", root + "/cache/Velmora/tmp");
  EXPECT_EQ(PrivateTempFolder(), "");
  EXPECT_EQ(CreateTempFile("bv", ".tmp"), "");
  EXPECT_TRUE(fs::is_empty(root + "/elsewhere"));
}

TEST_F(FoldersTest, ProgramFolderIsWhereTheBinaryIs) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(folder.back() == '/', false);
}
