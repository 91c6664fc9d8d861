/*
 * Stands in for a printer by drawing pages into memory and logging calls as text. A job runs
 * StartDoc, then StartPage, StretchDIBits and EndPage for each page, then EndDoc; m_bInDoc and
 * m_pPage hold the place in that order, and a call out of turn fails. Finished pages collect in
 * m_rgPages, where a caller can examine them.
 */
#include "PrintDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <wx/string.h>

#include "DibHeader.h"

namespace win {

CMemoryPrintDevice::CMemoryPrintDevice(std::vector<CAP> caps) : m_rgCaps(std::move(caps)) {}

int CMemoryPrintDevice::GetDeviceCaps(int index) const {
  for (const CAP& cap : m_rgCaps) {
    if (cap.index == index) return cap.value;
  }
  return 0;
}

int CMemoryPrintDevice::StartDoc(const DOC_INFO& info) {
  // One document at a time; 20 is the size DOC_INFO gives itself by default.
  if (m_bInDoc || info.cbSize != 20) return kSpError;
  m_rgCalls.push_back("StartDoc " + wxString(info.lpszDocName ? info.lpszDocName : L"").utf8_string());
  m_bInDoc = true;
  return 1;
}

int CMemoryPrintDevice::StartPage() {
  m_rgCalls.push_back("StartPage");
  if (!m_bInDoc || m_pPage) return kSpError;
  wxSharedPtr<CTarnholtImage8> page(new CTarnholtImage8);
  const int w = GetDeviceCaps(kPhysicalWidth), h = GetDeviceCaps(kPhysicalHeight);
  // A size missing from the capabilities reads as 0 and fails here. The test precedes the casts
  // because a negative size would turn into a huge unsigned one.
  if (w < 1 || h < 1 || !page->Create(uint32_t(w), uint32_t(h))) return kSpError;
  std::fill_n(page->m_pBuffer, page->m_nTotalPixel, CPixel8(255, 255, 255, 255));
  m_pPage = page;
  return 1;
}

int CMemoryPrintDevice::EndPage() {
  m_rgCalls.push_back("EndPage");
  if (!m_pPage) return kSpError;
  m_rgPages.push_back(m_pPage);
  m_pPage.reset();
  return 1;
}

int CMemoryPrintDevice::EndDoc() {
  m_rgCalls.push_back("EndDoc");
  if (!m_bInDoc) return kSpError;
  m_bInDoc = false;
  // A page still open is dropped: without EndPage it never reaches m_rgPages.
  m_pPage.reset();
  return 1;
}

int CMemoryPrintDevice::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                                      int hSrc, const void* bits, const void* info, unsigned usage, uint32_t rop) {
  m_rgCalls.push_back(wxString::Format("StretchDIBits %d,%d %dx%d <- %d,%d %dx%d", xDest, yDest, wDest, hDest, xSrc,
                                       ySrc, wSrc, hSrc)
                          .utf8_string());
  if (!m_pPage || !bits || !info || usage != kDibRgbColors || rop != kSrcCopy) return 0;
  BITMAP_INFO_HEADER head;
  std::memcpy(&head, info, sizeof(head));
  // Both header kinds begin with the same fields, so the short structure is enough to read either;
  // biSize tells them apart.
  if ((head.biSize != sizeof(BITMAP_INFO_HEADER) && head.biSize != sizeof(BITMAP_V5_HEADER)) ||
      head.biBitCount != 32 || head.biCompression != kBiRgb || head.biWidth < 1 || head.biHeight == 0) {
    return 0;
  }
  const int w = head.biWidth, h = std::abs(head.biHeight);
  // The source rectangle must lie wholly inside the bitmap. The destination may hang over the
  // page, as the loops below skip pixels that fall outside it.
  if (wDest < 1 || hDest < 1 || wSrc < 1 || hSrc < 1 || xSrc < 0 || ySrc < 0 || xSrc + wSrc > w || ySrc + hSrc > h) {
    return 0;
  }
  const auto* header = static_cast<const uint8_t*>(info);
  m_lastHeader.assign(header, header + head.biSize);
  const auto* rows = static_cast<const uint8_t*>(bits);
  // Rows of 32-bit pixels need no padding, so the size is exactly width times height times 4.
  m_lastBits.assign(rows, rows + size_t(w) * h * 4);
  CTarnholtImage8& page = *m_pPage;
  for (int dy = 0; dy < hDest; ++dy) {
    const int py = yDest + dy;
    if (py < 0 || py >= int(page.m_nHeight)) continue;
    // Source rows count from the top of the picture; a positive height stores them bottom-up.
    const int sy = ySrc + int(int64_t(dy) * hSrc / hDest);
    // With h = 3 and a positive height, the top row, sy = 0, is stored row 2.
    const int row = head.biHeight > 0 ? h - 1 - sy : sy;
    for (int dx = 0; dx < wDest; ++dx) {
      const int px = xDest + dx;
      if (px < 0 || px >= int(page.m_nWidth)) continue;
      // Nearest-pixel scaling, rounded down: 3 source columns over 300 put dx = 150 at column 1.
      // The product is 64-bit so that large sizes do not overflow.
      const int sx = xSrc + int(int64_t(dx) * wSrc / wDest);
      const uint8_t* p = rows + (size_t(row) * w + sx) * 4;
      // Stored order is blue, green, red; the fourth byte is ignored and the page stays opaque.
      page.PutPixel(uint32_t(px), uint32_t(py), CPixel8(p[2], p[1], p[0], 255));
    }
  }
  // Counts source lines, not destination ones, and is the same when part of the picture was
  // clipped.
  return hSrc;
}

std::function<bool(uint32_t flags, PRINT_SETUP& setup)>& PrintSetupDialog() {
  static std::function<bool(uint32_t, PRINT_SETUP&)> dialog = [](uint32_t, PRINT_SETUP&) { return false; };
  return dialog;
}

}  // namespace win
