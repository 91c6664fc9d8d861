#pragma once
// What the window asks of the sprites whose drawing lives with the widgets and effects: the
// tooltip, the sprite menu and the focus marker. The concrete classes derive from these and
// are handed to the window through its hooks (tip, marker) or by callers (menus); the window
// sizes, places, shows and routes them and leaves their pictures to them.
#include <memory>
#include <string>
#include <vector>

#include "PopupSprite.h"
#include "Rect.h"

class CTarnholtImage8;
class wxMenu;

// The window's one tooltip.
class CSTipBase : public CMessageSprite {
 public:
  // Builds the tip's picture from a text (several lines and backslash escapes allowed); the
  // pointer look needs 13 more pixels on the left and 14 more in height than the plain one.
  // False when nothing can be built.
  virtual bool CreateFromText(const wchar_t* text, bool pointer) = 0;
  // Makes a copy of the image the tip's picture; false when the copy fails.
  virtual bool CreateFromImage(CTarnholtImage8* image) = 0;
  // The size of the text picture the last CreateFromText made.
  virtual Size GetTextSize() const = 0;

  // Set by the window before it shows the tip: the background is drawn fully opaque.
  bool m_bOpaque = false;
};

// A sprite menu, shown by the window as a context menu and mirrored into the native menu bar.
class CSMenuBase : public CPopupSprite {
 public:
  CSMenuBase() { m_nClassID |= SPRITE_KIND_MENU; }

  // Builds the item pictures and sets m_nMenuWidth and m_nMenuHeight; false when the menu
  // cannot be shown.
  virtual bool PrepareItems() = 0;
  // The index of the first item whose key equals key (when given) or whose command id equals
  // a non-zero id; -1 when none.
  virtual int FindItem(const wchar_t* key, unsigned int id) = 0;
  // Acts as a click on item index: the owner, when set, is posted SPM_MENU_COMMAND.
  virtual void OnClick(int index) = 0;
  // A new native menu mirroring this one, or null. Every native item is announced to the
  // window with AddNativeMenuItem, which routes its command back here. The caller owns the
  // result until it is put on a menu bar.
  virtual wxMenu* ConvertToWxMenu(CMessageSprite* owner) = 0;

  // Placement, set by the window's PopupMenu before it shows the menu; the menu places its
  // items from the anchor and the two flags.
  CMessageSprite* m_pOwner = nullptr;  // receives the chosen command
  int m_nAnchorY = 0;
  bool m_bUpward = false;
  bool m_bLeftward = false;
  // Set by PrepareItems.
  int m_nMenuWidth = 0;
  int m_nMenuHeight = 0;
};

// A sprite menu as the toolkit's menu is to show it: what ConvertToWxMenu hands to the
// window's BuildNativeMenu, so that only the toolkit side touches the toolkit's menus.
struct NATIVE_MENU {
  struct ITEM {
    bool bSeparator = false;
    unsigned int nID = 0;  // the command id; 0: the toolkit gives the item an id of its own
    std::wstring strText;
    int nKind = 0;  // the toolkit's item kind: 0 normal, 1 check, 2 radio
    bool bChecked = false;
    bool bEnabled = true;
    std::unique_ptr<NATIVE_MENU> pSubMenu;
  };
  std::wstring strTitle;
  CSMenuBase* pMenu = nullptr;  // the sprite menu the items' commands go back to
  std::vector<ITEM> rgItems;
};

// The keyboard-focus marker drawn over the focused control.
class CSFocusIndicateBase : public CSprite {
 public:
  // The sprite the marker belongs to; set by the window each time it places the marker and
  // cleared when that sprite dies. The render thread reads it under the render lock.
  CSprite* m_pTarget = nullptr;
};
