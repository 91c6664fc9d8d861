#pragma once
// The layer page in the right-hand frames of an edit page: the document's layers as a list,
// the top layer first, each row with a thumbnail, a visibility eye, the blend mode, an opacity
// bar and the name, and a strip of tools at its left to add, delete, merge, rename, export and
// reorder layers. A click on a row makes its layer the current one. Every change is a step of
// the document's undo history.
//
// The render thread draws the rows: it compares them with the document's layers first and
// reads a layer's image under the layer's lock. Every change of the layer array, of what a row
// shows, and the rebuild of the rows hold the window's render lock. User-interface thread
// otherwise.
#include <wx/sharedptr.h>

#include "FlatSimpleList.h"
#include "ImageList.h"
#include "PanelSprite.h"
#include "SMenu.h"
#include "STabFrame.h"

class CBVDoc;
class CBVHistory;
class CBVLayer;
class CSEditPage;
class CSLayerPage;

// The string-table key of a blend mode's name; the modes without a name of their own draw as
// normal.
const wchar_t* LayerBlendModeKey(int mode);

// One row: the layer it shows, its thumbnail once drawn, and where the row's eye, opacity bar
// and blend-mode box were drawn last (list coordinates; empty for the base layer's bar and box).
// The render thread writes the thumbnail and the rectangles under the list's sprite lock.
class CLayerNode : public CTreeNode {
 public:
  wxSharedPtr<CBVLayer> m_pLayer;
  CTarnholtImage8 m_Thumb;
  Rect m_rectEye;
  Rect m_rectOpacity;
  Rect m_rectBlendMode;
};

class CSLayerList : public CFlatSimpleList {
 public:
  static constexpr int kRowHeight = 50;
  // The longest side of a thumbnail.
  static constexpr int kThumbSide = 40;
  // What the pointer is over in the hovered row.
  static constexpr int kHitNone = -1, kHitEye = 0, kHitBlendMode = 1, kHitOpacity = 2;
  static constexpr unsigned int kMenuID = 100;

  ~CSLayerList() override;

  // The tree, the eye and arrow icons and the blend-mode menu; false when one fails.
  bool OnCreate() override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  // A press on the eye, the blend-mode box or the opacity bar acts there; anywhere else it
  // drops the editing tool and selects the row on release, as in any list.
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  // A double click on a row does nothing.
  void OnLButtonDbClk(Point, MouseEvent&) override {}
  bool OnSetCursor(Point pt) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Render thread. Rows that no longer match the document's layers are left undrawn.
  bool DrawItem(int nRow) override;

  // Appends a row for the layer; false when the row cannot be made.
  bool AddLayerNode(const wxSharedPtr<CBVLayer>& layer);
  // The layer as the canvas shows it, at most 40 pixels a side, over a checkerboard, in
  // 8-bit sRGB. The caller holds the layer's lock.
  bool PrepareThumb(const wxSharedPtr<CBVLayer>& layer, CTarnholtImage8* out) const;
  // The property changes of a row's layer, each recorded as a step.
  void ShowHideLayer(int row);
  // The opacity of the click at list x on the row's bar.
  void ChangeOpacity(int row, int x);
  // Choosing the mode the layer has already changes and records nothing.
  void SetBlendMode(int row, int mode);
  // The blend-mode menu at the hovered row's box; the mode chosen goes to that row's layer.
  void OnChangeBlendModeMenu();

  // The row's node; null out of range.
  CLayerNode* Node(int row) const;
  // The row showing that layer, -1 when none does.
  int RowOf(const CBVLayer* layer) const;

  CTarnholtImage8 m_imgEye;    // "eye.png" of the skin
  CTarnholtImage8 m_imgArrow;  // "right.png" of the resources
  CSMenu m_BlendMenu;
  int m_nHitArea = kHitNone;
  // The layer whose blend-mode menu is open.
  wxSharedPtr<CBVLayer> m_pMenuLayer;
  CBVDoc* m_pDoc = nullptr;          // the page's
  CBVHistory* m_pHistory = nullptr;  // the page's; without one nothing is recorded
  CSLayerPage* m_pPage = nullptr;    // the owning page, set when it creates the list

 private:
  // The hovered row as the name tip last saw it.
  int m_nTipRow = -1;
};

class CSLayerPage : public CSTabPage {
 public:
  static constexpr unsigned int kListID = 1, kToolsID = 2, kMenuID = 100;
  // The tool strip's items.
  static constexpr unsigned int kNewItem = 1, kDeleteItem = 2, kMergeItem = 3, kRenameItem = 4, kExportItem = 5,
                                kUpItem = 11, kDownItem = 12;
  static constexpr int kToolsWidth = 30, kIconWidth = 28;
  // The longest name typed for a layer.
  static constexpr int kMaxNameChars = 28;

  explicit CSLayerPage(const wchar_t* name = L"") : CSTabPage(name) {}
  ~CSLayerPage() override;

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  // The list, the tool strip with its icons and the new-layer menu; false when a step fails.
  bool OnCreate() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  // Set before creation.
  void SetDoc(CBVDoc* doc, CBVHistory* history) {
    m_pDoc = doc;
    m_pHistory = history;
    m_List.m_pHistory = history;
  }
  // One row per layer, the top one first, the current layer's row selected; false without a
  // document.
  bool UpdateList();
  // Enables the tool items the document allows.
  void UpdateInterface();

  // The commands; each checks again what the tool strip enables.
  // The new-layer menu under the strip's first item.
  void OnNewLayer();
  // A layer of one colour over the canvas, named and coloured in the new-layer dialog.
  void NewBlankLayer();
  // A picture file the user picks as a new layer, named after the file; a file that cannot
  // be read adds nothing.
  void OnLoadLayer();
  // The current layer's pixels as a new plain layer over the canvas's centre.
  void OnDuplicateLayer();
  void OnChangeBase();
  void OnDel();
  void OnMerge();
  void OnEditName();
  // Writes the current layer's own image, named after the layer, as a PNG or PSD file the
  // user chooses; the document and its history stay as they are.
  void OnExportLayer();
  // Moves the current layer one place up or down; the base layer stays where it is.
  void OnLayerSwap(bool up);

  // Drops the editing tool of the page's edit page.
  void ResetTool();
  // The name offered for a new layer: the "LayerCount" text with the number of layers.
  wxString DefaultLayerName() const;

  CPanelSprite m_Tools;
  CTarnholtImageList m_Icons;  // "layertool.png"
  CSMenu m_NewMenu;
  CSLayerList m_List;
  CBVDoc* m_pDoc = nullptr;          // the edit page's
  CBVHistory* m_pHistory = nullptr;  // the edit page's
  CSEditPage* m_pEditPage = nullptr;  // the owner, for its tools and its paste
};
