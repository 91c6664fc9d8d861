#pragma once
// The pop-up menus of the edit workspace, built by kind from the current state of a document:
// they are emptied and filled again every time they are shown, so what is enabled and checked
// always follows the document, its history, the clipboard, the language and the skin.
class CBVDoc;
class CBVHistory;
class CRenderWindow;
class CSMenu;
class CTarnholtImage8;

namespace menukind {
inline constexpr int kGeometry = 1, kTone = 2, kColor = 3, kEnhancement = 4, kSelection = 6, kProgram = 7,
                     kFile = 20, kEdit = 21, kBlendModes = 25, kExtraction = 26;
}  // namespace menukind

// Empties pMenu and fills it with the menu of that kind; every other kind leaves it empty.
// ppSubMenu points to the submenus a kind fills: the selection menu's modify submenu (kind 6), the
// enhancement menu's restore and effects submenus (kind 4, two of them); without them those
// items are left out. A null document counts as one with a single layer and no selection; the
// edit menu (kind 21) reads the undo and redo state from history, none disabling both.
void PrepareMenu(CSMenu* pMenu, int nKind, CSMenu** ppSubMenu, CBVDoc* pDoc, const CBVHistory* pHistory);

// Runs a command of the program menu (kind 7) for the page in wnd: help, about, settings, the
// skins and the languages (an index past the installed ones does nothing). False for any other
// command.
bool RunProgramCommand(unsigned int id, CRenderWindow* wnd);

// The clipboard holds a picture to paste: a bitmap or a list of files.
bool ClipboardHoldsPicture();

// The menu icon of that index in g_MenuImage; an empty image past its end or for a negative index.
const CTarnholtImage8* MenuIcon(int index);
