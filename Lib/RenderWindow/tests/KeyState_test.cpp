/*
 * Checks that keypad codes are folded into the main keys' codes while other codes pass unchanged,
 * and that a window's record of held keys follows key events, the modifiers of mouse events and
 * the loss of activation.
 */
#include "KeyState.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

#include "WindowTestSprites.h"

TEST(KeyState, KeypadCodesBecomeTheMainKeysCodes) {
  const std::pair<int, int> cases[] = {
      {WXK_NUMPAD0, '0'},           {WXK_NUMPAD7, '7'},           {WXK_NUMPAD_ENTER, WXK_RETURN},
      {WXK_NUMPAD_ADD, '+'},        {WXK_NUMPAD_SUBTRACT, '-'},   {WXK_NUMPAD_DECIMAL, '.'},
      {WXK_NUMPAD_DELETE, WXK_DELETE}, {WXK_NUMPAD_LEFT, WXK_LEFT}, {WXK_NUMPAD_PAGEDOWN, WXK_PAGEDOWN},
      {'A', 'A'},                   {WXK_ESCAPE, WXK_ESCAPE},     {WXK_F5, WXK_F5},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(NormalizeKeyCode(from), to) << from;
}

TEST(KeyState, KeysAndModifiersFollowTheEventsAndGoWhenTheWindowIsLeft) {
  CTestWindow wnd;
  wnd.ActivateWindow(true);
  KeyEvent space;
  space.keyCode = WXK_SPACE;
  wnd.OnKeyDown(space);
  EXPECT_TRUE(wnd.IsKeyDown(WXK_SPACE));
  // A modifier key's own press reports the state from before it.
  KeyEvent shift;
  // The event's own shift modifier stays false, so the window has to take the press from the key
  // code.
  shift.keyCode = WXK_SHIFT;
  shift.timestamp = 500;
  wnd.OnKeyDown(shift);
  EXPECT_TRUE(wnd.IsKeyDown(WXK_SHIFT));
  // A mouse event tells which modifiers are held, whatever key events were missed.
  MouseEvent move;
  move.modifiers.control = true;
  wnd.OnMouseMove(move);
  // Shift counts as released although no key-up came, because the mouse event reported control
  // alone.
  EXPECT_FALSE(wnd.IsKeyDown(WXK_SHIFT));
  EXPECT_TRUE(wnd.IsKeyDown(WXK_CONTROL));
  wnd.OnKeyUp(space);
  EXPECT_FALSE(wnd.IsKeyDown(WXK_SPACE));
  // Space is pressed again so that leaving the window has both a plain key and a modifier to
  // clear.
  wnd.OnKeyDown(space);
  wnd.ActivateWindow(false);
  EXPECT_FALSE(wnd.IsKeyDown(WXK_SPACE));
  EXPECT_FALSE(wnd.IsKeyDown(WXK_CONTROL));
}
