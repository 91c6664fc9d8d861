// Check box and radio button: toggling by mouse and keys, the radio rule, value text, cells.
#include "SCheckBox.h"
#include "WidgetTestSupport.h"

namespace {
// Toggles check boxes and radio buttons through their mouse and key handlers and compares the
// resulting state with the toggle messages the parent was sent. Changes by the user are reported,
// while changes made through setters are not, so the tests look at both the state and the message
// list. The last test reads pixels and the label's bitmap instead.
class CheckBoxTest : public WidgetTest {
 protected:
  template <class T>
  void Make(T& box, const wchar_t* text = L"Keep details") {
    ASSERT_TRUE(box.Create(&parent, nullptr, 31, Rect(0, 0, 160, 24), 2, text));
    Adopt(&box);
  }
  // Returns the new state from each toggle message since the test began, oldest first, and checks
  // on the way that each carries the id given in Make.
  std::vector<long long> States() const {
    std::vector<long long> states;
    for (const SPRITE_MES& m : Sent(SPM_CHECK_TOGGLED)) {
      EXPECT_EQ(m.wParam, 31u);
      states.push_back(m.lParam);
    }
    return states;
  }
  KeyEvent Key(int code) {
    KeyEvent k;
    k.keyCode = code;
    return k;
  }
};

TEST_F(CheckBoxTest, ClickSpaceAndEnterToggleAndReport) {
  CSCheckBox box;
  Make(box);
  // The press alone toggles; no release is needed, unlike the push button.
  box.OnLButtonDown(Point(3, 3), mouse);
  EXPECT_TRUE(box.IsCheck());
  KeyEvent space = Key(32), enter = Key(13), other = Key('A');
  box.OnKeyDown(space);
  box.OnKeyDown(other);
  box.OnKeyDown(enter);
  // Four inputs but three messages: the press checks, space unchecks, 'A' is ignored and Enter
  // checks again.
  EXPECT_EQ(States(), (std::vector<long long>{1, 0, 1}));
  EXPECT_TRUE(box.AcceptFocus());
}

TEST_F(CheckBoxTest, RadioNeverUnchecks) {
  CSRatioButton radio;
  Make(radio);
  radio.OnLButtonDown(Point(3, 3), mouse);
  KeyEvent space = Key(32);
  radio.OnKeyDown(space);
  radio.OnLButtonDown(Point(3, 3), mouse);
  EXPECT_TRUE(radio.IsCheck());
  EXPECT_EQ(States(), std::vector<long long>{1});
  // The group (the dialog) clears it from code, which posts nothing.
  radio.SetCheck(false);
  EXPECT_FALSE(radio.IsCheck());
  EXPECT_EQ(States().size(), 1u);
}

TEST_F(CheckBoxTest, ValueTextAndSettersPostNothing) {
  CSCheckBox box;
  Make(box);
  const struct {
    const wchar_t* value;
    // Any non-zero number reads back as 1, so 2 and -1 are not kept; text that is no number counts
    // as 0.
    const wchar_t* read;
  } cases[] = {{L"2", L"1"}, {L"0", L"0"}, {L"1", L"1"}, {L"x", L"0"}, {L"-1", L"1"}};
  for (const auto& c : cases) {
    box.SetValue(c.value);
    // Filled beforehand, so a call that wrote nothing would fail the comparison.
    wchar_t out[8] = L"junk";
    box.GetValueString(out, 8, 0);
    EXPECT_STREQ(out, c.read) << c.value;
  }
  box.SetCheck(true);
  EXPECT_TRUE(Sent(SPM_CHECK_TOGGLED).empty());
}

TEST_F(CheckBoxTest, PlainParentHearsNothing) {
  CSprite plain;
  ASSERT_TRUE(plain.Create(nullptr, &wnd, 3, Rect(0, 0, 200, 50), 1));
  CSCheckBox box;
  ASSERT_TRUE(box.Create(&plain, nullptr, 31, Rect(0, 0, 160, 24), 2, L"x"));
  box.OnLButtonDown(Point(3, 3), mouse);
  EXPECT_TRUE(box.IsCheck());
  EXPECT_TRUE(wnd.Posted().empty());
}

TEST_F(CheckBoxTest, DrawsTheCellForTheStateAndWrapsTheLabel) {
  CSCheckBox box;
  Make(box);
  // Each state draws its own cell.
  std::vector<std::vector<CPixel8>> looks;
  // Bit 0 is checked and bit 1 is disabled: state 2 is unchecked and disabled, state 3 checked and
  // disabled.
  for (int state = 0; state < 4; ++state) {
    box.SetCheck(state & 1);
    box.Enable(!(state & 2));
    ASSERT_TRUE(clock.Render(box));
    std::vector<CPixel8> cell;
    for (int y = 2; y < 22; ++y) {
      for (int x = 2; x < 22; ++x) cell.push_back(At(box, x, y));
    }
    for (const auto& before : looks) EXPECT_NE(before, cell) << state;
    looks.push_back(cell);
  }
  // Nothing changed since the last render, so there is nothing to redraw.
  EXPECT_FALSE(clock.Render(box));
  // Created with a wrap at width - 20, relabelled at width - 35.
  const std::wstring words = L"one two three four five six seven eight nine ten";
  CSCheckBox wide;
  ASSERT_TRUE(wide.Create(&parent, nullptr, 32, Rect(0, 0, 400, 60), 2, words.c_str()));
  const uint32_t oneLine = wide.m_bmpText.m_nHeight;
  EXPECT_LE(wide.m_bmpText.m_nWidth, 380u);
  ASSERT_TRUE(wide.SetText(words.c_str()));
  EXPECT_LE(wide.m_bmpText.m_nWidth, 365u);
  EXPECT_FALSE(wide.SetText(nullptr));
  CSCheckBox narrow;
  ASSERT_TRUE(narrow.Create(&parent, nullptr, 33, Rect(0, 0, 120, 60), 2, words.c_str()));
  // At 120 wide the same words wrap at 100, so the label needs more height than at 400.
  EXPECT_GT(narrow.m_bmpText.m_nHeight, oneLine);
}
}  // namespace
