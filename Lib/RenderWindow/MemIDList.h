#pragma once
// The registry of live objects. Every sprite (and every photo-list item) gets an id when it
// is created and loses it when it dies; anything that keeps a reference for later (a queued
// message, a loader result, the compositor walking the tree) checks it here first. Ids grow
// and are never reused, so an id tells a dead object from a new one at the same address.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include <wx/thread.h>

class CMemIDList {
 public:
  struct _MEM_ID_ {
    uint32_t nID = 0;
    void* pMem = nullptr;
    bool bValid = false;
  };

  // Invalidated entries are dropped together once this many, and half the entries, have
  // piled up.
  static constexpr unsigned kCompactAfter = 50;

  unsigned int RegisterMemory(void* p);
  // An unknown id, 0 included, or one already invalid changes nothing.
  void InvalidMemory(unsigned int nID);
  bool IsMemValid(unsigned int nID) const;
  // True while any object registered at this address lives.
  bool IsMemValid(const void* p) const;

  // Entries held, the invalidated ones not yet dropped included.
  size_t GetEntryCount() const;

 private:
  void Compact();

  mutable wxCriticalSection m_csMemID;  // guards everything below
  uint32_t m_nNextID = 1;
  std::unordered_map<uint32_t, _MEM_ID_> m_rgMemID;
  // How many valid entries hold each address; an address without one is absent.
  std::unordered_map<const void*, unsigned> m_rgLiveAddress;
  unsigned m_nInvalidSinceCompact = 0;
};

extern CMemIDList g_MemID;
