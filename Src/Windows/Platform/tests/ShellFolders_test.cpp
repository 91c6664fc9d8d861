// The special folders from the XDG user folders, and the Linux volume table: the root as C:
// and mounted media lettered from D: on, each keeping its letter while it stays.
#include <gtest/gtest.h>

#include <fstream>

#include "ShellFolders.h"
#include "support/WindowsTestSupport.h"

using namespace win;

// Adds XDG_CONFIG_HOME to the variables the base fixture sets. The base SetUp has to run first,
// because it creates the m_root that the path is built from.
class ShellFoldersTest : public WindowsPlatformTest {
 protected:
  void SetUp() override {
    WindowsPlatformTest::SetUp();
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    fs::create_directories(m_root + "/config");
  }
  void TearDown() override {
    // The environment belongs to the whole process: left set, the variable would point later tests
    // at a folder that is about to be removed.
    unsetenv("XDG_CONFIG_HOME");
    WindowsPlatformTest::TearDown();
  }
};

TEST_F(ShellFoldersTest, SpecialFoldersComeFromTheUserFoldersFile) {
  EXPECT_EQ(SpecialFolderPath(kCsidlDesktopDirectory), m_root + "/Desktop") << "no file: the usual names";
  // The file appears only after the first lookup, so the expectations below also show that the
  // earlier answer was not kept.
  std::ofstream(m_root + "/config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                   << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                   << "XDG_PICTURES_DIR=\"/srv/photos\"\n"
                                                   << "XDG_DOCUMENTS_DIR=\"relative/docs\"\n";
  // $HOME becomes m_root, an absolute path is taken as it stands, and an id outside the supported
  // ones gives an empty path.
  const struct {
    int csidl;
    std::string path;
  } cases[] = {{kCsidlDesktopDirectory, m_root + "/Schreibtisch"},
               {kCsidlMyPictures, "/srv/photos"},
               {kCsidlPersonal, m_root + "/Documents"},  // a relative path is not taken
               {0x1A, ""}};
  for (const auto& c : cases) EXPECT_EQ(SpecialFolderPath(c.csidl), c.path) << c.csidl;
}

// Each folder below the listed media folder counts as one volume. PHOTOS is created first but CARD
// gets D, so new volumes are lettered by name and not by creation.
TEST_F(ShellFoldersTest, MountedMediaKeepTheirLettersWhileTheyStay) {
  const std::string media = m_root + "/media/";
  fs::create_directories(media + "PHOTOS");
  fs::create_directories(media + "CARD");
  CLinuxVolumeTable table([&] { return std::vector<std::string>{media}; });
  EXPECT_EQ(table.RootFolder(L'C'), "/");
  EXPECT_EQ(table.DriveType(L'C'), kDriveFixed);
  EXPECT_EQ(table.RootFolder(L'D'), media + "CARD");
  EXPECT_EQ(table.RootFolder(L'E'), media + "PHOTOS");
  std::wstring label;
  ASSERT_TRUE(table.VolumeLabel(L'E', &label));
  EXPECT_EQ(label, L"PHOTOS");
  EXPECT_EQ(table.DriveType(L'E'), kDriveRemovable);

  // The table is not told of the change; the next query has to notice it. STICK takes the D that
  // CARD freed, while PHOTOS stays at E.
  fs::remove(media + "CARD");
  fs::create_directories(media + "STICK");
  EXPECT_EQ(table.RootFolder(L'E'), media + "PHOTOS") << "kept while mounted";
  EXPECT_EQ(table.RootFolder(L'D'), media + "STICK") << "a free letter is taken again";
  fs::remove(media + "PHOTOS");
  EXPECT_EQ(table.DriveType(L'E'), kDriveNoRootDir);
  EXPECT_FALSE(table.VolumeLabel(L'E', &label));
}
