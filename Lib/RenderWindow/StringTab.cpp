#include "StringTab.h"

#include "TarnholtAssert.h"

namespace {
constexpr int kMaxLine = 1023;
}  // namespace

const wchar_t* GetLine(const wchar_t* src, wchar_t* dst) {
  TARNHOLT_ASSERT(src && dst);
  if (!src || !dst || !*src) return nullptr;
  int n = 0;
  while (*src && *src != L'\r' && *src != L'\n' && n < kMaxLine) dst[n++] = *src++;
  dst[n] = 0;
  while (*src == L'\r' || *src == L'\n') ++src;
  return src;
}
