// The toolkit side of the window's services, on a real display.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "CursorXpm.h"
#include "ToolkitCursor.h"

namespace {
class ToolkitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxApp::SetInstance(new wxApp);
    int argc = 1;
    char name[] = "gui_tests";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv));
    // Messages go to the test's output, never into a modal box that would wait for a click.
    delete wxLog::SetActiveTarget(new wxLogStderr);
  }
  void TearDown() override { wxEntryCleanup(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

TEST(ToolkitCursorTest, BuiltInImagesBecomeCursors) {
  const CTarnholtCursor hand = LoadCursor(g_xpmHandMove);
  ASSERT_TRUE(hand.IsOk());
  EXPECT_TRUE(ToolkitCursor(hand).IsOk());

  static const char* const broken[] = {"4 4 2 1", "  c None"};
  const CTarnholtCursor none = LoadCursor(broken);
  EXPECT_FALSE(none.IsOk());
  EXPECT_FALSE(ToolkitCursor(none).IsOk());
}

TEST(ToolkitCursorTest, DesktopCoversTheScreen) {
  const Rect desktop = DesktopClientArea();
  EXPECT_GT(desktop.width, 0);
  EXPECT_GT(desktop.height, 0);
}
}  // namespace
