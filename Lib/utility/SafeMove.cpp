#include "SafeMove.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include "PathNames.h"

namespace {
std::atomic<bool> g_forceCopy{false};
std::atomic<unsigned> g_tempCounter{0};

class CFd {
 public:
  explicit CFd(int fd) : m_fd(fd) {}
  ~CFd() {
    if (m_fd >= 0) close(m_fd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int get() const { return m_fd; }
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// The real path of an existing folder or file, "" when it has none.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool CopyContents(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer, size_t(n))) return false;
  }
}

// The file crosses to another device: copied under a hidden name in the target folder,
// synced, renamed into place and only then removed from its old folder.
MoveResult CopyAcross(int fromDir, const std::string& name, int toDir) {
  struct stat there;
  if (fstatat(toDir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) return MoveResult::NameTaken;
  CFd in(openat(fromDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!in.ok() || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return MoveResult::Failed;
  const std::string temp =
      ".velmora-move-" + std::to_string(getpid()) + "-" + std::to_string(g_tempCounter.fetch_add(1));
  CFd out(openat(toDir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
  if (!out.ok()) return MoveResult::Failed;
  // The copy keeps its times, so that a list sorted by date keeps its order.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (!CopyContents(in.get(), out.get()) || futimens(out.get(), times) != 0 || fsync(out.get()) != 0) {
    unlinkat(toDir, temp.c_str(), 0);
    return MoveResult::Failed;
  }
  const int placed = RenameNoReplaceAt(toDir, temp.c_str(), toDir, name.c_str(), false);
  if (placed != 0) {
    unlinkat(toDir, temp.c_str(), 0);
    return placed == EEXIST ? MoveResult::NameTaken : MoveResult::Failed;
  }
  fsync(toDir);
  // Both copies stay when the old one cannot go: that is reported, nothing is lost.
  return unlinkat(fromDir, name.c_str(), 0) == 0 ? MoveResult::Moved : MoveResult::Failed;
}
}  // namespace

void ForceCopyMovesForTest(bool force) { g_forceCopy = force; }

int RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to, bool folder) {
  if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag. For a file a new hard link claims the name; a folder
  // claims it with an empty folder of its own, which a plain rename may then replace.
  if (!folder) {
    if (linkat(fromDir, from, toDir, to, 0) != 0) return errno;
    unlinkat(fromDir, from, 0);
    return 0;
  }
  if (mkdirat(toDir, to, 0700) != 0) return errno;
  if (renameat(fromDir, from, toDir, to) == 0) return 0;
  const int error = errno;
  unlinkat(toDir, to, AT_REMOVEDIR);
  return error;
}


MoveResult MoveIntoFolder(const std::string& source, const std::string& folder) {
  const std::string path = WithoutTrailingSlash(source);
  if (path.empty() || path[0] != '/' || folder.empty() || folder[0] != '/') return MoveResult::Refused;
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash + 1), parent = slash == 0 ? "/" : path.substr(0, slash);
  if (name.empty() || name == "." || name == "..") return MoveResult::Refused;

  CFd fromDir(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fromDir.ok()) return MoveResult::Failed;
  struct stat st;
  if (fstatat(fromDir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return MoveResult::Failed;
  const bool isFolder = S_ISDIR(st.st_mode);
  if (!isFolder && !S_ISREG(st.st_mode)) return MoveResult::Refused;
  CFd toDir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!toDir.ok()) return MoveResult::Failed;
  struct stat a, b;
  if (fstat(fromDir.get(), &a) != 0 || fstat(toDir.get(), &b) != 0) return MoveResult::Failed;
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return MoveResult::AlreadyThere;
  if (isFolder) {
    const std::string moved = RealPath(path), target = RealPath(folder);
    if (moved.empty() || target.empty()) return MoveResult::Failed;
    if (target == moved || target.compare(0, moved.size() + 1, moved + "/") == 0) return MoveResult::Refused;
  }

  const int error = g_forceCopy ? EXDEV : RenameNoReplaceAt(fromDir.get(), name.c_str(), toDir.get(), name.c_str(), isFolder);
  if (error == 0) return MoveResult::Moved;
  if (error == EEXIST || error == ENOTEMPTY) return MoveResult::NameTaken;
  // A folder's copy across devices could be left half done; only files cross.
  if (error == EXDEV && !isFolder) return CopyAcross(fromDir.get(), name, toDir.get());
  return MoveResult::Failed;
}

std::vector<NOT_MOVED> MoveIntoFolder(const std::vector<std::string>& sources, const std::string& folder) {
  std::vector<NOT_MOVED> left;
  for (const std::string& source : sources) {
    const MoveResult result = MoveIntoFolder(source, folder);
    if (result != MoveResult::Moved && result != MoveResult::AlreadyThere) left.push_back({source, result});
  }
  return left;
}
