// Folder change notifications on a temporary folder: what can be watched, a quiet wait, a
// file's creation and writing taken as one change, as is a burst of files, and the end when
// the folder goes.
#include "ChangeNotification.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
TEST(ChangeNotification, OneFolderIsWatchedUntilItGoes) {
  char tmpl[] = "/tmp/velmora-notify-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/file.txt") << "x";
  win::CChangeNotification watch;
  EXPECT_FALSE(watch.Open(dir + "/missing"));
  EXPECT_FALSE(watch.Open(dir + "/file.txt"));
  ASSERT_TRUE(watch.Open(dir));
  EXPECT_EQ(watch.Wait(50), win::CChangeNotification::kTimedOut);
  std::ofstream(dir + "/new.jpg") << "written";
  EXPECT_EQ(watch.Wait(1000), win::CChangeNotification::kChanged);
  // The creation, the write and the close were one change.
  EXPECT_EQ(watch.Wait(100), win::CChangeNotification::kTimedOut);
  // A burst that is all pending by the wait, more events than one read takes, is one change
  // however slowly the files were written.
  for (int i = 0; i < 200; ++i) std::ofstream(dir + "/burst" + std::to_string(i) + ".jpg") << "x";
  EXPECT_EQ(watch.Wait(1000), win::CChangeNotification::kChanged);
  EXPECT_EQ(watch.Wait(100), win::CChangeNotification::kTimedOut);
  fs::remove_all(dir);
  EXPECT_EQ(watch.Wait(1000), win::CChangeNotification::kEnded);
  EXPECT_FALSE(watch.IsOpen());
}
}  // namespace
