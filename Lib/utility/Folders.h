#pragma once
// Where the program keeps its files on Linux. Every root comes from the environment
// (XDG_*, HOME), so tests point them at folders of their own.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// $XDG_DATA_HOME (default ~/.local/share), neither created nor checked; "" when neither is set.
std::string DataHomeFolder();
// $XDG_DATA_HOME/Velmora (default ~/.local/share/Velmora), created 0700; "" when it cannot be.
std::string UserDataFolder();
// $XDG_DATA_HOME/Tarnholt Softwares, the user's copies of the preset files, created 0700; ""
// when it cannot be.
std::string PresetFolder();
// $XDG_CACHE_HOME/Velmora/tmp (default ~/.cache/Velmora/tmp), created 0700. Refused ("") when
// it is a symlink, not a folder or not ours.
std::string PrivateTempFolder();
// Velmora/ under the first of $XDG_CONFIG_DIRS (default /etc/xdg): the shared settings that an
// installation provides. Neither created nor checked here.
std::string SharedConfigFolder();
// $HOME, or "" when it is not set.
std::string HomeFolder();
// One of the XDG user folders (key "XDG_PICTURES_DIR" and the like) as
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config) names it, else $HOME/fallback; "" without
// a home. The folder may not exist.
std::string XdgUserFolder(const std::string& key, const char* fallback);
// Creates a new empty file in the run's temporary folder (RunTempFolder), named from the
// prefix, the process id, a process-wide counter and the time, with O_EXCL|O_NOFOLLOW and mode
// 0600. A name longer than maxName bytes loses the end of its prefix first. Returns its path,
// or "" on failure.
std::string CreateTempFile(const std::string& prefix, const std::string& extension, size_t maxName = 255);
// Whether CreateTempFile made a file of this name (without folder) in this process since its
// run folder was claimed.
bool MadeByThisRun(const std::string& name);

// Runs: whose temporary files are whose. The copy of the program holding the instance lock
// keeps its files in the private temporary folder itself; every other copy claims a run folder
// of its own there, "run-XXXXXX", holding an flock on its "lock" file while it runs. The kernel
// lets a lock go however its run ends, so a free lock is a run that ended, whatever process ids
// its files' names give.
inline constexpr const char* kRunFolderPrefix = "run-";
inline constexpr const char* kRunLockName = "lock";
// Claims the run's folder: with ownFolder a new run folder, locked; without, the private
// folder itself. False, nothing claimed, when the run folder cannot be made.
bool ClaimRunFolder(bool ownFolder);
// Whether a run folder is claimed: only then do writers note their work files outside it.
bool RunFolderClaimed();
// Ends the claim. A run folder of its own goes with everything in it, unless keep, which
// leaves it for a later start (its lock then free).
void ReleaseRunFolder(bool keep);
// Where this run's temporary files go: the claimed folder, else the private folder.
std::string RunTempFolder();

// The folder of a run that has ended, its lock held by this object, so that no other start
// handles the same run meanwhile.
class CEndedRun {
 public:
  CEndedRun(std::string folder, int lockFd) : m_strFolder(std::move(folder)), m_fd(lockFd) {}
  ~CEndedRun();
  CEndedRun(CEndedRun&& other) noexcept;
  CEndedRun& operator=(CEndedRun&&) = delete;
  const std::string& Folder() const { return m_strFolder; }

 private:
  std::string m_strFolder;
  int m_fd;
};
// The run folders in the private temporary folder whose runs have ended, each locked.
std::vector<CEndedRun> TakeEndedRuns();
// Removes a folder's plain entries and then the folder; links are removed, never followed.
void RemoveFlatFolder(const std::string& path);
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;
// Opens a file that exists, to read or (write) to read and write anywhere in it, and refuses a
// symbolic link put in its place: for the temporary files made by CreateTempFile, which are
// opened by name again and again, never made anew. Null when it cannot be opened.
FilePtr OpenExistingFile(const std::string& path, bool write);
// Opens a file to read only when it is a regular file: a FIFO, a device or a folder is
// refused from its entry before the open, and the open never waits, so one put in the file's
// place meanwhile is refused too. Null (errno set, EINVAL for a file of another kind) when it
// cannot be read.
FilePtr OpenRegularFile(const std::string& path);
// Test hook: the clock that temporary names read instead of std::time (null restores it).
void SetTempFileClockForTest(std::time_t (*now)());
// The running program (/proc/self/exe, symlinks resolved) and its folder.
std::string ProgramFile();
std::string ProgramFolder();
// Where the data files of the program in programFolder are read from: beside it when they are
// there (a build folder), else the install's share folder (PREFIX/share/velmora for PREFIX/bin);
// programFolder itself when neither holds them, so that the start names what is missing.
std::string ResourceFolder(const std::string& programFolder);
// Where its user manual is: beside the program with the data files, PREFIX/share/doc/velmora
// for an installed one.
std::string ManualFolder(const std::string& programFolder);
// True when the path, looked up without following links, is a symbolic link; false otherwise,
// also when nothing is there.
bool IsSymLink(const std::string& path);
// What changes when a file is written or replaced: its size and modification time.
struct FILE_STAMP {
  bool bKnown = false;   // the file was there to be read
  uint64_t nSize = 0;
  int64_t nModified = 0;  // nanoseconds since the epoch
  bool operator==(const FILE_STAMP&) const = default;
};
// The stamp of the file at path, links followed; not known when nothing is there.
FILE_STAMP ReadFileStamp(const std::string& path);
// Creates a folder and its parents with the given mode; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode);
// Where the session mounts the user's removable media, each ending in "/": those of
// /media/$USER/ and /run/media/$USER/ that exist.
std::vector<std::string> RemovableMediaRoots();
