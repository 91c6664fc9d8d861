// Moves into a folder on a temporary tree: renames that never replace, links and special files
// left alone, folders kept out of themselves, and the copy across devices (forced by the hook,
// as the machine has one mount) that keeps the file's bytes and times and leaves no temporary.
#include "SafeMove.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Each test gets a fresh tree with a from and a to folder; paths in the tests are dir plus a
// suffix that begins with a slash.
class SafeMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so the template has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/velmora-move-XXXXXX";
    dir = mkdtemp(tmpl);
    fs::create_directories(dir + "/from");
    fs::create_directories(dir + "/to");
  }
  void TearDown() override {
    // The hook's setting outlives the fixture object. TearDown runs even after a failed ASSERT, so
    // later tests are not left in copy mode.
    ForceCopyMovesForTest(false);
    fs::remove_all(dir);
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    // The iterator gives entries in no fixed order, hence the sort below. It lists dot files too,
    // so a hidden leftover would show in the checks.
    for (const auto& e : fs::directory_iterator(dir + folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir;
};

TEST_F(SafeMoveTest, EachKindOfSourceGetsItsAnswerAndNothingIsReplaced) {
  Write(dir + "/from/a.jpg", "a");
  Write(dir + "/from/taken.jpg", "new");
  Write(dir + "/to/taken.jpg", "old");
  fs::create_directories(dir + "/from/sub/inner");
  fs::create_symlink(dir + "/from/a.jpg", dir + "/from/link.jpg");
  // A plain open of a FIFO for reading blocks until a writer comes, so a move that opened its
  // source before looking at its type would hang here.
  ASSERT_EQ(mkfifo((dir + "/from/pipe.jpg").c_str(), 0600), 0);
  Write(dir + "/to/here.jpg", "here");
  // The cases share one tree and run in this order. The first moves a.jpg away, so link.jpg
  // already dangles when its turn comes and must still be Refused, not Failed as a missing file
  // is.
  const struct {
    std::string source;
    MoveResult want;
  } cases[] = {
      {dir + "/from/a.jpg", MoveResult::Moved},
      {dir + "/from/taken.jpg", MoveResult::NameTaken},
      {dir + "/from/link.jpg", MoveResult::Refused},
      {dir + "/from/pipe.jpg", MoveResult::Refused},
      {dir + "/from/missing.jpg", MoveResult::Failed},
      {"from/relative.jpg", MoveResult::Refused},
      {dir + "/from/..", MoveResult::Refused},
      {dir + "/to/here.jpg", MoveResult::AlreadyThere},
      {dir + "/from/sub/", MoveResult::Moved},
  };
  for (const auto& c : cases) EXPECT_EQ(MoveIntoFolder(c.source, dir + "/to"), c.want) << c.source;
  EXPECT_EQ(Read(dir + "/to/a.jpg"), "a");
  EXPECT_EQ(Read(dir + "/to/taken.jpg"), "old");
  EXPECT_EQ(Read(dir + "/from/taken.jpg"), "new");
  EXPECT_TRUE(fs::is_directory(dir + "/to/sub/inner"));
  EXPECT_EQ(Names("/from"), (std::vector<std::string>{"link.jpg", "pipe.jpg", "taken.jpg"}));
  EXPECT_EQ(Names("/to"), (std::vector<std::string>{"a.jpg", "here.jpg", "sub", "taken.jpg"}));
}

TEST_F(SafeMoveTest, AFolderNeverGoesIntoItselfOrBelowItself) {
  fs::create_directories(dir + "/from/album/2024/june");
  for (const std::string target : {"/from/album", "/from/album/2024", "/from/album/2024/june"}) {
    EXPECT_EQ(MoveIntoFolder(dir + "/from/album", dir + target), MoveResult::Refused) << target;
  }
  // A neighbour whose name merely starts the same is another folder.
  fs::create_directories(dir + "/from/album2");
  EXPECT_EQ(MoveIntoFolder(dir + "/from/album", dir + "/from/album2"), MoveResult::Moved);
  EXPECT_TRUE(fs::is_directory(dir + "/from/album2/album/2024/june"));
}

TEST_F(SafeMoveTest, TheListReportsWhatDidNotMoveInOrder) {
  Write(dir + "/from/1.jpg", "1");
  Write(dir + "/from/2.jpg", "2");
  Write(dir + "/to/2.jpg", "two");
  // A failure does not stop the list: 2.jpg is blocked, yet 3.jpg, which does not exist, is still
  // tried and reported. 1.jpg moved, so it has no entry.
  const std::vector<NOT_MOVED> left =
      MoveIntoFolder({dir + "/from/1.jpg", dir + "/from/2.jpg", dir + "/from/3.jpg"}, dir + "/to");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].path, dir + "/from/2.jpg");
  EXPECT_EQ(left[0].why, MoveResult::NameTaken);
  EXPECT_EQ(left[1].path, dir + "/from/3.jpg");
  EXPECT_EQ(left[1].why, MoveResult::Failed);
}

TEST_F(SafeMoveTest, AcrossDevicesAFileIsCopiedSyncedPlacedAndOnlyThenRemoved) {
  ForceCopyMovesForTest(true);
  std::string bytes(300000, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is 1
  // and byte 65536 is 5. A block written twice or in the wrong place therefore changes the
  // content.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
  Write(dir + "/from/big.jpg", bytes);
  // chmod is not subject to the umask, so the source has exactly this mode for the check on the
  // copy.
  chmod((dir + "/from/big.jpg").c_str(), 0640);
  // Access time, then modification time. They are set after the write, which would have moved the
  // modification time to now.
  const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes((dir + "/from/big.jpg").c_str(), old), 0);
  Write(dir + "/from/taken.jpg", "new");
  Write(dir + "/to/taken.jpg", "old");
  fs::create_directories(dir + "/from/folder");

  EXPECT_EQ(MoveIntoFolder(dir + "/from/big.jpg", dir + "/to"), MoveResult::Moved);
  EXPECT_EQ(Read(dir + "/to/big.jpg"), bytes);
  struct stat st;
  ASSERT_EQ(stat((dir + "/to/big.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(MoveIntoFolder(dir + "/from/taken.jpg", dir + "/to"), MoveResult::NameTaken);
  // A folder does not cross: a half-made copy would be worse than none.
  EXPECT_EQ(MoveIntoFolder(dir + "/from/folder", dir + "/to"), MoveResult::Failed);
  EXPECT_EQ(Names("/from"), (std::vector<std::string>{"folder", "taken.jpg"}));
  // Neither the finished copy nor the two moves that did not happen may leave an extra name here.
  EXPECT_EQ(Names("/to"), (std::vector<std::string>{"big.jpg", "taken.jpg"}));
  EXPECT_EQ(Read(dir + "/to/taken.jpg"), "old");
}
}  // namespace
