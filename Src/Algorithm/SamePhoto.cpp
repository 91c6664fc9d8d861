/*
 * Two thumbnails are reduced to grey planes, and the mean greys of opposite halves are compared,
 * left against right and then top against bottom. The first axis that disagrees settles the answer
 * as false. The whole-image mean is separate: it reads the pixels directly and builds no plane.
 */
#include "SamePhoto.h"

#include <cstdlib>

namespace {
void FillGrey(const CTarnholtImage8& image, CChannel8& plane) {
  for (uint32_t y = 0; y < image.m_nHeight; ++y) {
    for (uint32_t x = 0; x < image.m_nWidth; ++x) plane.Set(x, y, uint8_t(image.GetPixel(x, y).GetGray2()));
  }
}

// The three tests of one axis: a first photo clearly lit from one side against another lit
// from the other, or two balances too far apart.
bool SameBalance(int a1, int a2, int b1, int b2) {
  if (a1 > a2 + CSamePhoto::kSideMargin && b1 < b2) return false;
  if (a1 < a2 - CSamePhoto::kSideMargin && b1 > b2) return false;
  // Halves of 120 and 100 against 70 and 60 give balances of 20 and 10, which are 10 apart and
  // pass.
  return std::abs((a1 - a2) - (b1 - b2)) <= CSamePhoto::kBalanceTolerance;
}
}  // namespace

bool CSamePhoto::IsSamePhoto(const CTarnholtImage8* first, const CTarnholtImage8* other, bool sizeOnly) const {
  if (!first || !other || first->m_nWidth != other->m_nWidth || first->m_nHeight != other->m_nHeight) return false;
  if (sizeOnly) return true;
  const int w = int(first->m_nWidth), h = int(first->m_nHeight);
  CChannel8 a, b;
  // A failed allocation gives the same answer as two different scenes.
  if (!a.Create(uint32_t(w), uint32_t(h)) || !b.Create(uint32_t(w), uint32_t(h))) return false;
  FillGrey(*first, a);
  FillGrey(*other, b);
  // An odd last column or row belongs to neither half.
  if (w / 2 > 0) {
    // A width of 5 compares columns 0-1 with columns 2-3.
    const Rect left(0, 0, w / 2, h), right(w / 2, 0, w / 2, h);
    if (!SameBalance(GetGray(&a, left), GetGray(&a, right), GetGray(&b, left), GetGray(&b, right))) return false;
  }
  if (h / 2 > 0) {
    const Rect top(0, 0, w, h / 2), bottom(0, h / 2, w, h / 2);
    if (!SameBalance(GetGray(&a, top), GetGray(&a, bottom), GetGray(&b, top), GetGray(&b, bottom))) return false;
  }
  return true;
}

unsigned char CSamePhoto::GetGray(const CChannel8* plane, Rect rect) const {
  if (!plane || rect.width <= 0 || rect.height <= 0) return 0;
  uint64_t sum = 0;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    // The rectangle is not clipped here, so callers must keep it inside the plane.
    const uint8_t* row = plane->GetBuffer(uint32_t(rect.x), uint32_t(y));
    for (int x = 0; x < rect.width; ++x) sum += row[x];
  }
  // The division truncates: bytes 10 and 13 give 11.
  return static_cast<unsigned char>(sum / (uint64_t(rect.width) * uint64_t(rect.height)));
}

unsigned char CSamePhoto::GetAverageGray(const CTarnholtImage8* image) const {
  if (!image || image->m_nTotalPixel == 0) return 0;
  // A 32-bit sum could overflow beyond about 16.8 million bright pixels.
  uint64_t sum = 0;
  for (uint32_t i = 0; i < image->m_nTotalPixel; ++i) sum += uint64_t(image->m_pBuffer[i].GetGray2());
  return static_cast<unsigned char>(sum / image->m_nTotalPixel);
}
