#include "Folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {
std::atomic<std::time_t (*)()> g_tempClock{nullptr};

// sub under $XDG_..., else under its default in $HOME; "" when neither is set, never a folder
// at the root.
std::string EnvFolder(const char* xdg, const char* fallbackUnderHome, const char* sub) {
  const char* v = std::getenv(xdg);
  if (v && *v == '/') return std::string(v) + sub;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return std::string(home) + "/" + fallbackUnderHome + sub;
}

// A folder we made for ourselves: a real directory, owned by us, reachable by nobody else.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string PrivateFolder(const std::string& path) {
  if (path.empty() || !MakeFolders(path, 0700)) return {};
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
    chmod(path.c_str(), 0700);
  }
  return IsPrivateFolder(path) ? path : std::string();
}
}  // namespace

bool MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DataHomeFolder() { return EnvFolder("XDG_DATA_HOME", ".local/share", ""); }

std::string UserDataFolder() { return PrivateFolder(EnvFolder("XDG_DATA_HOME", ".local/share", "/Velmora")); }

std::string PresetFolder() {
  return PrivateFolder(EnvFolder("XDG_DATA_HOME", ".local/share", "/Tarnholt Softwares"));
}

std::string PrivateTempFolder() { return PrivateFolder(EnvFolder("XDG_CACHE_HOME", ".cache", "/Velmora/tmp")); }

std::string SharedConfigFolder() {
  // The first entry of the colon-separated list; a relative one is not a place to trust.
  const char* v = std::getenv("XDG_CONFIG_DIRS");
  std::string first = v ? std::string(v).substr(0, std::string(v).find(':')) : std::string();
  if (first.empty() || first[0] != '/') first = "/etc/xdg";
  return first + "/Velmora";
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

std::string XdgUserFolder(const std::string& key, const char* fallback) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string file = (config && config[0] ? std::string(config) : HomeFolder() + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  // Lines of the form KEY="$HOME/..." or KEY="/absolute".
  while (std::getline(in, line)) {
    if (line.rfind(key + "=\"", 0) != 0 || line.size() < key.size() + 3 || line.back() != '"') continue;
    const std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
    if (value.rfind("$HOME", 0) == 0) return HomeFolder() + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
    break;
  }
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + fallback;
}

void SetTempFileClockForTest(std::time_t (*now)()) { g_tempClock.store(now); }

std::string CreateTempFile(const std::string& prefix, const std::string& extension, size_t maxName) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = PrivateTempFolder();
  if (folder.empty()) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::time_t (*clock)() = g_tempClock.load();
    const std::string unique = std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                               std::to_string(clock ? clock() : std::time(nullptr)) + extension;
    // The unique part stays whole; only the prefix, which says what the file is for, is cut,
    // and only between UTF-8 characters.
    if (unique.size() > maxName) return {};
    size_t keep = std::min(prefix.size(), maxName - unique.size());
    while (keep > 0 && keep < prefix.size() && (prefix[keep] & 0xC0) == 0x80) --keep;
    const std::string path = folder + "/" + prefix.substr(0, keep) + unique;
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

FilePtr OpenExistingFile(const std::string& path, bool write) {
  const int fd = open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, write ? "r+b" : "rb");
  if (!file) close(fd);
  return FilePtr(file);
}

FilePtr OpenRegularFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Reads of a regular file never wait anyway; the flag goes so the stream reads as usual.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return FilePtr(file);
}

std::string ProgramFile() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

std::string ProgramFolder() {
  const std::string path = ProgramFile();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool IsSymLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

FILE_STAMP ReadFileStamp(const std::string& path) {
  struct stat st;
  FILE_STAMP stamp;
  if (stat(path.c_str(), &st) != 0) return stamp;
  stamp.bKnown = true;
  stamp.nSize = uint64_t(st.st_size);
  stamp.nModified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

namespace {
// The name under which the session mounts the user's media.
std::string UserName() {
  if (const char* user = std::getenv("USER"); user && user[0]) return user;
  const struct passwd* entry = getpwuid(getuid());
  return entry ? entry->pw_name : std::string();
}
}  // namespace

std::vector<std::string> RemovableMediaRoots() {
  std::vector<std::string> roots;
  const std::string user = UserName();
  if (user.empty()) return roots;
  for (const std::string& root : {"/media/" + user + "/", "/run/media/" + user + "/"}) {
    struct stat st;
    if (stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) roots.push_back(root);
  }
  return roots;
}
