#pragma once
// An owned heap wide string of any length; null means unset.

struct VAR_STR {
  VAR_STR() = default;
  VAR_STR(const VAR_STR& other) { *this = other.m_pStr; }
  ~VAR_STR() { Free(); }
  VAR_STR& operator=(const VAR_STR& other);
  // Releases the old text, then keeps a copy; a null text leaves the string unset.
  VAR_STR& operator=(const wchar_t* text);
  void Free();
  // Set and not empty.
  bool IsValid() const { return m_pStr && m_pStr[0]; }
  const wchar_t* c_str() const { return m_pStr ? m_pStr : L""; }

  wchar_t* m_pStr = nullptr;
};
