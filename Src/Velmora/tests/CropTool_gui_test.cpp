// The crop tool in the running program on a real display: a turned box over the sample photo
// with its veil, thirds, golden-section marks, handles and OK button (VELMORA_CROP_SHOT names
// the file the screenshot is kept in); Ctrl+Z over a box dragged with the X pointer.
#include "CropTool.h"

#include <string>
#include <vector>

#include "DialogSprite.h"
#include "ToolManagement.h"
#include "support/SamplePageTest.h"

namespace {

TEST_F(SamplePageTest, ATurnedCropBoxShowsItsVeilGuidesAndOKButton) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);

  CCropTool& tool = g_Tools.m_CropTool;
  page->m_ToolPage.SelectTool(&tool);
  ASSERT_EQ(page->m_View.GetObject(), &tool);
  const Size canvas = page->m_Doc.m_sizeCavas;
  // The box's state set under the view's lock, as the tool sets it: the render thread draws it.
  const auto set = [&](auto change) {
    CViewLock lock(&tool);
    change();
  };
  set([&] { tool.m_nState = CCropTool::kStateNewBox; });
  ASSERT_TRUE(tool.UpdateCropRect(Point(canvas.width / 5, canvas.height / 5),
                                  Point(canvas.width * 4 / 5, canvas.height * 4 / 5), false, 0, 0, false));
  set([&] {
    tool.m_bHaveBox = true;
    tool.m_nState = CCropTool::kStateRotate;
  });
  ASSERT_TRUE(tool.UpdateCropRect(Point(), Point(), true, 0, 0.12, false));
  set([&] {
    tool.m_dAngle = 0.12;
    tool.m_nState = CCropTool::kStateNone;
  });
  tool.SetRedrawFlag();
  // The overlay has drawn the box: the OK button has its place on the box's centre.
  Rect ok;
  ASSERT_TRUE(Pump([&] {
    set([&] { ok = tool.m_rectOK; });
    return !ok.IsEmpty();
  }));
  const Point centre = tool.LogicToScreen(tool.m_ptCenter);
  EXPECT_EQ(ok, Rect(centre.x - 12, centre.y - 12, 24, 24));
  ASSERT_TRUE(Shoot("VELMORA_CROP_SHOT"));
  // Leaving asks whether to crop; No keeps the photo.
  EXPECT_EQ(LeaveAnsweringNo(page), std::vector<std::wstring>{Str(L"Cropwarning")});
  EXPECT_EQ(page->m_Doc.m_sizeCavas, canvas);
}

// Ctrl+Z over a drawn box takes the box away, asking nothing and cropping nothing; the next
// Ctrl+Z undoes the step before, and the tool stays all along.
TEST_F(SamplePageTest, CtrlZOverACropBoxDropsTheBoxAlone) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  CBVHistory& history = page->m_History;
  ASSERT_TRUE(RecordAnEdit(page));
  const size_t steps = history.m_rgSteps.size();
  std::vector<std::wstring> asked;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    asked.push_back(text);
    return CDialogSprite::kIdYes;
  };

  CCropTool& tool = g_Tools.m_CropTool;
  page->m_ToolPage.SelectTool(&tool);
  ASSERT_EQ(page->m_View.GetObject(), &tool);
  const Size canvas = page->m_Doc.m_sizeCavas;
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ImageOnScreen(page, 0.2, 0.2)));
  Settle();
  ASSERT_TRUE(RunTool("xdotool mousedown 1"));
  Settle();
  for (const double f : {0.4, 0.6, 0.7}) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ImageOnScreen(page, f, f)));
    Settle();
  }
  ASSERT_TRUE(RunTool("xdotool mouseup 1"));
  ASSERT_TRUE(Pump([&] { return tool.m_bHaveBox && !tool.m_bDragging; }));

  ASSERT_TRUE(RunTool("xdotool key --clearmodifiers ctrl+z"));
  ASSERT_TRUE(Pump([&] { return !tool.m_bHaveBox; }));
  Settle();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(page->m_Doc.m_sizeCavas, canvas);
  EXPECT_EQ(history.m_rgSteps.size(), steps);
  EXPECT_EQ(history.m_nCurStep, int(steps) - 1);
  EXPECT_EQ(page->m_View.GetObject(), &tool);

  ASSERT_TRUE(RunTool("xdotool key --clearmodifiers ctrl+z"));
  ASSERT_TRUE(Pump([&] { return history.m_nCurStep == int(steps) - 2; }));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(page->m_View.GetObject(), &tool);
  RenderWindowHooks().MessageBox = nullptr;
  page->m_ToolPage.SelectTool(nullptr);
}
}  // namespace
