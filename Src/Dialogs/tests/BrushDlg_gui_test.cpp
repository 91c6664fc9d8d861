// The brush dialog in the real window, reached as the tools reach it, through SetBrush: the
// wheel on the size slider grows the disc on the screen, Enter takes the new size, Escape
// keeps the brush.
#include "BrushDlg.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "GuiTestSupport.h"
#include "RenderWindowHooks.h"
#include "SliderSprite.h"
#include "ToolkitCursor.h"
#include "WideString.h"

namespace {
using namespace std::chrono_literals;

class CBrushWindow : public CRenderWindowFrame {
 public:
  explicit CBrushWindow(const wxString& title) : CRenderWindowFrame(title) {}
  wxCursor LoadCursor(const char** xpm) override { return LoadXpmCursor(xpm); }
};

class BrushDlgGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_SavedHooks = RenderWindowHooks();
    InstallApplicationHooks();
    InstallDialogHooks();
    InstallBrushDialog();
    RenderWindowHooks().InitApp = [](const wchar_t* skin) {
      return g_App.Init(skin, Utf8ToWide(VELMORA_PROGRAM_DIR).c_str());
    };
    m_strTitle = "Velmora brush " + std::to_string(getpid());
    m_pWnd = new CBrushWindow(wxString(m_strTitle));
    ASSERT_TRUE(m_pWnd->Create());
    m_pWnd->Show();
    ASSERT_TRUE(m_pWnd->OnInitDialog());
    m_pWnd->SetReady(true);
    ASSERT_TRUE(RunTool("xdotool search --sync --limit 1 --name '^" + m_strTitle + "$' windowfocus --sync"));
    // Out of the dialog's way, so no hover shows in the pictures.
    ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
    Pump([] { return false; }, 300ms);
    m_brush.m_nSize = 20;
    m_brush.m_nSoftness = 0;
    m_brush.m_nOpacity = 100;
    m_brush.UpdateBrush();
  }
  void TearDown() override {
    if (m_pWnd) {
      m_pWnd->Close(true);
      Pump([] { return wxTopLevelWindows.IsEmpty(); });
    }
    SetBrushDialogRunner(nullptr);
    SetBrushLabelPainter(nullptr);
    RenderWindowHooks() = m_SavedHooks;
  }

  CBrushDlg& Shown() { return *static_cast<CBrushDlg*>(m_pWnd->GetPopups().back()); }
  // Runs fn from inside the modal loop, once it has shown a few frames.
  void Later(std::function<void()> fn) { m_pWnd->CallAfterDelay(400, std::move(fn)); }
  static void Keys(const std::string& keys) { ASSERT_TRUE(RunTool("xdotool key --delay 50 " + keys)); }
  // The screen's pixels under a rectangle of the window (logical coordinates).
  bool Grab(Rect logical, const std::string& path, CTarnholtImage8* out) {
    const Point device = m_pWnd->iCT(logical.GetPosition());
    const wxPoint at = m_pWnd->ClientToScreen(wxPoint(device.x, device.y));
    const Point end = m_pWnd->iCT(Point(logical.GetRight(), logical.GetBottom()));
    const std::string geometry = std::to_string(end.x - device.x) + "x" + std::to_string(end.y - device.y) + "+" +
                                 std::to_string(at.x) + "+" + std::to_string(at.y);
    return RunTool("import -window root -crop " + geometry + " +repage " + path) && out->LoadFile(Utf8ToWide(path).c_str());
  }
  // Pixels of the preview that show the tip rather than the black behind it.
  int DiscPixels(const std::string& name) {
    CBrushDlg& d = Shown();
    CTarnholtImage8 shot;
    const std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
    EXPECT_TRUE(Grab(d.ClientToTop(d.m_rectPreview), path, &shot));
    int n = 0;
    for (uint32_t i = 0; i < shot.m_nTotalPixel; ++i) n += shot.m_pBuffer[i].g > 128;
    return n;
  }
  // Wheel steps down over the size slider's track, which move it up without taking the focus
  // from OK.
  void WheelOnSizeSlider(int steps) {
    CSliderSprite* slider = Shown().m_pSizeSlider;
    const Point on = slider->ClientToTop(Point(60, CSliderSprite::kHeight / 2));
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, on) + " click --repeat " +
                        std::to_string(steps) + " --delay 30 5"));
  }

  CRenderWindowHooks m_SavedHooks;
  std::string m_strTitle;
  CBrushWindow* m_pWnd = nullptr;
  CPaintBrush m_brush;
};

TEST_F(BrushDlgGuiTest, TheSizeSliderGrowsTheDiscAndEnterTakesTheNewSize) {
  int before = 0, after = 0, shownSize = 0;
  Later([&] {
    before = DiscPixels("brush-before.png");
    WheelOnSizeSlider(8);
    Later([&] {
      after = DiscPixels("brush-after.png");
      shownSize = int(Shown().m_pSizeSlider->GetValue());
      Keys("Return");
    });
  });
  EXPECT_TRUE(m_brush.SetBrush(256, Point(-1, -1), false));
  EXPECT_GT(shownSize, 20);
  EXPECT_EQ(m_brush.m_nSize, shownSize);
  EXPECT_EQ(m_brush.m_Mask.m_nWidth, uint32_t(shownSize + 1));
  // The disc's area grows with the square of its size.
  EXPECT_GT(before, 200);
  EXPECT_GT(after, before * 2);
}

TEST_F(BrushDlgGuiTest, EscapeLeavesTheBrushAsItWas) {
  const std::vector<uint8_t> mask(m_brush.m_Mask.m_pBuffer, m_brush.m_Mask.m_pBuffer + m_brush.m_Mask.m_nBufferSize);
  Later([&] {
    WheelOnSizeSlider(5);
    Later([] { Keys("Escape"); });
  });
  EXPECT_FALSE(m_brush.SetBrush(256, Point(-1, -1), false));
  EXPECT_EQ(m_brush.m_nSize, 20);
  EXPECT_EQ(std::vector<uint8_t>(m_brush.m_Mask.m_pBuffer, m_brush.m_Mask.m_pBuffer + m_brush.m_Mask.m_nBufferSize),
            mask);
}

TEST_F(BrushDlgGuiTest, TheDialogOnTheScreen) {
  const char* out = std::getenv("VELMORA_BRUSHDIALOG_PNG");
  const std::string path = out ? std::string(out)
                               : (std::filesystem::path(::testing::TempDir()) / "brush-dialog.png").string();
  m_brush.m_nSize = 200;
  m_brush.m_nSoftness = 40;
  m_brush.m_nOpacity = 80;
  Rect shown;
  CTarnholtImage8 shot;
  Later([&] {
    shown = Shown().m_rectInParent;
    EXPECT_TRUE(Grab(Rect(shown.x - 30, shown.y - 30, shown.width + 60, shown.height + 60), path, &shot));
    Keys("Escape");
  });
  EXPECT_FALSE(m_brush.SetBrush(256, Point(-1, -1), false));
  EXPECT_EQ(shot.m_nWidth, uint32_t(shown.width + 60));
}
}  // namespace
