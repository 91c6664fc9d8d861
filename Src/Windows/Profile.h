#pragma once
// The profile store of the Windows front end: each section is the registry key
// "Software\Tarnholt\Brenvik\<section>", each setting a value of it. The program writes only
// per-user values; per-machine ones are the installation's and are only read. Nothing is
// cached: each call opens the hive, does its one read or write and is done, so a value written
// is seen at once, also from another thread. Callable from any thread.
#include <wx/string.h>

namespace win {

// String values are read through 1024 bytes: 511 UTF-16 units and the terminator, so a
// character outside the Basic Multilingual Plane counts twice.
constexpr unsigned kProfileStringBytes = 1024;

// The registry key of a section; an empty section is the root key.
wxString ProfileKey(const wxString& section);

// Per-user; the key is created when missing. False when it can be neither opened nor created
// or the value cannot be stored; callers may ignore it.
bool WriteProfileInt(const wxString& section, const wxString& key, int value);
bool WriteProfileString(const wxString& section, const wxString& key, const wxString& text);
// The value, or nDefault when the key or value is missing or is not exactly 4 bytes.
int GetProfileInt(const wxString& section, const wxString& key, int nDefault, bool bUser);
// out (outLength characters, terminator included) gets the default first, then the stored text
// cut to fit. False, out holding the default, when the key or value is missing or the value
// does not fit the 1024-byte buffer.
bool GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault, wchar_t* out,
                      unsigned outLength, bool bUser);
bool GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault, wxString& out,
                      bool bUser);

}  // namespace win
