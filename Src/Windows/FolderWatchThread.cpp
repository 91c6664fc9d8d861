#include "FolderWatchThread.h"

#include <sys/resource.h>

#include <chrono>

#include "ChangeNotification.h"
#include "MessageSprite.h"
#include "SpriteMessage.h"

namespace win {

bool CFolderWatchThread::Start() {
  if (m_thread.joinable()) return false;
  m_bStop = false;
  try {
    m_thread = std::thread([this] { Run(); });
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
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (path == m_strFolder) return false;
    m_strFolder = path;
  }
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
  CChangeNotification watch;
  while (WaitForFolder()) {
    // Cleared before the folder is read, so a folder handed over meanwhile is taken next time.
    m_bNewFolder = false;
    wxString folder;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      folder = m_strFolder;
    }
    if (!watch.Open(folder.utf8_string())) continue;
    while (!m_bStop && !m_bNewFolder) {
      const CChangeNotification::WaitResult result = watch.Wait(kWaitMs);
      if (result == CChangeNotification::kTimedOut) continue;
      Tell();
      if (result == CChangeNotification::kEnded) break;
    }
    watch.Close();
  }
}

}  // namespace win
