#pragma once
// Folder change notifications over inotify, as the Windows front end waits for them: one folder,
// not what lies below it; names made, removed or renamed there and files written.
#include <string>

namespace win {

class CChangeNotification {
 public:
  enum WaitResult { kChanged, kTimedOut, kEnded };

  CChangeNotification() = default;
  ~CChangeNotification() { Close(); }
  CChangeNotification(const CChangeNotification&) = delete;
  CChangeNotification& operator=(const CChangeNotification&) = delete;

  // False when the folder cannot be watched (missing, not a folder, no watches left).
  bool Open(const std::string& utf8Folder);
  // Waits at most ms. Every pending event is taken, with those that follow within 20 ms (for at
  // most 200 ms), so a file written or a burst is one change. kEnded
  // when the folder itself went away; the watch is closed then.
  WaitResult Wait(int ms);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace win
