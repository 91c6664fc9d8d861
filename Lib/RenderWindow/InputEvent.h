#pragma once
// Input as sprites see it. The window's toolkit side fills these records from the toolkit's
// own events, so sprite code and its tests never include a GUI header. Accessors keep the
// toolkit's names; key codes are the toolkit's WXK_ values (wx/defs.h) and letters are upper
// case.
#include <string>

#include "Rect.h"

// Modifier keys held during an event. Control is the toolkit's control modifier, which the
// program also reads as its command key.
struct KeyModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool meta = false;
};

struct MouseEvent {
  Point position;  // where the toolkit reported the event, in its window coordinates
  bool leftDown = false;
  bool middleDown = false;
  bool rightDown = false;
  KeyModifiers modifiers;
  int wheelRotation = 0;
  int wheelDelta = 120;
  bool horizontalWheel = false;

  Point GetPosition() const { return position; }
  int GetX() const { return position.x; }
  int GetY() const { return position.y; }
  bool LeftIsDown() const { return leftDown; }
  bool MiddleIsDown() const { return middleDown; }
  bool RightIsDown() const { return rightDown; }
  bool ShiftDown() const { return modifiers.shift; }
  bool ControlDown() const { return modifiers.control; }
  bool CmdDown() const { return modifiers.control; }
  bool AltDown() const { return modifiers.alt; }
  bool MetaDown() const { return modifiers.meta; }
  int GetWheelRotation() const { return wheelRotation; }
  int GetWheelDelta() const { return wheelDelta; }
};

struct KeyEvent {
  int keyCode = 0;
  wchar_t unicodeKey = 0;  // the character typed, 0 for keys without one
  KeyModifiers modifiers;
  long timestamp = 0;  // milliseconds, as the toolkit reports them
  bool autoRepeat = false;  // a press the toolkit repeats while the key is held

  int GetKeyCode() const { return keyCode; }
  wchar_t GetUnicodeKey() const { return unicodeKey; }
  bool ShiftDown() const { return modifiers.shift; }
  bool ControlDown() const { return modifiers.control; }
  bool CmdDown() const { return modifiers.control; }
  bool AltDown() const { return modifiers.alt; }
  bool MetaDown() const { return modifiers.meta; }
  long GetTimestamp() const { return timestamp; }
};

// The toolkit asks whether a menu command is enabled or checked, and with which text; a
// handler answers through the setters and the toolkit side applies only what was set.
struct UpdateMenuEvent {
  int id = 0;
  bool enableSet = false, enabled = true;
  bool checkSet = false, checked = false;
  bool textSet = false;
  std::wstring text;

  int GetId() const { return id; }
  void Enable(bool on) { enableSet = true; enabled = on; }
  void Check(bool on) { checkSet = true; checked = on; }
  void SetText(const std::wstring& value) { textSet = true; text = value; }
};

// A native menu opens.
struct MenuEvent {
  int menuId = 0;

  int GetMenuId() const { return menuId; }
};
