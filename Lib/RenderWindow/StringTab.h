#pragma once
// The string table: every text the user reads, looked up by a short ASCII key. Filled from
// "resource.txt" at start ("[StringTab]" on the first line, then one "key"="text" per line),
// its texts later replaced from a language file of the same format. Filled and sorted on the
// user-interface thread before other threads read it; lookups need no lock afterwards.
#include <atomic>
#include <string>
#include <vector>

#include <wx/sharedptr.h>
#include <wx/string.h>

#include "VarStr.h"

struct STR_ITEM {
  VAR_STR key;
  VAR_STR value;
  // Set by every lookup, from any thread.
  mutable std::atomic<bool> used{false};
};

class CStringTab {
 public:
  // Appends the entries of a string file. False when it cannot be read, has fewer than two
  // lines or does not start with the header; malformed lines are skipped.
  bool LoadResFile(const wxString& path);
  // Appends copies, whether or not the key is there already.
  void AddString(const wchar_t* key, const wchar_t* value);
  // By key, code point by code point. Lookups need a sorted table.
  void Sort();
  bool HaveString(const wchar_t* key) const;
  // The text of a key, marked used. A missing key gives "" (development builds also assert),
  // except "errinit", which always has a text.
  const wchar_t* Str(const wchar_t* key) const;
  const wchar_t* Str(const wxString& key) const { return Str(key.wc_str()); }
  // Replaces the text of an existing key; a missing key changes nothing.
  void ChangeString(const wchar_t* key, const wchar_t* value);
  // Writes the entries looked up so far as "key"="text" lines of 4-byte wide characters.
  // A file that cannot be written is skipped.
  void SaveUsedStringTo(const wchar_t* path) const;
  // Takes the texts of a sorted language table for the keys both hold, except the keys that
  // name files or guard start-up, and except a text whose printf conversions differ from
  // this table's (it would read arguments the code does not pass).
  void ReplaceFrom(const CStringTab& language);
  // Appends the entries of a sorted table whose keys this one lacks; sort again afterwards.
  void AddMissingFrom(const CStringTab& other);

  size_t GetCount() const { return m_rgItems.size(); }
  const STR_ITEM& GetItem(size_t index) const { return *m_rgItems[index]; }
  void Clear() { m_rgItems.clear(); }

 private:
  // Binary search; with duplicate keys, whichever the search meets first. -1 when missing.
  int Find(const wchar_t* key) const;

  std::vector<wxSharedPtr<STR_ITEM>> m_rgItems;
};

// Copies the line at src (up to a carriage return, a line feed or the end, at most 1023
// characters) into dst, which holds 1024, and returns where the next line starts: every line
// break after it is skipped, so empty lines vanish. Null when src is at the end of the text.
const wchar_t* GetLine(const wchar_t* src, wchar_t* dst);

// The text of a key in the program's string table (the one g_App loaded from the skin): the
// one way the program looks up its texts.
const wchar_t* Str(const wchar_t* key);

// The arguments a printf format reads, one token per argument ("d", "ls", "*" ...); "%%"
// reads none. Texts that are used as formats must agree on this.
std::wstring PrintfSignature(const wchar_t* format);

// Reads a whole text file, its encoding decided by a byte-order mark, else UTF-8, else
// Latin-1. False when it cannot be read.
bool ReadTextFile(const wxString& path, std::wstring* text);
