#pragma once
// The saved-selections page in the right-hand frames of an edit page: a list of the document's
// saved selections, each a small grey picture of its mask with its name, and a strip of tools
// to make one the current selection again, to store the current selection under a name and to
// delete one. The edit page's selection commands, the edit view and the select-by-colour
// dialog store the selection they replace through AddMaskWithName.
//
// The render thread draws the rows, each from its own copy of its record's thumbnail: the
// records are replaced, dropped or swapped with the document (a crop, a failed whole-document
// change, a dialog that drops the saved selections) before the rows are rebuilt. The rows
// change under the window's render lock. User-interface thread otherwise.
#include <memory>
#include <vector>

#include <wx/sharedptr.h>

#include "FlatSimpleList.h"
#include "ImageList.h"
#include "PanelSprite.h"
#include "STabFrame.h"

class CBVDoc;
class CChannel8;
struct SEL_MASK;

// The rows of saved selections: thumbnail in a frame, name beside it, the selected row banded.
class CSMaskList : public CFlatSimpleList {
 public:
  static constexpr int kRowHeight = 50;
  ~CSMaskList() override;
  // Both under the render lock.
  void ClearRows();
  // A row drawing a copy of thumb; the name alone when thumb has no pixels or the copy fails.
  void AddRow(const wchar_t* name, const CTarnholtImage8& thumb);
  bool DrawItem(int nRow) override;

 private:
  // The rows' thumbnails, one per row in order (null for a name alone).
  std::vector<std::unique_ptr<CTarnholtImage8>> m_rgThumbs;
};

class CSMaskPage : public CSTabPage {
 public:
  static constexpr unsigned int kListID = 1, kToolsID = 2;
  // The tool strip's items.
  static constexpr unsigned int kRecoverItem = 7, kStoreItem = 8, kDeleteItem = 2, kMoreItem = 6;
  static constexpr int kToolsWidth = 30, kIconWidth = 28;
  // The longest side of a thumbnail.
  static constexpr int kThumbSide = 40;
  // The longest name typed for a saved selection.
  static constexpr int kMaxNameChars = 30;

  explicit CSMaskPage(const wchar_t* name = L"") : CSTabPage(name) {}
  ~CSMaskPage() override;

  void MoveSprite(int x, int y, int cx, int cy) override;
  void MoveSprite(const Rect& rect) override { MoveSprite(rect.x, rect.y, rect.width, rect.height); }
  // The list, the tool strip with its icons; false when a step fails.
  bool OnCreate() override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;

  void SetDoc(CBVDoc* doc) { m_pDoc = doc; }
  // One row per saved selection, in order (a record whose thumbnail fails shows its name
  // alone); false without a document or without saved selections.
  bool UpdateList();
  // Recover and delete need a selected row, store a current selection.
  void UpdateInterface();
  // Asks for a name (the next free number by default) and stores the current selection.
  void OnAddMask();
  // Stores the current selection under name, over the first record of that name in any letter
  // case, which keeps its place; a selection of nothing stores nothing and drops that record.
  bool AddMaskWithName(const wchar_t* name);
  // Makes saved selection row the current selection, keeping the current one as the last
  // area; one stored for another canvas (CBVDoc::IsOnCanvas) is refused with a message and
  // kept, and the current selection then stays as it was.
  void RecoverMask(int row);
  void DeleteMask(int row);
  // The record's mask, offset and thumbnail from the selected bytes' box of selection.
  bool CreateSelMask(wxSharedPtr<SEL_MASK> record, CChannel8* selection);
  // False only when the thumbnail cannot be made (tests make it fail).
  virtual bool UpdateMaskThumb(wxSharedPtr<SEL_MASK> record);
  // The default name: one more than the largest number the names start with, "%02d".
  wxString NextDefaultName() const;

  CSMaskList m_List;
  CPanelSprite m_Tools;
  CTarnholtImageList m_Icons;  // "layertool.png"
  CBVDoc* m_pDoc = nullptr;    // the page's, set before creation
};
