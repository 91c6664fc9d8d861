#include "FileTransfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Folders.h"
#include "SafeFile.h"

namespace {


// Trailing slashes go, except the root's own.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The two names are one file (or one folder) on disk, through any link or spelling.
bool IsSameEntry(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && SameEntry(sa, sb);
}

// True when folder is the folder described by tree or lies anywhere below it.
bool IsInsideTree(const std::string& folder, const struct stat& tree) {
  char* resolved = realpath(folder.c_str(), nullptr);
  if (!resolved) return false;
  std::string path = resolved;
  free(resolved);
  for (;;) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && SameEntry(st, tree)) return true;
    if (path == "/") return false;
    const size_t slash = path.find_last_of('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

// A complete copy or none: the bytes go through the safe writer, so a file of that name
// already there is replaced only by a whole new one. The copy takes the source's permissions
// where the file system keeps them (a memory stick's may not, which is no failure).
bool CopyRegularFile(const std::string& source, const std::string& destination) {
  const int fd = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  CSafeFileWriter out;
  ok = ok && out.Open(destination);
  char buffer[65536];
  while (ok) {
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = out.Write(buffer, size_t(got));
  }
  close(fd);
  if (!ok || !out.Commit()) return false;
  chmod(destination.c_str(), st.st_mode & 07777);
  return true;
}

// A link is copied as a link, never followed: a link to a folder above would make the copy of
// a tree endless.
bool CopyLink(const std::string& source, const std::string& destination) {
  std::vector<char> target(4096);
  const ssize_t length = readlink(source.c_str(), target.data(), target.size());
  if (length < 0 || size_t(length) >= target.size()) return false;
  target[size_t(length)] = 0;
  // Made beside the destination and renamed over it, so a replaced entry is never lost
  // half way.
  const std::string temp = destination + ".vlnk" + std::to_string(getpid());
  unlink(temp.c_str());
  if (symlink(target.data(), temp.c_str()) != 0) return false;
  if (rename(temp.c_str(), destination.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// Files, links and nothing else: a pipe or a device is not copied.
bool CopyEntry(const std::string& source, const std::string& destination, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return CopyLink(source, destination);
  if (S_ISREG(st.st_mode)) return CopyRegularFile(source, destination);
  return false;
}

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
  return (type == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

// Depth first, links removed themselves and never followed.
bool RemoveTree(const std::string& path) {
  return nftw(path.c_str(), RemoveOne, 32, FTW_DEPTH | FTW_PHYS) == 0;
}

// Copies a folder tree into destination, which is made when missing. A file already at the
// destination stays unless the question says to replace it. True only when every file of the
// tree was copied; the first file that cannot be copied ends the visit of its folder.
bool wxCopyDir(std::string source, std::string destination, const ReplaceQuestion& replace) {
  if (source.empty() || destination.empty()) return false;
  if (source.back() != '/' && source.back() != '\\') source += '/';
  if (destination.back() != '/' && destination.back() != '\\') destination += '/';
  struct stat st;
  if (lstat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // A destination that is a link is not written through.
  if (lstat(destination.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return false;
  } else if (!MakeFolders(destination, 0777)) {
    return false;
  }
  DIR* dir = opendir(source.c_str());
  if (!dir) return false;
  bool complete = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string from = source + name, to = destination + name;
    struct stat item;
    if (lstat(from.c_str(), &item) != 0) {
      complete = false;
      break;
    }
    if (S_ISDIR(item.st_mode)) {
      if (!wxCopyDir(from, to, replace)) complete = false;
      continue;
    }
    struct stat existing;
    if (lstat(to.c_str(), &existing) == 0 && !replace(from, to, true)) {
      complete = false;  // the destination's own file stays
      continue;
    }
    if (!CopyEntry(from, to, item)) {
      complete = false;
      break;
    }
  }
  closedir(dir);
  return complete;
}

// One pasted folder. False when it was not pasted whole.
bool PasteFolder(const std::string& source, const std::string& destination, bool move, const ReplaceQuestion& replace) {
  if (move && access(destination.c_str(), F_OK) != 0 && errno == ENOENT &&
      rename(source.c_str(), destination.c_str()) == 0) {
    return true;
  }
  const bool complete = wxCopyDir(source, destination, replace);
  // A source whose copy is not complete stays, so nothing is ever lost.
  if (move && complete) return RemoveTree(source);
  return complete;
}

// One pasted file or link. False when it was not pasted.
bool PasteOther(const std::string& source, const std::string& destination, const struct stat& st,
                bool move) {
  if (!move) return CopyEntry(source, destination, st);
  if (rename(source.c_str(), destination.c_str()) == 0) return true;
  // Another file system: copied, then the source goes.
  return errno == EXDEV && CopyEntry(source, destination, st) && unlink(source.c_str()) == 0;
}

}  // namespace

bool TransferFiles(const std::vector<std::string>& sources, const std::string& folder, bool move,
                   const ReplaceQuestion& replace, bool* moved) {
  const std::string target = WithoutTrailingSlash(folder);
  bool ok = true;
  bool anyMoved = false;
  for (const std::string& name : sources) {
    const std::string source = WithoutTrailingSlash(name);
    const std::string base = LastComponent(source);
    struct stat st;
    if (base.empty() || base == "." || base == ".." || lstat(source.c_str(), &st) != 0) {
      ok = false;
      continue;
    }
    const std::string destination = Join(target, base);
    if (S_ISDIR(st.st_mode)) {
      // Into itself or below itself the copy would never end.
      if (IsInsideTree(target, st)) continue;
      anyMoved = anyMoved || move;
      if (IsSameEntry(source, destination)) continue;
      if (!PasteFolder(source, destination, move, replace)) ok = false;
      continue;
    }
    anyMoved = anyMoved || move;
    // Copying a file onto itself would empty it; moving it there changes nothing.
    if (IsSameEntry(source, destination)) continue;
    struct stat existing;
    if (lstat(destination.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode) &&
        !replace(source, destination, false)) {
      ok = false;
      continue;
    }
    if (!PasteOther(source, destination, st, move)) ok = false;
  }
  if (moved) *moved = anyMoved;
  return ok;
}
