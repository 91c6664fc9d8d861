#include "NoiseReductionNLM.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ImageSize.h"
#include "RowBands.h"
#include "StoredRecord.h"
#include "TarnholtAssert.h"
#include "WindowMean.h"

namespace {
constexpr float FAR_DISTANCE = 1e10f;  // the smallest distance before any was found
// Candidates whose window mean lies this far from the block's are no match at all; they weigh
// nothing, so that a flat area next to a very different one is never pulled towards it.
constexpr int MEAN_GATE = 2048;
constexpr float REJECTED = std::numeric_limits<float>::infinity();
constexpr float WEIGHT_SCALE = 100000.0f;  // squared 16-bit differences
constexpr int MAX_BLOCK = 4;
constexpr int MAX_SEARCH = 17;
constexpr int NOISE_BLOCK = 16;
constexpr int NEUTRAL = 32768;
constexpr int NEUTRAL_BAND = 2000;  // chroma this near neutral is compared with neutral itself
constexpr int UV_ROWS_PER_REPORT = 300;

struct CANDIDATE {
  int dx, dy;
  float fDistance;
};
}  // namespace

CNoiseReductionNLM::_PARAM_ CNoiseReductionNLM::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding0 = 0;
  stored.nPadding1 = 0;
  return stored;
}

CNoiseReductionNLM::CNoiseReductionNLM() {
  // Every band writes whole pixels, alpha included, from the destination itself.
  m_bBandsWriteAlpha = true;
}

CNoiseReductionNLM::~CNoiseReductionNLM() = default;

CNoiseReductionNLM::_PARAM_ CNoiseReductionNLM::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  param.nPadding0 = 0;
  param.nPadding1 = 0;
  param.m_nAmount = std::clamp(param.m_nAmount, 1, 100);
  param.m_bCleanColor = param.m_bCleanColor != 0;
  param.m_bColorOnly = param.m_bColorOnly != 0;
  return param;
}

CNoiseReductionNLM::SIZES CNoiseReductionNLM::SizesFor(int64_t nLongSide, int nAmount) {
  nAmount = std::clamp(nAmount, 1, 100);
  const int block = int(std::clamp<int64_t>(nLongSide / 1000, 2, MAX_BLOCK));
  // Larger blocks take a smaller margin, so that a patch is never wider than the eight lanes
  // of the vector distance.
  const int margin = std::max(1, std::min(nAmount / 40 + 1, 3) - (block - 1) / 2);
  const int search = std::min(nAmount / 15 + 6, MAX_SEARCH);
  return {block, margin, search};
}

bool CNoiseReductionNLM::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  CTarnholtImage16* src = m_pSrcImage;
  CTarnholtImage16* dst = m_pDstImage;
  if (!src || !src->m_pBuffer || !dst) return false;
  // The plane comes from the source before the destination turns YUV: they may be one image.
  GetNoiseLevel(src);
  // The copy and the conversions go pixel by pixel, in bands of rows on the helper pool. The
  // rows in YUV are marked, so that whatever a band run dropped on an abort, every row that
  // went to YUV comes back to RGB.
  std::vector<uint8_t> inYUV(src->m_nHeight, 0);
  const auto convertRow = [&](int y, bool bToYUV) {
    CTarnholtImage16 row;  // the row as an image of its own, for the whole-image conversions
    PointAt(row, dst->GetBuffer(0, uint32_t(y)), dst->m_nWidth, 1);
    if (bToYUV) {
      if (dst != src) std::memcpy(static_cast<void*>(row.m_pBuffer), src->GetBuffer(0, uint32_t(y)), row.m_nBufferSize);
      row.ToYUV();
    } else {
      row.ToRGB();
    }
    inYUV[size_t(y)] = bToYUV;
  };
  const auto toRGB = [&] {
    RunRowBands(src, [&](int first, int last) {
      for (int y = first; y < last; ++y)
        if (inYUV[size_t(y)]) convertRow(y, false);
      return true;
    });
    for (int y = 0; y < int(src->m_nHeight); ++y)
      if (inYUV[size_t(y)]) convertRow(y, false);
  };
  if (!m_YPlane.m_pBuffer || (dst != src && !dst->Create(src->m_nWidth, src->m_nHeight))) {
    m_YPlane.Free();
    return false;
  }
  const bool converted = RunRowBands(src, [&](int first, int last) {
    for (int y = first; y < last; ++y) convertRow(y, true);
    return true;
  });
  SetProgress(5);
  const bool ok = converted && Filter();
  m_YPlane.Free();
  toRGB();
  if (ok) SetProgress(100);
  return ok;
}

bool CNoiseReductionNLM::Filter() {
  CTarnholtImage16* dst = m_pDstImage;
  if (!m_Param.m_bColorOnly) {
    const SIZES sizes = SizesFor(std::max(dst->m_nWidth, dst->m_nHeight), m_Param.m_nAmount);
    m_nBlockSize = sizes.nBlock;
    m_nPatchMargin = sizes.nMargin;
    m_nSearchRadius = sizes.nSearch;
    if (!GetImageAverageMap(dst, 2, &m_chMean, 2 * m_nPatchMargin + m_nBlockSize)) return false;
    // Bands of whole block rows keep every block on one image-wide grid, so one band and many
    // give the same picture.
    TempModifyProgressRange(5, 70);
    const bool ran = SplitToTasks(0, 0, m_nBlockSize) && ProcessAllTasks();
    RecoverPreviousProg();
    if (!ran) return false;
  }
  SetProgress(70);
  m_YPlane.Free();
  if (AssertAbort()) return false;
  if ((m_Param.m_bCleanColor || m_Param.m_bColorOnly) && !SmartUVClean()) return false;
  return !AssertAbort();
}

bool CNoiseReductionNLM::DoProcess(ALGORITHM_TASK* pTask) {
  if (AssertAbort()) return true;
  const int w = int(m_pDstImage->m_nWidth);
  const int h = int(m_pDstImage->m_nHeight);
  const int block = m_nBlockSize, margin = m_nPatchMargin, search = m_nSearchRadius;
  for (int y = pTask->nDstFrom; y < pTask->nDstTo; y += block) {
    for (int x = 0; x < w; x += block) {
      const Rect blockRect(x, y, std::min(x + block, w) - x, std::min(y + block, pTask->nDstTo) - y);
      // The patch is cut at the picture, never at the band.
      const int px = std::max(0, x - margin), py = std::max(0, y - margin);
      const Rect patch(px, py, std::min(x + block + margin, w) - px, std::min(y + block + margin, h) - py);
      // Offsets run from -s to s - 1, and a candidate patch keeps clear of the last two columns
      // and rows: a block whose patch reaches them is averaged from positions further in only.
      const int cx0 = std::max(0, px - search), cy0 = std::max(0, py - search);
      const int cx1 = std::min(px + search, w - patch.width - 1);
      const int cy1 = std::min(py + search, h - patch.height - 1);
      ProcessBlock(pTask, blockRect, patch, Rect(cx0, cy0, std::max(0, cx1 - cx0), std::max(0, cy1 - cy0)));
    }
    if (AssertAbort()) break;
  }
  return true;
}

// Flattened: the distance of every candidate is the hot loop, and a call per candidate shows.
[[gnu::flatten]] void CNoiseReductionNLM::ProcessBlock(ALGORITHM_TASK* pTask, const Rect& block, const Rect& patch,
                                                       const Rect& search) {
  const int stride = int(m_YPlane.m_nWidth);
  const int count = patch.width * patch.height;
  const float* own = m_YPlane.GetBuffer(uint32_t(patch.x), uint32_t(patch.y));
  const int ownMean = m_chMean.Get(uint32_t(patch.x), uint32_t(patch.y));
  const bool vector = m_cpu.m_bSSE2;

  std::array<CANDIDATE, 4 * MAX_SEARCH * MAX_SEARCH> candidates;
  size_t n = 0;
  float smallest = FAR_DISTANCE;
  float limit = FAR_DISTANCE;
  for (int cy = search.y; cy < search.y + search.height; ++cy) {
    const uint16_t* means = m_chMean.GetBuffer(0, uint32_t(cy));
    for (int cx = search.x; cx < search.x + search.width; ++cx) {
      const int dx = cx - patch.x, dy = cy - patch.y;
      float distance = 0;
      if (dx != 0 || dy != 0) {
        if (std::abs(int(means[cx]) - ownMean) >= MEAN_GATE) {
          distance = REJECTED;
        } else {
          const float* other = m_YPlane.GetBuffer(uint32_t(cx), uint32_t(cy));
          distance = vector ? PatchDistanceSSE(own, other, patch.width, patch.height, stride)
                            : PatchDistanceScalar(own, other, patch.width, patch.height, stride, limit);
        }
      }
      if (distance > 0 && distance < smallest) {
        smallest = distance;
        limit = 16.0f * float(count) * smallest;
      }
      candidates[n++] = {dx, dy, distance};
    }
  }

  // Patches within 1.6 times the best match weigh 1, worse ones fall off with their distance.
  const float tolerance = 1.6f * smallest;
  float sums[MAX_BLOCK * MAX_BLOCK] = {};
  float weights = 0;
  for (size_t i = 0; i < n; ++i) {
    const CANDIDATE& c = candidates[i];
    if (c.fDistance == REJECTED) continue;
    const float weight = std::exp(-std::max(0.0f, (c.fDistance - tolerance) / WEIGHT_SCALE));
    if (!(weight > 0)) continue;
    weights += weight;
    for (int by = 0; by < block.height; ++by) {
      const float* row = m_YPlane.GetBuffer(uint32_t(block.x + c.dx), uint32_t(block.y + by + c.dy));
      float* sum = sums + by * MAX_BLOCK;
      for (int bx = 0; bx < block.width; ++bx) sum[bx] += weight * row[bx];
    }
  }

  const int first = pTask->nDstFrom;
  for (int by = 0; by < block.height; ++by) {
    const int y = block.y + by;
    const CPixel16* in = m_pDstImage->GetBuffer(uint32_t(block.x), uint32_t(y));
    CPixel16* out = pTask->pDstImage->GetBuffer(uint32_t(block.x), uint32_t(y - first));
    for (int bx = 0; bx < block.width; ++bx) {
      CPixel16 p = in[bx];
      // A block without any candidate (a picture a few pixels across) keeps its Y.
      if (weights > 0) p.r = uint16_t(std::clamp(sums[by * MAX_BLOCK + bx] / weights, 0.0f, 65535.0f));
      out[bx] = p;
    }
  }
}

bool CNoiseReductionNLM::PrepareYChannel(const CTarnholtImage16* image) {
  if (!image || !image->m_pBuffer || !m_YPlane.Create(image->m_nWidth, image->m_nHeight)) {
    m_YPlane.Free();
    return false;
  }
  const CPixel16* in = image->m_pBuffer;
  float* out = m_YPlane.m_pBuffer;
  // The Y that ToYUV writes: the pass replaces Y by means of these values, so a flat coloured
  // area comes back as it was. Pixel by pixel, in bands of rows.
  if (RunRowBands(image, [&](int first, int last) {
        for (size_t i = size_t(first) * image->m_nWidth; i < size_t(last) * image->m_nWidth; ++i)
          out[i] = float((306 * in[i].r + 601 * in[i].g + 117 * in[i].b) >> 10);
        return true;
      }))
    return true;
  m_YPlane.Free();  // an abort left it part made
  return false;
}

double CNoiseReductionNLM::GetNoiseLevel(CTarnholtImage16* image) {
  if (!image) image = m_pSrcImage;
  if (!PrepareYChannel(image)) return 0;
  const int width = int(m_YPlane.m_nWidth), height = int(m_YPlane.m_nHeight);
  const int gw = width / NOISE_BLOCK, gh = height / NOISE_BLOCK;
  if (gw == 0 || gh == 0) return m_dNoiseLevel;
  CChannel16 means;
  if (!means.Create(uint32_t(gw), uint32_t(gh))) return 0;
  // Each block's mean and then its spread are its own sums in their own order: bands of whole
  // block rows on the helper pool give the one pass's values.
  const auto blockRows = [&](const std::function<void(int)>& row) {
    return RunRowBands(
        uint32_t(width), uint32_t(height),
        [&](int first, int last) {
          for (int gy = first / NOISE_BLOCK; gy < std::min((last + NOISE_BLOCK - 1) / NOISE_BLOCK, gh); ++gy) row(gy);
          return true;
        },
        0, NOISE_BLOCK);
  };
  const bool bMeans = blockRows([&](int gy) {
    for (int gx = 0; gx < gw; ++gx) {
      double sum = 0;
      for (int y = 0; y < NOISE_BLOCK; ++y) {
        const float* row = m_YPlane.GetBuffer(uint32_t(gx * NOISE_BLOCK), uint32_t(gy * NOISE_BLOCK + y));
        for (int x = 0; x < NOISE_BLOCK; ++x) sum += row[x];
      }
      means.Set(uint32_t(gx), uint32_t(gy), uint16_t(std::clamp(sum / (NOISE_BLOCK * NOISE_BLOCK), 0.0, 65535.0)));
    }
  });

  // Flat blocks of middling brightness tell the noise; edges, texture and clipped areas do not.
  // Each block weighs e^-penalty, taken relative to the smallest penalty: the ratio of the sums
  // is the same, and a noisy picture, whose every penalty would underflow, still has a level.
  struct BLOCK {
    int64_t nPenalty;
    double dSigma;
  };
  // One list per block row, joined in row order afterwards: the weighted sum below adds the
  // blocks in the one pass's order.
  std::vector<std::vector<BLOCK>> rows(static_cast<size_t>(gh));
  if (!bMeans || !blockRows([&](int gy) {
    std::vector<BLOCK>& blocks = rows[size_t(gy)];
    for (int gx = 0; gx < gw; ++gx) {
      const int x0 = gx * NOISE_BLOCK, y0 = gy * NOISE_BLOCK;
      if (x0 >= width - NOISE_BLOCK || y0 >= height - NOISE_BLOCK) continue;
      const int mean = means.Get(uint32_t(gx), uint32_t(gy));
      int64_t penalty = 0;
      const auto neighbour = [&](int nx, int ny) {
        if (nx >= 0 && ny >= 0 && nx < gw && ny < gh)
          penalty += std::abs(mean - int(means.Get(uint32_t(nx), uint32_t(ny))));
      };
      neighbour(gx - 1, gy);
      neighbour(gx + 1, gy);
      neighbour(gx, gy - 1);
      neighbour(gx, gy + 1);
      penalty += std::max(0, std::abs(mean - NEUTRAL) / 100 - 200);
      double squares = 0;
      for (int y = 0; y < NOISE_BLOCK; ++y) {
        const float* row = m_YPlane.GetBuffer(uint32_t(x0), uint32_t(y0 + y));
        for (int x = 0; x < NOISE_BLOCK; ++x) squares += (double(row[x]) - mean) * (double(row[x]) - mean);
      }
      blocks.push_back({penalty, std::sqrt(squares / (NOISE_BLOCK * NOISE_BLOCK))});
    }
  })) {
    m_YPlane.Free();  // an abort: no level, and the run stops
    return 0;
  }
  int64_t lowest = std::numeric_limits<int64_t>::max();
  for (const std::vector<BLOCK>& blocks : rows)
    for (const BLOCK& b : blocks) lowest = std::min(lowest, b.nPenalty);
  double weighted = 0, weights = 0;
  for (const std::vector<BLOCK>& blocks : rows)
    for (const BLOCK& b : blocks) {
      const double weight = std::exp(-double(b.nPenalty - lowest));
      weighted += b.dSigma * weight;
      weights += weight;
    }
  if (weighted > 0) m_dNoiseLevel = weighted / weights;
  return m_dNoiseLevel;
}

int CNoiseReductionNLM::AmountForLevel(double dLevel) {
  return int(std::min(60.0, std::trunc(20 + 50 * dLevel / 1000)));
}

int CNoiseReductionNLM::AutoGetAmount(CTarnholtImage16* image) {
  const double level = GetNoiseLevel(image);
  m_YPlane.Free();  // a dialog asks once and keeps the object; the plane is rebuilt by a run
  return AmountForLevel(level);
}

bool CNoiseReductionNLM::SmartUVClean() {
  CTarnholtImage16* dst = m_pDstImage;
  const int w = int(dst->m_nWidth), h = int(dst->m_nHeight);
  CTarnholtImage16 half;
  CImageSize resizer;
  // A side of 1 stays 1: a one-pixel strip is cleaned too instead of failing.
  if (!resizer.BicubicResize(dst, &half, std::max(1, w / 2), std::max(1, h / 2), CImageSize::CUBIC_B,
                             CImageSize::CUBIC_C)) {
    return false;
  }
  if (AssertAbort()) return false;
  SetProgress(70);
  if (!m_chY.DuplicateFrom(dst, 2) || !m_chA.DuplicateFrom(dst, 3) || !m_chU.DuplicateFrom(&half, 1) ||
      !m_chV.DuplicateFrom(&half, 0)) {
    return false;
  }
  // A cleaned row reads the untouched chroma copies and Y, never a cleaned row: bands of rows
  // on the helper pool give the one pass's rows.
  if (!RunRowBands(&half, [&](int first, int last) {
        SmartUVClean(&half, first, last);
        return true;
      }) ||
      AssertAbort())
    return false;
  SetProgress(90);
  if (!resizer.FastBilinearResize(&half, dst, w, h)) return false;
  // The round trip resampled Y and alpha too: both come back at full resolution, so a
  // cut-out's edge stays as sharp as it was.
  return RunRowBands(dst, [&](int first, int last) {
    for (size_t i = size_t(first) * dst->m_nWidth; i < size_t(last) * dst->m_nWidth; ++i) {
      dst->m_pBuffer[i].r = m_chY.m_pBuffer[i];
      dst->m_pBuffer[i].a = m_chA.m_pBuffer[i];
    }
    return true;
  });
}

void CNoiseReductionNLM::SmartUVClean(CTarnholtImage16* half, int nFrom, int nTo) {
  const int w = int(half->m_nWidth), h = int(half->m_nHeight);
  const int radius = m_nUVRadius;
  // A band of a split run polls but leaves the progress to the run.
  const bool bReport = nFrom == 0 && nTo == h;
  for (int a = nFrom; a < nTo; ++a) {
    if (a % UV_ROWS_PER_REPORT == 0) {
      if (AssertAbort()) return;
      if (bReport) SetProgress(70 + a * 20 / h);
    }
    CPixel16* row = half->GetBuffer(0, uint32_t(a));
    const int j0 = std::max(0, a - radius), j1 = std::min(a + radius + 1, h);
    for (int i = 0; i < w; ++i) {
      const int y = row[i].r, u = row[i].g, v = row[i].b;
      const int uRef = std::abs(u - NEUTRAL) >= NEUTRAL_BAND ? u : NEUTRAL;
      const int vRef = std::abs(v - NEUTRAL) >= NEUTRAL_BAND ? v : NEUTRAL;
      const int yLimit = y / 20;
      int sumU = u, sumV = v, count = 1;
      const int k0 = std::max(0, i - radius), k1 = std::min(i + radius + 1, w);
      // Every second row and column: at most 9 x 9 samples.
      for (int j = j0; j < j1; j += 2) {
        const CPixel16* near = half->GetBuffer(0, uint32_t(j));
        const uint16_t* nearU = m_chU.GetBuffer(0, uint32_t(j));
        const uint16_t* nearV = m_chV.GetBuffer(0, uint32_t(j));
        for (int k = k0; k < k1; k += 2) {
          if (std::abs(int(near[k].r) - y) < yLimit &&
              std::abs(int(nearU[k]) - uRef) + std::abs(int(nearV[k]) - vRef) < m_nUVThreshold) {
            sumU += nearU[k];
            sumV += nearV[k];
            ++count;
          }
        }
      }
      row[i].g = uint16_t(sumU / count);
      row[i].b = uint16_t(sumV / count);
    }
  }
}

float PatchDistanceScalar(const float* a, const float* b, int width, int height, int stride, float fLimit) {
  float sum = 0;
  for (int y = 0; y < height; ++y, a += stride, b += stride) {
    for (int x = 0; x < width; ++x) {
      const float d = a[x] - b[x];
      sum += d * d;
    }
    if (sum > fLimit) break;
  }
  return sum / float(width * height);
}

float PatchDistanceSSE(const float* a, const float* b, int width, int height, int stride) {
  TARNHOLT_ASSERT(width < 9 && "nBW < 9");
#if defined(__SSE2__)
  if (width > 8) return PatchDistanceScalar(a, b, width, height, stride, REJECTED);
  // Whole four-lane reads: the lanes past the patch's width are read (the plane's spare
  // elements keep that inside the block) and left out of the sum.
  __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
  if (width <= 4) {
    for (int y = 0; y < height; ++y, a += stride, b += stride) {
      const __m128 d = _mm_sub_ps(_mm_loadu_ps(a), _mm_loadu_ps(b));
      low = _mm_add_ps(low, _mm_mul_ps(d, d));
    }
  } else {
    for (int y = 0; y < height; ++y, a += stride, b += stride) {
      const __m128 d0 = _mm_sub_ps(_mm_loadu_ps(a), _mm_loadu_ps(b));
      const __m128 d1 = _mm_sub_ps(_mm_loadu_ps(a + 4), _mm_loadu_ps(b + 4));
      low = _mm_add_ps(low, _mm_mul_ps(d0, d0));
      high = _mm_add_ps(high, _mm_mul_ps(d1, d1));
    }
  }
  alignas(16) float lanes[8];
  _mm_store_ps(lanes, low);
  _mm_store_ps(lanes + 4, high);
  float sum = 0;
  for (int x = 0; x < width; ++x) sum += lanes[x];
  return sum / float(width * height);
#else
  return PatchDistanceScalar(a, b, width, height, stride, REJECTED);
#endif
}

bool GetImageAverageMap(const CTarnholtImage16* image, int channel, CChannel16* out, int n) {
  if (!image || !image->m_pBuffer || !out || channel < 0 || channel > 3 || n < 1) return false;
  const int w = int(image->m_nWidth), h = int(image->m_nHeight);
  if (!out->Create(uint32_t(w), uint32_t(h))) return false;
  const uint16_t* samples = reinterpret_cast<const uint16_t*>(image->m_pBuffer) + channel;
  // Bands of rows on the helper pool, each eight windows tall: a band first adds up the n rows
  // below its top, which then costs an eighth of its own rows.
  return RunRowBands(uint32_t(w), uint32_t(h), [&](int first, int last) {
    return WindowMeans(
        w, h, n, [&](int x, int y) { return samples[(size_t(y) * size_t(w) + size_t(x)) * 4]; },
        [&](int x, int y, uint64_t mean) { *out->GetBuffer(uint32_t(x), uint32_t(y)) = uint16_t(mean); }, first, last);
  }, int(std::min<int64_t>(8 * int64_t(n), h)));
}
