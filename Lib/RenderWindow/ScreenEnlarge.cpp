/*
 * Scales part of an image up by 1.5 or 2 for display. EnlargeForScreen checks the arguments,
 * creates and clears the output and cuts its size to whole blocks; one of two fixed patterns then
 * fills those blocks. The pattern functions rely on that cut, as they write whole blocks with no
 * bounds check of their own.
 */
#include "ScreenEnlarge.h"

#include <algorithm>
#include <cmath>

namespace {
// The channels are added as int, so 255 + 100 does not wrap and gives 177.
CPixel8 Avg(CPixel8 u, CPixel8 v) {
  return CPixel8(uint8_t((u.r + v.r) / 2), uint8_t((u.g + v.g) / 2), uint8_t((u.b + v.b) / 2), 0);
}

CPixel8 Avg(CPixel8 u, CPixel8 v, CPixel8 w, CPixel8 z) {
  return CPixel8(uint8_t((u.r + v.r + w.r + z.r) / 4), uint8_t((u.g + v.g + w.g + z.g) / 4),
                 uint8_t((u.b + v.b + w.b + z.b) / 4), 0);
}

// Each 2 x 2 source block becomes a 3 x 3 output block. The source column moves on by two per
// block only while it is left of the last pair, so the last pair repeats.
void EnlargeThreeHalves(const CTarnholtImage8& image, Point origin, Size filled, CTarnholtImage8* out) {
  const int imgW = int(image.m_nWidth), imgH = int(image.m_nHeight);
  for (int r = 0; r < filled.height; r += 3) {
    // Output rows 3 to 5 read source rows 2 and 3 below the origin. In an image of five rows,
    // output row 6 from origin 0 finds only row 4 and uses it for both a and b.
    const int a = std::min(origin.y + 2 * (r / 3), imgH - 1);
    const int b = a + 1 < imgH ? a + 1 : a;
    const CPixel8* rowA = image.GetBuffer(0, uint32_t(a));
    const CPixel8* rowB = image.GetBuffer(0, uint32_t(b));
    CPixel8* o0 = out->GetBuffer(0, uint32_t(r));
    CPixel8* o1 = out->GetBuffer(0, uint32_t(r + 1));
    CPixel8* o2 = out->GetBuffer(0, uint32_t(r + 2));
    int s = std::min(origin.x, imgW - 1);
    for (int c = 0; c < filled.width; c += 3) {
      const int s1 = s + 1 < imgW ? s + 1 : s;
      const CPixel8 P = rowA[s], Q = rowA[s1], R = rowB[s], S = rowB[s1];
      o0[c] = P;
      o0[c + 1] = Avg(P, Q);
      o0[c + 2] = Q;
      o1[c] = Avg(P, R);
      o1[c + 2] = Avg(Q, S);
      o1[c + 1] = Avg(o1[c], o1[c + 2]);
      o2[c] = R;
      o2[c + 1] = Avg(R, S);
      o2[c + 2] = S;
      if (s < imgW - 2) s += 2;
    }
  }
}

// Each source pixel S becomes a 2 x 2 block whose other three pixels lean towards its left
// and upper neighbours.
void EnlargeTwice(const CTarnholtImage8& image, Point origin, Size filled, CTarnholtImage8* out) {
  const int imgW = int(image.m_nWidth), imgH = int(image.m_nHeight);
  for (int r = 0; r < filled.height; r += 2) {
    const int n = std::min(origin.y + r / 2, imgH - 1);
    // The first row and column have no neighbour before them, so they stand in for it themselves.
    const int u = n > 0 ? n - 1 : n;
    const CPixel8* rowU = image.GetBuffer(0, uint32_t(u));
    const CPixel8* rowN = image.GetBuffer(0, uint32_t(n));
    CPixel8* o0 = out->GetBuffer(0, uint32_t(r));
    CPixel8* o1 = out->GetBuffer(0, uint32_t(r + 1));
    for (int c = 0; c < filled.width; c += 2) {
      const int s = std::min(origin.x + c / 2, imgW - 1);
      const int l = s > 0 ? s - 1 : s;
      const CPixel8 P = rowU[l], Q = rowU[s], R = rowN[l], S = rowN[s];
      o0[c] = Avg(P, Q, R, S);
      o0[c + 1] = Avg(Q, S);
      o1[c] = Avg(R, S);
      o1[c + 1] = S;
    }
  }
}

bool Near(double a, double b) { return std::fabs(a - b) < 0.00001; }
}  // namespace

bool EnlargeForScreen(const CTarnholtImage8& image, Point origin, double factor, Size outSize, CTarnholtImage8* out,
                      Size* filled) {
  TARNHOLT_ASSERT(out && filled);
  if (!out || !filled) return false;
  *filled = Size();
  const bool threeHalves = Near(factor, 1.5);
  if ((!threeHalves && !Near(factor, 2.0)) || !image.m_pBuffer || outSize.width <= 0 || outSize.height <= 0 ||
      origin.x < 0 || origin.y < 0) {
    return false;
  }
  if (!out->Create(uint32_t(outSize.width), uint32_t(outSize.height))) return false;
  // The strip right of and below the whole blocks is not written again, so it must not keep
  // undefined pixels.
  std::fill_n(out->m_pBuffer, out->m_nTotalPixel, CPixel8());
  const int block = threeHalves ? 3 : 2;
  // At 1.5 a width of 1000 is cut to 999. A width of 2 is cut to 0: nothing is drawn, yet the call
  // succeeds.
  const Size cut(outSize.width - outSize.width % block, outSize.height - outSize.height % block);
  if (threeHalves) {
    EnlargeThreeHalves(image, origin, cut, out);
  } else {
    EnlargeTwice(image, origin, cut, out);
  }
  *filled = cut;
  return true;
}
