/*
 * Watches one folder at a time on a background thread and posts a message to a target when it
 * changes. ChangeFolder opens the new watch on the caller's thread and leaves it under the lock.
 * Run picks it up, waits on it in bounded rounds and drops it once a new folder or a stop is
 * flagged.
 */
#include "FolderWatchThread.h"

#include <sys/resource.h>

#include <chrono>

#include "CrashTrace.h"
#include "MessageSprite.h"
#include "SpriteMessage.h"

namespace win {

bool CFolderWatchThread::Start() {
  if (m_thread.joinable()) return false;
  // Cleared before the thread exists, or a restart after Stop would end at once.
  m_bStop = false;
  try {
    m_thread = std::thread([this] {
      const CThreadSignalStack signalStack;
      Run();
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CFolderWatchThread::Stop() {
  m_bStop = true;
  if (m_thread.joinable()) m_thread.join();
}

bool CFolderWatchThread::ChangeFolder(const wxString& path) {
  if (path.empty() || path.length() >= kMaxFolder) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  if (path == m_strFolder) return false;
  m_strFolder = path;
  auto watch = std::make_unique<CChangeNotification>();
  // A folder that cannot be opened still replaces the old one: the null pointer makes Run idle
  // until the next folder.
  m_pNextWatch = watch->Open(path.utf8_string()) ? std::move(watch) : nullptr;
  m_bNewFolder = true;
  return true;
}

bool CFolderWatchThread::WaitForFolder() {
  while (!m_bStop) {
    if (m_bNewFolder) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePollMs));
  }
  return false;
}

void CFolderWatchThread::Tell() {
  if (CMessageSprite* target = m_pTarget) target->PostMessage(SPM_ALBUM_DIR_CHANGED, 0, 0, nullptr);
}

void CFolderWatchThread::Run() {
  // The lowest priority: the niceness of this thread alone.
  setpriority(PRIO_PROCESS, 0, 19);
  std::unique_ptr<CChangeNotification> watch;
  while (WaitForFolder()) {
    {
      // Flag and watch are taken under one lock, so a folder set meanwhile is not cleared unseen.
      std::lock_guard<std::mutex> lock(m_lock);
      m_bNewFolder = false;
      watch = std::move(m_pNextWatch);
    }
    if (!watch) continue;
    while (!m_bStop && !m_bNewFolder) {
      const CChangeNotification::WaitResult result = watch->Wait(kWaitMs);
      if (result == CChangeNotification::kTimedOut) continue;
      Tell();
      // The end of a watch has been told like a change; the thread then waits for another folder.
      if (result == CChangeNotification::kEnded) break;
    }
    watch.reset();
  }
}

}  // namespace win
