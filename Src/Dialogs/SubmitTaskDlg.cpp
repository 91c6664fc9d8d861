/*
 * Uploads the image as a JPEG, with a name, an e-mail address and a message, to the service set in
 * the profile. The JPEG is made once while the dialog opens; each submit copies it and the texts
 * into a new detached thread, which therefore never reads the dialog's fields while it runs. The
 * thread connects, uploads and posts the outcome as a sprite message, which is shown on the
 * receiving side. It is registered with the window before it runs and unregisters itself as its
 * last step.
 */
#include "SubmitTaskDlg.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cstdlib>
#include <cstring>

#include <wx/socket.h>

#include "Application.h"
#include "CrashTrace.h"
#include "DialogSprite.h"
#include "EditSprite.h"
#include "GlobalData.h"
#include "ImageCodec.h"
#include "RenderWindow.h"
#include "RenderWindowHooks.h"
#include "TarnholtImage.h"
#include "WideString.h"

namespace {
constexpr int kDitherSRGB = 1;

// The toolkit's socket, blocking and waiting for every byte. A blocking toolkit socket waits
// without end, so the connect is waited for with the time-out and the system socket under it
// gets the time-out for every send and receive.
class CWxSocketStream : public CByteStream {
 public:
  explicit CWxSocketStream(int timeoutSeconds)
      : m_Socket(wxSOCKET_BLOCK | wxSOCKET_WAITALL), m_nTimeoutSeconds(timeoutSeconds) {
    m_Socket.SetTimeout(timeoutSeconds);
  }
  bool Connect(const TASK_ENDPOINT& endpoint) {
    wxIPV4address address;
    if (!address.Hostname(endpoint.strHost) || !address.Service(static_cast<unsigned short>(endpoint.nPort))) {
      return false;
    }
    // The connect is started without blocking, so a false result may just mean it is still under
    // way; the wait then limits it to the time-out.
    if (!m_Socket.Connect(address, false) && !m_Socket.WaitOnConnect(m_nTimeoutSeconds)) return false;
    // The wait also ends successfully when the attempt has finished by being refused, so the
    // connection itself must be tested.
    if (!m_Socket.IsConnected()) return false;
    // The limit applies to each system send or receive, not to the upload as a whole.
    const timeval limit{m_nTimeoutSeconds, 0};
    const wxSOCKET_T fd = m_Socket.GetSocket();
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
  }
  bool Write(const void* data, size_t size) override {
    m_Socket.Write(data, uint32_t(size));
    // A short write counts as a failure even when the socket reports no error.
    return !m_Socket.Error() && m_Socket.LastCount() == size;
  }
  size_t Read(void* data, size_t size) override {
    m_Socket.Read(data, uint32_t(size));
    return m_Socket.Error() ? 0 : m_Socket.LastCount();
  }

 private:
  wxSocketClient m_Socket;
  int m_nTimeoutSeconds;
};

// Once per address the user agrees to what goes there.
bool ConfirmUpload(const wxString& host) {
  // One host is remembered, the last one agreed to: going from host A to B and back to A asks
  // again. A refusal is not stored, so the next submit repeats the question.
  wxString confirmed;
  g_Data.GetProfileString(wxS("TaskService"), wxS("ConfirmedHost"), wxEmptyString, confirmed, true);
  if (confirmed == host) return true;
  const wxString question = wxString::Format(Str(L"taskConfirm"), host);
  const int answer = TarnholtMessageBox(question.ToStdWstring(), MessageIcon::Question, MessageButtons::YesNo);
  if (answer != CDialogSprite::kIdYes) return false;
  g_Data.WriteProfileString(wxS("TaskService"), wxS("ConfirmedHost"), host, true);
  return true;
}
}  // namespace

// Atomic because upload threads read it while another thread may set it; each upload takes the
// value once, at its start.
std::atomic<int> CSubmitTaskThread::s_nTimeoutSeconds{30};

TASK_ENDPOINT TaskServiceEndpoint() {
  TASK_ENDPOINT endpoint;
  g_Data.GetProfileString(wxS("TaskService"), wxS("Host"), wxEmptyString, endpoint.strHost, true);
  endpoint.strHost.Trim(true).Trim(false);
  endpoint.nPort = g_Data.GetProfileInt(wxS("TaskService"), wxS("Port"), TASK_ENDPOINT::kDefaultPort, true);
  // A port out of range empties the host too. Connect narrows the port to 16 bits, where 70000
  // would otherwise turn into 4464.
  if (endpoint.nPort <= 0 || endpoint.nPort > 65535) endpoint.strHost.clear();
  return endpoint;
}

// A rough check on length and an at sign: "a@b" is too short with 3 characters, while "a@bc"
// passes.
bool IsValidTaskInput(const wxString& name, const wxString& email) {
  return name.length() >= 3 && email.length() >= 4 && email.Contains(wxS("@"));
}

wxString TaskOutcomeText(const TASK_RESULT& result) {
  switch (result.outcome) {
    case TaskOutcome::Sent:
      return wxString::Format(Str(L"taskSent"), result.nTicket);
    case TaskOutcome::Refused:
      return Str(L"taskRefused");
    case TaskOutcome::Broken:
      break;
  }
  return Str(L"taskFailed");
}

void ShowTaskOutcome(const SPRITE_MES& mes) {
  TASK_RESULT result;
  // The number is compared before the cast, so a value above Broken is shown as a failed upload.
  result.outcome = mes.wParam <= static_cast<unsigned long long>(TaskOutcome::Broken) ? TaskOutcome(mes.wParam)
                                                                                      : TaskOutcome::Broken;
  result.nTicket = uint32_t(mes.lParam);
  ShowOkBox(TaskOutcomeText(result).ToStdWstring(), MessageIcon::Notice);
}

CSubmitTaskDlg::CSubmitTaskDlg() = default;

// The encoded JPEG belongs to the dialog and is released with std::free, as it is before a new
// encoding.
CSubmitTaskDlg::~CSubmitTaskDlg() { std::free(m_pJpeg); }

bool CSubmitTaskDlg::OnInitDialog() {
  AddUpdateDataPair(kNameID, &m_strName, DATA_STRING, 0, 0);
  AddUpdateDataPair(kEmailID, &m_strEmail, DATA_STRING, 0, 0);
  AddUpdateDataPair(kMessageID, &m_strMessage, DATA_STRING, 0, 0);
  if (!CDialogSprite::OnInitDialog() || !m_pImage) return false;
  const unsigned int lengths[][2] = {{kNameID, kMaxNameLength}, {kEmailID, kMaxNameLength}, {kMessageID, kMaxMessageLength}};
  for (const auto& [id, length] : lengths) {
    const _CTRL_INFO_* info = GetCtrlInfo(id);
    // The type test is what makes the static_cast below it valid.
    if (!info || info->type != CTRL_TYPE_EDIT) return false;
    static_cast<CEditSprite*>(info->pSprite)->SetMaxLen(length);
  }
  wxString name, email;
  g_Data.GetProfileString(wxS("User"), wxS("Name"), wxEmptyString, name, true);
  g_Data.GetProfileString(wxS("User"), wxS("Email"), wxEmptyString, email, true);
  m_strName = name.wc_str();
  m_strEmail = email.wc_str();
  m_strMessage = L"";
  UpdateData(false);

  CTarnholtImage8 photo;
  if (!m_pImage->DitherTo8Bit(&photo, kDitherSRGB)) return false;
  std::free(m_pJpeg);
  // Cleared so that the freed address cannot be used or freed again if the encoding below supplies
  // no buffer.
  m_pJpeg = nullptr;
  unsigned int size = 0;
  // A failed encoding is recorded as 0 bytes and does not keep the dialog from opening.
  m_nJpegSize = CImageCodec().SaveJpegFileMem(&m_pJpeg, &size, &photo, kJpegQuality) ? size : 0;

  // The sockets are set up on this thread; uploads use them from theirs.
  wxSocketBase::Initialize();
  m_Endpoint = TaskServiceEndpoint();
  // Without a usable address the dialog still opens, with the button disabled and a status text;
  // OnSubmit tests the address again.
  if (!m_Endpoint.IsSet()) {
    if (CDialogControl* submit = GetDlgItem(5100)) submit->Enable(false);
    if (CDialogControl* status = GetDlgItem(kStatusID)) status->SetValue(Str(L"taskNoEndpoint"));
  }
  ArrangeOKCancel();
  return true;
}

void CSubmitTaskDlg::OnSetDefaultFocus() {
  if (CDialogControl* edit = GetDlgItem(kNameID)) m_pTopWnd->Focus(edit, false);
}

bool CSubmitTaskDlg::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  // Submit keeps the dialog open: each press with valid input sends once more.
  if (pMes && pMes->nMsg == SPM_BTNCLICKED && pMes->wParam == kIdOK) {
    OnSubmit();
    return true;
  }
  if (pMes && pMes->nMsg == SPM_TASK_OUTCOME) {
    ShowTaskOutcome(*pMes);
    return true;
  }
  return CDialogSprite::ProcessMessage(pMes);
}

void CSubmitTaskDlg::OnSubmit() {
  if (!m_Endpoint.IsSet() || !UpdateData(true)) return;
  if (!IsValidTaskInput(m_strName.c_str(), m_strEmail.c_str())) {
    ShowOkBox(Str(L"dlgInvalidSubmit"), MessageIcon::Notice);
    return;
  }
  // Saved before the upload is confirmed, so the name and address are kept for next time even if
  // the user then declines.
  g_Data.WriteProfileString(wxS("User"), wxS("Name"), m_strName.c_str(), true);
  g_Data.WriteProfileString(wxS("User"), wxS("Email"), m_strEmail.c_str(), true);
  // The thread's constructor reads these fixed-size copies, so they must be filled before it is
  // created.
  CutCopy(m_szName, m_strName.c_str());
  CutCopy(m_szEmail, m_strEmail.c_str());
  CutCopy(m_szMessage, m_strMessage.c_str());
  if (!ConfirmUpload(m_Endpoint.strHost)) return;
  auto* thread = new (std::nothrow) CSubmitTaskThread(this, m_Endpoint, m_pTopWnd, m_pReportTo ? m_pReportTo : this);
  if (!thread) return;
  if (thread->Create() != wxTHREAD_NO_ERROR) {
    // A detached thread deletes itself only once it has run, so one that never started must be
    // deleted here.
    delete thread;
    return;
  }
  // Registered before it runs, so that a window closing at once still waits for it.
  m_pTopWnd->RegisterThread(thread);
  if (thread->Run() != wxTHREAD_NO_ERROR) {
    // Taken off the window's list before the delete, so that the window is not left with a pointer
    // to a destroyed thread.
    m_pTopWnd->UnRegisterThread(thread);
    delete thread;
  }
}

CSubmitTaskThread::CSubmitTaskThread(CSubmitTaskDlg* pDlg, const TASK_ENDPOINT& endpoint, CRenderWindow* pWnd,
                                     CMessageSprite* pReportTo)
    : wxThread(wxTHREAD_DETACHED),
      m_Endpoint(endpoint),
      m_pWnd(pWnd),
      m_pReportTo(pReportTo),
      m_nReportToID(pReportTo->m_nMemID) {
  // The constructor runs on the submitting thread, so everything the upload needs from the dialog
  // is copied here, before Entry begins.
  m_Endpoint.strHost = wxString(endpoint.strHost.wc_str());  // a deep copy for this thread
  m_Task.strName = pDlg->m_szName;
  m_Task.strEmail = pDlg->m_szEmail;
  m_Task.strMessage = pDlg->m_szMessage;
  if (pDlg->m_pJpeg) m_Task.jpeg.assign(pDlg->m_pJpeg, pDlg->m_pJpeg + pDlg->m_nJpegSize);
}

void CSubmitTaskThread::SetTimeoutForTest(int seconds) { s_nTimeoutSeconds = seconds; }

wxThread::ExitCode CSubmitTaskThread::Entry() {
  const CThreadSignalStack signalStack;
  TASK_RESULT result;
  {
    // The inner block closes the connection before the outcome is posted. If the connect fails,
    // the result keeps its initial value.
    CWxSocketStream stream(s_nTimeoutSeconds);
    if (stream.Connect(m_Endpoint)) result = RunTaskUpload(&stream, m_Task);
  }
  wxSharedPtr<SPRITE_MES> mes(new (std::nothrow) SPRITE_MES);
  if (mes) {
    // The target is named by both its address and the ID noted at construction; this thread does
    // not dereference the pointer here.
    mes->pTarget = m_pReportTo;
    mes->nTargetMemID = m_nReportToID;
    mes->nMsg = SPM_TASK_OUTCOME;
    mes->wParam = static_cast<unsigned long long>(result.outcome);
    mes->lParam = result.nTicket;
    m_pWnd->PostSpriteMessage(mes);
  }
  // This comes last because the window may stop waiting for the thread from here on, so m_pWnd
  // must not be used afterwards. It is also reached when there was no memory for the message.
  m_pWnd->UnRegisterThread(this);
  return nullptr;
}
