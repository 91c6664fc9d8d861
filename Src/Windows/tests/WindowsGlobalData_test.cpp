// The Windows start of the global data: its folder, the settings file, what it writes and reads
// of the profile, and the version number.
#include <gtest/gtest.h>

#include <fstream>

#include "../Platform/tests/support/WindowsTestSupport.h"
#include "Profile.h"
#include "WideString.h"
#include "WindowsGlobalData.h"

using namespace win;

class WindowsGlobalDataTest : public WindowsPlatformTest {};

TEST_F(WindowsGlobalDataTest, MakesItsFolderReadsTheProfileAndWritesTheProgramPath) {
  WriteProfileString("Program", "Skin", "night");
  win::CGlobalData data;
  ASSERT_TRUE(data.Init());
  EXPECT_STREQ(data.m_szDataFolder, Utf8ToWide(m_appData + "/Brenvik/").c_str());
  EXPECT_TRUE(fs::exists(m_appData + "/Brenvik/config.dat"));
  EXPECT_STREQ(data.m_szProgramFolder, L"/opt/Velmora/");
  EXPECT_STREQ(data.m_szSkin, L"night");
  wxString path;
  EXPECT_TRUE(GetProfileString("Program", "Path", "", path, true));
  EXPECT_EQ(path, "/opt/Velmora/velmora");
  EXPECT_FALSE(data.m_bEdition);
  EXPECT_DOUBLE_EQ(data.m_dVersion, 3.0);
  // The profile members write per-user whatever the flag says.
  EXPECT_TRUE(data.WriteProfileInt("Editor", "Zoom", 3, false));
  EXPECT_EQ(data.GetProfileInt("Editor", "Zoom", 0, true), 3);

  // A second start finds the folder there and takes it.
  win::CGlobalData again;
  EXPECT_TRUE(again.Init());
}

TEST_F(WindowsGlobalDataTest, TheEditionFollowsThePerMachineValue) {
  struct Case {
    uint32_t quellmann;
    bool edition;
    double version;
  } cases[] = {{0, false, 3.0}, {1, true, 2.99}, {7, true, 2.99}};
  for (const Case& c : cases) {
    InstallMachineValues(ProfileKey("Version").ToStdWstring(), {Dword(L"Quellmann", c.quellmann)});
    win::CGlobalData data;
    ASSERT_TRUE(data.Init());
    EXPECT_EQ(data.m_bEdition, c.edition) << c.quellmann;
    EXPECT_DOUBLE_EQ(data.m_dVersion, c.version) << c.quellmann;
  }
  // A per-user value of that name is not the installation's.
  fs::remove(HiveFile(RegistryHive::LocalMachine));
  WriteProfileInt("Version", "Quellmann", 1);
  win::CGlobalData data;
  ASSERT_TRUE(data.Init());
  EXPECT_FALSE(data.m_bEdition);
}

TEST_F(WindowsGlobalDataTest, StopsWithoutTheFolderOrItsSettings) {
  m_appData = m_root + "/no/such/parent";
  win::CGlobalData missing;
  EXPECT_FALSE(missing.Init());

  m_appData = m_root + "/AppData/Roaming";
  fs::create_directories(m_appData + "/Brenvik/config.dat");  // a folder where the file belongs
  win::CGlobalData unreadable;
  EXPECT_FALSE(unreadable.Init());

  PlatformHooks().AppDataFolder = [] { return std::string(); };
  win::CGlobalData none;
  EXPECT_FALSE(none.Init());
}
