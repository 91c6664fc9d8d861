#pragma once
// What the mask page display tests share: a host that closes a page as the main window does,
// and a fixture that clicks on a mask page of the running program as the user would.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "MainTabFrame.h"
#include "MaskPage.h"
#include "MaskPageHost.h"
#include "StartUpTestSupport.h"

// The page's OnClose, out of the tab frame, freed and deleted; counts the pages closed.
class CTabFrameHost : public IMaskPageHost {
 public:
  explicit CTabFrameHost(CSMainTabFrame& frame) : m_Frame(frame) {}
  bool OnClosePage(CSTabPage* page) override {
    static_cast<CMaskPage*>(page)->OnClose();
    m_Frame.RemovePage(page);
    page->Free(true);
    delete page;
    ++m_nClosed;
    return true;
  }
  CSMainTabFrame& m_Frame;
  int m_nClosed = 0;
};

// Clicks through the X server on the page m_pPage of the running program (m_pWnd); pictures go
// to the folder VELMORA_MASK_PAGES_DOCS names, else the test's temporary folder.
class MaskPageDisplayTest : public StartUpTest {
 protected:
  // The ball in the sample photo, in its pixels.
  static constexpr double kBallX = 424, kBallY = 336;

  // The window under a title of its own, activated, so that the clicks reach it.
  void Activate(const char* titleWord) { ASSERT_TRUE(TakeKeyboard(std::string("Velmora ") + titleWord)); }
  // A click at the middle of a sprite, a panel item, or at a photo pixel of the page's view.
  void Click(CSprite& sprite) {
    const Rect r = sprite.ClientToTop(Rect(0, 0, sprite.m_rectInParent.width, sprite.m_rectInParent.height));
    ClickAt(Point(r.x + r.width / 2, r.y + r.height / 2));
  }
  void ClickItem(CPanelSprite& panel, unsigned int id) {
    const Rect r = panel.ClientToTop(panel.GetItem(id)->rect);
    ClickAt(Point(r.x + r.width / 2, r.y + r.height / 2));
  }
  void ClickPhoto(Point q) {
    const Point v = m_pPage->m_View.SrcToClient(q);
    ClickAt(m_pPage->m_View.ClientToTop(Rect(v.x, v.y, 1, 1)).GetPosition());
  }
  void ClickAt(Point top) {
    ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, top) + " click 1"));
    // Apart enough that no two clicks make a double click.
    Pause(std::chrono::milliseconds(400));
  }
  // An octagon of radius r round the ball, closed on its first corner.
  void Outline(double r) {
    std::vector<Point> corners;
    for (int i = 0; i < 8; ++i) {
      const double a = i * M_PI / 4;
      corners.emplace_back(int(kBallX + r * std::cos(a)), int(kBallY + r * std::sin(a)));
    }
    for (const Point& p : corners) ClickPhoto(p);
    ClickPhoto(corners.front());
  }
  static std::filesystem::path PictureFolder() {
    const char* out = std::getenv("VELMORA_MASK_PAGES_DOCS");
    return out ? std::filesystem::path(out) : std::filesystem::path(::testing::TempDir());
  }
  // A fixed while before the picture, which nothing checks: the page's outlines animate.
  void Picture(const char* name) {
    Pause(std::chrono::milliseconds(1500));
    RunTool("import -window root " + (PictureFolder() / name).string());
  }
  // The screen under a sprite alone.
  void PictureOf(const CSprite& sprite, const char* name) {
    const Rect r = sprite.ClientToTop(Rect(0, 0, sprite.m_rectInParent.width, sprite.m_rectInParent.height));
    std::string at = ScreenPoint(m_pWnd, r.GetTopLeft());
    at[at.find(' ')] = '+';
    RunTool("import -window root -crop " + std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + at +
            " +repage " + (PictureFolder() / name).string());
  }
  uint16_t Alpha(Point q) const { return m_pPage->m_Doc.m_Image.GetPixel(uint32_t(q.x), uint32_t(q.y)).a; }

  CMaskPage* m_pPage = nullptr;
};
