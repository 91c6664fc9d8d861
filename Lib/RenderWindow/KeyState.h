#pragma once
// Which keys are held, as the window's key and mouse events tell it; sprites ask here instead
// of asking the toolkit. Key codes are the toolkit's (WXK_ values, upper-case letters), after
// NormalizeKeyCode.
#include <vector>

#include "InputEvent.h"

// Keypad codes become the codes of the main keys they stand for (digits, operators, Enter,
// the arrows and the other navigation keys); every other code is returned unchanged.
int NormalizeKeyCode(int keyCode);

class CKeyStateTracker {
 public:
  // A key event: the modifiers it reports are taken first, then the key itself goes down or
  // up (a modifier key's own event reports the state from before it).
  void KeyDown(const KeyEvent& event);
  void KeyUp(const KeyEvent& event);
  // A mouse event reports the modifier keys only.
  void Modifiers(const KeyModifiers& modifiers);
  // Keys released while another window was active are never reported: forget them all.
  void Clear();
  bool IsDown(int keyCode) const;

 private:
  void Set(int keyCode, bool down);
  std::vector<int> m_rgDown;  // user-interface thread
};
