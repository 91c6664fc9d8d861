#pragma once
// The program's own menu: items with an icon, a text, a shortcut text or submenu arrow, a
// check mark, an enabled state and a tip, separators and cascading submenus, a scroll bar when
// it is taller than the window, and fade and fly-in animations. The window's PopupMenu places
// and shows it; a chosen item reaches the owner as SPM_MENU_COMMAND once the menu has faded
// out. The same menu feeds the native menu bar mirror.
//
// Items, measures and placement change on the user-interface thread, under the sprite lock
// where the render thread may be drawing; the render thread draws and animates.
#include <memory>
#include <vector>

#include <wx/defs.h>

#include "SScrollBar.h"
#include "WindowSprites.h"

class CSMenu;

// One item, made and freed by its menu.
struct SPRITE_MENU_ITEM {
  wchar_t szKey[32] = {};  // looked up by FindItem; its first character is the access key
  wchar_t szText[64] = {};
  wchar_t szHotkey[10] = {};
  wchar_t szTip[512] = {};
  unsigned int nID = 0;  // the command; 0 none
  wxItemKind nKind = wxITEM_NORMAL;
  CTarnholtImage8 bmpIcon;
  CTarnholtImage8 bmpText;
  CTarnholtImage8 bmpEnd;  // the shortcut text or the submenu arrow
  // Drawn by the render thread; changed under the menu's sprite lock.
  bool bEnabled = true;
  bool bChecked = false;
  int nItemHeight = 20;
  // Linked, not owned: the caller keeps the submenu.
  CSMenu* pSubMenu = nullptr;
  int nY = 0;      // top in sprite coordinates for the current placement and scroll
  int nAnimY = 0;  // top while the items fly in or drift apart

  bool IsSeparator() const { return nKind == wxITEM_SEPARATOR; }
};

class CSMenu : public CSMenuBase {
 public:
  // The phases, kept in the animation record's type.
  static constexpr int kIdle = 0, kOpening = 1, kClosingAfterClick = 2, kClosingAfterCancel = 3;
  static constexpr int kItemHeight = 20, kSeparatorHeight = 10;
  // A hover-opened menu stays open while the pointer is this close to its band.
  static constexpr int kLeaveSlack = 20;
  // A press outside replays after this long, so the menu is seen to close first.
  static constexpr unsigned int kLeftReplayMs = 500, kRightReplayMs = 50;

  CSMenu();
  ~CSMenu() override;

  // ---- Items (user-interface thread)

  // Loads the icon from the skin folder, then the resource folder; nothing is added when
  // neither has it. False when nothing was added.
  bool AddMenuItem(const wchar_t* key, unsigned int id, const wchar_t* text, const wchar_t* iconFile,
                   const wchar_t* hotkey, CSMenu* sub, wxItemKind kind);
  // Neither key nor id: a separator. An item whose key or id is there already is not added.
  bool AddMenuItemI(const wchar_t* key, unsigned int id, const wchar_t* text, const CTarnholtImage8* icon,
                    const wchar_t* hotkey, CSMenu* sub, wxItemKind kind);
  int FindItem(const wchar_t* key, unsigned int id) override;
  const wchar_t* GetItemText(unsigned int id) const;
  void EnableItem(unsigned int id, bool enable);
  void CheckItem(unsigned int id, bool check);
  void ClearCheck();
  // Null clears the tip.
  void SetItemTip(unsigned int id, const wchar_t* tip);
  // The string-table text of key, or with c other than ' ' that text, "+" and c, in a buffer
  // the next call overwrites.
  static const wchar_t* GetTempEndString(const wchar_t* key, wchar_t c);
  size_t GetItemCount() const { return m_rgpItems.size(); }
  SPRITE_MENU_ITEM* GetItem(int index) const;

  // ---- Measures and placement

  bool PrepareItems() override;
  bool IsPrepared() const { return m_bPrepared; }
  void ShowMe() override;
  // The top of an item for the current band and scroll; -100 past the last.
  int GetItemPos(int index) const;
  void UpdateScrollBar();

  // ---- The sprite

  bool OnCreate() override;
  // Frees the items (and, through them, the submenus' items); with bFlag the sprite too.
  void Free(bool bFlag) override;
  bool RenderBaseLayer(unsigned int tick) override;
  void OnMouseWheel(Point pt, short delta) override;
  bool AcceptFocus() override { return true; }
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // ---- Input (SMenuInput.cpp)

  // In the band, which a hover-opened menu widens by kLeaveSlack on every side.
  bool PointIn(Point pt) const;
  bool PtOnShowRange(Point pt) const;
  // Separators and disabled items are found too; -1 over no item.
  int GetItemUnderPoint(Point pt) const;
  // Moves the highlight, opening an item's submenu or closing one the highlight left.
  void SetTagPos(int index);
  void ClickMenuItem(int index);
  void EndMenuOnClick(int index, bool animate);
  // The chosen item's command, once, however the menu closes after the click.
  void PostChosenCommand();
  // Closes the menu and the menus linked to it; a hidden menu ignores it.
  void CancelMenu(bool animate);
  // Hides the menu and its open submenu at once, without messages.
  void HideMenu();
  void OnClick(int index) override;
  // Chooses the first enabled item whose key starts with the key's letter, or asks the
  // parent menu; true when one was chosen.
  bool CheckHotkeys(unsigned int key);
  static wchar_t CharUp(wchar_t c);
  wxMenu* ConvertToWxMenu(CMessageSprite* owner) override;
  // The native picture of this menu and its submenus, the owner stored on the way.
  void DescribeNativeMenu(CMessageSprite* owner, NATIVE_MENU* out);

  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  void OnRButtonDown(Point pt, MouseEvent& event) override;
  void OnKeyDown(KeyEvent& event) override;
  bool OnSetCursor(Point pt) override;
  void OnLossMouseCapture() override;
  void OnMenuBarPopup(MenuEvent& event) override;

  // The render thread ends a phase, so other threads read it here, under the menu's lock.
  int GetPhase();

  std::vector<std::unique_ptr<SPRITE_MENU_ITEM>> m_rgpItems;
  CSMenu* m_pSubMenu = nullptr;  // the submenu open now
  int m_nSubMenuItem = -1;
  wchar_t m_szTitle[64] = {};  // the native mirror's title; the sprite menu draws none
  CTarnholtImage8 m_bmpTitle;
  int m_nIconWidth = 20;
  // The highlight band: where it is going and where it is drawn; it eases towards the target.
  int m_nTagTop = -100, m_nTagTopShow = -100;
  int m_nTagHeight = 0, m_nTagHeightShow = 0;
  int m_nTagItem = -1;
  int m_nScrollOffset = 0;
  Rect m_rcShow;  // the visible band inside the sprite
  CSScrollBar m_ScrollBar;
  int m_nClickedItem = -1;
  bool m_bPrepared = false;
  bool m_bCloseOnLeave = false;  // set by callers that open the menu on hover
  CSMenu* m_pParentMenu = nullptr;

 private:
  void DrawItem(SPRITE_MENU_ITEM* item, int y, bool animating, int alpha, bool clip);
  void DrawAnimation(unsigned int tick);
  // The background greys of a row range.
  void PaintBackground(int y0, int y1, int alpha);
  // Posts SPM_MENU_END when a closing phase ends.
  void EndPhase();
  void ScrollTo(int offset);
  // Replays a press made outside the menu at its window point, once the menu has gone.
  void ReplayPress(Point pt, bool right);
  // A point of this menu in another menu's coordinates.
  Point ToMenu(const CSMenu* other, Point pt) const { return other->TopToClient(ClientToTop(pt)); }
  // Highlights the first choosable item from start on, in the step's direction; none when the
  // search runs off the list.
  void SearchTag(int start, int step);
  bool IsChoosable(int index) const;
  void ShowTagTip(int index);
};
