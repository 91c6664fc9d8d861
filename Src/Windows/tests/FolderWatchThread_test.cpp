// The Windows album's folder watcher on temporary folders and a fake main window: one message
// per wake for changes in the watched folder, none for changes further down, the hand-over of a
// new folder, a deleted folder's end, long paths refused, and a prompt end of the thread.
#include "FolderWatchThread.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FakeRenderWindow.h"
#include "MessageSprite.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
class FolderWatchThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-watch-XXXXXX";
    dir = mkdtemp(tmpl);
    fs::create_directories(dir + "/album/sub");
    ASSERT_TRUE(album.Create(nullptr, &wnd, 7, Rect(0, 0, 10, 10), 1));
    watcher.SetTarget(&album);
    ASSERT_TRUE(watcher.Start());
  }
  void TearDown() override {
    watcher.Stop();
    album.Free(true);
    fs::remove_all(dir);
  }
  size_t Told() const { return wnd.PostedTo(&album, SPM_ALBUM_DIR_CHANGED).size(); }
  // Waits until the album was told more than before; the count then. The bound only ends a
  // failure: the thread may take its one-second wait and more on a loaded machine.
  size_t WaitPast(size_t before) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (Told() <= before && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    return Told();
  }
  // Watched from the hand-over on, however late the thread takes the folder over.
  void Watch(const std::string& folder) { ASSERT_TRUE(watcher.ChangeFolder(wxString::FromUTF8(folder))); }
  // A file written beside the folder and linked in: one event, where a file written in place is
  // several, which a thread held up between them makes two wakes.
  void LinkIn(const std::string& path) {
    const std::string made = dir + "/made.jpg";
    std::ofstream(made) << "x";
    fs::create_hard_link(made, path);
    fs::remove(made);
  }

  std::string dir;
  CFakeRenderWindow wnd;
  CMessageSprite album;
  win::CFolderWatchThread watcher;
};

TEST_F(FolderWatchThreadTest, ChangesInTheFolderTellTheAlbumOnceAndChangesBelowItDoNot) {
  Watch(dir + "/album");
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"create", [&] { LinkIn(dir + "/album/a.jpg"); }},
      {"rename", [&] { fs::rename(dir + "/album/a.jpg", dir + "/album/b.jpg"); }},
      {"delete", [&] { fs::remove(dir + "/album/b.jpg"); }},
  };
  for (const auto& c : changes) {
    const size_t before = Told();
    c.change();
    EXPECT_EQ(WaitPast(before), before + 1) << c.what;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Told(), before + 1) << c.what;
  }
  const size_t before = Told();
  std::ofstream(dir + "/album/sub/inside.jpg") << "x";
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(Told(), before);

  // A burst is told once per wake, not once per file nor per event (three a file). How many
  // wakes it takes depends on how often the writer is held up: a wake joins what comes within
  // its short quiet spells, and on a busy machine a burst comes in many pieces.
  constexpr int kFiles = 200;
  for (int i = 0; i < kFiles; ++i) std::ofstream(dir + "/album/burst" + std::to_string(i) + ".jpg") << "x";
  WaitPast(before);
  std::this_thread::sleep_for(300ms);
  EXPECT_GE(Told(), before + 1);
  EXPECT_LT(Told(), before + kFiles / 2);
}

TEST_F(FolderWatchThreadTest, TheSameFolderIsKeptANewOneTakenOverAndALongOneRefused) {
  Watch(dir + "/album");
  EXPECT_FALSE(watcher.ChangeFolder(wxString::FromUTF8(dir + "/album")));
  EXPECT_FALSE(watcher.ChangeFolder(wxString('/', win::CFolderWatchThread::kMaxFolder)));
  EXPECT_FALSE(watcher.ChangeFolder(""));
  // Still the album's watch.
  size_t before = Told();
  LinkIn(dir + "/album/a.jpg");
  EXPECT_EQ(WaitPast(before), before + 1);

  // Deleted (empty, so in one event), the folder's watch ends with its message; a new folder
  // starts another.
  fs::create_directories(dir + "/empty");
  fs::create_directories(dir + "/other");
  Watch(dir + "/empty");
  before = Told();
  fs::remove(dir + "/empty");
  EXPECT_EQ(WaitPast(before), before + 1);
  Watch(dir + "/other");
  before = Told();
  LinkIn(dir + "/other/b.jpg");
  EXPECT_EQ(WaitPast(before), before + 1);
}

TEST_F(FolderWatchThreadTest, TheThreadEndsWithinOneWait) {
  Watch(dir + "/album");
  const auto start = std::chrono::steady_clock::now();
  watcher.Stop();
  // One 1000 ms wait at the most; the margin is for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  const size_t before = Told();
  std::ofstream(dir + "/album/late.jpg") << "x";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Told(), before);
}
}  // namespace
