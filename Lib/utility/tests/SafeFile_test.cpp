#include "SafeFile.h"

#include "Folders.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-safe-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/photo.bin";
  }
  void TearDown() override {
    CSafeFileWriter::FailAfterBytesForTest(-1);
    fs::remove_all(dir);
  }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteOld() { std::ofstream(path, std::ios::binary) << "old contents"; }
  size_t FilesInDir() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

  std::string dir, path;
};

TEST_F(SafeFileTest, CommitReplacesTheOldFile) {
  WriteOld();
  chmod(path.c_str(), 0640);
  CSafeFileWriter w;
  ASSERT_TRUE(w.Open(path));
  EXPECT_TRUE(w.Write("new ", 4));
  std::fputs("bytes", w.Stream());  // C libraries write through the stream
  EXPECT_EQ(Read(path), "old contents");  // untouched until the commit
  EXPECT_TRUE(w.Commit());
  EXPECT_EQ(Read(path), "new bytes");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(SafeFileTest, FailedWriteKeepsTheOldFile) {
  for (int64_t budget : {0, 3, 100}) {
    WriteOld();
    CSafeFileWriter::FailAfterBytesForTest(budget);
    CSafeFileWriter w;
    ASSERT_TRUE(w.Open(path));
    std::string big(4096, 'x');
    w.Write("abcd", 4);
    std::fwrite(big.data(), 1, big.size(), w.Stream());
    EXPECT_FALSE(w.Commit()) << budget;
    EXPECT_EQ(Read(path), "old contents");
    EXPECT_EQ(FilesInDir(), 1u);  // no temporary left behind
    CSafeFileWriter::FailAfterBytesForTest(-1);
  }
}

// A C library hands the stream whole blocks (libjpeg 16 KB at a time) from buffers that may
// end where readable memory ends. Once the disk is full the stream must take nothing from past
// the block it was given, whether the block comes first or after bytes still buffered.
TEST_F(SafeFileTest, AFailedWriteReadsNothingPastTheCallersBlock) {
  constexpr size_t kBlock = 16384, kPage = 4096;
  const size_t mapped = kBlock + kPage;
  void* const map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* const block = static_cast<char*>(map);
  std::memset(block, 'x', kBlock);
  ASSERT_EQ(mprotect(block + kBlock, kPage, PROT_NONE), 0);
  for (const size_t buffered : {size_t(0), size_t(100)}) {
    for (const int64_t budget : {int64_t(0), int64_t(kBlock + buffered)}) {
      SCOPED_TRACE(std::to_string(buffered) + " bytes buffered, failing after " + std::to_string(budget));
      WriteOld();
      CSafeFileWriter::FailAfterBytesForTest(budget);
      CSafeFileWriter w;
      ASSERT_TRUE(w.Open(path));
      std::fwrite(block, 1, buffered, w.Stream());
      for (int i = 0; i < 3; ++i) std::fwrite(block, 1, kBlock, w.Stream());
      EXPECT_TRUE(w.Failed());
      EXPECT_FALSE(w.Commit());
      EXPECT_EQ(Read(path), "old contents");
      EXPECT_EQ(FilesInDir(), 1u);
      CSafeFileWriter::FailAfterBytesForTest(-1);
    }
  }
  munmap(map, mapped);
}

TEST_F(SafeFileTest, AbandonedWriterLeavesNothing) {
  {
    CSafeFileWriter w;
    ASSERT_TRUE(w.Open(path));
    w.Write("partial", 7);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(FilesInDir(), 0u);
  CSafeFileWriter w;
  EXPECT_FALSE(w.Open(dir + "/missing/folder/file"));
  EXPECT_FALSE(w.Commit());
}

TEST_F(SafeFileTest, ReplacesTheFileBehindSymbolicLinks) {
  fs::create_directory(dir + "/real");
  WriteOld();
  const std::string real = dir + "/real/photo.bin";
  fs::rename(path, real);
  chmod(real.c_str(), 0604);
  // Absolute, relative and chained links all lead to the same file.
  fs::create_symlink(real, dir + "/absolute");
  fs::create_symlink("real/photo.bin", dir + "/relative");
  fs::create_symlink("absolute", dir + "/chained");
  for (const char* name : {"/absolute", "/relative", "/chained"}) {
    const std::string link = dir + name;
    CSafeFileWriter w;
    ASSERT_TRUE(w.Open(link)) << name;
    ASSERT_TRUE(w.Write(name, std::strlen(name)));
    ASSERT_TRUE(w.Commit()) << name;
    EXPECT_TRUE(fs::is_symlink(link)) << name;
    EXPECT_EQ(Read(real), name);
    struct stat st;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
  }
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir + "/real"), fs::directory_iterator())), 1u);
}

TEST_F(SafeFileTest, LinkEdgeCases) {
  // A dangling link creates its target; a loop of links is refused.
  fs::create_symlink("made.bin", dir + "/dangling");
  CSafeFileWriter w;
  ASSERT_TRUE(w.Open(dir + "/dangling"));
  ASSERT_TRUE(w.Write("x", 1));
  ASSERT_TRUE(w.Commit());
  EXPECT_TRUE(fs::is_symlink(dir + "/dangling"));
  EXPECT_EQ(Read(dir + "/made.bin"), "x");
  fs::create_symlink("loop2", dir + "/loop1");
  fs::create_symlink("loop1", dir + "/loop2");
  EXPECT_FALSE(w.Open(dir + "/loop1"));
  // A hard link keeps the old contents: only the name written to is replaced.
  WriteOld();
  fs::create_hard_link(path, dir + "/hard");
  ASSERT_TRUE(w.Open(path));
  ASSERT_TRUE(w.Write("new", 3));
  ASSERT_TRUE(w.Commit());
  EXPECT_EQ(Read(path), "new");
  EXPECT_EQ(Read(dir + "/hard"), "old contents");
}

TEST_F(SafeFileTest, RenameNoReplaceNeverOverwrites) {
  WriteOld();
  const std::string other = dir + "/other.bin", moved = dir + "/moved.bin";
  std::ofstream(other, std::ios::binary) << "other contents";
  EXPECT_FALSE(RenameNoReplace(path, other));
  EXPECT_EQ(Read(path), "old contents");
  EXPECT_EQ(Read(other), "other contents");
  EXPECT_TRUE(RenameNoReplace(path, moved));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Read(moved), "old contents");
  EXPECT_FALSE(RenameNoReplace(dir + "/missing.bin", dir + "/new.bin"));
  EXPECT_FALSE(fs::exists(dir + "/new.bin"));
}

TEST_F(SafeFileTest, CommitAsNewNeverReplaces) {
  WriteOld();
  CSafeFileWriter w;
  ASSERT_TRUE(w.Open(path));
  ASSERT_TRUE(w.Write("new", 3));
  EXPECT_FALSE(w.CommitAsNew());
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Read(path), "old contents");
  EXPECT_EQ(FilesInDir(), 1u);
  ASSERT_TRUE(w.Open(dir + "/fresh.bin"));
  ASSERT_TRUE(w.Write("new", 3));
  EXPECT_TRUE(w.CommitAsNew());
  EXPECT_EQ(Read(dir + "/fresh.bin"), "new");
}

TEST_F(SafeFileTest, TheWorkFileIsHiddenAndNamedAfterItsTargetAndWriter) {
  CSafeFileWriter w;
  ASSERT_TRUE(w.Open(path));
  ASSERT_EQ(FilesInDir(), 1u);
  const std::string name = fs::directory_iterator(dir)->path().filename().string();
  const std::regex pattern("\\.photo\\.bin\\.velmora-" + std::to_string(getpid()) + "-[A-Za-z0-9]{6}");
  EXPECT_TRUE(std::regex_match(name, pattern)) << name;
  // A name as long as the folder allows still leaves room for the work file's.
  const std::string longest = dir + "/" + std::string(NAME_MAX - 4, 'n') + ".png";
  ASSERT_TRUE(w.Open(longest));
  ASSERT_TRUE(w.Write("x", 1));
  EXPECT_TRUE(w.Commit());
  EXPECT_EQ(Read(longest), "x");
}

TEST_F(SafeFileTest, TheNextSaveIntoTheFolderRemovesTheWorkFilesOfWritersThatAreGone) {
  // A save killed half way: its process ends without committing or abandoning.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CSafeFileWriter killed;
    const bool started = killed.Open(dir + "/killed.png") && killed.Write("partial", 7);
    _exit(started && std::fflush(killed.Stream()) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(FilesInDir(), 1u);
  const std::string killedWork = fs::directory_iterator(dir)->path().string();

  // Written by this process right now, and another process's file between its creation and
  // its lock (process 1 lives as long as the system).
  CSafeFileWriter writing;
  ASSERT_TRUE(writing.Open(dir + "/writing.png"));
  const std::string fresh = "/.fresh.png.velmora-1-abcdef";
  std::ofstream(dir + fresh) << "x";
  // Unlocked and older than any creation takes: its process id was taken by another program.
  const std::string reused = "/.reused.png.velmora-1-abcdef";
  std::ofstream(dir + reused) << "x";
  const struct timeval old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimes((dir + reused).c_str(), old), 0);
  // Not work files of ours.
  for (const char* other : {"/.notes.velmora-12x-abcdef", "/photo.png.Ktx5mJ", "/.velmora-1-abc"})
    std::ofstream(dir + other) << "x";

  CSafeFileWriter next;
  ASSERT_TRUE(next.Open(path));
  EXPECT_FALSE(fs::exists(killedWork));
  EXPECT_FALSE(fs::exists(dir + reused));
  for (const char* kept : {"/.notes.velmora-12x-abcdef", "/photo.png.Ktx5mJ", "/.velmora-1-abc"})
    EXPECT_TRUE(fs::exists(dir + kept)) << kept;
  EXPECT_TRUE(fs::exists(dir + fresh));
  ASSERT_TRUE(writing.Write("whole", 5));
  EXPECT_TRUE(writing.Commit()) << "a writer at work keeps its file";
  EXPECT_EQ(Read(dir + "/writing.png"), "whole");
}

// A save killed half way in a run that notes its work files: the start after it removes the
// work file beside the photo, though nothing is saved into that folder again. A note names a
// file only as far as it proves it: a user's file, a work file now being written, and another
// file put under a noted name all stay; a run that ends its saves leaves no note.
TEST_F(SafeFileTest, TheWorkFilesOfAKilledRunGoByItsNotesAndNothingElse) {
  const char* saved = std::getenv("XDG_CACHE_HOME");
  const std::string savedCache = saved ? saved : "";
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CSafeFileWriter killed;
    const bool started = ClaimRunFolder(true) && killed.Open(dir + "/killed.png") && killed.Write("partial", 7);
    _exit(started && std::fflush(killed.Stream()) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string killedWork;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(".killed.png.velmora-", 0) == 0) killedWork = entry.path();
  ASSERT_FALSE(killedWork.empty());
  std::vector<CEndedRun> runs = TakeEndedRuns();
  ASSERT_EQ(runs.size(), 1u);
  const std::string run = runs[0].Folder();

  // Notes an earlier run could have left, each naming a file that is not its to remove.
  const auto note = [&](const std::string& name, const std::string& file) {
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    std::ofstream(run + "/" + name) << st.st_dev << " " << st.st_ino << "\n" << file;
  };
  WriteOld();
  note("bvwork1-1-1.note", path);
  CSafeFileWriter writing;
  ASSERT_TRUE(writing.Open(dir + "/writing.png"));
  std::string writingWork;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(".writing.png.velmora-", 0) == 0) writingWork = entry.path();
  note("bvwork1-2-1.note", writingWork);
  const std::string replaced = dir + "/.other.png.velmora-1-abcdef";
  std::ofstream(replaced) << "first";
  note("bvwork1-3-1.note", replaced);
  // A second name holds the noted inode, so the new file under the old name cannot be given it.
  fs::create_hard_link(replaced, dir + "/.noted-inode");
  fs::remove(replaced);
  std::ofstream(replaced) << "someone else's";

  RemoveNotedWorkFiles(run);
  EXPECT_FALSE(fs::exists(killedWork));
  EXPECT_EQ(Read(path), "old contents");
  EXPECT_TRUE(fs::exists(writingWork));
  EXPECT_EQ(Read(replaced), "someone else's");
  EXPECT_EQ(std::distance(fs::directory_iterator(run), {}), 1) << "only the lock is left";
  ASSERT_TRUE(writing.Write("whole", 5));
  EXPECT_TRUE(writing.Commit());

  // This run's own notes: one per work file, gone with the save.
  ASSERT_TRUE(ClaimRunFolder(true));
  const std::string own = RunTempFolder();
  CSafeFileWriter mine;
  ASSERT_TRUE(mine.Open(path));
  EXPECT_EQ(std::distance(fs::directory_iterator(own), {}), 2);
  RemoveNotedWorkFiles(own);
  EXPECT_EQ(std::distance(fs::directory_iterator(own), {}), 2) << "a note of this run's is left";
  ASSERT_TRUE(mine.Write("new", 3));
  EXPECT_TRUE(mine.Commit());
  EXPECT_EQ(std::distance(fs::directory_iterator(own), {}), 1);
  ReleaseRunFolder(false);
  if (saved) {
    setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}
