// Edit pages in the running program on a real display: two photos in two pages, a tab switch
// that swaps the hidden page's document out and back, and the question when a changed page is
// closed; the keys the page registers, typed with the X test tools.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <utility>

#include "FreePaintTool.h"
#include "GlobalData.h"
#include "SEditPage.h"
#include "SMessageDlg.h"
#include "StartUpTestSupport.h"
#include "ToolManagement.h"
#include "support/EditPageHarness.h"
#include "support/SamplePageTest.h"

namespace {

TEST_F(StartUpTest, TwoPhotosSwapAsTheTabsSwitchAndAChangedPageAsksBeforeItCloses) {
  const std::string sample = m_program + "/samples/sample.jpg";
  ASSERT_TRUE(Start(10, sample, true));
  ASSERT_TRUE(LogHas("Tools Init OK"));
  CSMainTabFrame& frame = m_pWnd->m_TabFrame;
  // The same photo under another name opens a page of its own.
  const std::string copy = m_program + "/samples/Sample.jpg";
  fs::copy_file(sample, copy);
  m_pWnd->DevelopFile(Utf8ToWide(copy).c_str(), 0, nullptr, 0);
  std::vector<CSEditPage*> pages = m_pWnd->EditPages();
  ASSERT_EQ(pages.size(), 2u);
  CSEditPage* first = pages[0];
  CSEditPage* second = pages[1];
  ASSERT_EQ(frame.GetCurPage(), second);
  ASSERT_TRUE(Pump([&] { return second->m_View.m_BmpView.m_pBuffer != nullptr; }));

  // The hidden page keeps only its history once its swap file is written; showing it brings
  // its layers back.
  ASSERT_TRUE(Pump([&] { return !first->IsSwapWriting(); }));
  EXPECT_EQ(first->m_Doc.GetLayerCount(), 0);
  EXPECT_EQ(second->m_Doc.GetLayerCount(), 1);
  ASSERT_TRUE(frame.SetCurPage(first, false));
  EXPECT_TRUE(Pump([&] { return first->m_Doc.GetLayerCount() == 1; }));
  ASSERT_TRUE(Pump([&] { return !second->IsSwapWriting(); }));
  EXPECT_EQ(second->m_Doc.GetLayerCount(), 0);
  ASSERT_TRUE(Pump([&] { return first->m_View.m_BmpView.m_pBuffer != nullptr; }));
  // A look at the page as the user sees it, kept when VELMORA_SCREENSHOT names a file.
  if (const char* shot = std::getenv("VELMORA_SCREENSHOT")) {
    Pause(std::chrono::milliseconds(1500));
    RunTool(std::string("import -window root ") + shot);
  }

  // A change, then closing: the question comes, and No closes the page.
  ASSERT_TRUE(EditFirstPixel(first, CPixel16(0, 0, 0, 65535)));
  std::vector<std::wstring> asked;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon, MessageButtons, bool) {
    asked.push_back(text);
    return CDialogSprite::kIdNo;
  };
  EXPECT_TRUE(m_pWnd->OnClosePage(first));
  // It names the photo it asks about: the two pages' photos differ only in a capital.
  EXPECT_EQ(asked, std::vector<std::wstring>{CSEditPage::CloseQuestion(L"sample.jpg")});
  EXPECT_EQ(m_pWnd->EditPages(), std::vector<CSEditPage*>{second});

  // The unchanged page closes without a question.
  asked.clear();
  EXPECT_TRUE(m_pWnd->OnClosePage(second));
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(m_pWnd->EditPages().empty());
}

// ---- Keys typed with the X test tools

class EditPageKeysTest : public SamplePageTest {
 protected:
  // A screen point of the photo, as fractions of the canvas.
  std::string Photo(CSEditPage* page, double fx, double fy) {
    const Size canvas = page->m_Doc.m_sizeCavas;
    const Point image(int(canvas.width * fx), int(canvas.height * fy));
    return ScreenPoint(m_pWnd, page->m_View.ClientToTop(page->m_View.ImageToClient(image)));
  }
  static void Settle() { Pause(std::chrono::milliseconds(200)); }
};

TEST_F(EditPageKeysTest, DeleteShownOnTheSelectionMenuDeletesTheSelectionWhereverTheFocusIs) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  ASSERT_TRUE(TakeKeyboard("Velmora delete"));
  // The pointer rests on the adjustment column, as after choosing from its menus.
  const Rect column = page->m_AdjustPage.ClientToTop(Rect(0, 0, 100, 100));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + ScreenPoint(m_pWnd, Point(column.x + 60, column.y + 400))));
  ASSERT_TRUE(RunTool("xdotool key ctrl+a"));
  ASSERT_TRUE(Pump([&] { return page->m_Doc.GetCurSelection() && page->m_Doc.GetCurSelection()->m_pBuffer; }));
  ASSERT_NE(m_pWnd->GetFocus(), &page->m_View);
  const size_t steps = page->m_History.m_rgSteps.size();
  Settle();
  // A base layer is filled: the colour picker asks with what (its loop runs the timer), and
  // Return takes its colour, pressed until the picker has gone: a slow build's picker may come
  // after any fixed wait, or not have the keyboard yet at the first press.
  bool asked = false;
  std::function<void()> answer = [&] {
    if (!m_pWnd->GetPopups().empty()) {
      asked = true;
      RunTool("xdotool key Return");
    } else if (asked) {
      return;
    }
    m_pWnd->CallAfterDelay(500, answer);
  };
  m_pWnd->CallAfterDelay(500, answer);
  ASSERT_TRUE(RunTool("xdotool key Delete"));
  ASSERT_TRUE(Pump([&] { return page->m_History.m_rgSteps.size() == steps + 1; }));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(m_pWnd->GetPopups().empty());
  const Size canvas = page->m_Doc.m_sizeCavas;
  const CTarnholtImage16* image = page->m_Doc.GetCurImage();
  const CPixel16 a = image->GetPixel(3, 3), b = image->GetPixel(uint32_t(canvas.width / 2), uint32_t(canvas.height / 2));
  EXPECT_EQ(std::make_tuple(a.r, a.g, a.b), std::make_tuple(b.r, b.g, b.b));
}

TEST_F(EditPageKeysTest, UndoAndRedoReachThePageWhileTheBrushIsActiveButNotInTheMiddleOfAStroke) {
  ChooseRedBrush();
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  ASSERT_TRUE(TakeKeyboard("Velmora undo"));
  CFreePaintTool& tool = g_Tools.m_FreePaintTool;
  page->m_ToolPage.SelectTool(&tool);
  const Size canvas = page->m_Doc.m_sizeCavas;
  const auto red = [&] {
    const CPixel16 p =
        page->m_Doc.GetCurImage()->GetPixel(uint32_t(canvas.width * 0.4), uint32_t(canvas.height * 0.4));
    return p.r > 50000 && p.g < 10000;
  };
  ASSERT_FALSE(red());
  const size_t steps = page->m_History.m_rgSteps.size();
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + Photo(page, 0.3, 0.4)));
  Settle();
  ASSERT_TRUE(RunTool("xdotool mousedown 1"));
  ASSERT_TRUE(Pump([&] { return tool.m_bPainting; }));
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + Photo(page, 0.5, 0.4)));
  Settle();
  // In the middle of the stroke the keys wait.
  ASSERT_TRUE(RunTool("xdotool key ctrl+z"));
  Settle();
  EXPECT_TRUE(tool.m_bPainting);
  ASSERT_TRUE(RunTool("xdotool mouseup 1"));
  ASSERT_TRUE(Pump([&] { return !tool.m_bPainting; }));
  ASSERT_EQ(page->m_History.m_rgSteps.size(), steps + 1);
  ASSERT_TRUE(red());

  ASSERT_TRUE(RunTool("xdotool key ctrl+z"));
  ASSERT_TRUE(Pump([&] { return !red(); }));
  EXPECT_EQ(page->m_History.m_nCurStep, int(steps) - 1);
  EXPECT_EQ(page->m_View.GetObject(), &tool);
  ASSERT_TRUE(RunTool("xdotool key ctrl+y"));
  ASSERT_TRUE(Pump([&] { return red(); }));
  EXPECT_EQ(page->m_View.GetObject(), &tool);
  // The brush paints on from the restored pixels.
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " + Photo(page, 0.3, 0.6) + " click 1"));
  ASSERT_TRUE(Pump([&] { return page->m_History.m_rgSteps.size() == steps + 2; }));
  page->m_ToolPage.SelectTool(nullptr);
}
// Over a photo of fine black and white stripes, nothing of the photo reads through a box or a
// menu: across its body, away from its own text, icon and buttons, a pixel is the same as the
// one half a stripe period on, where the photo behind is the other colour.
class EditPageStripesTest : public EditPageKeysTest {
 protected:
  // The largest difference between pixels 4 apart along the rows of area of the picture, away
  // from the rectangles left out.
  static int SeenThrough(const CTarnholtImage8& shot, Rect area, const std::vector<Rect>& leftOut) {
    int most = 0;
    for (int y = area.y; y < area.GetBottom(); ++y) {
      for (int x = area.x; x + 4 < area.GetRight(); ++x) {
        if (std::any_of(leftOut.begin(), leftOut.end(), [&](const Rect& r) {
              return r.Contains(Point(x, y)) || r.Contains(Point(x + 4, y));
            })) {
          continue;
        }
        const CPixel8 a = shot.GetPixel(uint32_t(x), uint32_t(y)), b = shot.GetPixel(uint32_t(x + 4), uint32_t(y));
        most = std::max({most, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      }
    }
    return most;
  }
  // Whether the grab shows the bare photo at a point, not yet what is drawn over it.
  static bool ShowsStripes(const CTarnholtImage8& shot, Point at) {
    int lo = 255, hi = 0;
    for (int x = at.x; x < at.x + 12 && x < int(shot.m_nWidth); ++x) {
      const int g = shot.GetPixel(uint32_t(x), uint32_t(at.y)).GetGray2();
      lo = std::min(lo, g);
      hi = std::max(hi, g);
    }
    return hi - lo > 128;
  }
  CSEditPage* OpenStripes() {
    const std::string stripes = m_root + "/stripes.png";
    if (!RunTool("convert -size 8x8 xc:white -fill black -draw 'rectangle 0,0 3,7' -write mpr:tile +delete "
                 "-size 1800x1200 tile:mpr:tile " + stripes) ||
        !Start(10, stripes, true) || !LogHas("Tools Init OK")) {
      return nullptr;
    }
    const std::vector<CSEditPage*> pages = m_pWnd->EditPages();
    if (pages.size() != 1 || !Pump([&] { return pages[0]->m_View.m_BmpView.m_pBuffer != nullptr; })) return nullptr;
    return RunTool("xdotool mousemove --sync 5 900") ? pages[0] : nullptr;
  }
};

TEST_F(EditPageStripesTest, NothingOfThePhotoReadsThroughABoxOrAMenu) {
  CSEditPage* page = OpenStripes();
  ASSERT_TRUE(page);
  ASSERT_TRUE(TakeKeyboard("Velmora stripes"));
  const std::string path = m_root + "/shot.png";
  int box = -1;
  bool overPhoto = false;
  CScreenSettle settle;
  CTarnholtImage8 shot;
  When(
      m_pWnd,
      [&] {
        auto* dialog = m_pWnd->GetPopups().empty() ? nullptr : dynamic_cast<CDialogSprite*>(m_pWnd->GetPopups().back());
        if (!dialog || dialog->m_nAlpha < 255) return false;
        const Rect r = dialog->m_rectInParent;
        if (!settle.Grab(ScreenGeometry(m_pWnd, r), path, &shot) || ShowsStripes(shot, Point(r.width - 24, 36))) {
          return false;
        }
        overPhoto = page->m_View.ClientToTop(Rect(Point(0, 0), page->m_View.m_rectInParent.GetSize())).Contains(r);
        const auto* text = dialog->GetCtrlInfo(1010);
        const int w = r.width, h = r.height;
        // The title band and the button band, the icon and the text.
        box = SeenThrough(shot, Rect(8, 34, w - 16, h - 34 - 32),
                          {Rect(8, 38, 70, 70), text ? text->rect : Rect()});
        return true;
      },
      [&] { RunTool("xdotool key n"); });
  EXPECT_EQ(
      TarnholtMessageBox(CSEditPage::CloseQuestion(page->GetName()), MessageIcon::Question, MessageButtons::YesNo),
      CDialogSprite::kIdNo);
  EXPECT_TRUE(overPhoto);
  EXPECT_GE(box, 0) << "no box seen";
  EXPECT_LE(box, 3);

  // The column's menu, popped up over the photo with a click.
  CSAdjustPage& adjust = page->m_AdjustPage;
  const Rect button = adjust.m_Panel.ClientToTop(adjust.m_Panel.GetItem(CSAdjustPage::kMainMenuButton)->rect);
  ASSERT_TRUE(RunTool("xdotool mousemove --sync " +
                      ScreenPoint(m_pWnd, Point(button.x + button.width / 2, button.y + button.height / 2))));
  Settle();
  ASSERT_TRUE(RunTool("xdotool click 1"));
  CSMenu& menu = adjust.m_EditMenu;
  ASSERT_TRUE(Pump([&] { return !m_pWnd->GetPopups().empty() && m_pWnd->GetPopups().back() == &menu; }));
  // The icon column, the texts and the arrows left out: the band between them.
  const int width = menu.m_rcShow.width;
  int from = 0, to = width - 2;
  for (size_t i = 0; i < menu.GetItemCount(); ++i) {
    const SPRITE_MENU_ITEM* item = menu.GetItem(int(i));
    if (item && item->bmpText.m_pBuffer) from = std::max(from, menu.m_nIconWidth + 8 + int(item->bmpText.m_nWidth) + 2);
    if (item && item->bmpEnd.m_pBuffer) to = std::min(to, width - int(item->bmpEnd.m_nWidth) - 6);
  }
  ASSERT_LT(from + 12, to) << "no room between the texts and the arrows";
  Rect shown;
  CScreenSettle menuSettle;
  ASSERT_TRUE(Pump([&] {
    shown = menu.ClientToTop(menu.m_rcShow);
    return menu.GetPhase() == 0 && menuSettle.Grab(ScreenGeometry(m_pWnd, shown), path, &shot) &&
           !ShowsStripes(shot, Point(from, shown.height / 2));
  }));
  EXPECT_LE(SeenThrough(shot, Rect(from, 2, to - from, shown.height - 4), {}), 3);
  RunTool("xdotool key Escape");
}

TEST_F(EditPageKeysTest, AQuestionOverThePhotoIsAnsweredWithNYAndEscape) {
  CSEditPage* page = OpenSample();
  ASSERT_TRUE(page);
  ASSERT_TRUE(TakeKeyboard("Velmora question"));
  // Over the ball, the photo's brightest part (VELMORA_MESSAGEBOX_PHOTO_PNG names the picture).
  // Escape closes the question as it closes every other box: No.
  for (const auto& [key, answer] : {std::pair{"n", CDialogSprite::kIdNo}, std::pair{"Escape", CDialogSprite::kIdNo},
                                    std::pair{"y", CDialogSprite::kIdYes}}) {
    m_pWnd->CallAfterDelay(1200, [&, key = std::string(key)] {
      if (const char* shot = std::getenv("VELMORA_MESSAGEBOX_PHOTO_PNG"); shot && key == "y" && !m_pWnd->GetPopups().empty()) {
        const Rect box = m_pWnd->GetPopups().back()->m_rectInParent;
        SaveScreenRegion(m_pWnd, Rect(box.x - 60, box.y - 60, box.width + 120, box.height + 120), shot);
      }
      RunTool("xdotool key " + key);
    });
    EXPECT_EQ(
        TarnholtMessageBox(CSEditPage::CloseQuestion(page->GetName()), MessageIcon::Question, MessageButtons::YesNo),
        answer)
        << key;
  }
}
}  // namespace
