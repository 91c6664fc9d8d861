/*
 * Builds the column of large buttons on an edit page and fills the menus those buttons open.
 * OnCreate loads the skin pictures, makes the panel with its buttons and creates the menu sprites
 * empty; their items come later, just before a menu is shown. A click reaches ProcessMessage,
 * which drops the current tool, fills either the main menu or the one shared panel menu from the
 * edit page's document and history, and pops it beside the button. Both routes take their nested
 * menus from fixed slots of m_SubMenus, so a slot must not serve two menus that can be open
 * together.
 */
#include "SAdjustPage.h"

#include "Application.h"
#include "CommandIDs.h"
#include "EditMenus.h"
#include "RenderWindow.h"
#include "SEditPage.h"

namespace {
constexpr int kMenuZOrder = 201, kSubMenuZOrder = 202;
constexpr int kButtonX = 25, kButtonWidth = 125, kMainMenuHeight = 40, kButtonHeight = 100;
constexpr int kPanelButtonType = 1, kCheckButtonType = 2;
// Frames of "adjust.png".
// The photo property item's icon in g_MenuImage.
constexpr int kPropertyIcon = 23;
constexpr int kTransformIcon = 0, kExposureIcon = 1, kColorIcon = 2, kEnhancementIcon = 3, kExtractionIcon = 4;
}  // namespace

CSAdjustPage::~CSAdjustPage() = default;

bool CSAdjustPage::OnCreate() {
  if (!CSTabPage::OnCreate()) return false;
  // The buffer is tested as well as the load result, because the centre pixel is read from it
  // below.
  if (!m_imgBackground.LoadFile(g_App.m_ImageRes.GetSkinPath(L"film.png")) || !m_imgBackground.m_pBuffer) return false;
  if (!m_Panel.Create(this, nullptr, kPanelID, Rect(0, 0, m_rectInParent.width, m_rectInParent.height), 2)) {
    return false;
  }
  // The buttons stay readable over the background's middle.
  const CPixel8 centre = m_imgBackground.GetPixel(m_imgBackground.m_nWidth / 2, m_imgBackground.m_nHeight / 2);
  // The weights 3, 6 and 1 add up to 10, so the brightness stays on the scale of one channel: r
  // 200, g 100, b 50 gives (600 + 600 + 50) / 10 = 125.
  m_Panel.SetMinBackgroundLight((3 * centre.r + 6 * centre.g + centre.b) / 10);
  if (!CreatePanel()) return false;
  {
    // The child list grows under both the render lock and the sprite's own lock. The panel joins
    // it only after its buttons are complete, and the braces release both locks before the menus
    // are made.
    CRenderLock render(GetTopWnd());
    wxCriticalSectionLocker lock(m_csSprite);
    m_rgpChild.push_back(&m_Panel);
  }
  const Rect start(0, 0, 100, 100);
  if (!m_PanelMenu.Create(nullptr, m_pTopWnd, kPanelMenuID, start, kMenuZOrder)) return false;
  if (!m_EditMenu.Create(nullptr, m_pTopWnd, kEditMenuID, start, kMenuZOrder)) return false;
  for (int i = 0; i < kSubMenuCount; ++i) {
    // The submenu ids run from 101 to 123, one for each slot, so a new slot also takes the next
    // id.
    if (!m_SubMenus[i].Create(nullptr, m_pTopWnd, kFirstSubMenuID + unsigned(i), start, kSubMenuZOrder)) return false;
  }
  return true;
}

bool CSAdjustPage::CreatePanel() {
  // The extraction icon has the highest frame index used, 4, so a strip with fewer than five
  // frames is refused here and the lookups below need no check of their own.
  if (!m_Icons.Create(g_App.m_ImageRes.GetSkinPath(L"adjust.png"), kIconWidth) ||
      m_Icons.Size() <= kExtractionIcon) {
    return false;
  }
  m_Panel.SetBackground(0);
  // Each caption under its icon.
  m_Panel.SetAlign(CPanelSprite::ALIGN_STACKED);
  // The running top edge of the next button: the main menu takes 0 to 40, extraction starts at 40,
  // transform at 140, exposure at 240. On a plug-in page the first three are skipped and exposure
  // starts at 0.
  int y = 0;
  auto add = [&](unsigned int id, int height, int type, const wchar_t* text, const wchar_t* tip,
                 const CTarnholtImage8* icon) {
    const bool added = m_Panel.AddItem(id, Rect(kButtonX, y, kButtonWidth, height), uint8_t(type), Str(text),
                                       tip ? Str(tip) : nullptr, icon);
    y += height;
    return added;
  };
  // The kind of page is read once, here, so m_pEditPage must be set before creation; a null
  // pointer counts as an ordinary page.
  const bool plugin = m_pEditPage && m_pEditPage->m_bPluginPage;
  // A plug-in page hands one picture back: no main menu, no extraction, no transform.
  if (!plugin) {
    if (!m_imgMenuIcon.LoadFile(g_App.m_ImageRes.GetSkinPath(L"menu.png")) || !m_imgMenuIcon.m_pBuffer) return false;
    if (!add(kMainMenuButton, kMainMenuHeight, kCheckButtonType, L"menu", nullptr, &m_imgMenuIcon)) return false;
    m_Panel.CheckItem(kMainMenuButton, true);
    if (!add(kExtractionButton, kButtonHeight, kPanelButtonType, L"masking", L"maskingTip", m_Icons[kExtractionIcon]) ||
        !add(kTransformButton, kButtonHeight, kPanelButtonType, L"transform", L"transform_tip",
             m_Icons[kTransformIcon])) {
      return false;
    }
  }
  return add(kExposureButton, kButtonHeight, kPanelButtonType, L"exposure", L"exposure_tip", m_Icons[kExposureIcon]) &&
         add(kColorButton, kButtonHeight, kPanelButtonType, L"color", L"color_tip", m_Icons[kColorIcon]) &&
         add(kEnhancementButton, kButtonHeight, kPanelButtonType, L"enhancement", L"enhancement_tip",
             m_Icons[kEnhancementIcon]);
}

void CSAdjustPage::MoveSprite(int x, int y, int cx, int cy) {
  CSTabPage::MoveSprite(Rect(x, y, cx, cy));
  // The panel is placed in the page's own coordinates, hence 0, 0 and not x, y. A page 600 high
  // gets a panel 570 high.
  m_Panel.MoveSprite(0, 0, cx, cy - kPanelBottomMargin);
}

bool CSAdjustPage::RenderBaseLayer(unsigned int tick) {
  // With nothing to redraw, or with either bitmap absent, the base class does the work.
  if (!m_bRedraw || !m_BmpBase.m_pBuffer || !m_imgBackground.m_pBuffer) return CSTabPage::RenderBaseLayer(tick);
  g_App.m_ImageRes.ExpandImage(&m_BmpBase, &m_imgBackground, kBorderLeft, kBorderTop);
  UpdateRectangle(Rect(), true);
  return true;
}

bool CSAdjustPage::OnUpdateMenu(UpdateMenuEvent& event) {
  const CBVHistory* history = m_pEditPage ? &m_pEditPage->m_History : nullptr;
  CBVDoc* doc = m_pEditPage ? &m_pEditPage->m_Doc : nullptr;
  switch (unsigned(event.GetId())) {
    case cmd::kUndo: event.Enable(history && history->m_nCurStep > 0); return true;
    // The size is cast to int before the subtraction, so an empty history gives -1 and not a huge
    // unsigned number. With three steps and the current one at 2, undo is on and redo is off, as 2
    // < 2 fails.
    case cmd::kRedo: event.Enable(history && history->m_nCurStep < int(history->m_rgSteps.size()) - 1); return true;
    case cmd::kPaste: event.Enable(ClipboardHoldsPicture()); return true;
    // The whole-canvas commands, as the geometry menu enables them.
    case cmd::kFreeRotate:
    case cmd::kLensDistortion:
    case cmd::kFreeCrop:
    // Without an edit page these stay enabled, whereas undo and redo are disabled.
    case cmd::kContentAwareResize: event.Enable(!doc || doc->GetLayerCount() == 1); return true;
    default: return CSTabPage::OnUpdateMenu(event);
  }
}

bool CSAdjustPage::ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) {
  if (pMes && pMes->nMsg == SPM_PANEL_ITEM_CLICKED && m_pEditPage) {
    m_pEditPage->m_ToolPage.SelectTool(nullptr);
    const unsigned int button = unsigned(pMes->wParam);
    if (button == kMainMenuButton) {
      PrepareAndPopEditMenu();
    } else {
      // Slots 20 to 22, the last three of the 23, are kept for the panel menu's nested menus, so
      // filling it leaves the main menu's submenus alone.
      CSMenu* slots[] = {&m_SubMenus[kPanelSubs], &m_SubMenus[kPanelSubs + 1], &m_SubMenus[kPanelSubs + 2]};
      PrepareMenu(&m_PanelMenu, int(button), slots, &m_pEditPage->m_Doc, &m_pEditPage->m_History);
      PopAtButton(&m_PanelMenu, button);
      m_Panel.OnLossMouseCapture();
    }
  }
  // The base class sees the message too, even after a click was handled here.
  return CSTabPage::ProcessMessage(pMes);
}

CSMenu* CSAdjustPage::PrepareEditMenu() {
  // The menu is emptied first, since it is refilled on each click and page change and would
  // otherwise gain a second set of items.
  m_EditMenu.Free(false);
  CBVDoc* doc = m_pEditPage ? &m_pEditPage->m_Doc : nullptr;
  const CBVHistory* history = m_pEditPage ? &m_pEditPage->m_History : nullptr;
  // Static, so that its address stays valid after this function returns, while the menu still has
  // its items.
  static const CTarnholtImage8 noIcon;
  // Fills the submenu in the given slot, then hangs it on the main menu with its kind as the
  // item's id. The two optional menus are handed to PrepareMenu for kinds that have nested menus
  // of their own.
  auto sub = [&](int slot, int kind, const wchar_t* text, CSMenu* first = nullptr, CSMenu* second = nullptr) {
    CSMenu* const menu = &m_SubMenus[slot];
    CSMenu* subs[] = {first, second};
    PrepareMenu(menu, kind, subs, doc, history);
    m_EditMenu.AddMenuItemI(nullptr, unsigned(kind), Str(text), &noIcon, nullptr, menu, wxITEM_NORMAL);
  };
  auto separator = [&] { m_EditMenu.AddMenuItemI(nullptr, 0, nullptr, &noIcon, nullptr, nullptr, wxITEM_NORMAL); };
  sub(kFileSub, menukind::kFile, L"menuFile");
  sub(kEditSub, menukind::kEdit, L"menuEdit");
  sub(kProgramSub, menukind::kProgram, L"albumsysmenu");
  separator();
  sub(kExtractionSub, menukind::kExtraction, L"masking");
  sub(kTransformSub, menukind::kGeometry, L"menuTransform");
  sub(kExposureSub, menukind::kTone, L"menuExposure");
  sub(kColorSub, menukind::kColor, L"menuColor");
  sub(kEnhancementSub, menukind::kEnhancement, L"menuEnhancement", &m_SubMenus[kRestoreSub], &m_SubMenus[kEffectsSub]);
  sub(kSelectionSub, menukind::kSelection, L"menuSelection", &m_SubMenus[kModifySub]);
  const CTarnholtImage8* property = MenuIcon(kPropertyIcon);
  m_EditMenu.AddMenuItemI(nullptr, cmd::kPhotoProperty, Str(L"Photo Property"), property, nullptr, nullptr,
                          wxITEM_NORMAL);
  separator();
  m_EditMenu.AddMenuItemI(L"C", cmd::kClosePage, Str(L"menuClose"), &noIcon, nullptr, nullptr, wxITEM_NORMAL);
  return &m_EditMenu;
}

void CSAdjustPage::PrepareAndPopEditMenu() {
  PrepareEditMenu();
  PopAtButton(&m_EditMenu, kMainMenuButton);
}

void CSAdjustPage::PopAtButton(CSMenu* menu, unsigned int button) {
  CRenderWindow* const wnd = GetTopWnd();
  const wxSharedPtr<_PANEL_ITEM_> item = m_Panel.GetItem(button);
  // A button can be absent, as the main menu button is on a plug-in page; then nothing pops up.
  if (!wnd || !item) return;
  const Point corner = m_Panel.ClientToTop(Point(item->rect.GetRight(), item->rect.y));
  wnd->PopupMenu(menu, corner, true, true, m_pEditPage);
}

void CSAdjustPage::AfterChangeToCurPage() {
  CRenderWindow* const wnd = GetTopWnd();
  // The edit menu is made here for the bar alone: its button makes it anew each time.
  if (!wnd || !wnd->ShowsMenuBar()) return;
  PrepareEditMenu();
  // The bar is cleared even for a plug-in page, which then adds nothing to it, so the previous
  // page's menus do not stay there.
  wnd->ClearMenuBar();
  if (m_pEditPage && !m_pEditPage->m_bPluginPage) wnd->AppendToMenuBar(&m_EditMenu, Str(L"menuPhoto"), m_pEditPage);
}
