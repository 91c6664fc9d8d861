#pragma once
// Bounded copies and UTF-8 conversion of the program's wide-character strings.
#include <cstddef>
#include <string>

// Copies src into a buffer of n characters (n >= 3). A null src gives "". A src of n - 1
// characters or more is cut to its first n - 3 characters followed by "..". Never use it for
// paths: a path that does not fit must be refused, not shortened.
wchar_t* sscpy(wchar_t* dst, size_t n, const wchar_t* src);
// Copies src into a buffer of n characters (n >= 1), cut to its first n - 1 characters: values
// are data, so a long one loses its end and gets no ellipsis. A null src gives "".
wchar_t* CutCopy(wchar_t* dst, size_t n, const wchar_t* src);
template <size_t N>
wchar_t* CutCopy(wchar_t (&dst)[N], const wchar_t* src) {
  return CutCopy(dst, N, src);
}
// Copies a path whole into a buffer of n characters; false, leaving "", when it does not fit.
bool CopyPath(wchar_t* dst, size_t n, const std::wstring& src);
template <size_t N>
bool CopyPath(wchar_t (&dst)[N], const std::wstring& src) {
  return CopyPath(dst, N, src);
}

// Paths and texts cross to C libraries and files as UTF-8, whatever the locale.
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(const std::wstring& text);
// Malformed bytes become U+FFFD.
std::wstring Utf8ToWide(const char* text);
std::wstring Utf8ToWide(const std::string& text);
