/*
 * Mixes each pixel towards a weighted grey, then looks the result up in per-channel tint tables
 * and blends that in. DoAlgorithm builds the tables with PrepareCurve before it splits the work,
 * because DoProcess only reads them, and drops them after the tasks. ParamFromStored brings the
 * mix weights to the sum of 100 that DoAlgorithm asserts.
 */
#include "ToneMaker.h"

#include <algorithm>

#include "ColorSpace.h"
#include "StoredRecord.h"
#include "TarnholtAssert.h"

void CToneMaker::UniformRGB(int32_t& nRed, int32_t& nGreen, int32_t& nBlue) {
  const int64_t sum = int64_t(nRed) + nGreen + nBlue;
  if (sum == 0) {
    nRed = 31;
    nGreen = 60;
    nBlue = 9;
    return;
  }
  if (sum == 100) return;
  // The sum was taken before red changes, so green still scales by the original total. Blue
  // absorbs what the divisions cut off: 50, 50, 50 becomes 33, 33 and 34.
  nRed = int32_t(nRed * int64_t(100) / sum);
  nGreen = int32_t(nGreen * int64_t(100) / sum);
  nBlue = std::max(100 - nRed - nGreen, 0);
}

CToneMaker::_PARAM_ CToneMaker::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  stored.nPadding0 = 0;
  return stored;
}

CToneMaker::_PARAM_ CToneMaker::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  param.nPadding0 = 0;
  // Clamping comes before UniformRGB, so no negative weight reaches its division: 100, 100, 50
  // sums to 250 and becomes 40, 40, 20.
  for (int32_t* v : {&param.m_nR, &param.m_nG, &param.m_nB, &param.m_nMono, &param.m_nTone})
    *v = std::clamp(*v, 0, 100);
  UniformRGB(param.m_nR, param.m_nG, param.m_nB);
  return param;
}

// Equal limits make an upright edge without dividing by zero: with a == b or c == d no v can pass
// both tests around that slope.
int CToneMaker::GetBrightAlpha(int a, int b, int c, int d, int v) {
  if (v < a) return 0;
  if (v < b) return (v - a) * 256 / (b - a);
  if (v < c) return 256;
  if (v < d) return 256 - (v - c) * 256 / (d - c);
  return 0;
}

int CToneMaker::GetValueChange(int v, double dRatio) {
  const int64_t p = int64_t(v * dRatio);
  if (dRatio < 1) return int(p);
  // k is the level that the ratio lifts to about half of full scale; from there the pull back
  // towards v grows. For ratio 2, k is 16384; at v = 40960 the scaled 81920 and v weigh 128 each,
  // giving 61440.
  const int k = int(65536 / (2 * dRatio));
  if (v < k) return int(p);
  const int64_t w = int64_t(65536 - v) * 256 / (65536 - k);
  return int(std::min<int64_t>((p * w + int64_t(v) * (256 - w)) >> 8, 65535));
}

void CToneMaker::GetZoneWeights(int v, int pWeight[3]) {
  // The limits are sRGB levels 64, 120, 160 and 192 in linear light.
  const int t1 = g_sRGB[64], t2 = g_sRGB[120], t3 = g_sRGB[160], t4 = g_sRGB[192];
  pWeight[0] = GetBrightAlpha(0, 0, t1, t2 + 700, v);
  pWeight[1] = GetBrightAlpha(t1 - 700, t2, t3, t4 + 4000, v);
  pWeight[2] = GetBrightAlpha(t3 - 4000, t4, 65536, 65536, v);
}

bool CToneMaker::PrepareCurve() {
  if (!m_pwCurve.Allocate(3 * uint64_t(CURVE_ENTRIES))) return false;
  const CPixel16 tints[3] = {m_Param.m_clrShadow, m_Param.m_clrMid, m_Param.m_clrHigh};
  double ratio[3][3];  // [zone][red, green, blue]
  for (int z = 0; z < 3; ++z) {
    const int g = tints[z].GetGray2();
    // A black tint has no colour to lend: it tints nothing.
    ratio[z][0] = g ? double(tints[z].r) / g : 1;
    ratio[z][1] = g ? double(tints[z].g) / g : 1;
    ratio[z][2] = g ? double(tints[z].b) / g : 1;
  }
  unsigned short* table[3] = {m_pwCurve.get(), m_pwCurve.get() + CURVE_ENTRIES, m_pwCurve.get() + 2 * CURVE_ENTRIES};
  // Each zone pulls the entry towards the tinted value of the original level v, not of the entry
  // so far, so where zones overlap the later one acts on the earlier one's result.
  for (int v = 0; v < CURVE_ENTRIES; ++v) {
    int weight[3];
    GetZoneWeights(v, weight);
    int entry[3] = {v, v, v};
    for (int z = 0; z < 3; ++z) {
      if (!weight[z]) continue;
      for (int c = 0; c < 3; ++c) {
        // An arithmetic shift: it rounds towards minus infinity.
        entry[c] = uint16_t(entry[c] + ((GetValueChange(v, ratio[z][c]) - entry[c]) * weight[z] >> 8));
      }
    }
    for (int c = 0; c < 3; ++c) table[c][v] = uint16_t(entry[c]);
  }
  return true;
}

CScratch<unsigned short> CToneMaker::GetCurve() { return std::move(m_pwCurve); }

bool CToneMaker::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  if (!m_pSrcImage || !m_pDstImage) return false;
  if (m_Param.m_nMono == 0 && m_Param.m_nTone == 0) return m_pDstImage->DuplicateFrom(m_pSrcImage);
  TARNHOLT_ASSERT(m_Param.m_nR + m_Param.m_nG + m_Param.m_nB == 100);
  if (!PrepareCurve()) return false;
  // DoProcess uses one index for both images of a task, so a destination of another size cannot be
  // kept.
  if (m_pDstImage != m_pSrcImage &&
      (m_pDstImage->m_nWidth != m_pSrcImage->m_nWidth || m_pDstImage->m_nHeight != m_pSrcImage->m_nHeight)) {
    m_pDstImage->Free();
  }
  const bool ok = SplitToTasks(0, 0) && ProcessAllTasks();
  // Reached after a failed run too; the next run builds its tables afresh.
  m_pwCurve = CScratch<unsigned short>();
  return ok;
}

bool CToneMaker::DoProcess(ALGORITHM_TASK* pTask) {
  const CTarnholtImage16* pSrc = pTask->pSrcImage;
  CTarnholtImage16* pDst = pTask->pDstImage;
  const int64_t wR = m_Param.m_nR, wG = m_Param.m_nG, wB = m_Param.m_nB;
  const int64_t mono = m_Param.m_nMono, tone = m_Param.m_nTone;
  const unsigned short* red = m_pwCurve.get();
  const unsigned short* green = red + CURVE_ENTRIES;
  const unsigned short* blue = green + CURVE_ENTRIES;
  // Held to the tables' range: a replayed record's weights must not read outside them.
  const auto mix = [mono](int64_t v, int64_t grey) {
    return size_t(std::clamp<int64_t>((v * (100 - mono) + grey * mono) / 100, 0, 65535));
  };
  const auto tint = [tone](size_t v, unsigned short toned) {
    return uint16_t((int64_t(v) * (100 - tone) + toned * tone) / 100);
  };
  for (uint32_t i = 0; i < pSrc->m_nTotalPixel; ++i) {
    // The pixel is copied before anything is written, so source and destination may share a
    // buffer. The tables are indexed by the mixed level, not the source's: at tone 25, a mixed
    // level of 30000 with table value 34000 gives 31000.
    const CPixel16 s = pSrc->m_pBuffer[i];
    const int64_t grey = (s.r * wR + s.g * wG + s.b * wB) / 100;
    const size_t r = mix(s.r, grey), g = mix(s.g, grey), b = mix(s.b, grey);
    pDst->m_pBuffer[i] = CPixel16(tint(r, red[r]), tint(g, green[g]), tint(b, blue[b]), s.a);
  }
  return true;
}
