// The Windows start-up: the uninstaller's run, the ordinary run and a start that cannot be made.
#include <gtest/gtest.h>

#include "../Platform/tests/support/WindowsTestSupport.h"
#include "ServerThreadStandIn.h"
#include "WindowsBrenvikApp.h"
#include "WindowsGlobalData.h"

using namespace win;

class WindowsBrenvikAppTest : public WindowsPlatformTest {
 protected:
  bool Run(const std::vector<std::wstring>& args) {
    CBrenvikApp app(m_Server, [this] { ++m_nWindows; });
    return app.InitInstance(args);
  }
  using Events = std::vector<std::pair<wxString, wxString>>;
  CRecordingServerThread m_Server;
  int m_nWindows = 0;
};

TEST_F(WindowsBrenvikAppTest, OnlyAWholeSlashUArgumentIsTheUninstaller) {
  struct Case {
    std::vector<std::wstring> args;
    bool uninstall;
  } cases[] = {
      {{L"/u"}, true},
      {{L"-o", L"photo.jpg", L"/u"}, true},
      {{L"/U"}, false},
      {{L"C:/users/x.jpg"}, false},
      {{L"/usr/share/photo.jpg"}, false},
      {{L"x/u"}, false},
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUninstallRun(c.args), c.uninstall) << testing::PrintToString(c.args);
}

TEST_F(WindowsBrenvikAppTest, TheUninstallerRunSendsItsEventAndShowsNoWindow) {
  EXPECT_FALSE(Run({L"/u"}));
  EXPECT_TRUE(m_Server.m_bStarted);
  EXPECT_EQ(m_Server.m_vEvents, (Events{{"Register", "UnInstall"}}));
  EXPECT_EQ(m_sleeps, (std::vector<unsigned>{50, 3000}));
  EXPECT_EQ(m_nWindows, 0);
}

TEST_F(WindowsBrenvikAppTest, AnOrdinaryRunShowsTheWindowAndSavesTheSettingsAfterIt) {
  EXPECT_TRUE(Run({L"C:/users/x.jpg"}));
  EXPECT_EQ(m_Server.m_vEvents, (Events{{"Register", "Run"}}));
  EXPECT_EQ(m_nWindows, 1);
  EXPECT_EQ(m_sleeps, (std::vector<unsigned>{50}));
  EXPECT_TRUE(fs::exists(m_appData + "/Brenvik/config.dat"));
  EXPECT_TRUE(m_platformBoxes.empty());
}

TEST_F(WindowsBrenvikAppTest, WithoutItsDataFolderTheProgramStopsWithAMessage) {
  m_appData = m_root + "/no/such/parent";
  EXPECT_FALSE(Run({}));
  EXPECT_EQ(m_platformBoxes, (std::vector<std::wstring>{L"Init application data failed"}));
  EXPECT_FALSE(m_Server.m_bStarted);
  EXPECT_EQ(m_nWindows, 0);
}

// A server thread that cannot be created ends the start without a word.
TEST_F(WindowsBrenvikAppTest, AServerThreadThatCannotStartEndsSilently) {
  struct CNoThread : CRecordingServerThread {
    bool Start() override { return false; }
  } server;
  CBrenvikApp app(server, [this] { ++m_nWindows; });
  EXPECT_FALSE(app.InitInstance({}));
  EXPECT_TRUE(server.m_vEvents.empty());
  EXPECT_TRUE(m_platformBoxes.empty());
  EXPECT_EQ(m_nWindows, 0);
}
