// The Trash in a temporary data folder: files, folders and links trashed with their info
// entries, a taken name given a number, another mount's trash (through the hook, as the machine
// has one mount) or a failure that leaves the file, and trash-cli reading our entries.
#include "Trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {
class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-trash-XXXXXX";
    dir = mkdtemp(tmpl);
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data) m_savedData = data;
    m_hadData = data != nullptr;
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    fs::create_directories(dir + "/data");
    fs::create_directories(dir + "/photos");
    trash = dir + "/data/Trash";
  }
  void TearDown() override {
    SetTrashTopDirForTest("");
    if (m_hadData) {
      setenv("XDG_DATA_HOME", m_savedData.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(dir);
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The Path= line of an entry, and whether its date line has the local time's form.
  static std::string InfoPath(const std::string& info) {
    const std::string text = Read(info);
    EXPECT_EQ(text.rfind("[Trash Info]\n", 0), 0u) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << text;
    std::smatch m;
    return std::regex_search(text, m, std::regex("\nPath=([^\n]*)\n")) ? m[1].str() : std::string();
  }

  std::string dir, trash, m_savedData;
  bool m_hadData = false;
};

TEST_F(TrashTest, FilesFoldersAndLinksGoToTheTrashWithTheirInfoAndNumbersOnTakenNames) {
  const std::string photo = dir + "/photos/my photo%.jpg";
  Write(photo, "jpeg bytes");
  fs::create_directories(dir + "/photos/sub/inner");
  Write(dir + "/photos/sub/inner/a.jpg", "a");
  Write(dir + "/photos/target.jpg", "target");
  fs::create_symlink(dir + "/photos/target.jpg", dir + "/photos/link.jpg");
  fs::create_directories(dir + "/other");
  Write(dir + "/other/my photo%.jpg", "second");

  const struct {
    std::string path, entry, content;
  } kCases[] = {
      {photo, "my photo%.jpg", "jpeg bytes"},
      {dir + "/photos/sub/", "sub", ""},
      {dir + "/photos/link.jpg", "link.jpg", "target"},
      {dir + "/other/my photo%.jpg", "my photo%.jpg.2", "second"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(MoveToTrash(c.path));
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.path)));
    const std::string kept = trash + "/files/" + c.entry;
    ASSERT_TRUE(fs::exists(fs::symlink_status(kept)));
    if (!c.content.empty()) {
      EXPECT_EQ(Read(kept), c.content);
    }
    std::string shown = c.path;
    if (shown.back() == '/') shown.pop_back();
    std::string encoded = std::regex_replace(shown, std::regex(" "), "%20");
    encoded = std::regex_replace(encoded, std::regex("%\\.jpg"), "%25.jpg");
    EXPECT_EQ(InfoPath(trash + "/info/" + c.entry + ".trashinfo"), encoded);
  }
  // The folder went whole, the link as a link; its target stays where it was.
  EXPECT_EQ(Read(trash + "/files/sub/inner/a.jpg"), "a");
  EXPECT_TRUE(fs::is_symlink(trash + "/files/link.jpg"));
  EXPECT_EQ(Read(dir + "/photos/target.jpg"), "target");
  EXPECT_EQ((fs::status(trash).permissions() & fs::perms::all), fs::perms::owner_all);
}

TEST_F(TrashTest, WhatCannotBeTrashedStaysWhereItIs) {
  Write(dir + "/photos/a.jpg", "a");
  for (const std::string& path :
       {std::string("photos/a.jpg"), dir + "/photos/missing.jpg", dir + "/photos/..", std::string("/")}) {
    EXPECT_FALSE(MoveToTrash(path)) << path;
  }
  // The trash's info folder is a file: the entry cannot be written, and nothing is moved.
  fs::create_directories(trash + "/files");
  Write(trash + "/info", "not a folder");
  EXPECT_FALSE(MoveToTrash(dir + "/photos/a.jpg"));
  EXPECT_EQ(Read(dir + "/photos/a.jpg"), "a");
  EXPECT_TRUE(fs::is_empty(trash + "/files"));
}

TEST_F(TrashTest, AnotherMountUsesItsOwnTrashOrFails) {
  const std::string top = dir + "/mount";
  fs::create_directories(top + "/pics");
  Write(top + "/pics/b.jpg", "b");
  SetTrashTopDirForTest(top);
  ASSERT_TRUE(MoveToTrash(top + "/pics/b.jpg"));
  const std::string own = top + "/.Trash-" + std::to_string(getuid());
  EXPECT_EQ(Read(own + "/files/b.jpg"), "b");
  // Paths in a mount's trash start at its top folder.
  EXPECT_EQ(InfoPath(own + "/info/b.jpg.trashinfo"), "pics/b.jpg");
  EXPECT_FALSE(fs::exists(trash));

  // A mount whose trash is taken by a file: a failure, never a permanent delete.
  const std::string blocked = dir + "/blocked";
  fs::create_directories(blocked);
  Write(blocked + "/.Trash-" + std::to_string(getuid()), "x");
  Write(blocked + "/c.jpg", "c");
  SetTrashTopDirForTest(blocked);
  EXPECT_FALSE(MoveToTrash(blocked + "/c.jpg"));
  EXPECT_EQ(Read(blocked + "/c.jpg"), "c");
}

TEST_F(TrashTest, TrashCliListsOurEntries) {
  if (std::system("command -v trash-list >/dev/null 2>&1") != 0) GTEST_SKIP() << "trash-cli is not installed";
  Write(dir + "/photos/one two.jpg", "1");
  fs::create_directories(dir + "/photos/album");
  ASSERT_TRUE(MoveToTrash(dir + "/photos/one two.jpg"));
  ASSERT_TRUE(MoveToTrash(dir + "/photos/album/"));
  FILE* out = popen("trash-list 2>/dev/null", "r");
  ASSERT_NE(out, nullptr);
  std::string listed;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, out)) listed.append(buffer, n);
  pclose(out);
  EXPECT_NE(listed.find(dir + "/photos/one two.jpg"), std::string::npos) << listed;
  EXPECT_NE(listed.find(dir + "/photos/album"), std::string::npos) << listed;
}
}  // namespace
