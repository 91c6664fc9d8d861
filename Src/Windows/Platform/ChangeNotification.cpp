/*
 * Turns inotify's stream of events into one answer per wait. Open makes a non-blocking descriptor
 * with a single folder watch; Wait polls it, drains what has arrived and goes on until a quiet
 * spell or the spell limit. Close sets m_fd to -1, the state in which Wait answers kEnded at once,
 * so after the folder's removal or a failed poll Open has to be called again.
 */
#include "ChangeNotification.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace win {
namespace {
constexpr int kSettleMs = 20, kMaxSettleSpells = 10;
}  // namespace

bool CChangeNotification::Open(const std::string& utf8Folder) {
  Close();
  m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_fd < 0) return false;
  constexpr uint32_t kEvents =
      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_DELETE_SELF | IN_ONLYDIR;
  if (inotify_add_watch(m_fd, utf8Folder.c_str(), kEvents) < 0) {
    Close();
    return false;
  }
  return true;
}

CChangeNotification::WaitResult CChangeNotification::Wait(int ms) {
  if (m_fd < 0) return kEnded;
  pollfd pfd = {m_fd, POLLIN, 0};
  const int ready = poll(&pfd, 1, ms);
  // A signal that interrupts the poll counts as a timeout, so the wait can end before ms have
  // passed.
  if (ready == 0 || (ready < 0 && errno == EINTR)) return kTimedOut;
  if (ready < 0) {
    Close();
    return kEnded;
  }
  bool ended = false;
  alignas(inotify_event) char buffer[16 * 1024];
  // A file's creation, writes and close come apart by microseconds: what follows within a
  // short quiet spell belongs to the same change.
  for (int spells = 0; spells < kMaxSettleSpells; ++spells) {
    for (;;) {
      const ssize_t n = read(m_fd, buffer, sizeof(buffer));
      // The descriptor is non-blocking: once the queue is empty read returns -1 and ends the drain
      // instead of hanging.
      if (n <= 0) break;
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof(event));
        if (event.mask & (IN_DELETE_SELF | IN_IGNORED)) ended = true;
        // Records vary in length: the fixed part is followed by event.len bytes of name, 0 when
        // there is none.
        at += ssize_t(sizeof(inotify_event)) + ssize_t(event.len);
      }
    }
    if (ended || poll(&pfd, 1, kSettleMs) <= 0) break;
  }
  if (!ended) return kChanged;
  Close();
  return kEnded;
}

void CChangeNotification::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

}  // namespace win
