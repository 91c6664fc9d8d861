// The keep/drop page: the matte of a full and an automatic run and their history steps, the
// swap of reversed outlines, a run started over a running one, the job's own copies of the
// marks, the segment tools' veto under the progress box, and the stroke marks.
#include <gtest/gtest.h>

#include <wx/defs.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "InOutMaskPage.h"
#include "MaskPageTestSupport.h"
#include "ProgDlg.h"
#include "WideString.h"

namespace {

constexpr uint32_t kMatteSide = 96;
constexpr double kMatteCentre = 47.5, kMatteRadius = 26, kMatteEdge = 3;

// The object's true alpha: a disc with a soft edge kMatteEdge pixels wide.
double MatteAlpha(uint32_t x, uint32_t y) {
  const double d = std::hypot(x - kMatteCentre, y - kMatteCentre);
  return std::clamp((kMatteRadius + kMatteEdge / 2 - d) / kMatteEdge, 0.0, 1.0);
}

// A disc of radius r as a channel (255 inside).
wxSharedPtr<CChannel8> Disc(double r) {
  wxSharedPtr<CChannel8> plane(new CChannel8);
  if (!plane->Create(kMatteSide, kMatteSide)) return wxSharedPtr<CChannel8>();
  for (uint32_t y = 0; y < kMatteSide; ++y)
    for (uint32_t x = 0; x < kMatteSide; ++x) plane->Set(x, y, std::hypot(x - kMatteCentre, y - kMatteCentre) < r ? 255 : 0);
  return plane;
}

class InOutMaskPageTest : public MaskPageFixture<CInOutMaskPage> {
 protected:
  void SetUp() override {
    MaskPageFixture::SetUp();
    // A warm, striped object over a cool, checked background, composed by the true alpha.
    ASSERT_TRUE(m_source.Create(kMatteSide, kMatteSide));
    for (uint32_t y = 0; y < kMatteSide; ++y) {
      for (uint32_t x = 0; x < kMatteSide; ++x) {
        const double a = MatteAlpha(x, y);
        const double fr = 52000 + 6000 * std::sin(x * 0.9), fg = 30000 + 5000 * std::sin(y * 0.7), fb = 9000;
        const double check = ((x / 4 + y / 4) % 2) ? 4000 : 0;
        const double br = 7000 + check, bg = 16000 + check, bb = 48000 - check;
        const auto mix = [a](double f, double b) { return uint16_t(std::lround(a * f + (1 - a) * b)); };
        m_source.PutPixel(x, y, CPixel16(mix(fr, br), mix(fg, bg), mix(fb, bb), 65535));
      }
    }
    StartThread();
  }
  CInOutMaskPage& Page() { return *m_pPage; }
  wxSharedPtr<CChannel8>& Channel(size_t i) { return m_pPage->m_Doc.m_rgpChannels[i]; }
  bool Holds(size_t i) { return HasPixels(Channel(i).get()); }
  // Keep inside the object, drop outside it: the unknown band covers the soft edge.
  void Mark() {
    Channel(0) = Disc(kMatteRadius - 5);
    Channel(1) = Disc(kMatteRadius + 6);
  }
  // Waits for n run ends in all, delivered to the page.
  void Run(bool bFull, size_t ends) {
    Page().OnMatting(bFull);
    DeliverEnds(ends);
  }
  std::vector<uint16_t> Matte() {
    std::vector<uint16_t> alpha;
    const CTarnholtImage16& image = Page().m_Doc.m_Image;
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i) alpha.push_back(image.m_pBuffer[i].a);
    return alpha;
  }
  std::string Kinds() const {
    std::string kinds;
    for (const CMaskHistory::INDEX& step : m_pPage->m_History.m_rgIndex) kinds += std::to_string(step.nType) + " ";
    return kinds;
  }
  // A stroke channel with these marks at these pixels, none elsewhere.
  void Strokes(std::initializer_list<std::pair<Point, uint8_t>> marks) {
    wxSharedPtr<CChannel8> plane(new CChannel8);
    ASSERT_TRUE(plane->Create(kMatteSide, kMatteSide));
    std::fill_n(plane->m_pBuffer, plane->m_nTotalPixel, uint8_t(0));
    for (const auto& [pt, mark] : marks) plane->Set(uint32_t(pt.x), uint32_t(pt.y), mark);
    Channel(2) = plane;
  }
  // Delivers what is posted to the page until no stroke proposal is on its way.
  void SettleProposal() {
    ASSERT_TRUE(WaitUntil([&] {
      wnd.DeliverAll();
      return !Page().m_bProposalPending;
    }));
  }
  // The progress box's modal loop: a new box is first handed to answer with its number, then
  // waits for its run; counts the boxes.
  void AnswerBoxes(std::function<void(int number, CProgDlg* box)> answer) {
    m_fnBoxAnswer = std::move(answer);
    wnd.m_fnModalPass = [this] {
      CProgDlg* box = wnd.GetPopups().empty() ? nullptr : dynamic_cast<CProgDlg*>(wnd.GetPopups().back());
      if (!box) return;
      // Boxes may share an address one after another; their registry ids differ.
      if (box->m_nMemID != m_nLastBox) {
        m_nLastBox = box->m_nMemID;
        m_fnBoxAnswer(m_nBoxes++, box);
      }
      WaitUntil([&] { return wnd.PendingCount() != 0; });
    };
  }
  void TearDown() override {
    wnd.m_fnModalPass = nullptr;
    MaskPageFixture::TearDown();
  }

  std::function<void(int, CProgDlg*)> m_fnBoxAnswer;
  unsigned int m_nLastBox = 0;
  int m_nBoxes = 0;
};

TEST_F(InOutMaskPageTest, CreationAddsThreeChannelsAndTheSettingsPanel) {
  Open();
  EXPECT_TRUE(Page().m_nClassID & SPRITE_KIND_MASK_PAGE);
  EXPECT_TRUE(Page().m_nClassID & SPRITE_KIND_KEEPDROP_PAGE);
  EXPECT_EQ(Page().m_Doc.m_rgpChannels.size(), 3u);
  EXPECT_EQ(Page().m_View.m_pKeepDrop, &Page().m_ParamPage.m_Display);
  EXPECT_EQ(Page().m_Frames.FindPage(&Page().m_ParamPage), 0);
  EXPECT_EQ(Page().m_Frames.FindPage(&Page().m_ToolPage), 1);
  EXPECT_STREQ(Page().m_ParamPage.GetName(), Str(L"masksettings"));
  EXPECT_FALSE(Page().m_btnReturn.m_bEnable);
  // Nothing to matte yet: the panel's apply button and Space do nothing.
  EXPECT_FALSE(Page().m_ParamPage.m_CreateButton.m_bEnable);
  KeyDown(WXK_SPACE);
  EXPECT_TRUE(wnd.PostedTo(m_pPage, SPM_ALGORITHM_PROGRESS).empty());
  // The keep outline tool is current, its hint in the status line.
  EXPECT_EQ(Page().m_View.m_pTool, &Page().m_ParamPage.m_InPolygon);
  EXPECT_STREQ(Page().m_txtStatus.GetText(), Str(L"maskInPolygonHint"));
  const KEEPDROP_DISPLAY& display = Page().m_ParamPage.m_Display;
  EXPECT_TRUE(display.m_bShowKeepOutline && display.m_bShowBoundaryOutline);
  EXPECT_FALSE(display.m_bShowTrimap || display.m_bShowStrokes);
}

TEST_F(InOutMaskPageTest, AFullRunMattesTheObjectAndRestartsTheHistoryAnAutomaticOneAddsAStep) {
  Open();
  Mark();
  Page().m_ParamPage.UpdateInterface();
  ASSERT_TRUE(Page().m_ParamPage.m_CreateButton.m_bEnable);
  ASSERT_TRUE(Page().SelectTool(&Page().m_ParamPage.m_InPolygon));
  KeyDown(WXK_SPACE);
  // A full run drops the tool and holds the apply button until it ends.
  EXPECT_EQ(Page().m_View.m_pTool, nullptr);
  DeliverEnds(1);
  EXPECT_TRUE(m_rgBoxes.empty());
  const CTarnholtImage16& image = Page().m_Doc.m_Image;
  int both = 0, either = 0;
  double error = 0;
  for (uint32_t y = 0; y < kMatteSide; ++y) {
    for (uint32_t x = 0; x < kMatteSide; ++x) {
      const double truth = MatteAlpha(x, y), got = image.GetPixel(x, y).a / 65535.0;
      both += truth >= 0.5 && got >= 0.5;
      either += truth >= 0.5 || got >= 0.5;
      error += std::abs(truth - got);
    }
  }
  EXPECT_GT(double(both) / either, 0.95);
  // The first run gave 0.0029.
  EXPECT_LT(error / (kMatteSide * kMatteSide), 0.006);
  EXPECT_EQ(Kinds(), "0 ");
  EXPECT_TRUE(Page().m_btnReturn.m_bEnable);
  EXPECT_TRUE(Page().m_btnReturn.IsChecked());
  EXPECT_TRUE(Page().m_ParamPage.m_CreateButton.m_bEnable);
  // The tool was dropped: the outlines are no longer shown over the result.
  EXPECT_FALSE(Page().m_ParamPage.m_Display.m_bShowKeepOutline);
  EXPECT_FALSE(Page().m_ParamPage.m_Display.m_bShowBoundaryOutline);
  EXPECT_TRUE(Page().m_ParamPage.m_HistogramImage.m_pBuffer);
  // The job's copies are gone with its end, from the page's record and from the run's.
  EXPECT_FALSE(Page().m_Param.m_pInMask);
  EXPECT_FALSE(Page().m_Accelerator.m_param.m_pInMask);
  EXPECT_FALSE(Page().m_Accelerator.m_param.m_pOutMask);

  Page().m_ParamPage.m_Display.m_bShowKeepOutline = true;
  ASSERT_TRUE(Page().SelectTool(&Page().m_ParamPage.m_OutPolygon));
  Run(false, 2);
  EXPECT_EQ(Kinds(), "0 0 ");
  EXPECT_EQ(Page().m_View.m_pTool, &Page().m_ParamPage.m_OutPolygon);
  EXPECT_TRUE(Page().m_ParamPage.m_Display.m_bShowKeepOutline);
  // The run wrote its step on the algorithm thread, into the history's side file: the step
  // Backup(0) adds, byte for byte; undo and redo bring its matte back.
  CMaskHistory& history = Page().m_History;
  const CMaskHistory::INDEX added = history.m_rgIndex.back();
  EXPECT_TRUE(added.bSide);
  const std::vector<CPixel16> matte(image.m_pBuffer, image.m_pBuffer + image.m_nTotalPixel);
  Page().StepHistory(false);
  Page().StepHistory(true);
  ASSERT_EQ(Page().m_Doc.m_Image.m_nTotalPixel, matte.size());
  EXPECT_EQ(std::memcmp(Page().m_Doc.m_Image.m_pBuffer, matte.data(), matte.size() * sizeof(CPixel16)), 0);
  ASSERT_TRUE(history.Backup(0, L"test", 0, nullptr));
  const CMaskHistory::INDEX backed = history.m_rgIndex.back();
  const auto bytes = [](const wchar_t* file, const CMaskHistory::INDEX& step) {
    std::ifstream in(WideToUtf8(file), std::ios::binary);
    in.seekg(std::streamoff(step.nOffset));
    std::vector<char> read(step.nSize);
    in.read(read.data(), std::streamsize(step.nSize));
    return in ? read : std::vector<char>();
  };
  EXPECT_FALSE(bytes(history.m_szSideName, added).empty());
  EXPECT_EQ(bytes(history.m_szSideName, added), bytes(history.m_szFileName, backed));
}

TEST_F(InOutMaskPageTest, AnAppliedOutlineUpdatesThePanelAndStartsAnAutomaticRunOnceBothChannelsHoldData) {
  Open();
  CMaskInOutPolygon& keep = Page().m_ParamPage.m_InPolygon;
  CMaskInOutPolygon& drop = Page().m_ParamPage.m_OutPolygon;
  const auto outline = [&](CMaskInOutPolygon& tool, int r) {
    ASSERT_TRUE(Page().SelectTool(&tool));
    tool.m_bAutoApply = true;
    const int c = int(kMatteCentre);
    tool.m_rgPoints = {Point(c - r, c - r), Point(c + r, c - r), Point(c + r, c + r), Point(c - r, c + r)};
    tool.EndSelection();
  };
  outline(keep, 18);
  EXPECT_FALSE(Page().m_ParamPage.m_CreateButton.m_bEnable);
  EXPECT_TRUE(wnd.PostedTo(m_pPage, SPM_ALGORITHM_PROGRESS).empty());
  outline(drop, 34);
  EXPECT_TRUE(Page().m_ParamPage.m_CreateButton.m_bEnable);
  DeliverEnds(1);
  EXPECT_TRUE(m_rgBoxes.empty());
  // The start, the two outlines, then the automatic run's full step.
  EXPECT_EQ(Kinds(), "4 3 3 0 ");
  EXPECT_EQ(Page().m_View.m_pTool, &drop);
}

// Outlines drawn as a user draws them: squares round the disc's centre, applied by the tools.
class InOutOutlineTest : public InOutMaskPageTest {
 protected:
  void Outline(CMaskInOutPolygon& tool, int r, bool autoApply) {
    ASSERT_TRUE(Page().SelectTool(&tool));
    tool.m_bAutoApply = autoApply;
    const int c = int(kMatteCentre);
    tool.m_rgPoints = {Point(c - r, c - r), Point(c + r, c - r), Point(c + r, c + r), Point(c - r, c + r)};
    tool.EndSelection();
  }
  bool SourceAlpha() {
    const CTarnholtImage16& image = Page().m_Doc.m_Image;
    for (uint32_t i = 0; i < image.m_nTotalPixel; ++i)
      if (image.m_pBuffer[i].a != m_source.m_pBuffer[i].a) return false;
    return true;
  }
};

TEST_F(InOutOutlineTest, CtrlZDuringTheAutomaticRunUndoesTheOutlineAndKeepsItsRedo) {
  Open();
  Outline(Page().m_ParamPage.m_InPolygon, 18, true);
  Outline(Page().m_ParamPage.m_OutPolygon, 34, true);
  // The drop outline started a run; the user takes the outline back before its end.
  KeyDown('Z', true);
  DeliverEnds(1);
  EXPECT_TRUE(m_rgBoxes.empty());
  EXPECT_EQ(Kinds(), "4 3 3 ");
  EXPECT_EQ(Page().m_History.m_nCurStep, 1);
  EXPECT_FALSE(Holds(1));
  EXPECT_TRUE(SourceAlpha());
  EXPECT_FALSE(Page().m_btnReturn.m_bEnable);
  // What the run wrote of its step, if anything, gave its space back.
  const std::string side = WideToUtf8(Page().m_History.m_szSideName);
  EXPECT_TRUE(side.empty() || std::filesystem::file_size(side) == 0);
  KeyDown('Y', true);
  EXPECT_EQ(Page().m_History.m_nCurStep, 2);
  EXPECT_TRUE(Holds(1));
  EXPECT_TRUE(SourceAlpha());
  // The run's image went with it.
  EXPECT_FALSE(Page().m_JobImage.m_pBuffer);
}

TEST_F(InOutOutlineTest, TheSettingsPanelFollowsUndoRedoAndTheRunsEnd) {
  Open();
  CInOutParamPage& panel = Page().m_ParamPage;
  Outline(panel.m_InPolygon, 18, false);
  Outline(panel.m_OutPolygon, 34, false);
  ASSERT_TRUE(panel.m_CreateButton.m_bEnable);
  const struct {
    bool redo;
    bool usable;  // the button, and the keep inject tool that needs both channels
  } steps[] = {{false, false}, {true, true}, {false, false}};
  for (const auto& s : steps) {
    Message(Page().m_ToolPage, SPM_PANEL_ITEM_CLICKED, s.redo ? CMaskToolPage::kRedo : CMaskToolPage::kUndo);
    EXPECT_EQ(panel.m_CreateButton.m_bEnable, s.usable) << s.redo;
    EXPECT_EQ(panel.m_Panel.GetItem(CInOutParamPage::kKeepInjectID)->bEnabled, s.usable) << s.redo;
  }
  // A run's end does not make the button usable without a drop outline.
  panel.OnThreadEnd();
  EXPECT_FALSE(panel.m_CreateButton.m_bEnable);
  EXPECT_STREQ(panel.m_CreateButton.GetText(), Str(L"maskinoutapply"));
}

TEST_F(InOutOutlineTest, AFullRunWithNothingToKeepIsRefusedWithTheWarningSign) {
  Open();
  CInOutParamPage& panel = Page().m_ParamPage;
  // One outline, with the other channel there but empty of marks: the button is usable.
  Outline(panel.m_InPolygon, 18, false);
  Channel(1) = Disc(0);
  panel.UpdateInterface();
  ASSERT_TRUE(panel.m_CreateButton.m_bEnable);
  CChannel8* keep = Channel(0).get();
  const std::string kinds = Kinds();
  for (const bool space : {false, true}) {
    if (space) {
      KeyDown(WXK_SPACE);
    } else {
      Message(panel, SPM_BTNCLICKED, CInOutParamPage::kCreateID);
    }
    EXPECT_TRUE(wnd.PostedTo(m_pPage, SPM_ALGORITHM_PROGRESS).empty()) << space;
    EXPECT_TRUE(panel.m_Panel.GetItem(CInOutParamPage::kWarningID)->bVisible) << space;
    EXPECT_EQ(Channel(0).get(), keep) << "the keep outline stays where it was";
    EXPECT_EQ(Kinds(), kinds);
    EXPECT_TRUE(SourceAlpha());
  }
  // With a drop outline round it the run goes, and the sign goes.
  Outline(panel.m_OutPolygon, 34, false);
  Message(panel, SPM_BTNCLICKED, CInOutParamPage::kCreateID);
  DeliverEnds(1);
  EXPECT_EQ(Kinds(), "0 ");
  EXPECT_FALSE(SourceAlpha());
  EXPECT_FALSE(panel.m_Panel.GetItem(CInOutParamPage::kWarningID)->bVisible);
}

TEST_F(InOutMaskPageTest, ReversedOutlinesAreSwappedBeforeTheRun) {
  Open();
  const struct {
    const char* name;
    double keep, bound;  // disc radii, 0 none
    bool swapped;
  } kCases[] = {
      {"keep inside the drop outline", 10, 30, false},
      {"keep outline larger than the drop outline", 30, 10, true},
      {"the same outline twice", 20, 20, true},
      {"a keep outline alone", 20, 0, true},
      {"a drop outline alone", 0, 20, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Channel(0) = c.keep > 0 ? Disc(c.keep) : wxSharedPtr<CChannel8>(new CChannel8);
    Channel(1) = c.bound > 0 ? Disc(c.bound) : wxSharedPtr<CChannel8>(new CChannel8);
    CChannel8* keep = Channel(0).get();
    CChannel8* bound = Channel(1).get();
    Page().CheckInOutReverse();
    EXPECT_EQ(Channel(0).get(), c.swapped ? bound : keep);
    EXPECT_EQ(Channel(1).get(), c.swapped ? keep : bound);
  }
}

TEST_F(InOutMaskPageTest, ASecondRunAbortsTheFirstAndFollowsItsEndWithoutAnError) {
  Open();
  Mark();
  Page().OnMatting(true);
  Page().OnMatting(true);
  EXPECT_TRUE(Page().m_bRestart);
  DeliverEnds(1);
  EXPECT_FALSE(Page().m_bRestart);
  DeliverEnds(2);
  EXPECT_TRUE(m_rgBoxes.empty());
  const std::vector<SPRITE_MES> posted = wnd.PostedTo(m_pPage, SPM_ALGORITHM_PROGRESS);
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().lParam, 1);
  // Only the run that was let finish left its step.
  EXPECT_EQ(Kinds(), "0 ");
  EXPECT_TRUE(Page().m_ParamPage.m_CreateButton.m_bEnable);
}

TEST_F(InOutMaskPageTest, DrawingIntoTheChannelsDuringARunLeavesThatRunsResult) {
  Open();
  Mark();
  Run(true, 1);
  const std::vector<uint16_t> undisturbed = Matte();
  Page().m_Doc.m_Image.DuplicateFrom(&Page().m_Doc.m_OrgImage);
  Page().OnMatting(true);
  // As a tool would: straight into the document's channels while the job runs.
  std::fill_n(Channel(0)->m_pBuffer, Channel(0)->m_nTotalPixel, uint8_t(0));
  std::fill_n(Channel(1)->m_pBuffer, Channel(1)->m_nTotalPixel, uint8_t(255));
  DeliverEnds(2);
  EXPECT_EQ(Matte(), undisturbed);
}

TEST_F(InOutMaskPageTest, ASegmentToolIsRefusedWhenItsMapIsCancelledAndBuildsItAgainWhenChosenAgain) {
  Open();
  CInOutParamPage& panel = Page().m_ParamPage;
  AnswerBoxes([](int number, CProgDlg* box) {
    if (number == 0) box->OnCancel();
  });
  ASSERT_TRUE(Page().SelectTool(&panel.m_InPaint));
  EXPECT_FALSE(Page().SelectTool(&panel.m_InSegment));
  EXPECT_EQ(m_nBoxes, 1);
  EXPECT_EQ(Page().m_View.m_pTool, &panel.m_InPaint);
  EXPECT_EQ(Page().m_Segments.m_pBuffer, nullptr);
  EXPECT_EQ(panel.m_Display.m_pSegments, nullptr);
  EXPECT_FALSE(panel.m_Display.m_bShowStrokes);

  ASSERT_TRUE(Page().SelectTool(&panel.m_InSegment));
  EXPECT_EQ(m_nBoxes, 2);
  ASSERT_NE(Page().m_Segments.m_pBuffer, nullptr);
  EXPECT_EQ(Page().m_Segments.m_nWidth, kMatteSide);
  EXPECT_EQ(panel.m_Display.m_pSegments, &Page().m_Segments);
  EXPECT_TRUE(panel.m_Display.m_bShowStrokes && panel.m_Display.m_bShowTrimap);
  // The map is kept: the other segment tool needs no box.
  ASSERT_TRUE(Page().SelectTool(&panel.m_OutSegment));
  EXPECT_EQ(m_nBoxes, 2);
  // A tool of another kind shows neither tint nor borders.
  ASSERT_TRUE(Page().SelectTool(&panel.m_InPolygon));
  EXPECT_FALSE(panel.m_Display.m_bShowTrimap || panel.m_Display.m_bShowStrokes);
  EXPECT_EQ(panel.m_Display.m_pSegments, nullptr);
}

// The stroke mode starts with the drop stroke tool at once, the map it grows by built on the
// algorithm thread under the busy ring rather than a box; a drop mark made before the map is
// there grows once the build has ended, into the stroke's own step.
TEST_F(InOutMaskPageTest, TheStrokeModeStartsWithTheDropStrokeToolWhileItsMapIsBuilt) {
  AnswerBoxes([](int, CProgDlg*) {});
  Open(true, [](CInOutMaskPage* page) { page->m_bStartWithStrokes = true; });
  CInOutParamPage& panel = Page().m_ParamPage;
  EXPECT_EQ(Page().m_View.m_pTool, &panel.m_StrokeOut);
  EXPECT_EQ(Page().m_Segments.m_pBuffer, nullptr);
  EXPECT_TRUE(wnd.IsToolkitBusy());
  Strokes({{Point(4, 4), CStrokeTool::MARK_DROP}});
  panel.m_StrokeOut.OnPaintEnd();
  const int steps = Page().m_History.GetTotalStep();
  EXPECT_FALSE(panel.m_CreateButton.m_bEnable);
  // The build's end, then the proposal's.
  DeliverEnds(1);
  DeliverEnds(2);
  EXPECT_EQ(m_nBoxes, 0);
  EXPECT_FALSE(wnd.IsToolkitBusy());
  ASSERT_NE(Page().m_Segments.m_pBuffer, nullptr);
  // No keep marks yet: the borders show.
  EXPECT_EQ(panel.m_Display.m_pSegments, &Page().m_Segments);
  EXPECT_TRUE(Holds(0) && Holds(1));
  EXPECT_EQ(Page().m_History.GetTotalStep(), steps);
  EXPECT_FALSE(Page().AwaitsProposal());
  EXPECT_TRUE(panel.m_CreateButton.m_bEnable);
}

// The drop stroke tool chosen while a run's end is still to come: no box, the tool at once, and
// the map queued once the thread is free; the drop mark made meanwhile grows at its end.
TEST_F(InOutMaskPageTest, TheDropStrokeToolChosenDuringARunWaitsForTheThreadWithoutABox) {
  AnswerBoxes([](int, CProgDlg*) {});
  Open();
  Mark();
  CInOutParamPage& panel = Page().m_ParamPage;
  Page().OnMatting(false);
  ASSERT_TRUE(Page().SelectTool(&panel.m_StrokeOut));
  EXPECT_EQ(m_nBoxes, 0);
  EXPECT_EQ(Page().m_View.m_pTool, &panel.m_StrokeOut);
  EXPECT_EQ(Page().m_Segments.m_pBuffer, nullptr);
  Strokes({{Point(4, 4), CStrokeTool::MARK_DROP}});
  panel.m_StrokeOut.OnPaintEnd();
  const int steps = Page().m_History.GetTotalStep();
  // The run's end, then the next look at the thread queues the map.
  DeliverEnds(1);
  EXPECT_EQ(Page().m_Segments.m_pBuffer, nullptr);
  wnd.AdvanceTimers(1000);
  DeliverEnds(2);
  EXPECT_EQ(m_nBoxes, 0);
  ASSERT_NE(Page().m_Segments.m_pBuffer, nullptr);
  EXPECT_EQ(Page().m_View.m_pTool, &panel.m_StrokeOut);
  EXPECT_EQ(Page().GetStrokeStatus(), CInOutMaskPage::kHasDrop);
  // The stroke's own step, taken at its release, holds what it grew to once the map came and
  // its proposal ran.
  if (Page().AwaitsProposal()) DeliverEnds(3);
  EXPECT_EQ(Page().m_History.GetTotalStep(), steps);
  EXPECT_FALSE(Page().AwaitsProposal());
  EXPECT_EQ(wnd.DelayedCount(), 0u);
}

TEST_F(InOutMaskPageTest, TheStrokeStatusAndTheSegmentBordersFollowTheMarksAndTheTool) {
  Open();
  ASSERT_TRUE(Page().m_Segments.Create(kMatteSide, kMatteSide));
  std::fill_n(Page().m_Segments.m_pBuffer, Page().m_Segments.m_nTotalPixel, uint16_t(1));
  CInOutParamPage& panel = Page().m_ParamPage;
  const struct {
    const char* name;
    std::initializer_list<std::pair<Point, uint8_t>> marks;
    uint8_t status;
  } kStatus[] = {
      {"no marks", {}, 0},
      {"unsure only", {{Point(3, 3), 2}}, 0},
      {"keep only", {{Point(3, 3), 3}}, 1},
      {"drop only", {{Point(95, 95), 1}}, 2},
      {"both, far apart", {{Point(0, 0), 3}, {Point(95, 95), 1}}, 3},
  };
  for (const auto& c : kStatus) {
    SCOPED_TRACE(c.name);
    Strokes(c.marks);
    EXPECT_EQ(Page().GetStrokeStatus(), c.status);
  }
  Channel(2) = wxSharedPtr<CChannel8>(new CChannel8);
  EXPECT_EQ(Page().GetStrokeStatus(), 0);

  const struct {
    const char* name;
    CMaskTool* tool;
    uint8_t status;
    bool shown;
  } kBorders[] = {
      {"no tool", nullptr, 0, false},
      {"drop strokes, no marks", &panel.m_StrokeOut, 0, true},
      {"drop strokes, drop marks only", &panel.m_StrokeOut, 2, true},
      {"drop strokes, both marks", &panel.m_StrokeOut, 3, false},
      {"keep strokes", &panel.m_StrokeIn, 0, false},
      {"keep segment fill, both marks", &panel.m_InSegment, 3, true},
      {"drop segment fill", &panel.m_OutSegment, 0, true},
      {"drop paint", &panel.m_OutPaint, 0, false},
      {"keep outline", &panel.m_InPolygon, 0, false},
  };
  for (const auto& c : kBorders) {
    SCOPED_TRACE(c.name);
    if (c.status == 0) Strokes({});
    if (c.status == 2) Strokes({{Point(5, 5), 1}});
    if (c.status == 3) Strokes({{Point(5, 5), 1}, {Point(50, 50), 3}});
    Page().SelectTool(nullptr);
    if (c.tool) {
      ASSERT_TRUE(Page().SelectTool(c.tool));
    }
    EXPECT_EQ(Page().NeedShowSegment(), c.shown);
    EXPECT_EQ(panel.m_Display.m_pSegments != nullptr, c.shown);
  }
}

TEST_F(InOutMaskPageTest, StrokesOfOneKindGrowTheTrimapOnlyWhenTheyAreDropMarks) {
  Open();
  CInOutParamPage& panel = Page().m_ParamPage;
  AnswerBoxes([](int, CProgDlg*) {});
  ASSERT_TRUE(Page().BuildSegment());
  // Keep marks alone: the keep and boundary channels stay empty.
  Strokes({{Point(47, 47), 3}, {Point(48, 47), 3}});
  ASSERT_TRUE(Page().SelectTool(&panel.m_StrokeIn));
  panel.m_StrokeIn.OnPaintEnd();
  EXPECT_FALSE(Holds(0));
  EXPECT_FALSE(Holds(1));
  // Drop marks alone grow over the segments into both channels.
  Strokes({{Point(2, 2), 1}, {Point(93, 93), 1}});
  ASSERT_TRUE(Page().SelectTool(&panel.m_StrokeOut));
  panel.m_StrokeOut.OnPaintEnd();
  SettleProposal();
  ASSERT_TRUE(Holds(0));
  ASSERT_TRUE(Holds(1));
  EXPECT_LT(Channel(0)->Get(2, 2), 129);
  EXPECT_TRUE(panel.m_CreateButton.m_bEnable);
  // Each stroke end is a channel step.
  EXPECT_EQ(Kinds(), "4 3 3 ");
}

// A stroke's proposal grows on the algorithm thread under the busy ring: the stroke's step
// comes at once, the channels with the run's end, which amends the step. A stroke begun meanwhile drops it for the one that stroke
// asks for at its own end; a run asked for meanwhile follows the proposal instead of aborting it.
TEST_F(InOutMaskPageTest, AProposalArrivesAtItsRunsEndWithTheStrokesStep) {
  Open();
  CInOutParamPage& panel = Page().m_ParamPage;
  AnswerBoxes([](int, CProgDlg*) {});
  ASSERT_TRUE(Page().BuildSegment());
  ASSERT_TRUE(Page().SelectTool(&panel.m_StrokeOut));
  const int steps = Page().m_History.GetTotalStep();
  struct Case {
    const char* name;
    bool strokeMeanwhile, matteMeanwhile;
  } const cases[] = {{"alone", false, false}, {"a stroke meanwhile", true, false}, {"a run meanwhile", false, true}};
  int expectedSteps = steps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Channel(0)->Free();
    Channel(1)->Free();
    Strokes({{Point(2, 2), 1}, {Point(93, 93), 1}});
    panel.m_StrokeOut.OnPaintEnd();
    ASSERT_TRUE(Page().m_bProposalPending);
    EXPECT_TRUE(wnd.IsToolkitBusy());
    EXPECT_FALSE(Holds(0));
    // The stroke's step comes at once and waits for its proposal.
    EXPECT_EQ(Page().m_History.GetTotalStep(), ++expectedSteps);
    EXPECT_TRUE(Page().AwaitsProposal());
    if (c.strokeMeanwhile) {
      panel.m_StrokeOut.StartPaint();
      panel.m_StrokeOut.EndPaint();
      ++expectedSteps;
    }
    if (c.matteMeanwhile) Page().OnMatting(false);
    SettleProposal();
    EXPECT_FALSE(wnd.IsToolkitBusy());
    ASSERT_TRUE(Holds(0) && Holds(1));
    EXPECT_LT(Channel(0)->Get(2, 2), 129);
    // The proposal amends the last stroke's step.
    EXPECT_EQ(Page().m_History.GetTotalStep(), expectedSteps);
    EXPECT_FALSE(Page().AwaitsProposal());
    if (c.matteMeanwhile) {
      // The automatic run's step.
      ++expectedSteps;
      EXPECT_TRUE(WaitUntil([&] {
        wnd.DeliverAll();
        return Page().m_History.GetTotalStep() == expectedSteps;
      }));
    }
  }
}

// Ctrl+Z while a stroke's proposal is on its way takes back that stroke, never the one before
// it; Ctrl+Y brings the stroke back with its proposal, and the steps replay exactly after.
TEST_F(InOutMaskPageTest, CtrlZDuringAProposalTakesBackThatStrokeAndCtrlYBringsItWithItsProposal) {
  Open();
  CInOutParamPage& panel = Page().m_ParamPage;
  AnswerBoxes([](int, CProgDlg*) {});
  ASSERT_TRUE(Page().BuildSegment());
  const auto planes = [&] {
    std::vector<std::vector<uint8_t>> all;
    for (size_t i = 0; i < 3; ++i) {
      const CChannel8* c = Channel(i).get();
      all.emplace_back(c && c->m_pBuffer ? std::vector<uint8_t>(c->m_pBuffer, c->m_pBuffer + c->m_nTotalPixel)
                                         : std::vector<uint8_t>());
    }
    return all;
  };
  struct Case {
    const char* name;
    CStrokeTool* tool;
    std::initializer_list<std::pair<Point, uint8_t>> marks;
  } const cases[] = {
      {"drop marks alone", &panel.m_StrokeOut, {{Point(2, 2), 1}, {Point(93, 93), 1}}},
      {"keep and drop marks", &panel.m_StrokeIn, {{Point(2, 2), 1}, {Point(47, 47), 3}, {Point(48, 47), 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier stroke, its proposal in.
    ASSERT_TRUE(Page().SelectTool(&panel.m_StrokeOut));
    Strokes({{Point(2, 2), 1}});
    panel.m_StrokeOut.OnPaintEnd();
    SettleProposal();
    const auto before = planes();
    const int step = Page().m_History.m_nCurStep;
    ASSERT_TRUE(Page().SelectTool(c.tool));
    Strokes(c.marks);
    c.tool->OnPaintEnd();
    ASSERT_TRUE(Page().m_bProposalPending);
    KeyDown('Z', true);
    SettleProposal();
    EXPECT_EQ(Page().m_History.m_nCurStep, step);
    EXPECT_TRUE(planes() == before);
    EXPECT_FALSE(wnd.IsToolkitBusy());
    KeyDown('Y', true);
    SettleProposal();
    EXPECT_EQ(Page().m_History.m_nCurStep, step + 1);
    EXPECT_EQ(Channel(2)->Get(93, 93) + Channel(2)->Get(47, 47), c.marks.size() == 2 ? 1 : 3);
    ASSERT_TRUE(Holds(0) && Holds(1));
    EXPECT_TRUE(planes() != before);
    EXPECT_FALSE(wnd.IsToolkitBusy());
    const auto after = planes();
    KeyDown('Z', true);
    EXPECT_TRUE(planes() == before);
    KeyDown('Y', true);
    EXPECT_FALSE(Page().m_bProposalPending);
    EXPECT_TRUE(planes() == after);
  }
}

TEST_F(InOutMaskPageTest, WithoutTheStrokeChannelTheTrimapIsLeftAlone) {
  Open();
  Page().GenerateTrimapByStroke(false);
  EXPECT_FALSE(Channel(0)->m_pBuffer);
  Page().m_Doc.m_rgpChannels.resize(2);
  Page().GenerateTrimapByStroke(true);
  EXPECT_FALSE(Channel(1)->m_pBuffer);
}

}  // namespace

TEST_F(InOutMaskPageTest, OneKeepAndOneDropStrokeCutTheDiscOutAndApplyHandsItOn) {
  Open();
  CInOutParamPage& panel = Page().m_ParamPage;
  AnswerBoxes([](int, CProgDlg*) {});
  // A stroke drawn with the tool's own brush, from a to b in document pixels.
  const auto stroke = [&](CStrokeTool& tool, Point a, Point b) {
    ASSERT_TRUE(Page().SelectTool(&tool));
    ASSERT_EQ(Page().m_View.m_pTool, &tool);
    tool.StartPaint();
    tool.UpdateMask(a, b, true);
    tool.EndPaint();
  };
  // A keep stroke across the object grows nothing yet; the smart stroke had the segment map
  // built behind the page.
  stroke(panel.m_StrokeIn, Point(34, 47), Point(60, 47));
  EXPECT_EQ(Page().GetStrokeStatus(), CInOutMaskPage::kHasKeep);
  EXPECT_FALSE(Holds(0));
  DeliverEnds(1);
  EXPECT_TRUE(Page().m_Segments.m_pBuffer);
  // A drop stroke round the corner: both kinds now grow the trimap with the stroke model.
  stroke(panel.m_StrokeOut, Point(4, 90), Point(90, 90));
  ASSERT_EQ(Page().GetStrokeStatus(), CInOutMaskPage::kHasKeep | CInOutMaskPage::kHasDrop);
  SettleProposal();
  ASSERT_TRUE(Holds(0) && Holds(1));
  EXPECT_EQ(Channel(0)->Get(47, 47), 255);
  EXPECT_EQ(Channel(1)->Get(4, 4), 0);
  ASSERT_TRUE(panel.m_CreateButton.m_bEnable);
  Message(panel, SPM_BTNCLICKED, CInOutParamPage::kCreateID);
  // The map's build, the proposal, the matte.
  DeliverEnds(3);
  int both = 0, either = 0;
  for (uint32_t y = 0; y < kMatteSide; ++y) {
    for (uint32_t x = 0; x < kMatteSide; ++x) {
      const bool truth = MatteAlpha(x, y) >= 0.5, got = Page().m_Doc.m_Image.GetPixel(x, y).a >= 32768;
      both += truth && got;
      either += truth || got;
    }
  }
  EXPECT_GT(double(both) / either, 0.95);
  // The full run restarts the history with its result.
  EXPECT_EQ(Kinds(), "0 ");
  ASSERT_TRUE(Page().m_btnReturn.m_bEnable);
  int calls = 0;
  s_fnEnd = [&](void*) {
    ++calls;
    return true;
  };
  Page().SendMessage(SPM_BTNCLICKED, Page().m_btnReturn.m_nID, 0, nullptr);
  EXPECT_EQ(calls, 1);
  if (m_host.m_rgClosed.size() == 1) m_pPage = nullptr;
}

// ---- Opening on a big photo

// A big photo is copied behind the busy ring: until the copies are there the page takes no
// key and no click and has no tool, and its source stays held; then it opens as for a small one, with the
// source's pixels in both images and its first tool. Closed before that, it waits for the
// copies and lets the source go (which may then be freed), and their late end is nothing to it.
TEST_F(InOutMaskPageTest, APageWhoseCopiesAreOnTheirWayHoldsItsInputAndItsSource) {
  const struct RESTORE {
    uint64_t bytes = CMaskPage::s_nCopyBehindBytes;
    ~RESTORE() { CMaskPage::s_nCopyBehindBytes = bytes; }
  } restore;
  CMaskPage::s_nCopyBehindBytes = 1;
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed on the way" : "opened");
    // Big enough for the copies to take a while.
    ASSERT_TRUE(m_source.Create(2400, 1800));
    for (uint32_t i = 0; i < m_source.m_nTotalPixel; ++i) {
      m_source.m_pBuffer[i] = CPixel16(uint16_t(i), uint16_t(i >> 16), uint16_t(i * 7), uint16_t(i % 3 ? 65535 : 0));
    }
    bool released = false;
    Open(true, [&](CInOutMaskPage* page) {
      page->m_pSourceHold = std::shared_ptr<void>(nullptr, [&](void*) { released = true; });
    });
    CMaskPage* const page = m_pPage;
    EXPECT_TRUE(page->IsOpening());
    EXPECT_TRUE(wnd.IsToolkitBusy());
    EXPECT_EQ(page->m_View.m_pTool, nullptr);
    // The free paint brush's key; a page of an earlier case may have had the same address.
    const auto clicks = [&] { return wnd.PostedTo(&page->m_ToolPage, SPM_PANEL_ITEM_CLICKED).size(); };
    const size_t before = clicks();
    // The source shown while A is held: taken once the copies are there.
    const auto presses = [&] { return wnd.PostedTo(&page->m_ToolPage, SPM_PANEL_ITEM_PRESS).size(); };
    const size_t pressed = presses();
    KeyDown('A');
    EXPECT_EQ(presses(), pressed);
    // A press and release on the cancel button.
    const auto cancel = [&] {
      const Rect& r = page->m_btnCancel.m_rectInParent;
      const Point centre(r.x + r.width / 2, r.y + r.height / 2);
      MouseEvent event;
      page->OnLButtonDown(centre, event);
      page->OnLButtonUp(centre, event);
      return wnd.PostedTo(page, SPM_BTNCLICKED).size();
    };
    const size_t cancels = wnd.PostedTo(page, SPM_BTNCLICKED).size();
    if (closed) {
      // Held, and gone with the page.
      EXPECT_EQ(cancel(), cancels);
      Close();
      EXPECT_TRUE(released);
      m_source.Free();
      wnd.DeliverAll();
      EXPECT_FALSE(wnd.IsToolkitBusy());
      EXPECT_EQ(presses(), pressed);
      continue;
    }
    ASSERT_TRUE(WaitUntil([&] { return !wnd.PostedTo(page, SPM_MASK_COPIED).empty(); }));
    // Given up on the interface thread, when the page hears of the end.
    EXPECT_FALSE(released);
    wnd.DeliverAll();
    EXPECT_TRUE(released);
    EXPECT_FALSE(page->IsOpening());
    EXPECT_FALSE(wnd.IsToolkitBusy());
    for (const CTarnholtImage16* image : {&page->m_Doc.m_Image, &page->m_Doc.m_OrgImage}) {
      ASSERT_EQ(image->m_nTotalPixel, m_source.m_nTotalPixel);
      EXPECT_EQ(std::memcmp(image->m_pBuffer, m_source.m_pBuffer, m_source.m_nBufferSize), 0);
    }
    EXPECT_EQ(page->m_View.m_pTool, &Page().m_ParamPage.m_InPolygon);
    EXPECT_EQ(page->m_History.GetTotalStep(), 1);
    EXPECT_EQ(presses(), pressed + 1);
    KeyDown('X');
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_EQ(cancel(), cancels + 1);
    Close();
  }
}
