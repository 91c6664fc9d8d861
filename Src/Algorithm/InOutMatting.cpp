#include "InOutMatting.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "ChannelOP.h"
#include "ColorDistance.h"
#include "ColorSpace.h"
#include "DoubleLaplacian.h"
#include "RowBands.h"
#include "TarnholtAssert.h"
#include "TarnholtNew.h"

namespace {

bool SameSize(const CChannel8* pPlane, const CTarnholtImage16* pImage) {
  return pPlane && pPlane->m_pBuffer && pPlane->m_nWidth == pImage->m_nWidth && pPlane->m_nHeight == pImage->m_nHeight;
}

CPixel8 ToSRGB8(const CPixel16& pixel) {
  CPixel8 out;
  CColorSpace::PixelToSRGB8(&pixel, &out, 1);
  out.a = 255;
  return out;
}

// Distance-map growth: the colour-cost tolerance rises pass by pass below this.
constexpr int DISTANCE_PASSES = 250;
constexpr uint16_t UNREACHED = 65535;

}  // namespace

int MatteBandRows(uint32_t nHeight) {
  const int forced = CAlgorithm::ForcedBandHeightForTest();
  return forced > 0 ? forced : GatherBandRows(nHeight);
}

double PixelDistance_DP(CPixel16 a, CPixel16 b) { return PixelDistance(a, b); }
double PixelDistance8_Lab(CPixel8 a, CPixel8 b) { return PixelDistance8(a, b); }

bool CalculateDistance(CTarnholtImage16* pImage, CChannel8* pStatus, unsigned char nTarget, CChannel16* pDistance) {
  const int w = int(pStatus->m_nWidth), h = int(pStatus->m_nHeight);
  if (!pDistance->Create(uint32_t(w), uint32_t(h))) return false;
  uint16_t* d = pDistance->m_pBuffer;
  const uint8_t* status = pStatus->m_pBuffer;
  if (!RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int last) {
        for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i) d[i] = status[i] == nTarget ? 0 : UNREACHED;
        return true;
      }, MatteBandRows(uint32_t(h)))) {
    return false;
  }

  // Every position taken from the queue in a pass stays in it, so the queue at a pass's end is
  // also the list of that pass's seeds, ready for a pass that follows one that reached nothing.
  // A seed is a reached pixel inside the frame with an unreached neighbour; a pixel without one
  // never gets one again, so a pass's seeds lie among the last pass's and the pixels it reached.
  // The first pass's come from bands of rows joined in row order, as one scan finds them.
  auto isSeed = [&](uint32_t i) {
    const uint32_t x = i % uint32_t(w), y = i / uint32_t(w);
    return x >= 1 && y >= 1 && int(x) < w - 1 && int(y) < h - 1 && d[i] < 65534 &&
           (d[i - 1] == UNREACHED || d[i + 1] == UNREACHED || d[i - uint32_t(w)] == UNREACHED ||
            d[i + uint32_t(w)] == UNREACHED);
  };
  const std::function<bool(int, int, std::vector<uint32_t>&)> scan = [&](int first, int last, std::vector<uint32_t>& list) {
    for (int y = std::max(1, first); y < std::min(h - 1, last); ++y)
      for (uint32_t i = uint32_t(y * w + 1), end = uint32_t(y * w + w - 1); i < end; ++i)
        if (isSeed(i)) list.push_back(i);
    return true;
  };
  std::vector<uint32_t> queue;
  if (!GatherRowBands(uint32_t(w), uint32_t(h), scan, queue)) return false;
  size_t seeds = queue.size();
  int64_t reached = 0;
  for (int t = 1; t < DISTANCE_PASSES; ++t) {
    if (reached > 0) {
      std::sort(queue.begin() + std::ptrdiff_t(seeds), queue.end());
      std::inplace_merge(queue.begin(), queue.begin() + std::ptrdiff_t(seeds), queue.end());
      std::erase_if(queue, [&](uint32_t i) { return !isSeed(i); });
      seeds = queue.size();
    }
    reached = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
      const uint32_t p = queue[head];
      const int dp = d[p];
      if (dp >= 65535 - t) continue;
      const int x = int(p % uint32_t(w)), y = int(p / uint32_t(w));
      const CPixel16 here = pImage->m_pBuffer[p];
      const int nx[4] = {x - 1, x + 1, x, x};
      const int ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
        const uint32_t n = uint32_t(ny[k] * w + nx[k]);
        if (d[n] != UNREACHED || status[n] != MATTE_UNKNOWN) continue;
        const double c = PixelDistance_DP(here, pImage->m_pBuffer[n]);
        if (c < t) {
          d[n] = uint16_t(dp + int(c));
          queue.push_back(n);
          ++reached;
        }
      }
    }
  }
  return true;
}

bool CalculateDistancePosibilities(CTarnholtImage16* pImage, CChannel8* pStatus, CChannel8* pProb) {
  CChannel16 fore, back;
  // The two sides side by side, one band each.
  const bool measured = RunRowBands(1, 2, [&](int first, int) {
    return first == 0 ? CalculateDistance(pImage, pStatus, MATTE_KEEP, &fore)
                      : CalculateDistance(pImage, pStatus, MATTE_DROP, &back);
  }, 1);
  if (!measured) return false;
  if (!pProb->Create(fore.m_nWidth, fore.m_nHeight)) return false;
  return RunRowBands(fore.m_nWidth, fore.m_nHeight, [&](int first, int last) {
    for (size_t i = size_t(first) * fore.m_nWidth, end = size_t(last) * fore.m_nWidth; i < end; ++i) {
      const int32_t s = int32_t(fore.m_pBuffer[i]) + back.m_pBuffer[i];
      if (s == 0) {
        pProb->m_pBuffer[i] = 128;
        continue;
      }
      const double e = double(back.m_pBuffer[i]) / s;
      pProb->m_pBuffer[i] = uint8_t(std::clamp(int(e * 256), 0, 255));
    }
    return true;
  }, MatteBandRows(fore.m_nHeight));
}

uint16_t CWordColor::PixelToWord(CPixel16 pixel) {
  return uint16_t((g_sRGBTab[pixel.r] >> 3) << 10 | (g_sRGBTab[pixel.g] >> 3) << 5 | (g_sRGBTab[pixel.b] >> 3));
}

bool CColorHub::Create() {
  if (m_pFlags) return true;
  m_pFlags = TarnholtNew(65536);
  return m_pFlags != nullptr;
}

void CColorHub::Free() {
  delete[] m_pFlags;
  m_pFlags = nullptr;
}

void CInOutMatting::_PARAM_::CopyFrom(const _PARAM_& caller) {
  const size_t size = caller.m_nSize;
  *this = _PARAM_();
  auto within = [size](size_t offset, size_t width) { return offset + width <= size; };
  if (within(offsetof(_PARAM_, m_nMode), 1)) m_nMode = caller.m_nMode;
  if (within(offsetof(_PARAM_, m_pInMask), 8)) m_pInMask = caller.m_pInMask;
  if (within(offsetof(_PARAM_, m_pOutMask), 8)) m_pOutMask = caller.m_pOutMask;
  if (within(offsetof(_PARAM_, m_nBorderRadius), 4)) m_nBorderRadius = caller.m_nBorderRadius;
  if (within(offsetof(_PARAM_, m_nRefinePasses), 4)) m_nRefinePasses = caller.m_nRefinePasses;
  if (within(offsetof(_PARAM_, m_bSkipRefine), 1)) m_bSkipRefine = caller.m_bSkipRefine;
  m_nSize = sizeof(_PARAM_);
}

bool CInOutMatting::DoAlgorithm() {
  if (!m_pParam) return false;
  m_Param.CopyFrom(*static_cast<const _PARAM_*>(m_pParam));
  CTarnholtImage16* pSrc = m_pSrcImage;
  CTarnholtImage16* pDst = m_pDstImage;
  if (!pSrc || !pSrc->m_pBuffer || !pDst || !pDst->m_pBuffer || pDst->m_nWidth != pSrc->m_nWidth ||
      pDst->m_nHeight != pSrc->m_nHeight)
    return false;
  if (!SameSize(m_Param.m_pInMask.get(), pSrc) || !SameSize(m_Param.m_pOutMask.get(), pSrc)) return false;

  if (!InitStatus()) return false;
  SetProgress(4);
  if (!ExpandColor()) return false;
  SetProgress(40);
  if (!CoarseMatte()) return false;
  SetProgress(60);
  if (m_Param.m_bSkipRefine) return true;

  // Every unknown pixel may already be settled: then there is nothing left to relax.
  const uint8_t* confidence = m_Confidence.m_pBuffer;
  if (std::any_of(confidence, confidence + m_Confidence.m_nTotalPixel, [](uint8_t v) { return v != 255; })) {
    CChannel16 alpha;
    if (!alpha.DuplicateFrom(pDst, 3)) return false;
    CLaplasianMattingOptimize::_PARAM_ record;
    record.pRefImage = pSrc;
    record.pRefCh = nullptr;
    record.bSmallWindow = false;
    record.pAlpha = &alpha;
    record.pchUnknown = &m_Confidence;
    record.nIterations = m_Param.m_nRefinePasses;
    CDoubleLaplacian relax;
    relax.SetProgressInfo(this, 60, 100);
    if (!relax.RunSynchronously(pSrc, nullptr, &record)) return false;
    for (uint32_t i = 0; i < alpha.m_nTotalPixel; ++i) pDst->m_pBuffer[i].a = alpha.m_pBuffer[i];
  }
  SetProgress(100);
  m_ForeColor.Free();
  m_BackColor.Free();
  return true;
}

bool CInOutMatting::InitStatus() {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  const uint32_t w = pSrc->m_nWidth, h = pSrc->m_nHeight;
  if (!m_Status.Create(w, h) || !m_ForeColor.Create(w, h) || !m_BackColor.Create(w, h)) return false;
  const uint8_t* keep = m_Param.m_pInMask->m_pBuffer;
  const uint8_t* outer = m_Param.m_pOutMask->m_pBuffer;
  std::atomic<uint32_t> unknown{0};
  const bool done = RunRowBands(pSrc, [&](int first, int last) {
    uint32_t bandUnknown = 0;
    for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i) {
      const CPixel8 colour = ToSRGB8(pSrc->m_pBuffer[i]);
      const bool bKeep = keep[i] > 128, bInside = outer[i] >= 128;
      m_ForeColor.m_pBuffer[i] = CPixel8();
      m_BackColor.m_pBuffer[i] = CPixel8();
      if (bKeep && bInside) {
        m_Status.m_pBuffer[i] = MATTE_KEEP;
        m_ForeColor.m_pBuffer[i] = colour;
      } else if (!bKeep && !bInside) {
        m_Status.m_pBuffer[i] = MATTE_DROP;
        m_BackColor.m_pBuffer[i] = colour;
      } else {
        m_Status.m_pBuffer[i] = MATTE_UNKNOWN;
        // A keep mark outside the outer line contradicts the line: it is unknown but says
        // nothing about whether there is anything to matte.
        if (!bKeep) ++bandUnknown;
      }
    }
    unknown += bandUnknown;
    return true;
  }, MatteBandRows(h));
  return done && unknown > 0;
}

bool CInOutMatting::ExpandColor() {
  if (!CalculateDistancePosibilities(m_pSrcImage, &m_Status, &m_ForeProb)) return false;
  SetProgress(10);
  if (!BuildHubs()) return false;
  if (!ExpandByHubs()) return false;
  SetProgress(20);
  // The two estimates side by side, one band each. A fill that runs out of memory leaves its
  // estimate as the hubs left it.
  RunRowBands(1, 2, [&](int first, int) {
    first == 0 ? ExpandRest(&m_BackColor) : ExpandRest(&m_ForeColor);
    return true;
  }, 1);
  return true;
}

void CInOutMatting::FreeHubs() {
  for (auto& row : m_Hubs)
    for (CColorHub& hub : row) {
      hub.Free();
      hub.m_rect = Rect();
    }
}

bool CInOutMatting::BuildHubs() {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  // The drop colours' histogram, counted by bands and summed.
  const int bandRows = GatherBandRows(uint32_t(h));
  std::vector<std::vector<uint32_t>> bandHistograms((h + bandRows - 1) / bandRows);
  const bool counted = RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int last) {
    std::vector<uint32_t>& histogram = bandHistograms[size_t(first / bandRows)];
    histogram.assign(65536, 0);
    for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i)
      if (m_Status.m_pBuffer[i] == MATTE_DROP) ++histogram[CWordColor::PixelToWord(pSrc->m_pBuffer[i])];
    return true;
  }, bandRows);
  if (!counted) return false;
  std::vector<uint32_t> histogram(65536, 0);
  uint32_t drops = 0;
  for (const std::vector<uint32_t>& band : bandHistograms)
    for (size_t word = 0; word < histogram.size(); ++word) {
      histogram[word] += band[word];
      drops += band[word];
    }
  // Drop colours too rare to matter (with their neighbours) would claim unknown pixels of a
  // keep colour that merely happens to be near a few stray drop pixels.
  const uint32_t rare = drops / 2000;
  for (int word = 1; word < 65535; ++word) {
    if (histogram[word] != 0 && histogram[word] < rare && histogram[word - 1] < rare && histogram[word + 1] < rare)
      histogram[word] = 0;
  }

  const int s = std::max(16, std::max(w, h) / 30);
  FreeHubs();
  // The hubs one by one in bands of hubs, rows outer: the photo's edge makes some far busier
  // than others, and a row of them is too coarse a share for a helper.
  const int rows = (h + s - 1) / s, columns = (w + s - 1) / s;
  const bool built = RunRowBands(uint32_t(columns), uint32_t(rows * columns), [&](int first, int last) {
    for (int index = first; index < last; ++index) {
      const int r = index / columns, c = index % columns;
      TARNHOLT_ASSERT(r < HUB_GRID - 1 && c < HUB_GRID - 1);
      CColorHub& hub = m_Hubs[r][c];
      if (!hub.Create()) return false;
      const int x0 = c * s, y0 = r * s;
      hub.m_rect = Rect(x0, y0, std::min(x0 + s, w) - x0, std::min(y0 + s, h) - y0);
      std::memset(hub.m_pFlags, 0, 65536);
      for (int y = y0; y < y0 + hub.m_rect.height; ++y) {
        for (int x = x0; x < x0 + hub.m_rect.width; ++x) {
          const uint8_t status = m_Status.Get(uint32_t(x), uint32_t(y));
          if (status == MATTE_UNKNOWN) continue;
          const uint16_t word = CWordColor::PixelToWord(pSrc->GetPixel(uint32_t(x), uint32_t(y)));
          if (status == MATTE_KEEP) hub.m_pFlags[word] |= CColorHub::KEEP;
          else if (status == MATTE_DROP && histogram[word] != 0) hub.m_pFlags[word] |= CColorHub::DROP;
        }
      }
    }
    return true;
  }, MatteBandRows(uint32_t(rows * columns)));
  if (!built) return false;
  m_nHubSize = s;
  return true;
}

void CInOutMatting::HubsAround(int x, int y, int& r0, int& r1, int& c0, int& c1) const {
  const int s = m_nHubSize;
  const int yr = y - s / 2, xr = x - s / 2;
  r0 = r1 = c0 = c1 = 0;
  if (yr > 0) {
    r0 = yr / s;
    r1 = m_Hubs[r0 + 1][0].m_pFlags ? r0 + 1 : r0;
  }
  if (xr > 0) {
    c0 = xr / s;
    c1 = m_Hubs[0][c0 + 1].m_pFlags ? c0 + 1 : c0;
  }
}

bool CInOutMatting::ExpandByHubs() {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  CPixel8* fore = m_ForeColor.m_pBuffer;
  CPixel8* back = m_BackColor.m_pBuffer;
  // The flags a pass adds let the second pass carry a colour further from where it was seen.
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        if (m_Status.m_pBuffer[i] != MATTE_UNKNOWN || (fore[i].a != 0 && back[i].a != 0)) continue;
        const uint16_t word = CWordColor::PixelToWord(pSrc->m_pBuffer[i]);
        int r0, r1, c0, c1;
        HubsAround(x, y, r0, r1, c0, c1);
        CColorHub* hubs[4] = {&m_Hubs[r0][c0], &m_Hubs[r0][c1], &m_Hubs[r1][c0], &m_Hubs[r1][c1]};
        uint8_t flags = 0;
        for (CColorHub* hub : hubs) flags |= hub->m_pFlags[word];
        if (flags & CColorHub::KEEP) {
          fore[i] = ToSRGB8(pSrc->m_pBuffer[i]);
          for (CColorHub* hub : hubs) hub->m_pFlags[word] |= CColorHub::KEEP;
        }
        if (flags & CColorHub::DROP) {
          back[i] = ToSRGB8(pSrc->m_pBuffer[i]);
          for (CColorHub* hub : hubs) hub->m_pFlags[word] |= CColorHub::DROP;
        }
      }
    }
  }

  // The probability vetoes estimates it contradicts and supplies the ones it is sure of.
  if (!RunRowBands(pSrc, [&](int first, int last) {
        for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i) {
          const uint8_t p = m_ForeProb.m_pBuffer[i];
          if (fore[i].a == 0 && p > 250) fore[i] = ToSRGB8(pSrc->m_pBuffer[i]);
          if (back[i].a == 0 && p < 2) back[i] = ToSRGB8(pSrc->m_pBuffer[i]);
          if (fore[i].a != 0 && p < 120) fore[i] = CPixel8();
          if (back[i].a != 0 && p > 136) back[i] = CPixel8();
        }
        return true;
      }, MatteBandRows(uint32_t(h)))) {
    return false;
  }

  // Keep and drop estimates side by side mark a place where the colours cannot be told apart:
  // neither is trusted there. A band marks its own rows, from the keep estimates of its rows
  // and of the three on each side, so the marks are the same however the rows are split.
  CChannel8 marks;
  if (!marks.Create(uint32_t(w), uint32_t(h))) return false;
  const int bandRows = MatteBandRows(uint32_t(h));
  const bool marked = RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int last) {
    std::memset(marks.m_pBuffer + size_t(first) * size_t(w), 0, size_t(last - first) * size_t(w));
    for (int y = std::max(3, first - 3); y < std::min(h - 3, last + 3); ++y) {
      for (int x = 3; x < w - 3; ++x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        if (m_Status.m_pBuffer[i] != MATTE_UNKNOWN || fore[i].a == 0) continue;
        bool bAny = false;
        for (int j = -3; j <= 3; ++j) {
          const bool bOwnRow = y + j >= first && y + j < last;
          for (int k = -3; k <= 3; ++k) {
            const size_t n = size_t(y + j) * size_t(w) + size_t(x + k);
            if (back[n].a != 0) {
              if (bOwnRow) marks.m_pBuffer[n] = 1;
              bAny = true;
            }
          }
        }
        if (bAny && y >= first && y < last) marks.m_pBuffer[i] = 1;
      }
    }
    return true;
  }, bandRows);
  if (!marked) return false;
  return RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int last) {
    for (size_t i = size_t(first) * size_t(w), end = size_t(last) * size_t(w); i < end; ++i)
      if (marks.m_pBuffer[i]) fore[i] = back[i] = CPixel8();
    return true;
  }, bandRows);
}

bool CInOutMatting::ExpandRest(CTarnholtImage8* pImage) {
  CTarnholtImage8 copy;
  if (!copy.DuplicateFrom(pImage)) return false;
  const int w = int(pImage->m_nWidth), h = int(pImage->m_nHeight);
  const uint8_t* status = m_Status.m_pBuffer;
  CPixel8* px = pImage->m_pBuffer;

  // Coarse steps fill wide holes cheaply; finer ones see what the coarser filled.
  // A step writes only its own grid's pixels from the copy: its rows go by bands.
  for (int t = 32; t >= 1; t /= 2) {
    const int e = 2 * t;
    const double k = std::trunc(2 * t * 1.414) + 1;
    const bool stepped = RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int last) {
    for (int y = (first + t - 1) / t * t; y < last; y += t) {
      for (int x = 0; x < w; x += t) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        if (px[i].a != 0 || status[i] != MATTE_UNKNOWN) continue;
        uint32_t g = 0, r = 0, gr = 0, b = 0;
        for (int yy = std::max(0, y - e); yy <= std::min(h, y + e + 1) - 1; ++yy) {
          for (int xx = std::max(0, x - e); xx <= std::min(w, x + e + 1) - 1; ++xx) {
            const CPixel8 c = copy.m_pBuffer[size_t(yy) * size_t(w) + size_t(xx)];
            if (c.a == 0) continue;
            const double d = std::sqrt(double((xx - x) * (xx - x) + (yy - y) * (yy - y)));
            const uint32_t weight = uint32_t(std::trunc(k / (d + 0.2) + 0.5));
            g += weight;
            r += weight * c.r;
            gr += weight * c.g;
            b += weight * c.b;
          }
        }
        if (g > 8) px[i] = CPixel8(uint8_t(r / g), uint8_t(gr / g), uint8_t(b / g), 255);
      }
    }
    return true;
    }, MatteBandRows(uint32_t(h)));
    if (!stepped) return false;
    // The next step reads what this one wrote: only its grid's pixels changed. Nothing reads
    // the copy after the last step.
    if (t == 1) break;
    const bool synced = RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int last) {
      for (int y = (first + t - 1) / t * t; y < last; y += t)
        for (size_t i = size_t(y) * size_t(w), end = i + size_t(w); i < end; i += size_t(t)) copy.m_pBuffer[i] = px[i];
      return true;
    }, MatteBandRows(uint32_t(h)));
    if (!synced) return false;
  }

  // What is left grows in from its filled neighbours, ring by ring.
  std::vector<uint32_t> ring;
  auto filledAt = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && px[size_t(y) * size_t(w) + size_t(x)].a != 0; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      if (status[i] == MATTE_UNKNOWN && px[i].a == 0 &&
          (filledAt(x - 1, y) || filledAt(x + 1, y) || filledAt(x, y - 1) || filledAt(x, y + 1)))
        ring.push_back(uint32_t(i));
    }
  size_t head = 0;
  while (head < ring.size()) {
    const size_t end = ring.size();
    for (; head < end; ++head) {
      const uint32_t i = ring[head];
      if (px[i].a != 0 || status[i] != MATTE_UNKNOWN) continue;
      const int x = int(i % uint32_t(w)), y = int(i / uint32_t(w));
      uint32_t n = 0, r = 0, g = 0, b = 0;
      for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
        for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
          const CPixel8 c = px[size_t(yy) * size_t(w) + size_t(xx)];
          if (c.a == 0) continue;
          ++n;
          r += c.r;
          g += c.g;
          b += c.b;
        }
      if (n == 0) continue;
      px[i] = CPixel8(uint8_t(r / n), uint8_t(g / n), uint8_t(b / n), 255);
      const int nx[4] = {x - 1, x, x + 1, x};
      const int ny[4] = {y, y - 1, y, y + 1};
      for (int k = 0; k < 4; ++k)
        if (nx[k] >= 0 && ny[k] >= 0 && nx[k] < w && ny[k] < h && !filledAt(nx[k], ny[k]))
          ring.push_back(uint32_t(ny[k] * w + nx[k]));
    }
    if (head > (1u << 20) && head * 2 > ring.size()) {
      ring.erase(ring.begin(), ring.begin() + std::ptrdiff_t(head));
      head = 0;
    }
  }
  return true;
}

bool CInOutMatting::CoarseMatte() {
  if (!m_Confidence.DuplicateFrom(&m_Status)) return false;
  CTarnholtImage16* pSrc = m_pSrcImage;
  CTarnholtImage16* pDst = m_pDstImage;
  const size_t w = pSrc->m_nWidth;
  const bool matted = RunRowBands(pSrc, [&](int first, int last) {
  for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i) {
    const uint8_t status = m_Status.m_pBuffer[i];
    if (status != MATTE_UNKNOWN) {
      pDst->m_pBuffer[i].a = status == MATTE_KEEP ? 65535 : 0;
      m_Confidence.m_pBuffer[i] = 255;
      continue;
    }
    const double p = m_ForeProb.m_pBuffer[i] / 255.0;
    const CPixel8 f = m_ForeColor.m_pBuffer[i], b = m_BackColor.m_pBuffer[i];
    const double o = PixelDistance8_Lab(b, f);
    double a;
    uint8_t confidence;
    if (o < 2) {
      a = p;
      confidence = 0;
    } else {
      const CPixel8 own = ToSRGB8(pSrc->m_pBuffer[i]);
      const double dF = PixelDistance8(own, f), dB = PixelDistance8(own, b);
      if (dF < 0.05 || dB < 0.05) {
        a = dF < 0.05 ? 1 : 0;
        confidence = 255;
      } else {
        const double cB = (dB * dB + o * o - dF * dF) / (2 * dB * o);
        const double cF = (dF * dF + o * o - dB * dB) / (2 * dF * o);
        const double x = cB * dB / o;
        const double u = std::max(std::abs(cB), std::abs(cF));
        a = std::clamp(x, 0.0, 1.0) * u + p * (1 - u);
        confidence = uint8_t(std::clamp(u * 255, 0.0, 255.0));
      }
    }
    pDst->m_pBuffer[i].a = uint16_t(std::clamp(a * 65535, 0.0, 65535.0));
    m_Confidence.m_pBuffer[i] = confidence;
  }
  return true;
  }, MatteBandRows(pSrc->m_nHeight));
  return matted && CaculateForeColor();
}

bool CInOutMatting::CaculateForeColor() {
  CTarnholtImage16* pSrc = m_pSrcImage;
  CTarnholtImage16* pDst = m_pDstImage;
  const uint32_t w = pDst->m_nWidth, h = pDst->m_nHeight;
  CChannel8 alpha, shrunk;
  if (!alpha.Create(w, h)) return false;
  for (uint32_t i = 0; i < alpha.m_nTotalPixel; ++i) alpha.m_pBuffer[i] = uint8_t(pDst->m_pBuffer[i].a >> 8);
  if (!CChannelOP::Shrink(&alpha, &shrunk, 1, true)) return false;
  if (!shrunk.m_pBuffer) return true;

  // A pixel mostly covered takes the colour that explains it over its drop estimate; a faint
  // one mostly the keep estimate, since its own colour is mostly the background's.
  return RunRowBands(pDst, [&](int first, int last) {
  for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i) {
    const uint8_t status = m_Status.m_pBuffer[i];
    if (status == MATTE_KEEP) {
      pDst->m_pBuffer[i] = pSrc->m_pBuffer[i];
      continue;
    }
    if (status != MATTE_UNKNOWN) continue;
    const int s = shrunk.m_pBuffer[i];
    CPixel16 fw;
    CColorSpace::PixelFromSRGB8(&fw, &m_ForeColor.m_pBuffer[i], 1);
    const CPixel16 src = pSrc->m_pBuffer[i];
    const CPixel16 rev = ReverseCountColor(m_BackColor.m_pBuffer[i], src, s / 255.0);
    auto blend = [&](int S, int R, int F) {
      if (m_Param.m_bSkipRefine) return s <= 64 ? F : (R * s + F * (255 - s)) / 255;
      return s <= 64 ? (S * s + F * (255 - s)) / 255 : (S * 64 + R * s + F * (255 - s)) / 319;
    };
    CPixel16& d = pDst->m_pBuffer[i];
    d.r = uint16_t(blend(src.r, rev.r, fw.r));
    d.g = uint16_t(blend(src.g, rev.g, fw.g));
    d.b = uint16_t(blend(src.b, rev.b, fw.b));
  }
  return true;
  }, MatteBandRows(h));
}

CPixel16 ReverseCountColor(CPixel8 back, CPixel16 color, double alpha) {
  return ReverseCountColor(CPixel16(g_sRGB[back.r], g_sRGB[back.g], g_sRGB[back.b], 0), color, alpha);
}

CPixel16 ReverseCountColor(CPixel16 back, CPixel16 color, double alpha) {
  const uint16_t a16 = uint16_t(std::clamp(alpha * 65535, 0.0, 65535.0));
  const CPixel16 observed(color.r, color.g, color.b, a16);
  if (alpha < 0.05) return observed;
  if (alpha > 0.95) return color;
  const double k = std::max(alpha, 0.3);
  const double i[3] = {double(color.r), double(color.g), double(color.b)};
  const double b[3] = {double(back.r), double(back.g), double(back.b)};
  double f[3], d[3];
  for (int c = 0; c < 3; ++c) {
    f[c] = b[c] + (i[c] - b[c]) / k;
    d[c] = f[c] - i[c];
  }
  const double n = 2 * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - d[0] * d[1] - d[0] * d[2] - d[1] * d[2]);
  const double m = (i[1] * d[0] + i[0] * d[1] + i[1] * d[2] + i[2] * d[1] + i[0] * d[2] + i[2] * d[0]) -
                   2 * (i[0] * d[0] + i[1] * d[1] + i[2] * d[2]);
  // Equal channels in the difference leave no direction to move along: keep what was seen.
  if (n == 0 && m == 0) return observed;
  const double t = n / m;
  if (t < 0) return observed;
  auto limit = [](double v) { return uint16_t(std::clamp(v, 0.0, 65535.0)); };
  const double step = std::min(t, 1.0);
  return CPixel16(limit(i[0] + step * d[0]), limit(i[1] + step * d[1]), limit(i[2] + step * d[2]), a16);
}
