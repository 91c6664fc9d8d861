#include "Folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class FoldersTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name into its argument, so the template is a local array and not a
  // literal. Both variables are overwritten before each test, so a test that unsets them does not
  // affect the next one.
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-home-XXXXXX";
    root = mkdtemp(tmpl);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }
  // The mask leaves only the permission bits. 0xFFFF lies outside that range, so a missing file
  // fails the comparison instead of passing for some mode.
  static unsigned Mode(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0xFFFF;
  }
  std::string root;
};

TEST_F(FoldersTest, FoldersComeFromTheEnvironmentAndArePrivate) {
  // SetUp makes nothing below root, so the folder whose mode is checked next was made by this
  // call, with its parents.
  EXPECT_EQ(PrivateTempFolder(), root + "/cache/Velmora/tmp");
  EXPECT_EQ(Mode(root + "/cache/Velmora/tmp"), 0700u);
  EXPECT_EQ(UserDataFolder(), root + "/data/Velmora");
  EXPECT_EQ(Mode(root + "/data/Velmora"), 0700u);
  EXPECT_EQ(PresetFolder(), root + "/data/Tarnholt Softwares");
  EXPECT_EQ(Mode(root + "/data/Tarnholt Softwares"), 0700u);
}

TEST_F(FoldersTest, WithoutTheEnvironmentThereAreNoFolders) {
  const char* home = std::getenv("HOME");
  // The value is copied because the pointer from getenv may not outlive unsetenv. Afterwards home
  // only tells whether there was a value to put back.
  const std::string savedHome = home ? home : "";
  unsetenv("XDG_CACHE_HOME");
  unsetenv("XDG_DATA_HOME");
  // The XDG defaults are folders under HOME, so it has to go too before no folder can be named.
  unsetenv("HOME");
  EXPECT_EQ(UserDataFolder(), "");
  EXPECT_EQ(PresetFolder(), "");
  EXPECT_EQ(PrivateTempFolder(), "");
  if (home) setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(FoldersTest, TempFilesAreUniqueAndOwnerOnly) {
  const std::string a = CreateTempFile("bv", ".bvtmp"), b = CreateTempFile("bv", ".bvtmp");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  // rfind with position 0 matches only at the start, so this is a "begins with" test.
  EXPECT_EQ(a.rfind(root + "/cache/Velmora/tmp/bv", 0), 0u);
  EXPECT_EQ(Mode(a), 0600u);
}

TEST_F(FoldersTest, RefusesATempFolderThatIsALink) {
  fs::create_directories(root + "/cache/Velmora");
  fs::create_directories(root + "/elsewhere");
  // The link leads to a real, writable folder, so the refusal can only come from its being a link.
  // It must be in place before the first call, which would otherwise make a real folder there.
  fs::create_directory_symlink(root + "/elsewhere", root + "/cache/Velmora/tmp");
  EXPECT_EQ(PrivateTempFolder(), "");
  EXPECT_EQ(CreateTempFile("bv", ".tmp"), "");
  // An empty target shows that nothing was created through the link before the refusal.
  EXPECT_TRUE(fs::is_empty(root + "/elsewhere"));
}

TEST_F(FoldersTest, OpenExistingFileNeitherMakesFilesNorFollowsLinks) {
  const std::string file = CreateTempFile("bv", ".bvtmp"), link = root + "/link";
  ASSERT_FALSE(file.empty());
  fs::create_symlink(file, link);
  // The second argument asks for writing. The check after it matters because an ordinary open for
  // writing would create the missing file.
  EXPECT_FALSE(OpenExistingFile(root + "/missing", true));
  EXPECT_FALSE(fs::exists(root + "/missing"));
  EXPECT_FALSE(OpenExistingFile(link, false));
  EXPECT_FALSE(OpenExistingFile(link, true));

  FilePtr out = OpenExistingFile(file, true);
  ASSERT_TRUE(out);
  EXPECT_EQ(std::fwrite("abcd", 1, 4, out.get()), 4u);
  // release() hands the stream over, so it is closed once and the result of fclose can be checked.
  // That result covers the flush of the four buffered bytes, which must reach the file before it
  // is read back.
  ASSERT_EQ(std::fclose(out.release()), 0);
  FilePtr in = OpenExistingFile(file, false);
  ASSERT_TRUE(in);
  char text[5] = {};
  EXPECT_EQ(std::fread(text, 1, 4, in.get()), 4u);
  EXPECT_STREQ(text, "abcd");
  EXPECT_EQ(std::fwrite("x", 1, 1, in.get()), 0u);  // opened to read only
}

TEST_F(FoldersTest, OpenRegularFileRefusesEveryOtherKindWithoutWaiting) {
  std::ofstream(root + "/photo.jpg") << "bytes";
  // Nobody writes to this pipe, so a plain blocking open for reading would hang here.
  ASSERT_EQ(mkfifo((root + "/fifo.jpg").c_str(), 0600), 0);
  fs::create_directories(root + "/folder.jpg");
  fs::create_symlink(root + "/photo.jpg", root + "/link.jpg");
  // Unlike OpenExistingFile, a link is accepted when it leads to a regular file. What counts is
  // the kind of file reached.
  const struct {
    std::string path;
    int error;  // 0: opened
  } kCases[] = {
      {root + "/photo.jpg", 0},        {root + "/link.jpg", 0},          {root + "/fifo.jpg", EINVAL},
      {root + "/folder.jpg", EINVAL}, {"/dev/zero", EINVAL},            {root + "/missing.jpg", ENOENT},
  };
  for (const auto& c : kCases) {
    // Cleared so that an error left by an earlier case cannot be taken for this one's.
    errno = 0;
    const FilePtr file = OpenRegularFile(c.path);
    EXPECT_EQ(file == nullptr ? errno : 0, c.error) << c.path;
  }
  const FilePtr file = OpenRegularFile(root + "/photo.jpg");
  char text[6] = {};
  ASSERT_TRUE(file);
  EXPECT_EQ(std::fread(text, 1, 5, file.get()), 5u);
  EXPECT_STREQ(text, "bytes");
}

TEST_F(FoldersTest, ProgramFolderIsWhereTheBinaryIs) {
  const std::string folder = ProgramFolder();
  // back() on an empty string is undefined, so an empty result has to end the test here.
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(folder.back() == '/', false);
}

// A build folder keeps its data files beside the program; an install under PREFIX keeps them in
// PREFIX/share/velmora and the manual in PREFIX/share/doc/velmora; a folder with neither is
// named as it is, so that the start's message names what it looked for.
TEST_F(FoldersTest, DataFilesAreBesideTheProgramOrInTheInstallsShareFolder) {
  // Makes a folder that counts as holding the data files: basic/resource.txt inside it is what the
  // lookup goes by. The temporary stream closes at the end of its statement, so the text is on
  // disk before any lookup.
  const auto table = [this](const std::string& folder) {
    fs::create_directories(root + "/" + folder + "/basic");
    std::ofstream(root + "/" + folder + "/basic/resource.txt") << "\"title\"=\"Velmora\"\n";
  };
  table("build/bin");
  table("usr/share/velmora");
  fs::create_directories(root + "/usr/bin");
  fs::create_directories(root + "/bare/bin");
  // A folder where the string table should be is not one.
  fs::create_directories(root + "/odd/share/velmora/basic/resource.txt");
  fs::create_directories(root + "/odd/bin");
  // Paths are relative to root. For usr/bin the table is found one level up in share/velmora, and
  // the manual's folder follows from that although usr/share/doc/velmora is never made.
  struct Case {
    std::string program, resources, manual;
  } cases[] = {
      {"build/bin", "build/bin", "build/bin"},
      {"usr/bin", "usr/share/velmora", "usr/share/doc/velmora"},
      {"bare/bin", "bare/bin", "bare/bin"},
      {"odd/bin", "odd/bin", "odd/bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResourceFolder(root + "/" + c.program), root + "/" + c.resources) << c.program;
    EXPECT_EQ(ManualFolder(root + "/" + c.program), root + "/" + c.manual) << c.program;
  }
  EXPECT_EQ(ResourceFolder(""), "");
}

TEST_F(FoldersTest, SharedSettingsComeFromTheFirstConfigFolder) {
  // Only the first entry of the colon-separated list counts: "relative:/opt/b" gives the default
  // /etc/xdg, not /opt/b.
  const struct {
    const char* dirs;  // null: unset
    std::string expected;
  } cases[] = {
      {"/opt/a:/opt/b", "/opt/a/Velmora"},
      {"/opt/only", "/opt/only/Velmora"},
      {"relative:/opt/b", "/etc/xdg/Velmora"},
      {"", "/etc/xdg/Velmora"},
      {nullptr, "/etc/xdg/Velmora"},
  };
  for (const auto& c : cases) {
    if (c.dirs) {
      setenv("XDG_CONFIG_DIRS", c.dirs, 1);
    } else {
      unsetenv("XDG_CONFIG_DIRS");
    }
    EXPECT_EQ(SharedConfigFolder(), c.expected) << (c.dirs ? c.dirs : "unset");
  }
  unsetenv("XDG_CONFIG_DIRS");
}

TEST_F(FoldersTest, TempNamesKeepTheirUniquePartWithinTheLimit) {
  // With the time fixed, both names carry the same seconds, so something else in them must make
  // them differ. The clock is reset before the first ASSERT, which could otherwise leave it set
  // for later tests.
  SetTempFileClockForTest([] { return std::time_t(1234567890); });
  const std::string folder = root + "/cache/Velmora/tmp/";
  const std::string a = CreateTempFile(std::string(80, 'p'), ".bvtmp", 63);
  const std::string b = CreateTempFile(std::string(80, 'p'), ".bvtmp", 63);
  SetTempFileClockForTest(nullptr);
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  const std::string name = a.substr(folder.size());
  EXPECT_EQ(name.size(), 63u);
  EXPECT_EQ(name.rfind("ppp", 0), 0u);
  // The tail is 1 + 10 + 6 = 17 characters, which leaves 46 of the 63 for the shortened prefix and
  // the rest of the unique part.
  EXPECT_EQ(name.substr(name.size() - 17), "-1234567890.bvtmp");
  // A prefix is cut between characters, never inside one.
  const size_t bare = CreateTempFile("", ".bvtmp").size() - folder.size();
  // The limits leave 0 to 7 bytes for a prefix of three two-byte characters. With room for 3
  // bytes, one whole character may stay and the odd byte goes unused.
  for (size_t limit = bare; limit < bare + 8; ++limit) {
    const std::string path = CreateTempFile("\xc3\xa9\xc3\xa9\xc3\xa9", ".bvtmp", limit);
    if (path.empty()) continue;  // the counter just gained a digit
    const std::string name = path.substr(folder.size());
    size_t at = 0;
    while (name.compare(at, 2, "\xc3\xa9") == 0) at += 2;
    // The loop above skips whole characters only, so a character cut in half would leave its first
    // byte here instead of a digit.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(name[at]))) << name;
    EXPECT_LE(name.size(), limit);
  }
  // Room for nothing but the prefix: no name rather than a clash.
  EXPECT_EQ(CreateTempFile("his", ".bvtmp", 10), "");
}

TEST_F(FoldersTest, IsSymLinkLooksAtTheLinkItself) {
  const std::string file = root + "/file", folder = root + "/folder";
  std::ofstream(file) << "x";
  fs::create_directory(folder);
  fs::create_symlink(file, root + "/to-file");
  fs::create_directory_symlink(folder, root + "/to-folder");
  // A check that followed links would find nothing here and answer false.
  fs::create_symlink(root + "/nothing", root + "/dangling");
  const struct {
    std::string path;
    bool link;
  } cases[] = {
      {file, false},           {folder, false},          {root + "/missing", false},
      {root + "/to-file", true}, {root + "/to-folder", true}, {root + "/dangling", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSymLink(c.path), c.link) << c.path;
}

// A run folder is an ended run's once its lock is free, however the run ended: one that ran
// out (a child process) is taken, one that runs (another child's, and this process's own) is
// not; a run folder given up normally is gone, one kept for a recovery stays.
TEST_F(FoldersTest, ARunFolderCountsAsEndedOnlyOnceItsLockIsFree) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // The child leaves through _exit, so it never runs TearDown, which would delete the parent's
  // root, and never releases its run folder. That leaves the folder as a killed run would. With
  // waitForParent it stays alive until a byte arrives through the pipe.
  const auto claimIn = [&](bool waitForParent) {
    const pid_t child = fork();
    if (child == 0) {
      if (!ClaimRunFolder(true) || CreateTempFile("his", ".bvtmp").empty()) _exit(1);
      char byte;
      if (waitForParent && read(pipeFds[0], &byte, 1) != 1) _exit(1);
      _exit(0);
    }
    return child;
  };
  const pid_t ended = claimIn(false);
  int status = 0;
  ASSERT_EQ(waitpid(ended, &status, 0), ended);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const pid_t running = claimIn(true);
  // The running child's folder exists once it has made its file.
  for (int i = 0; i < 500 && std::distance(fs::directory_iterator(PrivateTempFolder()), {}) < 2; ++i) usleep(10000);
  // Claimed after both children were forked, so neither starts out with a copy of this process's
  // claim.
  ASSERT_TRUE(ClaimRunFolder(true));
  const std::string own = RunTempFolder();
  EXPECT_EQ(own.rfind(PrivateTempFolder() + "/" + kRunFolderPrefix, 0), 0u);
  const std::string mine = CreateTempFile("his", ".bvtmp");
  EXPECT_EQ(mine.rfind(own + "/", 0), 0u);
  EXPECT_TRUE(MadeByThisRun(mine.substr(own.size() + 1)));
  {
    // Three run folders exist now: the ended child's, the running child's and this process's. Only
    // the first may be returned.
    const std::vector<CEndedRun> runs = TakeEndedRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].Folder(), own);
    EXPECT_EQ(std::distance(fs::directory_iterator(runs[0].Folder()), {}), 2);  // its lock and its history
    // Held while this start handles it: no other start takes it meanwhile.
    const pid_t other = fork();
    if (other == 0) _exit(TakeEndedRuns().empty() ? 0 : 1);
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Removed here so that the later count finds the second child's folder alone.
    RemoveFlatFolder(runs[0].Folder());
    EXPECT_FALSE(fs::exists(runs[0].Folder()));
  }
  // The byte lets the waiting child exit. It must be reaped before the next call, since its lock
  // is held while it lives.
  ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
  ASSERT_EQ(waitpid(running, &status, 0), running);
  EXPECT_EQ(TakeEndedRuns().size(), 1u);

  // True keeps the folder and its files but ends the claim, so temp files go to the shared folder
  // again. False, used below, deletes the folder.
  ReleaseRunFolder(true);
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_EQ(RunTempFolder(), PrivateTempFolder());
  ASSERT_TRUE(ClaimRunFolder(true));
  const std::string second = RunTempFolder();
  ReleaseRunFolder(false);
  EXPECT_FALSE(fs::exists(second));
  close(pipeFds[0]);
  close(pipeFds[1]);
}
