#pragma once
// A plain 2-D work buffer of any trivially copyable element (float planes, grid cells, node
// references), rows top-down without padding and without range checks. It carries 16 spare
// elements past the last one, zeroed, so that vector reads running past the final pixels stay
// inside the block and read nothing undefined.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "TarnholtNew.h"

template <class T>
class CTarnholtImageTemp {
 public:
  static_assert(std::is_trivially_copyable_v<T>);
  static constexpr uint32_t SPARE_ELEMENTS = 16;

  CTarnholtImageTemp() = default;
  ~CTarnholtImageTemp() { Free(); }
  CTarnholtImageTemp(const CTarnholtImageTemp&) = delete;
  CTarnholtImageTemp& operator=(const CTarnholtImageTemp&) = delete;

  // A 0 width or height becomes 1. An unchanged size keeps the buffer and its elements; new
  // elements are not initialised. False, with a null buffer, when memory runs out or the byte
  // size would not fit its 32-bit field.
  bool Create(uint32_t w, uint32_t h) {
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    if (m_pBuffer && w == m_nWidth && h == m_nHeight) return true;
    Free();
    const uint64_t count = uint64_t(w) * h;
    const uint64_t bytes = (count + SPARE_ELEMENTS) * sizeof(T);
    if (bytes > UINT32_MAX) return false;
    void* start;
    m_pMem = TarnholtNewAligned(bytes, &start);
    if (!m_pMem) return false;
    m_pBuffer = static_cast<T*>(start);
    std::memset(static_cast<void*>(m_pBuffer + count), 0, SPARE_ELEMENTS * sizeof(T));
    m_nWidth = w;
    m_nHeight = h;
    m_nBufferSize = uint32_t(count * sizeof(T));
    m_nTotalPixel = uint32_t(count);
    return true;
  }

  void Free() {
    delete[] m_pMem;
    m_pMem = nullptr;
    m_pBuffer = nullptr;
    m_nWidth = m_nHeight = m_nBufferSize = m_nTotalPixel = 0;
  }

  T* GetBuffer(uint32_t x, uint32_t y) const { return m_pBuffer + (size_t(y) * m_nWidth + x); }
  T GetPixel(uint32_t x, uint32_t y) const { return *GetBuffer(x, y); }
  void PutPixel(uint32_t x, uint32_t y, T v) { *GetBuffer(x, y) = v; }

  T* m_pBuffer = nullptr;
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  uint32_t m_nBufferSize = 0;  // width x height x sizeof(T), the spare elements not counted
  uint32_t m_nTotalPixel = 0;

 private:
  unsigned char* m_pMem = nullptr;
};
