/*
 * Fills the edit page's pop-up menus and carries out the program menu's commands. PrepareMenu
 * empties a menu and passes it to the builder for its kind, which adds rows from ITEM tables
 * through Add and AddAll, then greys or checks rows from the document, history, clipboard and
 * settings as they stand. Nothing is updated afterwards, so a menu has to be prepared again before
 * each showing. RunProgramCommand takes an id chosen later and handles the language, skin,
 * settings, help and about commands, leaving other ids to its caller.
 */
#include "EditMenus.h"

#include <wx/defs.h>

#include <initializer_list>
#include <string>

#include "Application.h"
#include "BVDoc.h"
#include "BVHistory.h"
#include "BrenvikDlg.h"
#include "Clipboard.h"
#include "CommandIDs.h"
#include "GlobalData.h"
#include "RenderWindow.h"
#include "SEditPage.h"
#include "SMenu.h"

namespace {
constexpr int kNoIcon = -1, kRedEyeIcon = 21;

// One row of a menu: a separator has neither id nor text.
struct ITEM {
  // Zero also marks a row that opens a submenu, which has a text key but no command.
  unsigned int nID = 0;
  const wchar_t* pHotkey = nullptr;
  // A key for Str, not the shown text; a null key is what makes the row a separator.
  const wchar_t* pTextKey = nullptr;
  int nIcon = kNoIcon;
  const wchar_t* pTipKey = nullptr;
};
constexpr ITEM kSeparator{};

// Appends one row, with its tip if it has one. The shortcut, submenu and kind are arguments
// because few rows need them, which keeps the tables short.
void Add(CSMenu* menu, const ITEM& item, const wchar_t* shortcut = nullptr, CSMenu* sub = nullptr,
         wxItemKind kind = wxITEM_NORMAL) {
  // Decided by the text key and not by the id, since submenu rows have id 0 as well.
  if (!item.pTextKey) {
    menu->AddMenuItemI(nullptr, 0, nullptr, MenuIcon(kNoIcon), nullptr, nullptr, wxITEM_NORMAL);
    return;
  }
  menu->AddMenuItemI(item.pHotkey, item.nID, Str(item.pTextKey), MenuIcon(item.nIcon), shortcut, sub, kind);
  // The tip is attached by id, so the row has to exist first and a row with a tip needs an id of
  // its own.
  if (item.pTipKey) menu->SetItemTip(item.nID, Str(item.pTipKey));
}

void AddAll(CSMenu* menu, std::initializer_list<ITEM> items) {
  for (const ITEM& item : items) Add(menu, item);
}

// oneLayer comes from PrepareMenu and is also true without a document. The rows are added first
// and then enabled or greyed by id.
void Geometry(CSMenu* menu, bool oneLayer) {
  AddAll(menu, {{cmd::kRotateRight, L"R", L"menuRotateRight"},
                {cmd::kRotateLeft, L"L", L"menuRotateLeft"},
                {cmd::kFlipH, L"H", L"menuFlipH"},
                {cmd::kFlipV, L"V", L"menuFlipV"},
                {cmd::kFreeRotate, nullptr, L"menuRotateFree"},
                kSeparator,
                {cmd::kFreeCrop, nullptr, L"menuFreeCrop", 2, L"mtipFreeCrop"},
                {cmd::kWarp, nullptr, L"menuShape", 4, L"mtipShape"},
                kSeparator,
                {cmd::kImageSize, L"S", L"menuImageSize", 3},
                {cmd::kCanvasSize, L"C", L"menuExtendCavas"},
                kSeparator,
                {cmd::kLensDistortion, nullptr, L"menuLensDistortion"},
                {cmd::kContentAwareResize, nullptr, L"menuContentAwareResize"}});
  // They work on the whole canvas at once, which a stack of layers does not allow.
  for (const unsigned int id : {cmd::kFreeRotate, cmd::kFreeCrop, cmd::kLensDistortion, cmd::kContentAwareResize})
    menu->EnableItem(id, oneLayer);
}

void Tone(CSMenu* menu) {
  // The film command stands in this menu and in the colour menu under the same id, so either row
  // runs the same command.
  AddAll(menu, {{cmd::kAutoLevel, L"L", L"menuExAutoLevel", 6, L"mtipautolevelgamma"},
                {cmd::kAutoContrast, L"C", L"menuExAutoContrast", 7, L"mtipautocontrastgamma"},
                {cmd::kAutoLevel16, nullptr, L"menuExAutoLevel16", 6, L"mtipautolevel"},
                {cmd::kAutoContrast16, nullptr, L"menuExAutoContrast16", 7, L"mtipautocontrast"},
                kSeparator,
                {cmd::kThreshold, nullptr, L"menuExBW", kNoIcon, L"mtipBW"},
                {cmd::kFilm, L"F", L"menuFilm", 10, L"mtipPhotoAdjust"},
                kSeparator,
                {cmd::kVisualTone, nullptr, L"menuVisualTone"},
                {cmd::kSpotMetering, nullptr, L"menuSpotMetering"},
                {cmd::kBrightnessContrast, nullptr, L"menuBrightnessContrast"},
                {cmd::kCurve, nullptr, L"menuCurve"},
                {cmd::kEnhanceDynamic, nullptr, L"menuDynamicRange"}});
}

void Color(CSMenu* menu) {
  AddAll(menu, {{cmd::kAutoWhiteBalance, L"A", L"menuColorAuto"},
                kSeparator,
                {cmd::kColorAdjust, nullptr, L"menuColorAdjust", kNoIcon, L"mtipAdjustColor"},
                {cmd::kFilm, L"F", L"menuFilm", 10, L"mtipPhotoAdjust"},
                kSeparator,
                {cmd::kVisualColor, nullptr, L"menuVisualColor"},
                {cmd::kWhiteBalance, nullptr, L"menuWhiteBalance"},
                {cmd::kHSBCurve, nullptr, L"menuHSBCurve"},
                {cmd::kColorEnhance, nullptr, L"menuColorEnhance"},
                {cmd::kColorMixer, nullptr, L"menuColorMixer"},
                {cmd::kToneMaker, nullptr, L"menuToneMaker"}});
}

// The repairs and the effects each in a submenu of their own: in one column the menu would run
// off a 1000-pixel screen. Without the two submenus they are left out.
void Enhancement(CSMenu* menu, CSMenu* restore, CSMenu* effects) {
  AddAll(menu, {{cmd::kSmartErase, L"R", L"menuSmartErase", 20, L"mtipSmartErase"},
                {cmd::kWarp, nullptr, L"menuDBShape"},
                {cmd::kRepair, nullptr, L"menuDBClear"},
                kSeparator,
                {cmd::kQuickSharpen, L"P", L"menuShapen"},
                {cmd::kLensBlur, L"L", L"menuLensBlur"},
                kSeparator,
                {cmd::kInstantFilters, nullptr, L"menuFilters", 19}});
  // Tested before the separator is added, so a caller that gives fewer than two submenus doesn't
  // get a dividing line with nothing below it.
  if (!restore || !effects) return;
  Add(menu, kSeparator);
  // PrepareMenu calls Free only on the main menu, so each submenu needs its own call before it is
  // filled; otherwise rows from an earlier showing could be there twice.
  restore->Free(false);
  AddAll(restore, {{cmd::kNoiseReduction, nullptr, L"menuNoiseReduction"},
                   {cmd::kSkinClean, nullptr, L"menuSkinClean"},
                   {cmd::kRedEye, nullptr, L"menuRedEye", kRedEyeIcon},
                   {cmd::kDefog, nullptr, L"menuDefog"},
                   {cmd::kPurpleFringe, nullptr, L"menuPurpleFringe"},
                   {cmd::kDescreen, nullptr, L"menuDescreen"},
                   {cmd::kAntiShake, nullptr, L"menuAntiShake"},
                   {cmd::kDeblur, nullptr, L"menuDeblur"},
                   kSeparator,
                   {cmd::kSharpen, nullptr, L"menuSharpenMore"},
                   {cmd::kSharpenTexture, nullptr, L"menuSharpenTexture"},
                   {cmd::kEdgeShrink, nullptr, L"menuEdgeShrink"}});
  effects->Free(false);
  AddAll(effects, {{cmd::kAdvBlur, nullptr, L"menuBlurMore"},
                   {cmd::kQuickBlur, nullptr, L"menuBlur"},
                   {cmd::kDiffuse, nullptr, L"menuDiffuse"},
                   {cmd::kStarlight, nullptr, L"menuStarlight"},
                   {cmd::kGradient, nullptr, L"menuGradient"},
                   kSeparator,
                   {cmd::kAddNoise, nullptr, L"menuOldPhoto"},
                   {cmd::kSketch, nullptr, L"menuSketch"}});
  // Attached after being filled. Id 0 means that the row itself runs nothing.
  Add(menu, {0, L"T", L"menuRestore"}, nullptr, restore);
  Add(menu, {0, L"E", L"menuEffects"}, nullptr, effects);
}

void Selection(CSMenu* menu, CSMenu* modify, CBVDoc* doc) {
  // Each shortcut text in its own string: GetTempEndString reuses its buffer.
  auto ctrl = [](wchar_t c) { return std::wstring(CSMenu::GetTempEndString(L"Command", c)); };
  // The string made by ctrl lives until the end of the whole call, so c_str() stays valid while
  // Add uses it.
  Add(menu, {cmd::kSelectAll, L"A", L"menuSelAll"}, ctrl(L'A').c_str());
  // Everything else needs a selection to work on.
  if (!doc || !doc->GetCurSelection()) return;
  Add(menu, {cmd::kDeselect, L"N", L"menuSelNone"}, ctrl(L'D').c_str());
  Add(menu, {cmd::kInvertSelection, L"I", L"menuSelInverse"}, ctrl(L'I').c_str());
  Add(menu, kSeparator);
  // Without a submenu for them, the expand, shrink and edge rows are left out and the rest of the
  // menu stands.
  if (modify) {
    modify->Free(false);
    AddAll(modify, {{cmd::kExpand, L"E", L"menuSelExpand"},
                    {cmd::kShrink, L"S", L"menuSelShrink"},
                    {cmd::kEdge, L"D", L"menuSelEdge"}});
    Add(menu, {0, L"M", L"munuSelModify"}, nullptr, modify);
  }
  Add(menu, {cmd::kFeather, L"F", L"selfeather"});
  Add(menu, {cmd::kDeleteSelected, L"R", L"menudelSel"}, Str(L"Del"));
  Add(menu, kSeparator);
  AddAll(menu, {{cmd::kCopy, nullptr, L"menuCopy"}, {cmd::kSelectionToMask, nullptr, L"sel2mask"}});
}

// Two radio groups parted by separators: the languages, then the skins. The checks are read from
// the current settings at each build.
void Program(CSMenu* menu) {
  Add(menu, {cmd::kHelp, L"H", L"menuHelp"});
  Add(menu, kSeparator);
  const CLocalize& local = g_Data.m_Localize;
  Add(menu, {cmd::kDefaultLanguage, nullptr, L"defaultLang"}, nullptr, nullptr, wxITEM_RADIO);
  // An empty language name stands for the default, so this row and a language file's row are never
  // both checked.
  menu->CheckItem(cmd::kDefaultLanguage, local.m_strLanguage.empty());
  const size_t languages = cmd::kLastLanguage - cmd::kFirstLanguage + 1;
  // Bounded by the id range as well as by the files found: with ids for 10 languages and 12 files,
  // the last two files get no row, because their ids would run into other commands.
  for (size_t i = 0; i < local.m_vFiles.size() && i < languages; ++i) {
    const unsigned int id = cmd::kFirstLanguage + unsigned(i);
    const wchar_t* const name = local.m_vFiles[i].szName;
    menu->AddMenuItemI(nullptr, id, name, MenuIcon(kNoIcon), nullptr, nullptr, wxITEM_RADIO);
    // Compared without regard to case, so a name stored in another case still checks its row.
    menu->CheckItem(id, !local.m_strLanguage.empty() && local.m_strLanguage.IsSameAs(name, false));
  }
  Add(menu, kSeparator);
  Add(menu, {cmd::kDefaultSkin, nullptr, L"menuDark", kNoIcon, L"menuDarkTip"}, nullptr, nullptr, wxITEM_RADIO);
  Add(menu, {cmd::kBrightSkin, nullptr, L"menuBright"}, nullptr, nullptr, wxITEM_RADIO);
  const wxString skin(g_Data.m_szSkin);
  // An empty skin name is the default skin. A name other than "bright" leaves both rows unchecked.
  menu->CheckItem(cmd::kDefaultSkin, skin.empty());
  menu->CheckItem(cmd::kBrightSkin, skin.IsSameAs("bright", false));
  Add(menu, kSeparator);
  AddAll(menu, {{cmd::kSettings, L"S", L"menuSettings"}, {cmd::kAbout, L"A", L"menuAbout"}});
}

void Edit(CSMenu* menu, const CBVHistory* history) {
  AddAll(menu, {{cmd::kUndo, L"U", L"menuUndo", 26},
                {cmd::kRedo, L"R", L"menuRedo", 27},
                {cmd::kBatchFromHistory, nullptr, L"menuBatchFromHistory"},
                kSeparator,
                {cmd::kCopy, nullptr, L"menuCopy"},
                {cmd::kPaste, nullptr, L"menuPaste"}});
  // Step 0 is the opening state, with nothing before it to go back to. With 3 steps, position 2
  // allows only undo, position 1 both, and position 0 only redo.
  menu->EnableItem(cmd::kUndo, history && history->m_nCurStep > 0);
  // The size is made an int before 1 is taken off: an empty history then gives -1, where the
  // unsigned size would wrap to a huge number and enable redo.
  menu->EnableItem(cmd::kRedo, history && history->m_nCurStep < int(history->m_rgSteps.size()) - 1);
  // The steps after the opening one are what a batch repeats.
  menu->EnableItem(cmd::kBatchFromHistory, history && history->m_rgSteps.size() > 1);
  // Read when the menu is built; a picture copied while it is open doesn't enable the row.
  menu->EnableItem(cmd::kPaste, ClipboardHoldsPicture());
}

// The offset from kBlendModeBase identifies the mode, not the row's place in the menu: 3 and 4
// have no row, so multiply is base + 5 although it comes fourth. Adding or moving a row must not
// renumber the others.
void BlendModes(CSMenu* menu) {
  AddAll(menu, {{cmd::kBlendModeBase + 0, nullptr, L"bmnormal"},
                {cmd::kBlendModeBase + 1, nullptr, L"bmdarken", kNoIcon, L"mtipDarken"},
                {cmd::kBlendModeBase + 2, nullptr, L"bmlighten", kNoIcon, L"mtipLighten"},
                {cmd::kBlendModeBase + 5, nullptr, L"bmmul", kNoIcon, L"mtipMul"},
                {cmd::kBlendModeBase + 6, nullptr, L"bmscreen", kNoIcon, L"mtipScreen"},
                {cmd::kBlendModeBase + 7, nullptr, L"bmoverlay", kNoIcon, L"mtipOverlay"},
                {cmd::kBlendModeBase + 8, nullptr, L"bmhardlight", kNoIcon, L"mtipHard"},
                {cmd::kBlendModeBase + 9, nullptr, L"bmsoftlight", kNoIcon, L"mtipSoft"},
                {cmd::kBlendModeBase + 10, nullptr, L"bmdif", kNoIcon, L"mtipdif"}});
}

void Extraction(CSMenu* menu) {
  AddAll(menu, {{cmd::kChromaKey, nullptr, L"maskBlue"},
                {cmd::kKeepDrop, nullptr, L"maskInout"},
                kSeparator,
                {cmd::kLoadLayer, nullptr, L"menuloadlayer"},
                {cmd::kChangeBase, nullptr, L"changebase"},
                {cmd::kDuplicateLayer, nullptr, L"menuduplayer"}});
}
}  // namespace

// The icon list may be shorter than an index asks for (a skin of fewer frames): no icon then.
const CTarnholtImage8* MenuIcon(int index) {
  // One shared empty image, so callers get a pointer that is never null and needn't be freed.
  static const CTarnholtImage8 none;
  // The range is tested before the list is indexed, and an empty slot counts as no icon. With 20
  // frames, index 21 for the red-eye row gives the empty image.
  return index >= 0 && index < g_MenuImage.Size() && g_MenuImage[index] ? g_MenuImage[index] : &none;
}

// True means the id belongs to this menu, even when nothing happened because a hook isn't set or
// wnd is null; false tells the caller that the id isn't one of these.
bool RunProgramCommand(unsigned int id, CRenderWindow* wnd) {
  const CEditPageHooks& hooks = EditPageHooks();
  CLocalize& local = g_Data.m_Localize;
  if (id >= cmd::kFirstLanguage && id <= cmd::kLastLanguage) {
    // The reverse of the numbering in Program: the third language id gives index 2, the third
    // file. This holds only while the file list keeps its order between building the menu and the
    // choice.
    const size_t index = id - cmd::kFirstLanguage;
    if (index < local.m_vFiles.size()) local.ChangeLanguage(local.m_vFiles[index].szName);
    return true;
  }
  switch (id) {
    case cmd::kDefaultLanguage: local.ChangeLanguage(L""); return true;
    case cmd::kAbout:
      if (hooks.About) hooks.About();
      return true;
    case cmd::kHelp:
      if (wnd) wnd->RequestHelp();
      return true;
    case cmd::kSettings:
      if (hooks.Settings) hooks.Settings();
      return true;
    case cmd::kDefaultSkin:
    case cmd::kBrightSkin:
      // The default skin is passed as a null name; Program recognises it by the empty stored name.
      if (hooks.ChangeSkin) hooks.ChangeSkin(id == cmd::kBrightSkin ? L"bright" : nullptr);
      return true;
    default: return false;
  }
}

// Copied picture files count as well as pixels, but file names are taken on their presence alone:
// their types aren't checked here.
bool ClipboardHoldsPicture() {
  return CClipboard::HaveContent(ClipboardFormat::Bitmap) || CClipboard::HaveContent(ClipboardFormat::FileNames);
}

// ppSubMenu is an array whose needed length depends on the kind: two entries for the enhancement
// menu, restore first and then effects, one for the selection menu. Other kinds ignore it, and
// null is allowed, which leaves the submenu rows out.
void PrepareMenu(CSMenu* pMenu, int nKind, CSMenu** ppSubMenu, CBVDoc* pDoc, const CBVHistory* pHistory) {
  if (!pMenu) return;
  pMenu->Free(false);
  // No document counts as one layer, so the geometry rows stay enabled then.
  const bool oneLayer = !pDoc || pDoc->GetLayerCount() == 1;
  switch (nKind) {
    case menukind::kGeometry: Geometry(pMenu, oneLayer); break;
    case menukind::kTone: Tone(pMenu); break;
    case menukind::kColor: Color(pMenu); break;
    case menukind::kEnhancement:
      Enhancement(pMenu, ppSubMenu ? ppSubMenu[0] : nullptr, ppSubMenu ? ppSubMenu[1] : nullptr);
      break;
    case menukind::kSelection: Selection(pMenu, ppSubMenu ? *ppSubMenu : nullptr, pDoc); break;
    case menukind::kProgram: Program(pMenu); break;
    case menukind::kFile:
      AddAll(pMenu, {{cmd::kSave, L"S", L"menuSave", 24}, {cmd::kPrint, L"P", L"menuPrint", 25}});
      break;
    case menukind::kEdit: Edit(pMenu, pHistory); break;
    case menukind::kBlendModes: BlendModes(pMenu); break;
    case menukind::kExtraction: Extraction(pMenu); break;
    // The menu has been through Free by now, so an unknown kind adds no rows to it.
    default: break;
  }
}
