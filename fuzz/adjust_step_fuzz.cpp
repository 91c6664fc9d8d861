// A stored adjustment step: the first byte is its step kind, the rest its stored record, of
// any length. A step of a kind it knows is decoded as a replay decodes it and, when the decoder
// accepts it, run on a small picture; the result must be an image of a size the step allows.
// The seeds in corpus/adjust_step/ come from make_adjust_step_corpus.py.
#include <cstdint>
#include <cstdlib>

#include "BarrelDistort.h"
#include "Rotate.h"

namespace {

void Picture(CTarnholtImage16& image) {
  if (!image.Create(9, 7)) std::abort();
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 9; ++x) image.PutPixel(x, y, CPixel16(uint16_t(x * 7000), uint16_t(y * 9000), 100, uint16_t(x * y * 1000)));
}

template <class ALGORITHM>
void Run(const uint8_t* pRecord, size_t nBytes, uint32_t nMaxWidth, uint32_t nMaxHeight) {
  typename ALGORITHM::_PARAM_ param;
  if (!ALGORITHM::ParamFromStored(pRecord, nBytes, param)) return;
  CTarnholtImage16 src, dst;
  Picture(src);
  ALGORITHM algorithm;
  if (!algorithm.RunSynchronously(&src, &dst, &param)) std::abort();
  if (!dst.m_pBuffer || dst.m_nWidth > nMaxWidth || dst.m_nHeight > nMaxHeight) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  switch (data[0]) {
    case 8:  // free rotation: at most the diagonal on either side
      Run<CRotate>(data + 1, size - 1, 12, 12);
      break;
    case 10:  // lens distortion: never larger than the picture
      Run<CBarrelDistort>(data + 1, size - 1, 9, 7);
      break;
    default:
      break;
  }
  return 0;
}
