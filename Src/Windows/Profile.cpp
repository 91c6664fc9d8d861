/*
 * Stores and reads settings as registry values, with the section name turned into a key path by
 * ProfileKey. Writes go through WriteValue to the per-user hive, while reads pick the hive by
 * bUser. Integers travel as 4 bytes and strings as UTF-16 with their terminator, which the string
 * read insists on finding. A read that fails leaves the caller with its default.
 */
#include "Profile.h"

#include <cstring>
#include <string>

#include "Registry.h"
#include "Utf16.h"
#include "WideString.h"

namespace win {

namespace {
RegistryHive Hive(bool bUser) { return bUser ? RegistryHive::CurrentUser : RegistryHive::LocalMachine; }

// Creates the key only when it is missing; if that fails, nothing is written.
bool WriteValue(const wxString& section, const wxString& key, uint32_t type, const void* data, size_t size) {
  const std::wstring path = ProfileKey(section).ToStdWstring();
  if (!RegistryKeyExists(RegistryHive::CurrentUser, path) && !RegistryCreateKey(RegistryHive::CurrentUser, path)) {
    return false;
  }
  return RegistrySetValue(RegistryHive::CurrentUser, path, key.ToStdWstring(), type, data, size);
}

// The text of a string value read into the buffer, up to its first terminator; false when the
// value holds none within its bytes.
bool TextOf(const char16_t* units, uint32_t bytes, std::wstring* text) {
  // An odd last byte is dropped by the division. A lone terminator gives an empty text and true,
  // while zero bytes give false.
  const size_t n = bytes / 2;
  size_t end = 0;
  while (end < n && units[end]) ++end;
  if (end == n) return false;
  *text = Utf16ToWide(units, end);
  return true;
}
}  // namespace

wxString ProfileKey(const wxString& section) {
  const wxString root = wxS("Software\\Tarnholt\\Brenvik");
  return section.empty() ? root : root + wxS("\\") + section;
}

bool WriteProfileInt(const wxString& section, const wxString& key, int value) {
  const int32_t dword = value;
  return WriteValue(section, key, kRegDword, &dword, sizeof dword);
}

bool WriteProfileString(const wxString& section, const wxString& key, const wxString& text) {
  const std::u16string units = WideToUtf16(text.ToStdWstring());
  // The terminator is stored too, since TextOf rejects a value without one: "abc" takes (3 + 1) *
  // 2 = 8 bytes.
  return WriteValue(section, key, kRegSz, units.c_str(), (units.size() + 1) * sizeof(char16_t));
}

int GetProfileInt(const wxString& section, const wxString& key, int nDefault, bool bUser) {
  int32_t value = 0;
  // The size goes in as the room available and comes back as the value's length, which the check
  // below relies on.
  uint32_t type = 0, size = sizeof value;
  const RegistryQuery result =
      RegistryQueryValue(Hive(bUser), ProfileKey(section).ToStdWstring(), key.ToStdWstring(), &type, &value, &size);
  // The type is not checked, as the platform's reads do not; but fewer bytes than an integer
  // would leave part of it unread.
  return result == RegistryQuery::Found && size == sizeof value ? value : nDefault;
}

bool GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault, wxString& out,
                      bool bUser) {
  // Set before the read, so that each failing path leaves the default in out.
  out = strDefault;
  char16_t buffer[kProfileStringBytes / 2];
  uint32_t type = 0, size = kProfileStringBytes;
  std::wstring text;
  if (RegistryQueryValue(Hive(bUser), ProfileKey(section).ToStdWstring(), key.ToStdWstring(), &type, buffer, &size) !=
          RegistryQuery::Found ||
      !TextOf(buffer, size, &text)) {
    return false;
  }
  out = wxString(text);
  return true;
}

bool GetProfileString(const wxString& section, const wxString& key, const wxString& strDefault, wchar_t* out,
                      unsigned outLength, bool bUser) {
  if (!out || outLength == 0) return false;
  wxString text;
  const bool found = GetProfileString(section, key, strDefault, text, bUser);
  // Copies the default as well when nothing was found, so out is filled either way; the result
  // still tells the two apart.
  CutCopy(out, outLength, text.wc_str());
  return found;
}

}  // namespace win
