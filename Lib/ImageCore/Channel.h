#pragma once
// Single-channel planes: CChannel8 for masks, selections and trimaps (255 inside, 0 outside),
// CChannel16 for 16-bit work planes and label maps. One 16-byte-aligned block, rows top-down.
// Width, height and size mean something only while a buffer is held: Free keeps the numbers.
#include <algorithm>
#include <cstdint>

#include <wx/sharedptr.h>

#include "TarnholtImage.h"

class CChannel8 {
 public:
  CChannel8() = default;
  ~CChannel8() { Free(); }
  CChannel8(const CChannel8&) = delete;
  CChannel8& operator=(const CChannel8&) = delete;

  // A 0 width or height becomes 1; an unchanged size keeps the buffer.
  bool Create(uint32_t w, uint32_t h);
  void Free();

  uint8_t* GetBuffer(uint32_t x, uint32_t y) const { return m_pBuffer + (size_t(y) * m_nWidth + x); }
  uint8_t Get(uint32_t x, uint32_t y) const { return *GetBuffer(x, y); }
  void Set(uint32_t x, uint32_t y, uint8_t v) { *GetBuffer(x, y) = v; }
  uint8_t SafeGet(int x, int y) const {
    return Get(uint32_t(std::clamp(x, 0, int(m_nWidth) - 1)), uint32_t(std::clamp(y, 0, int(m_nHeight) - 1)));
  }

  // False when the source holds no buffer.
  bool DuplicateFrom(const CChannel8* source);
  bool DuplicateFrom(const wxSharedPtr<CChannel8>& source) { return DuplicateFrom(source.get()); }
  // One channel of every pixel: 0 blue, 1 green, 2 red, 3 alpha.
  bool DuplicateFrom(const CTarnholtImage8* image, int index);

  // Union and removal of masks. An empty or differently sized plane becomes a copy of the
  // other, for removal as well; the selection tools rely on that.
  CChannel8& operator+=(const CChannel8* other);
  CChannel8& operator-=(const CChannel8* other);

  void Swap(CChannel8& other);

  // Debug output (ColorSpace.cpp): the plane as a gray picture file for inspection.
  void Dump(const wchar_t* path) const;

  unsigned char* m_pMem = nullptr;
  uint8_t* m_pBuffer = nullptr;
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  uint32_t m_nBufferSize = 0;
};

class CChannel16 {
 public:
  CChannel16() = default;
  ~CChannel16() { Free(); }
  CChannel16(const CChannel16&) = delete;
  CChannel16& operator=(const CChannel16&) = delete;

  // No 0-to-1 rule: a 0 x 0 plane still owns its 16 spare bytes.
  bool Create(uint32_t w, uint32_t h);
  void Free();

  uint16_t* GetBuffer(uint32_t x, uint32_t y) const { return m_pBuffer + (size_t(y) * m_nWidth + x); }
  uint16_t Get(uint32_t x, uint32_t y) const { return *GetBuffer(x, y); }
  void Set(uint32_t x, uint32_t y, uint16_t v) { *GetBuffer(x, y) = v; }

  bool DuplicateFrom(const CChannel16* source);
  bool DuplicateFrom(const CTarnholtImage16* image, int index);
  bool DuplicateFrom(const wxSharedPtr<CTarnholtImage16>& image, int index) { return DuplicateFrom(image.get(), index); }

  void Swap(CChannel16& other);

  // Debug output (ColorSpace.cpp): the plane as an sRGB-coded gray picture file.
  void Dump(const wchar_t* path) const;

  unsigned char* m_pMem = nullptr;
  uint16_t* m_pBuffer = nullptr;
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  uint32_t m_nBufferSize = 0;
  uint32_t m_nTotalPixel = 0;
};
