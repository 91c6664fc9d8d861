// The JPEG optimiser on a replayed request: byte 0 and 1 give a small picture's width and height,
// the next 36 bytes lie over the request's options (as a damaged preset would) and the rest are
// its pixels, repeated. The run is always a test run: nothing is written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ColorSpace.h"
#include "JpegOptimize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kOptions = offsetof(JPEG_OPTIMIZE_PARAM, m_szSavePath);
  if (size < 2) return 0;
  InitImageCore();
  CTarnholtImage8 source, work;
  const uint32_t w = 1 + data[0] % 40, h = 1 + data[1] % 40;
  if (!source.Create(w, h)) return 0;
  JPEG_OPTIMIZE_PARAM request;
  const size_t options = std::min(size - 2, kOptions);
  std::memcpy(static_cast<void*>(&request), data + 2, options);
  request.m_nFlags |= CJpegOptimize::FLAG_TEST;
  request.m_pSrc = request.m_pOrg = &source;
  request.m_pDst = &work;
  const uint8_t* pixels = data + 2 + options;
  const size_t count = size - 2 - options;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(source.m_pBuffer);
  for (size_t i = 0; i < source.m_nBufferSize; ++i) bytes[i] = count ? pixels[i % count] : uint8_t(i * 37);
  CJpegOptimize optimizer;
  optimizer.RunSynchronously(nullptr, nullptr, &request);
  return 0;
}
