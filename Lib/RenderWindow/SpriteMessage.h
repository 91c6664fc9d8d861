#pragma once
// The message record sprites send each other, and the ids the framework, the widgets and
// the pages share. Ids below 1000 are notifications of widgets and the framework; 10000 and
// above belong to pages, dialogs and services. Other ids are private to a sprite and the
// partner it talks to, and live with those sprites.
#include <type_traits>

class CMessageSprite;

// Lives on the heap behind a wxSharedPtr from the sender through the window's queue to the
// handler, which may keep it.
struct SPRITE_MES {
  CMessageSprite* pSender = nullptr;  // who the message comes from or is about; may be null
  CMessageSprite* pTarget = nullptr;  // the sprite that processes it
  unsigned int nMsg = 0;
  unsigned long long wParam = 0;
  long long lParam = 0;  // several messages carry a pointer here
  // The target's registry id when the message was made. Delivery checks it, so a new sprite
  // at a dead target's address never receives the dead one's messages.
  unsigned int nTargetMemID = 0;
  // The sender's, likewise (0 for none, or one never created): a sender destroyed before
  // delivery arrives as none.
  unsigned int nSenderMemID = 0;
};
static_assert(std::is_standard_layout_v<SPRITE_MES>);

inline constexpr unsigned int SPM_BTNCLICKED = 1;           // wParam control id
inline constexpr unsigned int SPM_TREE_EXPANDED = 2;        // wParam row, lParam node
inline constexpr unsigned int SPM_TREE_SELCHANGE = 3;      // wParam row or -1, lParam node or 0
inline constexpr unsigned int SPM_TREE_KEY = 4;
inline constexpr unsigned int SPM_PROPERTY_CHANGED = 5;     // lParam row
inline constexpr unsigned int SPM_SCROLL_REPEAT_DEC = 6;
inline constexpr unsigned int SPM_SCROLL_REPEAT_INC = 7;
inline constexpr unsigned int SPM_SCROLL_CHANGED = 8;
inline constexpr unsigned int SPM_MENU_COMMAND = 11;        // wParam command id, lParam item
inline constexpr unsigned int SPM_TAB_CHANGED = 12;         // wParam index, lParam page
inline constexpr unsigned int SPM_EDIT_CHANGED = 13;        // wParam length
inline constexpr unsigned int SPM_VALUE_CHANGED = 14;       // wParam value, lParam scale
inline constexpr unsigned int SPM_TAG_CLICKED = 91;         // lParam node
inline constexpr unsigned int SPM_TAG_HOVER = 92;           // wParam index, lParam node
inline constexpr unsigned int SPM_LIST_SELCHANGE = 93;      // wParam index or -1, lParam item
inline constexpr unsigned int SPM_LIST_ACTIVATE = 94;       // wParam index, lParam item
inline constexpr unsigned int SPM_LIST_HOVER = 95;          // wParam 1 entered / 0 left, lParam item
inline constexpr unsigned int SPM_PANEL_ITEM_CLICKED = 96;  // wParam item id
inline constexpr unsigned int SPM_PANEL_ITEM_PRESS = 97;    // wParam item id
inline constexpr unsigned int SPM_PICVIEW_STATUS = 98;      // wParam 10 navigator, 1 click at lParam x + y * 65536
inline constexpr unsigned int SPM_TREE_DBLCLK = 99;         // wParam row, lParam node
inline constexpr unsigned int SPM_CHECK_TOGGLED = 100;      // wParam control id, lParam checked
inline constexpr unsigned int SPM_DIALOG_TICK = 101;        // wParam the period
inline constexpr unsigned int SPM_RANGE_CHANGED = 102;      // wParam control id
inline constexpr unsigned int SPM_PANEL_ITEM_DBLCLK = 103;  // wParam item id
inline constexpr unsigned int SPM_FOCUS = 300;              // wParam 1 gained / 0 lost; sender the new focus
inline constexpr unsigned int SPM_THUMB_LOADED = 2369;      // wParam the request's value
inline constexpr unsigned int SPM_CURVE_CHANGED = 10005;
inline constexpr unsigned int SPM_ALGORITHM_PROGRESS = 10077;  // wParam < 1000 percent, else request id + 1000 and lParam result
inline constexpr unsigned int SPM_COLOR_PICKED = 10133;     // lParam x + y * 65536
inline constexpr unsigned int SPM_MENU_END = 11001;         // to the menu itself: wParam 1 after a click, 0 after a cancel
inline constexpr unsigned int SPM_TAB_SWITCH_END = 11002;   // to the tab frame itself: the page fade ended; wParam the switch's number
inline constexpr unsigned int SPM_ALBUM_DIR_CHANGED = 11026;
inline constexpr unsigned int SPM_ALBUM_VOLUMES_CHANGED = 11027;
inline constexpr unsigned int SPM_REFRESH = 20000;          // redraw, relayed to interactive children
