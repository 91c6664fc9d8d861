// The edit page's command dispatch: every command id reaching its handler, the dialogs asked of
// the factory with their class, layout and inputs, the guard before the whole-canvas dialogs,
// the commands handed on to the view and the history page, the extractions, the program's
// services and languages, and the ids that do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BVLayer.h"
#include "CommandIDs.h"
#include "EditDialogs.h"
#include "GlobalData.h"
#include "support/MenuTestSupport.h"
#include "support/ToolHarness.h"

namespace {

// Adds a 4 x 4 mask to the document's saved selections. The guard's cases need one to be present,
// not one of the canvas's size, and the shared pointer keeps it alive after the return.
void AddSavedSelection(CBVDoc& doc) {
  wxSharedPtr<SEL_MASK> saved(new SEL_MASK);
  ASSERT_TRUE(saved->m_Mask.Create(4, 4));
  std::wcscpy(saved->m_szName, L"saved");
  doc.m_rgpSelMasks.push_back(saved);
}

// One call of the mask hook. The image is compared by address, so a copy with equal pixels would
// not match, and the defaulted comparison lets whole lists be checked at once.
struct MASK_REQUEST {
  CTarnholtImage16* image;
  int mode;
  std::wstring name;
  bool operator==(const MASK_REQUEST&) const = default;
};

// Puts recorders in place of the program-wide dialog factory and page hooks, so a command's effect
// is read from lists and counters and no dialog opens. Everything replaced is global, so TearDown
// has to put it back for the tests that follow.
class EditCommandsTest : public ToolHarness {
 protected:
  void SetUp() override {
    ToolHarness::SetUp();
    // Kept for TearDown, and also called directly by the test that needs the real factory.
    m_SavedFactory = EditDialogFactory();
    EditDialogFactory() = [this](const EDIT_DIALOG_REQUEST& r) {
      // The tool is gone before any dialog opens.
      EXPECT_EQ(view->GetObject(), nullptr) << r.strClass;
      m_rgDialogs.push_back(r);
    };
    CEditPageHooks& h = EditPageHooks();
    h.MaskImage = [this](CTarnholtImage16* image, int mode, const wchar_t* name) {
      // The name is copied into a string, with null stored as empty; returning true reports the
      // request as handled.
      m_rgMasks.push_back({image, mode, name ? name : L""});
      return true;
    };
    h.About = [this] { ++m_nAbout; };
    h.Settings = [this] { ++m_nSettings; };
    // Null gets a name of its own, so that it cannot be mistaken for an empty skin name.
    h.ChangeSkin = [this](const wchar_t* skin) { m_rgSkins.push_back(skin ? skin : L"(default)"); };
    // A copy, since the language commands change the global object itself.
    m_Localize = g_Data.m_Localize;
  }
  void TearDown() override {
    EditDialogFactory() = m_SavedFactory;
    // The hooks capture this fixture, so they must not stay behind once it is destroyed.
    EditPageHooks() = CEditPageHooks();
    g_Data.m_Localize = m_Localize;
    ToolHarness::TearDown();
  }
  // A command as a menu sends it, delivered with whatever it posts.
  void Command(unsigned int id) {
    // The command takes the way of a posted message, and Deliver then also runs what its handler
    // posts. Tests that look at the posted messages themselves call OnCommand directly instead.
    page->PostMessage(SPM_MENU_COMMAND, id, 0, nullptr);
    Deliver();
  }
  // The command ids the page posted to a sprite as one message.
  std::vector<unsigned long long> PostedBy(const CMessageSprite* target, unsigned int msg) const {
    std::vector<unsigned long long> ids;
    for (const SPRITE_MES& m : wnd.PostedTo(target, msg)) {
      // Messages that others sent to the same sprite are left out.
      if (m.pSender == page) ids.push_back(m.wParam);
    }
    return ids;
  }

  EditDialogRun m_SavedFactory;
  std::vector<EDIT_DIALOG_REQUEST> m_rgDialogs;
  std::vector<MASK_REQUEST> m_rgMasks;
  std::vector<std::wstring> m_rgSkins;
  int m_nAbout = 0, m_nSettings = 0;
  CLocalize m_Localize;
};

TEST_F(EditCommandsTest, ToolCommandsHostTheirTool) {
  AddGreyLayers(page->m_Doc, 1);
  FitView();
  const struct {
    unsigned int id;
    CTool* tool;
  } cases[] = {{10001, &g_Tools.m_CropTool},
               {10008, &g_Tools.m_FreeCropTool},
               {10012, &g_Tools.m_ShapeChangeTool},
               {13003, &g_Tools.m_RepairTool},
               {13014, &g_Tools.m_RedeyeTool}};
  for (const auto& c : cases) {
    // Unhosting the tool first means that a command which did nothing cannot pass on the tool of
    // the case before.
    page->m_ToolPage.SelectTool(nullptr);
    Command(c.id);
    EXPECT_EQ(view->GetObject(), c.tool) << c.id;
  }
}

TEST_F(EditCommandsTest, DialogCommandsAskTheFactoryForTheirClassAndLayout) {
  AddGreyLayers(page->m_Doc, 1);
  FitView();
  // Class and layout are both checked because neither is unique: 10004 and 10007 share a layout,
  // while 11000 and 12002 share both and differ only in the mode, 0 and 1.
  const struct {
    unsigned int id;
    const char* dialogClass;
    const wchar_t* layout;
  } cases[] = {
      {10004, "CFreeRotateDlg", L"IDD_DLG_FREE_ROTATE"},
      {10007, "CBarrelDistortDlg", L"IDD_DLG_FREE_ROTATE"},
      {10009, "CImageSizeDlg", L"IDD_DLG_IMAGESIZE"},
      {10010, "CCavasSizeDlg", L"IDD_DLG_CAVAS"},
      {10011, "CContentResizeDlg", L"IDD_DLG_CAR"},
      {11000, "CVisualDlg", L"IDD_DLG_OKCANCEL"},
      {11003, "CSpotMeteringDlg", L"IDD_DLG_CLICK"},
      {11004, "CBrightnessContrastDlg", L"IDD_DLG_BRICON"},
      {11005, "CCurveDlg", L"IDD_DLG_CURVE"},
      {11006, "CThresholdDlg", L"IDD_DLG_THRESHOLD"},
      {11007, "CFilmFilter", L"IDD_FILTER_FILM"},
      {11008, "CEnhanceDynamicDlg", L"IDD_DLG_DYNAMIC"},
      {12002, "CVisualDlg", L"IDD_DLG_OKCANCEL"},
      {12003, "CWBDlg", L"IDD_DLG_CLICK"},
      {12004, "CHSBCurveDlg", L"IDD_DLG_HSBCURVE"},
      {12005, "CColorEnhanceDlg", L"IDD_DLG_OKCANCEL"},
      {12006, "CColorMixerDlg", L"IDD_DLG_COLORMIX"},
      {12007, "CToneMakerDlg", L"IDD_DLG_TONEMAKER"},
      {12008, "CColorAdjDlg", L"IDD_DLG_ADJ_COLOR"},
      {13001, "CNRDlg", L"IDD_DLG_NR"},
      {13002, "CSkinCleanDlg", L"IDD_DLG_SKIN"},
      {13005, "CSharpenDlg", L"IDD_DLG_SHARPEN"},
      {13008, "CAdvBlurDlg", L"IDD_DLG_BLUR"},
      {13009, "CLensBlurDlg", L"IDD_DLG_LENBLUR"},
      {13010, "CDiffuseDlg", L"IDD_DLG_DIFFUSE"},
      {13011, "CStarlightDlg", L"IDD_DLG_STARLIGHT"},
      {13012, "CGradientDlg", L"IDD_DLG_GRADIENT"},
      {13013, "CInstantFilterDlg", L"IDD_DLG_INSTANT_FILTER"},
      {13016, "CDefogDlg", L"IDD_DLG_DEFOG"},
      {13017, "CPurpleFringeDlg", L"IDD_DLG_PURPLE"},
      {13018, "CDescreenDlg", L"IDD_DLG_DESCREEN"},
      {13020, "CAntiShakeBlurDlg", L"IDD_DLG_ANTISHAKEBLUR"},
      {13031, "CAddNoiseDialog", L"IDD_DLG_ADDNOICE"},
      {13032, "CSketchDlg", L"IDD_DLG_SKETCH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    m_rgDialogs.clear();
    // Hosting a tool before each command gives the recorder's check something to catch: by the
    // time the factory is asked, the view must have let the tool go.
    page->m_ToolPage.SelectTool(&g_Tools.m_RepairTool);
    Command(c.id);
    // Fatal, because the first request is read next.
    ASSERT_EQ(m_rgDialogs.size(), 1u);
    const EDIT_DIALOG_REQUEST& r = m_rgDialogs[0];
    EXPECT_EQ(r.strClass, c.dialogClass);
    EXPECT_EQ(r.strLayout, c.layout);
    // Only the visual adjustment, the sharpen and the canvas-size dialogs get inputs.
    EXPECT_EQ(r.nMode, c.id == 12002 ? 1 : 0);
    EXPECT_FALSE(r.bFlag);
    // 40 x 30 is the size of the grey layers; the other dialogs get an empty size and no document.
    EXPECT_EQ(r.sizeCanvas, c.id == 10010 ? Size(40, 30) : Size());
    EXPECT_EQ(r.pDoc, c.id == 10010 ? &page->m_Doc : nullptr);
  }
  // With one layer and no selection, the guard before the whole-canvas dialogs has nothing to
  // refuse or ask.
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
}

TEST_F(EditCommandsTest, OnlyTheBuiltDialogsAreRegistered) {
  std::vector<std::string> names;
  // The map yields its names in sorted order, which is why the list below is sorted before the two
  // are compared.
  for (const auto& [name, run] : EditDialogClasses()) {
    names.push_back(name);
    EXPECT_TRUE(run) << name;
  }
  // One line per class, in any order: the map keeps them by name.
  std::vector<std::string> built = {
      "CCavasSizeDlg",
      "CImageSizeDlg",
      "CInstantFilterDlg",
      "CSpotMeteringDlg",
      "CWBDlg",
      "CBrightnessContrastDlg",
      "CColorMixerDlg",
      "CColorAdjDlg",
      "CThresholdDlg",
      "CEnhanceDynamicDlg",
      "CFilmFilter",
      "CToneMakerDlg",
      "CGradientDlg",
      "CContentResizeDlg",
      "CCurveDlg",
      "CHSBCurveDlg",
      "CAdvBlurDlg",
      "CDiffuseDlg",
      "CNRDlg",
      "CSketchDlg",
      "CDefogDlg",
      "CAntiShakeBlurDlg",
      "CSkinCleanDlg",
      "CDescreenDlg",
      "CPurpleFringeDlg",
      "CAddNoiseDialog",
      "CFreeRotateDlg",
      "CBarrelDistortDlg",
      "CSharpenDlg",
      "CLensBlurDlg",
      "CStarlightDlg",
      "CColorEnhanceDlg",
      "CVisualDlg",
  };
  std::sort(built.begin(), built.end());
  EXPECT_EQ(names, built);

  // A class without a run shows nothing.
  EDIT_DIALOG_REQUEST unknown;
  unknown.strClass = "CNoSuchDlg";
  unknown.strLayout = L"IDD_DLG_OKCANCEL";
  // The saved factory is the real one; the installed recorder would accept any class name.
  m_SavedFactory(unknown);
  EXPECT_TRUE(wnd.GetPopups().empty());
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
}

TEST_F(EditCommandsTest, QuickEditCommandsRecordTheirStep) {
  AddGreyLayers(page->m_Doc, 2);
  FitView();
  // The progress-box edits have their own tests, on a running algorithm thread.
  const struct {
    unsigned int id;
    const wchar_t* label;
  } cases[] = {{10002, L"hisRR"},        {10003, L"hisRL"},        {10005, L"hisFH"},
               {10006, L"hisFV"},        {11001, L"hisAutoLevel"}, {11011, L"hisAutoLevel"},
               {11002, L"hisAutoContrast"}, {11012, L"hisAutoContrast"}, {12001, L"menuColorAuto"}};
  for (const auto& c : cases) {
    // The history grows from case to case, so each command is measured against the count just
    // before it.
    const size_t steps = page->m_History.m_rgSteps.size();
    Command(c.id);
    // Fatal, so that the label below is read from the step this command added and not from an
    // older one.
    ASSERT_EQ(page->m_History.m_rgSteps.size(), steps + 1) << c.id;
    EXPECT_EQ(page->m_History.m_rgSteps.back().Label(), Text(c.label)) << c.id;
  }
  // Smart erase asks for a selection first.
  Command(cmd::kSmartErase);
  // Exactly one box, so none of the edits before it raised a message either.
  ASSERT_EQ(hooks.m_rgBoxes.size(), 1u);
  EXPECT_EQ(hooks.m_rgBoxes[0].text, Text(L"smartEraseNeedSelection"));
}

TEST_F(EditCommandsTest, WholeCanvasDialogsRefuseLayersAndAskAboutSelections) {
  using Box = CHookRecorder::MESSAGE_BOX;
  const Box refused{Text(L"freecropnolayer"), MessageIcon::Error, MessageButtons::Ok};
  const Box question{Text(L"freecropwarning"), MessageIcon::Warning, MessageButtons::YesNo};
  // The layer count is checked first: with two layers the refusal comes alone, even when there are
  // selections to ask about. With one layer, either a saved or a current selection is enough for
  // the question, and only Yes lets the dialog run.
  const struct {
    const char* name;
    int layers;
    bool selection, saved;
    int answer;  // 0: no question expected
    std::vector<Box> boxes;
    bool runs;
  } cases[] = {
      {"two layers", 2, false, false, 0, {refused}, false},
      {"two layers with a selection", 2, true, true, 0, {refused}, false},
      {"one layer", 1, false, false, 0, {}, true},
      {"saved selection, No", 1, false, true, CDialogSprite::kIdNo, {question}, false},
      {"saved selection, Yes", 1, false, true, CDialogSprite::kIdYes, {question}, true},
      {"current selection, No", 1, true, false, CDialogSprite::kIdNo, {question}, false},
      {"current selection, Yes", 1, true, false, CDialogSprite::kIdYes, {question}, true},
  };
  for (const unsigned int id : {cmd::kFreeRotate, cmd::kLensDistortion}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(id) + " " + c.name);
      CBVDoc& doc = page->m_Doc;
      // The document is shared by all the cases, so it is emptied before each one builds its own
      // layers and selections.
      doc.Free();
      AddGreyLayers(doc, c.layers);
      if (c.selection) {
        // The mask is created but not filled: its existence is what brings up the question.
        ASSERT_TRUE(doc.m_Selection.Create(40, 30));
      }
      if (c.saved) AddSavedSelection(doc);
      hooks.m_rgBoxes.clear();
      hooks.m_rgAnswers.clear();
      // An answer is queued only where a question is expected; for the refusals and the plain case
      // the queue stays empty.
      if (c.answer) hooks.m_rgAnswers.push_back(c.answer);
      m_rgDialogs.clear();
      Command(id);
      // Fatal, because the loop below indexes the recorded boxes by the expected count.
      ASSERT_EQ(hooks.m_rgBoxes.size(), c.boxes.size());
      for (size_t i = 0; i < c.boxes.size(); ++i) {
        EXPECT_EQ(hooks.m_rgBoxes[i].text, c.boxes[i].text);
        EXPECT_EQ(hooks.m_rgBoxes[i].icon, c.boxes[i].icon);
        EXPECT_EQ(hooks.m_rgBoxes[i].buttons, c.boxes[i].buttons);
      }
      EXPECT_EQ(m_rgDialogs.size(), c.runs ? 1u : 0u);
    }
  }
}

TEST_F(EditCommandsTest, SelectionAndViewCommandsGoToTheView) {
  AddGreyLayers(page->m_Doc, 1);
  FitView();
  // Called directly, so the messages stay in the queue to be looked at. The ids at both ends are
  // tried: 16001 and 16998 go to the view, while 16000 and 16999 do not.
  for (const unsigned int id : {16001u, 16005u, 16998u, 16000u, 16999u}) page->OnCommand(id);
  EXPECT_EQ(PostedBy(view, SPM_MENU_COMMAND), (std::vector<unsigned long long>{16001, 16005, 16998}));
  // The view hands select all back to the page's selection operations.
  Deliver();
  const CChannel8* selection = page->m_Doc.GetCurSelection();
  ASSERT_TRUE(selection);
  // 255 is a fully selected pixel, so the command made the whole way from the page to the view and
  // back.
  EXPECT_EQ(selection->m_pBuffer[0], 255);
}

TEST_F(EditCommandsTest, HistoryAndPanelCommandsBecomeClicksOfTheirPages) {
  AddGreyLayers(page->m_Doc, 1);
  for (const unsigned int id : {22001u, 22002u, 22003u}) page->OnCommand(id);
  // The history page gets the last digit of the id as its item, 22001 becoming 1.
  EXPECT_EQ(PostedBy(&page->m_HistoryPage, SPM_PANEL_ITEM_CLICKED), (std::vector<unsigned long long>{1, 2, 3}));
  for (const unsigned int id : {18002u, 20001u, 20002u}) page->OnCommand(id);
  // These items follow no arithmetic: 18002 becomes 12, 20001 becomes 11 and 20002 becomes 22.
  EXPECT_EQ(PostedBy(view, SPM_PANEL_ITEM_CLICKED), (std::vector<unsigned long long>{12, 11, 22}));
}

TEST_F(EditCommandsTest, ExtractionsOpenAMaskPageOnTheCurrentImage) {
  // No current image: nothing to cut out.
  Command(cmd::kChromaKey);
  Command(cmd::kKeepDrop);
  EXPECT_TRUE(m_rgMasks.empty());

  AddGreyLayers(page->m_Doc, 2);
  // The second layer is made current, so that a handler which took the first one would be noticed.
  page->m_Doc.SetCurLayer(1);
  std::wcscpy(page->m_Doc.m_szFileName, L"/photos/beach.jpg");
  CTarnholtImage16* const image = page->m_Doc.GetCurImage();
  // The current image is the layer's own bitmap, so the pointers recorded below show that the mask
  // page is given the layer itself.
  ASSERT_EQ(image, &page->m_Doc.GetLayer(1)->m_Bmp);
  Command(cmd::kChromaKey);
  Command(cmd::kKeepDrop);
  // The stroke mode changes what the same command asks for: keep and drop requests mask mode 1
  // without it and mode 2 with it. The chroma key asks for mode 0.
  page->m_nStrokeMode = 1;
  Command(cmd::kKeepDrop);
  EXPECT_EQ(m_rgMasks, (std::vector<MASK_REQUEST>{{image, 0, L"/photos/beach.jpg"},
                                                   {image, 1, L"/photos/beach.jpg"},
                                                   {image, 2, L"/photos/beach.jpg"}}));
}

TEST_F(EditCommandsTest, ProgramCommandsReachTheMainWindow) {
  // No layers are added in this test: these commands have to work without an open picture.
  Command(cmd::kAbout);
  Command(cmd::kSettings);
  Command(cmd::kHelp);
  Command(cmd::kDefaultSkin);
  Command(cmd::kBrightSkin);
  EXPECT_EQ(m_nAbout, 1);
  EXPECT_EQ(m_nSettings, 1);
  // Help is asked of the window itself, so the fake window counts it and no page hook is involved.
  EXPECT_EQ(wnd.HelpRequests(), 1);
  // The default skin arrives as null, which the recorder writes down as (default).
  EXPECT_EQ(m_rgSkins, (std::vector<std::wstring>{L"(default)", L"bright"}));
}

TEST_F(EditCommandsTest, LanguageCommandsChooseByPositionWithinTheList) {
  CLocalize& local = g_Data.m_Localize;
  SetLanguageFiles({L"Deutsch", L"Français"});
  // 21500 chooses the empty name, and 21501 onwards count through the list from its first entry.
  // With two languages, 21503 and 21599 lie past the end and leave the choice before them
  // standing, so the order of these cases matters.
  const struct {
    unsigned int id;
    const wchar_t* after;
  } cases[] = {{21501, L"Deutsch"}, {21500, L""}, {21502, L"Français"}, {21503, L"Français"}, {21599, L"Français"}};
  for (const auto& c : cases) {
    Command(c.id);
    EXPECT_EQ(local.m_strLanguage, wxString(c.after)) << c.id;
  }
}

TEST_F(EditCommandsTest, CommandsWithoutAnActionChangeNothing) {
  AddGreyLayers(page->m_Doc, 1);
  FitView();
  // The commands are called directly below, since posting them would add messages of the test's
  // own to this count.
  const std::vector<SPRITE_MES> before = wnd.Posted();
  for (const unsigned int id : {0u, 18001u, 21002u, 21005u, 21007u, 21008u, 21009u, 11009u, 11010u, 13022u, 13030u,
                                23003u, 23011u, 30000u}) {
    page->OnCommand(id);
  }
  Deliver();
  EXPECT_EQ(wnd.Posted().size(), before.size());
  EXPECT_TRUE(m_rgDialogs.empty());
  EXPECT_TRUE(m_rgMasks.empty());
  EXPECT_TRUE(m_rgSkins.empty());
  // None of the counters can go below zero, so a sum of zero means that each of them is zero.
  EXPECT_EQ(m_nAbout + m_nSettings + wnd.HelpRequests(), 0);
  EXPECT_TRUE(hooks.m_rgBoxes.empty());
  // The one step was there before the commands ran; none of them added another.
  EXPECT_EQ(page->m_History.m_rgSteps.size(), 1u);
  EXPECT_EQ(view->GetObject(), nullptr);
}

TEST_F(EditCommandsTest, SelectionAndClipboardCommandsReachTheirHandlers) {
  AddGreyLayers(page->m_Doc, 1);
  FitView();
  ASSERT_TRUE(page->m_Doc.m_Selection.Create(40, 30));
  // 40 * 30 = 1200 pixels, so the whole canvas is selected.
  std::fill_n(page->m_Doc.m_Selection.m_pBuffer, 1200, uint8_t(255));
  std::vector<std::wstring> asked;
  RenderWindowHooks().GetStringFromUser = [&](wchar_t*, int, const wchar_t* title, const wchar_t* prompt, Point,
                                              bool) {
    asked.push_back(std::wstring(title) + L"|" + prompt);
    // Returning false cancels the prompt, so each command finds the same selection as the one
    // before it.
    return false;
  };
  for (const unsigned int id : {16004u, 16006u, 16007u, 16008u, 16010u}) Command(id);
  // Title and prompt are joined by a bar. The channel name is asked for with an empty title, so
  // its entry starts with the bar.
  EXPECT_EQ(asked, (std::vector<std::wstring>{Text(L"selfeather") + L"|" + Text(L"radiusinpixel"),
                                               Text(L"menuSelExpand") + L"|" + Text(L"radiusinpixel32"),
                                               Text(L"menuSelShrink") + L"|" + Text(L"radiusinpixel32"),
                                               Text(L"menuSelEdge") + L"|" + Text(L"radiusinpixel32"),
                                               L"|" + Text(L"InputChannelName")}));

  // Copy then paste, by command and by shortcut: each paste adds a layer of the copied size.
  CKeepingClipboard clipboard;
  Command(cmd::kCopy);
  // The selection covers the canvas, so the copied picture has its full width of 40.
  ASSERT_EQ(clipboard.m_Picture.m_nWidth, 40u);
  Command(cmd::kPaste);
  EXPECT_EQ(page->m_Doc.GetLayerCount(), 2);
  // Emptied so that the picture found after the shortcut can only come from the shortcut's own
  // copy.
  clipboard.m_Picture.Free();
  KeyEvent c = Key('C'), v = Key('V');
  c.modifiers.control = v.modifiers.control = true;
  // The shortcuts enter through the window's key handling and not as a command to the page, so the
  // way from key to command is covered too.
  wnd.OnKeyDown(c);
  wnd.OnKeyUp(c);
  ASSERT_TRUE(clipboard.m_Picture.m_pBuffer);
  wnd.OnKeyDown(v);
  wnd.OnKeyUp(v);
  // The paste by shortcut is completed by delivering the posted messages; the count then goes from
  // 2 to 3.
  Deliver();
  EXPECT_EQ(page->m_Doc.GetLayerCount(), 3);
}

}  // namespace

namespace {

TEST_F(EditCommandsTest, LayerCommandsReachTheLayerPage) {
  AddGreyLayers(page->m_Doc, 2);
  std::vector<std::wstring> asked;
  // Both recorders return false, as if the user had cancelled, so each command goes no further
  // than its first question.
  RenderWindowHooks().ChooseFile = [&](const CFileChooserRequest& request, std::vector<std::wstring>&) {
    asked.push_back(L"file " + request.wildcard);
    return false;
  };
  RenderWindowHooks().GetStringFromUser = [&](wchar_t*, int, const wchar_t* title, const wchar_t*, Point, bool) {
    asked.push_back(std::wstring(L"name ") + title);
    return false;
  };
  const struct {
    unsigned int id;
    std::wstring asks;
  } cases[] = {{cmd::kLoadLayer, L"file " + Text(L"AllSupportFile")},
               {cmd::kDuplicateLayer, L"name " + Text(L"newlayer")},
               // The change-background dialog asks for its photo as it opens.
               {cmd::kChangeBase, L"file " + Text(L"AllSupportFile")}};
  for (const auto& c : cases) {
    asked.clear();
    Command(c.id);
    // The whole list is compared, so a command that asked twice, or asked for the wrong thing,
    // fails.
    EXPECT_EQ(asked, std::vector<std::wstring>{c.asks}) << c.id;
  }
  // Cancelled, each left the document and the history alone.
  EXPECT_EQ(page->m_Doc.GetLayerCount(), 2);
  // The single step is the one present before the commands; a cancelled command must not record
  // another.
  EXPECT_EQ(page->m_History.m_rgSteps.size(), 1u);
}

}  // namespace
