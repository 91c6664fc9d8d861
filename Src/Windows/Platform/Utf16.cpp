/*
 * Converts between UTF-32 wide strings and UTF-16 code units, one character at a time.
 */
#include "Utf16.h"

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

std::u16string WideToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (const wchar_t w : text) {
    char32_t c = char32_t(w);
    if (c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c)) c = kReplacement;
    if (c < 0x10000) {
      out.push_back(char16_t(c));
    } else {
      // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D and its lower ten,
      // 0x200, give 0xDE00.
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

std::wstring Utf16ToWide(const char16_t* text, size_t units) {
  std::wstring out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    const char32_t c = text[i];
    // The bounds test comes before the look at the next unit, so a high surrogate at the very end
    // counts as lone.
    if (IsHighSurrogate(c) && i + 1 < units && IsLowSurrogate(text[i + 1])) {
      out.push_back(wchar_t(0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00)));
      // The low half is used up with its partner and must not be read again.
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      out.push_back(wchar_t(kReplacement));
    } else {
      out.push_back(wchar_t(c));
    }
  }
  return out;
}
