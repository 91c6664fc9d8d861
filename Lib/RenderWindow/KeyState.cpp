/*
 * Turns keypad codes into main-key codes and keeps the list of keys held down, fed by key and
 * mouse events and read through IsDown. The tracker stores codes exactly as the events give them,
 * so the caller must run NormalizeKeyCode first.
 */
#include "KeyState.h"

#include <algorithm>

#include <wx/defs.h>

int NormalizeKeyCode(int keyCode) {
  // Relies on the ten keypad digits having consecutive codes: WXK_NUMPAD7 gives '0' + 7, which is
  // '7'.
  if (keyCode >= WXK_NUMPAD0 && keyCode <= WXK_NUMPAD9) return '0' + (keyCode - WXK_NUMPAD0);
  switch (keyCode) {
    case WXK_NUMPAD_SPACE: return WXK_SPACE;
    case WXK_NUMPAD_TAB: return WXK_TAB;
    case WXK_NUMPAD_ENTER: return WXK_RETURN;
    case WXK_NUMPAD_F1: return WXK_F1;
    case WXK_NUMPAD_F2: return WXK_F2;
    case WXK_NUMPAD_F3: return WXK_F3;
    case WXK_NUMPAD_F4: return WXK_F4;
    case WXK_NUMPAD_HOME: return WXK_HOME;
    case WXK_NUMPAD_LEFT: return WXK_LEFT;
    case WXK_NUMPAD_UP: return WXK_UP;
    case WXK_NUMPAD_RIGHT: return WXK_RIGHT;
    case WXK_NUMPAD_DOWN: return WXK_DOWN;
    case WXK_NUMPAD_PAGEUP: return WXK_PAGEUP;
    case WXK_NUMPAD_PAGEDOWN: return WXK_PAGEDOWN;
    case WXK_NUMPAD_END: return WXK_END;
    case WXK_NUMPAD_INSERT: return WXK_INSERT;
    case WXK_NUMPAD_DELETE: return WXK_DELETE;
    case WXK_NUMPAD_EQUAL: return '=';
    case WXK_NUMPAD_MULTIPLY: return '*';
    case WXK_NUMPAD_ADD: return '+';
    case WXK_NUMPAD_SEPARATOR: return ',';
    case WXK_NUMPAD_SUBTRACT: return '-';
    case WXK_NUMPAD_DECIMAL: return '.';
    case WXK_NUMPAD_DIVIDE: return '/';
    default: return keyCode;
  }
}

void CKeyStateTracker::KeyDown(const KeyEvent& event) {
  Modifiers(event.modifiers);
  Set(event.keyCode, true);
}

void CKeyStateTracker::KeyUp(const KeyEvent& event) {
  Modifiers(event.modifiers);
  Set(event.keyCode, false);
}

// A modifier whose release event was missed is dropped here by the next event of either kind. Meta
// is not tracked.
void CKeyStateTracker::Modifiers(const KeyModifiers& modifiers) {
  Set(WXK_SHIFT, modifiers.shift);
  Set(WXK_CONTROL, modifiers.control);
  Set(WXK_ALT, modifiers.alt);
}

void CKeyStateTracker::Clear() { m_rgDown.clear(); }

bool CKeyStateTracker::IsDown(int keyCode) const {
  return std::find(m_rgDown.begin(), m_rgDown.end(), keyCode) != m_rgDown.end();
}

// Each code is in the list at most once, so auto-repeated presses add nothing and one release is
// enough to remove it.
void CKeyStateTracker::Set(int keyCode, bool down) {
  const auto it = std::find(m_rgDown.begin(), m_rgDown.end(), keyCode);
  if (down && it == m_rgDown.end()) {
    m_rgDown.push_back(keyCode);
  } else if (!down && it != m_rgDown.end()) {
    m_rgDown.erase(it);
  }
}
