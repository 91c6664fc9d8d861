// The edit workspace's pop-up menus by kind and document state: their rows in order, what
// the layer count, the selection, the history and the clipboard enable, the language and skin
// radios, and the kinds that stay empty.
#include "EditMenus.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BVDoc.h"
#include "BVHistory.h"
#include "CommandIDs.h"
#include "FakeRenderWindow.h"
#include "GlobalData.h"
#include "WideString.h"
#include "support/EditPageHarness.h"
#include "support/MenuTestSupport.h"

namespace {

// Checks what PrepareMenu puts into a pop-up menu for a given kind, document and history by
// comparing the menu's rows with expected lists. The fixture makes a main menu and two submenus on
// a fake window, and Build fills them and reads the main menu back as MENU_ROW values; a test
// reads the submenus itself. Language, skin and the menu icon strip are global state, so SetUp
// loads the strip and saves the other two, and TearDown undoes this. Several tests build the same
// menu repeatedly, which also shows that rows from an earlier build do not stay behind.
class EditMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the icon strip is loaded, because the strip's path is asked of
    // g_App.m_ImageRes.
    ASSERT_TRUE(g_App.Init(L"", Utf8ToWide(ProgramDir()).c_str()));
    g_MenuImage.Free();
    ASSERT_TRUE(g_MenuImage.Create(g_App.m_ImageRes.GetSkinPath(L"menuicon.png"), 16));
    for (CSMenu* m : {&menu, &sub, &sub2}) ASSERT_TRUE(m->Create(nullptr, &wnd, 100, Rect(0, 0, 100, 100), 201));
    // Tests of the program menu overwrite the global language data and skin name, so copies are
    // kept here for TearDown to put back.
    m_Localize = g_Data.m_Localize;
    std::wcscpy(m_szSkin, g_Data.m_szSkin);
  }
  void TearDown() override {
    g_Data.m_Localize = m_Localize;
    std::wcscpy(g_Data.m_szSkin, m_szSkin);
    g_MenuImage.Free();
  }
  // The order of subs matters: the enhancement menu fills sub with the repairs and sub2 with the
  // effects, while the selection menu uses sub for its modify entry. The result covers the main
  // menu alone.
  std::vector<MENU_ROW> Build(int kind, CBVDoc* doc = nullptr, const CBVHistory* history = nullptr) {
    CSMenu* subs[] = {&sub, &sub2};
    PrepareMenu(&menu, kind, subs, doc, history);
    return Rows(menu);
  }

  CFakeRenderWindow wnd;
  CSMenu menu, sub, sub2;
  CLocalize m_Localize;
  wchar_t m_szSkin[64] = {};
};

// Takes the row by value and returns the changed copy, so expected rows can be composed inline, as
// in Shortcut(Row(...), text). Radio and WithSubmenu work the same way.
MENU_ROW Shortcut(MENU_ROW r, std::wstring text) {
  r.shortcut = std::move(text);
  return r;
}

MENU_ROW Radio(MENU_ROW r, bool checked) {
  r.radio = true;
  r.checked = checked;
  return r;
}

// Marks just that the row opens a submenu; what the submenu holds is compared separately through
// Rows(sub) and Rows(sub2).
MENU_ROW WithSubmenu(MENU_ROW r) {
  r.submenu = true;
  return r;
}

// The fourth argument of Row is the icon's frame in the strip, with -1 for no icon where a tip
// follows. An id does not identify a row across kinds: 23001 is bmdarken among the blend modes but
// maskBlue in the extraction menu, and 10012 has another text and no icon in the enhancement menu.
// No document is passed, so the geometry commands that depend on the layer count are expected
// enabled.
TEST_F(EditMenusTest, FixedMenusHoldTheirRowsInOrder) {
  const struct {
    int kind;
    std::vector<MENU_ROW> rows;
  } cases[] = {
      {menukind::kGeometry,
       {Row(10002, L"R", L"menuRotateRight"), Row(10003, L"L", L"menuRotateLeft"), Row(10005, L"H", L"menuFlipH"),
        Row(10006, L"V", L"menuFlipV"), Row(10004, nullptr, L"menuRotateFree"), Separator(),
        Row(10008, nullptr, L"menuFreeCrop", 2, L"mtipFreeCrop"), Row(10012, nullptr, L"menuShape", 4, L"mtipShape"),
        Separator(), Row(10009, L"S", L"menuImageSize", 3), Row(10010, L"C", L"menuExtendCavas"), Separator(),
        Row(10007, nullptr, L"menuLensDistortion"), Row(10011, nullptr, L"menuContentAwareResize")}},
      {menukind::kTone,
       {Row(11001, L"L", L"menuExAutoLevel", 6, L"mtipautolevelgamma"),
        Row(11002, L"C", L"menuExAutoContrast", 7, L"mtipautocontrastgamma"),
        Row(11011, nullptr, L"menuExAutoLevel16", 6, L"mtipautolevel"),
        Row(11012, nullptr, L"menuExAutoContrast16", 7, L"mtipautocontrast"), Separator(),
        Row(11006, nullptr, L"menuExBW", -1, L"mtipBW"), Row(11007, L"F", L"menuFilm", 10, L"mtipPhotoAdjust"),
        Separator(), Row(11000, nullptr, L"menuVisualTone"), Row(11003, nullptr, L"menuSpotMetering"),
        Row(11004, nullptr, L"menuBrightnessContrast"), Row(11005, nullptr, L"menuCurve"),
        Row(11008, nullptr, L"menuDynamicRange")}},
      {menukind::kColor,
       {Row(12001, L"A", L"menuColorAuto"), Separator(), Row(12008, nullptr, L"menuColorAdjust", -1, L"mtipAdjustColor"),
        Row(11007, L"F", L"menuFilm", 10, L"mtipPhotoAdjust"), Separator(), Row(12002, nullptr, L"menuVisualColor"),
        Row(12003, nullptr, L"menuWhiteBalance"), Row(12004, nullptr, L"menuHSBCurve"),
        Row(12005, nullptr, L"menuColorEnhance"), Row(12006, nullptr, L"menuColorMixer"),
        Row(12007, nullptr, L"menuToneMaker")}},
      {menukind::kEnhancement,
       {Row(13015, L"R", L"menuSmartErase", 20, L"mtipSmartErase"), Row(10012, nullptr, L"menuDBShape"),
        Row(13003, nullptr, L"menuDBClear"), Separator(), Row(13004, L"P", L"menuShapen"),
        Row(13009, L"L", L"menuLensBlur"), Separator(), Row(13013, nullptr, L"menuFilters", 19), Separator(),
        WithSubmenu(Row(0, L"T", L"menuRestore")), WithSubmenu(Row(0, L"E", L"menuEffects"))}},
      {menukind::kFile, {Row(20001, L"S", L"menuSave", 24), Row(20002, L"P", L"menuPrint", 25)}},
      {menukind::kBlendModes,
       {Row(23000, nullptr, L"bmnormal"), Row(23001, nullptr, L"bmdarken", -1, L"mtipDarken"),
        Row(23002, nullptr, L"bmlighten", -1, L"mtipLighten"), Row(23005, nullptr, L"bmmul", -1, L"mtipMul"),
        Row(23006, nullptr, L"bmscreen", -1, L"mtipScreen"), Row(23007, nullptr, L"bmoverlay", -1, L"mtipOverlay"),
        Row(23008, nullptr, L"bmhardlight", -1, L"mtipHard"), Row(23009, nullptr, L"bmsoftlight", -1, L"mtipSoft"),
        Row(23010, nullptr, L"bmdif", -1, L"mtipdif")}},
      {menukind::kExtraction,
       {Row(23001, nullptr, L"maskBlue"), Row(23002, nullptr, L"maskInout"), Separator(),
        Row(23012, nullptr, L"menuloadlayer"), Row(23014, nullptr, L"changebase"),
        Row(23013, nullptr, L"menuduplayer")}},
  };
  for (const auto& c : cases) EXPECT_EQ(Build(c.kind), c.rows) << "kind " << c.kind;
}

TEST_F(EditMenusTest, EnhancementSubmenusHoldTheRepairsAndTheEffectsAndNeverDouble) {
  const std::vector<MENU_ROW> restore = {
      Row(13001, nullptr, L"menuNoiseReduction"), Row(13002, nullptr, L"menuSkinClean"),
      Row(13014, nullptr, L"menuRedEye", 21),     Row(13016, nullptr, L"menuDefog"),
      Row(13017, nullptr, L"menuPurpleFringe"),   Row(13018, nullptr, L"menuDescreen"),
      Row(13020, nullptr, L"menuAntiShake"),      Row(13021, nullptr, L"menuDeblur"),
      Separator(),                                Row(13005, nullptr, L"menuSharpenMore"),
      Row(13019, nullptr, L"menuSharpenTexture"), Row(13006, nullptr, L"menuEdgeShrink")};
  const std::vector<MENU_ROW> effects = {
      Row(13008, nullptr, L"menuBlurMore"),  Row(13007, nullptr, L"menuBlur"),    Row(13010, nullptr, L"menuDiffuse"),
      Row(13011, nullptr, L"menuStarlight"), Row(13012, nullptr, L"menuGradient"), Separator(),
      Row(13031, nullptr, L"menuOldPhoto"),  Row(13032, nullptr, L"menuSketch")};
  // The second round would find 24 repair rows instead of 12 if filling a submenu appended to what
  // it already held.
  for (int round = 0; round < 2; ++round) {
    Build(menukind::kEnhancement);
    EXPECT_EQ(Rows(sub), restore) << round;
    EXPECT_EQ(Rows(sub2), effects) << round;
  }
  // Without the two submenus both rows are left out, with the separator before them.
  PrepareMenu(&menu, menukind::kEnhancement, nullptr, nullptr, nullptr);
  // The full menu has 11 rows; taking away the two submenu rows and one separator leaves 8.
  EXPECT_EQ(Rows(menu).size(), 8u);
}

// With a document the count must be exactly one, so an empty document disables these commands just
// as two layers do. A null document leaves them enabled.
TEST_F(EditMenusTest, WholeCanvasCommandsNeedASingleLayer) {
  CBVDoc one, two, none;
  AddGreyLayers(one, 1);
  AddGreyLayers(two, 2);
  const struct {
    const char* name;
    CBVDoc* doc;
    bool enabled;
  } cases[] = {{"no document", nullptr, true}, {"one layer", &one, true}, {"two layers", &two, false},
               {"no layer", &none, false}};
  for (const auto& c : cases) {
    Build(menukind::kGeometry, c.doc);
    for (const SPRITE_MENU_ITEM* item : {FindItem(menu, cmd::kFreeRotate), FindItem(menu, cmd::kFreeCrop),
                                         FindItem(menu, cmd::kLensDistortion), FindItem(menu, cmd::kContentAwareResize)}) {
      // Stops the test on a missing row, since the next line dereferences the item.
      ASSERT_TRUE(item);
      EXPECT_EQ(item->bEnabled, c.enabled) << c.name << " " << item->nID;
    }
    // Rotate right serves as the control: it stays enabled in all four cases, so the layer limit
    // must not be applied to the whole menu.
    EXPECT_TRUE(FindItem(menu, cmd::kRotateRight)->bEnabled) << c.name;
  }
}

TEST_F(EditMenusTest, SelectionMenuOffersMoreOnlyWithASelectionAndNeverDoublesItsSubmenu) {
  CBVDoc doc;
  AddGreyLayers(doc, 1);
  const std::wstring ctrl = Text(L"Command") + L"+";
  const MENU_ROW all = Shortcut(Row(16001, L"A", L"menuSelAll"), ctrl + L"A");
  // A missing document and a document without a selection give the same single row.
  EXPECT_EQ(Build(menukind::kSelection, nullptr), std::vector<MENU_ROW>{all});
  EXPECT_EQ(Build(menukind::kSelection, &doc), std::vector<MENU_ROW>{all});

  // Creating the selection channel is enough to bring up the full menu; the test sets no pixels in
  // it.
  ASSERT_TRUE(doc.m_Selection.Create(40, 30));
  const std::vector<MENU_ROW> full = {all,
                                      Shortcut(Row(16003, L"N", L"menuSelNone"), ctrl + L"D"),
                                      Shortcut(Row(16002, L"I", L"menuSelInverse"), ctrl + L"I"),
                                      Separator(),
                                      WithSubmenu(Row(0, L"M", L"munuSelModify")),
                                      Row(16004, L"F", L"selfeather"),
                                      Shortcut(Row(16009, L"R", L"menudelSel"), Text(L"Del")),
                                      Separator(),
                                      Row(22004, nullptr, L"menuCopy"),
                                      Row(16010, nullptr, L"sel2mask")};
  const std::vector<MENU_ROW> modify = {Row(16006, L"E", L"menuSelExpand"), Row(16007, L"S", L"menuSelShrink"),
                                        Row(16008, L"D", L"menuSelEdge")};
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Build(menukind::kSelection, &doc), full) << round;
    EXPECT_EQ(Rows(sub), modify) << round;
    // Index 4 is the modify row, after the three selection commands and a separator. It must point
    // at the submenu handed in, not at a copy.
    EXPECT_EQ(menu.m_rgpItems[4]->pSubMenu, &sub);
  }

  // Without a submenu to fill the modify entry is left out, the rest stays.
  PrepareMenu(&menu, menukind::kSelection, nullptr, &doc, nullptr);
  std::vector<MENU_ROW> withoutModify = full;
  // Removes just the modify row, so the separators on either side of its group are still expected.
  withoutModify.erase(withoutModify.begin() + 4);
  EXPECT_EQ(Rows(menu), withoutModify);
}

TEST_F(EditMenusTest, EditMenuFollowsTheHistoryAndTheClipboard) {
  // Never passed to Build, so the menu sees its formats through shared state; it is declared
  // outside the loop to be there for each build.
  CFormatClipboard clipboard;
  // Undo needs a current step above 0 and redo a step after the current one: with three steps,
  // index 0 gives redo alone, index 1 both, and index 2 undo alone. Paste is enabled by a bitmap
  // or file names, but not by text or an empty clipboard.
  const struct {
    const char* name;
    int steps, current;  // steps 0: no history at all
    std::set<ClipboardFormat> offered;
    bool undo, redo, paste;
  } cases[] = {
      {"no history", 0, -1, {}, false, false, false},
      {"just opened", 1, 0, {}, false, false, false},
      {"first of three", 3, 0, {ClipboardFormat::Bitmap}, false, true, true},
      {"middle of three", 3, 1, {ClipboardFormat::FileNames}, true, true, true},
      {"last of three", 3, 2, {ClipboardFormat::UnicodeText}, true, false, false},
  };
  for (const auto& c : cases) {
    CBVHistory history;
    history.m_rgSteps.resize(size_t(c.steps));
    history.m_nCurStep = c.current;
    clipboard.m_Formats = c.offered;
    std::vector<MENU_ROW> want = {Row(22001, L"U", L"menuUndo", 26), Row(22002, L"R", L"menuRedo", 27),
                                  Row(22003, nullptr, L"menuBatchFromHistory"), Separator(),
                                  Row(22004, nullptr, L"menuCopy"), Row(22005, nullptr, L"menuPaste")};
    // The indexes follow the list above: 0 undo, 1 redo, 2 batch, 5 paste. Copy, at 4, is left
    // enabled in each case, even without a history.
    want[0].enabled = c.undo;
    want[1].enabled = c.redo;
    // A batch repeats the steps after the opening one.
    want[2].enabled = c.steps > 1;
    want[5].enabled = c.paste;
    EXPECT_EQ(Build(menukind::kEdit, nullptr, c.steps ? &history : nullptr), want) << c.name;
  }
}

TEST_F(EditMenusTest, ProgramMenuChecksTheChosenLanguageAndSkin) {
  CLocalize& local = g_Data.m_Localize;
  SetLanguageFiles({L"Deutsch", L"Français"});
  // Names are matched without regard to case, so "deutsch" checks Deutsch and "BRIGHT" the bright
  // skin. An empty language means the default one and an empty skin the dark one, while an unknown
  // name leaves its whole radio group unchecked.
  const struct {
    const wchar_t* language;
    const wchar_t* skin;
    bool defaultLanguage, deutsch, francais, dark, bright;
  } cases[] = {
      {L"", L"", true, false, false, true, false},
      {L"deutsch", L"BRIGHT", false, true, false, false, true},
      {L"Français", L"bright", false, false, true, false, true},
      {L"Klingon", L"other", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    local.m_strLanguage = c.language;
    std::wcscpy(g_Data.m_szSkin, c.skin);
    MENU_ROW deutsch, francais;
    // Language files take consecutive ids from 21501, right after 21500 for the default language,
    // and show the file's own name as their text.
    deutsch.id = 21501;
    deutsch.text = L"Deutsch";
    francais.id = 21502;
    francais.text = L"Français";
    const std::vector<MENU_ROW> want = {
        Row(21004, L"H", L"menuHelp"),
        Separator(),
        Radio(Row(21500, nullptr, L"defaultLang"), c.defaultLanguage),
        Radio(deutsch, c.deutsch),
        Radio(francais, c.francais),
        Separator(),
        Radio(Row(21010, nullptr, L"menuDark", -1, L"menuDarkTip"), c.dark),
        Radio(Row(21011, nullptr, L"menuBright"), c.bright),
        Separator(),
        Row(21006, L"S", L"menuSettings"),
        Row(21003, L"A", L"menuAbout"),
    };
    EXPECT_EQ(Build(menukind::kProgram), want) << WideToUtf8(c.language);
  }
}

TEST_F(EditMenusTest, ProgramMenuOffersNoMoreLanguagesThanItHasIdsFor) {
  CLocalize& local = g_Data.m_Localize;
  // More files than ids: file i gets id 21501 + i, so the last one offered, "language 98", sits at
  // 21599 and the 21 files after it are dropped. Without the limit their ids would run past the
  // language range.
  local.m_vFiles.assign(120, LOCALIZE_FILE{});
  for (size_t i = 0; i < local.m_vFiles.size(); ++i) {
    std::swprintf(local.m_vFiles[i].szName, 256, L"language %zu", i);
  }
  Build(menukind::kProgram);
  EXPECT_TRUE(FindItem(menu, cmd::kLastLanguage));
  EXPECT_FALSE(FindItem(menu, cmd::kLastLanguage + 1));
  EXPECT_EQ(std::wstring(FindItem(menu, cmd::kLastLanguage)->szText), L"language 98");
}

TEST_F(EditMenusTest, OtherKindsComeBackEmptied) {
  CBVDoc doc;
  AddGreyLayers(doc, 1);
  for (const int kind : {0, -1, 5, 8, 19, 22, 24, 27, 100}) {
    // Fills the menu first, so that an empty result proves the old rows were removed rather than
    // never there. The document is passed to show that having one does not bring rows to these
    // kinds.
    Build(menukind::kFile);
    ASSERT_FALSE(menu.m_rgpItems.empty());
    EXPECT_TRUE(Build(kind, &doc).empty()) << kind;
  }
}

TEST_F(EditMenusTest, IconsPastTheEndOfTheListAreLeftOut) {
  // A skin whose icon strip ends early: frame 3 is there, 24 and 25 are not.
  g_MenuImage.Free();
  CTarnholtImage8 strip;
  ASSERT_TRUE(strip.LoadFile(g_App.m_ImageRes.GetSkinPath(L"menuicon.png")));
  CTarnholtImage8 shorter;
  // Four frames of 16 pixels, numbered 0 to 3.
  ASSERT_TRUE(shorter.Create(16 * 4, 16));
  // Copied row by row because the two images differ in width, so their rows do not line up in
  // memory.
  for (uint32_t y = 0; y < 16; ++y) std::copy_n(strip.GetBuffer(0, y), 16 * 4, shorter.GetBuffer(0, y));
  ASSERT_TRUE(g_MenuImage.Create(&shorter, 16));
  // The rows and their commands remain; a frame beyond the strip costs a row its icon and nothing
  // else.
  EXPECT_EQ(Build(menukind::kFile), (std::vector<MENU_ROW>{Row(20001, L"S", L"menuSave"), Row(20002, L"P", L"menuPrint")}));
  // Row 9 is the image size command, whose frame 3 is the last one in the shortened strip, so this
  // pins the boundary from the inside.
  EXPECT_EQ(Build(menukind::kGeometry)[9], Row(10009, L"S", L"menuImageSize", 3));
}

}  // namespace
