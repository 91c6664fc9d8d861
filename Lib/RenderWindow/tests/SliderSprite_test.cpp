/*
 * Drives a slider through its buttons, keys, wheel, pointer and typed text, and checks the raw
 * integer value, the text shown and the change messages posted to the parent. The fixture holds
 * one slider, which a test replaces when it needs another width. Button clicks reach the slider as
 * posted messages and have to be delivered, while pointer tests must render first, because drawing
 * sets the knob's rectangle. The last suite sends input while a second thread draws.
 */
#include "SliderSprite.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "RenderWindowHooks.h"
#include "WidgetTestSupport.h"

namespace {
class SliderTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Make(200);
  }
  void TearDown() override {
    // The hooks outlive a test, and the lambdas set below capture its local variables by
    // reference; left in place they would refer to dead objects.
    RenderWindowHooks().GetStringFromUser = nullptr;
    RenderWindowHooks().MessageBox = nullptr;
  }
  void Make(int width) {
    slider = std::make_unique<CSliderSprite>();
    ASSERT_TRUE(slider->Create(&parent, &wnd, 7, Rect(10, 10, width, 20), 2));
    Adopt(slider.get());
  }
  // The list grows over a whole test, so the tests compare its size with an earlier count or read
  // its last entry.
  std::vector<SPRITE_MES> Changes() const { return Sent(SPM_VALUE_CHANGED); }
  std::wstring Number() const { return slider->m_btnNumber.GetText(); }
  // Delivers the clicks the buttons posted to the slider, and what the slider posted on.
  void Click(CSButton& button) {
    button.Click();
    wnd.DeliverAll();
  }

  std::unique_ptr<CSliderSprite> slider;
};

// The number button shows the whole value with its unit: it grows to the left as its text
// needs, and the plus button and the track make way; a short value gives the room back.
TEST_F(SliderTest, TheNumberButtonFitsAValueWithItsUnit) {
  const auto& number = slider->m_btnNumber;
  slider->SetRange(0, 5000, 4500, 1, L" px");
  EXPECT_EQ(Number(), L"4500 px");
  // The button needs 8 pixels beyond the width of the drawn text.
  EXPECT_GE(number.m_rectInParent.width, int(number.m_bmpText.m_nWidth) + 8);
  EXPECT_GT(number.m_rectInParent.width, CSliderSprite::kNumberWidth);
  EXPECT_EQ(number.m_rectInParent.GetRight(), 200 - 5);
  EXPECT_EQ(slider->m_btnPlus.m_rectInParent.GetRight() + 5, number.m_rectInParent.x);
  EXPECT_LT(slider->m_rcTrack.GetRight(), slider->m_btnPlus.m_rectInParent.x);
  slider->SetRange(0, 100, 5, 1, L"");
  // With the least width the layout from the right is 5 pixels of margin, 35 of number, 5 of gap
  // and 18 of plus button, which puts the plus at 200 - 63 = 137.
  EXPECT_EQ(number.m_rectInParent, Rect(200 - 40, 0, 35, 20));
  EXPECT_EQ(slider->m_btnPlus.m_rectInParent, Rect(200 - 63, 2, 18, 18));
  EXPECT_EQ(slider->m_rcTrack.width, 200 - 85);
}

TEST_F(SliderTest, ValuesRoundHalfAwayFromZeroAndStayInTheRange) {
  // The raw value is the shown value times the scale, rounded and then held in the range: 0.25 *
  // 10 = 2.5 gives 3, shown as 0.3. The scale also sets the decimals shown. The -1e12 does not fit
  // an int, so it has to be limited before it is converted.
  struct CASE {
    int min, max, scale;
    double value;
    int raw;
    const wchar_t* shown;
  } cases[] = {
      {-100, 100, 10, 0.25, 3, L"0.3"},   {-100, 100, 10, -0.25, -3, L"-0.3"}, {-100, 100, 10, 0.24, 2, L"0.2"},
      {-100, 100, 1, 2.5, 3, L"3"},       {-100, 100, 1, -2.5, -3, L"-3"},     {-100, 100, 1, 500, 100, L"100"},
      {-100, 100, 1, -1e12, -100, L"-100"}, {0, 255, 100, 0.015, 2, L"0.02"},  {5, 5, 1, 9, 5, L"5"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.value);
    slider->SetRange(c.min, c.max, 0, c.scale, L"");
    slider->SetValue(c.value, false);
    EXPECT_EQ(slider->m_nValue, c.raw);
    EXPECT_EQ(Number(), c.shown);
    EXPECT_DOUBLE_EQ(slider->GetValue(), double(c.raw) / c.scale);
  }
  slider->SetRange(0, 100, 40, 1, L"%");
  EXPECT_EQ(Number(), L"40%");
  // A unit that is too long keeps its first five letters and ends in two dots.
  slider->SetRange(0, 100, 40, 1, L"degrees");
  EXPECT_EQ(std::wstring(slider->m_szUnit), L"degre..");
  // From code nothing is posted unless asked; asked, also for an unchanged value.
  EXPECT_TRUE(Changes().empty());
  // At scale 1 the 0.4 rounds to 0, so the value goes from 40 to 0; the next call then finds it
  // unchanged and posts all the same.
  slider->SetValue(0.4, true);
  ASSERT_EQ(Changes().size(), 1u);
  EXPECT_EQ(Changes()[0].wParam, 0u);
  slider->SetValue(0.0, true);
  EXPECT_EQ(Changes().size(), 2u);
}

TEST_F(SliderTest, TheButtonsStepByAboutAPixelOfTrack) {
  // The track is the slider's width less 85 pixels.
  struct CASE {
    // The step is the range over the track, at least 1: a width of 185 leaves 100 pixels for 200
    // values, so 2. In the last row 1000 raw values are 100 shown units on 215 pixels, and the
    // step stays one raw unit although a pixel covers more than four.
    int width, min, max, scale;
    unsigned long long afterPlus;
  } cases[] = {
      {300, -100, 100, 1, 1},  // 215 px for 200 values
      {185, -100, 100, 1, 2},  // 100 px
      {135, -100, 100, 1, 4},  // 50 px
      {300, 0, 1000, 10, 1},   // under one shown unit a pixel: one raw unit
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.width);
    Make(c.width);
    slider->SetRange(c.min, c.max, 0, c.scale, nullptr);
    const size_t before = Changes().size();
    Click(slider->m_btnPlus);
    ASSERT_EQ(Changes().size(), before + 1);
    // The message carries the raw value and the scale, so a receiver can work out the shown value
    // from it alone.
    EXPECT_EQ(Changes().back().wParam, c.afterPlus);
    EXPECT_EQ(Changes().back().lParam, c.scale);
    EXPECT_EQ(Changes().back().pSender, slider.get());
  }
  // Minus, the keys and the wheel step the same way; the wheel up lowers the value.
  Make(185);
  slider->SetRange(-100, 100, 0, 1, nullptr);
  Click(slider->m_btnMinus);
  EXPECT_EQ(slider->m_nValue, -2);
  KeyEvent right;
  right.keyCode = WXK_RIGHT;
  slider->OnKeyDown(right);
  slider->OnKeyDown(right);
  EXPECT_EQ(slider->m_nValue, 2);
  slider->OnMouseWheel(Point(), 120);
  EXPECT_EQ(slider->m_nValue, 0);
  slider->OnMouseWheel(Point(), -120);
  EXPECT_EQ(slider->m_nValue, 2);
}

TEST_F(SliderTest, AFractionalScaleStepsInRawUnits) {
  // A step of one raw unit with scale 10 is a tenth; integer division would lose it.
  Make(300);
  // The start value is given in raw units: 5 at scale 10 stands for 0.5.
  slider->SetRange(0, 100, 5, 10, nullptr);
  Click(slider->m_btnPlus);
  EXPECT_EQ(slider->m_nValue, 6);
  // The text overload reads raw units, unlike the one for doubles: "25" becomes raw 25, shown as
  // 2.5.
  slider->SetValue(L"25");
  EXPECT_EQ(slider->m_nValue, 25);
  EXPECT_EQ(Number(), L"2.5");
  wchar_t text[16];
  slider->GetValueString(text, 16, 0);
  EXPECT_EQ(std::wstring(text), L"25");
}

TEST_F(SliderTest, DraggingTheKnobPostsOnceAtTheEnd) {
  Make(300);  // track 20 .. 235
  // The range is as wide as the track, so a pixel of dragging is one value.
  slider->SetRange(0, 215, 100, 1, nullptr);
  // Drawing fills in the knob's rectangle, which the press below is aimed at.
  clock.Render(parent);
  const Rect knob = slider->m_rcKnob;
  ASSERT_GT(knob.width, 0);
  const Point start(knob.x + knob.width / 2, 10);
  slider->OnLButtonDown(start, mouse);
  ASSERT_TRUE(slider->m_bDragging);
  EXPECT_EQ(slider->m_nValue, 100);  // a press on the knob does not jump
  slider->OnMouseMove(Point(start.x + 10, 10), mouse);
  slider->OnMouseMove(Point(start.x + 20, 12), mouse);
  EXPECT_EQ(slider->m_nValue, 120);
  EXPECT_EQ(Number(), L"120");
  EXPECT_TRUE(Changes().empty());
  // The release counts with its own position: 30 pixels from the start give 130, although the last
  // move stopped at 120.
  slider->OnLButtonUp(Point(start.x + 30, 12), mouse);
  ASSERT_EQ(Changes().size(), 1u);
  EXPECT_EQ(Changes()[0].wParam, 130u);
  EXPECT_FALSE(slider->m_bDragging);

  // Leaving the slider while dragging ends the drag there.
  clock.Render(parent);
  slider->OnLButtonDown(Point(slider->m_rcKnob.x + 2, 10), mouse);
  // The slider is 20 pixels high, so y = 40 lies outside. The drag ends and posts here, and the
  // later release must not post a second time.
  slider->OnMouseMove(Point(slider->m_rcKnob.x + 2, 40), mouse);
  EXPECT_FALSE(slider->m_bDragging);
  EXPECT_EQ(Changes().size(), 2u);
  slider->OnLButtonUp(Point(slider->m_rcKnob.x + 2, 40), mouse);
  EXPECT_EQ(Changes().size(), 2u);

  // Losing the capture while dragging posts the value reached.
  slider->OnLButtonDown(Point(slider->m_rcKnob.x + 2, 10), mouse);
  slider->OnMouseMove(Point(slider->m_rcKnob.x + 7, 10), mouse);
  slider->OnLossMouseCapture();
  EXPECT_FALSE(slider->m_bDragging);
  ASSERT_EQ(Changes().size(), 3u);
  EXPECT_EQ(Changes()[2].wParam, unsigned(slider->m_nValue));
}

TEST_F(SliderTest, APressOnTheTrackJumpsThereClamped) {
  Make(300);
  // With 205 values a pixel is again one value, counted from half a knob's width inside the track,
  // which starts at 20.
  slider->SetRange(0, 205, 100, 1, nullptr);
  clock.Render(parent);
  const int k = int(slider->m_bmpKnob.m_nWidth);
  slider->OnLButtonDown(Point(20 + k / 2 + 50, 10), mouse);
  EXPECT_EQ(slider->m_nValue, 50);
  EXPECT_EQ(slider->ValueToPos(50), 20 + k / 2 + 50);
  // This point lies left of the knob's first centre position, so the value is held at 0. Each
  // press on the track posts at once, without waiting for a release.
  slider->OnLButtonDown(Point(21, 10), mouse);
  EXPECT_EQ(slider->m_nValue, 0);
  EXPECT_EQ(Changes().size(), 2u);
}

TEST_F(SliderTest, AnEmptyRangeOrANarrowSliderNeverDividesByZero) {
  Make(90);
  // Three divisors are at risk: the scale of 0, which is replaced by 1, the empty range, and the
  // track, which has only 90 - 85 = 5 pixels left.
  slider->SetRange(3, 3, 3, 0, nullptr);
  EXPECT_EQ(slider->m_nScale, 1);
  EXPECT_EQ(slider->ValueToPos(3), 20 + int(slider->m_bmpKnob.m_nWidth) / 2);
  EXPECT_EQ(slider->PosToValue(100), 3);
  EXPECT_EQ(slider->Step(), 1);
  clock.Render(parent);
  Click(slider->m_btnPlus);
  EXPECT_EQ(slider->m_nValue, 3);
}

TEST_F(SliderTest, CheckRationalReadsNumbersAndFractions) {
  // Only the first division counts, so "1/4/9" is 0.25, and an empty numerator reads as 0. A
  // divisor of zero or close to it is refused, as are results that are not finite.
  struct CASE {
    const wchar_t* text;
    bool ok;
    double value;
  } cases[] = {
      {L"3", true, 3},         {L"2.5", true, 2.5},    {L"-1", true, -1},     {L"1/250", true, 0.004},
      {L"10/3", true, 10.0 / 3}, {L" 4", true, 4},     {L"+.5", true, 0.5},   {L"1/4/9", true, 0.25},
      {L"", false, 0},         {L"x", false, 0},       {L"abc", false, 0},    {L"1/0", false, 0},
      {L"1/1e-9", false, 0},   {L"1e999", false, 0},   {L"+nan", false, 0},   {L"/2", true, 0},
  };
  for (const CASE& c : cases) {
    // The value is compared only on success; after a refusal its content is left open.
    double v = -7;
    EXPECT_EQ(CheckRational(c.text, &v), c.ok) << WideToUtf8(c.text);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << WideToUtf8(c.text);
    }
  }
}

TEST_F(SliderTest, TheNumberButtonAsksForATypedValue) {
  slider->SetRange(0, 100, 50, 100, nullptr);
  std::vector<std::wstring> asked;
  std::wstring answer;
  bool confirm = true;
  RenderWindowHooks().GetStringFromUser = [&](wchar_t* buffer, int maxLen, const wchar_t* title, const wchar_t* hint,
                                              Point at, bool) {
    // Joins all arguments into one string, so that a single comparison checks the text offered,
    // the length limit, the title, the hint and the place.
    asked.push_back(std::wstring(buffer) + L"|" + std::to_wstring(maxLen) + L"|" + title + L"|" + hint + L"|" +
                    std::to_wstring(at.x) + L"," + std::to_wstring(at.y));
    std::wcscpy(buffer, answer.c_str());
    return confirm;
  };
  std::vector<std::tuple<std::wstring, MessageIcon, MessageButtons>> boxes;
  RenderWindowHooks().MessageBox = [&](const std::wstring& text, MessageIcon icon, MessageButtons buttons, bool) {
    boxes.emplace_back(text, icon, buttons);
    return 0;
  };
  const auto type = [&](const wchar_t* text) {
    // Set before the click, because the hook reads it while the click is delivered.
    answer = text;
    Click(slider->m_btnNumber);
  };
  type(L"1/4");
  ASSERT_EQ(asked.size(), 1u);
  // The hint names the limits in shown units: raw 0 and 100 at scale 100 are 0.0 and 1.0.
  const std::wstring hint = wxString::Format(Str(L"sliderInputTip"), 0.0, 1.0).ToStdWstring();
  // The place 210,10 matches the slider's upper right corner, 10 + 200 and 10.
  EXPECT_EQ(asked[0], std::wstring(L"0.5|31|") + Str(L"sliderInputValue") + L"|" + hint + L"|210,10");
  EXPECT_EQ(slider->m_nValue, 25);
  ASSERT_EQ(Changes().size(), 1u);
  type(L"letters");
  EXPECT_EQ(slider->m_nValue, 25);
  EXPECT_EQ(boxes, (std::vector<std::tuple<std::wstring, MessageIcon, MessageButtons>>{
                       {Str(L"sliderInputFormat"), MessageIcon::Error, MessageButtons::Ok}}));
  // An empty answer is dropped without an error box, and so is a valid number when the dialog is
  // cancelled.
  type(L"");
  confirm = false;
  type(L"0.75");
  EXPECT_EQ(slider->m_nValue, 25);
  EXPECT_EQ(Changes().size(), 1u);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(SliderTest, ADisabledSliderShowsNoKnobAndIgnoresInput) {
  Make(300);
  slider->SetRange(0, 100, 50, 1, nullptr);
  clock.Render(parent);
  const CPixel8 enabledBar = At(*slider, 30, 10);
  slider->Enable(false);
  // Cleared by hand, so that a drawing which still placed a knob would show up as a changed
  // rectangle.
  slider->m_rcKnob = Rect();
  clock.Render(parent);
  EXPECT_LT(At(*slider, 30, 10).a, enabledBar.a);
  EXPECT_EQ(slider->m_rcKnob, Rect());
  slider->OnLButtonDown(Point(40, 10), mouse);
  KeyEvent right;
  right.keyCode = WXK_RIGHT;
  slider->OnKeyDown(right);
  slider->OnMouseWheel(Point(), -120);
  Click(slider->m_btnPlus);
  EXPECT_EQ(slider->m_nValue, 50);
  EXPECT_TRUE(Changes().empty());
}

// A suite named ...Threads: the ThreadSanitizer stage of CI runs these alone of the folder.
class SliderThreads : public SliderTest {};

TEST_F(SliderThreads, KeysWheelAndRangeChangeWhileTheSliderRedraws) {
  wnd.SetClientSizeCache(Size(400, 300));
  Make(185);
  slider->SetRange(-100, 100, 0, 1, nullptr);
  std::atomic<bool> stop = false;
  // The render thread's part: the slider redrawn frame after frame.
  std::thread render([&] {
    for (unsigned int tick = 1; !stop; tick += 20) {
      slider->SetRedrawFlag();
      wnd.RenderOneTime(tick);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  KeyEvent right;
  right.keyCode = WXK_RIGHT;
  for (int i = 0; i < 60; ++i) {
    slider->OnKeyDown(right);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    slider->OnMouseWheel(Point(), 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Runs at i = 19, 39 and 59 and sets the maxima 119, 139 and 159. The new unit also changes
    // the number's text while it is being drawn.
    if (i % 20 == 19) slider->SetRange(-100, 100 + i, 0, 1, L"%");
  }
  // Must come before the join, which would otherwise wait for an endless loop.
  stop = true;
  render.join();
  // Read only after the join, when the render thread can no longer write it.
  EXPECT_GT(slider->m_rcKnob.width, 0);
  // Each key and wheel step is two values of 100 pixels of track; the range change puts the
  // value back to 0.
  EXPECT_EQ(slider->m_nValue, 0);
  EXPECT_EQ(slider->m_nMax, 159);
}
}  // namespace
