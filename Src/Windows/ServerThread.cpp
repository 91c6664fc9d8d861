/*
 * Runs one worker thread that takes work numbers from a queue and handles them in order.
 * PostThreadMessage and QueueUsageEvent fill the queues under m_lock, and Run wakes on m_wake,
 * takes one piece and works on it without holding the lock. Version and news requests go through
 * Exchange, which connects afresh each time; a usable reply is stored under the lock before Tell
 * posts to the main window, so the window's handler can fetch it. Usage events wait in a queue of
 * their own and are handed to the HTTP interface one by one.
 */
#include "ServerThread.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "CrashTrace.h"
#include "MessageSprite.h"
#include "Profile.h"
#include "SocketStream.h"
#include "TaskProtocol.h"
#include "Utf16.h"
#include "WideString.h"
#include "WindowsGlobalData.h"

namespace win {

namespace {
constexpr unsigned kFirstVersion = 900;
constexpr unsigned kDefaultClient = 555;
}  // namespace

std::wstring ReplyText(const void* field, size_t fieldBytes, size_t maxUnits) {
  const auto* bytes = static_cast<const uint8_t*>(field);
  // A field of 5 bytes yields at most two units, as the odd byte is never read.
  std::u16string units;
  // Unit by unit: the fields sit at odd offsets and need not end in a terminator.
  for (size_t i = 0; i < maxUnits && 2 * i + 2 <= fieldBytes; ++i) {
    char16_t unit;
    std::memcpy(&unit, bytes + 2 * i, 2);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return Utf16ToWide(units.data(), units.size());
}

// The fields are packed at odd offsets: their lengths come from their types, so that no
// reference is bound to them.
std::wstring NoticeText(const NEWS_RECORD& news) {
  return ReplyText(reinterpret_cast<const uint8_t*>(&news) + offsetof(NEWS_RECORD, szNotice), sizeof news.szNotice,
                   std::extent_v<decltype(NEWS_RECORD::szNotice)> - 1);
}

std::wstring NewsMessage(const NEWS_RECORD& news) {
  return ReplyText(reinterpret_cast<const uint8_t*>(&news) + offsetof(NEWS_RECORD, szMessage),
                   sizeof news.szMessage, std::extent_v<decltype(NEWS_RECORD::szMessage)> - 1);
}

std::wstring NewsLink(const NEWS_RECORD& news) {
  // Unlike the other texts this one may use the whole field, so a link filling all 254 units
  // without a terminator is kept entire.
  return ReplyText(reinterpret_cast<const uint8_t*>(&news) + offsetof(NEWS_RECORD, szLink), sizeof news.szLink,
                   std::extent_v<decltype(NEWS_RECORD::szLink)>);
}

std::wstring VersionDescription(const VERSION_REPLY& reply) {
  return ReplyText(reinterpret_cast<const uint8_t*>(&reply) + offsetof(VERSION_REPLY, szDescription),
                   sizeof reply.szDescription, std::extent_v<decltype(VERSION_REPLY::szDescription)> - 1);
}

UPDATE_ENDPOINT UpdateEndpoint() {
  UPDATE_ENDPOINT endpoint;
  wxString host, confirmed;
  GetProfileString(wxS("Update"), wxS("Host"), wxEmptyString, host, true);
  GetProfileString(wxS("Update"), wxS("Confirmed"), wxEmptyString, confirmed, true);
  host.Trim(true).Trim(false);
  confirmed.Trim(true).Trim(false);
  endpoint.nPort = GetProfileInt(wxS("Update"), wxS("Port"), UPDATE_ENDPOINT::kDefaultPort, true);
  // Only strHost decides IsSet(), so an unconfirmed host or a port such as 0 or 65536 leaves it
  // empty and no connection is tried. Both names were trimmed first, so stray blanks do not spoil
  // the match.
  if (!host.empty() && host == confirmed && endpoint.nPort > 0 && endpoint.nPort <= 65535) {
    endpoint.strHost = host.utf8_string();
  }
  return endpoint;
}

USAGE_EVENT MakeUsageEvent(const wxString& category, const wxString& action, int value) {
  USAGE_EVENT event;
  CutCopy(event.szCategory, category.wc_str());
  CutCopy(event.szAction, action.wc_str());
  event.nValue = value;
  return event;
}

wxString UsageEventAddress(const USAGE_COLLECTOR& collector, const USAGE_EVENT& event, long long seconds,
                           long long ticks) {
  wxString product = collector.strProduct;
  product.Replace(wxS(" "), wxS("%20"));
  // The last five digits of the seconds, then two digits from the clock ticks: seconds 1700000123
  // and ticks 4567 give 123 * 100 + 56 = 12356. The result stays below 10000000.
  const long long z = (seconds % 100000) * 100 + (ticks % 1000) / 10;
  const wxString address =
      wxString::Format(wxS("%s/collect?v=1&tid=%s&cid=%u&t=event&ec=%s&ea=%s&el=%s&ev=%d&z=%lld"),
                       collector.strEndpoint, collector.strAccount,
                       collector.nClient ? collector.nClient : kDefaultClient, product, wxString(event.szCategory),
                       wxString(event.szAction), int(event.nValue), z);
  return address.length() > kMaxUsageAddress ? wxString() : address;
}

void CRecordingHttpGet::Get(const wxString& address) {
  const std::lock_guard<std::mutex> lock(m_lock);
  m_vAddresses.push_back(address);
}

// Returns a copy, so the caller can walk through it while another thread adds addresses.
std::vector<wxString> CRecordingHttpGet::Addresses() const {
  const std::lock_guard<std::mutex> lock(m_lock);
  return m_vAddresses;
}

void CServerThread::SetMainWindow(CMessageSprite* wnd) {
  const std::lock_guard<std::mutex> lock(m_lock);
  m_pMainWindow = wnd;
}

bool CServerThread::Start() {
  // A thread that was started and not yet joined by Stop() counts as running.
  if (m_thread.joinable()) return false;
  // The empty section is the program's own key; a missing key or value keeps the edition's
  // choice.
  const bool byEdition = !g_Data.m_bEdition;
  // Without a stored value the thread is enabled exactly when m_bEdition is off. This is settled
  // before the thread exists; until the first Start(), posted work is ignored.
  m_bEnabled = GetProfileInt(wxEmptyString, wxS("AllowUpgrade"), byEdition ? 1 : 0, false) != 0;
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    // Stop() leaves the flag set, so without this a restarted thread would end at once.
    m_bStop = false;
  }
  try {
    m_thread = std::thread([this] {
      // Lives as long as Run() does, so it covers all the work done on this thread.
      const CThreadSignalStack signalStack;
      Run();
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CServerThread::Stop() {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    // Changed under the lock so that the worker cannot test the flag, miss the change and then
    // sleep through the notification.
    m_bStop = true;
    m_work.clear();
  }
  m_wake.notify_all();
  // The check makes Stop() harmless before Start() and when repeated, which the destructor needs
  // since it calls it as well.
  if (m_thread.joinable()) m_thread.join();
}

void CServerThread::PostThreadMessage(unsigned work) {
  if (!m_bEnabled || (work != kCheckVersion && work != kFetchNews && work != kSendUsageEvents)) return;
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_work.push_back(work);
  }
  // Notified after the lock is released, so the woken thread can take it straight away.
  m_wake.notify_one();
}

// The lock must be released before PostThreadMessage, which takes the same non-recursive mutex.
// While the thread is disabled the event is still queued, only no work is posted for it.
void CServerThread::QueueUsageEvent(const wxString& category, const wxString& action, int value) {
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_events.push_back(MakeUsageEvent(category, action, value));
  }
  PostThreadMessage(kSendUsageEvents);
}

size_t CServerThread::QueuedUsageEvents() const {
  const std::lock_guard<std::mutex> lock(m_lock);
  return m_events.size();
}

VERSION_REPLY CServerThread::VersionReply() const {
  const std::lock_guard<std::mutex> lock(m_lock);
  return m_VersionReply;
}

NEWS_RECORD CServerThread::NewsRecord() const {
  const std::lock_guard<std::mutex> lock(m_lock);
  return m_NewsRecord;
}

void CServerThread::Run() {
  for (;;) {
    unsigned work;
    {
      std::unique_lock<std::mutex> lock(m_lock);
      // The condition is tested before sleeping, so work posted while the last piece was running
      // is not missed, and a spurious wake-up goes back to waiting.
      m_wake.wait(lock, [this] { return m_bStop || !m_work.empty(); });
      // Tested before the queue, so a stop wins over work that is still waiting.
      if (m_bStop) return;
      work = m_work.front();
      m_work.pop_front();
    }
    switch (work) {
      case kCheckVersion: CheckVersion(); break;
      case kFetchNews: FetchNews(); break;
      case kSendUsageEvents: SendUsageEvents(); break;
    }
  }
}

// Callers read an empty result as failure, which works because both reply sizes they ask for are
// above zero. The endpoint is read anew each time, so a changed setting applies from the next
// request.
std::vector<uint8_t> CServerThread::Exchange(uint16_t command, const void* payload, int size,
                                             size_t replySize) const {
  const UPDATE_ENDPOINT endpoint = UpdateEndpoint();
  if (!endpoint.IsSet()) return {};
  const std::unique_ptr<CSocketStream> stream =
      CSocketStream::Connect(endpoint.strHost, static_cast<unsigned short>(endpoint.nPort), kTimeoutMs);
  if (!stream || !SendPacket(command, payload, size, stream.get())) return {};
  TCP_PACKET head;
  std::vector<uint8_t> reply(kPacketBufferBytes);
  // The exact length matters: callers copy the bytes straight into a packed record of that size.
  if (!ReceivePacket(stream.get(), &head, reply.data(), reply.size()) || head.nCommand != command ||
      head.nLength != replySize) {
    return {};
  }
  reply.resize(replySize);
  return reply;
}

void CServerThread::Tell(unsigned news) {
  const std::lock_guard<std::mutex> lock(m_lock);
  // The lock is held while posting, so once SetMainWindow(nullptr) has returned, nothing more is
  // posted to the old window.
  if (m_pMainWindow) m_pMainWindow->PostMessage(kServerMessage, news, 0, nullptr);
}

void CServerThread::CheckVersion() {
  VERSION_REQUEST request;
  const int seen = GetProfileInt(wxS("Program"), wxS("LastCheckVersion"), kFirstVersion, true);
  // Keeps the number within 900 to 65535 before it is narrowed to 16 bits: a stored 120 is sent as
  // 900, and 70000 as 65535 instead of wrapping.
  request.nVersion = uint16_t(std::clamp<int>(seen, kFirstVersion, UINT16_MAX));
  const std::vector<uint8_t> reply = Exchange(TCP_CMD_CHECK_VERSION, &request, sizeof request, sizeof(VERSION_REPLY));
  if (reply.empty()) return;
  VERSION_REPLY version;
  std::memcpy(&version, reply.data(), sizeof version);
  // An equal number is no news, so the window hears only of a strictly newer version.
  if (version.nNewest <= request.nVersion) return;
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    // With no window the reply is dropped and the stored one stays as it was.
    if (!m_pMainWindow) return;
    m_VersionReply = version;
  }
  Tell(kNewVersionFound);
}

void CServerThread::FetchNews() {
  const std::vector<uint8_t> reply = Exchange(TCP_CMD_NEWS, nullptr, 0, sizeof(NEWS_RECORD));
  if (reply.empty()) return;
  {
    const std::lock_guard<std::mutex> lock(m_lock);
    std::memcpy(&m_NewsRecord, reply.data(), sizeof m_NewsRecord);
  }
  // Outside the block above, because Tell takes m_lock itself. The news is kept even when there is
  // no window to tell.
  Tell(kNewsArrived);
}

void CServerThread::SendUsageEvents() {
  // The edition sends none; without a collector there is nowhere to send them. Either way they
  // stay queued.
  if (g_Data.m_bEdition || !m_Collector.IsSet()) return;
  // One pass empties the queue, so further kSendUsageEvents work posted for the same events finds
  // nothing and returns.
  for (;;) {
    USAGE_EVENT event;
    {
      const std::lock_guard<std::mutex> lock(m_lock);
      if (m_events.empty()) return;
      event = m_events.front();
      m_events.pop_front();
    }
    const wxString address =
        UsageEventAddress(m_Collector, event, (long long)std::time(nullptr), (long long)std::clock());
    // Called without the lock, so other threads can queue events during the request. An event
    // whose address came out too long is already off the queue and is dropped.
    if (!address.empty()) m_Http.Get(address);
  }
}

}  // namespace win
