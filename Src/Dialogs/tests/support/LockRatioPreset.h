#pragma once
// A ratio preset record as the preset file stores it, for tests that write or expect presets.
#include <cstdint>
#include <cwchar>

#include "LockRatioDlg.h"

inline LOCK_RATIO Preset(const wchar_t* name, uint32_t w, uint32_t h) {
  LOCK_RATIO r = {};
  std::wcsncpy(r.szName, name, LOCK_RATIO::kMaxNameLength);
  r.nWidth = w;
  r.nHeight = h;
  return r;
}
