/*
 * Holds a table of key and text pairs, filled from code or from a text file, and answers lookups
 * by key. The items sit in one vector that lookups search by halving, so Sort has to run after
 * strings are added and before the next lookup; adding does not restore the order. A second table
 * can overlay this one with translated texts or supply the keys it lacks. Printf signatures guard
 * the overlay, because a replaced text may be used as a format with arguments already fixed in
 * code.
 */
#include "StringTab.h"

#include <algorithm>
#include <cwchar>
#include <fstream>
#include <iterator>

#include <wx/convauto.h>

#include "Application.h"
#include "SafeFile.h"
#include "TarnholtAssert.h"
#include "WideString.h"

namespace {
constexpr int kMaxLine = 1023;
constexpr const wchar_t* kHeader = L"[StringTab]";

// Keys a language file may not replace: the log file's name, and the texts that must read
// even when the table is broken.
bool IsProtectedKey(const wchar_t* key) {
  return std::wcscmp(key, L"logpath") == 0 || std::wcscmp(key, L"errinit") == 0 ||
         std::wcscmp(key, L"errmem") == 0;
}

// "key"="text" at the start of a line: the key and the text are one or more characters other
// than the double quote; whatever follows the closing quote is ignored.
bool ParseLine(const std::wstring& line, std::wstring* key, std::wstring* text) {
  if (line.size() < 2 || line[0] != L'"') return false;
  const size_t keyEnd = line.find(L'"', 1);
  if (keyEnd == std::wstring::npos || keyEnd == 1) return false;
  // On a line that ends early the compare sees fewer than three characters and fails, so textStart
  // is always within the line. For "ok"="Yes" keyEnd is 3, textStart 6 and textEnd 9.
  if (line.compare(keyEnd, 3, L"\"=\"") != 0) return false;
  const size_t textStart = keyEnd + 3;
  const size_t textEnd = line.find(L'"', textStart);
  if (textEnd == std::wstring::npos || textEnd == textStart) return false;
  *key = line.substr(1, keyEnd - 1);
  *text = line.substr(textStart, textEnd - textStart);
  return true;
}

// Splits at line feeds, carriage returns or both, as a text file reader does.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // A carriage return with its line feed counts as one break, while two separate breaks leave an
    // empty line between them. A break at the very end adds no empty line.
    start = end + (text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n' ? 2 : 1);
  }
  return lines;
}
}  // namespace

bool ReadTextFile(const wxString& path, std::wstring* text) {
  std::ifstream in(WideToUtf8(path.wc_str()), std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  // wxConvAuto goes by a byte order mark if there is one, then tries UTF-8; Latin-1 is the
  // fallback for bytes that are neither.
  const wxString decoded(bytes.data(), wxConvAuto(wxFONTENCODING_ISO8859_1), bytes.size());
  *text = decoded.ToStdWstring();
  return true;
}

bool CStringTab::LoadResFile(const wxString& path) {
  std::wstring text;
  if (!ReadTextFile(path, &text)) return false;
  const std::vector<std::wstring> lines = SplitLines(text);
  // The first line must equal the header exactly, and a file with the header alone is refused.
  if (lines.size() < 2 || lines[0] != kHeader) return false;
  std::wstring key, value;
  for (size_t i = 1; i < lines.size(); ++i) {
    // Lines that do not parse are skipped without failing the load. The new items are unsorted.
    if (ParseLine(lines[i], &key, &value)) AddString(key.c_str(), value.c_str());
  }
  return true;
}

void CStringTab::AddString(const wchar_t* key, const wchar_t* value) {
  wxSharedPtr<STR_ITEM> item(new STR_ITEM);
  item->key = key;
  item->value = value;
  m_rgItems.push_back(item);
}

void CStringTab::Sort() {
  // Must order by the same comparison as Find. With duplicate keys it is unspecified which one a
  // lookup meets.
  std::sort(m_rgItems.begin(), m_rgItems.end(), [](const wxSharedPtr<STR_ITEM>& a, const wxSharedPtr<STR_ITEM>& b) {
    return std::wcscmp(a->key.c_str(), b->key.c_str()) < 0;
  });
}

int CStringTab::Find(const wchar_t* key) const {
  if (!key) return -1;
  // An empty table starts with high at -1, so the loop is never entered.
  int low = 0, high = int(m_rgItems.size()) - 1;
  while (high >= low) {
    const int middle = (low + high) / 2;
    const int order = std::wcscmp(m_rgItems[size_t(middle)]->key.c_str(), key);
    if (order == 0) return middle;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

bool CStringTab::HaveString(const wchar_t* key) const { return Find(key) >= 0; }

const wchar_t* CStringTab::Str(const wchar_t* key) const {
  const int index = Find(key);
  if (index >= 0) {
    const STR_ITEM& item = *m_rgItems[size_t(index)];
    // Relaxed is enough: the flag stands alone and orders no other data.
    item.used.store(true, std::memory_order_relaxed);
    return item.value.c_str();
  }
  // Keeps this text available even before the table is filled.
  if (key && std::wcscmp(key, L"errinit") == 0) return L"Error init string";
  TARNHOLT_ASSERT(!"string key missing");
  return L"";
}

void CStringTab::ChangeString(const wchar_t* key, const wchar_t* value) {
  const int index = Find(key);
  // The key stays as it is, so the sort order holds; an unknown key is ignored.
  if (index >= 0) m_rgItems[size_t(index)]->value = value;
}

void CStringTab::SaveUsedStringTo(const wchar_t* path) const {
  if (!path) return;
  std::wstring out;
  for (const auto& item : m_rgItems) {
    if (!item->used.load(std::memory_order_relaxed)) continue;
    out += L'"';
    out += item->key.c_str();
    out += L"\"=\"";
    out += item->value.c_str();
    out += L"\"\r\n";
  }
  CSafeFileWriter file;
  if (!file.Open(WideToUtf8(path))) return;
  // Commit is reached only after the whole text was written.
  if (file.Write(out.data(), out.size() * sizeof(wchar_t))) file.Commit();
}

void CStringTab::ReplaceFrom(const CStringTab& language) {
  for (const auto& item : m_rgItems) {
    const wchar_t* key = item->key.m_pStr;
    // The language table must be sorted for this search; this table is just walked in sequence.
    if (!key || IsProtectedKey(key) || !language.HaveString(key)) continue;
    const wchar_t* text = language.Str(key);
    // A text whose conversions differ would make printf read the wrong arguments, so the existing
    // text stays.
    if (PrintfSignature(text) != PrintfSignature(item->value.c_str())) continue;
    item->value = text;
  }
}

void CStringTab::AddMissingFrom(const CStringTab& other) {
  // Collected first and appended afterwards, since appending would upset the order HaveString
  // searches by. Sort is needed again after this.
  std::vector<const STR_ITEM*> missing;
  for (const auto& item : other.m_rgItems) {
    if (!HaveString(item->key.c_str())) missing.push_back(item.get());
  }
  for (const STR_ITEM* item : missing) AddString(item->key.c_str(), item->value.c_str());
}

// Copies one line into dst, which needs room for 1024 characters, and returns where the next call
// should continue, or null once src is at its end. A longer line is handed out in pieces, and a
// run of breaks is skipped whole, so blank lines between texts vanish.
const wchar_t* GetLine(const wchar_t* src, wchar_t* dst) {
  TARNHOLT_ASSERT(src && dst);
  if (!src || !dst || !*src) return nullptr;
  int n = 0;
  while (*src && *src != L'\r' && *src != L'\n' && n < kMaxLine) dst[n++] = *src++;
  dst[n] = 0;
  while (*src == L'\r' || *src == L'\n') ++src;
  return src;
}

// Lists the arguments a format consumes, leaving out flags, width and precision digits: "%-5.2f of
// %*d" gives "f * d ", and "%i" equals "%d".
std::wstring PrintfSignature(const wchar_t* format) {
  std::wstring signature;
  if (!format) return signature;
  for (const wchar_t* p = format; *p; ++p) {
    if (*p != L'%') continue;
    if (p[1] == L'%') {
      ++p;
      continue;
    }
    std::wstring token;
    ++p;
    // An argument position ("%2$d") belongs to the token: reordering changes what is read.
    const wchar_t* digits = p;
    while (*p >= L'0' && *p <= L'9') ++p;
    if (*p == L'$' && p != digits) {
      token.assign(digits, size_t(p - digits + 1));
      ++p;
    } else {
      // Without a dollar sign the digits were flags or width, as in "%05d", so they are read again
      // below.
      p = digits;
    }
    while (*p && std::wcschr(L"-+ #0'", *p)) ++p;
    // A star takes an argument of its own, ahead of the value, and so gets its own entry.
    if (*p == L'*') {
      signature += L"* ";
      ++p;
    }
    while (*p >= L'0' && *p <= L'9') ++p;
    if (*p == L'.') {
      ++p;
      if (*p == L'*') {
        signature += L"* ";
        ++p;
      }
      while (*p >= L'0' && *p <= L'9') ++p;
    }
    while (*p && std::wcschr(L"hlLqjzt", *p)) token += *p++;
    if (!*p) {
      signature += L"? ";  // a conversion cut off by the end of the text
      // Leaving here keeps the loop's increment from stepping past the terminator.
      break;
    }
    token += *p == L'i' ? L'd' : *p;
    signature += token + L' ';
  }
  return signature;
}

const wchar_t* Str(const wchar_t* key) { return g_App.m_StringTab.Str(key); }
