#pragma once
// The two-column property grid of the EXIF and catalogue dialogs, on the tree view: group rows
// are plain nodes with children, each leaf a typed CPropItem showing its name and value.
// Numbers, fractions and texts are edited in place with one shared edit field, enumerations
// with a menu; an accepted edit is checked, written back as text and announced to the parent
// with SPM_PROPERTY_CHANGED.
#include <vector>

#include "EditSprite.h"
#include "MetaData.h"
#include "SMenu.h"
#include "STree.h"

class CPropItem : public CTreeNode {
 public:
  // Value kinds.
  static constexpr uint8_t kShort = 1, kInteger = 3, kRational = 4, kText = 6, kEnum = 7;

  struct _ENUM_ITEM_ {
    int nValue = 0;
    wchar_t szText[64] = {};
  };

  void Free() override;
  ~CPropItem() override { CPropItem::Free(); }
  // The direct child row with that id; null without one.
  CPropItem* GetChild(unsigned int id) const;

  unsigned int m_nID = 0;
  wchar_t m_szValue[256] = {};
  uint8_t m_nType = 0;
  int m_nMin = 0;  // for text rows the maximum length
  int m_nMax = 0;  // for text rows the edit field's character filter
  int m_nUser1 = 0, m_nUser2 = 0;
  int m_nEnumValue = 0;
  std::vector<_ENUM_ITEM_> m_rgEnumItems;
  bool m_bEditable = false;
  bool m_bEnable = true;
  bool m_bHasValue = true;
  // Set when an edit gave the row another value; rows opened and left as they were keep it
  // false, so that an owner writes back only what the user changed.
  bool m_bChanged = false;
  // A rational row's value: as added, then as typed (a fraction exactly, a decimal in
  // ten-thousandths). The shown text is rounded, so owners read this instead.
  RATIONAL m_Rational;
  // Made when the row is first drawn, dropped when the value changes; guarded by the list's
  // sprite lock.
  CTarnholtImage8 m_ValueBmp;
  bool m_bValueCut = false;
  Point m_ptValue;  // where the value was last drawn, in list coordinates
};

class CSPropertyList : public CSTree {
 public:
  // How a row is edited.
  static constexpr int kEditNone = 0, kEditField = 1, kEditMenu = 2, kEditElsewhere = 3;
  static constexpr unsigned int kEditId = 1, kMenuId = 2, kEnumCommandBase = 1000;

  CSPropertyList();
  ~CSPropertyList() override;

  // Each adds a row under parent and returns true; false, adding nothing, for an unknown
  // value without bForce or when memory runs out.
  bool AddShortNode(unsigned int id, int value, const wchar_t* name, CTreeNode* parent, int nUnknown, bool bForce);
  bool AddIntNode(unsigned int id, int value, const wchar_t* name, CTreeNode* parent, int nUnknown, bool bForce);
  bool AddStringNode(unsigned int id, const wchar_t* text, const wchar_t* name, CTreeNode* parent, bool bForce);
  bool AddTimeNode(unsigned int id, _SYSTEMTIME st, const wchar_t* name, CTreeNode* parent, bool bForce);
  bool AddEnumNode(unsigned int id, const wchar_t* name, const wchar_t* list, int value, CTreeNode* parent, bool bForce);
  bool AddRationalNode(unsigned int id, RATIONAL r, const wchar_t* name, CTreeNode* parent, bool bForce);
  // Entries "text^value|text^value..."; returns their count.
  static int ParseEnumString(CPropItem* item, const wchar_t* list);

  void SetLeftLen(int n) { m_nLeftLen = n; }
  // Writes the edit's text back into the row being edited; false when the text is refused.
  // Text left as the row showed it, or left empty on a row without a value, changes nothing.
  bool UpdateItemData();
  // Starts editing a row, ending the edit in progress; -1 only ends it.
  void OnEditItem(int nRow);

  bool OnCreate() override;
  void OnMouseMove(Point pt, MouseEvent& event) override;
  void OnLButtonDown(Point pt, MouseEvent& event) override;
  bool OnSetCursor(Point pt) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  bool DrawItem(int nRow) override;

  int m_nLeftLen = 100;  // right edge of the name column
  // What a row without a value shows; null for the string table's "Unknown".
  const wchar_t* m_pszNoValue = nullptr;
  CTarnholtImage8 m_EditIcon;
  CPropItem* m_pEditItem = nullptr;
  CSprite* m_pActiveEditor = nullptr;
  int m_nEditMode = kEditNone;
  CEditSprite m_Edit;
  CSMenu m_EnumMenu;

 private:
  bool CreateItemValueBmp(CPropItem* item);
  bool AddNumberNode(unsigned int id, int value, const wchar_t* name, CTreeNode* parent, int nUnknown, bool bForce,
                     uint8_t type, int nMin, int nMax);
  // Appends a new row of the given kind under parent.
  CPropItem* NewRow(unsigned int id, uint8_t type, const wchar_t* name, CTreeNode* parent);
  // The row's item when the row is a property row, else null.
  CPropItem* ItemAt(int nRow) const;
  int m_nTipRow = -1;  // the row whose whole value the tooltip shows
};
