#pragma once
// Single-channel planes: CChannel8 for masks, selections and trimaps (255 inside, 0 outside),
// CChannel16 for 16-bit work planes and label maps. One 16-byte-aligned block, rows top-down.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include <wx/sharedptr.h>

#include "TarnholtImage.h"

template <class T, EmptySide EMPTY_SIDE>
class CChannelT {
 public:
  CChannelT() = default;
  ~CChannelT() { Free(); }
  CChannelT(const CChannelT&) = delete;
  CChannelT& operator=(const CChannelT&) = delete;

  // CreatePlane's rules, a 0 width or height as EMPTY_SIDE says.
  bool Create(uint32_t w, uint32_t h) { return CreatePlane(*this, w, h, EMPTY_SIDE, FreedSizes::Kept); }
  // Drops the block; the sizes stay as they were.
  void Free() { FreePlane(*this, FreedSizes::Kept); }

  T* GetBuffer(uint32_t x, uint32_t y) const { return m_pBuffer + (size_t(y) * m_nWidth + x); }
  T Get(uint32_t x, uint32_t y) const { return *GetBuffer(x, y); }
  void Set(uint32_t x, uint32_t y, T v) { *GetBuffer(x, y) = v; }

  // False when the source holds no buffer.
  bool DuplicateFrom(const CChannelT* source) {
    if (source == this) return true;
    if (!source || !source->m_pBuffer || !Create(source->m_nWidth, source->m_nHeight)) return false;
    CopyPixelBlock(m_pBuffer, source->m_pBuffer, m_nBufferSize);
    return true;
  }
  // One channel of every pixel of an image of the same depth: 0 blue, 1 green, 2 red, 3 alpha.
  template <class PIXEL>
  bool DuplicateFrom(const CTarnholtImageT<PIXEL>* image, int index) {
    static_assert(sizeof(PIXEL) == 4 * sizeof(T));
    if (!image || !image->m_pBuffer || index < 0 || index > 3) return false;
    if (!Create(image->m_nWidth, image->m_nHeight)) return false;
    const T* src = reinterpret_cast<const T*>(image->m_pBuffer) + index;
    for (uint32_t i = 0; i < image->m_nTotalPixel; ++i) m_pBuffer[i] = src[size_t(i) * 4];
    return true;
  }

  void Swap(CChannelT& other) { SwapPlanes(*this, other); }

  unsigned char* m_pMem = nullptr;
  T* m_pBuffer = nullptr;
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  uint32_t m_nBufferSize = 0;
  uint32_t m_nTotalPixel = 0;
};

// Sized like the images it masks, a 0 side included.
class CChannel8 : public CChannelT<uint8_t, EmptySide::OnePixel> {
 public:
  using CChannelT::DuplicateFrom;
  bool DuplicateFrom(const wxSharedPtr<CChannel8>& source) { return DuplicateFrom(source.get()); }

  uint8_t SafeGet(int x, int y) const {
    return Get(uint32_t(std::clamp(x, 0, int(m_nWidth) - 1)), uint32_t(std::clamp(y, 0, int(m_nHeight) - 1)));
  }

  // Union and removal of masks. An empty or differently sized plane becomes a copy of the
  // other, for removal as well; the selection tools rely on that.
  CChannel8& operator+=(const CChannel8* other);
  CChannel8& operator-=(const CChannel8* other);

  // Debug output (ColorSpace.cpp): the plane as a gray picture file for inspection.
  void Dump(const wchar_t* path) const;
};

// Whether a plane that may be missing holds pixels: a map not made yet, or freed, has no buffer.
// Shared-pointer callers pass get().
inline bool HasPixels(const CChannel8* channel) { return channel && channel->m_pBuffer; }

// Work planes and label maps take the size asked, 0 included.
class CChannel16 : public CChannelT<uint16_t, EmptySide::Kept> {
 public:
  using CChannelT::DuplicateFrom;
  bool DuplicateFrom(const wxSharedPtr<CTarnholtImage16>& image, int index) { return DuplicateFrom(image.get(), index); }

  // Debug output (ColorSpace.cpp): the plane as an sRGB-coded gray picture file.
  void Dump(const wchar_t* path) const;
};
