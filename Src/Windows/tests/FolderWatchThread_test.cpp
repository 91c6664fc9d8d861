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
  // Waits until the album was told more than before, or the time is up; the count then.
  size_t WaitPast(size_t before, std::chrono::milliseconds most = 2000ms) {
    const auto end = std::chrono::steady_clock::now() + most;
    while (Told() <= before && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    return Told();
  }
  // Handed over, then given the time to take the folder over.
  void Watch(const std::string& folder) {
    ASSERT_TRUE(watcher.ChangeFolder(wxString::FromUTF8(folder)));
    std::this_thread::sleep_for(300ms);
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
      {"create", [&] { std::ofstream(dir + "/album/a.jpg") << "x"; }},
      {"rename", [&] { fs::rename(dir + "/album/a.jpg", dir + "/album/b.jpg"); }},
      {"delete", [&] { fs::remove(dir + "/album/b.jpg"); }},
  };
  for (const auto& c : changes) {
    const size_t before = Told();
    c.change();
    EXPECT_EQ(WaitPast(before, 1500ms), before + 1) << c.what;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Told(), before + 1) << c.what;
  }
  const size_t before = Told();
  std::ofstream(dir + "/album/sub/inside.jpg") << "x";
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(Told(), before);

  // A burst is taken in few wakes, not one message per file.
  for (int i = 0; i < 200; ++i) std::ofstream(dir + "/album/burst" + std::to_string(i) + ".jpg") << "x";
  WaitPast(before);
  std::this_thread::sleep_for(300ms);
  EXPECT_GE(Told(), before + 1);
  EXPECT_LT(Told(), before + 20);
}

TEST_F(FolderWatchThreadTest, TheSameFolderIsKeptANewOneTakenOverAndALongOneRefused) {
  Watch(dir + "/album");
  EXPECT_FALSE(watcher.ChangeFolder(wxString::FromUTF8(dir + "/album")));
  EXPECT_FALSE(watcher.ChangeFolder(wxString('/', win::CFolderWatchThread::kMaxFolder)));
  EXPECT_FALSE(watcher.ChangeFolder(""));
  // Still the album's watch.
  size_t before = Told();
  std::ofstream(dir + "/album/a.jpg") << "x";
  EXPECT_GT(WaitPast(before), before);

  // Deleted, the folder's watch ends; a new folder starts another.
  fs::create_directories(dir + "/other");
  fs::remove_all(dir + "/album");
  std::this_thread::sleep_for(300ms);
  Watch(dir + "/other");
  before = Told();
  std::ofstream(dir + "/other/b.jpg") << "x";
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
