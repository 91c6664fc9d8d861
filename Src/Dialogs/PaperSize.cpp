/*
 * Orders, checks, parses and formats print sizes in inches, and restricts the edits they are typed
 * into.
 */
#include "PaperSize.h"

#include <cmath>
#include <cwchar>
#include <iterator>

#include "EditSprite.h"

int ComparePaper(const PAPER_SIZE* a, const PAPER_SIZE* b) {
  const double left = a->m_dWidth * a->m_dHeight, right = b->m_dWidth * b->m_dHeight;
  // Compared rather than subtracted: a difference of 0.5 between two areas would become 0 as an
  // int.
  return left < right ? -1 : left > right ? 1 : 0;
}

bool IsUsablePaperSize(const PAPER_SIZE& size) {
  return std::isfinite(size.m_dWidth) && std::isfinite(size.m_dHeight) && size.m_dWidth > 0 && size.m_dHeight > 0;
}

double ParseInches(const wchar_t* text) {
  // The edits hold at most a few characters; a longer text is no size anyway.
  wchar_t copy[33] = {};
  if (text) std::wcsncpy(copy, text, 32);
  wchar_t* end = nullptr;
  const double value = std::wcstod(copy, &end);
  // Text with no number at its start, such as ".", gives 0; what follows a number is ignored, so
  // "8.5x" gives 8.5.
  return end == copy || !std::isfinite(value) ? 0 : value;
}

std::wstring FormatInches(double inches) {
  wchar_t text[64] = {};
  std::swprintf(text, std::size(text), L"%g", inches);
  return text;
}

void LimitToInches(CEditSprite* edit) {
  edit->SetCharLimit(CEditSprite::kLimitCharSet, L"0123456789.");
  edit->SetMaxLen(8);
}
