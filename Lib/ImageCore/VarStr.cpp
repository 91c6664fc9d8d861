/*
 * Deep-copies and frees wide strings; a failed allocation leaves the string unset.
 */
#include "VarStr.h"

#include <cwchar>
#include <new>

VAR_STR& VAR_STR::operator=(const VAR_STR& other) {
  if (this != &other) *this = other.m_pStr;
  return *this;
}

VAR_STR& VAR_STR::operator=(const wchar_t* text) {
  // Assigning the string's own pointer must return before Free deletes the text.
  if (text == m_pStr) return *this;
  Free();
  if (text) {
    const size_t n = std::wcslen(text) + 1;
    m_pStr = new (std::nothrow) wchar_t[n];
    if (m_pStr) std::wmemcpy(m_pStr, text, n);
  }
  return *this;
}

void VAR_STR::Free() {
  delete[] m_pStr;
  m_pStr = nullptr;
}
