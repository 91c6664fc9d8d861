// Toolkit cursors and displays. The folder's display tests start the toolkit once for all.
#include "ToolkitCursor.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include "CursorXpm.h"
#include "RenderWindowFrame.h"

namespace {
// The main window's cursor loader, as the main window will have it.
class CCursorFrame : public CRenderWindowFrame {
 public:
  CCursorFrame() : CRenderWindowFrame(wxS("cursor test")) {}
  wxCursor LoadCursor(const char** xpm) override { return LoadXpmCursor(xpm); }
};

TEST(ToolkitCursorTest, BuiltInImagesBecomeCursors) {
  const wxCursor hand = LoadXpmCursor(g_xpmHandMove);
  ASSERT_TRUE(hand.IsOk());
  EXPECT_TRUE(ToolkitCursor(WrapCursor(hand)).IsOk());

  static const char* const broken[] = {"4 4 2 1", "  c None"};
  EXPECT_FALSE(LoadXpmCursor(broken).IsOk());
  EXPECT_FALSE(WrapCursor(LoadXpmCursor(broken)).IsOk());
  EXPECT_FALSE(ToolkitCursor(CTarnholtCursor()).IsOk());
}

TEST(ToolkitCursorTest, TheCoreAsksTheWindowsLoader) {
  // The frame's own loader makes none; the main window's makes the hand.
  auto* plain = new CRenderWindowFrame(wxS("plain"));
  EXPECT_FALSE(plain->MakeCursor(g_xpmHandMove).IsOk());
  auto* main = new CCursorFrame;
  EXPECT_TRUE(main->MakeCursor(g_xpmHandMove).IsOk());
  plain->Destroy();
  main->Destroy();
}

TEST(ToolkitCursorTest, EveryDrawnToolCursorLoads) {
  auto* frame = new CCursorFrame;
  wxWindow* canvas = frame->GetChildren().GetFirst()->GetData();
  for (int k = int(CursorKind::Arrow); k <= int(CursorKind::PreviewNext); ++k) {
    const auto kind = CursorKind(k);
    const char* const* xpm = CursorKindXpm(kind);
    if (!xpm) continue;
    const wxImage image(xpm);
    ASSERT_TRUE(image.IsOk()) << k;
    EXPECT_EQ(image.GetSize(), wxSize(32, 32)) << k;
    frame->SetCursorKind(kind);
    EXPECT_TRUE(canvas->GetCursor().IsOk()) << k;
  }
  frame->Destroy();
}

TEST(ToolkitCursorTest, DesktopCoversTheScreen) {
  const Rect desktop = DesktopClientArea();
  EXPECT_GT(desktop.width, 0);
  EXPECT_GT(desktop.height, 0);
}
}  // namespace
