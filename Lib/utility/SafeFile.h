#pragma once
// Every write over a user's file goes through here: the bytes go to a sibling work file,
// every write is checked, and only a complete, flushed and synced file replaces the old one.
// A failed save leaves the old file exactly as it was. A work file is hidden and named after
// its target and its writer (".photo.png.velmora-PID-XXXXXX"), locked (flock) while it is
// written; the next save into its folder removes the ones whose writer is gone, such as those
// of a save that was killed. While a run folder is claimed (Folders.h), each work file outside
// the private temporary folder is noted in the run's folder as well, so that the start after a
// run that ended halfway removes it even where nothing is saved again.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

// Why the last failed write of the process failed: the folder of the file it was writing, the
// error (errno) and the bytes that file had reached, the failed write's own included.
struct WRITE_FAILURE {
  std::string folder;
  int error = 0;
  uint64_t bytes = 0;
};
WRITE_FAILURE LastWriteFailure();
// Forgets the last failure, before a write whose failure is to be explained.
void ClearWriteFailure();
// Whether a write into folder that failed with error (errno) ran out of room in the private
// temporary folder (Folders.h): what it says then names that folder, not the user's.
bool FilledTempFolder(const std::string& folder, int error);

class CSafeFileWriter {
 public:
  CSafeFileWriter() = default;
  ~CSafeFileWriter();  // abandons an uncommitted file
  CSafeFileWriter(const CSafeFileWriter&) = delete;
  CSafeFileWriter& operator=(const CSafeFileWriter&) = delete;

  // Starts a new file that will replace (or create) utf8Path on Commit. A path that is a
  // symbolic link replaces the file the link leads to (the link stays); a hard-linked file is
  // replaced under this name only. False for a loop of links.
  bool Open(const std::string& utf8Path);
  // Appends bytes; false once any write has failed (the failure sticks until Commit).
  bool Write(const void* data, size_t size);
  // A stream for C libraries (libjpeg, libpng, ...); its writes pass the same checks.
  FILE* Stream() const { return m_stream; }
  // Flushes, syncs and renames over the target. False keeps the old file and removes ours.
  bool Commit();
  // The same for a file that must not replace anything: false, with errno EEXIST, when an
  // entry of the target's name is already there (which stays as it was).
  bool CommitAsNew();
  void Abandon();
  bool Failed() const { return m_failed; }

  // Test hook: every writer fails with error once this many more bytes have been written
  // (negative: never, the default).
  static void FailAfterBytesForTest(int64_t bytes, int error = EIO);

 private:
  static ssize_t CookieWrite(void* self, const char* data, size_t size);
  bool Finish(bool replace);
  bool WriteRaw(const void* data, size_t size);
  void DropNote();
  void NoteFailure(int error, size_t size);

  std::string m_target;
  std::string m_temp;
  std::string m_note;  // the run folder's note of m_temp, or empty
  int m_fd = -1;
  FILE* m_stream = nullptr;
  uint64_t m_written = 0;
  bool m_failed = false;
};

// Removes the work files that the notes in the folder of a run that has ended name, each only
// while it is still the file noted (its device and inode), ours, named as a work file and not
// locked by a writer; then the notes. Notes this run made are left.
void RemoveNotedWorkFiles(const std::string& runFolder);
// Removes the work files in folder whose writers are gone ("" for the current folder).
void RemoveStaleWorkFiles(const std::string& folder);

// Moves the file from to the name to, which must not exist: an existing file of that name is
// never replaced. False, with both names as they were, when to exists or the move fails.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Writers that do not replace a file (the undo history's own file, a page's swap file) take
// their bytes from the same test budget as CSafeFileWriter: true, with errno the injected
// error, when writing this many bytes now fails.
bool InjectedWriteFailure(size_t bytes);
