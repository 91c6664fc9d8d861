#include "Channel.h"

#include <cstring>
#include <utility>

bool CChannel8::Create(uint32_t w, uint32_t h) {
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  if (m_pBuffer && w == m_nWidth && h == m_nHeight) return true;
  Free();
  const uint64_t bytes = uint64_t(w) * h;
  void* start;
  m_pMem = TarnholtNewAligned(bytes, &start);
  if (!m_pMem) return false;
  m_pBuffer = static_cast<uint8_t*>(start);
  m_nWidth = w;
  m_nHeight = h;
  m_nBufferSize = uint32_t(bytes);
  return true;
}

void CChannel8::Free() {
  delete[] m_pMem;
  m_pMem = nullptr;
  m_pBuffer = nullptr;
}

bool CChannel8::DuplicateFrom(const CChannel8* source) {
  if (source == this) return true;
  if (!source || !source->m_pBuffer || !Create(source->m_nWidth, source->m_nHeight)) return false;
  std::memcpy(m_pBuffer, source->m_pBuffer, m_nBufferSize);
  return true;
}

bool CChannel8::DuplicateFrom(const CTarnholtImage8* image, int index) {
  if (!image || !image->m_pBuffer || index < 0 || index > 3) return false;
  if (!Create(image->m_nWidth, image->m_nHeight)) return false;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(image->m_pBuffer) + index;
  for (uint32_t i = 0; i < image->m_nTotalPixel; ++i) m_pBuffer[i] = src[size_t(i) * 4];
  return true;
}

CChannel8& CChannel8::operator+=(const CChannel8* other) {
  if (!other || !other->m_pBuffer) return *this;
  if (!m_pBuffer || m_nWidth != other->m_nWidth || m_nHeight != other->m_nHeight) {
    DuplicateFrom(other);
    return *this;
  }
  for (uint32_t i = 0; i < m_nBufferSize; ++i) {
    const int a = m_pBuffer[i], b = other->m_pBuffer[i];
    if (b) m_pBuffer[i] = uint8_t(a + (255 - a) * b / 255);
  }
  return *this;
}

CChannel8& CChannel8::operator-=(const CChannel8* other) {
  if (!other || !other->m_pBuffer) return *this;
  if (!m_pBuffer || m_nWidth != other->m_nWidth || m_nHeight != other->m_nHeight) {
    DuplicateFrom(other);
    return *this;
  }
  for (uint32_t i = 0; i < m_nBufferSize; ++i) {
    const int a = m_pBuffer[i], b = other->m_pBuffer[i];
    if (b) m_pBuffer[i] = uint8_t(a - a * b / 255);
  }
  return *this;
}

void CChannel8::Swap(CChannel8& other) {
  std::swap(m_pMem, other.m_pMem);
  std::swap(m_pBuffer, other.m_pBuffer);
  std::swap(m_nWidth, other.m_nWidth);
  std::swap(m_nHeight, other.m_nHeight);
  std::swap(m_nBufferSize, other.m_nBufferSize);
}

bool CChannel16::Create(uint32_t w, uint32_t h) {
  if (m_pBuffer && w == m_nWidth && h == m_nHeight) return true;
  Free();
  const uint64_t bytes = uint64_t(w) * h * 2;
  void* start;
  m_pMem = TarnholtNewAligned(bytes, &start);
  if (!m_pMem) return false;
  m_pBuffer = static_cast<uint16_t*>(start);
  m_nWidth = w;
  m_nHeight = h;
  m_nBufferSize = uint32_t(bytes);
  m_nTotalPixel = w * h;
  return true;
}

void CChannel16::Free() {
  delete[] m_pMem;
  m_pMem = nullptr;
  m_pBuffer = nullptr;
}

bool CChannel16::DuplicateFrom(const CChannel16* source) {
  if (source == this) return true;
  if (!source || !source->m_pBuffer || !Create(source->m_nWidth, source->m_nHeight)) return false;
  std::memcpy(m_pBuffer, source->m_pBuffer, m_nBufferSize);
  return true;
}

bool CChannel16::DuplicateFrom(const CTarnholtImage16* image, int index) {
  if (!image || !image->m_pBuffer || index < 0 || index > 3) return false;
  if (!Create(image->m_nWidth, image->m_nHeight)) return false;
  const uint16_t* src = reinterpret_cast<const uint16_t*>(image->m_pBuffer) + index;
  for (uint32_t i = 0; i < image->m_nTotalPixel; ++i) m_pBuffer[i] = src[size_t(i) * 4];
  return true;
}

void CChannel16::Swap(CChannel16& other) {
  std::swap(m_pMem, other.m_pMem);
  std::swap(m_pBuffer, other.m_pBuffer);
  std::swap(m_nWidth, other.m_nWidth);
  std::swap(m_nHeight, other.m_nHeight);
  std::swap(m_nBufferSize, other.m_nBufferSize);
  std::swap(m_nTotalPixel, other.m_nTotalPixel);
}
