/*
 * Turns a request into a resized, softened and coefficient-shrunk picture, test-encodes it in
 * memory and writes the chosen encoding as a JPEG file. DoAlgorithm clamps its own copy of the
 * request in m_param, and the steps then work on the image behind m_param.m_pDst. CheckSize must
 * fill that image before Blur and DynamicQuant edit it in place. TestJpegSave replaces it with a
 * decoded result, so a copy taken just before feeds the later encodings. The decisions travel to
 * FinalSave in m_rgQTable, m_bStdTable and m_nFoundQuality.
 */
#include "JpegOptimize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "ImageCodec.h"
#include "ImageSize.h"
#include "JpegDct.h"
#include "PatternProcess.h"

namespace {

constexpr int kSRGB = 1;
constexpr int kDpi = 72;

// The resampler's detail for a reduction to `ratio` of the source width: more of it the
// stronger the reduction, up to a strong one where area averaging takes over.
int DetailForRatio(double ratio) {
  // The two branches meet at 0.5, where the formula also gives 5 + 25 = 30. A ratio of 0.75 gives
  // 17.5, cut to 17.
  if (ratio < 0.5) return 30;
  return std::clamp(int(5 + 50 * (1 - ratio)), 0, 100);
}

int64_t TargetBytes(int32_t nTargetKB) { return int64_t(nTargetKB) * 1024; }

}  // namespace

CJpegOptimize::JPEG_OPTIMIZE_PARAM::JPEG_OPTIMIZE_PARAM() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  m_nHead = 2;
}

CJpegOptimize::JPEG_OPTIMIZE_PARAM CJpegOptimize::JPEG_OPTIMIZE_PARAM::StoredCopy() const {
  JPEG_OPTIMIZE_PARAM stored = *this;
  stored.m_pSrc = stored.m_pDst = stored.m_pOrg = nullptr;
  return stored;
}

void CJpegOptimize::JPEG_OPTIMIZE_PARAM::Clamp() {
  if (m_nQuality != 0) m_nQuality = std::clamp(m_nQuality, 1, 100);
  m_nHighColor = std::min<uint8_t>(m_nHighColor, CHROMA_AUTO);
  m_nBlur = std::clamp(m_nBlur, 0, 100);
  if (m_nResizeType > RESIZE_PIXELS) m_nResizeType = RESIZE_NONE;
  // A side of 0 pixels cannot be made; the pixel count has its own floor.
  if (m_nResizeType != RESIZE_PIXELS) m_nResizeValue = std::max<uint32_t>(m_nResizeValue, 1);
  if (m_nSizePolicy > POLICY_QUALITY) m_nSizePolicy = POLICY_NONE;
  m_szSavePath[std::size(m_szSavePath) - 1] = 0;
}

CJpegOptimize::CJpegOptimize() {
  std::copy(std::begin(std_luminance_quant_tbl), std::end(std_luminance_quant_tbl), m_rgQTable);
}

bool CJpegOptimize::DoAlgorithm() {
  if (!m_pParam) return false;
  // memcpy must not be given overlapping ranges, so the copy is skipped when the request already
  // is m_param.
  if (m_pParam != &m_param) std::memcpy(static_cast<void*>(&m_param), m_pParam, sizeof m_param);
  m_param.Clamp();
  m_nFoundQuality = 0;
  m_nEncodings = 0;
  const CTarnholtImage8* pSrc = m_param.m_pSrc;
  CTarnholtImage8* pWork = m_param.m_pDst;
  // The source must stay intact: CheckSize reads it while filling the destination, and
  // ImageSizeControl reads it again for its smaller pictures.
  if (!pSrc || !pSrc->m_pBuffer || !pWork || pWork == pSrc) return false;
  if (m_param.m_nSizePolicy != POLICY_NONE && m_param.m_nTargetKB < 1) return false;

  if (!CheckSize()) return false;
  // Automatic is settled here to 1 or 0, because CodecQuality only tests for non-zero and would
  // take a remaining 2 as full chroma.
  if (m_param.m_nHighColor == CHROMA_AUTO) m_param.m_nHighColor = NeedHighQualityColor(pSrc) ? 1 : 0;
  SetProgress(10);
  if (!Blur()) return false;
  SetProgress(20);
  if (AssertAbort()) return false;
  if (m_param.m_bOptMore || m_param.m_bAdpQTable) {
    pWork->ToYUV();
    DynamicQuant();
    pWork->ToRGB();
  }
  SetProgress(60);
  if (AssertAbort()) return false;
  if (!(m_param.m_nFlags & (FLAG_SAVE | FLAG_TEST))) {
    SetProgress(100);
    return true;
  }

  // The file is made from this copy; the working image is about to hold decoded test results.
  CTarnholtImage8 encode;
  if (!encode.DuplicateFrom(pWork) || !TestJpegSave()) return false;
  if (m_param.m_nSizePolicy != POLICY_NONE && m_nFileSize > TargetBytes(m_param.m_nTargetKB)) {
    const bool found =
        m_param.m_nSizePolicy == POLICY_QUALITY ? QualiySizeControl(&encode) : ImageSizeControl(&encode);
    if (!found) return false;
  }
  if (!FinalSave(&encode)) return false;
  SetProgress(100);
  return true;
}

bool CJpegOptimize::NeedHighQualityColor(const CTarnholtImage8* pImage) {
  if (!pImage || !pImage->m_pBuffer) return false;
  const int w = int(pImage->m_nWidth), h = int(pImage->m_nHeight);
  if (w < 4 || h < 4) return true;
  // Three rows at a time in YUV: rows y, y + 1 and y + 2 for each even y.
  CTarnholtImage8 strip;
  if (!strip.Create(uint32_t(w), 3)) return false;
  int64_t count = 0;
  for (int y = 0; y < h - 2; y += 2) {
    // One copy takes three rows, which relies on the rows of the image following each other
    // without gaps; y < h - 2 keeps row y + 2 inside.
    std::memcpy(strip.m_pBuffer, pImage->GetBuffer(0, uint32_t(y)), size_t(w) * 3 * sizeof(CPixel8));
    strip.ToYUV();
    const uint8_t* row0 = reinterpret_cast<const uint8_t*>(strip.GetBuffer(0, 0));
    const uint8_t* row1 = reinterpret_cast<const uint8_t*>(strip.GetBuffer(0, 1));
    const uint8_t* row2 = reinterpret_cast<const uint8_t*>(strip.GetBuffer(0, 2));
    for (int x = 0; x < w - 2; x += 2) {
      int deviation = 0;
      for (int c = 0; c < 2; ++c) {  // byte 0 is V, byte 1 U
        const int at = 4 * x + c;
        // Compares the middle of three neighbours with the mean of the outer two; + 4 and + 8 are
        // one and two pixels on. A ramp of 100, 110, 120 gives 0, while 100, 160, 100 gives 60 and
        // counts.
        deviation = std::max(deviation, std::abs((row0[at] + row0[at + 8]) / 2 - row0[at + 4]));
        deviation = std::max(deviation, std::abs((row0[at] + row2[at]) / 2 - row1[at]));
      }
      if (deviation > 20) ++count;
    }
  }
  // The threshold grows with the area, and the 10 keeps a few stray pixels from deciding for a
  // small picture: 2000 x 1000 needs more than 1010 hits.
  return count > int64_t(w) * h / 2000 + 10;
}

bool CJpegOptimize::ResampleInto(CTarnholtImage16* pSource16, CTarnholtImage8* pOut, int w, int h) {
  CImageSize resizer;
  resizer.m_param.nDetail = 75;
  resizer.m_param.nSharpen = DetailForRatio(double(w) / pSource16->m_nWidth);
  CTarnholtImage16 resized;
  return resizer.AdvancedResize(pSource16, &resized, w, h) && resized.To8BitWithDither(pOut, kSRGB);
}

bool CJpegOptimize::CheckSize() {
  const CTarnholtImage8* pSrc = m_param.m_pSrc;
  CTarnholtImage8* pWork = m_param.m_pDst;
  if (!pSrc || !pSrc->m_pBuffer || !pWork) return false;
  const int64_t sw = pSrc->m_nWidth, sh = pSrc->m_nHeight;
  const int64_t limit = m_param.m_nResizeValue;
  int64_t w = sw, h = sh;
  switch (m_param.m_nResizeType) {
    case RESIZE_WIDTH:
      // The height comes first, while w still holds the old width: 4000 x 3000 at limit 1000 gives
      // 1000 * 3000 / 4000 = 750, and only then w becomes 1000.
      if (w > limit) h = limit * h / w, w = limit;
      break;
    case RESIZE_HEIGHT:
      if (h > limit) w = limit * w / h, h = limit;
      break;
    case RESIZE_LONG_SIDE:
      if (std::max(w, h) > limit) {
        if (w > h)
          h = limit * h / w, w = limit;
        else
          w = limit * w / h, h = limit;
      }
      break;
    case RESIZE_PIXELS:
      if (w * h > limit) {
        // The square root spreads the reduction over both sides: 4000 x 3000 with a budget of
        // 3000000 gives 0.5 and so 2000 x 1500.
        const double s = std::sqrt(double(limit) / double(w * h));
        // A pixel budget never makes a picture smaller than 10 x 10.
        w = std::max<int64_t>(int64_t(double(w) * s), 10);
        h = std::max<int64_t>(int64_t(double(h) * s), 10);
      }
      break;
    default:
      break;
  }
  // A very flat picture keeps at least one row or column.
  w = std::max<int64_t>(w, 1);
  h = std::max<int64_t>(h, 1);
  if (w == sw && h == sh) return pWork->DuplicateFrom(pSrc);
  CTarnholtImage16 source16;
  return source16.From8Bit(pSrc, kSRGB) && ResampleInto(&source16, pWork, int(w), int(h));
}

bool CJpegOptimize::Blur() {
  const int b = m_param.m_nBlur;
  if (b == 0) return true;
  CTarnholtImage8* pWork = m_param.m_pDst;
  CTarnholtImage8 blurred;
  if (!pWork || !pWork->m_pBuffer || !blurred.Create(pWork->m_nWidth, pWork->m_nHeight)) return false;
  int kernel[25] = {1, 2, 2, 2, 1, 2, 4, 4, 4, 2, 2, 4, 8, 4, 2, 2, 4, 4, 4, 2, 1, 2, 2, 2, 1};
  CPatternProcess pattern;
  pattern.SetPattern(kernel, 68, 5, 5, 2, 2);
  pattern.Apply(pWork, &blurred, 0, -1);
  const int w = int(pWork->m_nWidth), h = int(pWork->m_nHeight);
  for (int y = 1; y < h - 1; ++y) {
    CPixel8* row = pWork->GetBuffer(0, uint32_t(y));
    const CPixel8* soft = blurred.GetBuffer(0, uint32_t(y));
    for (int x = 1; x < w - 1; ++x) {
      // The two weights add up to 100, so the mix stays within 0..255: with b = 30, levels 200 and
      // 100 give 170.
      row[x].b = uint8_t((row[x].b * (100 - b) + soft[x].b * b) / 100);
      row[x].g = uint8_t((row[x].g * (100 - b) + soft[x].g * b) / 100);
      row[x].r = uint8_t((row[x].r * (100 - b) + soft[x].r * b) / 100);
    }
  }
  return true;
}

void CJpegOptimize::GetBlock(int x, int y, int* pY, int* pU, int* pV) {
  const CTarnholtImage8* pWork = m_param.m_pDst;
  for (int r = 0; r < 8; ++r) {
    // x + 7 and y + 7 must lie inside the image; DynamicQuant asks for whole blocks only. Byte 3
    // is left alone here and in PutBlock, so alpha survives.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pWork->GetBuffer(uint32_t(x), uint32_t(y + r)));
    for (int c = 0; c < 8; ++c, p += 4) {
      pY[8 * r + c] = p[2];
      pU[8 * r + c] = p[1];
      pV[8 * r + c] = p[0];
    }
  }
}

void CJpegOptimize::PutBlock(int x, int y, const int* pY, const int* pU, const int* pV) {
  CTarnholtImage8* pWork = m_param.m_pDst;
  for (int r = 0; r < 8; ++r) {
    uint8_t* p = reinterpret_cast<uint8_t*>(pWork->GetBuffer(uint32_t(x), uint32_t(y + r)));
    for (int c = 0; c < 8; ++c, p += 4) {
      // idct does not clamp, and without the limit here a level of 260 would wrap to 4.
      p[2] = uint8_t(std::clamp(pY[8 * r + c], 0, 255));
      p[1] = uint8_t(std::clamp(pU[8 * r + c], 0, 255));
      p[0] = uint8_t(std::clamp(pV[8 * r + c], 0, 255));
    }
  }
}

void CJpegOptimize::QuantBlock(int16_t* pCoef) {
  const double m = pCoef[0] / 8;
  // m is the mean level of the block. The cube below keeps b near 0 around mid-grey: means of 192
  // and 0 both give 0.5 and then 0.125, while 128 gives 0.
  double b = m > 128 ? (m - 128) / 128 : (128 - m) / 256;
  b = b * b * b;
  for (int i = 1; i < 64; ++i) {
    // The reduction grows with the zigzag index and stops at 0, so no term changes sign. With b =
    // 0.125 and i = 16 it is 2: 5 becomes 3, -5 becomes -3 and 1 becomes 0.
    const int t = std::max(std::abs(int(pCoef[i])) - int(4 * std::sqrt(double(i)) * b), 0);
    pCoef[i] = int16_t(pCoef[i] > 0 ? t : -t);
  }
}

void CJpegOptimize::DynamicQuant() {
  CTarnholtImage8* pWork = m_param.m_pDst;
  const int bw = pWork ? int(pWork->m_nWidth) / 8 : 0, bh = pWork ? int(pWork->m_nHeight) / 8 : 0;
  // Without a full block there is nothing to measure: the standard table stands.
  if (bw == 0 || bh == 0) {
    std::copy(std::begin(std_luminance_quant_tbl), std::end(std_luminance_quant_tbl), m_rgQTable);
    return;
  }
  uint32_t sum[64] = {};
  int Y[64], U[64], V[64];
  int16_t coef[64];
  for (int i = 0; i < bh; ++i) {
    for (int j = 0; j < bw; ++j) {
      GetBlock(8 * j, 8 * i, Y, U, V);
      CDct(Y, coef, 8);
      if (m_param.m_bOptMore) {
        QuantBlock(coef);
        idct(coef, Y, 8);
        PutBlock(8 * j, 8 * i, Y, U, V);
      }
      // Summed after any shrinking, so the averages describe the shrunk blocks. Entry 0 stays 0,
      // which keeps the DC term out of the maximum in GetOptQTable.
      for (int k = 1; k < 64; ++k) sum[k] += uint32_t(std::abs(int(coef[k])));
    }
    SetProgress(20 + i * 20 / bh);
  }
  SetProgress(40);
  uint16_t average[64];
  const uint32_t blocks = uint32_t(bw) * uint32_t(bh);
  // The division truncates: a sum of 900 over 1000 blocks averages 0, and GetOptQTable then counts
  // the frequency as absent.
  for (int k = 0; k < 64; ++k) average[k] = uint16_t(sum[k] / blocks);
  GetOptQTable(average);
}

void CJpegOptimize::GetOptQTable(const uint16_t* pAverage) {
  const uint32_t most = *std::max_element(pAverage, pAverage + 64);
  int natural[64];
  for (int j = 0; j < 64; ++j) natural[ZIGZAG[j]] = j;
  for (int i = 0; i < 64; ++i) {
    const uint32_t standard = std_luminance_quant_tbl[i];
    // Entry 0 has to leave here, because its distance d is 0 and would divide by zero below.
    if (i == 0 || !m_param.m_bAdpQTable) {
      m_rgQTable[i] = standard;
      continue;
    }
    // A frequency no block carries costs nothing to quantise coarsely.
    if (pAverage[i] == 0) {
      m_rgQTable[i] = 255;
      continue;
    }
    const int u = natural[i] % 8, v = natural[i] / 8;
    const double d = std::sqrt(double(u * u + v * v));
    // With standard 16, most 40, average 10 and d = 2 the entry is 640 / 20 = 32. It cannot round
    // to 0: the smallest standard entry is 10, d stays below 9.9 and most is at least the average.
    const double x = std::min(double(standard * most) / (d * pAverage[i]), 255.0);
    m_rgQTable[i] = uint32_t(std::floor(x + 0.5));
  }
}

int CJpegOptimize::CodecQuality(int nQuality) const {
  return m_param.m_nHighColor && nQuality != 0 ? nQuality + 100 : nQuality;
}

uint32_t CJpegOptimize::TestSave(const CTarnholtImage8* pSrc, CTarnholtImage8* pDst, int nQuality, bool bOptTable,
                                 bool bDecode) {
  CImageCodec codec;
  if (bOptTable) codec.SetQTable(m_rgQTable);
  unsigned char* buffer = nullptr;
  unsigned int length = 0;
  ++m_nEncodings;
  if (!codec.SaveJpegFileMem(&buffer, &length, pSrc, CodecQuality(nQuality))) return 0;
  // Decoding has to finish before the buffer is freed; when it fails, the result is 0 as for a
  // failed encoding.
  const bool decoded = !bDecode || (pDst && CImageCodec::DecodeJpegMem(buffer, length, pDst));
  std::free(buffer);
  return decoded ? length : 0;
}

bool CJpegOptimize::TestJpegSave() {
  CTarnholtImage8* pWork = m_param.m_pDst;
  const int q = m_param.m_nQuality;
  CTarnholtImage8 standard;
  m_nFileSize = TestSave(pWork, &standard, q, false, true);
  if (m_nFileSize == 0) return false;
  if (m_param.m_bAdpQTable) {
    if (AssertAbort()) return false;
    CTarnholtImage8 optimised;
    const uint32_t size = TestSave(pWork, &optimised, q, true, true);
    if (size == 0) return false;
    // A tie keeps the standard table.
    m_bStdTable = size < m_nFileSize ? 0 : 1;
    if (!m_bStdTable) {
      m_nFileSize = size;
      pWork->Swap(optimised);
      return true;
    }
  }
  pWork->Swap(standard);
  return true;
}

bool CJpegOptimize::QualiySizeControl(CTarnholtImage8* pEncode) {
  const int64_t target = TargetBytes(m_param.m_nTargetKB);
  const bool optTable = UseOptTable();
  // The requested quality did not fit, so it bounds the search; 0 is the codec's 100.
  int hi = m_param.m_nQuality == 0 ? 100 : m_param.m_nQuality;
  // hi stays at a quality that does not fit, lo at 0 or at one that fits. If 60 is the largest
  // that fits below a requested 90, the loop tries 45, 67, 56, 61, 58, 59 and 60. If none fits, hi
  // falls to 0 and quality 1 is used, even over the target.
  int lo = 0, best = 1;
  CTarnholtImage8 scratch;
  for (;;) {
    const int mid = (hi + lo) / 2;
    // Candidate 0 would reach the codec as 100: too large without trying it.
    const uint32_t size = mid == 0 ? 0 : TestSave(pEncode, &scratch, mid, optTable, false);
    if (mid != 0 && size == 0) return false;
    if (mid == 0 || size > target) {
      hi = mid;
      if (hi < 1) break;
    } else {
      best = std::max(best, mid);
      if (mid >= hi - 1) break;
      lo = mid;
    }
    SetProgress(80 + (100 - (hi - lo)) / 5);
  }
  // The search skipped decoding, so the winner is encoded once more to fill scratch with the
  // picture for m_pDst.
  m_nFileSize = TestSave(pEncode, &scratch, best, optTable, true);
  if (m_nFileSize == 0) return false;
  m_param.m_pDst->Swap(scratch);
  m_nFoundQuality = best;
  SetProgress(100);
  return true;
}

bool CJpegOptimize::ImageSizeControl(CTarnholtImage8* pEncode) {
  const double target90 = std::floor(double(TargetBytes(m_param.m_nTargetKB)) * 0.9);
  CTarnholtImage8* pWork = m_param.m_pDst;
  CTarnholtImage16 source16;
  if (!source16.From8Bit(m_param.m_pSrc, kSRGB)) return false;
  do {
    // The file size is taken to follow the pixel count, so the side factor is a square root: a
    // file four times target90 gives 0.5. The cap of 0.9 forces a real step down when the size is
    // only just over.
    const double f = std::min(std::sqrt(target90 / m_nFileSize), 0.9);
    // The size shrinks from the last candidate, held by pWork, but the pixels are resampled from
    // the source, so losses do not add up over the rounds.
    const int w = std::max(int(std::floor(pWork->m_nWidth * f + 0.5)), 1);
    const int h = std::max(int(std::floor(pWork->m_nHeight * f + 0.5)), 1);
    // Rounding holds very small pictures at their size: the smallest candidate is written.
    if (uint32_t(w) == pWork->m_nWidth && uint32_t(h) == pWork->m_nHeight) break;
    if (!ResampleInto(&source16, pEncode, w, h)) return false;
    m_nFileSize = TestSave(pEncode, pWork, m_param.m_nQuality, false, true);
  } while (m_nFileSize >= target90);
  // The smaller pictures were tested with the standard table, so FinalSave has to use it as well.
  m_bStdTable = 1;
  SetProgress(100);
  return true;
}

bool CJpegOptimize::FinalSave(const CTarnholtImage8* pEncode) {
  if ((m_param.m_nFlags & FLAG_TEST) || !(m_param.m_nFlags & FLAG_SAVE) || m_param.m_szSavePath[0] == 0) return true;
  const int q = m_nFoundQuality > 0 ? m_nFoundQuality : m_param.m_nQuality;
  CImageCodec codec;
  if (UseOptTable()) codec.SetQTable(m_rgQTable);
  ++m_nEncodings;
  return codec.SaveJpegFile(m_param.m_szSavePath, pEncode, CodecQuality(q), kDpi);
}
