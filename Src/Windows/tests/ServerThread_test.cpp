// The server thread against the loopback test service and a fake main window: the version
// request's bytes, the new-version question and its answers, the news notice and its link,
// replies that do not fit, the switch of the per-machine "AllowUpgrade", usage events that only
// reach the recorder, and no connection at all without a confirmed endpoint.
#include "ServerThread.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "../Platform/tests/support/WindowsTestSupport.h"
#include "Application.h"
#include "DialogSprite.h"
#include "FakeRenderWindow.h"
#include "MessageSprite.h"
#include "PanelSprite.h"
#include "Profile.h"
#include "RenderWindowHooks.h"
#include "TaskProtocol.h"
#include "TaskTestService.h"
#include "WideString.h"
#include "WindowsBrenvikDlg.h"
#include "WindowsGlobalData.h"

using namespace win;
using S = CTaskTestService;
using namespace std::chrono_literals;

namespace {

// The size is given to the string's constructor, so zero bytes inside a record are kept instead of
// ending it.
std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

// Builds a version reply as the service would send it. The description is copied without a
// terminator and without a length check, so a caller must keep it within the field; 199 units, the
// longest text passed here, leaves no terminator in it.
std::string VersionReply(uint16_t newest, const std::u16string& description) {
  VERSION_REPLY reply;
  reply.nNewest = newest;
  std::memcpy(reply.szDescription, description.data(), description.size() * 2);
  return S::Packet(TCP_CMD_CHECK_VERSION, Bytes(&reply, sizeof reply));
}

// Builds a news reply. Each text goes to its field's offset as UTF-16, two bytes a unit, with no
// terminator copied and no check of its length against the field.
std::string NewsReply(uint8_t audience, const std::u16string& notice, const std::u16string& message,
                      const std::u16string& link) {
  NEWS_RECORD news;
  news.byAudience = audience;
  auto* bytes = reinterpret_cast<uint8_t*>(&news);
  std::memcpy(bytes + offsetof(NEWS_RECORD, szNotice), notice.data(), notice.size() * 2);
  std::memcpy(bytes + offsetof(NEWS_RECORD, szMessage), message.data(), message.size() * 2);
  std::memcpy(bytes + offsetof(NEWS_RECORD, szLink), link.data(), link.size() * 2);
  return S::Packet(TCP_CMD_NEWS, Bytes(&news, sizeof news));
}

// The main window's side of window message 3112: through its message list to the handler.
class CMainWindowSprite : public CMessageSprite {
 public:
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override {
    // Other messages take the sprite's usual way. The server's are noted first and then handed to
    // the dialog, so told also holds those on which the dialog does nothing visible. pDlg must be
    // set before a message is delivered.
    if (pMes->nMsg != kServerMessage) return CMessageSprite::ProcessMessage(pMes);
    told.push_back(pMes->wParam);
    pDlg->OnServerMessage(unsigned(pMes->wParam));
    return true;
  }
  CBrenvikDlg* pDlg = nullptr;
  std::vector<unsigned long long> told;
};

// Polls for at least 5 seconds, 1000 waits of 5 ms, before giving up. The condition is asked once
// more at the end, so a change during the last wait still counts.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(5ms);
  return done();
}

// Ties a server thread to a loopback service and a fake window. A test writes the endpoint, starts
// the thread and posts work; the thread's messages wait in m_Wnd until Deliver runs the dialog's
// handler on the test's own thread. Message boxes and browser calls are recorded by hooks, so the
// outcome is read from m_boxes, m_browsed, the profile and the tools panel.
class ServerThreadTest : public WindowsPlatformTest {
 protected:
  void SetUp() override {
    g_App.m_StringTab.Clear();
    ASSERT_TRUE(g_App.m_StringTab.LoadResFile(ProgramDir() + "/basic/resource.txt"));
    g_App.m_StringTab.Sort();
    WindowsPlatformTest::SetUp();
    // Kept before the hook is replaced below. The new one captures this fixture, so TearDown has
    // to put the old ones back before the fixture is gone.
    m_SavedHooks = RenderWindowHooks();
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons buttons, bool) {
      m_boxes.push_back({text, buttons});
      return m_answer;
    };
    PlatformHooks().OpenBrowser = [this](const std::string& address) {
      m_browsed.push_back(address);
      return kShellOpenOk;
    };
    win::g_Data.m_bEdition = false;
    win::g_Data.m_dVersion = 3.0;
    m_Main.pDlg = &m_Dlg;
    ASSERT_TRUE(m_Main.Create(nullptr, &m_Wnd, 7, Rect(0, 0, 10, 10), 1));
    ASSERT_TRUE(m_Tools.Create(nullptr, &m_Wnd, 8, Rect(0, 0, 400, 71), 1));
    ASSERT_TRUE(m_Tools.AddItem(kAlbumNoticeItem, Rect(0, 0, 70, 70), 1, nullptr, nullptr, nullptr));
    // Hidden at first, so a notice that is visible later was shown by the news.
    m_Tools.ShowItem(kAlbumNoticeItem, false);
  }
  void TearDown() override {
    // The thread posts to m_Main, so it has to end before the sprites are freed.
    m_Server.Stop();
    m_Tools.Free(true);
    m_Main.Free(true);
    RenderWindowHooks() = m_SavedHooks;
    win::g_Data.m_bEdition = false;
    win::g_Data.m_dVersion = 3.0;
    WindowsPlatformTest::TearDown();
  }

  // By default the confirmed address equals the host, which lets the thread connect. A test passes
  // an empty or a different address to have the endpoint refused.
  void SetEndpoint(uint16_t port, const wxString& confirmed = wxS("127.0.0.1")) {
    WriteProfileString(wxS("Update"), wxS("Host"), wxS("127.0.0.1"));
    WriteProfileInt(wxS("Update"), wxS("Port"), port);
    WriteProfileString(wxS("Update"), wxS("Confirmed"), confirmed);
  }
  // A fresh thread that answers the main window, which has the album's tools.
  void StartServer() {
    // Stopping first lets a test call this again for every case on the same thread object.
    m_Server.Stop();
    m_Server.SetMainWindow(&m_Main);
    ASSERT_TRUE(m_Server.Start());
    m_Dlg.m_pServer = &m_Server;
    m_Dlg.m_pAlbumTools = &m_Tools;
  }
  // One piece of work against a service answering the request with reply; the requests it got.
  std::vector<S::PACKET> Exchange(unsigned work, const std::string& reply) {
    CTaskTestService service({{{reply}, true}});
    SetEndpoint(service.Port());
    StartServer();
    m_Server.PostThreadMessage(work);
    // Waits for the service to be through with its connection; stopping earlier could end the
    // thread before it took up the work.
    EXPECT_TRUE(WaitFor([&] { return service.Finished(); }));
    // The thread ends after the work in hand, so whatever it posts is posted by now.
    m_Server.Stop();
    return service.Packets();
  }
  // What the thread told the main window since the last time, handled by the window.
  std::vector<unsigned long long> Deliver() {
    m_Wnd.DeliverAll();
    // Hands out the list and leaves an empty one, so the next call reports only what came after
    // this one.
    return std::exchange(m_Main.told, {});
  }
  bool NoticeShown() const { return m_Tools.GetItem(kAlbumNoticeItem)->bVisible; }

  struct Box {
    std::wstring text;
    MessageButtons buttons;
  };
  CRenderWindowHooks m_SavedHooks;
  std::vector<Box> m_boxes;
  std::vector<std::string> m_browsed;
  // No unless a test sets it; a Yes is what can lead to the browser hook.
  int m_answer = CDialogSprite::kIdNo;
  CFakeRenderWindow m_Wnd;
  CMainWindowSprite m_Main;
  CPanelSprite m_Tools;
  CRecordingHttpGet m_Http;
  // Declared after m_Http, which it is constructed with, so that m_Http exists first and is
  // destroyed last.
  CServerThread m_Server{m_Http};
  CBrenvikDlg m_Dlg;
};

TEST_F(ServerThreadTest, TheRequestCarriesTheVersionLastSeenAndNeverLessThan900) {
  const struct {
    int stored;  // -1: none
    uint16_t sent;
  } cases[] = {{-1, 900}, {850, 900}, {900, 900}, {1200, 1200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The case without a stored value has to come first: once a later one has written the value,
    // nothing in the loop removes it again.
    if (c.stored >= 0) WriteProfileInt(wxS("Program"), wxS("LastCheckVersion"), c.stored);
    // The empty reply gives the thread nothing to act on; only the request it sent matters here.
    const auto packets = Exchange(kCheckVersion, "");
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].nCommand, TCP_CMD_CHECK_VERSION);
    // The payload is 68 bytes: 612 and then the version, each as two bytes with the low one first,
    // and 64 zero bytes. Version 900 is 0x0384, so it goes out as 84 03.
    std::string expected(68, '\0');
    expected[0] = char(612 & 0xff);
    expected[1] = char(612 >> 8);
    expected[2] = char(c.sent & 0xff);
    expected[3] = char(c.sent >> 8);
    EXPECT_EQ(packets[0].payload, expected);
  }
}

TEST_F(ServerThreadTest, OnlyANewerVersionAsksAndNoKeepsItFromBeingAskedAgain) {
  const struct {
    bool edition;
    uint16_t newest;
    int answer;
    // Both numbers agree with the newest version less m_dVersion: 9.06 - 3.0 gives 6.06, and for
    // the edition 9.06 - 2.99 gives 6.07.
    const wchar_t* number;  // in the question; null: not asked
    // No stores the version offered, 906. Yes leaves 905 in place, so the same version can be
    // offered again.
    int stored;             // "LastCheckVersion" afterwards
    size_t browsed;
  } cases[] = {
      {false, 905, CDialogSprite::kIdNo, nullptr, 905, 0},
      {false, 906, CDialogSprite::kIdNo, L"6.06", 906, 0},
      {false, 906, CDialogSprite::kIdYes, L"6.06", 905, 1},
      {true, 906, CDialogSprite::kIdNo, L"6.07", 906, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newest);
    // Set anew for every case; the 906 stored by an earlier No would otherwise keep the next case
    // from asking.
    WriteProfileInt(wxS("Program"), wxS("LastCheckVersion"), 905);
    win::g_Data.m_bEdition = c.edition;
    win::g_Data.m_dVersion = c.edition ? 2.99 : 3.0;
    // The edition is allowed to ask by the installation.
    if (c.edition) InstallMachineValues(L"Software\\Tarnholt\\Brenvik", {Dword(L"AllowUpgrade", 1)});
    m_boxes.clear();
    m_browsed.clear();
    m_answer = c.answer;
    Exchange(kCheckVersion, VersionReply(c.newest, u"Faster cut-outs."));
    EXPECT_EQ(Deliver(), c.number ? std::vector<unsigned long long>{kNewVersionFound}
                                  : std::vector<unsigned long long>{});
    ASSERT_EQ(m_boxes.size(), c.number ? 1u : 0u);
    if (c.number) {
      EXPECT_NE(m_boxes[0].text.find(c.number), std::wstring::npos) << m_boxes[0].text;
      EXPECT_NE(m_boxes[0].text.find(L"Faster cut-outs."), std::wstring::npos);
      EXPECT_EQ(m_boxes[0].buttons, MessageButtons::YesNo);
    }
    EXPECT_EQ(GetProfileInt(wxS("Program"), wxS("LastCheckVersion"), 0, true), c.stored);
    ASSERT_EQ(m_browsed.size(), c.browsed);
    if (c.browsed) {
      EXPECT_EQ(m_browsed[0], WideToUtf8(Str(L"productpage")));
    }
  }
  // The version answered No is the one the next check sends.
  const auto packets = Exchange(kCheckVersion, "");
  ASSERT_EQ(packets.size(), 1u);
  // Bytes 2 and 3 of the request hold the version, low byte first: 8a 03 is 0x038a, which is 906.
  EXPECT_EQ(packets[0].payload.substr(2, 2), std::string("\x8a\x03", 2));
}

TEST_F(ServerThreadTest, RepliesThatDoNotFitTheirRecordAreIgnored) {
  const std::string version = VersionReply(1000, u"x"), news = NewsReply(0, u"n", u"m", u"https://a.test");
  // The first 17 bytes of a packet are its head; cutting them off leaves the bare record, to be
  // sent again under other heads and lengths.
  const std::string versionPayload = version.substr(17), newsPayload = news.substr(17);
  // Each row spoils a reply in its own way. A version record of the right size under the news
  // command must fail by its command alone, 399 bytes are one less than the 400 of the record, and
  // the huge length comes with no payload behind it.
  const struct {
    const char* what;
    unsigned work;
    std::string reply;
  } cases[] = {
      {"news to a version check", kCheckVersion, S::Packet(TCP_CMD_NEWS, versionPayload)},
      {"short version", kCheckVersion, S::Packet(TCP_CMD_CHECK_VERSION, versionPayload.substr(0, 399))},
      {"oversize version", kCheckVersion, S::Packet(TCP_CMD_CHECK_VERSION, versionPayload + "x")},
      {"two bytes", kCheckVersion, S::Packet(TCP_CMD_CHECK_VERSION, versionPayload.substr(0, 2))},
      {"wrong magic", kCheckVersion, S::Head(TCP_CMD_CHECK_VERSION, 400, 400, "SEND") + versionPayload},
      {"huge length", kCheckVersion, S::Head(TCP_CMD_CHECK_VERSION, 0xFFFFFFF0u, 400)},
      {"closed early", kCheckVersion, version.substr(0, 200)},
      {"version to a news request", kFetchNews, S::Packet(TCP_CMD_CHECK_VERSION, newsPayload)},
      {"short news", kFetchNews, S::Packet(TCP_CMD_NEWS, newsPayload.substr(0, 1671))},
      {"oversize news", kFetchNews, S::Packet(TCP_CMD_NEWS, newsPayload + std::string(3000, 'x'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Exchange(c.work, c.reply);
    EXPECT_TRUE(Deliver().empty());
    // The thread object is the same for all rows, so a zero here also shows that no earlier row
    // left a version behind.
    EXPECT_EQ(m_Server.VersionReply().nNewest, 0);
    EXPECT_FALSE(NoticeShown());
  }
}

TEST_F(ServerThreadTest, UnterminatedRepliesAreReadUpToTheirBounds) {
  NEWS_RECORD news;
  // Fills the terminators' places too, so each reader has to stop at its field's bound.
  std::memset(static_cast<void*>(&news), 'A', sizeof news);
  // 'AA' is one unit, U+4141, in every field.
  EXPECT_EQ(NoticeText(news), std::wstring(63, L'\x4141'));
  EXPECT_EQ(NewsMessage(news), std::wstring(511, L'\x4141'));
  EXPECT_EQ(NewsLink(news), std::wstring(254, L'\x4141'));
  VERSION_REPLY reply;
  std::memset(static_cast<void*>(&reply), 'A', sizeof reply);
  EXPECT_EQ(VersionDescription(reply), std::wstring(198, L'\x4141'));

  // Through the thread, a description without its terminator ends at its bound.
  Exchange(kCheckVersion, VersionReply(1000, std::u16string(199, u'D')));
  Deliver();
  ASSERT_EQ(m_boxes.size(), 1u);
  // Finding 198 of the letters but not 199 in a row fixes the cut at exactly 198, although the
  // reply carried 199.
  EXPECT_NE(m_boxes[0].text.find(std::wstring(198, L'D')), std::wstring::npos);
  EXPECT_EQ(m_boxes[0].text.find(std::wstring(199, L'D')), std::wstring::npos);
}

TEST_F(ServerThreadTest, NewsForOthersChangesNothingAndOursShowsTheNotice) {
  Exchange(kFetchNews, NewsReply(1, u"Not for you", u"m", u""));
  // The main window is told even of news for others. The audience is judged when the message is
  // handled, which is why neither the notice nor its tip changes.
  EXPECT_EQ(Deliver(), std::vector<unsigned long long>{kNewsArrived});
  EXPECT_FALSE(NoticeShown());
  EXPECT_STREQ(m_Tools.GetItem(kAlbumNoticeItem)->szTip, L"");

  Exchange(kFetchNews, NewsReply(0, u"Spring workshop \u00e9t\u00e9", u"m", u""));
  Deliver();
  EXPECT_TRUE(NoticeShown());
  EXPECT_STREQ(m_Tools.GetItem(kAlbumNoticeItem)->szTip, L"Spring workshop \u00e9t\u00e9");
  // Arriving news only shows the notice; its message waits for the click.
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ServerThreadTest, WithoutAnAlbumPageNoNewsIsAskedFor) {
  CTaskTestService service({{{NewsReply(0, u"n", u"m", u"")}, true}});
  SetEndpoint(service.Port());
  StartServer();
  // Cleared after StartServer, which sets it.
  m_Dlg.m_pAlbumTools = nullptr;
  // Called before the version check is started: a news request made here would reach the service
  // first and be the packet looked at below.
  m_Dlg.AfterFolderPageReady();
  m_Dlg.AfterInitDialog();
  // The version check that follows is the only connection.
  ASSERT_TRUE(WaitFor([&] { return service.Finished(); }));
  m_Server.Stop();
  ASSERT_EQ(service.Packets().size(), 1u);
  EXPECT_EQ(service.Packets()[0].nCommand, TCP_CMD_CHECK_VERSION);
}

// Two separate checks: the length alone decides whether Yes and No are offered, and the address
// itself whether Yes opens it. "http" has 4 characters and gets Ok only; "https" has 5 and is
// offered, but is no web address and stays closed.
TEST_F(ServerThreadTest, TheNewsLinkIsOfferedFromFiveCharactersAndOpenedOnlyAsAWebAddress) {
  const struct {
    std::u16string link;
    int answer;
    MessageButtons buttons;
    bool opened;
  } cases[] = {
      {u"", CDialogSprite::kIdYes, MessageButtons::Ok, false},
      {u"http", CDialogSprite::kIdYes, MessageButtons::Ok, false},
      {u"https", CDialogSprite::kIdYes, MessageButtons::YesNo, false},
      {u"https://velmora.test/news", CDialogSprite::kIdNo, MessageButtons::YesNo, false},
      {u"https://velmora.test/news", CDialogSprite::kIdYes, MessageButtons::YesNo, true},
      {u"file:///etc/passwd", CDialogSprite::kIdYes, MessageButtons::YesNo, false},
      {u"calc.exe", CDialogSprite::kIdYes, MessageButtons::YesNo, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(Utf16ToWide(c.link.data(), c.link.size())));
    Exchange(kFetchNews, NewsReply(0, u"n", u"Come and see", c.link));
    Deliver();
    // Cleared after the delivery, so that only what the click causes is counted.
    m_boxes.clear();
    m_browsed.clear();
    m_answer = c.answer;
    // The thread has already been stopped by Exchange; the click works from the news it received
    // before.
    m_Dlg.OnNoticeClicked();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, L"Come and see");
    EXPECT_EQ(m_boxes[0].buttons, c.buttons);
    EXPECT_EQ(m_browsed, c.opened ? std::vector<std::string>{"https://velmora.test/news"} : std::vector<std::string>{});
  }
}

// With the value present, 0 forbids and 1 allows, whatever the edition. Without it the edition is
// off and the ordinary program on.
TEST_F(ServerThreadTest, AllowUpgradeOverridesTheEdition) {
  const struct {
    bool edition;
    int allow;  // -1: no value
    bool enabled;
  } cases[] = {{false, -1, true}, {true, -1, false}, {false, 0, false},
               {true, 0, false},  {false, 1, true},  {true, 1, true}};
  // The two cases without a value come first, so they do not depend on whether installing an empty
  // list removes an earlier value.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edition << " " << c.allow);
    win::g_Data.m_bEdition = c.edition;
    std::vector<REGISTRY_VALUE> values;
    if (c.allow >= 0) values.push_back(Dword(L"AllowUpgrade", uint32_t(c.allow)));
    InstallMachineValues(L"Software\\Tarnholt\\Brenvik", values);
    StartServer();
    EXPECT_EQ(m_Server.IsEnabled(), c.enabled);
  }
}

TEST_F(ServerThreadTest, AllowUpgradeZeroSendsNothingAtAll) {
  CRecordingHttpGet http;
  CServerThread server(http, USAGE_COLLECTOR{wxS("http://collector.test"), wxS("T-1"), 0, wxS("Velmora")});
  // Installed after the server is constructed but before it starts, so the switch has to be read
  // at the start or later.
  InstallMachineValues(L"Software\\Tarnholt\\Brenvik", {Dword(L"AllowUpgrade", 0)});
  CTaskTestService service({{{VersionReply(1000, u"x")}, true}});
  SetEndpoint(service.Port());
  ASSERT_TRUE(server.Start());
  for (unsigned work : {kCheckVersion, kFetchNews, kSendUsageEvents}) server.PostThreadMessage(work);
  server.QueueUsageEvent(wxS("Function"), wxS("Chromakey"), 0);
  server.Stop();
  EXPECT_EQ(service.Connections(), 0);
  EXPECT_TRUE(http.Addresses().empty());
  // The event is neither sent nor dropped; it stays in the queue.
  EXPECT_EQ(server.QueuedUsageEvents(), 1u);
}

TEST_F(ServerThreadTest, TheEditionAllowedToUpgradeChecksButSendsNoUsageEvents) {
  CRecordingHttpGet http;
  CServerThread server(http, USAGE_COLLECTOR{wxS("http://collector.test"), wxS("T-1"), 0, wxS("Velmora")});
  win::g_Data.m_bEdition = true;
  InstallMachineValues(L"Software\\Tarnholt\\Brenvik", {Dword(L"AllowUpgrade", 1)});
  server.SetMainWindow(&m_Main);
  ASSERT_TRUE(server.Start());
  server.QueueUsageEvent(wxS("Register"), wxS("Run"), 0);
  // Each round has a service on its own port while the same thread keeps running, so the endpoint
  // must be read when the work is done, not once at the start.
  for (const auto& [work, reply] : {std::pair{kCheckVersion, VersionReply(1000, u"x")},
                                    std::pair{kFetchNews, NewsReply(0, u"n", u"m", u"")}}) {
    CTaskTestService service({{{reply}, true}});
    SetEndpoint(service.Port());
    server.PostThreadMessage(work);
    ASSERT_TRUE(WaitFor([&] { return service.Finished(); }));
    // The work numbers are compared with the packet's command directly, so kCheckVersion and
    // kFetchNews have to equal the protocol's command values.
    EXPECT_EQ(service.Packets().at(0).nCommand, work);
  }
  server.Stop();
  // One message for each reply. They are counted where they were posted; nothing delivers them, so
  // the dialog does not act on them here.
  EXPECT_EQ(m_Wnd.PostedTo(&m_Main, kServerMessage).size(), 2u);
  EXPECT_TRUE(http.Addresses().empty());
  EXPECT_EQ(server.QueuedUsageEvents(), 1u);
}

TEST_F(ServerThreadTest, UsageEventsReachOnlyTheRecorderInTheirOrder) {
  CRecordingHttpGet http;
  CServerThread server(http, USAGE_COLLECTOR{wxS("http://collector.test"), wxS("T-1"), 0, wxS("Velmora")});
  CTaskTestService service({});
  SetEndpoint(service.Port());
  ASSERT_TRUE(server.Start());
  server.QueueUsageEvent(wxS("Register"), wxS("Run"), 0);
  server.QueueUsageEvent(wxS("Function"), wxS("InOut"), 0);
  // Both events must have gone out before Stop, which may end the thread with events still queued.
  ASSERT_TRUE(WaitFor([&] { return http.Addresses().size() == 2; }));
  server.Stop();
  const std::vector<wxString> sent = http.Addresses();
  EXPECT_TRUE(sent[0].Contains("&ea=Register&el=Run&")) << sent[0];
  EXPECT_TRUE(sent[1].Contains("&ea=Function&el=InOut&")) << sent[1];
  EXPECT_EQ(service.Connections(), 0);
  EXPECT_EQ(server.QueuedUsageEvents(), 0u);

  // Without a collector, which is how the program ships, they stay where they are.
  CServerThread plain(http);
  ASSERT_TRUE(plain.Start());
  plain.QueueUsageEvent(wxS("Register"), wxS("Run"), 0);
  plain.Stop();
  EXPECT_EQ(plain.QueuedUsageEvents(), 1u);
  // Still the two from the first server: both share this recorder, so an event sent by the second
  // would make three.
  EXPECT_EQ(http.Addresses().size(), 2u);
}

TEST_F(ServerThreadTest, WithoutAConfirmedEndpointTheServiceSeesNoConnection) {
  CRecordingHttpGet http;
  CServerThread server(http, USAGE_COLLECTOR{wxS("http://collector.test"), wxS("T-1"), 0, wxS("Velmora")});
  CTaskTestService service({});
  // One server runs through all cases, so the endpoint written by each case has to take effect on
  // a running thread.
  ASSERT_TRUE(server.Start());
  // The case without an endpoint must be first, because what SetEndpoint writes remains for the
  // rows after it. The last row has a confirmed endpoint, so there the work numbers alone keep the
  // thread from connecting.
  const struct {
    const char* what;
    std::function<void()> set;
    std::vector<unsigned> work;
  } cases[] = {
      {"none", [] {}, {kCheckVersion, kFetchNews}},
      {"not confirmed", [&] { SetEndpoint(service.Port(), wxEmptyString); }, {kCheckVersion, kFetchNews}},
      {"another confirmed", [&] { SetEndpoint(service.Port(), wxS("10.0.0.1")); }, {kCheckVersion, kFetchNews}},
      {"other work", [&] { SetEndpoint(service.Port()); }, {0, 202, 3112}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    const size_t before = http.Addresses().size();
    for (unsigned work : c.work) server.PostThreadMessage(work);
    // The event's turn comes after the work posted before it.
    server.QueueUsageEvent(wxS("Register"), wxS("Run"), 0);
    // Once the event has been recorded, the work ahead of it has had its turn, so a count of no
    // connections means refused and not merely late.
    ASSERT_TRUE(WaitFor([&] { return http.Addresses().size() > before; }));
    EXPECT_EQ(service.Connections(), 0);
  }
}

TEST(UsageEventAddress, TheProductsBlanksAreEncodedAndTheEventsAreNot) {
  // A client number of 0 goes out as cid=555; the 42 set below appears as it is.
  const USAGE_COLLECTOR collector{wxS("http://collector.test"), wxS("T-1"), 0, wxS("Velmora Photo Editor")};
  EXPECT_EQ(UsageEventAddress(collector, MakeUsageEvent(wxS("Function"), wxS("Chroma key"), 0), 1234567, 98765),
            wxS("http://collector.test/collect?v=1&tid=T-1&cid=555&t=event&ec=Velmora%20Photo%20Editor&ea=Function"
                "&el=Chroma key&ev=0&z=3456776"));
  USAGE_COLLECTOR own = collector;
  own.nClient = 42;
  EXPECT_TRUE(UsageEventAddress(own, MakeUsageEvent(wxS("a"), wxS("b"), -3), 0, 0).Contains("&cid=42&"));
  EXPECT_TRUE(UsageEventAddress(own, MakeUsageEvent(wxS("a"), wxS("b"), -3), 0, 0).EndsWith("&ev=-3&z=0"));
  // Texts are cut to their 31 characters; an address past 1024 characters is none.
  const USAGE_EVENT event = MakeUsageEvent(wxString(40, 'c'), wxS("b"), 0);
  EXPECT_EQ(std::wcslen(event.szCategory), 31u);
  // The endpoint alone is 7 + 1024 = 1031 characters, past the limit, and the result is an empty
  // string, not a shortened address.
  own.strEndpoint = wxS("http://") + wxString(1024, 'h');
  EXPECT_TRUE(UsageEventAddress(own, event, 0, 0).empty());
}

}  // namespace
