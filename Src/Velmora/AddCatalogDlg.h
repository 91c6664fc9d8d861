#pragma once
// The catalogue dialog: the name of one of the user's catalogues and its search criteria, as
// rows of a property list in three groups, turned into a search condition on OK. OK needs at
// least one criterion, ranges that are not empty and a name; anything else keeps the dialog
// open with the rows as the user left them. User-interface thread.
#include "DialogSprite.h"
#include "SPropertyList.h"
#include "SearchCondition.h"
#include "VarStr.h"

class CAddCatalogDlg : public CDialogSprite {
 public:
  static constexpr unsigned int kListID = 100, kNameEdit = 1003;
  static constexpr unsigned int kMaxNameChars = 30;
  static constexpr int kNameColumn = 165;
  // Group rows.
  enum : unsigned int { GROUP_BASIC = 1001, GROUP_EXIF = 1002, GROUP_TAGTIME = 1003 };
  // Criterion rows; "from" and "to" rows follow the switch they belong to.
  enum : unsigned int {
    ROW_NAME = 1,
    ROW_TYPE = 2,
    ROW_LENGTH = 3,
    ROW_LENGTH_FROM = 4,
    ROW_LENGTH_TO = 5,
    ROW_SHAPE = 6,
    ROW_SHAPE_FROM = 71,
    ROW_SHAPE_TO = 72,
    ROW_HAVE_EXIF = 9,
    ROW_TIME = 10,
    ROW_TIME_FROM = 11,
    ROW_TIME_TO = 12,
    ROW_MAKE = 13,
    ROW_MODEL = 14,
    ROW_FLASH = 15,
    ROW_ISO = 16,
    ROW_ISO_FROM = 17,
    ROW_ISO_TO = 18,
    ROW_FNUMBER = 19,
    ROW_FNUMBER_FROM = 20,
    ROW_FNUMBER_TO = 21,
    ROW_SHUTTER = 22,
    ROW_SHUTTER_FROM = 23,
    ROW_SHUTTER_TO = 24,
    ROW_TAGS = 25,
    ROW_TAG_AND = 26,
  };
  // Values of the choice rows, as the string table's lists give them.
  enum : int { TYPE_OTHER = 100 };
  enum : int { SHAPE_WIDTH = 1, SHAPE_HEIGHT = 2, SHAPE_LONGER = 3, SHAPE_NOT_WIDER = 4, SHAPE_WIDER = 5 };
  enum : int { EXIF_ANY = 0, EXIF_WITHOUT = 1, EXIF_WITH = 2 };

  CAddCatalogDlg();
  ~CAddCatalogDlg() override;

  void Free(bool bFlag) override;
  bool ProcessMessage(wxSharedPtr<SPRITE_MES> pMes) override;
  // Ends with OK only when the name, the rows being edited and the condition are all taken.
  void OnOK() override;
  bool OnInitDialog() override;

  // The three groups and their rows, showing m_Condition; then UpdateEditable.
  bool PrepareTree();
  // Which rows can be edited follows the switches they depend on.
  void UpdateEditable();
  // The condition of the rows into m_Condition, and the name; false, with a message and
  // m_Condition as it was, for no criterion, an empty range or no name.
  bool CheckAndSetCondition();
  // A date "year-month-day" (any of : - _ / \ and blanks between) as YYYYMMDD; 0 for a year
  // outside 1980 to 2100, a month outside 1 to 12 or a day above 31. No day gives day 0.
  static int ParseTime(const wchar_t* text);
  // The group's direct child row with that id; null without one.
  static CPropItem* GetPropItem(CPropItem* group, unsigned int id);

  CSPropertyList m_propList;
  CPropItem m_root;
  CPropItem* m_pBasic = nullptr;
  CPropItem* m_pExif = nullptr;
  CPropItem* m_pTagTime = nullptr;
  VAR_STR m_strName;             // the caller's before the run, the user's after OK
  SEARCH_CONDITION m_Condition;  // likewise
};
