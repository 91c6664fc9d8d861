#include "Channel.h"

namespace {
// Applies op(a, b) to every byte a of the plane where the other plane's byte b is not 0; an
// empty or differently sized plane becomes a copy of the other.
template <class OP>
void CombineMasks(CChannel8& plane, const CChannel8* other, OP op) {
  if (!other || !other->m_pBuffer) return;
  if (!plane.m_pBuffer || plane.m_nWidth != other->m_nWidth || plane.m_nHeight != other->m_nHeight) {
    plane.DuplicateFrom(other);
    return;
  }
  for (uint32_t i = 0; i < plane.m_nBufferSize; ++i) {
    const int b = other->m_pBuffer[i];
    if (b) plane.m_pBuffer[i] = uint8_t(op(plane.m_pBuffer[i], b));
  }
}
}  // namespace

CChannel8& CChannel8::operator+=(const CChannel8* other) {
  CombineMasks(*this, other, [](int a, int b) { return a + (255 - a) * b / 255; });
  return *this;
}

CChannel8& CChannel8::operator-=(const CChannel8* other) {
  CombineMasks(*this, other, [](int a, int b) { return a - a * b / 255; });
  return *this;
}
