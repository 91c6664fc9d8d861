// The two extraction pages in the running program on a real display, on the sample photo: on
// the keep/drop page a keep and a drop outline clicked round the ball start the matting and
// Space runs it in full; on the chroma-key page the picker and a click on the backdrop key
// it (a picture of the page and one of its settings panel). On a 24-megapixel photo, Ctrl+Z
// and Ctrl+Y while the automatic run computes, and a stroke drawn while the stroke mode still
// prepares or right after clicking Drop; leaving the re-matte brush for free paint. Each page
// opens with its first tool, the keep/drop page taking the first outline, the chroma-key page
// the first pick.
// VELMORA_MASK_PAGES_DOCS names the folder the docs/ pictures are written to.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <vector>

#include <wx/utils.h>

#include "AlgorithmThread.h"
#include "BlueMaskPage.h"
#include "DialogSprite.h"
#include "InOutMaskPage.h"
#include "MaskPageGuiSupport.h"
#include "MaskDesatTool.h"
#include "MaskPageHost.h"
#include "MattingAccelerator.h"

namespace {

bool Cancelled(void*) { return false; }

class MaskExtractionTest : public MaskPageDisplayTest {
 protected:
  // The page, named by its text, on the sample photo in the running program, or on the
  // sample scaled up by scale in both directions.
  template <class Page>
  void Open(Page*& page, const wchar_t* name, const char* titleWord, int scale = 1) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    CTarnholtImage16 picture;
    ASSERT_NO_FATAL_FAILURE(ScaledSample(scale, &picture));
    page = new Page(Str(name));
    ASSERT_TRUE(page->PreCreate(&picture, &Cancelled));
    ASSERT_GE(m_pWnd->m_TabFrame.AddPage(page), 0);
    ASSERT_TRUE(m_pWnd->m_TabFrame.SetCurPage(page, true));
    m_pPage = page;
    // The loop also takes the new title to the X server.
    ASSERT_TRUE(Pump([&] { return page->m_View.m_imgView.m_pBuffer != nullptr; }));
    Activate(titleWord);
  }
  // The running program, its pages closed through the test's host.
  void StartProgram() {
    ASSERT_TRUE(Start(0));
    ASSERT_TRUE(LogHas("Tools Init OK"));
    m_pHost = std::make_unique<CTabFrameHost>(m_pWnd->m_TabFrame);
    m_pPrevious = MaskPageHost();
    SetMaskPageHost(m_pHost.get());
  }
  // The sample photo scaled up by scale in both directions.
  void ScaledSample(int scale, CTarnholtImage16* picture) {
    CTarnholtImage8 photo;
    ASSERT_TRUE(photo.LoadFile(Utf8ToWide(m_program + "/samples/sample.jpg").c_str()));
    CTarnholtImage16 sample;
    ASSERT_TRUE(sample.From8Bit(&photo, 1));
    ASSERT_TRUE(picture->Create(sample.m_nWidth * uint32_t(scale), sample.m_nHeight * uint32_t(scale)));
    for (uint32_t y = 0; y < picture->m_nHeight; ++y) {
      const CPixel16* from = sample.GetBuffer(0, y / uint32_t(scale));
      CPixel16* to = picture->GetBuffer(0, y);
      for (uint32_t x = 0; x < picture->m_nWidth; ++x) to[x] = from[x / uint32_t(scale)];
    }
    m_nScale = scale;
  }
  void TearDown() override {
    ReleaseMatting();
    // A page with a matte asks before it goes, as at the program's end; the test lets it go.
    RenderWindowHooks().MessageBox = [](const std::wstring&, MessageIcon, MessageButtons, bool) {
      return int(CDialogSprite::kIdYes);
    };
    if (m_pPage) m_pHost->OnClosePage(m_pPage);
    if (m_pHost) SetMaskPageHost(m_pPrevious);
    StartUpTest::TearDown();
    // Only once the program and its threads are gone: a job starting meanwhile calls the hook.
    CAlgorithmThread::s_fnBeforeJobForTest = nullptr;
  }

  // An octagon of radius r round the ball, in the sample's pixels, on the scaled photo.
  void ScaledOutline(double r) {
    std::vector<Point> corners;
    for (int i = 0; i < 8; ++i) {
      const double a = i * M_PI / 4;
      corners.emplace_back(int((kBallX + r * std::cos(a)) * m_nScale), int((kBallY + r * std::sin(a)) * m_nScale));
    }
    for (const Point& p : corners) ClickPhoto(p);
    ClickPhoto(corners.front());
  }
  bool Holds(size_t channel) const { return HasPixels(m_pPage->m_Doc.m_rgpChannels[channel].get()); }
  // The mask still the photo's own: every pixel opaque.
  bool Untouched() const {
    const CTarnholtImage16& image = m_pPage->m_Doc.m_Image;
    return std::all_of(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel,
                       [](const CPixel16& p) { return p.a == 65535; });
  }
  // The screen's pixel over a photo pixel of the page's view, from grabs in the test's temporary
  // folder until it shows what shows says (or the wait's limit).
  CPixel8 ScreenOver(Point q, const char* name, const std::function<bool(CPixel8)>& shows) {
    CPixel8 pixel(0, 0, 0, 0);
    Pump([&] { return shows(pixel = GrabOver(q, name)); });
    return pixel;
  }
  CPixel8 GrabOver(Point q, const char* name) {
    const Rect r = m_pPage->m_View.ClientToTop(
        Rect(0, 0, m_pPage->m_View.m_rectInParent.width, m_pPage->m_View.m_rectInParent.height));
    std::string at = ScreenPoint(m_pWnd, r.GetTopLeft());
    at[at.find(' ')] = '+';
    const std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
    CTarnholtImage8 shot;
    if (!RunTool("import -window root -crop " + std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + at +
                 " +repage " + path) ||
        !shot.LoadFile(Utf8ToWide(path).c_str())) {
      return CPixel8(0, 0, 0, 0);
    }
    const Point v = m_pPage->m_View.SrcToClient(q);
    return shot.GetPixel(uint32_t(v.x), uint32_t(v.y));
  }

  // The page of mode (0 chroma key, 1 outlines, 2 strokes) opened as the edit page's Cut out
  // and the album's Extract open it, on the sample scaled by scale.
  template <class Page>
  void OpenAsTheProgramDoes(Page*& page, int mode, const char* titleWord, int scale = 1) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    Activate(titleWord);
    CTarnholtImage16 picture;
    ASSERT_NO_FATAL_FAILURE(ScaledSample(scale, &picture));
    ASSERT_TRUE(m_pWnd->MaskImage(&picture, mode, &Cancelled, nullptr));
    page = dynamic_cast<Page*>(m_pWnd->m_TabFrame.GetCurPage());
    ASSERT_TRUE(page);
    m_pPage = page;
    ASSERT_TRUE(Pump([&] { return page->m_View.m_imgView.m_pBuffer != nullptr; }));
  }
  std::wstring Status() const { return m_pPage->m_txtStatus.GetText(); }
  // The keep/drop page on the sample scaled up seven times (over 24 megapixels), a keep and a
  // drop outline clicked round the ball: the second one's closing click starts the automatic
  // run, and its step is there (on many idle cores the run is over in a few tenths of a second).
  // Matting runs wait on the algorithm thread until ReleaseMatting: a test that acts while the
  // run computes does not race its end.
  void HoldMatting() {
    std::shared_future<void> released = m_matting.get_future().share();
    CAlgorithmThread::s_fnBeforeJobForTest = [released](CAlgorithm* job) {
      if (dynamic_cast<CMattingAccelerator*>(job)) released.wait();
    };
  }
  void ReleaseMatting() {
    if (!m_bMattingReleased) m_matting.set_value();
    m_bMattingReleased = true;
  }
  // The automatic run after the drop outline, held until ReleaseMatting.
  void OpenWithTheAutomaticRunStarted(CInOutMaskPage*& page, const char* titleWord) {
    HoldMatting();
    Open(page, L"pageInout", titleWord, 7);
    ASSERT_TRUE(m_pPage);
    ASSERT_GE(uint64_t(page->m_Doc.m_Image.m_nWidth) * page->m_Doc.m_Image.m_nHeight, 24000000u);
    ScaledOutline(95);
    ASSERT_TRUE(Pump([&] { return Holds(0); }, std::chrono::seconds(60)));
    ClickItem(page->m_ParamPage.m_Panel, CInOutParamPage::kDropOutlineID);
    ScaledOutline(200);
    ASSERT_TRUE(Pump([&] { return page->m_History.GetTotalStep() == 3; }, std::chrono::seconds(60)));
  }

  std::unique_ptr<CTabFrameHost> m_pHost;
  IMaskPageHost* m_pPrevious = nullptr;
  std::promise<void> m_matting;
  bool m_bMattingReleased = false;
  int m_nScale = 1;
};

TEST_F(MaskExtractionTest, KeepAndDropOutlinesClickedRoundTheBallCutItOut) {
  CInOutMaskPage* page = nullptr;
  Open(page, L"pageInout", "keep drop");
  ASSERT_TRUE(m_pPage);
  CInOutParamPage& panel = page->m_ParamPage;
  // The page opens with the keep outline tool.
  ASSERT_EQ(page->m_View.m_pTool, &panel.m_InPolygon);
  Outline(95);
  ASSERT_TRUE(Pump([&] { return page->m_Doc.m_rgpChannels[0]->m_pBuffer != nullptr; }));
  ClickItem(panel.m_Panel, CInOutParamPage::kDropOutlineID);
  ASSERT_EQ(page->m_View.m_pTool, &panel.m_OutPolygon);
  Outline(200);
  // The second outline starts an automatic run; Space then runs in full.
  ASSERT_TRUE(Pump([&] { return page->m_History.GetTotalStep() == 4; }, std::chrono::seconds(60)));
  // The automatic run's matte under both outlines, the panel's tools all usable.
  EXPECT_TRUE(panel.m_Display.m_bShowKeepOutline && panel.m_Display.m_bShowBoundaryOutline);
  EXPECT_TRUE(panel.m_Panel.GetItem(CInOutParamPage::kStrokeInID)->bEnabled);
  Picture("mask-keepdrop-panel.png");
  ASSERT_TRUE(RunTool("xdotool key --clearmodifiers space"));
  ASSERT_TRUE(Pump([&] { return page->m_History.GetTotalStep() == 1; }, std::chrono::seconds(60)));
  EXPECT_EQ(page->m_View.m_pTool, nullptr);
  EXPECT_GT(Alpha(Point(int(kBallX), int(kBallY))), 60000);
  EXPECT_LT(Alpha(Point(30, 30)), 2000);
  EXPECT_TRUE(page->m_btnReturn.m_bEnable);
  Picture("mask-keepdrop-page.png");
}

// The keep outline dragged round the ball, as one draws it in other editors: the release closes
// it and the ball is inside the keep area, the photo's corner outside.
TEST_F(MaskExtractionTest, AKeepOutlineDraggedRoundTheBallClosesOnRelease) {
  CInOutMaskPage* page = nullptr;
  Open(page, L"pageInout", "drag outline");
  ASSERT_TRUE(m_pPage);
  ASSERT_EQ(page->m_View.m_pTool, &page->m_ParamPage.m_InPolygon);
  const auto onPhoto = [&](double a) {
    const Point q(int(kBallX + 110 * std::cos(a)), int(kBallY + 110 * std::sin(a)));
    const Point v = page->m_View.SrcToClient(q);
    return ScreenPoint(m_pWnd, page->m_View.ClientToTop(Rect(v.x, v.y, 1, 1)).GetPosition());
  };
  // From an X client of its own, taken as the moves come, and with the whole drag queued behind
  // a busy interface thread (a big photo's work): the outline keeps the moves either way.
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "behind a busy thread" : "as they come");
    std::string drag = "xdotool mousemove --sync " + onPhoto(0) + " mousedown 1";
    for (int step = 1; step <= 36; ++step) drag += " mousemove --sync " + onPhoto(step * M_PI / 18) + " sleep 0.02";
    const std::filesystem::path done = std::filesystem::path(::testing::TempDir()) / "drag-done";
    std::filesystem::remove(done);
    ASSERT_TRUE(RunTool("(" + drag + " mouseup 1; touch '" + done.string() + "') &"));
    while (busy && !std::filesystem::exists(done)) wxMilliSleep(20);
    ASSERT_TRUE(Pump([&] { return Holds(0); })) << "the drag left no outline";
    const CChannel8& keep = *page->m_Doc.m_rgpChannels[0];
    EXPECT_EQ(keep.Get(uint32_t(kBallX), uint32_t(kBallY)), 255);
    EXPECT_EQ(keep.Get(30, 30), 0);
    EXPECT_FALSE(page->m_ParamPage.m_InPolygon.m_bSelecting);
    EXPECT_EQ(page->m_View.m_pTool, &page->m_ParamPage.m_InPolygon);
    ASSERT_TRUE(Pump([&] { return std::filesystem::exists(done); }));
    page->m_Doc.m_rgpChannels[0]->Free();
  }
}

// Each page opens with its first tool current and the tool's hint in the status line.
TEST_F(MaskExtractionTest, TheCutOutPagesOpenWithTheirFirstToolAndItsHint) {
  const struct {
    int mode;
    const wchar_t* hint;
  } cases[] = {{0, L"backgroundpicker"}, {1, L"maskInPolygonHint"}, {2, L"maskStrokeoutTool"}};
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    CTarnholtImage16 picture;
    ASSERT_NO_FATAL_FAILURE(ScaledSample(1, &picture));
    ASSERT_TRUE(m_pWnd->MaskImage(&picture, c.mode, &Cancelled, nullptr));
    auto* page = dynamic_cast<CMaskPage*>(m_pWnd->m_TabFrame.GetCurPage());
    ASSERT_TRUE(page);
    m_pPage = page;
    const CMaskTool* first = nullptr;
    if (auto* keyPage = dynamic_cast<CBlueMaskPage*>(page)) first = &keyPage->m_ParamPage.m_ColorPicker;
    if (auto* keepDrop = dynamic_cast<CInOutMaskPage*>(page)) {
      first = c.mode == 2 ? static_cast<const CMaskTool*>(&keepDrop->m_ParamPage.m_StrokeOut)
                          : &keepDrop->m_ParamPage.m_InPolygon;
    }
    EXPECT_EQ(page->m_View.m_pTool, first);
    EXPECT_EQ(Status(), Str(c.hint));
    m_pHost->OnClosePage(page);
    m_pPage = nullptr;
  }
}

// Opened from the edit page, the first clicks on the photo draw the keep outline.
TEST_F(MaskExtractionTest, TheKeepDropPageTakesItsFirstOutlineWithoutAToolClick) {
  CInOutMaskPage* page = nullptr;
  OpenAsTheProgramDoes(page, 1, "first outline");
  ASSERT_TRUE(m_pPage);
  Outline(95);
  ASSERT_TRUE(Pump([&] { return Holds(0); }));
  EXPECT_EQ(page->m_View.m_pTool, &page->m_ParamPage.m_InPolygon);
}

// The chroma-key page keys at the first click on the backdrop.
TEST_F(MaskExtractionTest, TheChromaKeyPageTakesTheKeyAtTheFirstClick) {
  CBlueMaskPage* page = nullptr;
  OpenAsTheProgramDoes(page, 0, "first pick");
  ASSERT_TRUE(m_pPage);
  ClickPhoto(Point(120, 90));
  ASSERT_TRUE(Pump([&] { return page->m_ParamPage.m_btnBatch.m_bEnable; }, std::chrono::seconds(60)));
  EXPECT_LT(Alpha(Point(120, 90)), 2000);
  EXPECT_GT(Alpha(Point(int(kBallX), int(kBallY))), 60000);
}

// On a 24-megapixel photo in the outline mode, a long drop stroke drawn right after clicking
// Drop, while the regions it grows by are still being found, is kept and grows once they are.
TEST_F(MaskExtractionTest, ADropStrokeDrawnRightAfterClickingDropIsKept) {
  CInOutMaskPage* page = nullptr;
  OpenAsTheProgramDoes(page, 1, "drop after click", 7);
  ASSERT_TRUE(m_pPage);
  CSMainTabFrame& frame = m_pWnd->m_TabFrame;
  const Rect area = frame.ClientToTop(Rect(0, 0, frame.m_rectInParent.width, frame.m_rectInParent.height));
  const int y = area.y + area.height / 2;
  bool regionsMissingAtStroke = false;
  // Once the click on Drop has put its tool on the view.
  When(m_pWnd, [&] { return page->m_View.m_pTool == &page->m_ParamPage.m_StrokeOut; }, [&] {
    regionsMissingAtStroke = !page->m_Segments.m_pBuffer;
    std::string stroke = "xdotool mousemove --sync " + ScreenPoint(m_pWnd, Point(area.x + area.width / 6, y)) + " mousedown 1";
    for (int step = 1; step <= 30; ++step)
      stroke += " mousemove --sync " + ScreenPoint(m_pWnd, Point(area.x + area.width / 6 + 12 * step, y + (step % 2) * 6)) +
                " sleep 0.02";
    RunTool(stroke + " mouseup 1");
  });
  ClickItem(page->m_ParamPage.m_Panel, CInOutParamPage::kStrokeOutID);
  ASSERT_TRUE(Pump([&] { return page->m_Segments.m_pBuffer && Holds(1); }, std::chrono::seconds(60)))
      << "the stroke did not grow: " << int(page->GetStrokeStatus()) << " marks";
  EXPECT_TRUE(regionsMissingAtStroke) << "the regions were there before the stroke: nothing of the fault is tried";
  EXPECT_EQ(page->m_View.m_pTool, &page->m_ParamPage.m_StrokeOut);
  EXPECT_EQ(page->GetStrokeStatus(), CInOutMaskPage::kHasDrop);
  EXPECT_TRUE(Holds(0));
}

TEST_F(MaskExtractionTest, CtrlZAndCtrlYWhileTheAutomaticRunComputesFollowTheHistory) {
  CInOutMaskPage* page = nullptr;
  // Ctrl+Z as soon as the automatic run's step is there.
  ASSERT_NO_FATAL_FAILURE(OpenWithTheAutomaticRunStarted(page, "undo during run"));
  CInOutParamPage& panel = page->m_ParamPage;
  ASSERT_TRUE(g_AThread->IsBusy()) << "the run ended before Ctrl+Z: nothing of the fault is tried";
  ASSERT_TRUE(RunTool("xdotool key --clearmodifiers ctrl+z"));
  ASSERT_TRUE(Pump([&] { return page->m_History.m_nCurStep == 1; }));
  ReleaseMatting();
  ASSERT_TRUE(Pump([&] { return !g_AThread->IsBusy(); }, std::chrono::seconds(120)));
  Pause(std::chrono::milliseconds(500));
  // The run's end took nothing back: the drop outline stays undone and can be redone, the
  // matte is the step's (none), and the panel says nothing can be cut out yet.
  EXPECT_EQ(page->m_History.GetTotalStep(), 3);
  EXPECT_EQ(page->m_History.m_nCurStep, 1);
  EXPECT_TRUE(Holds(0));
  EXPECT_FALSE(Holds(1));
  EXPECT_TRUE(Untouched());
  EXPECT_FALSE(panel.m_CreateButton.m_bEnable);
  ASSERT_TRUE(RunTool("xdotool key --clearmodifiers ctrl+y"));
  ASSERT_TRUE(Pump([&] { return page->m_History.m_nCurStep == 2; }, std::chrono::seconds(60)));
  EXPECT_TRUE(Holds(1));
  EXPECT_TRUE(Untouched());
  EXPECT_TRUE(panel.m_CreateButton.m_bEnable);
  // The drop outline shows again round the ball.
  EXPECT_TRUE(page->m_View.m_chOutline.m_pBuffer);
}

// On a 24-megapixel photo, Drop clicked while the automatic run after the second outline still
// computes: the regions wait for the run, and a drop stroke drawn at once is kept and grows
// once they are there.
TEST_F(MaskExtractionTest, ADropStrokeDrawnWhileTheAutomaticRunComputesIsKept) {
  CInOutMaskPage* page = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWithTheAutomaticRunStarted(page, "drop during run"));
  CInOutParamPage& panel = page->m_ParamPage;
  ASSERT_TRUE(g_AThread->IsBusy()) << "the run ended before Drop was clicked: nothing of the fault is tried";
  CChannel8 outlined;
  ASSERT_TRUE(outlined.DuplicateFrom(page->m_Doc.m_rgpChannels[1].get()));
  // The click on Drop and, straight after it, a stroke along the photo's top, from one X client
  // while the program goes on: whatever the click starts, the stroke's input is queued behind it.
  const Rect drop = panel.m_Panel.ClientToTop(panel.m_Panel.GetItem(CInOutParamPage::kStrokeOutID)->rect);
  const auto onPhoto = [&](Point q) {
    const Point v = page->m_View.SrcToClient(Point(q.x * m_nScale, q.y * m_nScale));
    return ScreenPoint(m_pWnd, page->m_View.ClientToTop(Rect(v.x, v.y, 1, 1)).GetPosition());
  };
  std::string input = "xdotool mousemove --sync " + ScreenPoint(m_pWnd, Point(drop.x + drop.width / 2, drop.y + drop.height / 2)) +
                      " click 1 sleep 0.3 mousemove " + onPhoto(Point(120, 40)) + " mousedown 1";
  for (int step = 1; step <= 20; ++step) input += " mousemove " + onPhoto(Point(120 + 20 * step, 40)) + " sleep 0.02";
  ASSERT_TRUE(RunTool("(" + input + " mouseup 1) &"));
  // The run goes on once the click and the stroke have come.
  ASSERT_TRUE(Pump([&] { return page->m_View.m_pTool == &panel.m_StrokeOut; }));
  Pause(std::chrono::milliseconds(1500));
  ReleaseMatting();
  const auto regrown = [&] {
    const CChannel8* bound = page->m_Doc.m_rgpChannels[1].get();
    return page->m_Segments.m_pBuffer && page->GetStrokeStatus() == CInOutMaskPage::kHasDrop && HasPixels(bound) &&
           bound->m_nTotalPixel == outlined.m_nTotalPixel &&
           !std::equal(bound->m_pBuffer, bound->m_pBuffer + bound->m_nTotalPixel, outlined.m_pBuffer);
  };
  ASSERT_TRUE(Pump(regrown, std::chrono::seconds(120)))
      << "the stroke was not kept or did not grow: " << int(page->GetStrokeStatus()) << " marks";
  EXPECT_EQ(page->m_View.m_pTool, &panel.m_StrokeOut);
}

// The stroke mode on a 24-megapixel photo, opened as the edit page opens it: the page is
// there at once under the busy ring while the photo is cut into regions, and a drop stroke
// drawn meanwhile stays and grows into the keep and boundary areas once the regions are there.
TEST_F(MaskExtractionTest, ADropStrokeDrawnWhileTheStrokePageStillPreparesIsKept) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  Activate("stroke while preparing");
  CTarnholtImage16 picture;
  ASSERT_NO_FATAL_FAILURE(ScaledSample(7, &picture));
  // Across the left half of the page area, where the page's view lies.
  CSMainTabFrame& frame = m_pWnd->m_TabFrame;
  const Rect area = frame.ClientToTop(Rect(0, 0, frame.m_rectInParent.width, frame.m_rectInParent.height));
  const int y = area.y + area.height / 2;
  bool shownAtStroke = false, busyAtStroke = false;
  // Once the page is there, while the photo is still being cut.
  When(m_pWnd, [&] { return dynamic_cast<CInOutMaskPage*>(frame.GetCurPage()) != nullptr; }, [&] {
    shownAtStroke = dynamic_cast<CInOutMaskPage*>(frame.GetCurPage()) != nullptr;
    busyAtStroke = wxIsBusy();
    std::string stroke = "xdotool mousemove --sync " + ScreenPoint(m_pWnd, Point(area.x + area.width / 5, y)) + " mousedown 1";
    for (int step = 1; step <= 10; ++step)
      stroke += " mousemove --sync " + ScreenPoint(m_pWnd, Point(area.x + area.width / 5 + 20 * step, y)) + " sleep 0.02";
    RunTool(stroke + " mouseup 1");
  });
  ASSERT_TRUE(m_pWnd->MaskImage(&picture, 2, &Cancelled, nullptr));
  auto* page = dynamic_cast<CInOutMaskPage*>(frame.GetCurPage());
  ASSERT_TRUE(page);
  m_pPage = page;
  ASSERT_TRUE(Pump([&] { return page->m_Segments.m_pBuffer && Holds(1); }, std::chrono::seconds(60)))
      << "the stroke did not grow: " << int(page->GetStrokeStatus()) << " marks";
  EXPECT_TRUE(shownAtStroke) << "the page was not there when the stroke was drawn";
  EXPECT_TRUE(busyAtStroke);
  EXPECT_FALSE(wxIsBusy());
  EXPECT_EQ(page->m_View.m_pTool, &page->m_ParamPage.m_StrokeOut);
  EXPECT_EQ(page->GetStrokeStatus(), CInOutMaskPage::kHasDrop);
  EXPECT_TRUE(Holds(0));
  EXPECT_TRUE(page->m_ParamPage.m_CreateButton.m_bEnable);
}

TEST_F(MaskExtractionTest, LeavingTheReMatteBrushForFreePaintShowsTheMaskAgain) {
  CBlueMaskPage* page = nullptr;
  Open(page, L"pageBluescreen", "rematte then paint");
  ASSERT_TRUE(m_pPage);
  CBlueMaskParamPage& panel = page->m_ParamPage;
  ClickPhoto(Point(120, 90));
  ASSERT_TRUE(Pump([&] { return panel.m_btnBatch.m_bEnable; }, std::chrono::seconds(60)));
  const Point backdrop(60, 60);
  ASSERT_LT(Alpha(backdrop), 2000);
  // The re-matte brush starts by picking colours, over the plain photo.
  ClickItem(page->m_ToolPage.m_Panel, CMaskToolPage::kMatteTool);
  ASSERT_EQ(page->m_View.m_pTool, &page->m_ToolPage.m_MatteTool);
  // The keyed backdrop: the photo's blue-grey while picking, the neutral checks of the mask
  // after.
  const auto bluish = [](CPixel8 p) { return int(p.b) - int(p.r) > 10; };
  const auto neutral = [](CPixel8 p) {
    return std::abs(int(p.b) - int(p.r)) < 6 && std::abs(int(p.g) - int(p.r)) < 6 && p.a != 0;
  };
  const CPixel8 photo = ScreenOver(backdrop, "mask-rematte-picking.png", bluish);
  ClickItem(page->m_ToolPage.m_Panel, CMaskToolPage::kPaintTool);
  ASSERT_EQ(page->m_View.m_pTool, &page->m_ToolPage.m_PaintTool);
  const CPixel8 masked = ScreenOver(backdrop, "mask-free-paint-after-rematte.png", neutral);
  EXPECT_TRUE(bluish(photo));
  EXPECT_TRUE(neutral(masked));
  EXPECT_EQ(page->m_View.GetOrgOpacity(), 0);
}

TEST_F(MaskExtractionTest, APickOnTheBackdropKeysTheBall) {
  CBlueMaskPage* page = nullptr;
  Open(page, L"pageBluescreen", "chroma key");
  ASSERT_TRUE(m_pPage);
  CBlueMaskParamPage& panel = page->m_ParamPage;
  // A second click on the picker drops it, a third takes it again.
  Click(panel.m_btnPicker);
  ASSERT_EQ(page->m_View.m_pTool, nullptr);
  Click(panel.m_btnPicker);
  ASSERT_EQ(page->m_View.m_pTool, &panel.m_ColorPicker);
  ClickPhoto(Point(120, 90));
  ASSERT_TRUE(Pump([&] { return panel.m_btnBatch.m_bEnable; }, std::chrono::seconds(60)));
  EXPECT_EQ(page->m_View.m_pTool, nullptr);
  EXPECT_EQ(page->m_History.GetTotalStep(), 1);
  EXPECT_LT(Alpha(Point(120, 90)), 2000);
  EXPECT_GT(Alpha(Point(int(kBallX), int(kBallY))), 60000);
  Picture("mask-chromakey-page.png");
  PictureOf(panel, "mask-chromakey-panel.png");
  // The spill brush from the general panel: a pick on the ball's rim makes it paint.
  ClickItem(page->m_ToolPage.m_Panel, CMaskToolPage::kDesatTool);
  CMaskDesatTool& brush = page->m_ToolPage.m_DesatTool;
  ASSERT_EQ(page->m_View.m_pTool, &brush);
  ClickPhoto(Point(int(kBallX), int(kBallY) - 100));
  EXPECT_EQ(brush.m_nMode, CMaskDesatTool::MODE_PAINT);
  Picture("mask-spill-brush.png");
}

}  // namespace
