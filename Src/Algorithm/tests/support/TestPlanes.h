#pragma once
// Small planes for tests, filled from a function of the pixel position.
#include <cstdint>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <wx/sharedptr.h>

#include "Channel.h"
#include "TarnholtImage.h"

// A spatial hash for test noise, in unsigned arithmetic so that it wraps instead of overflowing.
inline uint32_t PositionHash(int x, int y) { return uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u; }

inline wxSharedPtr<CChannel8> MakeMask(uint32_t w, uint32_t h, const std::function<int(int, int)>& value) {
  wxSharedPtr<CChannel8> mask(new CChannel8);
  EXPECT_TRUE(mask->Create(w, h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) mask->Set(x, y, uint8_t(value(int(x), int(y))));
  return mask;
}

inline void Fill(CTarnholtImage16& image, uint32_t w, uint32_t h, const std::function<CPixel16(int, int)>& value) {
  ASSERT_TRUE(image.Create(w, h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) image.PutPixel(x, y, value(int(x), int(y)));
}

// FNV-1a over every byte of the pixels.
inline uint64_t PixelHash(const CTarnholtImage16& image) {
  uint64_t h = 14695981039346656037ull;
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.m_pBuffer);
  for (size_t i = 0; i < size_t(image.m_nTotalPixel) * sizeof(CPixel16); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

// Same size and every byte of every pixel alike.
inline bool SameImage(const CTarnholtImage16& a, const CTarnholtImage16& b) {
  return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
         std::memcmp(a.m_pBuffer, b.m_pBuffer, size_t(a.m_nTotalPixel) * sizeof(CPixel16)) == 0;
}
