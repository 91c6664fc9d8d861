// The task submission against the loopback test service: the input rules, no connection while
// no service is set up or the user declines, and an upload that goes on after the dialog closed.
#include "SubmitTaskDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <wx/init.h>

#include "ColorSpace.h"
#include "DialogTestSupport.h"
#include "GlobalData.h"
#include "PrivateHome.h"
#include "TaskTestService.h"
#include "WaitUntil.h"

namespace {
using S = CTaskTestService;

TEST(SubmitTaskInput, NameAndAddressRules) {
  struct Case {
    const char* name;
    const char* email;
    bool valid;
  } cases[] = {
      {"Al", "a@bc", false},  {"Ann", "a@b", false}, {"Ann", "abcd", false},
      {"Ann", "a@bc", true},  {"Ann", "@bcd", true}, {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidTaskInput(c.name, c.email), c.valid) << c.name << " " << c.email;
}

class SubmitTaskDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    m_home = MakePrivateHome("velmora-task");
    ASSERT_FALSE(m_home.empty());
    // The toolkit's sockets need its application object.
    ASSERT_TRUE(wxInitialize());
    DialogTest::SetUp();
    InitImageCore();
    ASSERT_TRUE(m_photo.Create(40, 30));
    for (uint32_t i = 0; i < m_photo.m_nTotalPixel; ++i) {
      m_photo.m_pBuffer[i] = CPixel16(uint16_t(i * 97), uint16_t(i * 31), 40000, 65535);
    }
    CSubmitTaskThread::SetTimeoutForTest(2);
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon, MessageButtons, bool) {
      m_boxes.push_back(text);
      return m_answer;
    };
  }
  void TearDown() override {
    // Every upload ends before the window it reports to.
    EXPECT_TRUE(WaitUntil([this] { return wnd.Threads().empty(); }));
    CSubmitTaskThread::SetTimeoutForTest(30);
    DialogTest::TearDown();
    wxUninitialize();
    std::filesystem::remove_all(m_home);
  }
  void SetEndpoint(uint16_t port) {
    g_Data.WriteProfileString("TaskService", "Host", "127.0.0.1", true);
    g_Data.WriteProfileInt("TaskService", "Port", port, true);
  }
  // Opens the dialog, types the three texts, presses Submit and then Cancel.
  void SubmitAndClose(CSubmitTaskDlg& dialog, const wchar_t* name, const wchar_t* email) {
    ASSERT_TRUE(dialog.Create(L"IDD_DLG_TASK", Rect()));
    dialog.m_pImage = &m_photo;
    wnd.m_fnModalPass = [&] {
      dialog.GetDlgItem(CSubmitTaskDlg::kNameID)->SetValue(name);
      dialog.GetDlgItem(CSubmitTaskDlg::kEmailID)->SetValue(email);
      dialog.GetDlgItem(CSubmitTaskDlg::kMessageID)->SetValue(L"Keep the cat.");
      m_bSubmitEnabled = dialog.GetDlgItem(CDialogSprite::kIdOK)->IsEnable();
      Press(dialog, CDialogSprite::kIdOK);
      Press(dialog, CDialogSprite::kIdCancel);
      wnd.m_fnModalPass = nullptr;
    };
    EXPECT_EQ(dialog.DoModal(), CDialogSprite::kIdCancel);
  }

  std::string m_home;
  CTarnholtImage16 m_photo;
  std::vector<std::wstring> m_boxes;
  int m_answer = CDialogSprite::kIdYes;
  bool m_bSubmitEnabled = false;
};

TEST_F(SubmitTaskDlgTest, AnUploadGoesOnAfterTheDialogClosesAndReportsItsTicket) {
  // The service acknowledges every chunk until all bytes are in.
  std::vector<S::STEP> script = {{{S::Value(TCP_CMD_TASK_INFO, 42)}}};
  for (uint32_t offset = 4096; offset < 64 * 4096; offset += 4096) script.push_back({{S::Value(TCP_CMD_TASK_DATA, offset)}});
  CTaskTestService service(script);
  SetEndpoint(service.Port());
  CSubmitTaskDlg dialog;
  SubmitAndClose(dialog, L"Ann Lee", L"ann@example.org");
  EXPECT_TRUE(m_bSubmitEnabled);
  ASSERT_GT(dialog.m_nJpegSize, 0u);
  ASSERT_TRUE(WaitUntil([&] { return !wnd.PostedTo(&dialog, SPM_TASK_OUTCOME).empty(); }));
  const SPRITE_MES outcome = wnd.PostedTo(&dialog, SPM_TASK_OUTCOME).front();
  EXPECT_EQ(outcome.wParam, static_cast<unsigned long long>(TaskOutcome::Sent));
  EXPECT_EQ(outcome.lParam, 42);

  ASSERT_TRUE(WaitUntil([&] { return service.Finished() || service.Packets().size() >= 3; }));
  const auto packets = service.Packets();
  ASSERT_GE(packets.size(), 3u);
  ASSERT_EQ(packets[0].nCommand, TCP_CMD_TASK_INFO);
  ASSERT_EQ(packets[0].payload.size(), sizeof(TASK_INFO));
  TASK_INFO info;
  std::memcpy(&info, packets[0].payload.data(), sizeof info);
  wchar_t name[64];
  std::memcpy(name, reinterpret_cast<const char*>(&info) + 257, sizeof name);
  EXPECT_STREQ(name, L"Ann Lee");
  // A packed field: compared as a copy, never bound in place.
  EXPECT_EQ(+info.nJpegSize, dialog.m_nJpegSize);
  std::string sent;
  for (size_t i = 1; i + 1 < packets.size(); ++i) sent += packets[i].payload;
  EXPECT_EQ(sent, std::string(reinterpret_cast<const char*>(dialog.m_pJpeg), dialog.m_nJpegSize));
  EXPECT_EQ(packets.back().nCommand, TCP_CMD_TASK_END);
  // The user is asked once for this address, and the name and address are kept.
  EXPECT_EQ(m_boxes.size(), 1u);
  wxString kept;
  g_Data.GetProfileString("User", "Email", "", kept, true);
  EXPECT_EQ(kept, "ann@example.org");
  ShowTaskOutcome(outcome);
  EXPECT_NE(m_boxes.back().find(L"42"), std::wstring::npos);
}

// The picture it sends is the cut-out page's photo as it came: making the JPEG must not
// spread its rounding back into those pixels, which the page's runs read meanwhile.
TEST_F(SubmitTaskDlgTest, OpeningItLeavesThePhotoAsItWas) {
  const std::vector<CPixel16> before(m_photo.m_pBuffer, m_photo.m_pBuffer + m_photo.m_nTotalPixel);
  CSubmitTaskDlg dialog;
  SubmitAndClose(dialog, L"", L"");
  EXPECT_GT(dialog.m_nJpegSize, 0u);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), m_photo.m_pBuffer));
}

TEST_F(SubmitTaskDlgTest, NothingIsSentWithoutAServiceAnAgreementOrValidInput) {
  CTaskTestService service({{{S::Value(TCP_CMD_TASK_INFO, 1)}}}, std::chrono::seconds(3));
  {
    CSubmitTaskDlg dialog;
    SubmitAndClose(dialog, L"Ann Lee", L"ann@example.org");
    EXPECT_FALSE(m_bSubmitEnabled) << "no service set up";
    EXPECT_TRUE(m_boxes.empty());
  }
  SetEndpoint(service.Port());
  {
    CSubmitTaskDlg dialog;
    SubmitAndClose(dialog, L"Al", L"ann@example.org");
    EXPECT_EQ(m_boxes, std::vector<std::wstring>{Str(L"dlgInvalidSubmit")});
    wxString kept;
    EXPECT_FALSE(g_Data.GetProfileString("User", "Name", "", kept, true)) << "invalid input is not stored";
  }
  m_boxes.clear();
  m_answer = CDialogSprite::kIdNo;
  {
    CSubmitTaskDlg dialog;
    SubmitAndClose(dialog, L"Ann Lee", L"ann@example.org");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find(L"127.0.0.1"), std::wstring::npos) << "the question names the host";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(service.Connections(), 0);
}

TEST_F(SubmitTaskDlgTest, ASilentServiceEndsTheUploadWithAFailure) {
  CTaskTestService service({});
  SetEndpoint(service.Port());
  g_Data.WriteProfileString("TaskService", "ConfirmedHost", "127.0.0.1", true);
  CSubmitTaskDlg dialog;
  const auto start = std::chrono::steady_clock::now();
  SubmitAndClose(dialog, L"Ann Lee", L"ann@example.org");
  EXPECT_TRUE(m_boxes.empty()) << "an agreed address is not asked about again";
  ASSERT_TRUE(WaitUntil([&] { return !wnd.PostedTo(&dialog, SPM_TASK_OUTCOME).empty(); }));
  // Bounded by the upload's own time-out, well before the service gives up.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(wnd.PostedTo(&dialog, SPM_TASK_OUTCOME).front().wParam,
            static_cast<unsigned long long>(TaskOutcome::Broken));
  EXPECT_EQ(service.Connections(), 1);
}

}  // namespace
