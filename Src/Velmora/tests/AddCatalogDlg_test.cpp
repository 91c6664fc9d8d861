// The catalogue dialog on the fake window: the condition OK builds from the rows (and the
// messages of what it refuses), the rows a stored condition opens with, the rows that can be
// edited, the date text and the name's characters.
#include "AddCatalogDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "EditSprite.h"
#include "ImageCodec.h"

namespace {

using D = CAddCatalogDlg;
using SC = SEARCH_CONDITION;

// Drives the catalogue dialog without a real window or a modal loop and checks what its rows turn
// into. A test opens a dialog on a stored condition, edits rows by the list's own edit and menu
// paths, presses OK, then reads the result, the name, the condition and the message boxes shown.
// Posted messages wait in the fake window's queue, so the helpers deliver them before they return.
// The rows that take an edit depend on earlier choices, so the steps of a case must run in their
// order. Dates are also tested directly, by the parser alone.
class AddCatalogDlgTest : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    // Message boxes are recorded and answered with OK at once, so a refusal leaves its text and
    // icon for the test to compare and waits for nobody.
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon icon, MessageButtons, bool) {
      m_rgBoxes.push_back(text);
      m_rgIcons.push_back(icon);
      return int(CDialogSprite::kIdOK);
    };
  }
  // Opens the dialog on a condition and a name, every group expanded so every row can be
  // reached.
  void Open(D& d, const SC& condition = {}, const wchar_t* name = L"") {
    // Condition and name are set before the dialog is created and initialised, because the rows
    // and the name edit are filled from them. OnInitDialog is called by hand, as no DoModal runs
    // here.
    d.m_Condition = condition;
    d.m_strName = name;
    ASSERT_TRUE(d.Create(L"IDD_DLG_SEARCH", Rect()));
    ASSERT_TRUE(d.OnInitDialog());
    // The camera data group starts closed, and the list's table has to be rebuilt before newly
    // opened rows have an index in it.
    for (CTreeNode* group : d.m_root.m_rgpChildren) group->m_bExpanded = true;
    d.m_propList.UpdateTable();
  }
  // Looks through the three groups in turn; null when none has the id, which Type and Choose
  // assert against before they use the row.
  static CPropItem* Row(D& d, unsigned int id) {
    for (CPropItem* group : {d.m_pBasic, d.m_pTagTime, d.m_pExif})
      if (CPropItem* row = D::GetPropItem(group, id)) return row;
    return nullptr;
  }
  // The index counts the rows as the table lists them now, so it holds only until a group opens or
  // closes. The -1 for a row not listed is the same value that ends an edit in OnEditItem, so Type
  // checks afterwards that its row really is the one being edited.
  static int RowIndex(D& d, const CPropItem* item) {
    for (int i = 0; i < d.m_propList.GetRowCount(); ++i)
      if (d.m_propList.m_rgItems[size_t(i)].pNode == item) return i;
    return -1;
  }
  // As the user does it: a click on the row's value, then typing, then a click elsewhere.
  void Type(D& d, unsigned int id, const wchar_t* text) {
    CPropItem* item = Row(d, id);
    ASSERT_NE(item, nullptr) << id;
    // A row whose switch is off fails here, which forces each case to turn on the switch before it
    // types a limit.
    ASSERT_TRUE(item->m_bEditable) << id;
    d.m_propList.OnEditItem(RowIndex(d, item));
    ASSERT_EQ(d.m_propList.m_pEditItem, item);
    d.m_propList.m_Edit.SetText(text, false);
    // Index -1 is the click elsewhere: it ends the edit and hands the typed text to the row.
    // Messages about a bad number therefore appear during Type, not at OK.
    d.m_propList.OnEditItem(-1);
    wnd.DeliverAll();
  }
  // A pick from the row's menu.
  void Choose(D& d, unsigned int id, int value) {
    CPropItem* item = Row(d, id);
    ASSERT_NE(item, nullptr) << id;
    ASSERT_TRUE(item->m_bEditable) << id;
    d.m_propList.OnEditItem(RowIndex(d, item));
    // The menu's commands are numbered from kEnumCommandBase, so choice 1 is sent as the base plus
    // 1.
    d.m_propList.PostMessage(SPM_MENU_COMMAND, unsigned(value) + CSPropertyList::kEnumCommandBase, 0,
                             &d.m_propList.m_EnumMenu);
    // The pick must arrive while the row is still being edited, so the queue is emptied once
    // before the edit ends and once more for whatever ending it posts.
    wnd.DeliverAll();
    d.m_propList.OnEditItem(-1);
    wnd.DeliverAll();
  }
  void Name(D& d, const wchar_t* name) {
    static_cast<CEditSprite*>(d.GetDlgItem(D::kNameEdit))->SetText(name, false);
  }
  // The message expected for a refused range: the general text with the row's own title put in,
  // both from the string table, so the test holds in whatever language is loaded.
  static std::wstring RangeError(const wchar_t* key) {
    return wxString::Format(Str(L"ErrorPropSet"), Str(key)).ToStdWstring();
  }
  // One text is made a std::wstring so that the characters are compared; two bare wide strings
  // would compare by address.
  static bool Same(const COMP_ITEM& a, const COMP_ITEM& b) {
    return a.nCompare == b.nCompare && a.nValue1 == b.nValue1 && a.nValue2 == b.nValue2 &&
           std::wstring(a.szText) == b.szText;
  }

  // Texts in the order shown, with the icon of each at the same index in m_rgIcons. Tests that run
  // several cases clear them between cases.
  std::vector<std::wstring> m_rgBoxes;
  std::vector<MessageIcon> m_rgIcons;
};

TEST_F(AddCatalogDlgTest, OKBuildsTheConditionOfTheRowsOrSaysWhatIsWrong) {
  using STEPS = std::function<void(AddCatalogDlgTest&, D&)>;
  // One criterion expected after OK; index is its place in the condition's rgItem.
  struct CRITERION {
    int index;
    COMP_ITEM item;
  };
  const struct {
    const char* what;
    STEPS steps;
    std::wstring message;  // empty: accepted
    std::vector<CRITERION> set;  // every other criterion stays any
  } kCases[] = {
      {"a name only", [](auto&, D&) {}, Str(L"NoCondition"), {}},
      {"wider than high", [](auto& t, D& d) { t.Choose(d, D::ROW_SHAPE, D::SHAPE_WIDER); }, L"",
       {{SC::kLandscape, {COMP_EQUAL, 1, 0, {}}}}},
      {"not wider than high", [](auto& t, D& d) { t.Choose(d, D::ROW_SHAPE, D::SHAPE_NOT_WIDER); }, L"",
       {{SC::kLandscape, {COMP_EQUAL, 0, 0, {}}}}},
      {"a file length 100 to 100",
       [](auto& t, D& d) {
         // Equal limits make no range: 100 to 100 is refused instead of being read as exactly 100.
         t.Choose(d, D::ROW_LENGTH, 1);
         t.Type(d, D::ROW_LENGTH_FROM, L"100");
         t.Type(d, D::ROW_LENGTH_TO, L"100");
       },
       RangeError(L"Filelength"), {}},
      {"a height range",
       [](auto& t, D& d) {
         t.Choose(d, D::ROW_SHAPE, D::SHAPE_HEIGHT);
         t.Type(d, D::ROW_SHAPE_FROM, L"600");
         t.Type(d, D::ROW_SHAPE_TO, L"1200");
       },
       L"", {{SC::kHeight, {COMP_RANGE, 600, 1200, {}}}}},
      {"one day that is no range",
       [](auto& t, D& d) {
         // Two equal days are refused in the same way; the next case covers a month by giving the
         // first day of the following one as its end.
         t.Choose(d, D::ROW_TIME, 1);
         t.Type(d, D::ROW_TIME_FROM, L"2015-01-01");
         t.Type(d, D::ROW_TIME_TO, L"2015-01-01");
       },
       RangeError(L"TimeRange"), {}},
      {"January 2015",
       [](auto& t, D& d) {
         t.Choose(d, D::ROW_TIME, 1);
         t.Type(d, D::ROW_TIME_FROM, L"2015-01-01");
         t.Type(d, D::ROW_TIME_TO, L"2015-02-01");
       },
       L"", {{SC::kDate, {COMP_DATE_RANGE, 20150101, 20150201, {}}}}},
      {"a date range left empty", [](auto& t, D& d) { t.Choose(d, D::ROW_TIME, 1); }, RangeError(L"TimeRange"), {}},
      {"JPEG", [](auto& t, D& d) { t.Choose(d, D::ROW_TYPE, IMAGE_TYPE_JPEG); }, L"",
       {{SC::kType, {COMP_EQUAL, IMAGE_TYPE_JPEG, 0, {}}}}},
      {"any other type", [](auto& t, D& d) { t.Choose(d, D::ROW_TYPE, D::TYPE_OTHER); }, L"",
       {{SC::kType, {COMP_RANGE, IMAGE_TYPE_BMP, IMAGE_TYPE_RAW, {}}}}},
      {"words and tags",
       [](auto& t, D& d) {
         // Only the name's words show up among the criteria. Tags are kept outside rgItem, in
         // szTag and bTagAnd, and have a test of their own below.
         t.Type(d, D::ROW_NAME, L"harbour 2015");
         t.Type(d, D::ROW_TAGS, L"sea boat");
         t.Choose(d, D::ROW_TAG_AND, 1);
       },
       L"", {{SC::kName, {COMP_WORDS, 0, 0, L"harbour 2015"}}}},
      {"ISO 100 to 400",
       [](auto& t, D& d) {
         // The camera rows cannot be edited until camera data is asked for, so this choice comes
         // first in each of these cases. Speeds are stored in steps of 50: 100 becomes 2 and 400
         // becomes 8.
         t.Choose(d, D::ROW_HAVE_EXIF, D::EXIF_WITH);
         t.Choose(d, D::ROW_ISO, 1);
         t.Type(d, D::ROW_ISO_FROM, L"100");
         t.Type(d, D::ROW_ISO_TO, L"400");
       },
       L"", {{SC::kHasExif, {COMP_EQUAL, 1, 0, {}}}, {SC::kISO, {COMP_RANGE, 2, 8, {}}}}},
      {"ISO 75 to 400",
       [](auto& t, D& d) {
         // 75 / 50 is cut to 1, so the stored range starts lower than what was typed.
         t.Choose(d, D::ROW_HAVE_EXIF, D::EXIF_WITH);
         t.Choose(d, D::ROW_ISO, 1);
         t.Type(d, D::ROW_ISO_FROM, L"75");
         t.Type(d, D::ROW_ISO_TO, L"400");
       },
       L"", {{SC::kHasExif, {COMP_EQUAL, 1, 0, {}}}, {SC::kISO, {COMP_RANGE, 1, 8, {}}}}},
      {"ISO 100 to 120, one step",
       [](auto& t, D& d) {
         // Both limits fall on step 2 (100 / 50 and 120 / 50, cut), so a range that looks valid as
         // typed is empty once stored and is refused.
         t.Choose(d, D::ROW_HAVE_EXIF, D::EXIF_WITH);
         t.Choose(d, D::ROW_ISO, 1);
         t.Type(d, D::ROW_ISO_FROM, L"100");
         t.Type(d, D::ROW_ISO_TO, L"120");
       },
       RangeError(L"exifISO"), {}},
      {"F2.8 to F5.6",
       [](auto& t, D& d) {
         // Apertures are stored as tenths: 2.8 becomes 28 and 5.6 becomes 56.
         t.Choose(d, D::ROW_HAVE_EXIF, D::EXIF_WITH);
         t.Choose(d, D::ROW_FNUMBER, 1);
         t.Type(d, D::ROW_FNUMBER_FROM, L"2.8");
         t.Type(d, D::ROW_FNUMBER_TO, L"5.6");
       },
       L"", {{SC::kHasExif, {COMP_EQUAL, 1, 0, {}}}, {SC::kFNumber, {COMP_RANGE, 28, 56, {}}}}},
      {"1/250 to 1/60 s",
       [](auto& t, D& d) {
         // Exposures are stored in ten-thousandths of a second, cut to whole numbers: 10000 / 250
         // is 40, and 10000 / 60 is 166.
         t.Choose(d, D::ROW_HAVE_EXIF, D::EXIF_WITH);
         t.Choose(d, D::ROW_SHUTTER, 1);
         t.Type(d, D::ROW_SHUTTER_FROM, L"1/250");
         t.Type(d, D::ROW_SHUTTER_TO, L"1/60");
       },
       L"", {{SC::kHasExif, {COMP_EQUAL, 1, 0, {}}}, {SC::kExposure, {COMP_RANGE, 40, 166, {}}}}},
      {"an exposure beyond what a criterion holds",
       [](auto& t, D& d) {
         // 2000000000 seconds would be 20000000000000 ten-thousandths, far past 32 bits. It has to
         // be refused, not stored as a wrapped number.
         t.Choose(d, D::ROW_HAVE_EXIF, D::EXIF_WITH);
         t.Choose(d, D::ROW_SHUTTER, 1);
         t.Type(d, D::ROW_SHUTTER_FROM, L"1/250");
         t.Type(d, D::ROW_SHUTTER_TO, L"2000000000/1");
       },
       RangeError(L"exifShutter"), {}},
      {"a maker typed, then no camera data asked for",
       [](auto& t, D& d) {
         // The maker and the flash are set while their rows can be edited, then camera data is
         // ruled out. What those rows still hold must not reach the condition.
         t.Choose(d, D::ROW_HAVE_EXIF, D::EXIF_WITH);
         t.Type(d, D::ROW_MAKE, L"Brand");
         t.Choose(d, D::ROW_FLASH, 2);
         t.Choose(d, D::ROW_HAVE_EXIF, D::EXIF_WITHOUT);
       },
       L"", {{SC::kHasExif, {COMP_EQUAL, 0, 0, {}}}}},
      {"maker, model and flash",
       [](auto& t, D& d) {
         // Flash choice 1 is stored as the value 0, so the row's choice number and the stored
         // value are not the same.
         t.Choose(d, D::ROW_HAVE_EXIF, D::EXIF_WITH);
         t.Type(d, D::ROW_MAKE, L"Brand");
         t.Type(d, D::ROW_MODEL, L"X100");
         t.Choose(d, D::ROW_FLASH, 1);
       },
       L"",
       {{SC::kHasExif, {COMP_EQUAL, 1, 0, {}}},
        {SC::kMake, {COMP_WORDS, 0, 0, L"Brand"}},
        {SC::kModel, {COMP_WORDS, 0, 0, L"X100"}},
        {SC::kFlash, {COMP_EQUAL, 0, 0, {}}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    m_rgBoxes.clear();
    m_rgIcons.clear();
    D d;
    Open(d);
    Name(d, L"Harbour");
    c.steps(*this, d);
    // The steps themselves must raise no message, so that any box found later comes from OK.
    ASSERT_TRUE(m_rgBoxes.empty()) << m_rgBoxes[0];
    Press(d, CDialogSprite::kIdOK);
    if (!c.message.empty()) {
      // A refused OK leaves the dialog open, with its result still 0.
      EXPECT_EQ(d.GetResult(), 0);
      EXPECT_EQ(m_rgBoxes, (std::vector<std::wstring>{c.message}));
      EXPECT_EQ(m_rgIcons, (std::vector<MessageIcon>{MessageIcon::Error}));
      continue;
    }
    EXPECT_EQ(d.GetResult(), CDialogSprite::kIdOK);
    EXPECT_TRUE(m_rgBoxes.empty());
    EXPECT_STREQ(d.m_strName.c_str(), L"Harbour");
    // Every criterion is compared, not just those the case sets: one that is not listed must equal
    // a default COMP_ITEM, so a stray criterion fails the case too.
    for (int i = 0; i < SC::kItems; ++i) {
      COMP_ITEM expected;
      for (const CRITERION& s : c.set)
        if (s.index == i) expected = s.item;
      EXPECT_TRUE(Same(d.m_Condition.rgItem[i], expected)) << "criterion " << i;
    }
  }
}

TEST_F(AddCatalogDlgTest, TagsAreStoredWithTheirSwitch) {
  D d;
  Open(d);
  Name(d, L"Boats");
  Type(d, D::ROW_TAGS, L"sea boat");
  Choose(d, D::ROW_TAG_AND, 1);
  Press(d, CDialogSprite::kIdOK);
  ASSERT_EQ(d.GetResult(), CDialogSprite::kIdOK);
  EXPECT_STREQ(d.m_Condition.szTag, L"sea boat");
  EXPECT_TRUE(d.m_Condition.bTagAnd);
}

// The name stays empty here. The refused OK must leave m_Condition whole: the width range is still
// there and the new shape choice has not been written.
TEST_F(AddCatalogDlgTest, ACriterionWithoutANameIsRefusedAndTheConditionKept) {
  SC before;
  before.rgItem[SC::kWidth] = COMP_ITEM{COMP_RANGE, 10, 20, {}};
  D d;
  Open(d, before);
  Choose(d, D::ROW_SHAPE, D::SHAPE_WIDER);
  Press(d, CDialogSprite::kIdOK);
  EXPECT_EQ(d.GetResult(), 0);
  EXPECT_EQ(m_rgBoxes, (std::vector<std::wstring>{Str(L"NameNotSet")}));
  EXPECT_TRUE(Same(d.m_Condition.rgItem[SC::kWidth], before.rgItem[SC::kWidth]));
  EXPECT_EQ(d.m_Condition.rgItem[SC::kLandscape].nCompare, COMP_ANY);
}

// The round trip: stored values become row texts (ISO 2 shows as 100, exposure 40 as 1/250), and
// OK without an edit must build the same values again. The upper exposure's text is not compared,
// but its 166 must survive being shown and read back.
TEST_F(AddCatalogDlgTest, AStoredConditionOpensInItsRowsAndOKKeepsIt) {
  SC stored;
  stored.rgItem[SC::kHeight] = COMP_ITEM{COMP_RANGE, 480, 1080, {}};
  stored.rgItem[SC::kHasExif] = COMP_ITEM{COMP_EQUAL, 1, 0, {}};
  stored.rgItem[SC::kISO] = COMP_ITEM{COMP_RANGE, 2, 8, {}};
  stored.rgItem[SC::kFNumber] = COMP_ITEM{COMP_RANGE, 28, 56, {}};
  stored.rgItem[SC::kExposure] = COMP_ITEM{COMP_RANGE, 40, 166, {}};
  stored.rgItem[SC::kDate] = COMP_ITEM{COMP_DATE_RANGE, 20150101, 20150201, {}};
  D d;
  Open(d, stored, L"Evenings");
  const struct {
    unsigned int row;
    const wchar_t* shown;  // null for a choice row
    int choice;
  } kShown[] = {
      {D::ROW_SHAPE, nullptr, D::SHAPE_HEIGHT}, {D::ROW_SHAPE_FROM, L"480", 0}, {D::ROW_SHAPE_TO, L"1080", 0},
      {D::ROW_HAVE_EXIF, nullptr, D::EXIF_WITH}, {D::ROW_ISO, nullptr, 1},     {D::ROW_ISO_FROM, L"100", 0},
      {D::ROW_ISO_TO, L"400", 0},                {D::ROW_FNUMBER_FROM, L"2.8", 0}, {D::ROW_FNUMBER_TO, L"5.6", 0},
      {D::ROW_SHUTTER_FROM, L"1/250", 0},         {D::ROW_TIME, nullptr, 1},    {D::ROW_TIME_FROM, L"2015-01-01", 0},
      {D::ROW_TIME_TO, L"2015-02-01", 0},         {D::ROW_LENGTH, nullptr, 0},  {D::ROW_TYPE, nullptr, 0},
  };
  for (const auto& s : kShown) {
    SCOPED_TRACE(s.row);
    const CPropItem* row = Row(d, s.row);
    ASSERT_NE(row, nullptr);
    if (s.shown)
      EXPECT_STREQ(row->m_szValue, s.shown);
    else
      EXPECT_EQ(row->m_nEnumValue, s.choice);
  }
  const wchar_t* name = static_cast<CEditSprite*>(d.GetDlgItem(D::kNameEdit))->GetString();
  EXPECT_STREQ(name, L"Evenings");
  Press(d, CDialogSprite::kIdOK);
  ASSERT_EQ(d.GetResult(), CDialogSprite::kIdOK);
  for (int i = 0; i < SC::kItems; ++i) EXPECT_TRUE(Same(d.m_Condition.rgItem[i], stored.rgItem[i])) << i;
}

// The counterpart of the 75 to 400 case: step 1 opens as 50, so a speed between two steps does not
// come back as it was typed.
TEST_F(AddCatalogDlgTest, AnISOSpeedIsKeptInStepsOf50) {
  SC stored;
  stored.rgItem[SC::kHasExif] = COMP_ITEM{COMP_EQUAL, 1, 0, {}};
  stored.rgItem[SC::kISO] = COMP_ITEM{COMP_RANGE, 1, 8, {}};
  D d;
  Open(d, stored, L"Low light");
  EXPECT_STREQ(Row(d, D::ROW_ISO_FROM)->m_szValue, L"50");
}

TEST_F(AddCatalogDlgTest, RowsCanBeEditedOnlyWhenTheirSwitchIsOn) {
  D d;
  Open(d);
  const std::vector<unsigned int> kAlways = {D::ROW_NAME, D::ROW_TYPE,  D::ROW_LENGTH,    D::ROW_SHAPE,
                                             D::ROW_TIME, D::ROW_TAGS,  D::ROW_TAG_AND,   D::ROW_HAVE_EXIF};
  const std::vector<unsigned int> kExif = {D::ROW_MAKE, D::ROW_MODEL, D::ROW_FLASH, D::ROW_ISO, D::ROW_FNUMBER,
                                           D::ROW_SHUTTER};
  // Gives the flags in the order of the ids, so a single comparison covers a whole set of rows.
  auto editable = [&](const std::vector<unsigned int>& rows) {
    std::vector<bool> out;
    for (unsigned int id : rows) out.push_back(Row(d, id)->m_bEditable);
    return out;
  };
  EXPECT_EQ(editable(kAlways), std::vector<bool>(kAlways.size(), true));
  EXPECT_EQ(editable(kExif), std::vector<bool>(kExif.size(), false));
  EXPECT_FALSE(Row(d, D::ROW_LENGTH_FROM)->m_bEditable);
  EXPECT_FALSE(Row(d, D::ROW_SHAPE_TO)->m_bEditable);
  Choose(d, D::ROW_LENGTH, 1);
  Choose(d, D::ROW_SHAPE, D::SHAPE_LONGER);
  EXPECT_TRUE(Row(d, D::ROW_LENGTH_TO)->m_bEditable);
  EXPECT_TRUE(Row(d, D::ROW_SHAPE_FROM)->m_bEditable);
  // This shape takes no limits, so its From row is locked again although the shape row still holds
  // a choice.
  Choose(d, D::ROW_SHAPE, D::SHAPE_WIDER);
  EXPECT_FALSE(Row(d, D::ROW_SHAPE_FROM)->m_bEditable);

  Choose(d, D::ROW_HAVE_EXIF, D::EXIF_WITH);
  EXPECT_EQ(editable(kExif), std::vector<bool>(kExif.size(), true));
  // Two switches apply to this row: asking for camera data frees the ISO row, but its limits wait
  // for the ISO row's own choice.
  EXPECT_FALSE(Row(d, D::ROW_ISO_FROM)->m_bEditable);
  Choose(d, D::ROW_ISO, 1);
  EXPECT_TRUE(Row(d, D::ROW_ISO_FROM)->m_bEditable);
  // The outer switch wins: the ISO row still has its range chosen, yet its limits lock together
  // with the rest of the group.
  Choose(d, D::ROW_HAVE_EXIF, D::EXIF_WITHOUT);
  EXPECT_FALSE(Row(d, D::ROW_ISO_FROM)->m_bEditable);
  EXPECT_FALSE(Row(d, D::ROW_MAKE)->m_bEditable);
}

// Does not use Open, which would expand every group and hide the state they start in.
TEST_F(AddCatalogDlgTest, GroupsOpenInTheirOrderAndToggleOnAClick) {
  D d;
  d.m_strName = L"";
  ASSERT_TRUE(d.Create(L"IDD_DLG_SEARCH", Rect()));
  ASSERT_TRUE(d.OnInitDialog());
  std::vector<unsigned int> ids;
  std::vector<bool> expanded;
  for (CTreeNode* group : d.m_root.m_rgpChildren) {
    ids.push_back(static_cast<CPropItem*>(group)->m_nID);
    expanded.push_back(group->m_bExpanded);
  }
  EXPECT_EQ(ids, (std::vector<unsigned int>{D::GROUP_BASIC, D::GROUP_TAGTIME, D::GROUP_EXIF}));
  EXPECT_EQ(expanded, (std::vector<bool>{true, true, false}));
  const int rows = d.m_propList.GetRowCount();
  // Three group rows, then 8 and 5 rows in the two open groups, 16 in all. Limit rows count even
  // while they cannot be edited.
  EXPECT_EQ(rows, 3 + 8 + 5);
  // Sent as the list itself reports a click on a group's row, with the node in the last number.
  // The 13 camera rows then join the table, 29 in all.
  d.SendMessage(SPM_TREE_SELCHANGE, 0, reinterpret_cast<long long>(d.m_pExif), &d.m_propList);
  EXPECT_TRUE(d.m_pExif->m_bExpanded);
  EXPECT_EQ(d.m_propList.GetRowCount(), rows + 13);
}

// The first text is a number too large for an int, the second is no number. Each gets its own
// message as the edit ends, and the row is left without a value.
TEST_F(AddCatalogDlgTest, NumbersThatDoNotFitOrAreNoNumbersAreRefusedByTheList) {
  const struct {
    const wchar_t* typed;
    std::wstring message;
  } kCases[] = {
      {L"99999999999", wxString::Format(Str(L"dlgUpdateRange"), -2147483647, 2147483647).ToStdWstring()},
      {L"12ab", Str(L"propUpdateErr")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    m_rgBoxes.clear();
    D d;
    Open(d);
    Choose(d, D::ROW_LENGTH, 1);
    Type(d, D::ROW_LENGTH_FROM, c.typed);
    EXPECT_EQ(m_rgBoxes, (std::vector<std::wstring>{c.message}));
    EXPECT_FALSE(Row(d, D::ROW_LENGTH_FROM)->m_bHasValue);
  }
}

TEST_F(AddCatalogDlgTest, TheNameTakesNoSlashAndAtMost30Characters) {
  D d;
  Open(d);
  auto* edit = static_cast<CEditSprite*>(d.GetDlgItem(D::kNameEdit));
  // Typed key by key through OnChar, where characters are refused. Of the first seven, the slash,
  // backslash and colon are dropped and four stay; 26 of the 40 x then fill the name up to 30.
  for (const wchar_t c : std::wstring(L"a/b\\c:d") + std::wstring(40, L'x')) {
    KeyEvent key;
    key.keyCode = c;
    key.unicodeKey = c;
    edit->OnChar(key);
  }
  EXPECT_EQ(std::wstring(edit->GetString()), L"abcd" + std::wstring(26, L'x'));
}

// A date is packed as year * 10000 + month * 100 + day, so 2015-01-31 gives 20150131, and 0 means
// no date. The day may be missing and is then 00, but the month may not. Years run from 1980 to
// 2100, and a time after the day is ignored.
TEST_F(AddCatalogDlgTest, DatesReadYearMonthAndDay) {
  const struct {
    const wchar_t* text;
    int date;
  } kCases[] = {
      {L"2015-01-31", 20150131},
      {L"2015:1:5", 20150105},
      {L"2015 1 5", 20150105},
      {L"2015_1_5", 20150105},
      {L"2015/1/5", 20150105},
      {L"2015\\1\\5", 20150105},
      {L"2015-06", 20150600},
      {L"2015-06-07 12:30:00", 20150607},
      {L"1980-01-01", 19800101},
      {L"2100-12-31", 21001231},
      {L"1979-12-31", 0},
      {L"2101-01-01", 0},
      {L"2015-00-10", 0},
      {L"2015-13-01", 0},
      {L"2015-01-32", 0},
      {L"2015", 0},
      {L"99999-1-1", 0},
      {L"", 0},
      {L"Unknown", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(D::ParseTime(c.text), c.date) << WideToUtf8(c.text);
  // A run far longer than any field: no overflow, and no date.
  EXPECT_EQ(D::ParseTime((std::wstring(99, L'9') + L"-1-1").c_str()), 0);
  // The month's digits amount to just 1 here, so it is the length of the run that makes this no
  // date, not its value.
  EXPECT_EQ(D::ParseTime((L"2015-" + std::wstring(99, L'0') + L"1-1").c_str()), 0);
}

}  // namespace
