// Arbitrary bytes read as a stored tone or colour step. The first byte is the step kind (18
// brightness/contrast, 19 colour mixer, 20 colour adjustment, 22 curve, 23 hue curves, 25
// sharpen; any other value picks one of them), the rest the stored bytes. Whatever decodes
// must run on a small picture, keep its values inside the dialogs' ranges and never point at
// the stored bytes; table steps must store again to bytes that decode to the same tables.
// The seeds in corpus/adjust_step/ come from make_adjust_step_corpus.py.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ColorAdjust.h"
#include "ColorMixer.h"
#include "Curve.h"
#include "Sharpen.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

bool Inside(const void* p, const uint8_t* data, size_t size) {
  const auto* b = static_cast<const uint8_t*>(p);
  return b >= data && b < data + size;
}

bool Run(CAlgorithm& algorithm, void* pParam) {
  CTarnholtImage16 source, out;
  if (!source.Create(5, 7)) return false;
  for (uint32_t i = 0; i < source.m_nTotalPixel; ++i)
    source.m_pBuffer[i] = CPixel16(uint16_t(i * 9001), uint16_t(i * 5003), uint16_t(65535 - i * 1777), uint16_t(i));
  return algorithm.RunSynchronously(&source, &out, pParam);
}

bool SameTables(const unsigned short* a, const unsigned short* b, size_t n) {
  return std::memcmp(a, b, n * sizeof(unsigned short)) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const uint8_t kinds[] = {18, 19, 20, 22, 23, 25};
  uint8_t kind = data[0];
  if (std::find(std::begin(kinds), std::end(kinds), kind) == std::end(kinds)) kind = kinds[kind % 6];
  const uint8_t* bytes = data + 1;
  const size_t n = size - 1;
  switch (kind) {
    case 18: {
      CBrightnessContrast::_PARAM_ p = CBrightnessContrast::ParamFromStored(bytes, n);
      Check(p.nSize == 12 && std::abs(p.m_nBrightness) <= 100 && std::abs(p.m_nContrast) <= 100);
      CBrightnessContrast algorithm;
      Check(Run(algorithm, &p));
      break;
    }
    case 19: {
      CColorMixer::_PARAM_ p = CColorMixer::ParamFromStored(bytes, n);
      Check(p.nSize == 72 && std::abs(p.m_nRedConst) <= 200 && std::abs(p.m_nLumFromB) <= 200);
      CColorMixer algorithm;
      Check(Run(algorithm, &p));
      break;
    }
    case 20: {
      CColorAdjust::_PARAM_ p = CColorAdjust::ParamFromStored(bytes, n);
      Check(p.nSize == 56 && std::abs(p.m_nHue) <= 100 && p.m_nRangeOffset >= 0 && p.m_nRangeOffset <= 65535);
      auto algorithm = std::make_unique<CColorAdjust>();  // its hue map is 64 KiB
      Check(Run(*algorithm, &p));
      break;
    }
    case 22: {
      CCurve::STORED_STEP step;
      if (!CCurve::ParamFromStored(bytes, n, step)) {
        Check(step.param.m_pwCurve == nullptr);
        break;
      }
      Check(!Inside(step.param.m_pwCurve, data, size));
      CCurve algorithm;
      Check(Run(algorithm, &step.param));
      const std::vector<uint8_t> again = CCurve::StoredBytes(step.param);
      CCurve::STORED_STEP back;
      Check(CCurve::ParamFromStored(again.data(), again.size(), back));
      Check(back.param.m_nChannel == step.param.m_nChannel && back.param.m_nCurveSize == step.param.m_nCurveSize);
      Check(!step.param.m_pwCurve ||
            SameTables(back.param.m_pwCurve, step.param.m_pwCurve, size_t(step.param.m_nCurveSize)));
      break;
    }
    case 23: {
      CScratch<unsigned short> tables;
      if (!CHSBCurve::ParamFromStored(bytes, n, tables)) break;
      CHSBCurve algorithm;
      Check(Run(algorithm, tables.get()));
      const std::vector<uint8_t> again = CHSBCurve::StoredBytes(tables.get());
      CScratch<unsigned short> back;
      Check(CHSBCurve::ParamFromStored(again.data(), again.size(), back));
      Check(SameTables(back.get(), tables.get(), 3 * size_t(CURVE_ENTRIES)));
      break;
    }
    default: {
      CSharpen::STORED_STEP step;
      if (!CSharpen::ParamFromStored(bytes, n, step)) {
        Check(step.param.m_pwResponse == nullptr);
        break;
      }
      const CSharpen::_PARAM_& p = step.param;
      Check(p.m_dRadius >= 0.1 && p.m_dRadius <= 4000 && p.m_nAmount >= 0 && p.m_nAmount <= 100);
      Check(p.m_pwResponse == step.response.get());
      CSharpen algorithm;
      Check(Run(algorithm, &step.param));
      const std::vector<uint8_t> again = CSharpen::StoredBytes(p);
      CSharpen::STORED_STEP back;
      Check(CSharpen::ParamFromStored(again.data(), again.size(), back));
      Check(back.param.m_dRadius == p.m_dRadius && back.param.m_nAmount == p.m_nAmount);
      Check(SameTables(back.response.get(), step.response.get(), CURVE_ENTRIES));
      break;
    }
  }
  return 0;
}
