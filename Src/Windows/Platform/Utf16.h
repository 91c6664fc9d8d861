#pragma once
// The Windows services store and exchange text as UTF-16, while our wide strings hold UTF-32.
#include <cstddef>
#include <string>

// A character outside the Basic Multilingual Plane becomes a surrogate pair; a value that is no
// character (a lone surrogate, past U+10FFFF) becomes U+FFFD.
std::u16string WideToUtf16(const std::wstring& text);
// A lone or reversed surrogate becomes U+FFFD.
std::wstring Utf16ToWide(const char16_t* text, size_t units);
