#pragma once
// Bounded copies and UTF-8 conversion of the program's wide-character strings.
#include <cstddef>
#include <string>

// Copies src into a buffer of n characters (n >= 3). A null src gives "". A src of n - 1
// characters or more is cut to its first n - 3 characters followed by "..". Never use it for
// paths: a path that does not fit must be refused, not shortened.
wchar_t* sscpy(wchar_t* dst, size_t n, const wchar_t* src);

// Paths and texts cross to C libraries and files as UTF-8, whatever the locale.
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(const std::wstring& text);
// Malformed bytes become U+FFFD.
std::wstring Utf8ToWide(const char* text);
std::wstring Utf8ToWide(const std::string& text);
