#include "SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "Folders.h"
#include "SafeMove.h"

namespace {
std::atomic<int64_t> g_failAfter{-1};
std::atomic<int> g_injectedError{EIO};

std::mutex g_failureLock;
WRITE_FAILURE g_lastFailure;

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

// Work files are hidden and say whose they are: ".NAME.velmora-PID-XXXXXX" beside NAME. The
// writer holds an exclusive flock on its work file until it is renamed or removed.
constexpr char kWorkTag[] = ".velmora-";
constexpr size_t kUniqueChars = 6;  // mkstemp's XXXXXX
// A work file younger than this may be between its creation and its writer's lock.
constexpr time_t kLockWindowSeconds = 60;

// The process id in a work file's name, or 0 when the name is not one of ours.
pid_t WorkFileWriter(const char* name) {
  if (name[0] != '.') return 0;
  // The last tag counts: the photo's own name may hold the tag's letters.
  const char* tag = nullptr;
  for (const char* next = std::strstr(name + 1, kWorkTag); next; next = std::strstr(next + 1, kWorkTag)) tag = next;
  if (!tag) return 0;
  const char* digits = tag + sizeof(kWorkTag) - 1;
  char* end = nullptr;
  const long pid = std::strtol(digits, &end, 10);
  if (end == digits || pid <= 0 || *end != '-' || std::strlen(end + 1) != kUniqueChars) return 0;
  return pid_t(pid);
}

// A writer is gone when nobody holds the lock of its work file and either its process has
// ended or the file is too old to be between its creation and its lock (the process id was
// reused). Where the file system has no flock, only the ended process counts. This process's
// own writers are all at work: each removes its file when it ends.
bool WriterIsGone(int folder, const char* name, pid_t writer) {
  if (writer == getpid()) return false;
  const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool gone = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
    const bool ended = kill(writer, 0) != 0 && errno == ESRCH;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
      gone = ended || std::time(nullptr) - st.st_mtime > kLockWindowSeconds;
    else
      gone = errno != EWOULDBLOCK && ended;
  }
  close(fd);
  return gone;
}

// Notes of work files: "bvwork<unique>.note" in the run folder, holding "DEVICE INODE" and the
// work file's absolute path on the next line.
constexpr char kNotePrefix[] = "bvwork", kNoteExtension[] = ".note";

// Notes the work file at path (open as fd) in the run's folder; the note's path, or "" when no
// run folder is claimed, the file lies in the private folder (whose clean-up sees it anyway)
// or the note cannot be written.
std::string NoteWorkFile(std::string path, int fd) {
  if (!RunFolderClaimed()) return {};
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return {};
    path = std::string(cwd) + "/" + path;
  }
  const std::string privateFolder = PrivateTempFolder();
  if (privateFolder.empty() || path.rfind(privateFolder + "/", 0) == 0) return {};
  struct stat st;
  if (fstat(fd, &st) != 0) return {};
  const std::string note = CreateTempFile(kNotePrefix, kNoteExtension);
  if (note.empty()) return {};
  FilePtr out = OpenExistingFile(note, true);
  const bool written = out && std::fprintf(out.get(), "%llu %llu\n%s", (unsigned long long)st.st_dev,
                                           (unsigned long long)st.st_ino, path.c_str()) > 0 &&
                       std::fclose(out.release()) == 0;
  if (written) return note;
  ::unlink(note.c_str());
  return {};
}

// The work file a note names, when it is still that file, ours and not being written.
bool IsNotedWorkFileLeft(const std::string& note, std::string* path) {
  FilePtr in = OpenRegularFile(note);
  unsigned long long device = 0, inode = 0;
  char line[PATH_MAX + 1];
  if (!in || std::fscanf(in.get(), "%llu %llu\n", &device, &inode) != 2 || !std::fgets(line, sizeof line, in.get())) {
    return false;
  }
  *path = line;
  const size_t slash = path->rfind('/');
  if (slash == std::string::npos || !WorkFileWriter(path->c_str() + slash + 1)) return false;
  const int fd = open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool left = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                    st.st_dev == device && st.st_ino == inode && flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return left;
}
}  // namespace

void RemoveStaleWorkFiles(const std::string& folder) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const pid_t writer = WorkFileWriter(entry->d_name);
    if (writer && WriterIsGone(fd, entry->d_name, writer)) unlinkat(fd, entry->d_name, 0);
  }
  closedir(dir);
}

void RemoveNotedWorkFiles(const std::string& runFolder) {
  DIR* dir = opendir(runFolder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(kNotePrefix, 0) != 0 || !name.ends_with(kNoteExtension) || MadeByThisRun(name)) continue;
    const std::string note = runFolder + "/" + name;
    std::string path;
    if (IsNotedWorkFileLeft(note, &path)) ::unlink(path.c_str());
    ::unlink(note.c_str());
  }
  closedir(dir);
}

void CSafeFileWriter::FailAfterBytesForTest(int64_t bytes, int error) {
  g_injectedError.store(error);
  g_failAfter.store(bytes);
}

WRITE_FAILURE LastWriteFailure() {
  const std::lock_guard<std::mutex> lock(g_failureLock);
  return g_lastFailure;
}

void ClearWriteFailure() {
  const std::lock_guard<std::mutex> lock(g_failureLock);
  g_lastFailure = WRITE_FAILURE();
}

bool FilledTempFolder(const std::string& folder, int error) {
  const std::string temp = PrivateTempFolder();
  return (error == ENOSPC || error == EDQUOT) && !temp.empty() && (folder == temp || folder.starts_with(temp + "/"));
}

void CSafeFileWriter::NoteFailure(int error, size_t size) {
  m_failed = true;
  const size_t slash = m_target.rfind('/');
  const std::lock_guard<std::mutex> lock(g_failureLock);
  g_lastFailure.folder = slash == std::string::npos ? std::string(".") : m_target.substr(0, std::max<size_t>(slash, 1));
  g_lastFailure.error = error;
  g_lastFailure.bytes = m_written + size;
}

CSafeFileWriter::~CSafeFileWriter() { Abandon(); }

bool CSafeFileWriter::Open(const std::string& utf8Path) {
  Abandon();
  if (utf8Path.empty()) return false;
  // Through a symbolic link the real file is replaced and the link stays. The rename replaces
  // only this name: other hard links keep the old contents.
  m_target = FinalTarget(utf8Path);
  if (m_target.empty()) return false;
  m_failed = false;
  m_written = 0;
  const size_t slash = m_target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
  const std::string name = m_target.substr(folder.size());
  RemoveStaleWorkFiles(folder);
  // The photo's name is shortened where the work file's name would not fit the folder.
  const std::string tag = kWorkTag + std::to_string(getpid()) + "-" + std::string(kUniqueChars, 'X');
  m_temp = folder + "." + name.substr(0, std::min(name.size(), size_t(NAME_MAX) - 1 - tag.size())) + tag;
  m_fd = mkostemp(m_temp.data(), O_CLOEXEC);
  if (m_fd < 0) {
    // A read-only or full folder says so here, before any byte.
    NoteFailure(errno, 0);
    m_temp.clear();
    return false;
  }
  // Held until the file is renamed or removed: a save into this folder meanwhile knows that
  // the file is being written. A file system without flock leaves the process id to tell.
  flock(m_fd, LOCK_EX | LOCK_NB);
  m_note = NoteWorkFile(m_temp, m_fd);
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
  // A failure is reported as nothing written, never as -1: glibc's fwrite takes the -1 for a
  // byte count and copies that far past the end of the caller's block. The short count marks
  // the stream's error as well, and the failure sticks here.
  if (!writer->WriteRaw(data, size)) return 0;
  return ssize_t(size);
}

bool CSafeFileWriter::WriteRaw(const void* data, size_t size) {
  if (m_failed || m_fd < 0) return false;
  if (!InjectedBudget(size)) {
    NoteFailure(g_injectedError.load(), size);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(m_fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A short write of zero bytes is a full disk that says nothing.
      NoteFailure(n < 0 ? errno : ENOSPC, size);
      return false;
    }
    p += n;
    m_written += uint64_t(n);
    size -= size_t(n);
  }
  return true;
}

bool CSafeFileWriter::Write(const void* data, size_t size) {
  if (!m_stream || m_failed) return false;
  if (size && std::fwrite(data, 1, size, m_stream) != size) m_failed = true;
  return !m_failed;
}

bool CSafeFileWriter::Commit() { return Finish(true); }

bool CSafeFileWriter::CommitAsNew() { return Finish(false); }

bool CSafeFileWriter::Finish(bool replace) {
  if (!m_stream) return false;
  bool ok = !m_failed && std::fflush(m_stream) == 0 && !std::ferror(m_stream) && !m_failed;
  std::fclose(m_stream);
  m_stream = nullptr;
  // A file system that allots its blocks late says it is full only now.
  if (ok && !m_failed && fsync(m_fd) != 0) NoteFailure(errno, 0);
  if (::close(m_fd) != 0 && !m_failed) NoteFailure(errno, 0);
  ok = ok && !m_failed;
  m_fd = -1;
  int error = ok ? 0 : EIO;
  if (ok) error = replace ? (std::rename(m_temp.c_str(), m_target.c_str()) == 0 ? 0 : errno)
                          : RenameNoReplaceAt(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(), false);
  if (error) ::unlink(m_temp.c_str());
  m_temp.clear();
  DropNote();
  errno = error;
  return error == 0;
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
  DropNote();
}

void CSafeFileWriter::DropNote() {
  if (m_note.empty()) return;
  ::unlink(m_note.c_str());
  m_note.clear();
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  return RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), false) == 0;
}

bool InjectedWriteFailure(size_t bytes) {
  if (InjectedBudget(bytes)) return false;
  errno = g_injectedError.load();
  return true;
}
