#pragma once
// A plain 2-D work buffer of any trivially copyable element (float planes, grid cells, node
// references), rows top-down without padding and without range checks. It carries 16 spare
// elements past the last one, zeroed, so that vector reads running past the final pixels stay
// inside the block and read nothing undefined.
#include <cstdint>

#include "PlaneBlock.h"

template <class T>
class CTarnholtImageTemp {
 public:
  static constexpr uint32_t SPARE_ELEMENTS = 16;

  CTarnholtImageTemp() = default;
  ~CTarnholtImageTemp() { Free(); }
  CTarnholtImageTemp(const CTarnholtImageTemp&) = delete;
  CTarnholtImageTemp& operator=(const CTarnholtImageTemp&) = delete;

  // CreatePlane's rules; a 0 width or height becomes 1.
  bool Create(uint32_t w, uint32_t h) { return CreatePlane(*this, w, h, EmptySide::OnePixel, FreedSizes::Cleared, SPARE_ELEMENTS); }
  void Free() { FreePlane(*this); }

  T* GetBuffer(uint32_t x, uint32_t y) const { return m_pBuffer + (size_t(y) * m_nWidth + x); }
  T GetPixel(uint32_t x, uint32_t y) const { return *GetBuffer(x, y); }
  void PutPixel(uint32_t x, uint32_t y, T v) { *GetBuffer(x, y) = v; }

  unsigned char* m_pMem = nullptr;
  T* m_pBuffer = nullptr;
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  uint32_t m_nBufferSize = 0;  // width x height x sizeof(T), the spare elements not counted
  uint32_t m_nTotalPixel = 0;
};
