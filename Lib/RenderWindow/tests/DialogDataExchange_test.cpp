/*
 * Checks how a dialog moves values between bound variables and its controls. AddUpdateDataPair
 * ties a variable to a control id; UpdateData(true) then reads the controls into the variables and
 * UpdateData(false) writes the variables to the controls, taking the pairs in the order they were
 * added. The fixture opens a dialog with one edit and replaces the message box by a recorder, so a
 * refused value is seen as a stored error text. The pairs hold pointers to the tests' local
 * variables, so they may be used only while those live.
 */
#include "DialogSprite.h"

#include "DialogTestSupport.h"
#include "EditSprite.h"
#include "SCheckBox.h"
#include "VarStr.h"

namespace {

class DataExchangeTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Answers OK at once, so a refused value does not wait for a user, and keeps the text for the
    // test to compare.
    RenderWindowHooks().MessageBox = [this](const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool) {
      EXPECT_EQ(icon, MessageIcon::Error);
      EXPECT_EQ(buttons, MessageButtons::Ok);
      m_rgBoxes.push_back(text);
      return CDialogSprite::kIdOK;
    };
    ASSERT_TRUE(m_Dialog.Create(L"IDD_DLG_STR", Rect()));
  }
  // The cast is unchecked: control 1003 of the layout must be an edit.
  CEditSprite& Edit() { return *static_cast<CEditSprite*>(m_Dialog.GetDlgItem(1003)); }

  CDialogSprite m_Dialog;
  std::vector<std::wstring> m_rgBoxes;
};

TEST_F(DataExchangeTest, NumbersAreReadByTheirTypeAndBrokenRulesShowTheirError) {
  using D = CDialogSprite;
  const struct {
    // Max comes before min, the order in which AddUpdateDataPair takes them.
    int type, max, min;
    const wchar_t* text;
    bool ok;
    long long stored;  // when ok
    const wchar_t* error;
  } kCases[] = {
      {D::DATA_INT, 0, 0, L"", true, 0, nullptr},
      {D::DATA_INT, 0, 0, L"  -42x", true, -42, nullptr},
      {D::DATA_UINT, 0, 0, L"12abc", true, 12, nullptr},
      {D::DATA_UINT, 0, 0, L"-5", false, 0, L"Please enter a number that is zero or greater."},
      {D::DATA_INT_RANGE, 32768, 1, L"0", false, 0, L"Please enter a number from 1 to 32768."},
      {D::DATA_INT_RANGE, 32768, 1, L"32768", true, 32768, nullptr},
      {D::DATA_INT_RANGE, 32768, 1, L"32769", false, 0, L"Please enter a number from 1 to 32768."},
      // Text that is no number reads as 0, which the range then judges.
      {D::DATA_INT_RANGE, 10, -10, L"abc", true, 0, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    // Pairs add up, so without this the earlier rows' pairs would run again with pointers to a
    // variable that no longer exists.
    m_Dialog.m_rgDataPairs.clear();
    m_rgBoxes.clear();
    // No row stores 777, so finding it afterwards proves that a refused text left the variable
    // alone, which a start value of 0 could not show.
    int value = 777;
    m_Dialog.AddUpdateDataPair(1003, &value, c.type, c.max, c.min);
    Edit().SetText(c.text, false);
    EXPECT_EQ(m_Dialog.UpdateData(true), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, int(c.stored));
      EXPECT_TRUE(m_rgBoxes.empty());
    } else {
      EXPECT_EQ(value, 777);
      EXPECT_EQ(m_rgBoxes, (std::vector<std::wstring>{c.error}));
    }
  }
}

TEST_F(DataExchangeTest, ValuesGoToTheControlsAndTheLaterPairOnAControlWins) {
  int number = -7;
  // Above the largest signed 32-bit value, 2147483647; formatted as signed it would read
  // -294967296.
  unsigned int big = 4000000000u;
  VAR_STR text;
  text = L"name";
  m_Dialog.AddUpdateDataPair(1003, &number, CDialogSprite::DATA_INT, 0, 0);
  ASSERT_TRUE(m_Dialog.UpdateData(false));
  EXPECT_STREQ(Edit().GetString(), L"-7");
  m_Dialog.AddUpdateDataPair(1003, &big, CDialogSprite::DATA_UINT, 0, 0);
  // Both pairs write to the same edit: "-7" goes in first and is then overwritten by the later
  // pair.
  ASSERT_TRUE(m_Dialog.UpdateData(false));
  EXPECT_STREQ(Edit().GetString(), L"4000000000");
  m_Dialog.AddUpdateDataPair(1003, &text, CDialogSprite::DATA_STRING, 0, 0);
  ASSERT_TRUE(m_Dialog.UpdateData(false));
  EXPECT_STREQ(Edit().GetString(), L"name");
  // Back the other way, every pair reads the one text in order.
  Edit().SetText(L"15", false);
  ASSERT_TRUE(m_Dialog.UpdateData(true));
  EXPECT_EQ(number, 15);
  EXPECT_EQ(big, 15u);
  EXPECT_STREQ(text.c_str(), L"15");
}

TEST_F(DataExchangeTest, ARefusedValueKeepsTheDialogOpenAndTheLaterPairsUntouched) {
  int first = 0, second = 5;
  m_Dialog.AddUpdateDataPair(1003, &first, CDialogSprite::DATA_INT, 0, 0);
  // The limits are max 3 and min 1, so the text 9 passes the first pair and is refused by this
  // one.
  m_Dialog.AddUpdateDataPair(1003, &second, CDialogSprite::DATA_INT_RANGE, 3, 1);
  m_Dialog.AddUpdateDataPair(1003, &first, CDialogSprite::DATA_INT, 0, 0);
  // An id no control has binds nothing.
  m_Dialog.AddUpdateDataPair(4242, &first, CDialogSprite::DATA_INT, 0, 0);
  EXPECT_EQ(m_Dialog.m_rgDataPairs.size(), 3u);
  Edit().SetText(L"9", false);
  m_Dialog.OnOK();
  // The result is still 0, so the dialog has not ended; the second OK, with 2 in the edit, sets it
  // to kIdOK.
  EXPECT_EQ(m_Dialog.GetResult(), 0);
  EXPECT_EQ(first, 9);
  EXPECT_EQ(second, 5);
  // One box for the one refused pair: the exchange stops there.
  EXPECT_EQ(m_rgBoxes.size(), 1u);
  Edit().SetText(L"2", false);
  m_Dialog.OnOK();
  EXPECT_EQ(m_Dialog.GetResult(), CDialogSprite::kIdOK);
  EXPECT_EQ(second, 2);
}

TEST_F(DataExchangeTest, ACheckBoxExchangesOneAndZero) {
  CDialogSprite box;
  ASSERT_TRUE(box.Create(L"IDD_DLG_MESSAGE", Rect()));
  int checked = 1;
  box.AddUpdateDataPair(1011, &checked, CDialogSprite::DATA_INT, 0, 0);
  ASSERT_TRUE(box.UpdateData(false));
  auto* check = static_cast<CSCheckBox*>(box.GetDlgItem(1011));
  EXPECT_TRUE(check->m_bChecked);
  // Unchecks the box through its text value, so the read back has to turn the 1 in the variable
  // into 0.
  check->SetValue(L"0");
  ASSERT_TRUE(box.UpdateData(true));
  EXPECT_EQ(checked, 0);
}

}  // namespace
