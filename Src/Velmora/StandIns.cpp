#include "StandIns.h"

#include <algorithm>

#include <wx/filename.h>

#include "Application.h"
#include "BrenvikDlg.h"
#include "RenderWindowHooks.h"
#include "Resample.h"

namespace {
constexpr int kPreviewSide = 160;

// The image shrunk to fit a w x h box (never enlarged), keeping its proportions.
bool FitInto(const CTarnholtImage8& src, int w, int h, CTarnholtImage8* dst) {
  const int sw = int(src.m_nWidth), sh = int(src.m_nHeight);
  if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return false;
  const double scale = std::min({1.0, double(w) / sw, double(h) / sh});
  const int fw = std::max(1, int(sw * scale)), fh = std::max(1, int(sh * scale));
  if (fw == sw && fh == sh) return dst->DuplicateFrom(&src);
  return dst->Create(uint32_t(fw), uint32_t(fh)) && FastThumbShrink(&src, dst, fw, fh, 0, 0, sw, sh);
}
}  // namespace

bool CStandInPage::RenderBaseLayer(unsigned int tick) {
  CSTabPage::RenderBaseLayer(tick);
  if (!m_bRedraw || !m_BmpBase.m_pBuffer) return false;
  auto* const frame = dynamic_cast<CSTabFrame*>(m_pParent);
  const CTarnholtImage8* const res = frame ? frame->GetResFrame() : nullptr;
  const CPixel8 page = res && res->m_pBuffer ? res->GetPixelSafe(5, 5) : CPixel8(0, 0, 0, 255);
  std::fill_n(m_BmpBase.m_pBuffer, m_BmpBase.m_nTotalPixel, page);
  UpdateRectangle(Rect(), true);
  return true;
}

bool CSEditPage::LoadPhoto(const wchar_t* path) {
  return m_Photo.LoadFile(path) && FitInto(m_Photo, kPreviewSide, kPreviewSide, &m_Preview);
}

bool CSEditPage::RenderBaseLayer(unsigned int tick) {
  if (!CStandInPage::RenderBaseLayer(tick)) return false;
  const int w = int(m_BmpBase.m_nWidth), h = int(m_BmpBase.m_nHeight);
  CTarnholtImage8 fitted;
  if (FitInto(m_Photo, w - 20, h - 20, &fitted)) {
    const int x0 = (w - int(fitted.m_nWidth)) / 2, y0 = (h - int(fitted.m_nHeight)) / 2;
    for (uint32_t y = 0; y < fitted.m_nHeight; ++y) {
      std::copy_n(fitted.GetBuffer(0, y), fitted.m_nWidth, m_BmpBase.GetBuffer(uint32_t(x0), uint32_t(y0) + y));
    }
  }
  return true;
}

void CBrenvikDlg::DevelopFile(const wchar_t* path, int, CBVDoc*, unsigned) {
  auto* page = new (std::nothrow) CSEditPage(wxFileName(path).GetFullName().wc_str());
  if (!page || !page->LoadPhoto(path) || m_TabFrame.AddPage(page) < 0) {
    delete page;
    TarnholtMessageBox(g_App.m_StringTab.Str(L"Cannotopenfile"), 3, 4, false);
    return;
  }
  page->m_bAutoDelete = true;
  m_TabFrame.SetCurPage(page, false);
}

bool CBrenvikDlg::OnClosePage(CSTabPage* page) {
  m_TabFrame.RemovePage(page);
  delete page;
  return true;
}

void CBrenvikDlg::OnEditPageChanged() {}

bool CBrenvikDlg::LoadProject(const wxString&) { return false; }

void CBrenvikDlg::CheckCrushFlags() {}

bool CBrenvikDlg::CreateWatcherIfNecessary() { return false; }

void CBrenvikDlg::OnEditPlugin() {}

void CBrenvikDlg::OnMaskPlugin() {}
