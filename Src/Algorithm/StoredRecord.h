#pragma once
// Reading a size-prefixed parameter record back from the bytes of a history step or a scheme
// file: the bytes may be any length and come from anywhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// `own` holds the defaults and takes the first min(stored size field, nBytes, sizeof own)
// stored bytes, then its own size: an empty or short record keeps the defaults for what it
// lacks, and a size field beyond the bytes present copies only those.
template <class PARAM>
void LoadStoredRecord(PARAM& own, const void* pBytes, size_t nBytes) {
  static_assert(std::is_trivially_copyable_v<PARAM> && std::is_standard_layout_v<PARAM>);
  if (pBytes && nBytes >= sizeof(uint16_t)) {
    uint16_t nStored;
    std::memcpy(&nStored, pBytes, sizeof nStored);
    std::memcpy(static_cast<void*>(&own), pBytes, std::min({size_t(nStored), nBytes, sizeof own}));
  }
  const uint16_t ownSize = sizeof own;
  std::memcpy(static_cast<void*>(&own), &ownSize, sizeof ownSize);
}

// A stored flag byte may hold any value: anything but 0 becomes true, before the flag is read
// as a bool (reading another value as a bool is undefined).
inline void NormaliseStoredFlag(bool& flag) {
  uint8_t byte;
  std::memcpy(&byte, &flag, sizeof byte);
  flag = byte != 0;
}
