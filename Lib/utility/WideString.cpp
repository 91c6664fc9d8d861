/*
 * Copies wide strings into fixed buffers, with a different answer in each function to a text that
 * is too long, and converts between wide text and UTF-8 one code point at a time. Both conversions
 * put U+FFFD for what is invalid and carry on. The string overloads go through the pointer ones,
 * so they stop at an embedded NUL.
 */
#include "WideString.h"

#include <algorithm>
#include <cwchar>

#include "TarnholtAssert.h"

wchar_t* sscpy(wchar_t* dst, size_t n, const wchar_t* src) {
  TARNHOLT_ASSERT(dst && n >= 3);
  if (!src) {
    dst[0] = 0;
    return dst;
  }
  const size_t len = std::wcslen(src);
  if (len < n - 1) {
    std::wmemcpy(dst, src, len + 1);
  } else {
    // With n = 8, "abcdef" is copied whole above, while "abcdefg" becomes "abcde..".
    std::wmemcpy(dst, src, n - 3);
    dst[n - 3] = L'.';
    dst[n - 2] = L'.';
    dst[n - 1] = 0;
  }
  return dst;
}

wchar_t* CutCopy(wchar_t* dst, size_t n, const wchar_t* src) {
  TARNHOLT_ASSERT(dst && n >= 1);
  const size_t len = src ? std::min(std::wcslen(src), n - 1) : 0;
  std::wmemcpy(dst, src, len);
  dst[len] = 0;
  return dst;
}

bool CopyPath(wchar_t* dst, size_t n, const std::wstring& src) {
  TARNHOLT_ASSERT(dst && n >= 1);
  // size() leaves out the terminator, so the longest path that fits has n - 1 characters.
  if (src.size() >= n) {
    dst[0] = 0;
    return false;
  }
  std::wmemcpy(dst, src.c_str(), src.size() + 1);
  return true;
}

namespace {
void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) AppendUtf8(out, char32_t(*text));
  return out;
}

std::string WideToUtf8(const std::wstring& text) { return WideToUtf8(text.c_str()); }

std::wstring Utf8ToWide(const char* text) {
  std::wstring out;
  if (!text) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    char32_t c = *p;
    int extra = 0;
    // The smallest code point that needs this many bytes. A lower result is an overlong form: C0
    // 80 decodes to 0, below 0x80, and becomes U+FFFD.
    char32_t min = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      c &= 0x1F; extra = 1; min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      c &= 0x0F; extra = 2; min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      c &= 0x07; extra = 3; min = 0x10000;
    } else {
      out += wchar_t(0xFFFD);
      ++p;
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      // The byte that breaks the sequence is not consumed, so it starts the next character, and
      // the closing NUL is never passed: E2 41 gives U+FFFD, then "A".
      if ((*p & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (*p & 0x3F);
      ++p;
    }
    if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    out += wchar_t(c);
  }
  return out;
}

std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWide(text.c_str()); }
