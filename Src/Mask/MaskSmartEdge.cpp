#include "MaskSmartEdge.h"

#include <algorithm>

#include "Application.h"
#include "ChannelOP.h"
#include "MaskDoc.h"
#include "ProgDlg.h"

namespace {
// A free pixel's weights come from its own 3 x 3 window, whose statistics read one pixel
// further: two fixed pixels around the band make a cut-out's result the whole image's.
constexpr int kWindowReach = 2;
}  // namespace

bool RelaxMaskEdge(CMaskDoc* doc, const CChannel8& changed, Rect box, const SmartEdgeRunner& run) {
  CTarnholtImage16& image = doc->m_Image;
  CTarnholtImage16& source = doc->m_OrgImage;
  if (!image.m_pBuffer || !changed.m_pBuffer || changed.m_nWidth != image.m_nWidth ||
      changed.m_nHeight != image.m_nHeight || source.m_nWidth != image.m_nWidth || source.m_nHeight != image.m_nHeight)
    return false;
  Rect crop = box.Inflate(kSmartEdgeGrow + kWindowReach, kSmartEdgeGrow + kWindowReach);
  crop.Intersect(Rect(0, 0, int(image.m_nWidth), int(image.m_nHeight)));
  if (crop.IsEmpty()) return false;
  const uint32_t w = uint32_t(crop.width), h = uint32_t(crop.height);
  CChannel8 seed, fixed;
  CTarnholtImage16 reference;
  CChannel16 alpha;
  if (!seed.Create(w, h) || !reference.Create(w, h) || !alpha.Create(w, h)) return false;
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t sy = uint32_t(crop.y) + y;
    std::copy_n(changed.GetBuffer(uint32_t(crop.x), sy), w, seed.GetBuffer(0, y));
    std::copy_n(source.GetBuffer(uint32_t(crop.x), sy), w, reference.GetBuffer(0, y));
    const CPixel16* in = image.GetBuffer(uint32_t(crop.x), sy);
    uint16_t* out = alpha.GetBuffer(0, y);
    for (uint32_t x = 0; x < w; ++x) out[x] = in[x].a;
  }
  if (!CChannelOP::Expand(&seed, &fixed, kSmartEdgeGrow)) return false;
  // 255 keeps a pixel's alpha, anything else is solved.
  for (uint32_t i = 0; i < fixed.m_nTotalPixel; ++i) fixed.m_pBuffer[i] = uint8_t(255 - fixed.m_pBuffer[i]);

  CLaplasianMattingOptimize::_PARAM_ record;
  record.pRefImage = &reference;
  record.bSmallWindow = true;
  record.pAlpha = &alpha;
  record.pchUnknown = &fixed;
  record.nIterations = kSmartEdgePasses;
  CLaplasianMattingOptimize relax;
  // The box reads the reference and keeps it whole; the relaxed alpha is the record's.
  const bool finished = run ? run(&relax, &record)
                            : ProgressBox(&relax, &record, Str(L"inprog"), &reference, nullptr, true);
  if (!finished) return false;
  for (uint32_t y = 0; y < h; ++y) {
    const uint16_t* in = alpha.GetBuffer(0, y);
    CPixel16* out = image.GetBuffer(uint32_t(crop.x), uint32_t(crop.y) + y);
    for (uint32_t x = 0; x < w; ++x) out[x].a = in[x];
  }
  doc->SetContentChangedFlag();
  return true;
}
