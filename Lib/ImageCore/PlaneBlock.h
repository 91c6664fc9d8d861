#pragma once
// How every image, channel and work buffer takes and gives back its block: w x h elements in
// rows from the top without padding, starting on a 16-byte boundary (TarnholtNewAligned). Each
// of those types keeps the same fields, m_pMem, m_pBuffer, m_nWidth, m_nHeight, m_nBufferSize
// (w x h x element bytes) and m_nTotalPixel (w x h), and its Create and Free are these two.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "TarnholtNew.h"

// Releases a block from TarnholtNewAligned whose first `bytes` bytes held pixels. A block of
// many megabytes first gives its pages back in bands on the helper pool: one thread alone took
// tens of milliseconds over a photo's. (TarnholtImage.cpp, beside the banded copy.)
void FreePixelBlock(unsigned char* mem, uint64_t bytes);

// What Create makes of a 0 width or height.
enum class EmptySide {
  // It becomes 1: a plane made for an empty area still holds a pixel, which the clamping
  // reads (GetPixelSafe, SafeGet) land on and which tells callers that it was made.
  OnePixel,
  // It stays 0: the plane holds no element but still owns its block's 16 spare bytes.
  Kept,
};

// What Free leaves of the sizes. Either way they mean something only while a block is held.
enum class FreedSizes {
  // Every size 0, as the images and the work buffer are left.
  Cleared,
  // The sizes of the block given back, as the channels are left: a mask freed with its layer
  // still tells the size it had.
  Kept,
};

// After Free a plane holds no block; its sizes are as `sizes` says.
template <class PLANE>
void FreePlane(PLANE& plane, FreedSizes sizes = FreedSizes::Cleared) {
  if (plane.m_pMem) FreePixelBlock(plane.m_pMem, plane.m_nBufferSize);
  plane.m_pMem = nullptr;
  plane.m_pBuffer = nullptr;
  if (sizes == FreedSizes::Cleared) plane.m_nWidth = plane.m_nHeight = plane.m_nBufferSize = plane.m_nTotalPixel = 0;
}

// An unchanged size keeps the block and its elements; new elements are not initialised, but
// `spare` zeroed elements follow the last one, for vector reads that run past it. False, and
// a plane freed as `freed` says, when the block would need 2^31 bytes or more, or memory runs out.
template <class PLANE>
bool CreatePlane(PLANE& plane, uint32_t w, uint32_t h, EmptySide empty, FreedSizes freed = FreedSizes::Cleared,
                 uint32_t spare = 0) {
  using T = std::remove_pointer_t<decltype(plane.m_pBuffer)>;
  static_assert(std::is_trivially_copyable_v<T>);
  if (empty == EmptySide::OnePixel) {
    if (w == 0) w = 1;
    if (h == 0) h = 1;
  }
  if (plane.m_pBuffer && w == plane.m_nWidth && h == plane.m_nHeight) return true;
  FreePlane(plane, freed);
  const uint64_t count = uint64_t(w) * h;
  // Two large sides times the element size can wrap 64 bits into a small block, so a count
  // that alone reaches the limit goes first; the allocator checks the exact bytes.
  if (count >= 0x80000000ull) return false;
  void* start;
  plane.m_pMem = TarnholtNewAligned((count + spare) * sizeof(T), &start);
  if (!plane.m_pMem) return false;
  plane.m_pBuffer = static_cast<T*>(start);
  if (spare) std::memset(static_cast<void*>(plane.m_pBuffer + count), 0, size_t(spare) * sizeof(T));
  plane.m_nWidth = w;
  plane.m_nHeight = h;
  plane.m_nBufferSize = uint32_t(count * sizeof(T));
  plane.m_nTotalPixel = uint32_t(count);
  return true;
}

// Exchanges the blocks and sizes of two planes without copying.
template <class PLANE>
void SwapPlanes(PLANE& a, PLANE& b) {
  std::swap(a.m_pMem, b.m_pMem);
  std::swap(a.m_pBuffer, b.m_pBuffer);
  std::swap(a.m_nWidth, b.m_nWidth);
  std::swap(a.m_nHeight, b.m_nHeight);
  std::swap(a.m_nBufferSize, b.m_nBufferSize);
  std::swap(a.m_nTotalPixel, b.m_nTotalPixel);
}
