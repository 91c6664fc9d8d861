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

namespace {

// The colour cost of the step between each pixel and its right (and lower) neighbour, as the
// growth uses it: whole levels, truncated; 255 for a step never taken (249 or more, or between two
// known pixels, which the growth never enters). The cost is the same both ways, and both maps
// use the same steps: measured once, in bands, rather than at every try of every pass.
struct DISTANCE_STEPS {
  CScratch<uint8_t> right, down;
};

bool MeasureDistanceSteps(const CTarnholtImage16* pImage, const CChannel8* pStatus, DISTANCE_STEPS& steps) {
  const int w = int(pStatus->m_nWidth), h = int(pStatus->m_nHeight);
  // Every entry is written in the bands below.
  if (!steps.right.Allocate(uint64_t(w) * uint64_t(h)) || !steps.down.Allocate(uint64_t(w) * uint64_t(h))) return false;
  const uint8_t* status = pStatus->m_pBuffer;
  const CPixel16* px = pImage->m_pBuffer;
  auto cost = [&](size_t i, size_t n) {
    if (status[i] != MATTE_UNKNOWN && status[n] != MATTE_UNKNOWN) return uint8_t(255);
    return uint8_t(std::min(PixelDistance_DP(px[i], px[n]), 255.0));
  };
  return RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int last) {
    for (int y = first; y < last; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        steps.right[i] = x + 1 < w ? cost(i, i + 1) : 255;
        steps.down[i] = y + 1 < h ? cost(i, i + size_t(w)) : 255;
      }
    return true;
  }, MatteBandRows(uint32_t(h)));
}

bool GrowDistance(const DISTANCE_STEPS& steps, const CChannel8* pStatus, unsigned char nTarget, CChannel16* pDistance) {
  const int w = int(pStatus->m_nWidth), h = int(pStatus->m_nHeight);
  if (!pDistance->Create(uint32_t(w), uint32_t(h))) return false;
  uint16_t* d = pDistance->m_pBuffer;
  const uint8_t* status = pStatus->m_pBuffer;
  // A seed is a reached pixel inside the frame with an unreached neighbour: a pass starts from
  // its seeds in position order and takes every pixel it reaches in the same pass. A pixel
  // without an unreached neighbour never gets one again.
  auto isSeed = [&](uint32_t i) {
    const uint32_t x = i % uint32_t(w), y = i / uint32_t(w);
    return x >= 1 && y >= 1 && int(x) < w - 1 && int(y) < h - 1 && d[i] < 65534 &&
           (d[i - 1] == UNREACHED || d[i + 1] == UNREACHED || d[i - uint32_t(w)] == UNREACHED ||
            d[i + uint32_t(w)] == UNREACHED);
  };
  // The map starts with the target's pixels, whose unreached neighbours are the others: the
  // first pass's seeds are found as the bands fill it, and joined in row order.
  const std::function<bool(int, int, std::vector<uint32_t>&)> start = [&](int first, int last, std::vector<uint32_t>& list) {
    for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i) d[i] = status[i] == nTarget ? 0 : UNREACHED;
    for (int y = std::max(1, first); y < std::min(h - 1, last); ++y)
      for (uint32_t i = uint32_t(y * w + 1), end = uint32_t(y * w + w - 1); i < end; ++i)
        if (status[i] == nTarget && (status[i - 1] != nTarget || status[i + 1] != nTarget ||
                                     status[i - uint32_t(w)] != nTarget || status[i + uint32_t(w)] != nTarget))
          list.push_back(i);
    return true;
  };
  std::vector<uint32_t> queue;
  if (!GatherRowBands(uint32_t(w), uint32_t(h), start, queue)) return false;

  const uint8_t* right = steps.right.get();
  const uint8_t* down = steps.down.get();
  // Calls f(n, cost) for p's neighbours left, right, above and below, in that order: the order
  // decides which step reaches a pixel first.
  auto forSteps = [&](uint32_t p, auto&& f) {
    const int x = int(p % uint32_t(w)), y = int(p / uint32_t(w));
    if (x > 0) f(p - 1, int(right[p - 1]));
    if (x + 1 < w) f(p + 1, int(right[p]));
    if (y > 0) f(p - uint32_t(w), int(down[p - uint32_t(w)]));
    if (y + 1 < h) f(p + uint32_t(w), int(down[p]));
  };
  auto open = [&](uint32_t n) { return d[n] == UNREACHED && status[n] == MATTE_UNKNOWN; };
  // The first pass from t on in which p has a step below the tolerance, or DISTANCE_PASSES. It
  // only grows as neighbours are reached, so a seed waits in that pass's bucket: a seed does
  // nothing in the passes before it, and most passes have no seed to run at all.
  auto firstPass = [&](uint32_t p, int t) {
    int pass = DISTANCE_PASSES;
    const int dp = d[p];
    forSteps(p, [&](uint32_t n, int cost) {
      const int at = std::max(t, cost + 1);
      if (at < pass && dp < 65535 - at && open(n)) pass = at;
    });
    return pass;
  };
  std::vector<std::vector<uint32_t>> waiting(DISTANCE_PASSES);
  auto wait = [&](uint32_t p, int t) {
    if (!isSeed(p)) return;
    const int pass = firstPass(p, t);
    if (pass < DISTANCE_PASSES) waiting[size_t(pass)].push_back(p);
  };
  for (const uint32_t p : queue) wait(p, 1);
  for (int t = 1; t < DISTANCE_PASSES; ++t) {
    queue.clear();
    for (const uint32_t p : waiting[size_t(t)]) {
      const int pass = firstPass(p, t);
      if (pass == t) queue.push_back(p);
      else if (pass < DISTANCE_PASSES) waiting[size_t(pass)].push_back(p);
    }
    std::vector<uint32_t>().swap(waiting[size_t(t)]);
    std::sort(queue.begin(), queue.end());
    for (size_t head = 0; head < queue.size(); ++head) {
      const uint32_t p = queue[head];
      const int dp = d[p];
      if (dp >= 65535 - t) continue;
      forSteps(p, [&](uint32_t n, int cost) {
        if (cost >= t || !open(n)) return;
        d[n] = uint16_t(dp + cost);
        queue.push_back(n);
      });
    }
    for (const uint32_t p : queue) wait(p, t + 1);
  }
  return true;
}

// The probability from the two maps, into pProb.
bool ProbabilityFromDistances(const CChannel16& fore, const CChannel16& back, CChannel8* pProb) {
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

// The probability, with `beside` (work that needs neither map) run side by side with the two
// maps' growths, which go one pixel at a time.
bool DistancePosibilitiesBeside(CTarnholtImage16* pImage, CChannel8* pStatus, CChannel8* pProb,
                                const std::function<bool()>& beside) {
  DISTANCE_STEPS steps;
  CChannel16 fore, back;
  auto grow = [&] {
    return MeasureDistanceSteps(pImage, pStatus, steps) && RunRowBands(1, 2, [&](int first, int) {
      return first == 0 ? GrowDistance(steps, pStatus, MATTE_KEEP, &fore) : GrowDistance(steps, pStatus, MATTE_DROP, &back);
    }, 1);
  };
  const bool measured = beside ? RunRowBands(1, 2, [&](int first, int) { return first == 0 ? grow() : beside(); }, 1) : grow();
  return measured && ProbabilityFromDistances(fore, back, pProb);
}

}  // namespace

bool CalculateDistance(CTarnholtImage16* pImage, CChannel8* pStatus, unsigned char nTarget, CChannel16* pDistance) {
  DISTANCE_STEPS steps;
  return MeasureDistanceSteps(pImage, pStatus, steps) && GrowDistance(steps, pStatus, nTarget, pDistance);
}

bool CalculateDistancePosibilities(CTarnholtImage16* pImage, CChannel8* pStatus, CChannel8* pProb) {
  return DistancePosibilitiesBeside(pImage, pStatus, pProb, nullptr);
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
  // The hubs need neither distance map: they are built and spread while the maps grow.
  if (!DistancePosibilitiesBeside(m_pSrcImage, &m_Status, &m_ForeProb, [this] { return BuildHubs() && SpreadByHubs(); }))
    return false;
  SetProgress(10);
  if (!SettleEstimates()) return false;
  SetProgress(20);
  // The two estimates side by side, one band each.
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
  // The drop colours' histogram, counted by bands of rows and summed by bands of words.
  const int bandRows = GatherBandRows(uint32_t(h));
  const size_t bands = size_t((h + bandRows - 1) / bandRows);
  std::vector<std::vector<uint32_t>> bandHistograms(bands);
  std::vector<uint32_t> bandDrops(bands, 0);
  const bool counted = RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int last) {
    std::vector<uint32_t>& histogram = bandHistograms[size_t(first / bandRows)];
    histogram.assign(65536, 0);
    uint32_t n = 0;
    for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i)
      if (m_Status.m_pBuffer[i] == MATTE_DROP) {
        ++histogram[CWordColor::PixelToWord(pSrc->m_pBuffer[i])];
        ++n;
      }
    bandDrops[size_t(first / bandRows)] = n;
    return true;
  }, bandRows);
  if (!counted) return false;
  std::vector<uint32_t> histogram(65536, 0);
  const bool summed = RunRowBands(1, 65536, [&](int first, int last) {
    for (const std::vector<uint32_t>& band : bandHistograms)
      for (int word = first; word < last; ++word) histogram[size_t(word)] += band[size_t(word)];
    return true;
  }, 2048);
  if (!summed) return false;
  uint32_t drops = 0;
  for (const uint32_t n : bandDrops) drops += n;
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

bool CInOutMatting::ExpandByHubs() { return SpreadByHubs() && SettleEstimates(); }

bool CInOutMatting::SpreadByHubs() {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  const uint32_t w = pSrc->m_nWidth, h = pSrc->m_nHeight;
  CPixel8* fore = m_ForeColor.m_pBuffer;
  CPixel8* back = m_BackColor.m_pBuffer;
  // A pixel reads and marks only its own colour word's flags, so the words are spread
  // independently of one another: each group of words takes its pixels in row order, as one
  // scan of the photo would, from lists that bands of rows gather.
  constexpr uint32_t GROUPS = 64;
  auto groupOf = [](uint16_t word) { return (uint32_t(word) * 2654435761u) >> 26; };
  const int bandRows = GatherBandRows(h);
  std::vector<std::vector<std::vector<uint32_t>>> lists((h + uint32_t(bandRows) - 1) / uint32_t(bandRows));
  const bool gathered = RunRowBands(w, h, [&](int first, int last) {
    std::vector<std::vector<uint32_t>>& band = lists[size_t(first / bandRows)];
    band.resize(GROUPS);
    for (uint32_t i = uint32_t(first) * w, end = uint32_t(last) * w; i < end; ++i)
      if (m_Status.m_pBuffer[i] == MATTE_UNKNOWN) band[groupOf(CWordColor::PixelToWord(pSrc->m_pBuffer[i]))].push_back(i);
    return true;
  }, bandRows);
  if (!gathered) return false;
  return RunRowBands(GROUPS, GROUPS, [&](int first, int last) {
    for (int group = first; group < last; ++group) {
      // The flags a pass adds let the second pass carry a colour further from where it was seen.
      for (int pass = 0; pass < 2; ++pass)
        for (const std::vector<std::vector<uint32_t>>& band : lists)
          for (const uint32_t i : band[size_t(group)]) {
            if (fore[i].a != 0 && back[i].a != 0) continue;
            const uint16_t word = CWordColor::PixelToWord(pSrc->m_pBuffer[i]);
            int r0, r1, c0, c1;
            HubsAround(int(i % w), int(i / w), r0, r1, c0, c1);
            uint8_t* flags[4] = {&m_Hubs[r0][c0].m_pFlags[word], &m_Hubs[r0][c1].m_pFlags[word],
                                 &m_Hubs[r1][c0].m_pFlags[word], &m_Hubs[r1][c1].m_pFlags[word]};
            const uint8_t seen = *flags[0] | *flags[1] | *flags[2] | *flags[3];
            const uint8_t known = seen & (CColorHub::KEEP | CColorHub::DROP);
            if (known == 0) continue;
            const CPixel8 colour = ToSRGB8(pSrc->m_pBuffer[i]);
            if (known & CColorHub::KEEP) fore[i] = colour;
            if (known & CColorHub::DROP) back[i] = colour;
            // Written only where it changes: the neighbouring words belong to other groups.
            for (uint8_t* flag : flags)
              if ((*flag & known) != known) *flag |= known;
          }
    }
    return true;
  }, 1);
}

bool CInOutMatting::SettleEstimates() {
  const CTarnholtImage16* pSrc = m_pSrcImage;
  const int w = int(pSrc->m_nWidth), h = int(pSrc->m_nHeight);
  CPixel8* fore = m_ForeColor.m_pBuffer;
  CPixel8* back = m_BackColor.m_pBuffer;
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
  const int w = int(pImage->m_nWidth), h = int(pImage->m_nHeight);
  const uint8_t* status = m_Status.m_pBuffer;
  CPixel8* px = pImage->m_pBuffer;

  // Coarse steps fill wide holes cheaply; finer ones see what the coarser filled. A step reads
  // only what the coarser ones left: its own fills wait in its bands' lists until all its bands
  // are done, so its rows go by bands and need no copy of the picture.
  const int bandRows = MatteBandRows(uint32_t(h));
  std::vector<std::vector<std::pair<uint32_t, CPixel8>>> fills(size_t((h + bandRows - 1) / bandRows));
  for (int t = 32; t >= 1; t /= 2) {
    const int e = 2 * t, side = 2 * e + 1;
    const double k = std::trunc(2 * t * 1.414) + 1;
    // The weight of a neighbour by its offset, the same for every pixel.
    std::vector<uint32_t> weights(size_t(side) * size_t(side));
    for (int dy = -e; dy <= e; ++dy)
      for (int dx = -e; dx <= e; ++dx) {
        const double d = std::sqrt(double(dx * dx + dy * dy));
        weights[size_t(dy + e) * size_t(side) + size_t(dx + e)] = uint32_t(std::trunc(k / (d + 0.2) + 0.5));
      }
    const bool stepped = RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int last) {
      std::vector<std::pair<uint32_t, CPixel8>>& own = fills[size_t(first / bandRows)];
      for (int y = (first + t - 1) / t * t; y < last; y += t) {
        for (int x = 0; x < w; x += t) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          if (px[i].a != 0 || status[i] != MATTE_UNKNOWN) continue;
          uint32_t g = 0, r = 0, gr = 0, b = 0;
          for (int yy = std::max(0, y - e); yy <= std::min(h, y + e + 1) - 1; ++yy) {
            // The row of weights, centred on the pixel's column.
            const uint32_t* weight = weights.data() + size_t(yy - y + e) * size_t(side) + size_t(e);
            const CPixel8* row = px + size_t(yy) * size_t(w);
            for (int xx = std::max(0, x - e); xx <= std::min(w, x + e + 1) - 1; ++xx) {
              const CPixel8 c = row[xx];
              if (c.a == 0) continue;
              const uint32_t g1 = weight[xx - x];
              g += g1;
              r += g1 * c.r;
              gr += g1 * c.g;
              b += g1 * c.b;
            }
          }
          if (g > 8) own.emplace_back(uint32_t(i), CPixel8(uint8_t(r / g), uint8_t(gr / g), uint8_t(b / g), 255));
        }
      }
      return true;
    }, bandRows);
    if (!stepped) return false;
    const bool applied = RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int) {
      std::vector<std::pair<uint32_t, CPixel8>>& own = fills[size_t(first / bandRows)];
      for (const auto& [i, colour] : own) px[i] = colour;
      own.clear();
      return true;
    }, bandRows);
    if (!applied) return false;
  }

  // What is left grows in from its filled neighbours, ring by ring.
  auto filledAt = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && px[size_t(y) * size_t(w) + size_t(x)].a != 0; };
  const std::function<bool(int, int, std::vector<uint32_t>&)> border = [&](int first, int last, std::vector<uint32_t>& list) {
    for (int y = first; y < last; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        if (status[i] == MATTE_UNKNOWN && px[i].a == 0 &&
            (filledAt(x - 1, y) || filledAt(x + 1, y) || filledAt(x, y - 1) || filledAt(x, y + 1)))
          list.push_back(uint32_t(i));
      }
    return true;
  };
  std::vector<uint32_t> ring;
  if (!GatherRowBands(uint32_t(w), uint32_t(h), border, ring)) return false;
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
  CTarnholtImage16* pSrc = m_pSrcImage;
  // Every pixel's confidence is written below.
  if (!m_Confidence.Create(pSrc->m_nWidth, pSrc->m_nHeight)) return false;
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
  if (!RunRowBands(pDst, [&](int first, int last) {
        for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i) alpha.m_pBuffer[i] = uint8_t(pDst->m_pBuffer[i].a >> 8);
        return true;
      }, MatteBandRows(h))) {
    return false;
  }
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
