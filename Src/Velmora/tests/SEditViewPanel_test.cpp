// The edit view's panels and their commands: the items of a normal and a plug-in page's strip
// and of the selection panel, what each click does (zoom steps, the ratio menu, the histogram
// that does nothing, save, apply, clear), delete selected on the base layer (the fill colour
// asked from the last one used, Cancel) and on an offset floating layer, adding an image as a
// layer (picked, cancelled, damaged), metadata that cannot be read, and the print dialog on
// the flattened document.
#include <gtest/gtest.h>
#include <wx/cmndata.h>
#include <wx/paper.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BVLayer.h"
#include "ColorPickerDlg.h"
#include "CommandIDs.h"
#include "GlobalData.h"
#include "PrintManage.h"
#include "SinglePrintDlg.h"
#include "WideString.h"
#include "support/DocumentState.h"
#include "support/MenuTestSupport.h"
#include "support/ToolHarness.h"

namespace {

// Keeps the panel's own order, so comparing the result with a literal list checks the sequence of
// the items as well as which ones are there.
std::vector<unsigned int> ItemIds(const CPanelSprite& panel) {
  std::vector<unsigned int> ids;
  for (const auto& item : panel.m_rgItems) ids.push_back(item->nID);
  return ids;
}

// Runs each test against the page, view and window that ToolHarness provides. Tests may replace
// window and page hooks freely, because TearDown puts them back before the base class tears down.
class EditViewPanelTest : public ToolHarness {
 protected:
  void SetUp() override {
    ToolHarness::SetUp();
    // Copied after the base set-up, so TearDown restores whatever hooks were in place once the
    // harness was ready, not the state before it.
    m_SavedHooks = RenderWindowHooks();
  }
  void TearDown() override {
    // The tests install lambdas here that capture their own locals by reference. Those locals are
    // gone by now, so the function has to go before anything else can open a dialog.
    wnd.m_fnModalPass = nullptr;
    RenderWindowHooks() = m_SavedHooks;
    EditPageHooks() = CEditPageHooks();
    ToolHarness::TearDown();
  }
  // A click of an item as its panel posts it.
  void Click(unsigned int id) {
    // The id alone picks the panel: 101 to 104 belong to the selection panel, while the strip's
    // ids stay below 100, including 99 for the apply button.
    CPanelSprite* panel = id > 100 ? &view->m_SelPanel : &view->m_Panel;
    // The click is posted, not called, so its effect is there to check once Deliver has run.
    view->PostMessage(SPM_PANEL_ITEM_CLICKED, id, 0, panel);
    Deliver();
  }
  bool Shown(const CPopupSprite* popup) const {
    const auto& popups = wnd.GetPopups();
    return std::find(popups.begin(), popups.end(), popup) != popups.end();
  }
  // Returns the live list, not a copy. A test that compares counts has to store size() before the
  // click.
  const std::vector<HIS_HEAD>& Steps() const { return page->m_History.m_rgSteps; }
  // Two grey layers, the upper at (5, 4); the current one as told.
  void TwoLayers(int current) {
    // Index 0 is the base layer and index 1 the floating one. With the offset (5, 4), canvas point
    // (5, 4) is pixel (0, 0) of the upper layer.
    AddGreyLayers(page->m_Doc, 2);
    page->m_Doc.GetLayer(1)->m_ptOffset = Point(5, 4);
    page->m_Doc.SetCurLayer(current);
    FitView();
  }
  // A canvas-sized selection with the values given at canvas points, 0 elsewhere.
  void Select(std::initializer_list<std::pair<Point, uint8_t>> values) {
    // Writes straight into the document's selection, replacing an earlier one. The ASSERT leaves
    // this helper alone, not the calling test. Points must lie inside 40 x 30, the size of the
    // canvas.
    CChannel8& s = page->m_Doc.m_Selection;
    ASSERT_TRUE(s.Create(40, 30));
    std::fill_n(s.m_pBuffer, s.m_nTotalPixel, uint8_t(0));
    for (const auto& [at, v] : values) s.Set(uint32_t(at.x), uint32_t(at.y), v);
  }

  CRenderWindowHooks m_SavedHooks;
};

class PluginPanelTest : public EditViewPanelTest {
 protected:
  // Set in the constructor because GoogleTest constructs the fixture before it calls SetUp, so the
  // flag is already there when the harness starts up.
  PluginPanelTest() { m_bPluginPage = true; }
};

TEST_F(EditViewPanelTest, TheStripCarriesThePageCommandsAndTheSelectionPanelItsFour) {
  // The order is the panel's, not numeric: 4 comes before 3, and 22 before 21.
  EXPECT_EQ(ItemIds(view->m_Panel), (std::vector<unsigned int>{1, 2, 4, 3, 11, 12, 15, 22, 21, 31}));
  EXPECT_EQ(ItemIds(view->m_SelPanel), (std::vector<unsigned int>{101, 102, 103, 104}));
  // The four zoom items form a 2 x 2 block of 19-pixel squares starting at (1, 1). The page
  // commands are 39 wide at a pitch of 40, from x = 90 to 210, which leaves one pixel between
  // neighbours. The selection items touch each other and hold 16-pixel icons in 20-pixel cells.
  const struct {
    const CPanelSprite* panel;
    unsigned int id;
    const wchar_t* tip;
    Rect rect;
    uint32_t iconWidth;
  } items[] = {{&view->m_Panel, 1, L"zoomin_panel", {1, 1, 19, 19}, 19},
               {&view->m_Panel, 2, L"zoomout_panel", {20, 1, 19, 19}, 19},
               {&view->m_Panel, 4, L"realsize", {1, 20, 19, 19}, 19},
               {&view->m_Panel, 3, L"bestfit", {20, 20, 19, 19}, 19},
               {&view->m_Panel, 11, L"save", {90, 1, 39, 38}, 38},
               {&view->m_Panel, 12, L"info", {130, 1, 39, 38}, 38},
               {&view->m_Panel, 15, L"addimg", {170, 1, 39, 38}, 38},
               {&view->m_Panel, 22, L"printsingle", {210, 1, 39, 38}, 38},
               {&view->m_SelPanel, 101, L"seldel", {0, 0, 20, 20}, 16},
               {&view->m_SelPanel, 102, L"selfeather", {20, 0, 20, 20}, 16},
               {&view->m_SelPanel, 103, L"seltoolinpaint", {40, 0, 20, 20}, 16},
               {&view->m_SelPanel, 104, L"selmore", {60, 0, 20, 20}, 16}};
  for (const auto& i : items) {
    SCOPED_TRACE(i.id);
    const wxSharedPtr<_PANEL_ITEM_> item = i.panel->GetItem(i.id);
    ASSERT_TRUE(item);
    EXPECT_EQ(std::wstring(item->szTip), Text(i.tip));
    EXPECT_EQ(item->rect, i.rect);
    EXPECT_EQ(item->type, 1);
    EXPECT_EQ(item->imgIcon.m_nWidth, i.iconWidth);
  }
  // The histogram is drawn without the item background; both it and the zoom text keep to the
  // right edge.
  const int w = view->m_rectInParent.width;
  // Both rectangles are measured from the view's width w. The histogram covers w - 210 up to w -
  // 80, and the zoom text starts at w - 79 and ends at w - 1, so one pixel separates them and one
  // is left at the edge.
  EXPECT_EQ(view->m_Panel.GetItem(21)->type, CPanelSprite::ITEM_LABEL);
  EXPECT_EQ(view->m_Panel.GetItem(21)->rect, Rect(w - 210, 1, 130, 38));
  EXPECT_EQ(view->m_Panel.GetItem(31)->rect, Rect(w - 79, 1, 78, 38));
}

TEST_F(PluginPanelTest, APluginPageShowsTheApplyButtonInsteadOfThePageCommands) {
  // Item 99 stands where 11, 12, 15 and 22 are on a normal page; the zoom items, histogram and
  // zoom text stay.
  EXPECT_EQ(ItemIds(view->m_Panel), (std::vector<unsigned int>{1, 2, 4, 3, 99, 21, 31}));
  const wxSharedPtr<_PANEL_ITEM_> apply = view->m_Panel.GetItem(99);
  EXPECT_EQ(std::wstring(apply->szText), Text(L"pluginapply"));
  EXPECT_EQ(std::wstring(apply->szTip), Text(L"pluginapply"));
  EXPECT_EQ(apply->rect, Rect(50, 1, 200, 38));

  AddGreyLayers(page->m_Doc, 1);
  FitView();
  int saves = 0, applied = 0;
  // Both hooks count their calls and report success, so the counts alone tell which route a
  // command took.
  EditPageHooks().SaveDocument = [&](CSEditPage*) { return ++saves > 0; };
  EditPageHooks().SaveResultToPlugin = [&](CTarnholtImage16*) {
    ++applied;
    return true;
  };
  // The save command reaches the view as a click of an item this strip does not have.
  page->OnCommand(cmd::kSave);
  Deliver();
  EXPECT_EQ(saves, 0);
  Click(99);
  EXPECT_EQ(applied, 1);
}

TEST_F(EditViewPanelTest, ZoomItemsStepTheLadderAndTheZoomTextOpensTheRatioMenu) {
  CTarnholtImage16 big;
  ASSERT_TRUE(big.Create(2000, 1500));
  std::fill_n(big.m_pBuffer, big.m_nTotalPixel, CPixel16(30000, 30000, 30000, 65535));
  ASSERT_GT(page->m_Doc.AddImageLayer(&big, L"big", -1), 0);
  FitView();
  const double fit = view->GetRatio();
  // The picture must be too large for the view. If it fitted at 1.0 or more, the click on the
  // real-size item could pass without changing anything.
  ASSERT_LT(fit, 1.0);
  Click(4);
  EXPECT_EQ(view->GetRatio(), 1.0);
  Click(1);
  EXPECT_EQ(view->GetRatio(), 2.0);
  Click(2);
  Click(2);
  // Two steps out from 2.0 land on entry 4 of the ratio table, so reordering or extending that
  // table changes the expected index.
  EXPECT_DOUBLE_EQ(view->GetRatio(), CZoomableView::dRatioSet[4]);
  Click(3);
  EXPECT_EQ(view->GetRatio(), fit);

  // The histogram does nothing.
  const size_t popups = wnd.GetPopups().size();
  Click(21);
  EXPECT_EQ(view->GetRatio(), fit);
  EXPECT_EQ(wnd.GetPopups().size(), popups);

  Click(31);
  ASSERT_TRUE(Shown(&view->m_RatioMenu));
  const CSMenu& menu = view->m_RatioMenu;
  // Positions and ids differ: item 0 has id 1, yet item 10 has id 10. An id therefore can't be
  // worked out as position plus one.
  ASSERT_EQ(menu.GetItemCount(), 11u);
  EXPECT_EQ(menu.GetItem(0)->nID, 1u);
  EXPECT_EQ(std::wstring(menu.GetItem(0)->szKey), L"F");
  EXPECT_EQ(std::wstring(menu.GetItem(0)->szText), Text(L"bestfit"));
  EXPECT_EQ(std::wstring(menu.GetItem(5)->szText), L"100%");
  EXPECT_EQ(menu.GetItem(10)->nID, 10u);
}

TEST_F(EditViewPanelTest, SaveDropsTheToolAndOnlyASaveMarksThePageSaved) {
  TwoLayers(0);
  bool answer = false;
  EditPageHooks().SaveDocument = [&](CSEditPage*) { return answer; };
  // Adds a step that has not been saved. Without it the current step could already equal the saved
  // one, and the checks after the successful save would prove nothing.
  ASSERT_TRUE(page->m_History.Backup(12, -1, L"edit", false, 0, nullptr, 0));
  const int before = page->m_nSavedStep;
  page->m_ToolPage.SelectTool(&g_Tools.m_RepairTool);
  Click(11);
  // The tool is dropped even though this first save reports failure; the saved step, in contrast,
  // stays where it was.
  EXPECT_EQ(view->GetObject(), nullptr);
  EXPECT_EQ(page->m_nSavedStep, before);
  answer = true;
  Click(11);
  EXPECT_EQ(page->m_nSavedStep, page->m_History.m_nCurStep);
  EXPECT_TRUE(page->IsSaved());
}

TEST_F(EditViewPanelTest, ClearingTheSelectionKeepsItAsTheLastAreaWithoutAStep) {
  TwoLayers(0);
  Select({{{3, 3}, 255}});
  const size_t steps = Steps().size();
  Click(101);
  EXPECT_EQ(page->m_Doc.GetCurSelection(), nullptr);
  // Clearing moves the area into the list of kept masks under the last-area name, which is how it
  // can be found again although the history gains no step.
  ASSERT_EQ(page->m_Doc.m_rgpSelMasks.size(), 1u);
  EXPECT_EQ(std::wstring(page->m_Doc.m_rgpSelMasks[0]->m_szName), Text(L"Lastarea"));
  EXPECT_EQ(Steps().size(), steps);
  // The more item opens the selection menu.
  Select({{{3, 3}, 255}});
  Click(104);
  EXPECT_TRUE(Shown(&view->m_SelMenu));
}

TEST_F(EditViewPanelTest, DeleteSelectedOnTheBaseLayerFillsWithAPickedColourByTheSelectionValue) {
  TwoLayers(0);
  Select({{{0, 0}, 255}, {{1, 0}, 128}});
  // The last colour used, read within the channel range.
  g_Data.WriteProfileInt(L"Editor", L"FillR", 70000, true);
  // With 70000, -5 and 1000 stored, the picker has to open at 65535, 0 and 1000: values outside 0
  // to 65535 are brought to the nearer end and the rest are kept.
  g_Data.WriteProfileInt(L"Editor", L"FillG", -5, true);
  g_Data.WriteProfileInt(L"Editor", L"FillB", 1000, true);
  std::vector<CPixel16> starts;
  bool ok = false;
  // Runs while the colour dialog is open, which is then the topmost popup. It records the starting
  // colour, then cancels on the first run and picks a colour on the second, as ok tells.
  wnd.m_fnModalPass = [&] {
    auto* picker = dynamic_cast<CColorPickerDlg*>(wnd.GetPopups().back());
    ASSERT_TRUE(picker);
    starts.push_back(picker->m_pxColor);
    if (!ok) return picker->OnCancel();
    {
      // The lock covers just the change of colour and is released at the end of the block, before
      // OnOK runs.
      CSpriteLock lock(picker);
      picker->m_pxColor = CPixel16(6000, 7000, 8000, 65535);
    }
    picker->OnOK();
  };
  const DOC_STATE before = DocumentState(page->m_Doc);
  const size_t steps = Steps().size();
  view->OnDeleteSelected();
  EXPECT_EQ(DocumentState(page->m_Doc), before);
  EXPECT_EQ(Steps().size(), steps);
  // Still the raw 70000: cancelling stores nothing, and limiting the value for the picker does not
  // write it back.
  EXPECT_EQ(g_Data.GetProfileInt(L"Editor", L"FillR", 0, true), 70000);

  ok = true;
  // The view needs the keyboard focus for the Delete key to reach it.
  wnd.Focus(view, false);
  KeyDown(WXK_DELETE);  // the key reaches the same command
  KeyUp(WXK_DELETE);
  Deliver();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].r, 65535);
  EXPECT_EQ(starts[0].g, 0);
  EXPECT_EQ(starts[0].b, 1000);
  const CTarnholtImage16& base = page->m_Doc.GetLayer(0)->m_Bmp;
  EXPECT_EQ(base.GetPixel(0, 0), CPixel16(6000, 7000, 8000, 65535));
  // Mixes fill and old grey by the selection value 128 of 255, dividing once at the end and
  // rounding down. For red: (6000 * 128 + 30000 * 127) / 255 = 4578000 / 255 = 17952.
  const auto part = [](uint32_t fill) { return uint16_t((fill * 128 + 30000u * 127) / 255); };
  EXPECT_EQ(base.GetPixel(1, 0), CPixel16(part(6000), part(7000), part(8000), 65535));
  EXPECT_EQ(base.GetPixel(2, 0), CPixel16(30000, 30000, 30000, 65535));
  EXPECT_EQ(DocumentState(page->m_Doc).pixels[1], before.pixels[1]);
  ASSERT_EQ(Steps().size(), steps + 1);
  EXPECT_EQ(Steps().back().nType, 12);
  EXPECT_EQ(Steps().back().nLayerID, page->m_Doc.GetLayer(0)->m_nLayerID);
  EXPECT_EQ(Steps().back().Label(), Text(L"hisdelsel"));
  // The fill leaves the selection in place, so a further command can use the same area.
  EXPECT_TRUE(page->m_Doc.GetCurSelection());
  EXPECT_EQ(g_Data.GetProfileInt(L"Editor", L"FillR", 0, true), 6000);
  EXPECT_EQ(g_Data.GetProfileInt(L"Editor", L"FillG", 0, true), 7000);
  EXPECT_EQ(g_Data.GetProfileInt(L"Editor", L"FillB", 0, true), 8000);
}

TEST_F(EditViewPanelTest, DeleteSelectedOnAFloatingLayerFadesItsAlphaThroughItsOffset) {
  TwoLayers(1);
  // Canvas (5, 4) is the layer's first pixel; (4, 4) lies left of the layer.
  Select({{{5, 4}, 255}, {{6, 4}, 100}, {{4, 4}, 255}});
  // A floating layer needs no fill colour. The pass cancels any dialog that does open, and the
  // count then shows it.
  int pickers = 0;
  wnd.m_fnModalPass = [&] {
    ++pickers;
    static_cast<CDialogSprite*>(wnd.GetPopups().back())->OnCancel();
  };
  const DOC_STATE before = DocumentState(page->m_Doc);
  view->OnDeleteSelected();
  EXPECT_EQ(pickers, 0);
  const CTarnholtImage16& layer = page->m_Doc.GetLayer(1)->m_Bmp;
  EXPECT_EQ(layer.GetPixel(0, 0), CPixel16(30000, 30000, 30000, 0));
  // Alpha is scaled by what the selection leaves over: 65535 * (255 - 100) / 255 = 39835. The
  // colour channels stay as they were, also at full selection, where alpha becomes 0.
  EXPECT_EQ(layer.GetPixel(1, 0), CPixel16(30000, 30000, 30000, uint16_t(65535u * 155 / 255)));
  EXPECT_EQ(layer.GetPixel(2, 0), CPixel16(30000, 30000, 30000, 65535));
  // The selected points lie over the base layer too, but the current layer alone is changed.
  EXPECT_EQ(DocumentState(page->m_Doc).pixels[0], before.pixels[0]);
  EXPECT_EQ(Steps().back().nLayerID, page->m_Doc.GetLayer(1)->m_nLayerID);
  EXPECT_EQ(Steps().back().Label(), Text(L"hisdelsel"));
}

TEST_F(EditViewPanelTest, AddImagePutsThePickedFileOnTopAndADamagedOneAddsNothing) {
  TwoLayers(0);
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "velmora-add-image";
  std::filesystem::create_directories(folder);
  CTarnholtImage8 picture;
  ASSERT_TRUE(picture.Create(10, 6));
  std::fill_n(picture.m_pBuffer, picture.m_nTotalPixel, CPixel8(200, 100, 50, 255));
  const std::wstring good = Utf8ToWide((folder / "stamp.png").string());
  ASSERT_TRUE(picture.SaveToFile(good.c_str(), false));
  const std::filesystem::path bad = folder / "broken.png";
  // Begins with the PNG signature and then holds plain text, so it looks like a PNG but has no
  // image to decode. The temporary stream closes at the end of the statement, which puts the file
  // on disk before the clicks.
  std::ofstream(bad) << "\x89PNG\r\n\x1a\n truncated";

  std::vector<CFileChooserRequest> asked;
  // One answer per click in this order: cancelled, a good file, the damaged one. A further click
  // would need another entry, since the hook indexes by the number of requests.
  std::vector<std::wstring> answers = {L"", good, Utf8ToWide(bad.string())};
  RenderWindowHooks().ChooseFile = [&](const CFileChooserRequest& r, std::vector<std::wstring>& paths) {
    asked.push_back(r);
    const std::wstring answer = answers[asked.size() - 1];
    if (answer.empty()) return false;
    paths = {answer};
    return true;
  };
  page->m_ToolPage.SelectTool(&g_Tools.m_RepairTool);
  // The chooser starts in the photo's folder.
  const std::wstring photo = Utf8ToWide((folder / "photo.jpg").string());
  std::wcsncpy(page->m_Doc.m_szFileName, photo.c_str(), std::size(page->m_Doc.m_szFileName) - 1);
  const DOC_STATE before = DocumentState(page->m_Doc);
  const size_t steps = Steps().size();
  Click(15);  // cancelled
  // The tool is dropped even when the chooser is cancelled.
  EXPECT_EQ(view->GetObject(), nullptr);
  EXPECT_EQ(DocumentState(page->m_Doc), before);
  Click(15);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].wildcard, Text(L"AllSupportFile"));
  EXPECT_EQ(asked[0].style, CFileChooserRequest::Open | CFileChooserRequest::MustExist);
  EXPECT_EQ(asked[0].folder, Utf8ToWide(folder.string()));
  CBVDoc& doc = page->m_Doc;
  ASSERT_EQ(doc.GetLayerCount(), 3);
  EXPECT_EQ(doc.m_nCurLayer, 2);
  EXPECT_TRUE(doc.GetLayer(2)->m_bFloat);
  // The picture is centred on the canvas: (40 - 10) / 2 = 15 and (30 - 6) / 2 = 12. It also goes
  // to the top and becomes current, though the base layer was current before.
  EXPECT_EQ(doc.GetLayer(2)->m_ptOffset, Point(15, 12));
  EXPECT_EQ(doc.GetLayer(2)->m_Bmp.m_nWidth, 10u);
  ASSERT_EQ(Steps().size(), steps + 1);
  EXPECT_EQ(Steps().back().nType, 255);
  EXPECT_EQ(Steps().back().Label(), Text(L"hisaddimage"));

  const DOC_STATE added = DocumentState(doc);
  Click(15);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Text(L"Cannotopenfile"));
  EXPECT_EQ(hooks.m_rgBoxes[0].icon, MessageIcon::Error);
  EXPECT_EQ(DocumentState(doc), added);
  EXPECT_EQ(Steps().size(), steps + 1);
  std::filesystem::remove_all(folder);
}

TEST_F(EditViewPanelTest, MetadataThatCannotBeReadSaysSo) {
  TwoLayers(0);
  std::wcscpy(page->m_Doc.m_szFileName, L"/nonexistent/photo.jpg");
  Click(12);
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Text(L"cannotloadexif"));
  EXPECT_EQ(hooks.m_rgBoxes[0].icon, MessageIcon::Error);
}

TEST_F(EditViewPanelTest, PrintHandsTheDialogTheVisibleLayersOverWhite) {
  // The paper sizes come from the toolkit's paper list, which only its start-up makes.
  if (!wxThePrintPaperDatabase) {
    wxThePrintPaperDatabase = new wxPrintPaperDatabase;
    wxThePrintPaperDatabase->CreateDatabase();
  }
  // Answers the page set-up with A4 and success in place of the user. The replacement is static,
  // so it is reset after the click to keep it from reaching other tests.
  CPrintManage::SetPageSetupForTest([](wxPageSetupDialogData& data) {
    data.GetPrintData().SetPaperId(wxPAPER_A4);
    return true;
  });
  TwoLayers(0);
  // A transparent corner of the base layer, and a hidden layer that would cover it.
  page->m_Doc.GetLayer(0)->m_Bmp.PutPixel(0, 0, CPixel16(0, 0, 0, 0));
  // Moved from (5, 4) to the origin so that the hidden layer lies over the transparent corner. At
  // its old offset it would miss pixel (0, 0), and the test could not tell whether hidden layers
  // are left out.
  page->m_Doc.GetLayer(1)->m_ptOffset = Point(0, 0);
  page->m_Doc.GetLayer(1)->m_bVisible = false;
  Size size;
  CPixel16 corner, middle;
  CPixel8 shown;
  // The pixels are copied out while the dialog is open, since the checks run after it has been
  // cancelled.
  wnd.m_fnModalPass = [&] {
    auto* dialog = dynamic_cast<CSinglePrintDlg*>(wnd.GetPopups().back());
    ASSERT_TRUE(dialog);
    size = Size(int(dialog->m_pImage->m_nWidth), int(dialog->m_pImage->m_nHeight));
    corner = dialog->m_pImage->GetPixel(0, 0);
    middle = dialog->m_pImage->GetPixel(20, 15);
    shown = dialog->m_Image.GetPixel(0, 0);
    dialog->OnCancel();
  };
  Click(22);
  CPrintManage::SetPageSetupForTest(nullptr);
  EXPECT_EQ(size, Size(40, 30));
  // The corner is white: the hidden layer is left out and the transparent pixel shows the white.
  EXPECT_EQ(corner, CPixel16(65535, 65535, 65535, 65535));
  // Checks that opaque content comes through as well, so an all-white image would not pass. The
  // tolerance of 200 on the 16-bit scale leaves room for small rounding differences.
  EXPECT_NEAR(middle.r, 30000, 200);
  EXPECT_EQ(shown.r, 255);
  EXPECT_EQ(shown.a, 255);
}

}  // namespace
