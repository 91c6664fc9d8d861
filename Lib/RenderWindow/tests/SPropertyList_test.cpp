// The property list: rows and their shown values, the enumeration syntax, which editor a row
// gets, the checks of a written-back value and its error boxes, and enumeration choices.
#include "SPropertyList.h"

#include "RenderWindowHooks.h"
#include "TreeTestSupport.h"
#include "WidgetTestSupport.h"

namespace {
// Adds property rows under one group node, opens a row's editor, puts text into it and has
// UpdateItemData check it and write it back to the row. The group itself is row 0 of the list, so
// row r is child r - 1 of the group. The tests expand the group and call SetRoot before
// OnEditItem, so that the row numbers are valid when editing starts. Error boxes go to a hook that
// stores their text in boxes, which lets a refusal be checked without a window. OnEditItem(-1)
// ends an edit before the next row is opened.
class PropertyListTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // Every box must be an error with a single OK button, so a wrong icon or button set fails in
    // whichever test raised it.
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool) {
      boxes.push_back(text);
      EXPECT_EQ(icon, MessageIcon::Error);
      EXPECT_EQ(buttons, MessageButtons::Ok);
      return 0;
    };
    ASSERT_TRUE(list.Create(&parent, nullptr, 9, Rect(0, 0, 360, 200), 2));
    Adopt(&list);
    list.MoveSprite(Rect(0, 0, 360, 200));
  }
  // The hook is global and its lambda holds this fixture, so it must be gone before the fixture is
  // destroyed.
  void TearDown() override { RenderWindowHooks().MessageBox = nullptr; }
  // The row added last. The group must have at least one child, so the tests first make sure that
  // the add call succeeded.
  CPropItem* Last() { return static_cast<CPropItem*>(group.m_rgpChildren.back()); }
  // Shows the rows, starts editing row r and types text over its value.
  void EditTo(int r, const wchar_t* text) {
    group.m_bExpanded = true;
    list.SetRoot(&root);
    list.OnEditItem(r);
    ASSERT_EQ(list.m_nEditMode, CSPropertyList::kEditField);
    list.m_Edit.SetText(text, false);
  }
  // The rows outlive the list that shows them.
  CTreeNode root;
  // A reference to the node inside root, so root has to be declared, and thus constructed, before
  // it.
  CTreeNode& group = *AddTreeNode(&root, L"Camera");
  CSPropertyList list;
  std::vector<std::wstring> boxes;
};

TEST_F(PropertyListTest, RowsShowTheirValuesOrUnknown) {
  // The fifth argument is the number that means "no value". Here it equals the value 5, so the
  // last argument decides: false adds no row, true adds one with m_bHasValue unset.
  EXPECT_FALSE(list.AddIntNode(1, 5, L"ISO", &group, 5, false));
  EXPECT_TRUE(group.m_rgpChildren.empty());
  ASSERT_TRUE(list.AddIntNode(1, 5, L"ISO", &group, 5, true));
  EXPECT_FALSE(Last()->m_bHasValue);
  // The third field of _SYSTEMTIME is the weekday, so the day is the 7 after it. The time of day
  // is left out only when hour, minute and second are all zero.
  const struct {
    _SYSTEMTIME time;
    const wchar_t* shown;
  } times[] = {
      {{2013, 5, 2, 7, 0, 0, 0, 0}, L"2013-05-07"},
      {{2013, 5, 2, 7, 14, 3, 9, 0}, L"2013-05-07 14:03:09"},
      {{2013, 5, 2, 7, 0, 30, 15, 0}, L"2013-05-07 00:30:15"},  // half past midnight keeps its time
      {{0, 0, 0, 0, 0, 0, 0, 0}, L"Unknown"},
  };
  for (const auto& t : times) {
    ASSERT_TRUE(list.AddTimeNode(2, t.time, L"Taken", &group, true));
    EXPECT_STREQ(Last()->m_szValue, t.shown);
    EXPECT_FALSE(Last()->m_bEditable);
  }
  EXPECT_FALSE(list.AddTimeNode(2, _SYSTEMTIME{}, L"Taken", &group, false));
  // 10/2500 is below one and is shown as one over 2500 / 10 = 250, while 28/10 is above one and
  // becomes the decimal 2.8. A zero numerator is still a value.
  const struct {
    RATIONAL r;
    const wchar_t* shown;
  } fractions[] = {{{10, 2500}, L"1/250"}, {{28, 10}, L"2.8"}, {{0, 5}, L"0"}};
  for (const auto& f : fractions) {
    ASSERT_TRUE(list.AddRationalNode(3, f.r, L"Exposure", &group, false));
    EXPECT_STREQ(Last()->m_szValue, f.shown);
  }
  // A zero denominator counts as no value, as does the empty text below, and without the last
  // argument set neither gets a row.
  EXPECT_FALSE(list.AddRationalNode(3, RATIONAL{1, 0}, L"Exposure", &group, false));
  EXPECT_FALSE(list.AddStringNode(4, L"", L"Owner", &group, false));
  ASSERT_TRUE(list.AddShortNode(5, 400, L"Speed", &group, -1, false));
  EXPECT_STREQ(Last()->m_szValue, L"400");
  // The upper limit of a short row lies well above 65535. The range message in the next but one
  // test quotes the same number.
  EXPECT_EQ(Last()->m_nMax, 16777214);
}

TEST_F(PropertyListTest, EnumerationListsStopAtTheFirstEntryWithoutAValue) {
  const struct {
    const wchar_t* list;
    std::vector<int> values;
  } cases[] = {{L"Off^0|On^1|Auto^2", {0, 1, 2}}, {L"A^1|B^2", {1, 2}}, {L"A^1|B", {1}}, {L"A|B^2", {}}, {L"", {}}};
  for (const auto& c : cases) {
    CPropItem item;
    // The return value is the number of entries stored. "A|B^2" gives 0 although B has a value,
    // because parsing ends at A.
    EXPECT_EQ(CSPropertyList::ParseEnumString(&item, c.list), int(c.values.size())) << c.list;
    std::vector<int> values;
    for (const auto& e : item.m_rgEnumItems) values.push_back(e.nValue);
    EXPECT_EQ(values, c.values) << c.list;
  }
  CPropItem item;
  CSPropertyList::ParseEnumString(&item, L"Off^0|On^1");
  EXPECT_STREQ(item.m_rgEnumItems[1].szText, L"On");
}

TEST_F(PropertyListTest, NumbersAreCheckedAgainstTheirRange) {
  // The value 3 differs from the "no value" number -999, so all three rows are added with a value.
  list.AddIntNode(1, 3, L"Count", &group, -999, false);
  list.AddIntNode(2, 3, L"Positive", &group, -999, false);
  // Only the minimum is changed. The row stays editable in place with the range 0 to 2147483647,
  // unlike the changed maximum at the end of this test.
  static_cast<CPropItem*>(group.m_rgpChildren[1])->m_nMin = 0;
  list.AddShortNode(3, 3, L"Short", &group, -999, false);
  for (CTreeNode* n : group.m_rgpChildren) static_cast<CPropItem*>(n)->m_bEditable = true;
  // The cases run in order on the same rows, so a refused entry must leave what the last accepted
  // one stored: after "+7" the first row keeps "7" through both refusals. Fourteen nines are
  // digits but do not fit an int, and they get the range message, not the one about an invalid
  // number.
  const struct {
    int row;
    const wchar_t* typed;
    bool accepted;
    const wchar_t* stored;
    const wchar_t* box;
  } cases[] = {
      {1, L"-12", true, L"-12", nullptr},
      {1, L"+7", true, L"7", nullptr},
      {1, L"12abc", false, L"7", L"This value is not a valid number."},
      {1, L"99999999999999", false, L"7", L"Please enter a number from -2147483647 to 2147483647."},
      {2, L"-5", false, L"3", L"Please enter a number from 0 to 2147483647."},
      {3, L"-5", false, L"3", L"Please enter a number from 0 to 16777214."},
      {3, L"20000000", false, L"3", L"Please enter a number from 0 to 16777214."},
      {3, L"65000", true, L"65000", nullptr},
  };
  for (const auto& c : cases) {
    boxes.clear();
    EditTo(c.row, c.typed);
    EXPECT_EQ(list.UpdateItemData(), c.accepted) << c.typed;
    EXPECT_STREQ(static_cast<CPropItem*>(group.m_rgpChildren[size_t(c.row - 1)])->m_szValue, c.stored) << c.typed;
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u) << c.typed;
      EXPECT_EQ(boxes[0], c.box);
    } else {
      EXPECT_TRUE(boxes.empty()) << c.typed;
    }
    // Closes the editor after refused input too, so the next case starts from a fresh edit.
    list.OnEditItem(-1);
  }
  // A range changed any other way is not edited in place.
  static_cast<CPropItem*>(group.m_rgpChildren[2])->m_nMax = 100;
  list.OnEditItem(3);
  EXPECT_EQ(list.m_nEditMode, CSPropertyList::kEditElsewhere);
  EXPECT_EQ(list.m_pActiveEditor, nullptr);
  list.OnEditItem(-1);
}

TEST_F(PropertyListTest, FractionsAndTextsAreWrittenBack) {
  list.AddRationalNode(1, RATIONAL{1, 100}, L"Exposure", &group, false);
  list.AddStringNode(2, L"me", L"Owner", &group, false);
  // The cases build on each other: "3/0" is refused with one box and leaves the "2.5" of the case
  // before it.
  const struct {
    int row;
    std::wstring typed;
    bool accepted;
    std::wstring stored;
  } cases[] = {
      {1, L"1/3", true, L"1/3"},
      {1, L"2.5", true, L"2.5"},
      {1, L"3/0", false, L"2.5"},
      // A full-length text is kept as typed, without an ellipsis.
      {2, std::wstring(255, L'x'), true, std::wstring(255, L'x')},
  };
  for (const auto& c : cases) {
    boxes.clear();
    EditTo(c.row, c.typed.c_str());
    EXPECT_EQ(list.UpdateItemData(), c.accepted) << c.row;
    EXPECT_EQ(std::wstring(static_cast<CPropItem*>(group.m_rgpChildren[size_t(c.row - 1)])->m_szValue), c.stored);
    EXPECT_EQ(boxes.size(), c.accepted ? 0u : 1u);
    list.OnEditItem(-1);
  }
}

// Checks the stored fraction as well as the shown text, since the shown text can be rounded:
// 433/100 is 4.33 but appears as 4.3, and writing that back would lose the last digit.
TEST_F(PropertyListTest, OnlyAnEditThatChangesTheValueMarksTheRowAndFractionsStayExact) {
  list.AddRationalNode(1, RATIONAL{1, 3200}, L"Exposure", &group, false);
  list.AddRationalNode(2, RATIONAL{433, 100}, L"Focal", &group, false);
  // Value and "no value" number are both 65535, so the row is kept without a value. It still shows
  // 65535, yet its editor opens empty.
  list.AddShortNode(3, 65535, L"ISO", &group, 65535, true);
  // A typed fraction keeps its own numerator and denominator, sign included. A typed decimal is
  // stored over 10000, so 5.6 becomes 56000/10000.
  const struct {
    int row;
    const wchar_t* typed;  // null: what the editor started with
    bool changed;
    RATIONAL stored;
    const wchar_t* shown;
  } cases[] = {
      // Opened and left: the rounded text is not written back over the stored value.
      {1, nullptr, false, {1, 3200}, L"1/3200"},
      {2, nullptr, false, {433, 100}, L"4.3"},
      // A row without a value starts empty, and left empty it stays without one.
      {3, nullptr, false, {0, 0}, L"65535"},
      {1, L"1/125", true, {1, 125}, L"1/125"},
      {1, L"2/3", true, {2, 3}, L"2/3"},
      {2, L"5.6", true, {56000, 10000}, L"5.6"},
      {2, L"-1/3", true, {-1, 3}, L"-1/3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto* item = static_cast<CPropItem*>(group.m_rgpChildren[size_t(c.row - 1)]);
    // The rows are shared between cases, so the mark left by an earlier change has to be cleared
    // first.
    item->m_bChanged = false;
    group.m_bExpanded = true;
    list.SetRoot(&root);
    // EditTo is not used here because it always replaces the text, and the null cases need the
    // editor's own starting text.
    list.OnEditItem(c.row);
    if (c.row == 3) {
      EXPECT_STREQ(list.m_Edit.GetString(), L"");
    }
    if (c.typed) list.m_Edit.SetText(c.typed, false);
    // An unchanged value is accepted as well. Only m_bChanged tells the two outcomes apart.
    EXPECT_TRUE(list.UpdateItemData());
    list.OnEditItem(-1);
    EXPECT_EQ(item->m_bChanged, c.changed);
    EXPECT_STREQ(item->m_szValue, c.shown);
    // This row has no value, so the stored pair in its case is only a filler and is not compared.
    if (c.row == 3) {
      EXPECT_FALSE(item->m_bHasValue);
      continue;
    }
    EXPECT_EQ(item->m_Rational.numerator, c.stored.numerator);
    EXPECT_EQ(item->m_Rational.denominator, c.stored.denominator);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PropertyListTest, AnEnumerationChoiceIsStoredAndAnnounced) {
  list.AddEnumNode(7, L"Flash", L"Off^0|On^1|Auto^2", 0, &group, false);
  group.m_bExpanded = true;
  list.SetRoot(&root);
  list.OnEditItem(1);
  EXPECT_EQ(list.m_nEditMode, CSPropertyList::kEditMenu);
  ASSERT_EQ(list.m_EnumMenu.m_rgpItems.size(), 3u);
  // The third item, whose id the message below carries, stands for Auto with the value 2.
  EXPECT_EQ(list.m_EnumMenu.m_rgpItems[2]->nID, 1002u);
  const size_t before = Sent(SPM_PROPERTY_CHANGED).size();
  // Stands in for the menu reporting a choice. The message is queued, so nothing is stored until
  // DeliverAll runs.
  list.PostMessage(SPM_MENU_COMMAND, 1002, 0, &list.m_EnumMenu);
  wnd.DeliverAll();
  CPropItem* flash = static_cast<CPropItem*>(group.m_rgpChildren[0]);
  EXPECT_EQ(flash->m_nEnumValue, 2);
  EXPECT_TRUE(flash->m_bChanged);
  EXPECT_STREQ(flash->m_szValue, L"Auto");
  const auto sent = Sent(SPM_PROPERTY_CHANGED);
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ((CPropItem*)sent.back().lParam, flash);
  // The announcement names no sender. A receiver finds the changed row through lParam.
  EXPECT_EQ(sent.back().pSender, nullptr);
}

TEST_F(PropertyListTest, AClickOnTheNameSelectsWithoutAnEditor) {
  list.AddIntNode(1, 3, L"Count", &group, -999, false);
  static_cast<CPropItem*>(group.m_rgpChildren[0])->m_bEditable = true;
  group.m_bExpanded = true;
  list.SetRoot(&root);
  clock.Render(list);
  MouseEvent mouse;
  // Row 1 is the property; its value column lies right of 100.
  list.OnMouseMove(Point(250, 30), mouse);
  list.OnLButtonDown(Point(250, 30), mouse);
  // The press alone opens the editor, before the button is released.
  EXPECT_EQ(list.m_pActiveEditor, &list.m_Edit);
  EXPECT_TRUE(list.m_Edit.m_bVisible);
  list.OnLButtonUp(Point(250, 30), mouse);
  list.OnMouseMove(Point(60, 30), mouse);
  // Same row, but x = 60 lies in the name column, so the row stays selected while the editor
  // closes.
  list.OnLButtonDown(Point(60, 30), mouse);
  list.OnLButtonUp(Point(60, 30), mouse);
  EXPECT_EQ(list.m_pActiveEditor, nullptr);
  EXPECT_FALSE(list.m_Edit.m_bVisible);
  EXPECT_EQ(list.GetCurSelIndex(), 1);
}
}  // namespace
