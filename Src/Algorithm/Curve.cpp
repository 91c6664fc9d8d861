/*
 * Maps 16-bit pixels through look-up tables and packs those tables for storage. Brightness and
 * contrast build one table per run and apply it directly, while the two curve algorithms check the
 * caller's tables in DoAlgorithm, split the image into tasks and do the pixel work in DoProcess.
 * Their m_pwCurve is only borrowed, so the tables must stay alive and unchanged until the run
 * ends. A stored curve is unpacked into memory that belongs to the decoded step, and only then is
 * the record pointed at it.
 */
#include "Curve.h"

#include <algorithm>
#include <cstring>

#include "ColorSpace.h"
#include "StoredRecord.h"

namespace {
constexpr size_t COMPRESSED_BYTES = COMPRESSED_CURVE_SAMPLES * sizeof(unsigned short);  // 264

// Appends the compressed form of each of nTables consecutive tables.
void AppendCompressed(std::vector<uint8_t>& bytes, const unsigned short* pTables, int nTables) {
  unsigned short samples[COMPRESSED_CURVE_SAMPLES];
  for (int t = 0; t < nTables; ++t) {
    CompressCurve(pTables + size_t(t) * CURVE_ENTRIES, samples);
    const auto* p = reinterpret_cast<const uint8_t*>(samples);
    bytes.insert(bytes.end(), p, p + COMPRESSED_BYTES);
  }
}

// Decompresses nTables stored curves from pBytes (at least nTables * 264 bytes) into tables.
bool DecompressTables(const uint8_t* pBytes, int nTables, CScratch<unsigned short>& tables) {
  if (!tables.Allocate(uint64_t(nTables) * CURVE_ENTRIES)) return false;
  unsigned short samples[COMPRESSED_CURVE_SAMPLES];
  for (int t = 0; t < nTables; ++t) {
    // The stored bytes need not be aligned for 16-bit reads.
    std::memcpy(samples, pBytes + size_t(t) * COMPRESSED_BYTES, COMPRESSED_BYTES);
    DecompressCurve(tables.get() + size_t(t) * CURVE_ENTRIES, samples);
  }
  return true;
}

// One pass over the band: red, green and blue each through its table, alpha as it was. The
// band's destination rows are the source's size.
void ApplyTables(const unsigned short* pRed, const unsigned short* pGreen, const unsigned short* pBlue,
                 const CTarnholtImage16* pSrc, CTarnholtImage16* pDst) {
  const CPixel16* in = pSrc->m_pBuffer;
  CPixel16* out = pDst->m_pBuffer;
  // The smaller pixel count bounds the loop, so neither buffer is overrun if the sizes differ.
  const size_t count = std::min(pSrc->m_nTotalPixel, pDst->m_nTotalPixel);
  for (size_t i = 0; i < count; ++i) {
    const CPixel16 p = in[i];
    out[i] = CPixel16(pRed[p.r], pGreen[p.g], pBlue[p.b], p.a);
  }
}
}  // namespace

CBrightnessContrast::_PARAM_ CBrightnessContrast::_PARAM_::StoredCopy() const {
  _PARAM_ stored = *this;
  // Cleared so that records of equal size and values also store as equal bytes.
  stored.nPadding = 0;
  return stored;
}

CBrightnessContrast::_PARAM_ CBrightnessContrast::ParamFromStored(const void* pBytes, size_t nBytes) {
  _PARAM_ param;
  LoadStoredRecord(param, pBytes, nBytes);
  param.nPadding = 0;
  // These limits hold the factors DoAlgorithm derives: a gain of 0.5 to 2 and a contrast factor of
  // 0 to 2.
  param.m_nBrightness = std::clamp(param.m_nBrightness, -100, 100);
  param.m_nContrast = std::clamp(param.m_nContrast, -100, 100);
  return param;
}

bool CBrightnessContrast::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  // The copy gives the destination its size and alpha, as the channel loop below writes only blue,
  // green and red. It is also the whole result when both values are 0.
  if (!m_pDstImage || !m_pDstImage->DuplicateFrom(m_pSrcImage)) return false;
  const int b = m_Param.m_nBrightness, c = m_Param.m_nContrast;
  if (b == 0 && c == 0) return true;
  CScratch<unsigned short> table;
  if (!table.Allocate(CURVE_ENTRIES)) return false;
  if (b > 0) {
    CCurveFactory::MakeCurve(table.get(), CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_LINE, 1 + b / 100.0, 20000);
  } else {
    // Darkening uses half the slope and no knee, so white falls too: -100 gives gain 0.5 and takes
    // 65535 to 32768.
    CCurveFactory::MakeCurve(table.get(), CCurveFactory::CURVE_RESET | CCurveFactory::CURVE_LINE, 1 + b / 200.0, 0);
  }
  // Transforms the table's current values, so contrast acts on the already brightened levels. It
  // must come second, because CURVE_RESET in the calls above would wipe it out.
  CCurveFactory::MakeContrastCurve(table.get(), (c + 100) / 100.0, 20000);
  for (int channel = 0; channel < 3; ++channel)
    CCurveFactory::ApplyCurve(table.get(), m_pDstImage, channel, m_pSrcImage);
  return true;
}

int32_t CCurve::CurveSizeOf(int32_t nChannel) {
  if (nChannel >= CHANNEL_RED && nChannel <= CHANNEL_BLUE) return 3 * CURVE_ENTRIES;
  if (nChannel == CHANNEL_ALL || nChannel == CHANNEL_LUMINANCE) return CURVE_ENTRIES;
  return 0;
}

std::vector<uint8_t> CCurve::StoredBytes(const _PARAM_& param) {
  const int32_t entries = CurveSizeOf(param.m_nChannel);
  // With 0 entries a null table passes, since AppendCompressed then loops zero times and never
  // reads it.
  if (entries > 0 && (!param.m_pwCurve || param.m_nCurveSize < entries)) return {};
  // Any channel outside 0..4 changes nothing; 255 keeps that meaning in the one byte.
  std::vector<uint8_t> bytes{uint8_t(param.m_nChannel >= 0 && param.m_nChannel < 255 ? param.m_nChannel : 255)};
  AppendCompressed(bytes, param.m_pwCurve, entries / CURVE_ENTRIES);
  return bytes;
}

bool CCurve::ParamFromStored(const void* pBytes, size_t nBytes, STORED_STEP& step) {
  // Resetting first means a failed decode leaves no pointer to tables from an earlier use of step.
  step.param = _PARAM_();
  step.tables = CScratch<unsigned short>();
  if (!pBytes || nBytes < 1) return false;
  const auto* p = static_cast<const uint8_t*>(pBytes);
  step.param.m_nChannel = p[0];
  const int32_t entries = CurveSizeOf(step.param.m_nChannel);
  const int nTables = entries / CURVE_ENTRIES;
  // Longer input is accepted and its extra bytes are ignored.
  if (nBytes < 1 + nTables * COMPRESSED_BYTES) return false;
  if (nTables == 0) return true;
  if (!DecompressTables(p + 1, nTables, step.tables)) return false;
  step.param.m_nCurveSize = entries;
  // The pointer leads into step.tables, so the step must outlive every run that uses its param.
  step.param.m_pwCurve = step.tables.get();
  return true;
}

bool CCurve::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  const int32_t entries = CurveSizeOf(m_Param.m_nChannel);
  // DoProcess indexes the tables without checking their length, so this test has to come before
  // the split.
  if (entries > 0 && (!m_Param.m_pwCurve || m_Param.m_nCurveSize < entries)) return false;
  return SplitToTasks(0, 0) && ProcessAllTasks();
}

bool CCurve::DoProcess(ALGORITHM_TASK* pTask) {
  const CTarnholtImage16* pSrc = pTask->pSrcImage;
  CTarnholtImage16* pDst = pTask->pDstImage;
  const unsigned short* pCurve = m_Param.m_pwCurve;
  switch (m_Param.m_nChannel) {
    case CHANNEL_ALL:
      ApplyTables(pCurve, pCurve, pCurve, pSrc, pDst);
      return true;
    case CHANNEL_LUMINANCE:
      // Works in place on a copy. The curve must sit between the two conversions, or it would
      // change red instead of the luminance.
      if (!pDst->DuplicateFrom(pSrc)) return false;
      pDst->ToYUV();
      CCurveFactory::ApplyCurve(pCurve, pDst, 2);  // Y sits in the red slot
      pDst->ToRGB();
      return true;
    case 1:
    case 2:
    case 3:
      // Channels 1 to 3 give the same result: all three tables apply, whichever channel is named.
      ApplyTables(pCurve, pCurve + CURVE_ENTRIES, pCurve + 2 * CURVE_ENTRIES, pSrc, pDst);
      return true;
    default:
      return pDst->DuplicateFrom(pSrc);
  }
}

std::vector<uint8_t> CHSBCurve::StoredBytes(const unsigned short* pTables) {
  if (!pTables) return {};
  std::vector<uint8_t> bytes;
  bytes.reserve(STORED_BYTES);
  AppendCompressed(bytes, pTables, 3);
  return bytes;
}

bool CHSBCurve::ParamFromStored(const void* pBytes, size_t nBytes, CScratch<unsigned short>& tables) {
  tables = CScratch<unsigned short>();
  if (!pBytes || nBytes < STORED_BYTES) return false;
  return DecompressTables(static_cast<const uint8_t*>(pBytes), 3, tables);
}

bool CHSBCurve::DoAlgorithm() {
  // The parameter is the table pointer itself and carries no length, so the caller must supply 3 *
  // 65,536 = 196,608 entries.
  m_pwCurve = static_cast<const unsigned short*>(m_pParam);
  if (!m_pwCurve) return false;
  return SplitToTasks(0, 0) && ProcessAllTasks();
}

bool CHSBCurve::DoProcess(ALGORITHM_TASK* pTask) {
  CTarnholtImage16* pDst = pTask->pDstImage;
  if (!pDst->DuplicateFrom(pTask->pSrcImage)) return false;
  CColorSpace::RGBToHSL(pDst->m_pBuffer, pDst->m_nTotalPixel);
  const unsigned short* pHue = m_pwCurve;
  const unsigned short* pSat = m_pwCurve + CURVE_ENTRIES;
  const unsigned short* pLight = m_pwCurve + 2 * CURVE_ENTRIES;
  for (uint32_t i = 0; i < pDst->m_nTotalPixel; ++i) {
    CPixel16& p = pDst->m_pBuffer[i];
    // Kept before the shift is written, so all three tables are indexed by the original hue.
    const int h = p.r;
    const int e = pHue[h];
    // Factors are whole percentages: 32768 gives 100, 49152 gives 150 and 65535 gives 199. Entries
    // from 32768 to 33095 all count as 100 and change nothing.
    const int sf = pSat[h] * 100 / 32768;
    const int lf = pLight[h] * 100 / 32768;
    // Adding 65536 keeps the sum from going negative, as % would keep the minus sign. Hue 1000
    // with entry 30000 moves down by 2768 and wraps to 63768.
    if (e != 32768) p.r = uint16_t((h + 65536 + e - 32768) % 65536);
    int s = p.g;
    if (sf != 100) {
      s = std::min(s * sf / 100, 65535);
      p.g = uint16_t(s);
    }
    if (lf != 100) {
      const int l = p.b;
      const int lifted = std::min(int64_t(l) * lf / 100, int64_t(65535));
      // Lightness acts fully on saturated colours and not at all on near-greys.
      const int w = std::clamp((s - 5000) * 256 / 40000, 0, 255);
      // w follows the saturation after scaling: 0 up to 5000, 128 at 25000 and 255 from 45000.
      // With s 25000, l 20000 and lf 150, lifted is 30000 and the result 20000 + 10000 * 128 / 255
      // = 25019.
      p.b = uint16_t(l + (lifted - l) * w / 255);
    }
  }
  CColorSpace::HSLToRGB(pDst->m_pBuffer, pDst->m_nTotalPixel);
  return true;
}
