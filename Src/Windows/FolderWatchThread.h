#pragma once
// The Windows album's folder watcher: a worker thread that waits for changes in the one folder
// the album shows (not in its sub-folders) and tells the album page with one
// SPM_ALBUM_DIR_CHANGED per wake, however many changes the wake brought. The folder tree hands
// it each folder it selects; the thread takes the new folder over within a second, and tells
// then what changed there since the hand-over.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/string.h>

#include "ChangeNotification.h"

class CMessageSprite;

namespace win {

class CFolderWatchThread {
 public:
  // A folder of this many characters or more is not watched: a cut path names another one.
  static constexpr size_t kMaxFolder = 512;
  static constexpr int kIdlePollMs = 100, kWaitMs = 1000;

  CFolderWatchThread() = default;
  ~CFolderWatchThread() { Stop(); }
  CFolderWatchThread(const CFolderWatchThread&) = delete;
  CFolderWatchThread& operator=(const CFolderWatchThread&) = delete;

  // The sprite the messages go to, or null for none.
  void SetTarget(CMessageSprite* target) { m_pTarget = target; }
  // Starts the thread at the lowest priority; false when it cannot be started or runs already.
  bool Start();
  // Ends the thread and waits for it: at most one wait.
  void Stop();
  // User-interface thread, the folder tree selected a folder: true when it is taken over,
  // false for the folder watched already and for one too long to watch. The folder is watched
  // from here on, so a change the album's listing of it missed is never lost, however late the
  // thread takes the watch over.
  bool ChangeFolder(const wxString& path);

 private:
  void Run();
  // Waits until a new folder was handed over; false when the thread is to end.
  bool WaitForFolder();
  void Tell();

  std::mutex m_lock;  // guards m_strFolder and m_pNextWatch
  wxString m_strFolder;
  // The handed-over folder's watch, for the thread to take; null when it cannot be watched.
  std::unique_ptr<CChangeNotification> m_pNextWatch;
  std::atomic<bool> m_bNewFolder{false};
  std::atomic<bool> m_bStop{false};
  std::atomic<CMessageSprite*> m_pTarget{nullptr};
  std::thread m_thread;
};

}  // namespace win
