// Arbitrary bytes read as a stored adjustment step: the first byte is the step kind, the rest
// the record as undo-history steps and scheme files keep it. A kind known here is decoded as a
// replay decodes it, checked against its dialog's ranges and run on a small picture; the run
// must end without a fault and leave a picture of the source's size. The seeds in
// corpus/adjust_step/ come from make_adjust_step_corpus.py.
#include <cstdint>
#include <cstdlib>

#include "ColorSpace.h"
#include "TarnholtImage.h"
#include "Threshold.h"

namespace {

const CTarnholtImage16& Picture() {
  static CTarnholtImage16 picture;
  if (!picture.m_pBuffer) {
    InitImageCore();
    if (!picture.Create(13, 9)) std::abort();
    for (uint32_t y = 0; y < 9; ++y)
      for (uint32_t x = 0; x < 13; ++x)
        picture.PutPixel(x, y,
                         CPixel16(uint16_t(x * 5000), uint16_t(y * 7000), uint16_t(x * y * 600), uint16_t(x + y)));
  }
  return picture;
}

void CheckResult(const CTarnholtImage16& result) {
  const CTarnholtImage16& src = Picture();
  if (result.m_nWidth != src.m_nWidth || result.m_nHeight != src.m_nHeight) std::abort();
}

void RunThreshold(const uint8_t* data, size_t size) {
  CThreshold::_PARAM_ param = CThreshold::ParamFromStored(data, size);
  const auto inRange = [](int32_t v) { return v >= 0 && v <= 100; };
  if (param.nParamSize != 20 || !inRange(param.nThreshold) || !inRange(param.nLevel) || !inRange(param.nSize)) {
    std::abort();
  }
  CThreshold threshold;
  CTarnholtImage16 result;
  if (!threshold.RunSynchronously(const_cast<CTarnholtImage16*>(&Picture()), &result, &param)) std::abort();
  CheckResult(result);
}

struct STEP_KIND {
  uint8_t nKind;
  void (*pRun)(const uint8_t* data, size_t size);
};

const STEP_KIND kKinds[] = {
    {24, RunThreshold},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  for (const STEP_KIND& kind : kKinds)
    if (kind.nKind == data[0]) kind.pRun(data + 1, size - 1);
  return 0;
}
