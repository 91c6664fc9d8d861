#include "Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "PathNames.h"
#include "SafeMove.h"

namespace {
std::string g_TestTopDir;

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The trash's own folders, made 0700 when missing; a link or a foreign folder is refused.
bool EnsureFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// Percent-encoded but for the unreserved characters and '/'.
std::string UrlEncoded(const std::string& path) {
  std::string out;
  for (const unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The mount's top folder: the highest folder above path on the same device.
std::string TopDirOf(const std::string& path, dev_t device) {
  std::string top = ParentOf(path);
  while (top != "/") {
    const std::string up = ParentOf(top);
    struct stat st;
    if (stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
    top = up;
  }
  return top;
}

// The entry's name in the trash, after the trashed name, with a number from the second on.
std::string EntryName(const std::string& name, int n) { return n == 0 ? name : name + "." + std::to_string(n + 1); }

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool TrashInto(const std::string& trash, const std::string& path, const std::string& shownPath, bool folder) {
  if (!EnsureFolder(trash) || !EnsureFolder(trash + "/files") || !EnsureFolder(trash + "/info")) return false;
  const std::string name = LastPathComponent(path);
  char date[32];
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const std::string info = "[Trash Info]\nPath=" + UrlEncoded(shownPath) + "\nDeletionDate=" + date + "\n";
  for (int n = 0; n < 10000; ++n) {
    const std::string entry = EntryName(name, n);
    const std::string infoPath = trash + "/info/" + entry + ".trashinfo";
    // The info file claims the name; another trasher racing for it gets EEXIST.
    const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = WriteAll(fd, info) && fsync(fd) == 0;
    if (close(fd) != 0 || !written) {
      unlink(infoPath.c_str());
      return false;
    }
    const int error = RenameNoReplaceAt(AT_FDCWD, path.c_str(), AT_FDCWD, (trash + "/files/" + entry).c_str(), folder);
    if (error == 0) return true;
    unlink(infoPath.c_str());
    if (error != EEXIST) return false;
  }
  return false;
}
}  // namespace

std::string HomeTrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share/Trash";
}

void SetTrashTopDirForTest(const std::string& topdir) { g_TestTopDir = WithoutTrailingSlash(topdir); }

bool MoveToTrash(const std::string& given) {
  const std::string path = WithoutTrailingSlash(given);
  if (path.empty() || path[0] != '/' || path == "/") return false;
  const std::string name = LastPathComponent(path);
  if (name == "." || name == "..") return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  const bool folder = S_ISDIR(st.st_mode);
  if (g_TestTopDir.empty()) {
    const std::string home = HomeTrashFolder();
    struct stat homeSt;
    // The home trash's device is that of the data folder it lives in, made or not yet.
    if (stat(ParentOf(home).c_str(), &homeSt) == 0 && homeSt.st_dev == st.st_dev) {
      return TrashInto(home, path, path, folder);
    }
  }
  const std::string top = g_TestTopDir.empty() ? TopDirOf(path, st.st_dev) : g_TestTopDir;
  if (path.compare(0, top.size() + 1, top + "/") != 0) return false;
  // Entries of a mount's trash name their path from its top folder.
  return TrashInto(top + "/.Trash-" + std::to_string(getuid()), path, path.substr(top.size() + 1), folder);
}
