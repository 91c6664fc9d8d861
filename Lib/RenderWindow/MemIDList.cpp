/*
 * Keeps two maps in step under one lock: entries by id, and a count of valid entries per address,
 * so that an id or a bare pointer is checked with one lookup. Invalidated entries stay behind,
 * marked, until a sweep drops them together.
 */
#include "MemIDList.h"

#include <algorithm>

CMemIDList g_MemID;

unsigned int CMemIDList::RegisterMemory(void* p) {
  wxCriticalSectionLocker lock(m_csMemID);
  const uint32_t id = m_nNextID++;
  m_rgMemID[id] = {id, p, true};
  ++m_rgLiveAddress[p];
  return id;
}

void CMemIDList::InvalidMemory(unsigned int nID) {
  wxCriticalSectionLocker lock(m_csMemID);
  // Waiting for half the entries keeps the sweeps linear when a big list frees its items.
  if (m_nInvalidSinceCompact >= std::max<size_t>(kCompactAfter, m_rgMemID.size() / 2)) Compact();
  const auto it = m_rgMemID.find(nID);
  // Leaving early for an id already invalid keeps its address from being counted down twice.
  if (it == m_rgMemID.end() || !it->second.bValid) return;
  it->second.bValid = false;
  const auto live = m_rgLiveAddress.find(it->second.pMem);
  // An object and its first member can share an address, so it goes only at 0.
  if (--live->second == 0) m_rgLiveAddress.erase(live);
  ++m_nInvalidSinceCompact;
}

bool CMemIDList::IsMemValid(unsigned int nID) const {
  wxCriticalSectionLocker lock(m_csMemID);
  const auto it = m_rgMemID.find(nID);
  return it != m_rgMemID.end() && it->second.bValid;
}

bool CMemIDList::IsMemValid(const void* p) const {
  wxCriticalSectionLocker lock(m_csMemID);
  return m_rgLiveAddress.count(p) != 0;
}

size_t CMemIDList::GetEntryCount() const {
  wxCriticalSectionLocker lock(m_csMemID);
  return m_rgMemID.size();
}

void CMemIDList::Compact() {
  std::erase_if(m_rgMemID, [](const auto& entry) { return !entry.second.bValid; });
  m_nInvalidSinceCompact = 0;
}
