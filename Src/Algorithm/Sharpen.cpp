#include "Sharpen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CurveFactory.h"
#include "GaussBlur.h"
#include "StoredRecord.h"

namespace {
constexpr size_t CURVE_BYTES = COMPRESSED_CURVE_SAMPLES * sizeof(unsigned short);
}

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
  if (!std::isfinite(param.m_dRadius)) return false;
  param.m_dRadius = std::clamp(param.m_dRadius, 0.1, 4000.0);
  if (!pBytes || nBytes < sizeof(uint16_t)) return false;
  uint16_t nOffset;
  std::memcpy(&nOffset, pBytes, sizeof nOffset);
  if (uint64_t(nOffset) + CURVE_BYTES > nBytes) return false;
  if (!step.response.Allocate(CURVE_ENTRIES)) return false;
  unsigned short samples[COMPRESSED_CURVE_SAMPLES];
  std::memcpy(samples, static_cast<const uint8_t*>(pBytes) + nOffset, CURVE_BYTES);
  DecompressCurve(step.response.get(), samples);
  param.m_pwResponse = step.response.get();
  return true;
}

bool CSharpen::DoAlgorithm() {
  CopyParamRecord(m_Param, m_pParam);
  return m_Param.m_pwResponse && m_bands.Run(*this, m_Param.m_dRadius);
}

bool CSharpen::PrepareTaskBlock(ALGORITHM_TASK* pTask, CTarnholtImage16*, CTarnholtImage16*) {
  m_bands.Widen(pTask);
  return false;
}

bool CSharpen::DoProcess(ALGORITHM_TASK* pTask) { return Sharpen(pTask->pSrcImage, pTask->pDstImage, &m_Param); }

bool CSharpen::Sharpen(const CTarnholtImage16* pSrc, CTarnholtImage16* pDst, const _PARAM_* pParam) {
  if (!pParam || !pParam->m_pwResponse || !pDst->DuplicateFrom(pSrc)) return false;
  CGaussBlur blur;
  blur.SetProgressInfo(this, 0, 0);
  CTarnholtImage16 blurred;
  if (!blur.GaussBlur(pSrc, &blurred, pParam->m_dRadius)) return false;
  const unsigned short* response = pParam->m_pwResponse;
  const int amount = pParam->m_nAmount;
  const CPixel16* pIn = pSrc->m_pBuffer;
  const CPixel16* pBlur = blurred.m_pBuffer;
  CPixel16* pOut = pDst->m_pBuffer;
  for (uint32_t i = 0; i < pDst->m_nTotalPixel; ++i) {
    pOut[i].r = GetSharpValue(pBlur[i].r, pIn[i].r, response, amount);
    pOut[i].g = GetSharpValue(pBlur[i].g, pIn[i].g, response, amount);
    pOut[i].b = GetSharpValue(pBlur[i].b, pIn[i].b, response, amount);
  }
  return true;
}

unsigned short CSharpen::GetSharpValue(unsigned short blurred, unsigned short value, const unsigned short* response,
                                       int amount) {
  const int diff = int(value) - int(blurred);
  int64_t m = int64_t(response[std::abs(diff)]) * amount / 50;
  // The dark side of an edge gets half the change, towards dark.
  if (diff < 0) m = -m / 2;
  return uint16_t(std::clamp<int64_t>(value + m, 0, 65535));
}
