// The Windows start-up: the uninstaller's run, the ordinary run and a start that cannot be made.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../Platform/tests/support/WindowsTestSupport.h"
#include "ServerThread.h"
#include "WindowsBrenvikApp.h"
#include "WindowsGlobalData.h"

using namespace win;

// Runs CBrenvikApp's start-up against a real server thread whose HTTP getter only records
// addresses, and checks what a start leaves behind. Run builds a new app for each call and hands
// it m_Server and a callback that merely counts windows. Usage events cross to the server thread,
// so a test calls Run first and then Sent, which waits for the requests, stops the thread and
// returns the addresses.
class WindowsBrenvikAppTest : public WindowsPlatformTest {
 protected:
  bool Run(const std::vector<std::wstring>& args) {
    CBrenvikApp app(m_Server, [this] { ++m_nWindows; });
    return app.InitInstance(args);
  }
  // The addresses of the events the thread took, once it has taken count of them.
  std::vector<wxString> Sent(size_t count) {
    // Polls at most 500 times, 10 ms apart, so an event that never arrives fails the caller's size
    // check after about five seconds instead of hanging. A count of 0 skips the wait altogether.
    for (int i = 0; i < 500 && m_Http.Addresses().size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_Server.Stop();
    return m_Http.Addresses();
  }
  // Declared before m_Server because members are built in this order and destroyed in reverse: the
  // getter exists when the thread is built from it and outlives it.
  CRecordingHttpGet m_Http;
  CServerThread m_Server{m_Http, USAGE_COLLECTOR{wxS("http://collector.test"), wxS("T-1"), 0, wxS("Velmora")}};
  int m_nWindows = 0;
};

TEST_F(WindowsBrenvikAppTest, OnlyAWholeSlashUArgumentIsTheUninstaller) {
  // The match is case sensitive and covers the whole argument, at any position: "/u" in third
  // place counts, while "/U", "x/u" and a path starting with "/u" do not.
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
  const std::vector<wxString> sent = Sent(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].Contains("&ea=Register&el=UnInstall&ev=0&")) << sent[0];
  // The ordinary run sleeps only the first 50, so the 3000 belongs to the uninstaller's run.
  EXPECT_EQ(m_sleeps, (std::vector<unsigned>{50, 3000}));
  EXPECT_EQ(m_nWindows, 0);
}

TEST_F(WindowsBrenvikAppTest, AnOrdinaryRunShowsTheWindowAndSavesTheSettingsAfterIt) {
  EXPECT_TRUE(Run({L"C:/users/x.jpg"}));
  const std::vector<wxString> sent = Sent(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].Contains("&ea=Register&el=Run&ev=0&")) << sent[0];
  EXPECT_EQ(m_nWindows, 1);
  EXPECT_EQ(m_sleeps, (std::vector<unsigned>{50}));
  EXPECT_TRUE(fs::exists(m_appData + "/Brenvik/config.dat"));
  EXPECT_TRUE(m_platformBoxes.empty());
}

TEST_F(WindowsBrenvikAppTest, WithoutItsDataFolderTheProgramStopsWithAMessage) {
  m_appData = m_root + "/no/such/parent";
  EXPECT_FALSE(Run({}));
  EXPECT_EQ(m_platformBoxes, (std::vector<std::wstring>{L"Init application data failed"}));
  EXPECT_TRUE(Sent(0).empty());
  // Sent(0) does not wait, so an empty address list alone could not rule out an event still
  // queued; the queue's own count does.
  EXPECT_EQ(m_Server.QueuedUsageEvents(), 0u);
  EXPECT_EQ(m_nWindows, 0);
}

// A server thread that cannot be created ends the start without a word.
TEST_F(WindowsBrenvikAppTest, AServerThreadThatCannotStartEndsSilently) {
  struct CNoThread : CServerThreadLink {
    bool Start() override { return false; }
    // Counts instead of ignoring, so that an event queued despite the failed start would show in
    // the test.
    void QueueUsageEvent(const wxString&, const wxString&, int) override { ++nEvents; }
    int nEvents = 0;
  } server;
  CBrenvikApp app(server, [this] { ++m_nWindows; });
  EXPECT_FALSE(app.InitInstance({}));
  EXPECT_EQ(server.nEvents, 0);
  EXPECT_TRUE(m_platformBoxes.empty());
  EXPECT_EQ(m_nWindows, 0);
}
