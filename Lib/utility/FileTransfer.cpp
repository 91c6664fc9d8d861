#include "FileTransfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Folders.h"
#include "PathNames.h"
#include "SafeFile.h"
#include "SafeMove.h"

namespace {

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
// already there is replaced only by a whole new one, and only when replace says so. The copy
// takes the source's permissions where the file system keeps them (a memory stick's may not,
// which is no failure). 0, or the errno: EEXIST when the name is taken and may not be replaced.
int CopyRegularFile(const std::string& source, const std::string& destination, bool replace) {
  // The writer follows a link at the destination: a new file is never made at its far end.
  struct stat there;
  if (!replace && lstat(destination.c_str(), &there) == 0) return EEXIST;
  const int fd = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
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
  if (!ok) return EIO;
  if (!(replace ? out.Commit() : out.CommitAsNew())) return errno ? errno : EIO;
  chmod(destination.c_str(), st.st_mode & 07777);
  return 0;
}

// A link is copied as a link, never followed: a link to a folder above would make the copy of
// a tree endless. 0 or the errno, as for a file.
int CopyLink(const std::string& source, const std::string& destination, bool replace) {
  std::vector<char> target(4096);
  const ssize_t length = readlink(source.c_str(), target.data(), target.size());
  if (length < 0 || size_t(length) >= target.size()) return EIO;
  target[size_t(length)] = 0;
  if (!replace) return symlink(target.data(), destination.c_str()) == 0 ? 0 : errno;
  // Made beside the destination and renamed over it, so a replaced entry is never lost
  // half way.
  const std::string temp = destination + ".vlnk" + std::to_string(getpid());
  unlink(temp.c_str());
  if (symlink(target.data(), temp.c_str()) != 0) return errno;
  if (rename(temp.c_str(), destination.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return error;
  }
  return 0;
}

// Files, links and nothing else: a pipe or a device is not copied.
int CopyEntry(const std::string& source, const std::string& destination, const struct stat& st, bool replace) {
  if (S_ISLNK(st.st_mode)) return CopyLink(source, destination, replace);
  if (S_ISREG(st.st_mode)) return CopyRegularFile(source, destination, replace);
  return EINVAL;
}

// One pasted file or link, moved or copied. 0 or the errno, as for a copy.
int PlaceEntry(const std::string& source, const std::string& destination, const struct stat& st, bool move,
               bool replace) {
  if (!move) return CopyEntry(source, destination, st, replace);
  const int error = replace ? (rename(source.c_str(), destination.c_str()) == 0 ? 0 : errno)
                            : RenameNoReplaceAt(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), false);
  if (error != EXDEV) return error;
  // Another file system: copied, then the source goes.
  const int copied = CopyEntry(source, destination, st, replace);
  if (copied) return copied;
  return unlink(source.c_str()) == 0 ? 0 : errno;
}

// Enough for every card of a shoot; a search beyond it ends as a failed item.
constexpr int kMaxNumberedNames = 9999;

// The entry under its own name where that is free, else under the first free numbered name.
bool PlaceUnderFreeName(const std::string& source, const std::string& destination, const struct stat& st,
                        bool move) {
  const size_t slash = destination.find_last_of('/');
  const std::string folder = destination.substr(0, slash + 1), name = destination.substr(slash + 1);
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    const int error = PlaceEntry(source, n == 1 ? destination : folder + NumberedName(name, n, false), st, move, false);
    if (error != EEXIST) return error == 0;
  }
  return false;
}

// The first numbered name of a folder that no entry has, or "" when there is none.
std::string FreeFolderName(const std::string& destination) {
  const size_t slash = destination.find_last_of('/');
  const std::string folder = destination.substr(0, slash + 1), name = destination.substr(slash + 1);
  for (int n = 2; n <= kMaxNumberedNames; ++n) {
    const std::string candidate = folder + NumberedName(name, n, true);
    struct stat st;
    if (lstat(candidate.c_str(), &st) != 0) return errno == ENOENT ? candidate : std::string();
  }
  return {};
}

// An item whose name is taken at the destination, as the question answers. False when it was
// not placed.
bool PlaceClashingEntry(const std::string& source, const std::string& destination, const struct stat& st,
                        const struct stat& existing, bool move, ClashAnswer answer) {
  if (answer == ClashAnswer::KeepBoth) return PlaceUnderFreeName(source, destination, st, move);
  // A folder is never replaced by a file.
  return answer == ClashAnswer::Replace && !S_ISDIR(existing.st_mode) &&
         PlaceEntry(source, destination, st, move, true) == 0;
}

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
  return (type == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

// Depth first, links removed themselves and never followed.
bool RemoveTree(const std::string& path) {
  return nftw(path.c_str(), RemoveOne, 32, FTW_DEPTH | FTW_PHYS) == 0;
}

// Copies a folder tree into destination, which is made when missing. A file already at the
// destination is handled as the question answers. True only when every file of the tree was
// copied; the first file that cannot be copied ends the visit of its folder.
bool wxCopyDir(std::string source, std::string destination, const ClashQuestion& clash) {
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
      if (!wxCopyDir(from, to, clash)) complete = false;
      continue;
    }
    struct stat existing;
    if (lstat(to.c_str(), &existing) == 0) {
      const ClashAnswer answer = clash(from, to, true);
      // Left out, the destination's own file stays.
      if (answer == ClashAnswer::Skip) {
        complete = false;
        continue;
      }
      if (!PlaceClashingEntry(from, to, item, existing, false, answer)) {
        complete = false;
        break;
      }
      continue;
    }
    if (CopyEntry(from, to, item, false) != 0) {
      complete = false;
      break;
    }
  }
  closedir(dir);
  return complete;
}

// One pasted folder. False when it was not pasted whole.
bool PasteFolder(const std::string& source, const std::string& destination, bool move, const ClashQuestion& clash) {
  if (move && access(destination.c_str(), F_OK) != 0 && errno == ENOENT &&
      rename(source.c_str(), destination.c_str()) == 0) {
    return true;
  }
  const bool complete = wxCopyDir(source, destination, clash);
  // A source whose copy is not complete stays, so nothing is ever lost.
  if (move && complete) return RemoveTree(source);
  return complete;
}

}  // namespace

bool TransferFiles(const std::vector<std::string>& sources, const std::string& folder, bool move,
                   const ClashQuestion& clash, bool* moved, std::vector<std::string>* leftOut) {
  const std::string target = WithoutTrailingSlash(folder);
  bool anyMoved = false;
  std::vector<std::string> failed;
  for (const std::string& name : sources) {
    const std::string source = WithoutTrailingSlash(name);
    const std::string base = LastPathComponent(source);
    struct stat st;
    if (base.empty() || base == "." || base == ".." || lstat(source.c_str(), &st) != 0) {
      failed.push_back(name);
      continue;
    }
    std::string destination = Join(target, base);
    const bool isFolder = S_ISDIR(st.st_mode);
    // Into itself or below itself the copy would never end.
    if (isFolder && IsInsideTree(target, st)) continue;
    anyMoved = anyMoved || move;
    // Copying a file onto itself would empty it; moving it there changes nothing.
    if (IsSameEntry(source, destination)) continue;
    struct stat existing;
    const bool taken = lstat(destination.c_str(), &existing) == 0;
    bool placed;
    if (isFolder && (!taken || S_ISDIR(existing.st_mode))) {
      placed = PasteFolder(source, destination, move, clash);
    } else if (!taken) {
      placed = PlaceUnderFreeName(source, destination, st, move);
    } else {
      const ClashAnswer answer = clash(source, destination, false);
      if (!isFolder) {
        placed = answer != ClashAnswer::Skip && PlaceClashingEntry(source, destination, st, existing, move, answer);
      } else {
        // A folder where a file has its name: beside it, or not at all.
        destination = answer == ClashAnswer::KeepBoth ? FreeFolderName(destination) : std::string();
        placed = !destination.empty() && PasteFolder(source, destination, move, clash);
      }
    }
    if (!placed) failed.push_back(name);
  }
  if (moved) *moved = anyMoved;
  const bool ok = failed.empty();
  if (leftOut) *leftOut = std::move(failed);
  return ok;
}

std::string NumberedName(const std::string& name, int n, bool folder) {
  const size_t dot = folder ? std::string::npos : name.find_last_of('.');
  const size_t stem = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, stem) + " (" + std::to_string(n) + ")" + name.substr(stem);
}
