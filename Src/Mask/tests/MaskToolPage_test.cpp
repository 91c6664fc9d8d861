// The general tool panel: its items against the view, the history and the page; the swatch;
// the backdrop picker and its stored colour; the source button.
#include <gtest/gtest.h>

#include "ColorPickerDlg.h"
#include "GlobalData.h"
#include "MaskPageTestSupport.h"
#include "SubmitTaskDlg.h"

namespace {

// Checks the panel's layout against literal ids and cells, then checks that the page's five tool
// slots point at the tools held inside the panel, not at separate objects.
TEST_F(MaskPageTest, ThePanelHasThirteenItemsAndOwnsTheFiveSharedTools) {
  Open();
  const CMaskToolPage& panel = m_pPage->m_ToolPage;
  EXPECT_EQ(panel.m_Panel.m_rectInParent, Rect(10, 10, 230, 110));
  const unsigned int ids[] = {3000, 3001, 3002, 3003, 3004, 3020, 3021, 3022, 3023, 3024, 3101, 3102, 3103};
  // The grid's column of each; the send item stands apart at the end of the last row.
  const int columns[] = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 4};
  // Has to stop the test on a mismatch, because the loop below indexes the items by the position
  // of the expected ids.
  ASSERT_EQ(panel.m_Panel.m_rgItems.size(), std::size(ids));
  for (size_t i = 0; i < std::size(ids); ++i) {
    const _PANEL_ITEM_& item = *panel.m_Panel.m_rgItems[i];
    EXPECT_EQ(item.nID, ids[i]);
    // Cells are 35 pixels square with five slots to a row. The last item, i = 12, sits in row 12 /
    // 5 = 2 and column 4, so its rectangle is (140, 70, 35, 35).
    EXPECT_EQ(item.rect, Rect(35 * columns[i], 35 * int(i / 5), 35, 35)) << ids[i];
    // The show mode and tool items, the first ten, share one type; undo, redo and send have the
    // other.
    EXPECT_EQ(item.type, i < 10 ? 2 : 1);
    EXPECT_NE(item.szTip[0], 0) << ids[i];
  }
  const struct {
    const CMaskTool* tool;
    unsigned int id;
    int frame;
    const wchar_t* key;
  } tools[] = {{&panel.m_ModifyTool, 3020, 5, L"maskModify"},
               {&panel.m_PaintTool, 3021, 6, L"maskPaintTool"},
               {&panel.m_MatteTool, 3022, 7, L"maskMattingTool"},
               {&panel.m_DesatTool, 3023, 10, L"maskDesatTool"},
               {&panel.m_FeatherTool, 3024, 11, L"maskFeatherTool"}};
  // The table's order matters: entry i is compared with slot i of the page's tool array.
  for (size_t i = 0; i < std::size(tools); ++i) {
    const auto& t = tools[i];
    EXPECT_EQ(m_pPage->m_rgpTools[i], t.tool);
    EXPECT_EQ(t.tool->m_nID, t.id);
    // Compares pointers, so the tool has to use the panel's own icon frame and not an equal copy.
    EXPECT_EQ(t.tool->m_pIcon, panel.m_Icons[t.frame]);
    EXPECT_STREQ(t.tool->m_szToolName, Str(t.key));
    EXPECT_EQ(t.tool->m_pButtonHost, &panel.m_Panel);
    // Host type 2 goes with a panel as host. CheckTool and EnableTool then reach the item through
    // the tool's id, so that id must equal the item's.
    EXPECT_EQ(t.tool->m_nButtonHostType, 2u);
  }
}

TEST_F(MaskPageTest, ShowModeItemsFollowTheViewAndToolItemsToggleTheirTools) {
  Open();
  CMaskToolPage& panel = m_pPage->m_ToolPage;
  for (unsigned int mode = 1; mode <= 4; ++mode) {
    Message(panel, SPM_PANEL_ITEM_CLICKED, 3000 + mode);
    EXPECT_EQ(m_pPage->m_View.GetShowMode(), int(mode));
    // Looks at all five items after each click, so a previous mode left checked would fail. Item
    // 3000 must stay unchecked throughout, as it is not one of the four modes.
    for (unsigned int id = 3000; id <= 3004; ++id) EXPECT_EQ(Item(id).bChecked, id == 3000 + mode) << mode << " " << id;
  }
  Message(panel, SPM_PANEL_ITEM_CLICKED, 3021);
  EXPECT_EQ(m_pPage->m_View.m_pTool, &panel.m_PaintTool);
  EXPECT_TRUE(Item(3021).bChecked);
  EXPECT_STREQ(m_pPage->m_txtStatus.GetText(), Str(L"maskPaintTool"));
  Message(panel, SPM_PANEL_ITEM_CLICKED, 3024);
  EXPECT_EQ(m_pPage->m_View.m_pTool, &panel.m_FeatherTool);
  EXPECT_FALSE(Item(3021).bChecked);
  // A second click on the selected tool's item lets the tool go, which also empties the status
  // text.
  Message(panel, SPM_PANEL_ITEM_CLICKED, 3024);
  EXPECT_EQ(m_pPage->m_View.m_pTool, nullptr);
  EXPECT_FALSE(Item(3024).bChecked);
  EXPECT_STREQ(m_pPage->m_txtStatus.GetText(), L"");
}

TEST_F(MaskPageTest, UndoAndRedoFollowTheHistoryAndApplyStaysLitOnceTheMaskChanged) {
  Open();
  CMaskToolPage& panel = m_pPage->m_ToolPage;
  CSButton& apply = m_pPage->m_btnReturn;
  EXPECT_FALSE(Item(3101).bEnabled);
  EXPECT_FALSE(Item(3102).bEnabled);
  EXPECT_FALSE(apply.IsChecked());
  // A new step refreshes the panel through the history.
  ChangeMask();
  EXPECT_TRUE(Item(3101).bEnabled);
  EXPECT_FALSE(Item(3102).bEnabled);
  EXPECT_TRUE(apply.IsChecked());
  EXPECT_TRUE(apply.IsEnable());
  // Undo returns to step 0, where the page no longer counts as modified. The apply button must
  // stay checked all the same, so its state cannot be derived from HaveModified alone.
  Message(panel, SPM_PANEL_ITEM_CLICKED, 3101);
  EXPECT_EQ(m_pPage->m_History.m_nCurStep, 0);
  EXPECT_FALSE(Item(3101).bEnabled);
  EXPECT_TRUE(Item(3102).bEnabled);
  EXPECT_FALSE(m_pPage->HaveModified());
  EXPECT_TRUE(apply.IsChecked());
  Message(panel, SPM_PANEL_ITEM_CLICKED, 3102);
  EXPECT_EQ(m_pPage->m_History.m_nCurStep, 1);
  EXPECT_TRUE(Item(3101).bEnabled);
  EXPECT_FALSE(Item(3102).bEnabled);
}

TEST_F(MaskPageTest, TheSendItemOpensTheTaskDialogForThePhotoAndReportsTheUploadsEnd) {
  Open();
  CMaskToolPage& panel = m_pPage->m_ToolPage;
  EXPECT_TRUE(Item(CMaskToolPage::kSubmitTask).bEnabled);
  EXPECT_STREQ(Item(CMaskToolPage::kSubmitTask).szTip, Str(L"maskSubmitTask"));
  EXPECT_EQ(Item(CMaskToolPage::kSubmitTask).imgIcon.m_nWidth, 24u);
  // The source photo, not the mask being made; with no service set up, nothing to send.
  ChangeMask();
  const CTarnholtImage16* photo = nullptr;
  CMessageSprite* reportTo = nullptr;
  // Starts as true so that the check for false below fails if the callback never reaches the
  // dialog; the two null pointers above serve the same end.
  bool submitOn = true;
  // Has to be set before the click, because the dialog is examined and closed while that message
  // is still being handled.
  wnd.m_fnModalPass = [&] {
    auto* dialog = wnd.GetPopups().empty() ? nullptr : dynamic_cast<CSubmitTaskDlg*>(wnd.GetPopups().back());
    // A pass with no popup, or with another kind of popup on top, is skipped.
    if (!dialog) return;
    photo = dialog->m_pImage;
    reportTo = dialog->m_pReportTo;
    submitOn = dialog->GetDlgItem(CDialogSprite::kIdOK)->IsEnable();
    Press(*dialog, CDialogSprite::kIdCancel);
  };
  Message(panel, SPM_PANEL_ITEM_CLICKED, CMaskToolPage::kSubmitTask);
  // The callback captures locals of this test by reference, so the fixture's window must not keep
  // it after they are gone.
  wnd.m_fnModalPass = nullptr;
  // Compares addresses: the dialog gets the document's source image itself, even after the mask
  // has changed.
  EXPECT_EQ(photo, &m_pPage->m_Doc.m_OrgImage);
  EXPECT_EQ(reportTo, &panel);
  EXPECT_FALSE(submitOn);
  // An upload that outlives the dialog tells the user through the panel.
  Message(panel, SPM_TASK_OUTCOME, static_cast<unsigned long long>(TaskOutcome::Sent), 42);
  ASSERT_EQ(m_rgBoxes.size(), 1u);
  EXPECT_NE(m_rgBoxes.back().find(L"42"), std::wstring::npos);
}

// The three pixels that must survive include two that miss opaque black by one: alpha 254, and red
// 1.
TEST(MaskSwatchTest, OnlyOpaqueBlackTakesTheBackdropColour) {
  CTarnholtImage8 frame, swatch;
  ASSERT_TRUE(frame.Create(4, 1));
  const CPixel8 before[] = {{0, 0, 0, 255}, {0, 0, 0, 254}, {1, 0, 0, 255}, {200, 100, 50, 255}};
  std::copy(std::begin(before), std::end(before), frame.m_pBuffer);
  // The colour is passed with alpha 0 but the swatch pixel comes out with 255, so the backdrop's
  // own alpha is not used.
  ASSERT_TRUE(MakeBackdropSwatch(&frame, CPixel8(10, 20, 30, 0), &swatch));
  EXPECT_EQ(swatch.GetPixel(0, 0), CPixel8(10, 20, 30, 255));
  for (uint32_t x = 1; x < 4; ++x) EXPECT_EQ(swatch.GetPixel(x, 0), before[x]);
  EXPECT_EQ(frame.GetPixel(0, 0), before[0]);
  CTarnholtImage8 empty;
  // An empty frame makes the call fail and also clears the swatch left by the successful call
  // above.
  EXPECT_FALSE(MakeBackdropSwatch(&empty, CPixel8(), &swatch));
  EXPECT_EQ(swatch.m_pBuffer, nullptr);
}

TEST_F(MaskPageTest, TheSwatchShowsTheBackdropAndADoubleClickPicksIt) {
  Open();
  CMaskToolPage& panel = m_pPage->m_ToolPage;
  CMaskView& view = m_pPage->m_View;
  const CTarnholtImage8& frame = *panel.m_Icons[CMaskToolPage::kSwatchFrame];
  // Rebuilds the expected icon pixel by pixel: opaque black becomes the colour converted to 8-bit
  // sRGB, and everything else equals the frame.
  const auto expectSwatch = [&](CPixel16 colour) {
    CPixel8 c;
    CColorSpace::PixelToSRGB8(&colour, &c, 1);
    const CTarnholtImage8& icon = Item(3004).imgIcon;
    ASSERT_EQ(icon.m_nTotalPixel, frame.m_nTotalPixel);
    int recoloured = 0;
    for (uint32_t i = 0; i < icon.m_nTotalPixel; ++i) {
      const bool black = frame.m_pBuffer[i] == CPixel8(0, 0, 0, 255);
      recoloured += black;
      ASSERT_EQ(icon.m_pBuffer[i], black ? CPixel8(c.r, c.g, c.b, 255) : frame.m_pBuffer[i]) << i;
    }
    // Without this, a frame that has no opaque black would pass the loop without testing any
    // recolouring.
    EXPECT_GT(recoloured, 0);
  };
  view.m_BkColor = CPixel16(65535, 0, 0, 65535);
  // The colour was written straight into the view, so the panel has to be refreshed before its
  // swatch can match.
  panel.UpdateInterface();
  expectSwatch(view.m_BkColor);

  const CPixel16 chosen(1000, 40000, 20000, 65535);
  const auto pick = [&](unsigned int button) {
    wnd.m_fnModalPass = [&] {
      auto* dialog = static_cast<CColorPickerDlg*>(wnd.GetPopups().back());
      // Set before either button is pressed, so the cancelled run shows that a colour already
      // picked in the dialog is dropped.
      dialog->m_pxColor = chosen;
      Press(*dialog, button);
    };
    Message(panel, SPM_PANEL_ITEM_DBLCLK, 3004);
    wnd.m_fnModalPass = nullptr;
  };
  // Cancelled: nothing changes, nothing is written.
  Message(panel, SPM_PANEL_ITEM_CLICKED, 3002);
  pick(CDialogSprite::kIdCancel);
  EXPECT_EQ(view.m_BkColor, CPixel16(65535, 0, 0, 65535));
  EXPECT_EQ(view.GetShowMode(), 2);
  // Reading back the default of -1 shows that the key was not written.
  EXPECT_EQ(g_Data.GetProfileInt(L"Mask", L"BkColorG", -1, true), -1);
  // Chosen: the backdrop, show mode 4, the settings and the swatch.
  pick(CDialogSprite::kIdOK);
  EXPECT_EQ(view.m_BkColor, chosen);
  EXPECT_EQ(view.GetShowMode(), 4);
  EXPECT_TRUE(Item(3004).bChecked);
  // The settings hold the 16-bit components as they are, not the 8-bit values the swatch shows.
  EXPECT_EQ(g_Data.GetProfileInt(L"Mask", L"BkColorR", -1, true), 1000);
  EXPECT_EQ(g_Data.GetProfileInt(L"Mask", L"BkColorG", -1, true), 40000);
  EXPECT_EQ(g_Data.GetProfileInt(L"Mask", L"BkColorB", -1, true), 20000);
  expectSwatch(chosen);
  // Another item's double-click does nothing.
  pick(CDialogSprite::kIdOK);
  Message(panel, SPM_PANEL_ITEM_CLICKED, 3001);
  Message(panel, SPM_PANEL_ITEM_DBLCLK, 3001);
  // Mode 1 comes from the single click; an accepted backdrop pick would have left mode 4.
  EXPECT_EQ(view.GetShowMode(), 1);
}

TEST_F(MaskPageTest, StoredBackdropComponentsAreClampedToTheSixteenBitRange) {
  ASSERT_TRUE(g_Data.WriteProfileInt(L"Mask", L"BkColorR", -5, true));
  ASSERT_TRUE(g_Data.WriteProfileInt(L"Mask", L"BkColorG", 70000, true));
  ASSERT_TRUE(g_Data.WriteProfileInt(L"Mask", L"BkColorB", 300, true));
  // Opens only after the settings are written, since the page takes the stored colour as it opens.
  // Here -5 becomes 0, 70000 becomes 65535 and 300 is kept; alpha is full.
  Open();
  EXPECT_EQ(m_pPage->m_View.m_BkColor, CPixel16(0, 65535, 300, 65535));
}

TEST_F(MaskPageTest, TheSourceButtonIsCheckedWhileAPressHoldsTheSourceUp) {
  Open();
  CMaskToolPage& panel = m_pPage->m_ToolPage;
  CMaskView& view = m_pPage->m_View;
  // The item's own press and release (a click).
  Message(panel, SPM_PANEL_ITEM_PRESS, 3000, 1);
  EXPECT_EQ(view.GetOrgOpacity(), 256);
  EXPECT_TRUE(Item(3000).bChecked);
  // The click message ends the hold rather than toggling the item: opacity drops from 256 to 0 and
  // the check goes with it.
  Message(panel, SPM_PANEL_ITEM_CLICKED, 3000);
  EXPECT_EQ(view.GetOrgOpacity(), 0);
  EXPECT_FALSE(Item(3000).bChecked);
  // The A key, through the posted messages.
  KeyDown('A');
  // The key's effect travels by posted messages, so they must be delivered before the state is
  // read.
  wnd.DeliverAll();
  EXPECT_EQ(view.GetOrgOpacity(), 256);
  EXPECT_TRUE(Item(3000).bChecked);
  KeyUp('A');
  wnd.DeliverAll();
  EXPECT_EQ(view.GetOrgOpacity(), 0);
  EXPECT_FALSE(Item(3000).bChecked);

  // A tool's pointer-move fade shows the source without checking the item: full at 700 ms,
  // gone at 1100 ms on the render clock.
  CEnterTool tool;
  tool.m_bShowSourceOnMove = true;
  ASSERT_TRUE(m_pPage->SelectTool(&tool));
  const Rect draw = view.GetRectDraw();
  MouseEvent mouse;
  // The fade is timed from the pointer move, so the clock is set first: 50700 is 700 ms after it
  // and 51100 is 1100 ms after it.
  clock.Set(50000);
  view.OnMouseMove(Point(draw.x + 2, draw.y + 2), mouse);
  // Refreshes the panel explicitly, so the unchecked item reflects the current state and not a
  // stale one.
  panel.UpdateInterface();
  EXPECT_EQ(view.GetOrgOpacity(), 256);
  EXPECT_FALSE(Item(3000).bChecked);
  clock.Set(50700);
  clock.Render(view);
  EXPECT_EQ(view.GetOrgOpacity(), 256);
  clock.Set(51100);
  clock.Render(view);
  EXPECT_EQ(view.GetOrgOpacity(), 0);
  // The tool is a local object, so the view must let go of it before the test body ends.
  m_pPage->SelectTool(nullptr);
}
}  // namespace
