// The root frame on a real display under a window manager: a drag on the title moves the
// window, the maximise and full-screen buttons switch the window. The empty frame's picture
// is written to VELMORA_FRAME_PNG when that is set.
#include "Frame.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <wx/display.h>

#include "Application.h"
#include "GuiTestSupport.h"
#include "RenderWindowHooks.h"
#include "WideString.h"
#include "WindowManager.h"

namespace {
using namespace std::chrono_literals;

class RootFrameGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Wm.Start());
    m_SavedHooks = RenderWindowHooks();
    InstallApplicationHooks();
    RenderWindowHooks().InitApp = [](const wchar_t* skin) {
      return g_App.Init(skin, Utf8ToWide(ProgramDir()).c_str());
    };
    const std::string title = "Velmora frame " + std::to_string(getpid());
    m_pWnd = new CTestMainWindow(wxString(title));
    ASSERT_TRUE(m_pWnd->Create());
    m_pWnd->Show();
    ASSERT_TRUE(m_pWnd->OnInitDialog());
    m_pWnd->SetReady(true);
    ASSERT_TRUE(RunTool("xdotool search --sync --limit 1 --name '^" + title + "$' windowactivate --sync"));
    // The toolkit's activation usually follows at once and lets the pointer's events flow, but
    // on a loaded machine it once came after the pump's limit: it is waited for, not required.
    // What the tests need is the window manager's state, the restored size.
    Pump([this] { return m_pWnd->IsActivatedWindow(); });
    Restore();
  }
  void TearDown() override {
    if (m_pWnd) {
      m_pWnd->Close(true);
      Pump([] { return wxTopLevelWindows.IsEmpty(); });
    }
    RenderWindowHooks() = m_SavedHooks;
  }
  CFrame& Frame() { return *static_cast<CFrame*>(m_pWnd->GetFrameSprite()); }
  // The window has the size, and the canvas and the frame have followed its client area (a
  // window manager may keep a border around a window without decorations).
  bool Settled(wxSize size) {
    const wxSize client = m_pWnd->GetClientSize();
    return m_pWnd->GetScreenRect().GetSize() == size && m_pWnd->GetLogicalSize() == Size(client.x, client.y) &&
           FrameRect().GetSize() == Size(client.x, client.y);
  }
  // The render thread moves the frame with the window, under the render lock.
  Rect FrameRect() {
    CRenderLock lock(m_pWnd);
    return Frame().m_rectInParent;
  }
  void Restore() {
    m_pWnd->Maximize(false);
    ASSERT_TRUE(Pump([this] { return Settled(wxSize(CRenderWindow::kRestoredWidth, CRenderWindow::kRestoredHeight)); }))
        << Describe();
  }
  std::string Describe() {
    const wxRect r = m_pWnd->GetScreenRect();
    return "window " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height) + ", canvas " + std::to_string(m_pWnd->GetLogicalSize().width) + "x" +
           std::to_string(m_pWnd->GetLogicalSize().height) + ", frame " + std::to_string(FrameRect().width) + "x" +
           std::to_string(FrameRect().height);
  }
  // A click on a point of the frame, the pointer then taken away so that the next click is no
  // double-click.
  void Click(Point at) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, at) + " click 1"));
    Pause(100ms);
    ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
    Pause(400ms);
  }
  // The middle of the button that many buttons from the right.
  Point ButtonCentre(int fromRight) {
    return Point(FrameRect().width - fromRight * CFrame::kButtonSide + 12, 12);
  }

  CWindowManager m_Wm;
  CRenderWindowHooks m_SavedHooks;
  CTestMainWindow* m_pWnd = nullptr;
};

TEST_F(RootFrameGuiTest, A50PixelDragOnTheTitleMovesTheWindow) {
  const wxRect before = m_pWnd->GetScreenRect();
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, Point(400, 10))));
  ASSERT_TRUE(Pump([this] { return Frame().m_nHitZone == CFrame::kZoneTitle; }));
  ASSERT_TRUE(RunTool("xdotool mousedown 1"));
  ASSERT_TRUE(Pump([this] { return Frame().m_bTracking; }));
  ASSERT_TRUE(RunTool("xdotool mousemove_relative --sync 25 0"));
  // The window manager has the drag from the first step on.
  ASSERT_TRUE(Pump([this] { return !Frame().m_bTracking; }));
  Pause(100ms);
  ASSERT_TRUE(RunTool("xdotool mousemove_relative --sync 25 0"));
  Pause(100ms);
  ASSERT_TRUE(RunTool("xdotool mouseup 1"));
  EXPECT_TRUE(Pump([&] { return m_pWnd->GetScreenRect().x == before.x + 50; }))
      << m_pWnd->GetScreenRect().x << " from " << before.x;
  EXPECT_EQ(m_pWnd->GetScreenRect().y, before.y);
  EXPECT_EQ(m_pWnd->GetScreenRect().GetSize(), before.GetSize());
}

TEST_F(RootFrameGuiTest, TheMaximiseAndFullScreenButtonsSwitchTheWindow) {
  const wxRect area = wxDisplay(m_pWnd).GetClientArea();
  const wxRect screen = wxDisplay(m_pWnd).GetGeometry();
  const int restored = CRenderWindow::kRestoredWidth;

  Click(ButtonCentre(3));
  ASSERT_TRUE(Pump([&] { return m_pWnd->IsMaximized() && Settled(area.GetSize()); }));
  EXPECT_EQ(m_pWnd->GetScreenRect().GetSize(), area.GetSize());
  Click(ButtonCentre(3));
  ASSERT_TRUE(Pump([&] { return !m_pWnd->IsMaximized() && Settled(wxSize(restored, CRenderWindow::kRestoredHeight)); }));

  Click(ButtonCentre(2));
  ASSERT_TRUE(Pump([&] { return m_pWnd->IsFullScreen() && Settled(screen.GetSize()); })) << Describe();
  EXPECT_TRUE(m_pWnd->wxFrame::IsFullScreen());
  {
    CRenderLock lock(m_pWnd);
    EXPECT_EQ(Frame().m_btnFullScreen.m_rectInParent, Rect(Frame().m_rectInParent.width - 25, 0, 25, 25));
  }
  for (const CSButton* b : {&Frame().m_btnClose, &Frame().m_btnMaximize, &Frame().m_btnMinimize}) {
    EXPECT_FALSE(b->IsVisible(false));
  }
  Click(ButtonCentre(1));
  ASSERT_TRUE(Pump([&] { return !m_pWnd->IsFullScreen() && Settled(wxSize(restored, CRenderWindow::kRestoredHeight)); }));
  EXPECT_FALSE(m_pWnd->wxFrame::IsFullScreen());
  EXPECT_TRUE(Frame().m_btnClose.IsVisible(false));
}

// Where the main window's pages go: a rounded panel, as pages draw themselves.
class CPageStandIn : public CSprite {
 public:
  bool RenderBaseLayer(unsigned int) override {
    if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
    g_App.m_ImageRes.ExpandImage(&m_BmpBase, &g_App.m_ImageRes.m_imgRoundFrame, 0, 0);
    UpdateRectangle(Rect(), true);
    return true;
  }
};

TEST_F(RootFrameGuiTest, TheFrameIsOnTheScreen) {
  const char* out = std::getenv("VELMORA_FRAME_PNG");
  const std::filesystem::path path = out ? std::filesystem::path(out)
                                         : std::filesystem::path(::testing::TempDir()) / "root-frame.png";
  // The frame leaves the area below its title strip to its children.
  // On the heap, as every sprite the render thread may be drawing: deleting it takes it out of
  // the frame first.
  auto page = std::make_unique<CPageStandIn>();
  const Size client = m_pWnd->GetLogicalSize();
  {
    CRenderLock lock(m_pWnd);
    ASSERT_TRUE(page->Create(&Frame(), nullptr, 0, Rect(8, 32, client.width - 16, client.height - 40), 1));
    Frame().m_rgpChild.push_back(page.get());
  }
  ASSERT_TRUE(RunTool("xdotool mousemove --sync 5 900"));
  // The border and the title strip are the frame sprite's own pixels: the screen is grabbed
  // until it shows them (the frame drawn and on the screen), or the wait's limit.
  const wxRect r(m_pWnd->ClientToScreen(wxPoint(0, 0)), m_pWnd->GetClientSize());
  const Point points[] = {Point(3, 300), Point(r.width - 3, 300), Point(40, 12), Point(400, 3), Point(500, r.height - 2)};
  CTarnholtImage8 shot;
  std::vector<std::pair<CPixel8, CPixel8>> seen;  // screen, canvas
  Pump([&] {
    seen.clear();
    if (!RunTool("import -window root -crop " + std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
                 std::to_string(r.x) + "+" + std::to_string(r.y) + " +repage " + path.string()) ||
        !shot.LoadFile(path.wstring().c_str()) || shot.m_nWidth != uint32_t(r.width)) {
      return false;
    }
    CSpriteLock lock(&Frame());
    const CTarnholtImage8& canvas = Frame().m_BmpBase;
    if (!canvas.m_pBuffer) return false;
    bool same = true;
    for (const Point p : points) {
      const CPixel8 a = shot.GetPixel(uint32_t(p.x), uint32_t(p.y)), b = canvas.GetPixel(uint32_t(p.x), uint32_t(p.y));
      seen.emplace_back(CPixel8(a.r, a.g, a.b, 255), CPixel8(b.r, b.g, b.b, 255));
      same = same && seen.back().first == seen.back().second;
    }
    return same;
  });
  ASSERT_EQ(shot.m_nWidth, uint32_t(r.width));
  ASSERT_EQ(seen.size(), std::size(points));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, seen[i].second) << points[i].x << "," << points[i].y;
  }
}
}  // namespace
