#pragma once
// The command column at the left of an edit page: large buttons for the main menu, the
// extractions, transform, exposure, colour and enhancement, each popping up its menu. The main
// menu holds every menu of the edit workspace as a submenu, and the same menu goes onto the
// window's menu bar whenever the page becomes current. Every command chosen goes to the edit
// page, which owns the menus' commands. Menus are built afresh each time they are shown.
#include "ImageList.h"
#include "InputEvent.h"
#include "PanelSprite.h"
#include "SMenu.h"
#include "STabFrame.h"

class CSEditPage;

class CSAdjustPage : public CSTabPage {
 public:
  static constexpr unsigned int kPanelID = 1;
  // The panel's buttons; those other than the main menu are also the kinds of their menus.
  static constexpr unsigned int kMainMenuButton = 1001, kExtractionButton = 26, kTransformButton = 1,
                                kExposureButton = 2, kColorButton = 3, kEnhancementButton = 4;
  static constexpr unsigned int kPanelMenuID = 100, kEditMenuID = 100, kFirstSubMenuID = 101;
  static constexpr int kSubMenuCount = 23;
  // The submenus of the main menu, the selection menu's modify submenu, the enhancement menu's
  // restore and effects submenus, and the first of the slots the panel menu hands on.
  static constexpr int kFileSub = 0, kEditSub = 1, kProgramSub = 2, kTransformSub = 3, kExposureSub = 4,
                       kColorSub = 5, kEnhancementSub = 6, kSelectionSub = 7, kExtractionSub = 8, kModifySub = 12,
                       kRestoreSub = 13, kEffectsSub = 14, kPanelSubs = 20;
  // The frames of "adjust.png" are this wide; the background's fixed borders.
  static constexpr int kIconWidth = 80, kBorderLeft = 80, kBorderTop = 68;
  // The panel leaves this much of the page below it.
  static constexpr int kPanelBottomMargin = 30;

  explicit CSAdjustPage(const wchar_t* name = L"") : CSTabPage(name) {}
  ~CSAdjustPage() override;

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  // The background, the panel and its buttons, then the menus; false when a skin image is
  // missing or a sprite cannot be made.
  bool OnCreate() override;
  // The buttons; the plug-in pages' column starts at exposure, at the top.
  bool CreatePanel();
  bool RenderBaseLayer(unsigned int tick) override;
  // The enabled state of the menu bar's items that follow the document.
  bool OnUpdateMenu(UpdateMenuEvent& event) override;
  // A button click drops the tool first, then pops its menu with the edit page as owner.
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // The main menu goes onto the menu bar, but not on a plug-in page.
  void AfterChangeToCurPage() override;

  // Builds the main menu and its submenus for the edit page's document, and returns it.
  CSMenu* PrepareEditMenu();
  void PrepareAndPopEditMenu();

  CPanelSprite m_Panel;
  CTarnholtImage8 m_imgBackground;  // "film.png"
  CTarnholtImageList m_Icons;       // "adjust.png": transform, exposure, colour, enhancement, extraction
  CTarnholtImage8 m_imgMenuIcon;    // "menu.png"
  CSMenu m_PanelMenu;
  CSMenu m_SubMenus[kSubMenuCount];
  CSMenu m_EditMenu;
  CSEditPage* m_pEditPage = nullptr;  // set by the page before creation

 private:
  // Pops a menu at the top-right corner of a button, opening down and to the right.
  void PopAtButton(CSMenu* menu, unsigned int button);
};
