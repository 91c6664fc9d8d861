#pragma once
// What the image size's files share: the test of a source and destination pair every image
// method starts with, and an image's pixels as its 16-bit values.
#include <cstdint>

#include "TarnholtAssert.h"
#include "TarnholtImage.h"

inline bool ValidPair(const CTarnholtImage16* pSrc, const CTarnholtImage16* pDst, int w, int h) {
  TARNHOLT_ASSERT(pSrc != pDst);
  return pSrc && pDst && pSrc != pDst && pSrc->m_pBuffer && w >= 1 && h >= 1;
}

inline const uint16_t* Values(const CTarnholtImage16* image) {
  return reinterpret_cast<const uint16_t*>(image->m_pBuffer);
}
inline uint16_t* Values(CTarnholtImage16* image) { return reinterpret_cast<uint16_t*>(image->m_pBuffer); }
