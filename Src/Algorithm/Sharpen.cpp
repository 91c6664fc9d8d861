/*
 * Works the response curve and amount into a table of signed changes, one per possible difference
 * between a sample and its blurred value, then sharpens row by row by lookup. A banded run fills
 * the table in DoAlgorithm, and DoProcess then just reads it; Sharpen does the same in one call
 * with a table of its own. Both end in SharpenWith, which gets its blurred rows from CGaussBlur.
 * StoredBytes and ParamFromStored carry the settings to and from bytes.
 */
#include "Sharpen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CPU.h"
#include "CurveFactory.h"
#include "GaussBlur.h"
#include "StoredRecord.h"

namespace {
constexpr size_t CURVE_BYTES = COMPRESSED_CURVE_SAMPLES * sizeof(unsigned short);

// One row of samples (blue, green, red, alpha): the colours sharpened through the change of
// their difference from the blurred row, alpha as it was. Every lane goes through the one
// table lookup so that the loop vectorises; alpha is put back after.
VELMORA_AVX2_CLONES void SharpenRow(const uint16_t* __restrict in, const uint16_t* __restrict blurred,
                                    uint16_t* __restrict out, size_t samples, const int32_t* change) {
  for (size_t e = 0; e < samples; ++e) {
    const int32_t value = in[e];
    // The index runs from -65535 to 65535, so change must point at the middle of the table. With
    // value 1000, blurred 900 and a change of 40 for the difference 100, the result is 1040.
    out[e] = uint16_t(std::clamp(value + change[value - int32_t(blurred[e])], 0, 65535));
  }
  // The loop above has overwritten alpha in out, so it comes back from in, which must therefore be
  // a separate buffer.
  for (size_t e = 3; e < samples; e += 4) out[e] = in[e];
}
}  // namespace

// Starts from a default record instead of copying this one, so pointer, padding and reserved field
// are stored as zero and nSize, which the reader takes as the curve's offset, is the record's own
// size.
CSharpen::_PARAM_ CSharpen::_PARAM_::StoredCopy() const {
  _PARAM_ stored;
  stored.m_dRadius = m_dRadius;
  stored.m_nAmount = m_nAmount;
  return stored;
}

std::vector<uint8_t> CSharpen::StoredBytes(const _PARAM_& param) {
  if (!param.m_pwResponse) return {};
  const _PARAM_ stored = param.StoredCopy();
  std::vector<uint8_t> bytes(sizeof stored + CURVE_BYTES);
  std::memcpy(bytes.data(), &stored, sizeof stored);
  unsigned short samples[COMPRESSED_CURVE_SAMPLES];
  CompressCurve(param.m_pwResponse, samples);
  std::memcpy(bytes.data() + sizeof stored, samples, CURVE_BYTES);
  return bytes;
}

bool CSharpen::ParamFromStored(const void* pBytes, size_t nBytes, STORED_STEP& step) {
  step.param = _PARAM_();
  step.response = CScratch<unsigned short>();
  LoadStoredRecord(step.param, pBytes, nBytes);
  _PARAM_& param = step.param;
  // The stored pointer was another run's address.
  param.m_pwResponse = nullptr;
  std::memset(param.nPadding0, 0, sizeof param.nPadding0);
  param.nPadding1 = 0;
  param.nReserved = 0;
  param.m_nAmount = std::clamp(param.m_nAmount, 0, 100);
  // Tested before the clamp, because std::clamp lets a NaN through unchanged.
  if (!std::isfinite(param.m_dRadius)) return false;
  param.m_dRadius = std::clamp(param.m_dRadius, 0.1, 4000.0);
  if (!pBytes || nBytes < sizeof(uint16_t)) return false;
  uint16_t nOffset;
  std::memcpy(&nOffset, pBytes, sizeof nOffset);
  // An offset of 40 needs at least 304 bytes.
  if (uint64_t(nOffset) + CURVE_BYTES > nBytes) return false;
  if (!step.response.Allocate(CURVE_ENTRIES)) return false;
  unsigned short samples[COMPRESSED_CURVE_SAMPLES];
  std::memcpy(samples, static_cast<const uint8_t*>(pBytes) + nOffset, CURVE_BYTES);
  DecompressCurve(step.response.get(), samples);
  // Borrowed from the step, so a copy of the record is usable only while that table lives.
  param.m_pwResponse = step.response.get();
  return true;
}

bool CSharpen::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  // The order matters: the table must be complete before the bands run, since DoProcess reads it.
  return m_Param.m_pwResponse && BuildChanges(m_Param, m_changes) && m_bands.Run(*this, m_Param.m_dRadius);
}

bool CSharpen::PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16*, CTarnholtImage16*) {
  m_bands.Widen(pTask);
  return false;
}

bool CSharpen::DoProcess(ALGORITHM_TASK* pTask) {
  return SharpenWith(pTask->pSrcImage, pTask->pDstImage, m_Param.m_dRadius, m_changes.get());
}

bool CSharpen::Sharpen(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, const _PARAM_* pParam) {
  CScratch<int32_t> changes;
  return pParam && pParam->m_pwResponse && BuildChanges(*pParam, changes) &&
         SharpenWith(pSrc, pDst, pParam->m_dRadius, changes.get());
}

bool CSharpen::SharpenWith(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, double dRadius,
                           const int32_t* pChanges) {
  if (!pSrc || !pSrc->m_pBuffer || !pDst->Create(pSrc->m_nWidth, pSrc->m_nHeight)) return false;
  CGaussBlur blur;
  blur.SetProgressInfo(this, 0, 0);
  // Indexed by value - blurred + 65535.
  const int32_t* change = pChanges + 65535;
  const size_t samples = size_t(pSrc->m_nWidth) * 4;
  return blur.GaussBlurRows(pSrc, dRadius, [&](uint32_t y, const uint16_t* blurred) {
    SharpenRow(reinterpret_cast<const uint16_t*>(pSrc->GetBuffer(0, y)), blurred,
               reinterpret_cast<uint16_t*>(pDst->GetBuffer(0, y)), samples, change);
  });
}

bool CSharpen::BuildChanges(const _PARAM_& param, CScratch<int32_t>& changes) {
  if (!changes.Allocate(2 * 65535 + 1)) return false;
  for (int diff = -65535; diff <= 65535; ++diff)
    changes[size_t(diff + 65535)] = int32_t(Change(diff, param.m_pwResponse, param.m_nAmount));
  return true;
}

// The curve is indexed by the size of the difference, and the sign picks the direction. With
// response[200] = 30 and amount 75, a difference of 200 gives 45 and -200 gives -22, the half cut
// towards zero.
int64_t CSharpen::Change(int diff, const unsigned short* response, int amount) {
  int64_t m = int64_t(response[std::abs(diff)]) * amount / 50;
  // The dark side of an edge gets half the change, towards dark.
  if (diff < 0) m = -m / 2;
  // Any change beyond the sample range ends at the range's end all the same.
  return std::clamp<int64_t>(m, -65535, 65535);
}

unsigned short CSharpen::GetSharpValue(unsigned short blurred, unsigned short value, const unsigned short* response,
                                       int amount) {
  return uint16_t(std::clamp<int64_t>(value + Change(int(value) - int(blurred), response, amount), 0, 65535));
}
