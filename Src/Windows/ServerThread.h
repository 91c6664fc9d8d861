#pragma once
// The Windows front end's network thread: the check for a newer version and the news notice,
// over the task service's packets, and the usage events. Work reaches it as thread message
// 3112 through its own queue, one piece at a time; it answers the main window with window
// message 3112 through the window's message list.
//
// Nothing leaves the machine unless the user set the update endpoint and confirmed it, and the
// usage events only ever reach the HTTP interface the thread is given, whose one implementation
// records the address and sends nothing.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "ServerThreadLink.h"

class CMessageSprite;

namespace win {

// Thread message 3112's work and window message 3112's news.
constexpr unsigned kServerMessage = 3112;
constexpr unsigned kCheckVersion = 201, kFetchNews = 205, kSendUsageEvents = 206;
constexpr unsigned kNewVersionFound = 0, kNewsArrived = 1;

#pragma pack(push, 1)
struct VERSION_REQUEST {
  uint16_t nTag = 612;
  uint16_t nVersion = 0;  // the version last seen, a hundredfold number
  uint8_t byReserved[64] = {};
};
// Texts from the service are UTF-16 and need not be terminated: read them through ReplyText.
struct VERSION_REPLY {
  uint16_t nNewest = 0;
  char16_t szDescription[199] = {};
};
struct NEWS_RECORD {
  uint8_t byAudience = 0;  // 0: shown
  uint8_t byUnused[10] = {};
  char16_t szNotice[64] = {};
  char16_t szMessage[512] = {};
  char16_t szLink[254] = {};
  uint8_t byLast = 0;
};
#pragma pack(pop)
static_assert(sizeof(VERSION_REQUEST) == 68 && offsetof(VERSION_REQUEST, nVersion) == 2 &&
              offsetof(VERSION_REQUEST, byReserved) == 4);
static_assert(sizeof(VERSION_REPLY) == 400 && offsetof(VERSION_REPLY, szDescription) == 2);
static_assert(sizeof(NEWS_RECORD) == 1672 && offsetof(NEWS_RECORD, szNotice) == 11 &&
              offsetof(NEWS_RECORD, szMessage) == 139 && offsetof(NEWS_RECORD, szLink) == 1163 &&
              offsetof(NEWS_RECORD, byLast) == 1671);

// The text of a reply field of fieldBytes bytes at field: up to its terminator or at most
// maxUnits UTF-16 units, whichever comes first.
std::wstring ReplyText(const void* field, size_t fieldBytes, size_t maxUnits);
// The record's texts as the main window uses them: notice 63 units, message 511, link 254.
std::wstring NoticeText(const NEWS_RECORD& news);
std::wstring NewsMessage(const NEWS_RECORD& news);
std::wstring NewsLink(const NEWS_RECORD& news);
std::wstring VersionDescription(const VERSION_REPLY& reply);

// Where the version and news come from: [Update] "Host" and "Port" (default 1480), used only
// when [Update] "Confirmed" names the same host, which the user's confirmation writes.
struct UPDATE_ENDPOINT {
  static constexpr int kDefaultPort = 1480;
  std::string strHost;
  int nPort = kDefaultPort;
  bool IsSet() const { return !strHost.empty(); }
};
UPDATE_ENDPOINT UpdateEndpoint();

struct USAGE_EVENT {
  wchar_t szCategory[32] = {};
  wchar_t szAction[32] = {};
  int32_t nValue = 0;
};
USAGE_EVENT MakeUsageEvent(const wxString& category, const wxString& action, int value);

// Where usage events would go. None of it ships: the default is empty, and so nothing is
// ever addressed.
struct USAGE_COLLECTOR {
  wxString strEndpoint;
  wxString strAccount;
  unsigned nClient = 0;  // 0 stands for 555
  wxString strProduct;
  bool IsSet() const { return !strEndpoint.empty(); }
};
constexpr size_t kMaxUsageAddress = 1024;
// The "/collect" address of one event; seconds and ticks are the wall clock and the processor
// clock, which make the cache breaker "z". Empty when it would be longer than kMaxUsageAddress.
wxString UsageEventAddress(const USAGE_COLLECTOR& collector, const USAGE_EVENT& event, long long seconds,
                           long long ticks);

// A web request whose reply nobody reads.
class CHttpGet {
 public:
  virtual ~CHttpGet() = default;
  virtual void Get(const wxString& address) = 0;
};
// The only one there is: it keeps the addresses and sends nothing. Callable from any thread.
class CRecordingHttpGet : public CHttpGet {
 public:
  void Get(const wxString& address) override;
  std::vector<wxString> Addresses() const;

 private:
  mutable std::mutex m_lock;
  std::vector<wxString> m_vAddresses;
};

class CServerThread : public CServerThreadLink {
 public:
  // Connecting, each write and each read wait at most this long.
  static constexpr int kTimeoutMs = 5000;

  explicit CServerThread(CHttpGet& http, USAGE_COLLECTOR collector = {})
      : m_Http(http), m_Collector(std::move(collector)) {}
  ~CServerThread() override { Stop(); }
  CServerThread(const CServerThread&) = delete;
  CServerThread& operator=(const CServerThread&) = delete;

  // The main window, or null while there is none; window message 3112 goes to it.
  void SetMainWindow(CMessageSprite* wnd);
  // Fixes the enable flag (the edition flag, then the per-machine "AllowUpgrade") and starts
  // the thread; false when it cannot be started or runs already.
  bool Start() override;
  // Ends the thread after the work in hand; the work still queued is dropped.
  void Stop();
  bool IsEnabled() const { return m_bEnabled; }

  // Thread message 3112: ignored while the thread is disabled and for any other work.
  void PostThreadMessage(unsigned work);
  // Any thread.
  void QueueUsageEvent(const wxString& category, const wxString& action, int value) override;
  size_t QueuedUsageEvents() const;

  // The last newer-version reply and the last news, for the main window's handler.
  VERSION_REPLY VersionReply() const;
  NEWS_RECORD NewsRecord() const;

 private:
  void Run();
  void CheckVersion();
  void FetchNews();
  void SendUsageEvents();
  // The exchange of one request with the update endpoint: the reply's payload when its command
  // is the request's and it is exactly replySize bytes long, else empty.
  std::vector<uint8_t> Exchange(uint16_t command, const void* payload, int size, size_t replySize) const;
  void Tell(unsigned news);

  CHttpGet& m_Http;
  const USAGE_COLLECTOR m_Collector;
  std::atomic<bool> m_bEnabled{false};  // fixed as the thread starts

  mutable std::mutex m_lock;  // guards everything below
  std::condition_variable m_wake;
  std::deque<unsigned> m_work;
  bool m_bStop = false;
  std::deque<USAGE_EVENT> m_events;
  VERSION_REPLY m_VersionReply;
  NEWS_RECORD m_NewsRecord;
  CMessageSprite* m_pMainWindow = nullptr;
  std::thread m_thread;
};

}  // namespace win
