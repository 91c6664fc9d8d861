#pragma once
// The task submission: the photo of the masking job with the user's name, e-mail address and a
// message, sent to the task service for masking. Nothing is sent unless the user has set the
// service's address and, once per address, agreed to what is sent there. Submit starts an
// upload thread with its own copy of everything, so the dialog may close while it runs; the
// outcome is shown when the upload ends.
#include <atomic>
#include <cstdint>

#include <wx/string.h>
#include <wx/thread.h>

#include "DialogSprite.h"
#include "TaskProtocol.h"
#include "VarStr.h"

class CRenderWindow;

// Where the task service is: [TaskService] "Host" (empty: none, the default) and "Port".
struct TASK_ENDPOINT {
  static constexpr int kDefaultPort = 1480;
  wxString strHost;
  int nPort = kDefaultPort;
  bool IsSet() const { return !strHost.empty(); }
};
TASK_ENDPOINT TaskServiceEndpoint();

// The input rules: a name of at least 3 characters, an e-mail address of at least 4 holding "@".
bool IsValidTaskInput(const wxString& name, const wxString& email);

class CSubmitTaskDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kNameID = 1234, kEmailID = 1231, kMessageID = 1232, kStatusID = 1233;
  static constexpr unsigned int kMaxNameLength = 63, kMaxMessageLength = 1024;
  // Full-resolution chroma at quality 90.
  static constexpr int kJpegQuality = 190;

  CSubmitTaskDlg();
  ~CSubmitTaskDlg() override;

  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  void OnSetDefaultFocus() override;
  bool OnInitDialog() override;
  // Checks the input, keeps the name and address in the profile and starts an upload.
  void OnSubmit();

  const CTarnholtImage16* m_pImage = nullptr;  // borrowed; set before DoModal
  // Told of each upload's end, by SPM_TASK_OUTCOME; the dialog itself while it is open when
  // the caller sets none.
  CMessageSprite* m_pReportTo = nullptr;
  unsigned char* m_pJpeg = nullptr;      // the encoder's block, released with free()
  uint32_t m_nJpegSize = 0;
  wchar_t m_szName[64] = {};
  wchar_t m_szEmail[64] = {};
  wchar_t m_szMessage[1024] = {};

 private:
  VAR_STR m_strName, m_strEmail, m_strMessage;
  TASK_ENDPOINT m_Endpoint;
};

// One upload, detached: it frees itself when the exchange is over. It is one of the window's
// threads, so a closing window waits for it; the outcome goes through the window's message
// list to a sprite that still lives.
class CSubmitTaskThread : public wxThread {
 public:
  CSubmitTaskThread(CSubmitTaskDlg* pDlg, const TASK_ENDPOINT& endpoint, CRenderWindow* pWnd,
                    CMessageSprite* pReportTo);
  // Connect, send and receive each wait at most this long (shortened by tests).
  static void SetTimeoutForTest(int seconds);

 protected:
  ExitCode Entry() override;

 private:
  TASK_UPLOAD m_Task;  // the thread's own copy
  TASK_ENDPOINT m_Endpoint;
  CRenderWindow* m_pWnd;
  CMessageSprite* m_pReportTo;  // looked at only by its registry id, never by this thread
  unsigned int m_nReportToID;
  static std::atomic<int> s_nTimeoutSeconds;
};

// An upload's end, posted to the sprite the dialog reports to: wParam the outcome, lParam the
// ticket. A target that has gone by then never receives it.
inline constexpr unsigned int SPM_TASK_OUTCOME = 11040;
// What the user is told of an upload's end.
wxString TaskOutcomeText(const TASK_RESULT& result);
// Shows the outcome a SPM_TASK_OUTCOME carries.
void ShowTaskOutcome(const SPRITE_MES& mes);
