/*
 * Softens the mask by blending each weighted pixel's alpha toward a local mean. OnUpdateImage
 * passes the stroke's weights, snapshot and box to FeatherAlpha, which writes alpha alone.
 * Neighbours come from the snapshot, not from the image being written, so the order of the pixels
 * does not matter.
 */
#include "MaskFeatherTool.h"

#include <cwchar>
#include <iterator>

#include "MaskDoc.h"

CMaskFeatherTool::CMaskFeatherTool() { std::wcsncpy(m_szSettingName, L"MaskFeatherTool", std::size(m_szSettingName) - 1); }

void FeatherAlpha(const CChannel8& weights, const CTarnholtImage16& snapshot, CTarnholtImage16* image, Rect box) {
  const int w = int(image->m_nWidth), h = int(image->m_nHeight);
  if (w < 3 || h < 3 || weights.m_nWidth != image->m_nWidth || weights.m_nHeight != image->m_nHeight ||
      snapshot.m_nWidth != image->m_nWidth || snapshot.m_nHeight != image->m_nHeight)
    return;
  // Stays one pixel inside the edges, so that all nine samples exist.
  box.Intersect(Rect(1, 1, w - 2, h - 2));
  for (int y = box.y; y < box.GetBottom(); ++y) {
    const uint8_t* weight = weights.GetBuffer(0, uint32_t(y));
    CPixel16* out = image->GetBuffer(0, uint32_t(y));
    const CPixel16* above = snapshot.GetBuffer(0, uint32_t(y - 1));
    const CPixel16* row = snapshot.GetBuffer(0, uint32_t(y));
    const CPixel16* below = snapshot.GetBuffer(0, uint32_t(y + 1));
    for (int x = box.x; x < box.GetRight(); ++x) {
      const int k = weight[x];
      if (!k) continue;
      int sum = 0;
      for (int i = x - 1; i <= x + 1; ++i) sum += above[i].a + row[i].a + below[i].a;
      const int a = sum / 9;
      // Weight 128 on alpha 65535 with mean 43690 (six samples opaque, three 0) gives 54569; a
      // later pass starts from that.
      out[x].a = uint16_t((a * k + out[x].a * (255 - k)) / 255);
    }
  }
}

void CMaskFeatherTool::OnUpdateImage() {
  // Only the stroke's box holds weights: the pass there equals the whole interior's.
  FeatherAlpha(m_StrokeMask, m_Snapshot, &m_pDoc->m_Image, m_rcStroke);
  m_pDoc->SetContentChangedFlag();
}
