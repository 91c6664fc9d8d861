#include "SafeFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "SafeMove.h"

namespace {
std::atomic<int64_t> g_failAfter{-1};

// Consumes n bytes of the injected budget; false when the budget is exhausted.
bool InjectedBudget(size_t n) {
  int64_t left = g_failAfter.load();
  while (left >= 0) {
    const int64_t next = left - int64_t(n);
    if (next < 0) {
      g_failAfter.store(0);
      return false;
    }
    if (g_failAfter.compare_exchange_weak(left, next)) return true;
  }
  return true;
}
// The file a path finally names, following symbolic links (relative ones from the link's own
// folder); a missing file ends the chain there. Empty for a loop of links.
std::string FinalTarget(std::string path) {
  // The kernel's own limit on links followed in one lookup.
  constexpr int kMaxHops = 40;
  for (int hop = 0; hop < kMaxHops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
    if (n <= 0) return {};
    const std::string link(target, size_t(n));
    const size_t slash = path.rfind('/');
    path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  return {};
}
}  // namespace

void CSafeFileWriter::FailAfterBytesForTest(int64_t bytes) { g_failAfter.store(bytes); }

CSafeFileWriter::~CSafeFileWriter() { Abandon(); }

bool CSafeFileWriter::Open(const std::string& utf8Path) {
  Abandon();
  if (utf8Path.empty()) return false;
  // Through a symbolic link the real file is replaced and the link stays. The rename replaces
  // only this name: other hard links keep the old contents.
  m_target = FinalTarget(utf8Path);
  if (m_target.empty()) return false;
  m_failed = false;
  m_temp = m_target + ".XXXXXX";
  m_fd = mkstemp(m_temp.data());
  if (m_fd < 0) {
    m_temp.clear();
    return false;
  }
  // The new file takes the old one's permissions, or the usual ones for a new file.
  struct stat st;
  mode_t mode;
  if (stat(m_target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(m_fd, mode);
  cookie_io_functions_t io{};
  io.write = &CSafeFileWriter::CookieWrite;
  m_stream = fopencookie(this, "w", io);
  if (!m_stream) {
    Abandon();
    return false;
  }
  return true;
}

ssize_t CSafeFileWriter::CookieWrite(void* self, const char* data, size_t size) {
  auto* writer = static_cast<CSafeFileWriter*>(self);
  if (!writer->WriteRaw(data, size)) return -1;
  return ssize_t(size);
}

bool CSafeFileWriter::WriteRaw(const void* data, size_t size) {
  if (m_failed || m_fd < 0) return false;
  if (!InjectedBudget(size)) {
    m_failed = true;
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(m_fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_failed = true;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool CSafeFileWriter::Write(const void* data, size_t size) {
  if (!m_stream || m_failed) return false;
  if (size && std::fwrite(data, 1, size, m_stream) != size) m_failed = true;
  return !m_failed;
}

bool CSafeFileWriter::Commit() {
  if (!m_stream) return false;
  bool ok = !m_failed && std::fflush(m_stream) == 0 && !std::ferror(m_stream) && !m_failed;
  std::fclose(m_stream);
  m_stream = nullptr;
  ok = ok && !m_failed && fsync(m_fd) == 0;
  ok = (::close(m_fd) == 0) && ok;
  m_fd = -1;
  ok = ok && std::rename(m_temp.c_str(), m_target.c_str()) == 0;
  if (!ok) ::unlink(m_temp.c_str());
  m_temp.clear();
  return ok;
}

void CSafeFileWriter::Abandon() {
  if (m_stream) {
    // Nothing buffered may reach the file any more.
    m_failed = true;
    std::fclose(m_stream);
    m_stream = nullptr;
  }
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  return RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), false) == 0;
}

bool InjectedWriteFailure(size_t bytes) { return !InjectedBudget(bytes); }
