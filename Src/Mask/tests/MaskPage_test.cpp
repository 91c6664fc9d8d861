// The mask page: creation and layout, the end callback, the computation's restart, the mask
// compared with the source's alpha, tool selection and its status line, the shortcuts, the
// progress bar and closing.
#include <gtest/gtest.h>

#include <wx/defs.h>

#include "MaskPageTestSupport.h"

namespace {

// Layout, keys and history are read from one freshly opened page, before anything else has touched
// it. The expected rectangles add up to a page of 1000 x 700.
TEST_F(MaskPageTest, CreationLaysThePageOutRegistersItsKeysAndRecordsTheStart) {
  Open();
  CMaskPage& page = *m_pPage;
  EXPECT_TRUE(page.m_nClassID & SPRITE_KIND_MASK_PAGE);
  const std::vector<CSprite*> children = {&page.m_View, &page.m_Frames, &page.m_btnReturn, &page.m_btnCancel,
                                          &page.m_txtStatus};
  EXPECT_EQ(page.m_rgpChild, children);
  // The view and the status line share the left 750 columns, 660 + 40 = 700 rows; the frames take
  // the 250 columns to their right, with both buttons below them. The ids 2 and 100 are the ones
  // the button messages carry further down.
  const struct {
    CSprite* child;
    unsigned int id;
    Rect rect;
  } layout[] = {{&page.m_View, 3, Rect(0, 0, 750, 660)},     {&page.m_txtStatus, 101, Rect(0, 660, 750, 40)},
                {&page.m_Frames, 1, Rect(750, 0, 250, 600)}, {&page.m_btnReturn, 2, Rect(755, 615, 154, 80)},
                {&page.m_btnCancel, 100, Rect(916, 615, 75, 80)}};
  for (const auto& c : layout) {
    EXPECT_EQ(c.child->m_nID, c.id);
    EXPECT_EQ(c.child->m_rectInParent, c.rect) << c.id;
  }
  // The page shrinks by 100 each way. The cancel button keeps its size and its distance to the
  // right and bottom edges (916 to 816, 615 to 515), while the view gives up the 100 in width and
  // height.
  page.MoveSprite(0, 0, 900, 600);
  EXPECT_EQ(page.m_btnCancel.m_rectInParent, Rect(816, 515, 75, 80));
  EXPECT_EQ(page.m_View.m_rectInParent, Rect(0, 0, 650, 560));

  // Ctrl+Z and Ctrl+Y, then twelve plain keys.
  std::vector<std::pair<unsigned int, bool>> keys;
  // The window holds one list of hot keys for its sprites, so the page's own are picked out by
  // their owner. The order of registration is compared too, and Z must appear twice, with Ctrl and
  // without.
  for (const CRenderWindow::_REG_HOT_KEY_& k : wnd.GetHotkeys()) {
    if (k.pSprite == &page) keys.emplace_back(k.nKeyCode, k.bCtrl);
  }
  const std::vector<std::pair<unsigned int, bool>> expected = {
      {'Z', true},  {'Y', true},  {WXK_SPACE, false}, {'A', false}, {'S', false}, {'D', false}, {'F', false},
      {'G', false}, {'Z', false}, {'X', false},       {'C', false}, {'V', false}, {'B', false}, {WXK_ESCAPE, false}};
  EXPECT_EQ(keys, expected);

  // The state at opening is itself a step, which gives the first undo something to return to.
  EXPECT_EQ(page.m_History.GetTotalStep(), 1);
  EXPECT_EQ(page.m_History.m_pPage, &page);
  ASSERT_EQ(page.m_rgpTools.size(), 5u);
  // The ids 3020 to 3024 are the panel items that Z, X, C, V and B click, so tools and shortcuts
  // have to stay in the same order.
  for (unsigned int i = 0; i < 5; ++i) EXPECT_EQ(page.m_rgpTools[i]->m_nID, 3020 + i);
  EXPECT_EQ(page.m_Frames.FindPage(&page.m_ToolPage), 0);
  EXPECT_STREQ(page.m_ToolPage.GetName(), Str(L"pagemaskgeneraltool"));
}

TEST_F(MaskPageTest, PrepareKeepsTheCallbackEvenWhenTheSourceIsEmpty) {
  CTestMaskPage page(L"Cut-out");
  CTarnholtImage16 empty;
  // The callback is stored before the source is checked, so it survives the failure; the history
  // is not yet tied to the page at that point.
  EXPECT_FALSE(page.PreCreate(&empty, &MaskPageTest::EndThunk));
  EXPECT_EQ(page.m_pfnCallBack, &MaskPageTest::EndThunk);
  EXPECT_EQ(page.m_History.m_pPage, nullptr);
}

TEST_F(MaskPageTest, TheEndCallbackDecidesWhetherApplyOrCancelClosesThePage) {
  // Apply calls the callback at once, while cancel asks first and calls it only after a Yes. The
  // page closes only when the callback returns true, so with no callback neither button closes it,
  // and cancel does not even ask.
  const struct {
    const char* what;
    bool callback;
    unsigned int button;
    int answer;      // to "cancelmatwar"
    bool result;     // of the callback
    bool asked;
    int calls;       // of the callback
    bool argIsPage;  // apply passes the page, cancel null
    bool closed;
  } cases[] = {
      {"apply refused", true, 2, 0, false, false, 1, true, false},
      {"apply accepted", true, 2, 0, true, false, 1, true, true},
      {"cancel, No", true, 100, CDialogSprite::kIdNo, true, true, 0, false, false},
      {"cancel, Yes, refused", true, 100, CDialogSprite::kIdYes, false, true, 1, false, false},
      {"cancel, Yes, accepted", true, 100, CDialogSprite::kIdYes, true, true, 1, false, true},
      {"apply without callback", false, 2, 0, true, false, 0, false, false},
      {"cancel without callback", false, 100, CDialogSprite::kIdYes, true, false, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.callback);
    CTestMaskPage* page = m_pPage;
    // Cleared after opening, so that the counts below cover this round's click alone.
    m_rgBoxes.clear();
    m_host.m_rgClosed.clear();
    m_nAnswer = c.answer;
    int calls = 0;
    // Starts as an address that is neither the page nor null. A null found afterwards was
    // therefore really passed by cancel, and is not just the initial value.
    void* arg = &calls;
    // The lambda refers to this round's locals, so every round installs its own before the click.
    s_fnEnd = [&](void* a) {
      ++calls;
      arg = a;
      return c.result;
    };
    page->SendMessage(SPM_BTNCLICKED, c.button, 0, nullptr);
    EXPECT_EQ(calls, c.calls);
    if (c.calls) {
      EXPECT_EQ(arg, c.argIsPage ? static_cast<void*>(page) : nullptr);
    }
    EXPECT_EQ(m_rgBoxes.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(m_rgBoxes[0], Str(L"cancelmatwar"));
      EXPECT_EQ(m_rgBoxKinds[0], std::make_pair(MessageIcon::Question, MessageButtons::YesNo));
    }
    EXPECT_EQ(m_host.m_rgClosed.size(), c.closed ? 1u : 0u);
    if (c.closed) {
      // The host deleted it; the handler returned without touching it.
      EXPECT_TRUE(std::find(m_parent.m_rgpChild.begin(), m_parent.m_rgpChild.end(), page) == m_parent.m_rgpChild.end());
      // The page is gone by now; the search above compared its address without following it.
      // Clearing the pointer keeps later code from using the deleted page.
      m_pPage = nullptr;
    } else {
      Close();
    }
  }
}

TEST_F(MaskPageTest, PreviewsDuringARunAbortItAndOneRestartFollowsItsEnd) {
  StartThread();
  Open();
  CTestMaskPage& page = *m_pPage;
  page.Preview();
  // The run must really have begun, or the requests below would find nothing to abort.
  ASSERT_TRUE(page.m_Algorithm.WaitForStarts(1));
  EXPECT_EQ(m_pThread->GetCallSprite(), &page);
  // Each request while busy asks for an abort of its own (withdrawn here to see the next).
  for (int i = 0; i < 3; ++i) {
    page.Preview();
    EXPECT_TRUE(page.m_bRestart);
    // The first two rounds pass true and withdraw the request, so that the next Preview has to
    // raise it again. The third passes false, and its request stays to end the run.
    EXPECT_TRUE(m_pThread->CheckAbort(i < 2)) << i;
  }
  // Preview has been called four times by now, but the count goes up only when a run starts; the
  // other three calls just set the restart flag.
  EXPECT_EQ(page.m_nPreviews, 1);
  // The aborted run ends with 0: a cancel, no box, and the one restart.
  DeliverEnds(1);
  ASSERT_EQ(page.m_rgEnds.size(), 1u);
  // Each pair holds the number of the run and its result.
  EXPECT_EQ(page.m_rgEnds[0], std::make_pair(1, 0));
  EXPECT_EQ(page.m_Algorithm.m_nAborted, 1);
  EXPECT_TRUE(m_rgBoxes.empty());
  EXPECT_FALSE(page.m_bRestart);
  // Three requests during the run lead to one restart, not three: the flag is cleared when the end
  // is handled, and one new run starts.
  EXPECT_EQ(page.m_nPreviews, 2);
  EXPECT_TRUE(page.m_Doc.m_bContentChanged);

  // The fresh run completes; no further restart.
  page.m_Algorithm.Open();
  DeliverEnds(2);
  EXPECT_EQ(page.m_rgEnds.back(), std::make_pair(2, 1));
  EXPECT_EQ(page.m_nPreviews, 2);
  EXPECT_TRUE(m_rgBoxes.empty());
  EXPECT_EQ(page.m_nProgress, 0);
  EXPECT_EQ(page.m_View.GetOrgOpacity(), 0);

  // A run that fails by itself is reported, once.
  page.m_Algorithm.m_bResult = false;
  page.Preview();
  DeliverEnds(3);
  EXPECT_EQ(page.m_rgEnds.back(), std::make_pair(3, 0));
  // The whole list is compared, so this also shows that the earlier runs left no box behind.
  EXPECT_EQ(m_rgBoxes, std::vector<std::wstring>{Str(L"algorithmerror")});
  EXPECT_EQ(m_rgBoxKinds[0], std::make_pair(MessageIcon::Notice, MessageButtons::Ok));
}

TEST_F(MaskPageTest, ProgressMessagesAreClampedPercentages) {
  Open();
  const struct {
    unsigned long long wParam;
    int progress;
  } cases[] = {{37, 37}, {150, 100}, {0, 0}, {100, 100}};
  for (const auto& c : cases) {
    m_pPage->SendMessage(SPM_ALGORITHM_PROGRESS, c.wParam, 0, nullptr);
    EXPECT_EQ(m_pPage->m_nProgress, c.progress) << c.wParam;
  }
  // The message's parameter is unsigned, so a negative value can be tried only by calling the
  // setter directly.
  m_pPage->SetProgress(-5);
  EXPECT_EQ(m_pPage->m_nProgress, 0);
}

TEST_F(MaskPageTest, TheProgressBarIsLitInSegmentsUpToItsPercentage) {
  Open();
  CMaskPage& page = *m_pPage;
  const Rect bar(kWidth - 245, kHeight - 97, 240, 8);
  clock.Render(page);
  // Reads one pixel row of the bar as text, '#' for the palette's grey and '.' for any other
  // colour, so that a failure prints the pattern. Alpha is not compared.
  const auto row = [&](int y) {
    std::string s;
    const CPixel8 grey = g_App.m_Skin.m_Palette[2];
    for (int x = bar.x; x < bar.GetRight(); ++x) {
      const CPixel8 p = page.m_BmpBase.GetPixel(uint32_t(x), uint32_t(y));
      s += p.r == grey.r && p.g == grey.g && p.b == grey.b ? '#' : '.';
    }
    return s;
  };
  // A segment is four lit columns and a dark one. The pattern hangs on the page's x coordinate,
  // not on the distance from the bar's start: a column with x % 5 == 4 stays dark even at 100
  // percent.
  const auto lit = [](int columns) {
    std::string s;
    for (int i = 0; i < 240; ++i) s += i < columns && (kWidth - 245 + i) % 5 < 4 ? '#' : '.';
    return s;
  };
  const std::string dark(240, '.');
  // A column reached in part counts as lit: 240 * 37 / 100 = 88.8 gives 89 columns, and 1 percent,
  // 2.4, gives 3. The -5 comes after a full bar, so drawing must also darken segments that were
  // lit before.
  const struct {
    int percent;
    int columns;  // lit through column bar.x + columns - 1
  } cases[] = {{37, 89}, {100, 240}, {150, 240}, {-5, 0}, {1, 3}};
  for (const auto& c : cases) {
    page.SetProgress(c.percent);
    clock.Render(page);
    for (int y = bar.y; y < bar.GetBottom() - 1; ++y) ASSERT_EQ(row(y), lit(c.columns)) << c.percent << " row " << y;
    // The bar is 8 rows high but lights only the upper 7; its last row stays dark, like the row
    // just above the bar.
    EXPECT_EQ(row(bar.GetBottom() - 1), dark) << c.percent;
    EXPECT_EQ(row(bar.y - 1), dark);
  }
  // A full redraw repaints the page and keeps the bar.
  page.SetProgress(37);
  clock.Render(page);
  page.SetRedrawFlag();
  clock.Render(page);
  EXPECT_EQ(row(bar.y), lit(89));
  EXPECT_EQ(page.m_BmpBase.GetPixel(10, 10), g_App.m_Skin.m_Palette[5]);
}

TEST_F(MaskPageTest, HaveModifiedFollowsTheStepsWithoutReadingThePixels) {
  Open();
  CMaskPage& page = *m_pPage;
  EXPECT_FALSE(page.HaveModified());  // partly transparent, but as it came
  // Unlike the direct pixel write further down, this change is recorded as a step, which is why
  // undo and redo switch the answer.
  ChangeMask();
  EXPECT_TRUE(page.HaveModified());
  page.m_History.Undo();
  EXPECT_FALSE(page.HaveModified());
  page.m_History.Redo();
  EXPECT_TRUE(page.HaveModified());
  page.m_History.Undo();
  // What a running job writes is not looked at: only recorded steps count.
  page.m_Doc.m_Image.GetBuffer(1, 1)->a ^= 0x100;
  EXPECT_FALSE(page.HaveModified());
  // A step of the channels alone changes no mask.
  ASSERT_TRUE(page.m_Doc.PrepareMask(1));
  ASSERT_TRUE(page.m_History.Backup(3, L"outline", 0, nullptr));
  EXPECT_FALSE(page.HaveModified());
  page.m_Doc.m_OrgImage.Free();
  // With no source left to compare with, the mask counts as modified, although no recorded step
  // changed it.
  EXPECT_TRUE(page.HaveModified());
  page.m_Doc.m_Image.Free();
  // A missing working image outweighs a missing source: both are gone here, and the answer is
  // false.
  EXPECT_FALSE(page.HaveModified());
}

TEST_F(MaskPageTest, SelectingToolsChecksThemShowsTheirNameAndASecondSelectionSwitchesOff) {
  Open();
  CMaskPage& page = *m_pPage;
  // Three ways a selection can go: accepted, refused by the tool itself on entering, and vetoed by
  // the page before the tool is asked.
  CEnterTool tool, refusing, vetoed;
  refusing.m_bAccept = false;
  CPanelSprite& panel = page.m_ToolPage.m_Panel;
  tool.m_pButtonHost = refusing.m_pButtonHost = vetoed.m_pButtonHost = &panel;
  tool.m_nButtonHostType = refusing.m_nButtonHostType = vetoed.m_nButtonHostType = 2;
  ASSERT_TRUE(panel.AddItem(900, Rect(0, 105, 35, 35), 2, nullptr, nullptr, nullptr));
  ASSERT_TRUE(panel.AddItem(901, Rect(35, 105, 35, 35), 2, nullptr, nullptr, nullptr));
  // The name holds a backslash and the letter n as two characters, not a line break; the status
  // line shows the pair as one blank.
  tool.Create(900, nullptr, L"Edit\\nthe outline");
  refusing.Create(901, nullptr, L"Refuses");
  page.m_rgpTools.push_back(&tool);
  page.m_rgpTools.push_back(&refusing);
  const auto status = [&] { return std::wstring(page.m_txtStatus.GetText()); };

  EXPECT_TRUE(page.SelectTool(&tool));
  EXPECT_EQ(page.m_View.m_pTool, &tool);
  EXPECT_EQ(tool.m_pDoc, &page.m_Doc);
  EXPECT_EQ(tool.m_pView, &page.m_View);
  EXPECT_TRUE(panel.GetItem(900)->bChecked);
  EXPECT_EQ(status(), L"Edit the outline");

  // The derived page's veto changes nothing.
  m_pPage->m_pVetoed = &vetoed;
  // The veto comes before the current tool is left, so that tool stays selected with its status
  // text and the vetoed one is never entered.
  EXPECT_FALSE(page.SelectTool(&vetoed));
  EXPECT_EQ(page.m_View.m_pTool, &tool);
  EXPECT_EQ(status(), L"Edit the outline");
  EXPECT_EQ(vetoed.m_nEntered, 0);

  // A tool that refuses to be entered leaves none.
  EXPECT_FALSE(page.SelectTool(&refusing));
  EXPECT_EQ(page.m_View.m_pTool, nullptr);
  EXPECT_EQ(status(), L"");
  EXPECT_FALSE(panel.GetItem(900)->bChecked);
  EXPECT_FALSE(panel.GetItem(901)->bChecked);
  // One leave in all, from the refused change; the vetoed selection did not cause any.
  EXPECT_EQ(tool.m_nLeft, 1);

  // Selected again, a tool switches off; Esc with no tool changes nothing.
  EXPECT_TRUE(page.SelectTool(&tool));
  EXPECT_TRUE(page.SelectTool(&tool));
  EXPECT_EQ(page.m_View.m_pTool, nullptr);
  EXPECT_FALSE(panel.GetItem(900)->bChecked);
  EXPECT_EQ(status(), L"");
  KeyDown(WXK_ESCAPE);
  EXPECT_EQ(page.m_View.m_pTool, nullptr);
  EXPECT_EQ(status(), L"");
  // Both tools are locals of this test, so the page's list must drop them before they are
  // destroyed.
  std::erase(page.m_rgpTools, &tool);
  std::erase(page.m_rgpTools, &refusing);
}

// The render thread may draw a tool as soon as the view's overlay holds it: the tool has its
// view and document by then, also on its first selection. The overlay draws here while the view
// places the tool's option panel, which it does once the overlay holds the tool.
TEST_F(MaskPageTest, AToolIsDrawnOnlyOnceItHasItsViewAndDocument) {
  Open();
  CMaskPage& page = *m_pPage;
  // The flag is combined over all draws, so a single draw without view or document leaves it false
  // for good.
  struct CSeeingTool : CMaskTool {
    void OnRender(CTarnholtImage8*, unsigned int) override {
      ++m_nDrawn;
      m_bHadView = m_bHadView && m_pView && m_pDoc;
    }
    int m_nDrawn = 0;
    bool m_bHadView = true;
  } tool;
  struct CDrawingPanel : CSprite {
    using CSprite::MoveSprite;
    // Draws in the middle of the selection on the test's own thread, which hits the critical
    // moment every time instead of depending on the timing of a second thread.
    void MoveSprite(int x, int y, int cx, int cy) override {
      CSprite::MoveSprite(x, y, cx, cy);
      CSOverlay& overlay = m_pPage->m_View.m_Overlay;
      overlay.SetRedrawFlag();
      overlay.RenderBaseLayer(0);
    }
    CMaskPage* m_pPage = nullptr;
  } panel;
  // Must be set before the tool is selected, because moving the panel already follows this
  // pointer.
  panel.m_pPage = &page;
  tool.m_pOptionPanel = &panel;
  ASSERT_TRUE(page.SelectTool(&tool));
  // The flag starts out true, so without this count the test would pass even if the tool were
  // never drawn.
  EXPECT_EQ(tool.m_nDrawn, 1);
  EXPECT_TRUE(tool.m_bHadView);
  // Tool and panel are locals; the view has to let go of them before they end.
  ASSERT_TRUE(page.SelectTool(nullptr));
}

TEST_F(MaskPageTest, TheStatusTextTurnsEachBackslashPairIntoABlank) {
  // A backslash takes the character after it along, whatever it is: two backslashes before an x
  // give one blank and keep the x. A backslash at the very end has no partner and vanishes without
  // a blank. Null is treated as an empty name.
  const struct {
    const wchar_t* name;
    const wchar_t* shown;
  } cases[] = {{L"Free\\npaint", L"Free paint"},
               {L"\\nlead", L" lead"},
               {L"ends\\", L"ends"},
               {L"two\\\\x", L"two x"},
               {L"", L""},
               {nullptr, L""}};
  for (const auto& c : cases) {
    wchar_t out[CMaskPage::kStatusLength];
    CMaskPage::RemoveLines(c.name, out, std::size(out));
    EXPECT_STREQ(out, c.shown);
  }
  wchar_t small[4];
  CMaskPage::RemoveLines(L"abcdef", small, std::size(small));
  // Four places hold three characters and the terminator; the rest of the name is cut off.
  EXPECT_STREQ(small, L"abc");
}

TEST_F(MaskPageTest, TheKeysReachTheToolPanelAsItsOwnMessages) {
  Open();
  CMaskPage& page = *m_pPage;
  // A is the one key here with a release of its own: lParam is 1 while it goes down and 0 when it
  // comes up. The others click their item once, on the way down.
  const struct {
    int key;
    bool down;
    unsigned int msg;
    unsigned long long item;
    long long lParam;
  } cases[] = {{'A', true, SPM_PANEL_ITEM_PRESS, 3000, 1},  {'A', false, SPM_PANEL_ITEM_PRESS, 3000, 0},
               {'S', true, SPM_PANEL_ITEM_CLICKED, 3001, 0}, {'D', true, SPM_PANEL_ITEM_CLICKED, 3002, 0},
               {'F', true, SPM_PANEL_ITEM_CLICKED, 3003, 0}, {'G', true, SPM_PANEL_ITEM_CLICKED, 3004, 0},
               {'Z', true, SPM_PANEL_ITEM_CLICKED, 3020, 0}, {'X', true, SPM_PANEL_ITEM_CLICKED, 3021, 0},
               {'C', true, SPM_PANEL_ITEM_CLICKED, 3022, 0}, {'V', true, SPM_PANEL_ITEM_CLICKED, 3023, 0},
               {'B', true, SPM_PANEL_ITEM_CLICKED, 3024, 0}};
  for (const auto& c : cases) {
    // Nothing is delivered in this loop, so the messages pile up and the new one is found by the
    // growth of the queue.
    const size_t before = wnd.Posted().size();
    c.down ? KeyDown(c.key) : KeyUp(c.key);
    const std::vector<SPRITE_MES> posted = wnd.Posted();
    ASSERT_EQ(posted.size(), before + 1) << char(c.key);
    const SPRITE_MES& m = posted.back();
    EXPECT_EQ(m.pTarget, &page.m_ToolPage);
    EXPECT_EQ(m.nMsg, c.msg);
    EXPECT_EQ(m.wParam, c.item) << char(c.key);
    EXPECT_EQ(m.lParam, c.lParam) << char(c.key);
  }
  // Keys of no use post nothing; other keys with Ctrl do nothing either.
  const size_t before = wnd.Posted().size();
  KeyUp('S');
  KeyDown('Q');
  KeyDown('S', true);
  EXPECT_EQ(wnd.Posted().size(), before);
  KeyDown(WXK_SPACE);
  EXPECT_EQ(m_pPage->m_nDefaults, 1);

  // Ctrl+Z and Ctrl+Y move in the history.
  ChangeMask();
  // With Ctrl held, Z moves the history from step 1 back to 0 instead of clicking item 3020.
  KeyDown('Z', true);
  EXPECT_EQ(page.m_History.m_nCurStep, 0);
  KeyDown('Y', true);
  EXPECT_EQ(page.m_History.m_nCurStep, 1);
}

TEST_F(MaskPageTest, AFocusedPageHandsTheFocusToItsViewSoEachKeyActsOnce) {
  Open();
  wnd.Focus(m_pPage, false);
  // The focus moves on to the view only once the posted messages have been handled.
  wnd.DeliverAll();
  EXPECT_EQ(wnd.GetFocus(), &m_pPage->m_View);
  KeyEvent z;
  z.keyCode = 'Z';
  z.timestamp = 5000;
  wnd.OnKeyDown(z);
  EXPECT_EQ(wnd.PostedTo(&m_pPage->m_ToolPage, SPM_PANEL_ITEM_CLICKED).size(), 1u);
  wnd.DeliverAll();
  // A key that acted twice would show here as well: the second click would select the current tool
  // again and so switch it off.
  EXPECT_EQ(m_pPage->m_View.m_pTool, &m_pPage->m_ToolPage.m_ModifyTool);
}

TEST_F(MaskPageTest, TheMatteAreaCoversTheWholePicture) {
  Open();
  CChannel8 map;
  ASSERT_TRUE(m_pPage->BuildMatteAreaMap(&map));
  EXPECT_EQ(map.m_nWidth, kImageW);
  EXPECT_EQ(map.m_nHeight, kImageH);
  EXPECT_TRUE(std::all_of(map.m_pBuffer, map.m_pBuffer + map.m_nBufferSize, [](uint8_t v) { return v == 255; }));
  EXPECT_FALSE(m_pPage->BuildMatteAreaMap(nullptr));
}

TEST_F(MaskPageTest, ClosingAbortsTheRunDropsTheKeysAndTheTool) {
  StartThread();
  Open();
  CMaskPage& page = *m_pPage;
  CEnterTool tool;
  ASSERT_TRUE(page.SelectTool(&tool));
  page.Preview();
  // Closing has to meet a run in progress, so the test waits until the run has started.
  ASSERT_TRUE(m_pPage->m_Algorithm.WaitForStarts(1));
  EXPECT_TRUE(page.OnClose());
  // OnClose returns only after the aborted run has left the thread, so the page can be destroyed
  // without a computation still working on it.
  EXPECT_FALSE(m_pThread->IsBusy());
  EXPECT_EQ(m_pPage->m_Algorithm.m_nAborted, 1);
  // The thread forgets the page as its receiver, so the end of the aborted run is not reported,
  // unlike an abort caused by a new preview.
  EXPECT_EQ(m_pThread->GetCallSprite(), nullptr);
  EXPECT_EQ(page.m_View.m_pTool, nullptr);
  EXPECT_EQ(tool.m_nLeft, 1);
  for (const CRenderWindow::_REG_HOT_KEY_& k : wnd.GetHotkeys()) {
    EXPECT_NE(k.pSprite, &page);
  }
  // Nothing of the aborted run reaches the page any more.
  wnd.DeliverAll();
  EXPECT_TRUE(m_pPage->m_rgEnds.empty());
}
}  // namespace
