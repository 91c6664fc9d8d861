/*
 * Works out the program's paths from the environment and hands out the private ones only after
 * creating and checking them. One process-wide state behind a mutex records which folder this run
 * has claimed; CreateTempFile puts its files there, or in the private temporary folder when
 * nothing is claimed. A run with a folder of its own holds a file lock in it, and TakeEndedRuns
 * tries those locks to tell ended runs from running ones. The rest opens files with checks on what
 * they are, and finds the program's data files and the user's media.
 */
#include "Folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>

namespace {
std::atomic<std::time_t (*)()> g_tempClock{nullptr};

// The run's claim on its folder, and the names CreateTempFile made.
struct RUN_STATE {
  // Guards every member below. It is not recursive, so no function may call another that takes it
  // while holding it.
  std::mutex lock;
  bool bClaimed = false;
  bool bOwnFolder = false;
  std::string strFolder;
  // Open for as long as the claim lasts, since closing it gives up the flock; -1 when the run uses
  // the private folder itself.
  int nLockFd = -1;
  std::set<std::string> made;
};
RUN_STATE& Run() {
  static RUN_STATE state;
  return state;
}

// sub under $XDG_..., else under its default in $HOME; "" when neither is set, never a folder
// at the root.
std::string EnvFolder(const char* xdg, const char* fallbackUnderHome, const char* sub) {
  const char* v = std::getenv(xdg);
  // A relative value counts as unset: XDG_DATA_HOME="data" falls through to the default under
  // HOME.
  if (v && *v == '/') return std::string(v) + sub;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return std::string(home) + "/" + fallbackUnderHome + sub;
}

// A folder we made for ourselves: a real directory, owned by us, reachable by nobody else.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  // The mask picks the group and other bits: 0750 & 077 leaves 050, so such a folder is refused.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string PrivateFolder(const std::string& path) {
  if (path.empty() || !MakeFolders(path, 0700)) return {};
  struct stat st;
  // MakeFolders leaves the mode of an existing folder alone, so one of ours that is too open is
  // narrowed here. lstat keeps a symlink from reaching chmod, and IsPrivateFolder then checks the
  // result afresh.
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
    chmod(path.c_str(), 0700);
  }
  return IsPrivateFolder(path) ? path : std::string();
}
}  // namespace

bool MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  // Starting at 1 keeps a leading '/' from giving an empty part: "/a/b" makes "/a", then "/a/b".
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
  }
  // EEXIST also comes from a plain file of that name, so only this check decides. It follows
  // links; PrivateFolder refuses a linked folder itself.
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
    // The length check demands a closing quote apart from the opening one; for a line ending at
    // KEY=" the length in the next substr would wrap around.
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
  const std::string folder = RunTempFolder();
  if (folder.empty()) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::time_t (*clock)() = g_tempClock.load();
    const std::string unique = std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                               std::to_string(clock ? clock() : std::time(nullptr)) + extension;
    // The unique part stays whole; only the prefix, which says what the file is for, is cut,
    // and only between UTF-8 characters.
    if (unique.size() > maxName) return {};
    // With prefix bytes C3 A9 and room for one, prefix[1] is a continuation byte, so keep drops
    // from 1 to 0 rather than split the character.
    size_t keep = std::min(prefix.size(), maxName - unique.size());
    while (keep > 0 && keep < prefix.size() && (prefix[keep] & 0xC0) == 0x80) --keep;
    const std::string name = prefix.substr(0, keep) + unique, path = folder + "/" + name;
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      const std::lock_guard<std::mutex> lock(Run().lock);
      Run().made.insert(name);
      return path;
    }
    // Only a taken name is worth another try, as the counter gives the next attempt a new one;
    // other errors end the call.
    if (errno != EEXIST) return {};
  }
  return {};
}

bool MadeByThisRun(const std::string& name) {
  const std::lock_guard<std::mutex> lock(Run().lock);
  return Run().made.count(name) > 0;
}

bool ClaimRunFolder(bool ownFolder) {
  // An earlier claim ends first, its folder kept. If a later step fails, nothing is claimed and
  // RunTempFolder falls back to the private folder.
  ReleaseRunFolder(true);
  const std::string base = PrivateTempFolder();
  if (base.empty()) return false;
  std::string folder = base;
  int fd = -1;
  if (ownFolder) {
    // Made under a name no start takes for a run's, and named as one only once its lock is
    // held: a start in between never finds it unlocked.
    std::string making = base + "/." + kRunFolderPrefix + "XXXXXX";
    if (!mkdtemp(making.data())) return false;
    fd = open((making + "/" + kRunLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Skips the "/" and the "." after base: "/c/tmp/.run-aB3xYz" becomes "/c/tmp/run-aB3xYz".
    folder = base + "/" + (making.c_str() + base.size() + 2);
    // The flock belongs to the open file, not to its path, so it still holds after the rename.
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(making.c_str(), folder.c_str()) != 0) {
      if (fd >= 0) close(fd);
      RemoveFlatFolder(making);
      return false;
    }
  }
  RUN_STATE& run = Run();
  const std::lock_guard<std::mutex> lock(run.lock);
  // A new run: what earlier ones in this process made is no longer its own.
  run.made.clear();
  run.bClaimed = true;
  run.bOwnFolder = ownFolder;
  run.strFolder = folder;
  run.nLockFd = fd;
  return true;
}

bool RunFolderClaimed() {
  const std::lock_guard<std::mutex> lock(Run().lock);
  return Run().bClaimed;
}

void ReleaseRunFolder(bool keep) {
  RUN_STATE& run = Run();
  const std::lock_guard<std::mutex> lock(run.lock);
  if (!run.bClaimed) return;
  // Removed while still locked, so that no start takes it for an ended run's meanwhile.
  if (run.bOwnFolder && !keep) RemoveFlatFolder(run.strFolder);
  if (run.nLockFd >= 0) close(run.nLockFd);
  // The set of made names is left as it is, so MadeByThisRun still knows them until the next claim
  // clears it.
  run.bClaimed = run.bOwnFolder = false;
  run.strFolder.clear();
  run.nLockFd = -1;
}

std::string RunTempFolder() {
  {
    // The inner block lets the lock go before PrivateTempFolder touches the disk.
    const std::lock_guard<std::mutex> lock(Run().lock);
    if (Run().bClaimed) return Run().strFolder;
  }
  return PrivateTempFolder();
}

CEndedRun::~CEndedRun() {
  if (m_fd >= 0) close(m_fd);
}

CEndedRun::CEndedRun(CEndedRun&& other) noexcept : m_strFolder(std::move(other.m_strFolder)), m_fd(other.m_fd) {
  // Otherwise the moved-from object's destructor would close the descriptor and free the lock, for
  // instance when the vector in TakeEndedRuns grows.
  other.m_fd = -1;
}

std::vector<CEndedRun> TakeEndedRuns() {
  std::vector<CEndedRun> ended;
  const std::string base = PrivateTempFolder();
  DIR* dir = base.empty() ? nullptr : opendir(base.c_str());
  if (!dir) return ended;
  // When this run works in the private folder itself, own equals base and matches no entry.
  const std::string own = RunTempFolder();
  while (const dirent* entry = readdir(dir)) {
    const std::string folder = base + "/" + entry->d_name;
    if (std::string(entry->d_name).rfind(kRunFolderPrefix, 0) != 0 || folder == own) continue;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    // Without O_CREAT, a folder that has no lock file is passed over rather than taken for an
    // ended run.
    const int fd = open((folder + "/" + kRunLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // LOCK_NB makes a running copy's lock fail at once instead of waiting for that copy to end.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ended.emplace_back(folder, fd);
    } else {
      close(fd);
    }
  }
  closedir(dir);
  return ended;
}

void RemoveFlatFolder(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
      // Flag 0 removes no directories, so a subfolder stays and makes the final rmdir fail,
      // leaving the folder in place.
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) unlinkat(fd, entry->d_name, 0);
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

FilePtr OpenExistingFile(const std::string& path, bool write) {
  const int fd = open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, write ? "r+b" : "rb");
  // fdopen takes over the descriptor only when it succeeds; after a failure it must be closed
  // here.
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
  // O_NONBLOCK lets the open of a FIFO without a writer return at once; the fstat below then
  // judges what was really opened, not what the path named earlier.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Reads of a regular file never wait anyway; the flag goes so the stream reads as usual.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    // Set after close, which may change errno itself.
    errno = EINVAL;
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return FilePtr(file);
}

std::string ProgramFile() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so one byte is kept back for it.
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

namespace {
// PREFIX of a program in PREFIX/bin: the folder above the program's.
std::string InstallPrefix(const std::string& programFolder) {
  // "/usr/bin" gives "/usr"; "/bin" gives "", which still leads to "/share/velmora".
  const size_t slash = programFolder.rfind('/');
  return slash == std::string::npos ? std::string() : programFolder.substr(0, slash);
}

bool HoldsStringTable(const std::string& folder) {
  struct stat st;
  return stat((folder + "/basic/resource.txt").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string ResourceFolder(const std::string& programFolder) {
  if (programFolder.empty() || HoldsStringTable(programFolder)) return programFolder;
  const std::string installed = InstallPrefix(programFolder) + "/share/velmora";
  return HoldsStringTable(installed) ? installed : programFolder;
}

std::string ManualFolder(const std::string& programFolder) {
  const std::string resources = ResourceFolder(programFolder);
  // Equality also covers the case where neither place holds the string table, so the manual is
  // then looked for beside the program.
  return resources == programFolder ? resources : InstallPrefix(programFolder) + "/share/doc/velmora";
}

bool IsSymLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

FILE_STAMP ReadFileStamp(const std::string& path) {
  struct stat st;
  FILE_STAMP stamp;
  // The stamp returned here has bKnown false, and two such stamps compare equal.
  if (stat(path.c_str(), &st) != 0) return stamp;
  stamp.bKnown = true;
  stamp.nSize = uint64_t(st.st_size);
  // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
  // 2000000005.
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
