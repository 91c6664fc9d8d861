/*
 * Keeps the clipboard's blocks in one process-wide store whose Empty, SetData and GetData refuse
 * to work outside an Open and Close pair. Closing leaves the blocks in place for the next opener.
 */
#include "ClipboardStore.h"

#include <cwctype>

namespace win {

bool CClipboardStore::Open() {
  if (m_bOpen) return false;
  m_bOpen = true;
  return true;
}

void CClipboardStore::Close() { m_bOpen = false; }

bool CClipboardStore::Empty() {
  if (!m_bOpen) return false;
  m_formats.clear();
  return true;
}

bool CClipboardStore::SetData(unsigned format, std::vector<uint8_t> data) {
  if (!m_bOpen) return false;
  m_formats[format] = std::move(data);
  return true;
}

// The pointer leads into the map: Empty ends its life, and SetData for the same format changes
// what it shows.
const std::vector<uint8_t>* CClipboardStore::GetData(unsigned format) const {
  if (!m_bOpen) return nullptr;
  const auto it = m_formats.find(format);
  return it == m_formats.end() ? nullptr : &it->second;
}

unsigned CClipboardStore::RegisterFormat(const std::wstring& name) {
  std::wstring key;
  for (const wchar_t c : name) key.push_back(wchar_t(std::towlower(wint_t(c))));
  // emplace leaves a known name's number alone; the first new name gets 0xC000, the second 0xC001.
  const auto [it, added] = m_registered.emplace(key, kFirstRegisteredFormat + unsigned(m_registered.size()));
  return it->second;
}

CClipboardStore& ClipboardStore() {
  static CClipboardStore store;
  return store;
}

}  // namespace win
