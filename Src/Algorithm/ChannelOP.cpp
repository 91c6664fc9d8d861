#include "ChannelOP.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "GaussBlur.h"

namespace {

// The plane's own rectangle.
Rect Bounds(const CChannel8& mask) { return Rect(0, 0, int(mask.m_nWidth), int(mask.m_nHeight)); }

bool CreateZero(const CChannel8& like, CChannel8* pDst) {
  if (!pDst->Create(like.m_nWidth, like.m_nHeight)) return false;
  std::memset(pDst->m_pBuffer, 0, pDst->m_nTotalPixel);
  return true;
}

// A plain copy; a source without memory copies as all 0.
bool CopyOrZero(const CChannel8& src, CChannel8* pDst) {
  return src.m_pBuffer ? pDst->DuplicateFrom(&src) : CreateZero(src, pDst);
}

// The operations write the destination while they still read the source, so a plane passed as
// both is read from a copy.
bool SeparateSource(CChannel8*& pSrc, const CChannel8* pDst, CChannel8& own) {
  if (pSrc != pDst) return true;
  if (!own.DuplicateFrom(pSrc)) return false;
  pSrc = &own;
  return true;
}

// Element rows dy = -r..r as half widths: the row spans columns -w..w. A pixel belongs to the
// disc when its distance, taken in double precision, is at most r.
std::vector<int> DiscRows(int r) {
  std::vector<int> rows;
  for (int dy = -r; dy <= r; ++dy) {
    auto inside = [&](int w) { return std::sqrt(double(w) * w + double(dy) * dy) <= r; };
    int w = int(std::sqrt(double(r) * r - double(dy) * dy));
    while (w > 0 && !inside(w)) --w;
    while (w < r && inside(w + 1)) ++w;
    rows.push_back(w);
  }
  return rows;
}

// Any radius from here on reaches every pixel of the mask from every other, so larger ones
// change nothing; the cut keeps the arithmetic on rectangles in range.
int UsefulRadius(const CChannel8& mask, int r) { return std::clamp(r, 0, int(mask.m_nWidth + mask.m_nHeight)); }

std::vector<int> SquareRows(int r) { return std::vector<int>(size_t(2 * r + 1), r); }

template <bool MAX>
inline uint8_t Pick(uint8_t a, uint8_t b) {
  return MAX ? std::max(a, b) : std::min(a, b);
}

#ifdef __SSE2__
template <bool MAX>
inline __m128i Pick16(__m128i a, __m128i b) {
  return MAX ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b);
}
#endif

// out[x] = Pick(out[x], in[x]) for x < n.
template <bool MAX>
void FoldRow(uint8_t* out, const uint8_t* in, int n) {
  int x = 0;
#ifdef __SSE2__
  for (; x + 16 <= n; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Pick16<MAX>(a, b));
  }
#endif
  for (; x < n; ++x) out[x] = Pick<MAX>(out[x], in[x]);
}

// Replaces a row's horizontal extremes over a window of half width w by those over w + 1.
template <bool MAX>
void Widen(uint8_t* row, uint8_t* tmp, int n) {
  if (n < 2) return;
  std::memcpy(tmp, row, size_t(n));
  row[0] = Pick<MAX>(tmp[0], tmp[1]);
  int x = 1;
#ifdef __SSE2__
  for (; x + 17 <= n; x += 16) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tmp + x - 1));
    const __m128i mid = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tmp + x));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tmp + x + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), Pick16<MAX>(Pick16<MAX>(left, mid), right));
  }
#endif
  for (; x < n - 1; ++x) row[x] = Pick<MAX>(Pick<MAX>(tmp[x - 1], tmp[x]), tmp[x + 1]);
  row[n - 1] = Pick<MAX>(tmp[n - 2], tmp[n - 1]);
}

// Grey-level dilation (MAX) or erosion of the pixels of `area` by an element given as half
// widths of its rows, the element clipped to `area`; writes only `area` of the destination.
// The element is split into its rows: the row's extreme over half width w, taken from a strip
// of source rows widened one step per w, is folded into each output row it reaches. Output rows
// go in blocks so that the strip stays small.
template <bool MAX>
bool Morph(const CChannel8& src, CChannel8& dst, Rect area, const std::vector<int>& halfWidths) {
  const int r = int(halfWidths.size() / 2);
  const int n = area.width;
  const int widest = *std::max_element(halfWidths.begin(), halfWidths.end());
  std::vector<std::vector<int>> rowsOfWidth(size_t(widest + 1));
  for (int i = 0; i <= 2 * r; ++i) rowsOfWidth[size_t(halfWidths[size_t(i)])].push_back(i - r);

  const int block = std::max(256, 2 * r);
  const int stripRows = std::min(block + 2 * r, area.height);
  CChannel8 strip;  // stripRows rows of the area's width, then one scratch row
  if (!strip.Create(uint32_t(n), uint32_t(stripRows + 1))) return false;
  uint8_t* scratch = strip.GetBuffer(0, uint32_t(stripRows));

  for (int y0 = area.y; y0 < area.GetBottom(); y0 += block) {
    const int y1 = std::min(y0 + block, area.GetBottom());
    const int s0 = std::max(area.y, y0 - r), s1 = std::min(area.GetBottom(), y1 + r);
    for (int y = s0; y < s1; ++y)
      std::memcpy(strip.GetBuffer(0, uint32_t(y - s0)), src.GetBuffer(uint32_t(area.x), uint32_t(y)), size_t(n));
    for (int y = y0; y < y1; ++y) std::memset(dst.GetBuffer(uint32_t(area.x), uint32_t(y)), MAX ? 0 : 255, size_t(n));
    for (int w = 0; w <= widest; ++w) {
      if (w > 0 && w < n) {
        for (int y = s0; y < s1; ++y) Widen<MAX>(strip.GetBuffer(0, uint32_t(y - s0)), scratch, n);
      }
      for (int dy : rowsOfWidth[size_t(w)]) {
        for (int y = std::max(y0, s0 - dy); y < std::min(y1, s1 - dy); ++y) {
          FoldRow<MAX>(dst.GetBuffer(uint32_t(area.x), uint32_t(y)), strip.GetBuffer(0, uint32_t(y + dy - s0)), n);
        }
      }
    }
  }
  return true;
}

}  // namespace

bool CChannelOP::Feather(CChannel8* pSrc, CChannel8* pDst, double dRadius) {
  if (!pSrc->m_pBuffer) return CreateZero(*pSrc, pDst);
  CChannel8 own;
  if (!SeparateSource(pSrc, pDst, own)) return false;
  CGaussBlur blur;
  return blur.GaussBlurMask(pSrc, pDst, dRadius);
}

Rect CChannelOP::GetMaskBoundary(const CChannel8* pMask) {
  const int w = int(pMask->m_nWidth), h = int(pMask->m_nHeight);
  Rect box(w, h, -w, -h);
  if (!pMask->m_pBuffer) return box;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = pMask->GetBuffer(0, uint32_t(y));
    const uint8_t* first = std::find_if(row, row + w, [](uint8_t v) { return v != 0; });
    if (first == row + w) continue;
    const uint8_t* last = row + w - 1;
    while (*last == 0) --last;
    EnlargeRect(&box, int(first - row), y, int(last - row) + 1, y + 1);
  }
  return box;
}

bool CChannelOP::Expand(CChannel8* pSrc, CChannel8* pDst, int nRadius) {
  nRadius = UsefulRadius(*pSrc, nRadius);
  Rect area = GetMaskBoundary(pSrc);
  if (area.IsEmpty()) return CreateZero(*pSrc, pDst);
  CChannel8 own;
  if (!SeparateSource(pSrc, pDst, own) || !pDst->DuplicateFrom(pSrc)) return false;
  if (nRadius <= 0) return true;
  // Beyond the grown box every pixel stays 0, and a disc can only raise a pixel below 255.
  area.Inflate(nRadius, nRadius);
  area.Intersect(Bounds(*pSrc));
  return Morph<true>(*pSrc, *pDst, area, DiscRows(nRadius));
}

bool CChannelOP::Shrink(CChannel8* pSrc, CChannel8* pDst, int nRadius, bool bFreeIfEmpty) {
  nRadius = UsefulRadius(*pSrc, nRadius);
  Rect area = GetMaskBoundary(pSrc);
  if (area.width < 2 * nRadius || area.height < 2 * nRadius || area.IsEmpty()) return CreateZero(*pSrc, pDst);
  CChannel8 own;
  if (!SeparateSource(pSrc, pDst, own) || !CreateZero(*pSrc, pDst)) return false;
  // Outside the box everything is 0 already; the grown box holds every pixel a disc around a
  // pixel of the box reaches inside the mask.
  area.Inflate(nRadius, nRadius);
  area.Intersect(Bounds(*pSrc));
  if (!Morph<false>(*pSrc, *pDst, area, DiscRows(nRadius))) return false;
  if (bFreeIfEmpty && CChannelOP::AllZero(*pDst)) pDst->Free();
  return true;
}

bool CChannelOP::Edge(CChannel8* pSrc, CChannel8* pDst, int nWidth) {
  nWidth = std::max(nWidth, 0);
  const int outerRadius = nWidth / 2, innerRadius = nWidth - outerRadius;
  CChannel8 outer, inner;
  if (!(outerRadius > 0 ? Expand(pSrc, &outer, outerRadius) : CopyOrZero(*pSrc, &outer))) return false;
  if (!(innerRadius > 0 ? Shrink(pSrc, &inner, innerRadius, true) : CopyOrZero(*pSrc, &inner))) return false;
  if (!inner.m_pBuffer && !CreateZero(*pSrc, &inner)) return false;  // shrunk to nothing
  if (!pDst->Create(outer.m_nWidth, outer.m_nHeight)) return false;
  bool any = false;
  for (uint32_t i = 0; i < pDst->m_nTotalPixel; ++i) {
    const uint8_t v = uint8_t(std::abs(int(outer.m_pBuffer[i]) - int(inner.m_pBuffer[i])));
    pDst->m_pBuffer[i] = v;
    any |= v != 0;
  }
  if (!any) pDst->Free();
  return true;
}

bool CChannelOP::QuickExpand(CChannel8* pSrc, CChannel8* pDst, int nRadius) {
  if (!pSrc->m_pBuffer) return CreateZero(*pSrc, pDst);
  nRadius = UsefulRadius(*pSrc, nRadius);
  if (nRadius == 0) return pDst->DuplicateFrom(pSrc);
  CChannel8 own;
  if (!SeparateSource(pSrc, pDst, own) || !pDst->Create(pSrc->m_nWidth, pSrc->m_nHeight)) return false;
  return Morph<true>(*pSrc, *pDst, Bounds(*pSrc), SquareRows(nRadius));
}

bool CChannelOP::QuickShrink(CChannel8* pSrc, CChannel8* pDst, int nRadius) {
  if (!pSrc->m_pBuffer) return CreateZero(*pSrc, pDst);
  nRadius = UsefulRadius(*pSrc, nRadius);
  if (nRadius == 0) return pDst->DuplicateFrom(pSrc);
  CChannel8 own;
  if (!SeparateSource(pSrc, pDst, own) || !pDst->Create(pSrc->m_nWidth, pSrc->m_nHeight)) return false;
  return Morph<false>(*pSrc, *pDst, Bounds(*pSrc), SquareRows(nRadius));
}

bool CChannelOP::AllZero(const CChannel8& mask) {
  const uint8_t* p = mask.m_pBuffer;
  return !p || std::all_of(p, p + mask.m_nTotalPixel, [](uint8_t v) { return v == 0; });
}
